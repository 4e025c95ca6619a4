// Group bar: caption-button geometry, activation and its guards, the page-change slide, page
// removal, captions and their editor, clicks and drags over the captions.
#include <functional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QImage>
#include <QTest>
#include <cmath>

#include "bars/sb_group_bar.h"
#include "bars/sb_list_view.h"
#include "platform/message_box.h"

namespace {

// Fixture: a 150x300 bar holding the given number of pages, plus a log of the active index after
// each OnChange.
struct Bar {
    TSBGroupBar bar;
    std::vector<int> changes;
    explicit Bar(int pages)
    {
        bar.resize(150, 300);
        // Records the index the bar has already reached, so `changes` lists where each change
        // landed rather than where it came from.
        bar.OnChange = [this](QObject*) { changes.push_back(bar.ActiveGroupIndex()); };
        for (int i = 0; i < pages; ++i)
            bar.NewGroup();
        // The first NewGroup makes page 0 active, as the geometry test checks. Clearing here keeps
        // setup out of the log, so each test counts only its own changes.
        changes.clear();
    }
    // Height of page 0's caption button; the geometry checks take every caption to be this high.
    int H() const { return bar.ButtonHeight(0); }
    // A point on page i's caption button.
    QPoint On(int i) const
    {
        const TRect r = bar.GetButtonRect(i);
        // Stepping 5 right and 3 down from the corner puts the point inside the button, clear of
        // its edges.
        return QPoint(r.Left + 5, r.Top + 3);
    }
};

} // namespace

TEST(SBGroupBarGeometry, ButtonsAboveAndBelowTheActivePage)
{
    Bar f(3);
    const int h = f.H();
    // The height is twice the font's pixel size plus one; a 12-pixel font gives 25.
    EXPECT_EQ(h, 2 * QFontInfo(f.bar.Groups(0)->font()).pixelSize() + 1);
    // The default border takes one pixel off each side: corners 1,1 and 149,299 for a 150x300 bar.
    EXPECT_EQ(f.bar.LayoutRect(), TRect(1, 1, 149, 299));
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0) << "the first page became active";
    // Page 0 at the top; pages 1 and 2 stacked from the bottom.
    EXPECT_EQ(f.bar.GetButtonRect(0), TRect(1, 1, 149, 1 + h - 1));
    // With h = 25, page 2 spans rows 275 to 299 and page 1 spans 250 to 274. The active area runs
    // from 25 down to 250, between page 0 and page 1.
    EXPECT_EQ(f.bar.GetButtonRect(2), TRect(1, 299 - h + 1, 149, 299));
    EXPECT_EQ(f.bar.GetButtonRect(1), TRect(1, 299 - 2 * h + 1, 149, 299 - h));
    EXPECT_EQ(f.bar.GetActiveGroupRect(), TRect(1, 1 + h - 1, 149, 299 - 2 * h + 1));
    // The page widget fills the active area as a QRect (left, top, width, height): 148 wide and
    // bottom minus top high.
    EXPECT_EQ(f.bar.Groups(0)->geometry(), QRect(1, h, 148, 299 - 2 * h + 1 - h));
    f.bar.SetActiveGroupIndex(2);
    // Once page 2 is active, all three captions stack at the top, with page 2 third (from 2h+1).
    // The active area then reaches the bottom of the layout.
    EXPECT_EQ(f.bar.GetButtonRect(2), TRect(1, 1 + 2 * h, 149, 1 + 3 * h - 1));
    EXPECT_EQ(f.bar.GetActiveGroupRect(), TRect(1, 1 + 3 * h - 1, 149, 299));
    // Only indexes 0 to count-1 are valid; 3 throws.
    EXPECT_THROW(f.bar.GetButtonRect(3), EKorvaneError);
    f.bar.SetBorderStyle(bsNone);
    // Without a border the layout is the whole widget.
    EXPECT_EQ(f.bar.LayoutRect(), TRect(0, 0, 150, 300));
    EXPECT_THROW(f.bar.SetButtonSpace(-1), EKorvaneError);
}

