// Docks and tool windows tell their owner what happens to them (mouse, changes of dock, data
// dragged over, the window manager's close), a floated bar finds a place of its own, and a dock
// refuses every parent it may not have, however it is set.
#include "bars/dock.h"
#include "bars/tool_window.h"
#include "bars/toolbar.h"
#include "bars/toolbar_button.h"
#include "support/test_support.h"

#include <QApplication>
#include <QTest>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A 500 x 400 form with a top dock and a left dock laid out by TAlignLayout, and a plain control
// in the client place; each test adds its own bars to the docks or floats them on the form.
class BarEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(500, 400);
        layout = new TAlignLayout(&form);
        top = new TDockX(&form, dpTop);
        // The dock names appear in the event log of
        // AChangeOfDocksIsAnnouncedInOrderWithTheWindowHiddenMeanwhile, which reads them through
        // objectName.
        top->setObjectName(QStringLiteral("TopDock"));
        left = new TDockX(&form, dpLeft);
        left->setObjectName(QStringLiteral("LeftDock"));
        // Added before the left dock, the top dock takes the whole width and the left dock begins
        // under it; the client control, added last, gets what both leave.
        layout->AddControl(top, TAlignLayout::alTop);
        layout->AddControl(left, TAlignLayout::alLeft);
        layout->AddControl(new QWidget(&form), TAlignLayout::alClient);
        form.show();
        // Floating bars show once the window system shows their form.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Lays the docks out at the form's shown size before any test adds a bar.
        layout->Realign();
    }
    // A tool window of 60 x 80 client pixels on dock (floating on the form without one).
    TToolWindowX* Window(TDockX* dock)
    {
        auto* w = new TToolWindowX;
        // Kept visible while the program is inactive, so a floating window does not vanish under a
        // test that never activates the program.
        w->SetHideWhenInactive(false);
        w->SetClientAreaSize(60, 80);
        // A dock as parent docks the window; the form as parent makes it float in a floating
        // parent window of its own.
        w->SetParent(dock ? static_cast<QWidget*>(dock) : &form);
        w->show();
        return w;
    }
    // Sends a synthetic mouse event straight to w, handled before the call returns; at is in w's
    // own coordinates.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The buttons held after the event: none after a release, the left one during every move
        // (so each move here is a left drag and logs as "move L"), and otherwise the pressed
        // button.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove        ? Qt::MouseButtons(Qt::LeftButton)
                                                                         : Qt::MouseButtons(button);
        // A move carries no button of its own, only the held ones; the global point is mapped from
        // w, so handlers that map back get at again.
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Parent of the layout, both docks and the client control, so all of them go with the fixture
    // after each test.
    QWidget form;
    TAlignLayout* layout;
    TDockX* top;
    TDockX* left;
};

// What the mouse events reported: "down L 4,6" and so on.
struct MouseLog {
    // One line per event, in the order the handlers ran.
    std::vector<std::string> lines;
    TBarMouseEvent Down() { return Log("down"); }
    TBarMouseEvent Up() { return Log("up"); }
    TBarMouseMoveEvent Move()
    {
        // Only whether the left button is held is recorded, as L; any other state logs as a dash.
        return [this](QObject*, Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x, int y) {
            lines.push_back("move " + std::string(buttons & Qt::LeftButton ? "L " : "- ") +
                            std::to_string(x) + "," + std::to_string(y));
        };
    }
    // Down and Up differ only in the word; the handler keeps a pointer to this log, so no event
    // may reach it after the log is gone.
    TBarMouseEvent Log(const std::string& what)
    {
        return [this, what](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
            // Any button but the left logs as R.
            lines.push_back(what + (button == Qt::LeftButton ? " L " : " R ") + std::to_string(x) + "," +
                            std::to_string(y));
        };
    }
};

using Lines = std::vector<std::string>;

TEST_F(BarEvents, DockMouseEventsAreInItsClientCoordinates)
{
    // Each bound line takes one pixel, so the client area starts at (1, 1) in the dock's own
    // coordinates.
    left->SetBoundLines(blLeft | blTop);
    // The bar gives the left dock a width; the events below go to the dock under the bar, not to
    // the window.
    Window(left);
    MouseLog log;
    left->OnMouseDown = log.Down();
    left->OnMouseMove = log.Move();
    left->OnMouseUp = log.Up();
    // Below the bar, on the dock itself; the bound lines take a pixel on the left and on top.
    const QPoint at(5, left->height() - 3);
    // Press, drag two pixels right, release, then a right press that is never released.
    Mouse(left, QEvent::MouseButtonPress, at);
    Mouse(left, QEvent::MouseMove, at + QPoint(2, 0));
    Mouse(left, QEvent::MouseButtonRelease, at + QPoint(2, 0));
    Mouse(left, QEvent::MouseButtonPress, at, Qt::RightButton);
    // The point (5, h - 3) is (4, h - 4) in the client area, and the move to x 7 logs as 6.
    const std::string y = std::to_string(at.y() - 1);
    EXPECT_EQ(log.lines, (Lines{"down L 4," + y, "move L 6," + y, "up L 6," + y, "down R 4," + y}));
}

