/*
 * Checks the dock arrangement on plain bar records first: the rows and positions of bars along a
 * dock, the dock's thickness, and which row a coordinate falls on. The arrangement tests hand
 * ArrangeDockBars a vector of records that it renumbers in place, and read the bounds from its
 * result by the same index. The rest runs on a 400 x 300 form with a top and a left dock laid out
 * by TAlignLayout, and checks how tool windows and toolbars size the docks, float and dock back,
 * show their caption, close, hide with the program or their form, offer hidden buttons through a
 * chevron and stay on top of all forms.
 */
#include "bars/dock.h"
#include "bars/dock_arrangement.h"
#include "bars/tool_window.h"
#include "bars/toolbar.h"
#include "bars/toolbar_button.h"
#include "platform/top_most.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QTest>
#include <climits>
#include <gtest/gtest.h>

namespace {

// One bar given to the arrangement: its row and position along the dock, its length along the dock
// and its size across it; a bar not visible stands for one that floats but keeps the dock.
struct BarIn {
    int row, pos, length, size;
    bool fullSize = false;
    bool visible = true;
};
// What the arrangement should leave in the record and return as the bar's bounds.
struct BarOut {
    int row, pos;
    TRect bounds;
};

struct ArrangeCase {
    const char* name;
    std::vector<BarIn> bars;
    TDockArrangementInput input;
    std::vector<BarOut> want;
    // The dock's expected thickness across all its shown rows.
    int thickness;
};

TEST(DockArrangementTest, Table)
{
    // A top dock 300 pixels long; each variant below changes one setting.
    TDockArrangementInput top;
    top.FreeLength = 300;
    TDockArrangementInput topCommit = top;
    // Only with CommitPositions does the arrangement write a position it moved a bar to back into
    // the record.
    topCommit.CommitPositions = true;
    // A left dock 200 pixels long: rows lie side by side across x and bars run down y, so the left
    // case's first row is max(23, 10) + 4 = 27 wide and its second 65 + 4 = 69, 96 in all.
    TDockArrangementInput left;
    left.LeftRight = true;
    left.FreeLength = 200;
    TDockArrangementInput fix = top;
    fix.FixAlign = true;
    TDockArrangementInput oneRow = topCommit;
    oneRow.LimitToOneRow = true;

    // Rows are 4 pixels thicker than their largest bar and at least 12: size 20 gives 24, size 5
    // gives 12. In the full size case the 30-pixel bar takes row 0 alone at the whole 300 pixels,
    // 34 thick, and the others move down: 34 + 24 + 14 = 72. Rows are renumbered by the order of
    // their numbers, so -7, INT_MAX and 1000000 become 0, 2 and 1. A bar at 280 with length 50
    // lies at 250; two at INT_MAX end at 200 and 250.
    const ArrangeCase cases[] = {
        {"no shown bar: no thickness", {{0, 0, 50, 20, false, false}}, top, {{0, 0, TRect()}}, 0},
        {"no shown bar, fixed alignment", {}, fix, {}, 1},
        {"second bar moves behind the first",
         {{0, 0, 100, 20}, {0, 10, 50, 20}},
         top,
         {{0, 0, Bounds(0, 0, 100, 24)}, {0, 100, Bounds(100, 0, 50, 24)}},
         24},
        {"beyond the far edge: pulled back, stored only on commit",
         {{0, 280, 50, 20}},
         top,
         {{0, 280, Bounds(250, 0, 50, 24)}},
         24},
        {"beyond the far edge, committed",
         {{0, 280, 50, 20}},
         topCommit,
         {{0, 250, Bounds(250, 0, 50, 24)}},
         24},
        {"longer than the dock: first ones win",
         {{0, 0, 200, 20}, {0, 0, 200, 20}},
         topCommit,
         {{0, 0, Bounds(0, 0, 200, 24)}, {0, 200, Bounds(200, 0, 200, 24)}},
         24},
        {"full size pushes the row's others down",
         {{0, 0, 50, 20}, {0, 60, 40, 30, true}, {1, 0, 50, 10}},
         top,
         {{1, 0, Bounds(0, 34, 50, 24)}, {0, 0, Bounds(0, 0, 300, 34)}, {2, 0, Bounds(0, 58, 50, 14)}},
         72},
        {"empty row closed",
         {{0, 0, 50, 20}, {2, 0, 50, 20}},
         top,
         {{0, 0, Bounds(0, 0, 50, 24)}, {1, 0, Bounds(0, 24, 50, 24)}},
         48},
        {"small bar makes an 8 pixel row", {{0, 0, 50, 5}}, top, {{0, 0, Bounds(0, 0, 50, 12)}}, 12},
        {"rows from saved data: negative and huge",
         {{-7, 0, 50, 20}, {INT_MAX, 0, 50, 20}, {1000000, 0, 50, 20}},
         top,
         {{0, 0, Bounds(0, 0, 50, 24)}, {2, 0, Bounds(0, 48, 50, 24)}, {1, 0, Bounds(0, 24, 50, 24)}},
         72},
        {"huge position does not overflow",
         {{0, INT_MAX, 50, 20}, {0, INT_MAX, 50, 20}},
         topCommit,
         {{0, 200, Bounds(200, 0, 50, 24)}, {0, 250, Bounds(250, 0, 50, 24)}},
         24},
        {"one row only",
         {{0, 0, 50, 20}, {3, 0, 50, 20}},
         oneRow,
         {{0, 0, Bounds(0, 0, 50, 24)}, {0, 50, Bounds(50, 0, 50, 24)}},
         24},
        {"left dock: rows run down, bars along",
         {{0, 0, 22, 23}, {0, 5, 30, 10}, {1, 0, 40, 65}},
         left,
         {{0, 0, Bounds(0, 0, 27, 22)}, {0, 22, Bounds(0, 22, 27, 30)}, {1, 0, Bounds(27, 0, 69, 40)}},
         96},
        {"floating bar keeps its row but takes no room",
         {{0, 0, 50, 20, false, false}, {1, 0, 50, 20}},
         top,
         {{0, 0, TRect()}, {1, 0, Bounds(0, 0, 50, 24)}},
         24},
    };
    for (const ArrangeCase& c : cases) {
        std::vector<TDockBarRecord> bars;
        for (const BarIn& b : c.bars)
            bars.push_back({b.row, b.pos, b.length, b.size, b.fullSize, b.visible});
        // Renumbers the records' rows and positions in place and returns the thickness and one
        // rectangle per record by the same index; a hidden record gets an empty rectangle and
        // keeps its row, while the shown bar behind it sits at y 0.
        const TDockArrangement result = ArrangeDockBars(bars, c.input);
        EXPECT_EQ(result.Thickness, c.thickness) << c.name;
        ASSERT_EQ(bars.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i].DockRow, c.want[i].row) << c.name << " bar " << i;
            EXPECT_EQ(bars[i].DockPos, c.want[i].pos) << c.name << " bar " << i;
            EXPECT_EQ(result.Bounds[i], c.want[i].bounds) << c.name << " bar " << i;
        }
    }
}