TEST(SBGroupBarGeometry, PageUnderThePoint)
{
    Bar f(3);
    const int h = f.H();
    // Row 3 lies inside page 0's caption, which runs from row 1.
    EXPECT_EQ(f.bar.GetNGroupFromXY(10, 3), 0);
    // Row 100 falls between the top caption and the bottom stack for any ordinary font size, so no
    // page is hit.
    EXPECT_EQ(f.bar.GetNGroupFromXY(10, 100), -1) << "the active area";
    // Two rows below the bottom stack's upper edge, inside page 1's caption.
    EXPECT_EQ(f.bar.GetNGroupFromXY(10, 299 - 2 * h + 2), 1);
    EXPECT_EQ(f.bar.GetNGroupFromXY(10, 299 - h + 2), 2);
    // Column 0 is left of the layout's first column, 1.
    EXPECT_EQ(f.bar.GetNGroupFromXY(0, 3), -1) << "outside the layout";
    Bar one(1);
    EXPECT_EQ(one.bar.GetNGroupFromXY(10, 3), -1) << "one page has no clickable caption";
}

TEST(SBGroupBarActive, RangeIsCheckedBeforeEnabledAndGuardsHold)
{
    Bar f(3);
    try {
        // Seven is out of range for three pages. The message names the range 0 to count-1.
        f.bar.SetActiveGroupIndex(7);
        FAIL();
    } catch (const EKorvaneError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid ActiveGroupIndex value. Value must be between 0 and 2"));
    }
    // Unlike 7, -1 throws nothing and changes nothing.
    f.bar.SetActiveGroupIndex(-1);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
    f.bar.Groups(1)->setEnabled(false);
    // A disabled page is skipped without an exception.
    f.bar.SetActiveGroupIndex(1);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0) << "a disabled page is not shown";
    // OnChanging vetoes only page 2, so the next call is refused.
    f.bar.OnChanging = [](QObject*, int newGroup, bool& allow) { allow = newGroup != 2; };
    f.bar.SetActiveGroupIndex(2);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
    f.bar.OnChanging = nullptr;
    f.bar.SetActiveGroupIndex(2);
    // Only the unguarded call fired OnChange; none of the refused calls logged anything.
    EXPECT_EQ(f.changes, std::vector<int>{2});
    // Only the active page is visible.
    EXPECT_TRUE(f.bar.Groups(2)->isVisibleTo(&f.bar));
    EXPECT_FALSE(f.bar.Groups(0)->isVisibleTo(&f.bar));
    // While loading the index is only remembered.
    f.bar.BeginLoading();
    f.bar.SetActiveGroupIndex(0);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 2);
    // Loaded applies the index remembered during loading.
    f.bar.Loaded();
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
}

TEST(SBGroupBarRemove, OnlyTheActivePagesRemovalMovesTheActivation)
{
    Bar f(4);
    f.bar.SetActiveGroupIndex(2);
    f.changes.clear();
    // Kept so each step can check the active page by identity, not by index.
    TSBOutBarGroup* active = f.bar.ActiveGroup();
    // A page after the active one: nothing moves.
    f.bar.RemoveGroup(f.bar.Groups(3));
    EXPECT_EQ(f.bar.ActiveGroup(), active);
    EXPECT_TRUE(f.changes.empty());
    // A page before it: the index follows, the page stays.
    f.bar.RemoveGroup(f.bar.Groups(0));
    EXPECT_EQ(f.bar.ActiveGroup(), active);
    // Removing a page in front of the active one shifts its index from 2 to 1.
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 1);
    EXPECT_TRUE(f.changes.empty());
    // The active last page: the previous one takes over.
    f.bar.RemoveGroup(active);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
    EXPECT_EQ(f.changes, std::vector<int>{0});
    EXPECT_TRUE(f.bar.ActiveGroup()->isVisibleTo(&f.bar));
    // The only page: no active index left.
    f.bar.RemoveGroup(f.bar.Groups(0));
    EXPECT_EQ(f.bar.GroupCount(), 0);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), -1);
}

TEST(SBGroupBarRemove, ActiveMiddlePageHandsOverToTheNext)
{
    Bar f(3);
    f.bar.SetActiveGroupIndex(1);
    TSBOutBarGroup* next = f.bar.Groups(2);
    // Deleting the widget takes it out of the bar. The page after it, now at index 1, becomes
    // active.
    delete f.bar.Groups(1); // a freed page leaves its bar too
    EXPECT_EQ(f.bar.GroupCount(), 2);
    EXPECT_EQ(f.bar.ActiveGroup(), next);
}