TEST_F(BarEvents, ADockKnowsWhichOfItsBarsShowOnIt)
{
    // Per case: whether the window counts as shown on the top dock, whether the top dock then has
    // any shown bar, and whether the top dock still lists the window.
    struct Case {
        const char* name;
        std::function<void(TToolWindowX*)> make;
        bool visibleOnTop;
        bool topHasVisible;
        bool listedOnTop;
    };
    // Floated, the window no longer shows on the top dock yet stays in its list, that dock being
    // its last one; moved to the left dock, it leaves the list.
    const Case cases[] = {
        {"docked and shown", [](TToolWindowX*) {}, true, true, true},
        {"docked and hidden", [](TToolWindowX* w) { w->hide(); }, false, false, true},
        {"floating, the dock its last one", [](TToolWindowX* w) { w->SetDockedTo(nullptr); }, false, false,
         true},
        {"on the other dock", [this](TToolWindowX* w) { w->SetDockedTo(left); }, false, false, false},
    };
    for (const Case& c : cases) {
        TToolWindowX* w = Window(top);
        c.make(w);
        EXPECT_EQ(top->ToolbarVisibleOnDock(w), c.visibleOnTop) << c.name;
        EXPECT_EQ(top->HasVisibleToolbars(), c.topHasVisible) << c.name;
        const auto& list = top->DockList();
        EXPECT_EQ(std::find(list.begin(), list.end(), w) != list.end(), c.listedOnTop) << c.name;
        // Only this window ever goes to the left dock, so that dock has a shown bar exactly when
        // the window shows on it, in every case.
        EXPECT_EQ(left->HasVisibleToolbars(), left->ToolbarVisibleOnDock(w)) << c.name;
        // Each case expects the top dock to have no shown bar at the start, so the window of the
        // case before must be gone from it.
        delete w;
    }
}

TEST_F(BarEvents, ADockRefusesAToolWindowOrADockAsParentHoweverItIsSet)
{
    struct Case {
        const char* name;
        std::function<void(TDockX* dock, TToolWindowX* window, TDockX* otherDock)> setParent;
    };
    const Case cases[] = {
        {"QWidget::setParent to a tool window",
         [](TDockX* dock, TToolWindowX* window, TDockX*) { dock->QWidget::setParent(window); }},
        {"a tool window's layout",
         [](TDockX* dock, TToolWindowX* window, TDockX*) {
             // Through the tool window's client layout, which would put the dock inside the
             // window.
             window->ClientLayout()->AddControl(dock, TAlignLayout::alTop);
         }},
        {"QWidget::setParent to another dock",
         [](TDockX* dock, TToolWindowX*, TDockX* otherDock) { dock->QWidget::setParent(otherDock); }},
    };
    // One floating window serves all cases; each case makes a fresh bottom dock.
    TToolWindowX* window = Window(nullptr);
    for (const Case& c : cases) {
        // A fresh recorder per case, so each case must show its one message exactly once.
        testsupport::MessageRecorder recorder;
        auto* dock = new TDockX(&form, dpBottom);
        dock->show();
        // top is the other dock, for the third case.
        c.setParent(dock, window, top);
        // Delivers what the change of parent posted to the dock, so the checks see it after all of
        // that is handled.
        QCoreApplication::sendPostedEvents(dock);
        // Refused, the dock goes back to the form, stays shown and is not left in the window's
        // layout.
        EXPECT_EQ(dock->parentWidget(), &form) << c.name;
        EXPECT_FALSE(dock->isHidden()) << c.name;
        EXPECT_EQ(window->ClientLayout()->indexOf(dock), -1) << c.name;
        EXPECT_EQ(recorder.texts,
                  QStringList{QStringLiteral(
                      "A TDockX control cannot be placed inside a tool window or another TDockX.")})
            << c.name;
        delete dock;
    }
    // Any other parent is taken as it is.
    testsupport::MessageRecorder recorder;
    QWidget otherForm;
    auto* dock = new TDockX(&form, dpBottom);
    // otherForm is neither a tool window nor a dock, so the parent stands and no message is shown.
    dock->QWidget::setParent(&otherForm);
    QCoreApplication::sendPostedEvents(dock);
    EXPECT_EQ(dock->parentWidget(), &otherForm);
    EXPECT_TRUE(recorder.texts.isEmpty());
    // The framework's own SetParent refuses by throwing, where a Qt parent set directly is undone
    // with a message.
    EXPECT_THROW(dock->SetParent(window), EInvalidOperation);
}