TEST(DockArrangementTest, RowUnderCoordinate)
{
    const std::vector<int> rows = {20, 0, 30}; // row 1 empty: rows 0 and 2 show, 24 and 34 thick
    // For each coordinate across the dock, the row it falls on and whether it falls before that
    // row.
    const struct {
        int coord;
        TDockRowHit want;
    } cases[] = {
        {0, {0, true}},  {4, {0, true}},  {5, {0, false}},  {18, {0, false}},
        {19, {2, true}}, {28, {2, true}}, {29, {2, false}}, {52, {2, false}},
        {53, {3, true}}, {62, {3, true}}, {63, {3, false}}, {100000, {3, false}},
    };
    // Row 0 spans 0 to 23 and row 2 24 to 57; from 5 above to 4 below the start of a shown row, or
    // of the end at 58, a coordinate counts as before that row, and past the last row the row is
    // 3. So 19 to 28 is before row 2 and 29 is in it.
    for (const auto& c : cases) {
        const TDockRowHit hit = DockRowOf(rows, c.coord);
        EXPECT_EQ(hit.Row, c.want.Row) << c.coord;
        EXPECT_EQ(hit.Before, c.want.Before) << c.coord;
    }
    // With no rows, every coordinate is before row 0.
    EXPECT_EQ(DockRowOf({}, 3).Row, 0);
    EXPECT_TRUE(DockRowOf({}, 3).Before);
}

TEST(DockArrangementTest, RowSizesComeFromShownBarsOnly)
{
    // A floating bar that keeps the dock may carry a row number no arrangement has renumbered.
    const std::vector<TDockBarRecord> bars = {{INT_MAX, 0, 50, 20, false, false}, {1, 0, 50, 5}};
    // The hidden bar's row makes no entry; index 1 holds the shown bar's size 5 raised to 8, and
    // row 0 has 0.
    EXPECT_EQ(DockRowSizes(bars), (std::vector<int>{0, 8}));
    // With only the hidden bar there is no row at all, rather than INT_MAX of them.
    EXPECT_TRUE(DockRowSizes({{INT_MAX, 0, 50, 20, false, false}}).empty());
}