TEST(SBGroupBarPages, CaptionsIndexesAndExchange)
{
    Bar f(3);
    // Captions are numbered from the second page on: "New Group", "New Group1", "New Group2".
    EXPECT_EQ(f.bar.Groups(0)->Caption(), QStringLiteral("New Group"));
    EXPECT_EQ(f.bar.Groups(1)->Caption(), QStringLiteral("New Group1"));
    EXPECT_EQ(f.bar.Groups(2)->Caption(), QStringLiteral("New Group2"));
    EXPECT_EQ(f.bar.GroupByName(QStringLiteral("New Group1")), f.bar.Groups(1));
    // Name lookup is case-sensitive.
    EXPECT_EQ(f.bar.GroupByName(QStringLiteral("new group1")), nullptr);
    TSBOutBarGroup* g0 = f.bar.Groups(0);
    // Moving the active page keeps it active.
    g0->SetGroupIndex(2);
    EXPECT_EQ(f.bar.Groups(2), g0);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 2);
    // A page moved from below to above the active one pushes its index down.
    f.bar.Groups(1)->SetGroupIndex(9); // clamped to the last place
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 1);
    EXPECT_EQ(f.bar.ActiveGroup(), g0);
    // Order becomes g0, g2, g1, and the active index follows g0 to 0.
    f.bar.ExchangeGroup(0, 1);
    EXPECT_EQ(f.bar.ActiveGroup(), g0);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
    // Going back from index 0 wraps to the last page; going forward from 2 wraps to 0.
    f.bar.SelectNextGroup(false); // wraps round
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 2);
    f.bar.SelectNextGroup(true);
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
    // Caption change events; a refused change keeps the caption.
    std::vector<QString> changed;
    // Vetoes the caption "no"; any other text is allowed.
    f.bar.OnGroupCaptionChanging = [](QObject*, TSBOutBarGroup*, const QString& c, bool& can) { can = c != "no"; };
    f.bar.OnGroupCaptionChanged = [&](QObject*, TSBOutBarGroup* g) { changed.push_back(g->Caption()); };
    g0->SetCaption(QStringLiteral("no"));
    g0->SetCaption(QStringLiteral("Mail"));
    // The refused caption fired no Changed event; only "Mail" did.
    EXPECT_EQ(changed, std::vector<QString>{QStringLiteral("Mail")});
}

TEST(SBGroupBarMouse, ClickActivatesAndPressFollowsThePointer)
{
    Bar f(3);
    const QPoint on2 = f.On(2);
    // Pressing a caption records it as pressed and draws it down.
    f.bar.MouseDown(Qt::LeftButton, on2.x(), on2.y());
    EXPECT_EQ(f.bar.PressedGroup(), 2);
    EXPECT_TRUE(f.bar.ButtonShownPressed());
    // Dragging off the caption keeps it pressed but draws it up.
    f.bar.MouseMove(on2.x(), 100);
    EXPECT_FALSE(f.bar.ButtonShownPressed());
    // Releasing away from the pressed caption does not activate it.
    f.bar.MouseUp(Qt::LeftButton, on2.x(), 100); // released elsewhere: no change
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
    f.bar.MouseDown(Qt::LeftButton, on2.x(), on2.y());
    // Press and release on the same caption activates it, firing OnChange once.
    f.bar.MouseUp(Qt::LeftButton, on2.x(), on2.y());
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 2);
    EXPECT_EQ(f.changes, std::vector<int>{2});
    // Hot tracking over a caption, none over the page.
    const QPoint on1 = f.On(1);
    // Hot tracking follows the caption under the pointer.
    f.bar.MouseMove(on1.x(), on1.y());
    EXPECT_EQ(f.bar.HotGroup(), 1);
    // With page 2 active, every caption sits at the top, so row 290 is inside page 2.
    f.bar.MouseMove(on1.x(), 290);
    EXPECT_EQ(f.bar.HotGroup(), -1);
    EXPECT_EQ(f.bar.cursor().shape(), Qt::ArrowCursor);
    f.bar.MouseMove(on1.x(), on1.y());
    // The pointer is a hand over a caption and an arrow elsewhere.
    EXPECT_EQ(f.bar.cursor().shape(), Qt::PointingHandCursor);
}