TEST_F(BarEvents, AChangeOfDocksIsAnnouncedInOrderWithTheWindowHiddenMeanwhile)
{
    TToolWindowX* w = Window(top);
    Lines events;
    // A null dock stands for floating.
    const auto name = [](TDockX* dock) {
        return dock ? dock->objectName().toStdString() : std::string("floating");
    };
    w->OnDockChanging = [&](TCustomToolWindowX*) { events.push_back("changing"); };
    w->OnDockChangingEx = [&](TCustomToolWindowX*, TDockX* to) {
        events.push_back("changing to " + name(to));
    };
    w->OnRecreating = [&](TCustomToolWindowX*) { events.push_back("recreating"); };
    // Adds " but shown" if the window is still visible at this point, so the expected lines
    // require it hidden during this event.
    w->OnDockChangingHidden = [&](TCustomToolWindowX* bar, TDockX* to) {
        events.push_back("hidden " + name(to) + (bar->isVisible() ? " but shown" : ""));
    };
    // The window is expected visible again by the time it is recreated.
    w->OnRecreated = [&](TCustomToolWindowX* bar) {
        events.push_back(bar->isVisible() ? "recreated" : "recreated unseen");
    };
    w->OnDockChanged = [&](TCustomToolWindowX*) { events.push_back("changed"); };
    // Float first, then dock on the left, each a change of dock of its own.
    w->SetDockedTo(nullptr);
    w->SetDockedTo(left);
    // Each change gives the same six events in this order, naming where it goes; the two lists are
    // expected one after the other.
    const Lines once[2] = {
        {"changing", "changing to floating", "recreating", "hidden floating", "recreated", "changed"},
        {"changing", "changing to LeftDock", "recreating", "hidden LeftDock", "recreated", "changed"}};
    Lines expected = once[0];
    expected.insert(expected.end(), once[1].begin(), once[1].end());
    EXPECT_EQ(events, expected);
    // Set to where it is, nothing changes.
    events.clear();
    w->SetDockedTo(left);
    EXPECT_TRUE(events.empty());
}

TEST_F(BarEvents, MouseEventsComeFromTheClientAreaHandleAndCaptionOnly)
{
    // On a dock that allows no drag: a two-pixel frame round the client area.
    top->SetAllowDrag(false);
    // With no drag handle the window has only its two-pixel frame, so its client area starts at
    // (2, 2).
    TToolWindowX* w = Window(top);
    MouseLog log;
    w->OnMouseDown = log.Down();
    w->OnMouseMove = log.Move();
    w->OnMouseUp = log.Up();
    // (10, 12) in the window is (8, 10) in the client area; the right button is reported as well.
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, 12));
    Mouse(w, QEvent::MouseMove, QPoint(11, 12));
    Mouse(w, QEvent::MouseButtonRelease, QPoint(11, 12));
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, 12), Qt::RightButton);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(10, 12), Qt::RightButton);
    EXPECT_EQ(log.lines, (Lines{"down L 8,10", "move L 9,10", "up L 9,10", "down R 8,10", "up R 8,10"}));

    // A drag by the handle: the loop takes the release, and the window hears of it at (-1, -1).
    log.lines.clear();
    // On the left dock the window has its 9-pixel handle on top under a 2-pixel frame, so its
    // client area starts at (2, 11).
    w->SetDockedTo(left);
    const QPoint handle(20, 4);
    // The press on the handle runs a drag loop that returns only on a release, so the release is
    // queued on a zero timer that fires inside that loop; sent after the press it would come too
    // late.
    QTimer::singleShot(0, [w, handle] { Mouse(w, QEvent::MouseButtonRelease, handle); });
    Mouse(w, QEvent::MouseButtonPress, handle);
    // (20, 4) lies on the handle, 7 pixels above the client area: it logs as (20 - 2, 4 - 11) =
    // (18, -7).
    EXPECT_EQ(log.lines, (Lines{"down L 18,-7", "up L -1,-1"}));

    // Floating: the caption counts; the close button and the sizing frame do not.
    log.lines.clear();
    w->SetDockedTo(nullptr);
    const QPoint close = w->CloseButtonRect().center();
    Mouse(w, QEvent::MouseButtonPress, close);
    // Released away from the close button, so the window stays shown, as the last check requires.
    Mouse(w, QEvent::MouseButtonRelease, close + QPoint(100, 100));
    // The press on the sizing frame below also starts a loop; the queued Escape ends it.
    QTimer::singleShot(0, [w] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    });
    // The window's rightmost column, in its sizing frame (4 pixels wide when floating).
    Mouse(w, QEvent::MouseButtonPress, QPoint(w->width() - 1, w->height() / 2));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(w->isHidden());
}