// The same kind of form as BarEvents, 400 x 300, keeping the client control to check the room the
// docks leave.
class DockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(400, 300);
        layout = new TAlignLayout(&form);
        top = new TDockX(&form, dpTop);
        top->setObjectName(QStringLiteral("TopDock"));
        leftDock = new TDockX(&form, dpLeft);
        leftDock->setObjectName(QStringLiteral("LeftDock"));
        client = new QWidget(&form);
        layout->AddControl(top, TAlignLayout::alTop);
        layout->AddControl(leftDock, TAlignLayout::alLeft);
        layout->AddControl(client, TAlignLayout::alClient);
        form.show();
        // Floating bars show once the window system shows their form.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        layout->Realign();
    }
    QWidget form;
    TAlignLayout* layout;
    TDockX* top;
    TDockX* leftDock;
    QWidget* client;
};

TEST_F(DockTest, EmptyDocksTakeNoRoomAndGrowWithABar)
{
    // Empty docks take no room, so the client control fills the form.
    EXPECT_EQ(top->height(), 0);
    EXPECT_EQ(leftDock->width(), 0);
    EXPECT_EQ(client->geometry(), QRect(0, 0, 400, 300));

    auto* window = new TToolWindowX;
    window->setObjectName(QStringLiteral("Panel"));
    window->SetClientAreaSize(60, 80);
    window->SetParent(leftDock);
    window->show();
    // 2 pixels of frame each side and the 9-pixel handle on top.
    EXPECT_EQ(window->size(), QSize(64, 93));
    // The row is as thick as the window: its client width and the frame.
    EXPECT_EQ(leftDock->width(), 64);
    EXPECT_EQ(client->geometry(), QRect(64, 0, 336, 300));
    // GetToolbarCount counts the bars shown on the dock.
    EXPECT_EQ(leftDock->GetToolbarCount(), 1);

    window->hide();
    // Hidden, the bar stops counting and the dock collapses to nothing.
    EXPECT_EQ(leftDock->GetToolbarCount(), 0);
    EXPECT_EQ(leftDock->width(), 0);
    EXPECT_EQ(client->geometry().left(), 0);
}

TEST_F(DockTest, ABarWiderThanItsFormTakesAtMostHalfOfItWhenDocked)
{
    auto* window = new TToolWindowX;
    window->setObjectName(QStringLiteral("Library"));
    window->SetHideWhenInactive(false);
    window->SetParent(&form);
    window->SetClientAreaSize(700, 120);
    window->show();
    // Floating, the bar keeps the full 700 it was given.
    EXPECT_EQ(window->BarWidth(), 700);

    window->SetDockedTo(leftDock);
    // Docked on a 400-pixel form, the dock takes at most 200 and leaves the client at least as
    // much; the layout's least width must not exceed that half either.
    EXPECT_LE(leftDock->width(), form.width() / 2);
    EXPECT_GE(client->width(), form.width() / 2);
    EXPECT_LE(layout->minimumSize().width(), form.width() / 2);
    // The form grows: so does the bar, up to what it wants.
    form.resize(1000, 300);
    layout->Realign();
    // At 1000 wide the dock takes more than the 200 it had, but no more than half the form, 500.
    EXPECT_GT(leftDock->width(), 200);
    EXPECT_LE(leftDock->width(), 500);
    // Floating again it has its own width back.
    window->SetDockedTo(nullptr);
    EXPECT_EQ(window->BarWidth(), 700);
}

TEST_F(DockTest, AFormWithAWideDockedBarCanBeMadeNarrowerAgain)
{
    // Docked while the form is wide, the bar takes half of it; the form's least width must not
    // be that half, or the form could never be narrower than it was when the bar docked.
    form.resize(1000, 300);
    layout->Realign();
    auto* window = new TToolWindowX;
    window->SetHideWhenInactive(false);
    // The window's least client width, which the layout's least width should follow instead of the
    // half the bar took.
    window->MinClientWidth = 60;
    window->SetParent(&form);
    window->SetClientAreaSize(800, 120);
    window->show();
    window->SetDockedTo(leftDock);
    ASSERT_GT(leftDock->width(), 400);
    const QMargins nc = window->NonClient();
    // 60 plus the window's frame on both sides, with up to 2 pixels more.
    EXPECT_LE(layout->minimumSize().width(), 60 + nc.left() + nc.right() + 2);
    EXPECT_GE(layout->minimumSize().width(), 60 + nc.left() + nc.right());
    form.resize(300, 300);
    layout->Realign();
    // At 300 wide the docked bar takes at most half, 150.
    EXPECT_LE(leftDock->width(), 150);
    // A bar that keeps its size counts whole.
    auto* tools = new TToolbarX;
    for (int i = 0; i < 3; ++i)
        new TToolbarButtonX(tools);
    tools->SetParent(top);
    tools->SetDockRow(0);
    window->SetDockedTo(nullptr);
    // With the window floated off, the left dock's least thickness matches its width, empty here
    // and, after the next line, holding the toolbar whole.
    EXPECT_EQ(leftDock->LeastThickness(), leftDock->width());
    tools->SetParent(leftDock);
    EXPECT_EQ(leftDock->LeastThickness(), leftDock->width());
}