TEST(SBGroupBarEditor, EditingAndClickingWhileEditing)
{
    Bar f(3);
    // The editor tests run with the bar shown and exposed.
    f.bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.bar));
    f.bar.EditGroupCaption(1);
    ASSERT_TRUE(f.bar.Editing());
    const TRect b = f.bar.GetButtonRect(1);
    // The editor covers the caption button exactly; TRect corners become a QRect through Width and
    // Height.
    EXPECT_EQ(f.bar.Editor()->geometry(), QRect(b.Left, b.Top, b.Width(), b.Height()));
    // The editor opens holding the current caption.
    EXPECT_EQ(f.bar.Editor()->text(), QStringLiteral("New Group1"));
    // A click on another caption only closes the editor, keeping what was typed.
    f.bar.Editor()->setText(QStringLiteral("Typed"));
    const QPoint on2 = f.On(2);
    f.bar.MouseDown(Qt::LeftButton, on2.x(), on2.y());
    // This click commits the typed text and closes the editor, but does not activate page 2.
    f.bar.MouseUp(Qt::LeftButton, on2.x(), on2.y());
    EXPECT_FALSE(f.bar.Editing());
    EXPECT_EQ(f.bar.ActiveGroupIndex(), 0);
    EXPECT_EQ(f.bar.Groups(1)->Caption(), QStringLiteral("Typed"));
    // So do a right click and the edit toggle.
    const std::function<void()> closers[] = {
        [&] { f.bar.MouseDown(Qt::RightButton, on2.x(), on2.y()); },
        [&] { f.bar.EditGroupCaption(1); },
    };
    int n = 0;
    for (const auto& close : closers) {
        f.bar.EditGroupCaption(1);
        // The number makes each pass's text distinct ("Typed 1", "Typed 2"), so the previous
        // pass's caption cannot satisfy the check.
        const QString typed = QStringLiteral("Typed %1").arg(++n);
        f.bar.Editor()->setText(typed);
        close();
        EXPECT_FALSE(f.bar.Editing()) << n;
        EXPECT_EQ(f.bar.Groups(1)->Caption(), typed);
    }
    // Enter stores the text; Escape drops it.
    f.bar.EditGroupCaption(1);
    f.bar.Editor()->setText(QStringLiteral("Inbox"));
    // Return commits the text and closes the editor.
    QTest::keyClick(f.bar.Editor(), Qt::Key_Return);
    EXPECT_EQ(f.bar.Groups(1)->Caption(), QStringLiteral("Inbox"));
    EXPECT_FALSE(f.bar.Editing());
    f.bar.EditGroupCaption(1);
    f.bar.Editor()->setText(QStringLiteral("Lost"));
    // Escape discards the text, leaving "Inbox" in place.
    QTest::keyClick(f.bar.Editor(), Qt::Key_Escape);
    EXPECT_EQ(f.bar.Groups(1)->Caption(), QStringLiteral("Inbox"));
    // AddNewGroup appends a page and edits its caption.
    f.bar.AddNewGroup();
    EXPECT_EQ(f.bar.GroupCount(), 4);
    EXPECT_TRUE(f.bar.Editing());
    // The new page lands at index 3, and the editor is bound to it.
    EXPECT_EQ(f.bar.Editor()->GroupIndex, 3);
}

TEST(SBGroupBarEditor, TheEditorsOwnMenuLeavesItOpen)
{
    // Its items (paste, select all) act on the editor, which must still be there for them.
    Bar f(2);
    f.bar.show();
    // The editor can only take focus once the window is active.
    f.bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.bar));
    f.bar.EditGroupCaption(1);
    ASSERT_TRUE(f.bar.Editor()->hasFocus());
    f.bar.Editor()->setText(QStringLiteral("Typed"));
    const QPoint at(5, 5);
    // A mouse-reason context-menu event at local point 5,5, with the matching global position
    // taken from the editor.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, f.bar.Editor()->mapToGlobal(at));
    QApplication::sendEvent(f.bar.Editor(), &menuEvent);
    // The editor's menu must really be open for the checks below to mean anything.
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(f.bar.Editing());
    EXPECT_TRUE(f.bar.Editor()->isVisible());
    // Opening the menu neither closes the editor nor commits the text.
    EXPECT_EQ(f.bar.Groups(1)->Caption(), QStringLiteral("New Group1"));
    // Closing the menu also leaves the editor open.
    menu->close();
    EXPECT_TRUE(f.bar.Editing());
    QTest::keyClick(f.bar.Editor(), Qt::Key_Return);
    // The text typed before the menu is committed on Return.
    EXPECT_EQ(f.bar.Groups(1)->Caption(), QStringLiteral("Typed"));
}