TEST_F(BarEvents, ARightClickShowsTheWindowsMenuOrElseTheDocks)
{
    TToolWindowX* w = Window(top);
    QMenu own, docks;
    own.addAction(QStringLiteral("Own"));
    docks.addAction(QStringLiteral("Dock's"));
    // The dock's menu is set while the window has none of its own.
    top->SetPopupMenu(&docks);
    const auto rightClick = [w] {
        const QPoint at(10, 12);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &e);
    };
    // With no menu of its own, the window shows its dock's.
    rightClick();
    EXPECT_TRUE(docks.isVisible());
    // Hidden, so the next check sees only what the second click shows.
    docks.hide();
    w->SetPopupMenu(&own);
    rightClick();
    EXPECT_TRUE(own.isVisible());
    // The window's own menu takes the place of the dock's.
    EXPECT_FALSE(docks.isVisible());
    own.hide();
}

TEST_F(BarEvents, DataDraggedOverTheWindowIsItsEventsToTake)
{
    TToolWindowX* w = Window(top);
    QMimeData data;
    data.setText(QStringLiteral("tile"));
    // (12, 14) in the window is (1, 12) in its client area on the top dock: 2 pixels of frame and
    // the 9-pixel handle on the left, 2 of frame on top.
    const QPoint at(12, 14);
    // A drag goes on over the widget that took its entry.
    const auto enter = [&] {
        QDragEnterEvent e(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    };
    const auto over = [&] {
        QDragMoveEvent e(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    };
    const auto drop = [&] {
        QDropEvent e(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(enter()) << "no handler, no drop";
    bool take = false;
    Lines seen;
    // accept decides whether the entry and the moves are taken; the handler also logs every call.
    w->OnDragOver = [&](TCustomToolWindowX*, QObject*, const QMimeData* d, int x, int y, bool& accept) {
        seen.push_back("over " + d->text().toStdString() + " " + std::to_string(x) + "," + std::to_string(y));
        accept = take;
    };
    w->OnDragDrop = [&](TCustomToolWindowX*, QObject*, const QMimeData* d, int x, int y) {
        seen.push_back("drop " + d->text().toStdString() + " " + std::to_string(x) + "," + std::to_string(y));
    };
    // Refused by the handler, the entry is still reported: this call gives the first of the three
    // over lines expected below.
    EXPECT_FALSE(enter());
    take = true;
    EXPECT_TRUE(enter());
    EXPECT_TRUE(over());
    EXPECT_TRUE(drop());
    // The window's own coordinates less the frame: the handle on the left and two pixels round.
    EXPECT_EQ(seen, (Lines{"over tile 1,12", "over tile 1,12", "over tile 1,12", "drop tile 1,12"}));
}

// The window manager's close reaches the window as a spontaneous close event.
void WindowManagerClose(TCustomToolWindowX* w)
{
    QCloseEvent e;
    // Marks the event spontaneous, as if from the window system; a close the program sends itself
    // lacks this mark, which the last part of the test relies on.
    QSpontaneKeyEvent::setSpontaneous(&e);
    // Sent to the floating parent, the top-level window holding the bar.
    qApp->notify(w->FloatingParent(), &e);
}

TEST_F(BarEvents, TheWindowManagersCloseOfAFloatingBarIsItsCloseButton)
{
    TToolWindowX* w = Window(nullptr);
    ASSERT_NE(w->FloatingParent(), nullptr);
    ASSERT_TRUE(w->FloatingParent()->isVisible());
    int closes = 0;
    bool allow = false;
    w->OnClose = [&](TCustomToolWindowX*) { ++closes; };
    w->OnCloseQuery = [&](TCustomToolWindowX*, bool& canClose) { canClose = allow; };
    // OnCloseQuery vetoes, so OnClose is not called and the floating window stays.
    WindowManagerClose(w);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(w->FloatingParent()->isVisible()) << "vetoed";
    allow = true;
    WindowManagerClose(w);
    EXPECT_EQ(closes, 1);
    // Allowed, the close calls OnClose once and hides the bar itself.
    EXPECT_TRUE(w->isHidden());
    // It stays closed when the program is active again.
    w->UpdateVisibility(1);
    EXPECT_FALSE(w->FloatingParent()->isVisible());

    // A bar without a close button stays; a close from the program (the session ending) is no
    // close of the bar.
    TToolWindowX* fixed = Window(nullptr);
    fixed->SetCloseButton(false);
    fixed->OnClose = [&](TCustomToolWindowX*) { ++closes; };
    WindowManagerClose(fixed);
    EXPECT_FALSE(fixed->isHidden());
    EXPECT_TRUE(fixed->FloatingParent()->isVisible());
    TToolWindowX* ending = Window(nullptr);
    ending->OnClose = [&](TCustomToolWindowX*) { ++closes; };
    QCloseEvent e;
    // Not marked spontaneous, unlike WindowManagerClose.
    QApplication::sendEvent(ending->FloatingParent(), &e);
    EXPECT_FALSE(ending->isHidden());
    // Both new bars add to the same count, which stays at the one close of the first bar.
    EXPECT_EQ(closes, 1);
}

// Floated for the first time, a bar goes inside the form, into the room its docks leave, not to
// the screen's corner over the form's top bars: here the form stands away from the corner.
TEST_F(BarEvents, ABarFloatedForTheFirstTimeGoesIntoTheFormsRoomBesideTheDocks)
{
    // processEvents lets the move reach the form before the places of the docks are read.
    form.move(300, 200);
    QCoreApplication::processEvents();
    // Six buttons on the top dock give it a height the floated bar must keep clear of.
    auto* standard = new TToolbarX;
    for (int b = 0; b < 6; ++b)
        new TToolbarButtonX(standard);
    standard->SetParent(top);
    standard->show();
    auto* tools = new TToolbarX;
    for (int b = 0; b < 4; ++b)
        new TToolbarButtonX(tools);
    tools->SetHideWhenInactive(false);
    tools->SetParent(left);
    tools->show();
    layout->Realign();
    // Global rectangles of the form's client area and both docks, to compare with the floating
    // position, which is global.
    const QRect formArea(form.mapToGlobal(QPoint(0, 0)), form.size());
    const QRect topBar(top->mapToGlobal(QPoint(0, 0)), top->size());
    const QRect leftBar(left->mapToGlobal(QPoint(0, 0)), left->size());
    ASSERT_GT(topBar.height(), 0);
    // A double click on the handle floats the bar.
    Mouse(tools, QEvent::MouseButtonDblClick, QPoint(3, 5));
    ASSERT_FALSE(tools->Docked());
    const QRect floating(tools->FloatingPosition(), tools->size());
    EXPECT_TRUE(formArea.contains(floating)) << floating.x() << "," << floating.y();
    EXPECT_FALSE(floating.intersects(topBar));
    // QRect::right is the last column inside, so leftBar.right() + 1 is the first column past the
    // left dock.
    EXPECT_GE(floating.left(), leftBar.right() + 1);
    // Where the window really is.
    ASSERT_NE(tools->FloatingParent(), nullptr);
    EXPECT_EQ(tools->FloatingParent()->geometry().topLeft(), floating.topLeft());
}

TEST_F(BarEvents, BarsFloatedByDoubleClickForTheFirstTimeDoNotCoverEachOther)
{
    std::vector<TToolbarX*> bars;
    for (int i = 0; i < 3; ++i) {
        auto* bar = new TToolbarX;
        for (int b = 0; b < 4; ++b)
            new TToolbarButtonX(bar);
        bar->SetHideWhenInactive(false);
        bar->SetParent(top);
        bar->show();
        bars.push_back(bar);
    }
    // The screen's work area, which every floated bar must stay inside.
    const QRect work = GetDesktopAreaRect();
    std::vector<QRect> placed;
    for (TToolbarX* bar : bars) {
        Mouse(bar, QEvent::MouseButtonDblClick, QPoint(3, 5));
        ASSERT_FALSE(bar->Docked());
        const QRect r(bar->FloatingPosition(), bar->size());
        EXPECT_TRUE(work.contains(r));
        // Each bar must keep clear of those floated before it.
        for (const QRect& other : placed)
            EXPECT_FALSE(r.intersects(other));
        placed.push_back(r);
    }
    // A bar that floated before goes back where it was, even over another.
    bars[0]->SetFloatingPosition(placed[1].topLeft());
    // Docked again, the bar keeps the floating position just set.
    bars[0]->SetDockedTo(top);
    Mouse(bars[0], QEvent::MouseButtonDblClick, QPoint(3, 5));
    // The bar is not placed anew: it takes the position it has.
    EXPECT_EQ(bars[0]->FloatingPosition(), placed[1].topLeft());
}

} // namespace