TEST_F(DockTest, NoSizeBeyondTheScreen)
{
    const QRect work = GetDesktopAreaRect();
    auto* window = new TToolWindowX;
    window->SetHideWhenInactive(false);
    window->SetParent(&form);
    // Far more than any screen offers.
    window->SetClientAreaSize(100000, 100000);
    window->show();
    // Floating, frame and caption included.
    EXPECT_LE(window->width(), work.width());
    EXPECT_LE(window->height(), work.height());

    // Side docks of a form whose bars are wider than the screen never ask for more than it.
    auto* wide = new QWidget(&form);
    wide->resize(work.width() * 2, 10);
    layout->AddControl(wide, TAlignLayout::alRight);
    // The form's frame, added to the layout's least width to get the whole window's.
    const QSize around = form.frameGeometry().size() - form.size();
    EXPECT_LE(layout->minimumSize().width() + around.width(), work.width());
}

TEST_F(DockTest, PositionOfADockWithControlsIsFixed)
{
    auto* bar = new TToolbarX;
    bar->SetParent(top);
    // A dock that holds a bar throws when its side is changed and keeps the side it had.
    EXPECT_THROW(top->SetPosition(dpBottom), EInvalidOperation);
    EXPECT_EQ(top->Position(), dpTop);
    auto* spare = new TDockX(&form, dpTop);
    layout->AddControl(spare, TAlignLayout::alTop);
    // An empty dock may change side; its type follows the new side.
    spare->SetPosition(dpBottom);
    EXPECT_EQ(spare->Position(), dpBottom);
    EXPECT_EQ(GetDockTypeOf(spare), dtTopBottom);
    EXPECT_EQ(GetDockTypeOf(leftDock), dtLeftRight);
    EXPECT_EQ(GetDockTypeOf(nullptr), dtNotDocked);
}

TEST_F(DockTest, ToolWindowOnlyOnADockOrAForm)
{
    TToolWindowX window;
    // client is neither a dock nor a form, so the parent is refused and the window stays undocked.
    EXPECT_THROW(window.SetParent(client), EInvalidOperation);
    EXPECT_FALSE(window.Docked());
}

TEST_F(DockTest, FloatingAndDockingBackKeepsRowAndPosition)
{
    auto* a = new TToolWindowX;
    a->SetClientAreaSize(40, 40);
    a->SetParent(top);
    auto* b = new TToolWindowX;
    b->setObjectName(QStringLiteral("B"));
    b->SetClientAreaSize(40, 40);
    b->SetHideWhenInactive(false);
    b->SetParent(top);
    a->show();
    b->show();
    // a is 53 wide (40 client, 11 on the left, 2 on the right) and ends before 120, so the
    // arrangement leaves b there.
    b->SetDockPos(120);
    top->ArrangeToolbars(true);
    EXPECT_EQ(b->DockPos(), 120);
    EXPECT_EQ(b->x(), 120);

    // Set before floating, so the floating window opens there.
    b->SetFloatingPosition(QPoint(50, 60));
    b->SetDockedTo(nullptr);
    EXPECT_FALSE(b->Docked());
    ASSERT_NE(b->FloatingParent(), nullptr);
    EXPECT_TRUE(b->FloatingParent()->isWindow());
    EXPECT_EQ(b->FloatingParent()->geometry().topLeft(), QPoint(50, 60));
    // Floating: the frame and the small caption.
    EXPECT_EQ(b->NonClient(), QMargins(4, 4 + GetSmallCaptionHeight(), 4, 4));
    EXPECT_EQ(b->LastDock(), top);
    // Only a is counted: the floating b no longer shows on the dock, though the dock is still its
    // last one.
    EXPECT_EQ(top->GetToolbarCount(), 1);

    // A double click docks it where it was.
    b->SetDockedTo(b->LastDock());
    EXPECT_TRUE(b->Docked());
    // Docked back by way of its last dock, b has its position and row again.
    EXPECT_EQ(b->DockPos(), 120);
    EXPECT_EQ(b->DockRow(), 0);
}