TEST(SBGroupBarDrag, HoverOverACaptionOpensItsPage)
{
    Bar f(3);
    const QPoint on1 = f.On(1);
    // Dragging over a caption is accepted and starts the timer for that page.
    EXPECT_TRUE(f.bar.SBDragOver(on1));
    EXPECT_TRUE(f.bar.DragTimerActive());
    EXPECT_EQ(f.bar.DragGroup(), 1);
    // Column 149 is the layout's right edge, and a drag there is refused.
    EXPECT_FALSE(f.bar.SBDragOver(QPoint(149, 10))) << "the last column refuses";
    // Over the page area the drag is accepted, but the timer stops.
    EXPECT_TRUE(f.bar.SBDragOver(QPoint(10, 100)));
    EXPECT_FALSE(f.bar.DragTimerActive()) << "over the page nothing opens";
    // Re-arm the timer on page 1 for the tick below.
    f.bar.SBDragOver(on1);
    QCursor::setPos(f.bar.mapToGlobal(on1));
    // Moving the pointer queues a mouse move; it is taken here, not by a later test's loop.
    QCoreApplication::processEvents();
    // Fires the tick directly instead of waiting for the timer.
    f.bar.DragTimerTick();
    // Where the platform moves the pointer, the page under it opens.
    if (f.bar.mapFromGlobal(QCursor::pos()) == on1) {
        EXPECT_EQ(f.bar.ActiveGroupIndex(), 1);
    }
    // Leaving the bar stops the timer.
    f.bar.SBDragLeave();
    EXPECT_FALSE(f.bar.DragTimerActive());
}

TEST(SBGroupBarLife, DestroyingTheBarFreesItsPages)
{
    auto bar = std::make_unique<TSBGroupBar>();
    bar->NewGroup();
    QPointer<TSBOutBarGroup> page = bar->NewGroup();
    // The page is only tracked by QPointer; it goes null because destroying the bar destroyed the
    // page.
    bar.reset();
    EXPECT_TRUE(page.isNull());
}

TEST(SBGroupBarLife, BarFreedWhileItsCaptionEditorIsOpen)
{
    auto bar = std::make_unique<TSBGroupBar>();
    bar->NewGroup();
    bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    bar->EditGroupCaption(0);
    ASSERT_TRUE(bar->Editing());
    // Tracked by QPointer so the editor's destruction can be observed.
    QPointer<QLineEdit> editor = bar->Editor();
    bar->Editor()->setText(QStringLiteral("Changed"));
    // Destroying the bar while editing also destroys the editor.
    bar.reset();
    EXPECT_TRUE(editor.isNull());
}

namespace {

// Grabs each frame the bar shows over its swept area while it changes pages.
class TSlideFrames : public QObject {
public:
    // One painted frame of the slide: its `slideTop` property and a grab of its pixels.
    struct Frame {
        int top;
        QImage image;
    };
    std::vector<Frame> frames;

protected:
    // Installed on the whole application, so it sees every paint and picks out the widget named
    // sbGroupSlide.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // grab() paints the widget again, which sends another Paint through this filter. The flag
        // stops that nested paint from being grabbed too.
        if (e->type() != QEvent::Paint || m_grabbing ||
            watched->objectName() != QStringLiteral("sbGroupSlide"))
            return false;
        auto* view = static_cast<QWidget*>(watched);
        m_grabbing = true;
        frames.push_back({view->property("slideTop").toInt(), view->grab().toImage()});
        m_grabbing = false;
        // Returning false lets the real paint go ahead.
        return false;
    }

private:
    bool m_grabbing = false;
};

} // namespace

TEST(SBGroupBarActive, ThePageChangePushesTheOldContentOutAndRevealsTheNewPage)
{
    Bar f(3);
    // A frequency of 4 is expected to yield four frames per change.
    f.bar.SetFrequency(4);
    // A caption button's face has its page's colour: page 1's caption stays the buttons' own.
    f.bar.Groups(0)->SetColor(clRed);
    f.bar.Groups(2)->SetColor(clBlue);
    f.bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.bar));
    TSlideFrames slide;
    qApp->installEventFilter(&slide);
    // Samples the middle column of a frame at row y.
    const auto colourAt = [](const QImage& image, int y) {
        return QColor(image.pixel(image.width() / 2, y));
    };
    const QColor red(Qt::red), blue(Qt::blue);

    // Down: the old page leaves at the top, the captions rise, the new page comes up behind them.
    TRect oldArea = f.bar.GetActiveGroupRect();
    f.bar.SetActiveGroupIndex(2);
    int h = f.bar.GetActiveGroupRect().Height(); // of the new page
    // The swept strip runs from the old area's top to the new area's bottom.
    int swept = f.bar.GetActiveGroupRect().Bottom - oldArea.Top;
    ASSERT_EQ(slide.frames.size(), 4u);
    for (size_t step = 0; step < slide.frames.size(); ++step) {
        SCOPED_TRACE(step);
        const auto& [top, image] = slide.frames[step];
        // Slide offset for a step: a new area 224 high gives 0, 56, 112 and 168.
        const int offset = int(std::lround(double(step) * h / 4));
        EXPECT_EQ(top, offset);
        ASSERT_EQ(image.height(), swept);
        // The captions rise with the offset, so they start this far down in the frame.
        const int captions = oldArea.Height() - offset; // where the captions are now
        EXPECT_EQ(colourAt(image, 0), red) << "what is left of the old page";
        EXPECT_EQ(colourAt(image, captions - 1), red);
        // Two rows below where the captions start lies page 1's caption, which is neither page's
        // colour.
        EXPECT_NE(colourAt(image, captions + 2), red) << "page 1's caption follows it up";
        EXPECT_NE(colourAt(image, captions + 2), blue);
        // Frame 0 has no offset, so the new page has no strip to check yet.
        if (offset > 1) {
            // The new page fills the bottom rows of the frame, up to `offset` rows from its lower
            // edge.
            EXPECT_EQ(colourAt(image, swept - offset + 1), blue) << "the new page comes in below";
            EXPECT_EQ(colourAt(image, swept - 1), blue);
        }
    }
    // The slide widgets are removed once the change ends.
    EXPECT_TRUE(f.bar.findChildren<QWidget*>(QStringLiteral("sbGroupSlide")).isEmpty())
        << "the frames are gone";
    EXPECT_TRUE(f.bar.Groups(2)->isVisible());
    EXPECT_FALSE(f.bar.Groups(0)->isVisible());

    // Up: the same the other way round.
    slide.frames.clear();
    oldArea = f.bar.GetActiveGroupRect();
    f.bar.SetActiveGroupIndex(0);
    h = f.bar.GetActiveGroupRect().Height();
    swept = oldArea.Bottom - f.bar.GetActiveGroupRect().Top;
    // Height of the strip between the new area's top and the old area's top, where the captions
    // start.
    const int captionsHigh = swept - oldArea.Height();
    ASSERT_EQ(slide.frames.size(), 4u);
    for (size_t step = 0; step < slide.frames.size(); ++step) {
        SCOPED_TRACE(step);
        const auto& [top, image] = slide.frames[step];
        const int offset = int(std::lround(double(step) * h / 4));
        // Going up, slideTop counts down from h instead of up from 0.
        EXPECT_EQ(top, h - offset);
        ASSERT_EQ(image.height(), swept);
        EXPECT_EQ(colourAt(image, swept - 1), blue) << "what is left of the old page";
        // The old page is pushed down by the offset, below the captions.
        EXPECT_EQ(colourAt(image, captionsHigh + offset + 1), blue) << "pushed down";
        // The captions sit just below the incoming strip.
        EXPECT_NE(colourAt(image, offset + 2), red) << "page 1's caption above it";
        EXPECT_NE(colourAt(image, offset + 2), blue);
        if (offset > 1) {
            // The new page grows in from the top of the frame.
            EXPECT_EQ(colourAt(image, 0), red) << "the new page comes in from the top";
            EXPECT_EQ(colourAt(image, offset - 1), red);
        }
    }
    // Stops grabbing before the final visibility checks.
    qApp->removeEventFilter(&slide);
    EXPECT_TRUE(f.bar.Groups(0)->isVisible());
    EXPECT_FALSE(f.bar.Groups(2)->isVisible());
}