// A narrow docked window floats wide enough for its whole caption beside its close box, a longer
// caption set while it floats too; docked again, it has its own width.
TEST_F(DockTest, FloatingWindowShowsItsWholeCaption)
{
    auto* b = new TToolWindowX;
    b->SetClientAreaSize(40, 120);
    b->SetCaption(QStringLiteral("Grafikbibliothek"));
    b->SetHideWhenInactive(false);
    b->SetParent(leftDock);
    b->show();
    // Its width on the left dock, to compare once it docks back.
    const int docked = b->width();
    QFont captionFont = b->font();
    captionFont.setPixelSize(11);
    captionFont.setBold(true);
    auto captionShows = [&] {
        // The caption's text, measured in an 11-pixel bold font inside 2 pixels of margin each
        // side, must fit the caption rectangle.
        const QRect text = b->CaptionRect().adjusted(2, 0, -2, 0);
        return text.width() >= QFontMetrics(captionFont).horizontalAdvance(b->Caption());
    };
    b->SetFloatingPosition(QPoint(50, 60));
    b->SetDockedTo(nullptr);
    ASSERT_FALSE(b->Docked());
    EXPECT_TRUE(captionShows()) << b->width();
    // The caption keeps clear of the close box rather than running under it.
    EXPECT_FALSE(b->CaptionRect().intersects(b->CloseButtonRect()));
    EXPECT_EQ(b->FloatingParent()->width(), b->width());
    // A longer caption set while floating must widen the window again.
    b->SetCaption(QStringLiteral("Bibliothèque graphique de l'étiquette"));
    EXPECT_TRUE(captionShows()) << b->width();
    b->SetDockedTo(b->LastDock());
    ASSERT_TRUE(b->Docked());
    // Docked again, it has its old width however wide it floated.
    EXPECT_EQ(b->width(), docked);
}

TEST_F(DockTest, FloatingBarWithAHugeRowKeepsAnEmptyDockCheap)
{
    auto* b = new TToolWindowX;
    b->SetClientAreaSize(40, 40);
    b->SetHideWhenInactive(false);
    b->SetParent(top);
    b->show();
    b->SetFloatingPosition(QPoint(50, 60));
    b->SetDockedTo(nullptr);
    ASSERT_EQ(b->LastDock(), top);
    b->SetDockRow(1 << 20); // as a loaded position may leave it
    // Floating, the bar is not counted and its huge row makes no row on the dock: row 0 has no
    // size and a coordinate finds row 0, before it, as with no rows at all.
    EXPECT_EQ(top->GetToolbarCount(), 0);
    EXPECT_EQ(top->GetRowSize(0, nullptr), 0);
    const TDockRowHit hit = top->GetRowOf(3);
    EXPECT_EQ(hit.Row, 0);
    EXPECT_TRUE(hit.Before);
    // Docked back, its row is renumbered.
    b->SetDockedTo(b->LastDock());
    EXPECT_EQ(b->DockRow(), 0);
}

TEST_F(DockTest, FloatingWindowHidesWhileTheProgramIsInactive)
{
    // The program must be active first, so the floating window starts shown.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    TToolWindowX w;
    w.SetClientAreaSize(40, 40);
    w.SetParent(&form);
    w.show();
    // Hiding while inactive is on for a new window.
    ASSERT_TRUE(w.HideWhenInactive());
    ASSERT_NE(w.FloatingParent(), nullptr);
    EXPECT_TRUE(w.FloatingParent()->isVisible());

    // Another program takes the focus: the change is told while this one still counts as active.
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    // Sent to the application by hand and handled before the call returns.
    QCoreApplication::sendEvent(qApp, &inactive);
    EXPECT_FALSE(w.FloatingParent()->isVisible());

    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QCoreApplication::sendEvent(qApp, &active);
    // Active again, the floating window comes back.
    EXPECT_TRUE(w.FloatingParent()->isVisible());
}

TEST_F(DockTest, FloatingParentsAreNamedByACounter)
{
    TToolWindowX a, b;
    a.SetHideWhenInactive(false);
    b.SetHideWhenInactive(false);
    a.SetParent(&form);
    b.SetParent(&form);
    ASSERT_TRUE(a.FloatingParent() && b.FloatingParent());
    const QString na = a.FloatingParent()->objectName(), nb = b.FloatingParent()->objectName();
    EXPECT_TRUE(na.startsWith(QStringLiteral("DockBarFloatingParent_")));
    // The prefix is followed by 8 characters, different for each window.
    EXPECT_EQ(na.size(), int(strlen("DockBarFloatingParent_")) + 8);
    EXPECT_NE(na, nb);
}

TEST_F(DockTest, DockedFrameFollowsTheHandle)
{
    auto* bar = new TToolbarX;
    bar->SetParent(top);
    bar->SetDragHandleStyle(dhNone);
    // No handle: a 2-pixel frame all round.
    EXPECT_EQ(bar->NonClient(), QMargins(2, 2, 2, 2));
    bar->SetCloseButtonWhenDocked(true);
    // A close button on a docked bar with no handle takes 14 more pixels on the left, 16 in all.
    EXPECT_EQ(bar->NonClient(), QMargins(16, 2, 2, 2));
    bar->SetDragHandleStyle(dhSingle);
    // With a single handle, the close button makes the handle 14 wide; without it the handle is 6.
    EXPECT_EQ(bar->DragHandleSize(), 14);
    bar->SetCloseButtonWhenDocked(false);
    EXPECT_EQ(bar->DragHandleSize(), 6);
    top->SetAllowDrag(false);
    // A dock that allows no drag takes the handle away whatever its style: 2 pixels round again.
    EXPECT_EQ(bar->NonClient(), QMargins(2, 2, 2, 2));
}

TEST_F(DockTest, FloatingWindowOfAHiddenFormHides)
{
    TToolWindowX w;
    w.SetHideWhenInactive(false);
    w.SetParent(&form);
    w.show();
    ASSERT_NE(w.FloatingParent(), nullptr);
    // ShouldBeShown tells whether the floating window is to be shown; it follows the form.
    EXPECT_TRUE(w.ShouldBeShown());
    form.hide();
    EXPECT_FALSE(w.ShouldBeShown());
    EXPECT_FALSE(w.FloatingParent()->isVisible());
    form.show();
    // Showing the form brings the window back only later, so the check waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.FloatingParent()->isVisible(); }));
}

} // namespace

namespace {

// A left-button mouse event sent straight to w; the button is held except after a release.
void MouseAt(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(DockTest, DockedCloseButtonHidesTheWindowUnlessVetoed)
{
    auto* w = new TToolWindowX;
    w->SetCloseButtonWhenDocked(true);
    w->SetClientAreaSize(60, 80);
    w->SetParent(leftDock);
    w->show();
    const QRect close = w->CloseButtonRect();
    ASSERT_FALSE(close.isEmpty());
    // On a left dock: right-aligned in the handle at the top.
    EXPECT_EQ(close, QRect(60 + 2 - 11, 3, 11, 11));
    int closes = 0;
    bool allow = false;
    w->OnClose = [&](TCustomToolWindowX*) { ++closes; };
    w->OnCloseQuery = [&](TCustomToolWindowX*, bool& canClose) { canClose = allow; };
    // Press and release on the button with the close vetoed: nothing changes.
    MouseAt(w, QEvent::MouseButtonPress, close.center());
    MouseAt(w, QEvent::MouseButtonRelease, close.center());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(w->isHidden());
    // Released off the button: nothing.
    allow = true;
    MouseAt(w, QEvent::MouseButtonPress, close.center());
    MouseAt(w, QEvent::MouseButtonRelease, QPoint(2, 40));
    EXPECT_EQ(closes, 0);
    MouseAt(w, QEvent::MouseButtonPress, close.center());
    // On the button with closing allowed: OnClose once, the window hidden, the dock collapsed.
    MouseAt(w, QEvent::MouseButtonRelease, close.center());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(leftDock->width(), 0);
}

// A docked bar shorter than its buttons (a narrow window, long captions) ends in a chevron
// whose menu offers every button that does not show whole, and clicks it; once the window is
// wide enough again all show and the chevron goes. On a side dock the chevron ends the column.
TEST_F(DockTest, ButtonsBeyondAShortBarAreOfferedByItsChevron)
{
    // Runs once on the top dock and once on the left one.
    for (const bool side : {false, true}) {
        SCOPED_TRACE(side ? "left dock" : "top dock");
        auto* bar = new TToolbarX;
        bar->SetFullSize(true);
        bar->SetCloseButton(false);
        QStringList clicked;
        TToolbarButtonX* buttons[6];
        for (int i = 0; i < 6; ++i) {
            auto* b = buttons[i] = new TToolbarButtonX(bar);
            b->SetCaption(QStringLiteral("Button %1").arg(i));
            // Six buttons, 70 x 36 on top and 40 x 60 on the side: 420 or 360 pixels along the
            // dock before the separator, more than the narrow form's 250.
            b->resize(side ? 40 : 70, side ? 60 : 36);
            b->OnClick = [&clicked](TToolbarButtonX* x) { clicked << x->Caption(); };
            // The separator after the third button takes room too.
            if (i == 2)
                new TToolbarSepX(bar);
        }
        // Disabled, the last button must appear disabled in the chevron's menu.
        buttons[5]->setEnabled(false);
        bar->SetParent(side ? leftDock : top);
        bar->show();
        const QSize wide = side ? QSize(400, 500) : QSize(600, 300);
        const QSize narrow = side ? QSize(400, 250) : QSize(250, 300);
        // Narrow, wide, then narrow again, so the chevron must come back after it went.
        for (const QSize& size : {narrow, wide, narrow}) {
            form.resize(size);
            layout->Realign();
            QCoreApplication::processEvents();
            const TDockX* dock = side ? leftDock : top;
            // The part of the bar inside its dock, in form coordinates; a button outside it does
            // not show.
            const QRect seen = QRect(bar->mapTo(&form, QPoint()), bar->size()) & dock->geometry();
            QStringList hidden;
            for (TToolbarButtonX* b : buttons) {
                const QRect at(b->mapTo(&form, QPoint()), b->size());
                // Each shows whole, clear of the chevron, or not at all.
                if (!seen.intersects(at)) {
                    hidden << b->Caption();
                    continue;
                }
                EXPECT_TRUE(seen.contains(at)) << b->Caption().toStdString();
                if (bar->Chevron() && bar->Chevron()->isVisible()) {
                    EXPECT_FALSE(bar->Chevron()->geometry().intersects(b->geometry()))
                        << b->Caption().toStdString();
                }
            }
            if (size == wide) {
                EXPECT_TRUE(hidden.isEmpty());
                EXPECT_TRUE(!bar->Chevron() || !bar->Chevron()->isVisible());
                continue;
            }
            ASSERT_FALSE(hidden.isEmpty());
            ASSERT_NE(bar->Chevron(), nullptr);
            EXPECT_TRUE(bar->Chevron()->isVisible());
            EXPECT_TRUE(seen.contains(QRect(bar->Chevron()->mapTo(&form, QPoint()), bar->Chevron()->size())));
            // Emitted by hand, so the menu fills with its items without being shown.
            emit bar->ChevronMenu()->aboutToShow();
            QStringList offered;
            for (QAction* a : bar->ChevronMenu()->actions())
                offered << a->text();
            // The menu offers the hidden buttons by caption, in the bar's order.
            EXPECT_EQ(offered, hidden);
            const QList<QAction*> items = bar->ChevronMenu()->actions();
            // The last item is the disabled sixth button's and is disabled too.
            EXPECT_FALSE(items.last()->isEnabled());
            clicked.clear();
            // Triggering an item clicks its button.
            items.first()->trigger();
            EXPECT_EQ(clicked, QStringList{hidden.first()});
        }
        // Deleted, so the next pass finds the docks empty.
        delete bar;
    }
}

TEST_F(DockTest, DoubleClickFloatsAndDocksBack)
{
    auto* bar = new TToolbarX;
    new TToolbarButtonX(bar);
    bar->SetHideWhenInactive(false);
    bar->SetParent(top);
    bar->show();
    bar->SetDockPos(40);
    // (3, 5) lies on the handle at the left of a top-docked bar; the double click floats it.
    MouseAt(bar, QEvent::MouseButtonDblClick, QPoint(3, 5));
    EXPECT_FALSE(bar->Docked());
    EXPECT_EQ(bar->LastDock(), top);
    // A double click on the floating window docks it back at its last place.
    MouseAt(bar, QEvent::MouseButtonDblClick, QPoint(30, 30));
    EXPECT_EQ(bar->DockedTo(), top);
    EXPECT_EQ(bar->DockPos(), 40);

    // Without a last dock, the default dock takes it before every bar of its first row.
    auto* other = new TToolbarX;
    new TToolbarButtonX(other);
    other->SetHideWhenInactive(false);
    other->SetParent(top);
    other->show();
    // Fixes other at its place on the top dock's first row.
    top->ArrangeToolbars(true);
    auto* lone = new TToolbarX;
    new TToolbarButtonX(lone);
    lone->SetHideWhenInactive(false);
    // Not docking to its last dock, the bar goes to its default dock instead.
    lone->SetUseLastDock(false);
    lone->SetDefaultDock(top);
    // Floats on the form from the start, so it has no last dock.
    lone->SetParent(&form);
    lone->show();
    MouseAt(lone, QEvent::MouseButtonDblClick, QPoint(30, 30));
    EXPECT_EQ(lone->DockedTo(), top);
    EXPECT_EQ(lone->DockRow(), 0);
    EXPECT_EQ(lone->x(), 0);
    // It goes in front of other on row 0.
    EXPECT_LT(lone->x(), other->x());
}

} // namespace

namespace {

TEST_F(DockTest, OnTopOfAllFormsStaysVisibleWithoutItsForm)
{
    TToolWindowX w;
    w.SetHideWhenInactive(false);
    w.SetParent(&form);
    w.show();
    ASSERT_NE(w.FloatingParent(), nullptr);
    // The default floating mode leaves the window without the stays-on-top flag.
    EXPECT_FALSE(w.FloatingParent()->windowFlags() & Qt::WindowStaysOnTopHint);
    w.SetFloatingMode(fmOnTopOfAllForms);
    EXPECT_TRUE(w.FloatingParent()->windowFlags() & Qt::WindowStaysOnTopHint);
    form.hide();
    // On top of all forms, the window stays though its form is hidden.
    EXPECT_TRUE(w.FloatingParent()->isVisible());
    w.SetFloatingMode(fmOnTopOfParentForm);
    // Back to the parent form's mode, it hides with the hidden form.
    EXPECT_FALSE(w.FloatingParent()->isVisible());
}

TEST_F(DockTest, OnTopOfAllFormsStepsBackWhileADropDownIsDown)
{
    TToolWindowX w;
    w.SetHideWhenInactive(false);
    w.SetFloatingMode(fmOnTopOfAllForms);
    w.SetParent(&form);
    w.show();
    ASSERT_NE(w.FloatingParent(), nullptr);
    const auto onTop = [&] { return bool(w.FloatingParent()->windowFlags() & Qt::WindowStaysOnTopHint); };
    ASSERT_TRUE(onTop());
    // NormalizeTopMosts takes the flag from on-top windows, which stay shown until RestoreTopMosts
    // gives it back.
    NormalizeTopMosts();
    EXPECT_FALSE(onTop());
    EXPECT_TRUE(w.FloatingParent()->isVisible());
    // Anything that brings the window up to date meanwhile keeps it back: activation, its form
    // shown again, a change of mode, floating anew.
    w.UpdateVisibility(1);
    EXPECT_FALSE(onTop()) << "updated";
    w.SetFloatingMode(fmOnTopOfParentForm);
    w.SetFloatingMode(fmOnTopOfAllForms);
    EXPECT_FALSE(onTop()) << "mode changed";
    // Docked and then floated anew.
    w.SetParent(leftDock);
    w.SetParent(&form);
    EXPECT_FALSE(onTop()) << "floated anew";
    RestoreTopMosts();
    EXPECT_TRUE(onTop());
    EXPECT_TRUE(w.FloatingParent()->isVisible());
}

} // namespace

// Floated, docked and floated again with no event handled between, a bar settles: on a platform
// that activates every window it shows (offscreen), the program's activation does not flip back
// and forth showing and hiding it for good.
TEST_F(DockTest, FloatDockFloatAtOnceSettles)
{
    // The program must be active, so the floating window starts shown.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    auto* b = new TToolWindowX;
    b->SetClientAreaSize(40, 40);
    b->SetParent(top);
    b->show();
    QApplication::processEvents();
    b->SetFloatingPosition(QPoint(50, 60));
    b->SetDockedTo(nullptr);
    b->SetDockedTo(top);
    // Float, dock and float again with no event handled in between.
    b->SetDockedTo(nullptr);
    // Shown and hidden floating windows and changes of the program's activation, in a second.
    // A storm is broken off once it is plain, so that the test fails rather than hangs: shown
    // whatever the activation, the bar no longer follows it.
    struct Counter : QObject {
        TToolWindowX* bar = nullptr;
        int shows = 0, states = 0;
        // Counts shows of floating parent windows and changes of the program's state; it never
        // filters an event out.
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<TFloatingWindowParent*>(o))
                ++shows;
            // At the hundredth state change the bar stops following activation, ending a storm so
            // that the limits below fail instead of the loop running on.
            if (e->type() == QEvent::ApplicationStateChange && ++states == 100)
                bar->SetHideWhenInactive(false);
            return false;
        }
    } counter;
    counter.bar = b;
    qApp->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    // Runs the event loop for one second, in slices of at most 10 ms.
    while (clock.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    qApp->removeEventFilter(&counter);
    // A settled bar shows its window only a few times, and the program's state changes only a few
    // times.
    EXPECT_LE(counter.shows, 4);
    EXPECT_LE(counter.states, 4);
    ASSERT_NE(b->FloatingParent(), nullptr);
    // The bar ends floating and shown, with the program active.
    EXPECT_TRUE(b->FloatingParent()->isVisible());
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
}
