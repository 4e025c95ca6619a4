/*
 * Checks the bars' drag and sizing code in two layers. Pure geometry helpers are checked against
 * fixed numbers, and the modal move and sizing loops are driven on a real form. The fixture builds
 * a form with left, right and bottom docks, a toolbar and a tool window. RunWith queues synthetic
 * mouse and key events on a zero-delay timer before entering a loop, so they arrive while that
 * loop is dispatching events. Each loop test then reads where the bar ended up and whether the
 * loop reported acceptance.
 */
#include "bars/drag_loops.h"
#include "bars/tool_window.h"
#include "bars/toolbar.h"
#include "bars/toolbar_button.h"
#include "support/test_process.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(DragGeometryTest, GrabKeepsItsShareAndOnePixelWindowsNeverDivide)
{
    // The expected values follow (first - 1) * second / (third - 1), truncated: 99 * 10 / 19 gives
    // 52 and 22 * 50 / 99 gives 11. A third argument of 1 or 0 yields 0 instead of dividing by
    // zero.
    EXPECT_EQ(ScaledGrab(100, 10, 20), 52);
    EXPECT_EQ(ScaledGrab(23, 50, 100), 11);
    EXPECT_EQ(ScaledGrab(50, 0, 1), 0); // a one-pixel window
    EXPECT_EQ(ScaledGrab(50, 3, 0), 0); // no window at all
    EXPECT_EQ(ScaledGrab(3, 1, 3), 1);  // 2 * 1 / 2
    EXPECT_EQ(ScaledGrab(4, 1, 2), 3);  // 3 * 1 / 1
    // A bar grabbed in its middle keeps the cursor in its middle when its shape turns.
    const QRect turned = DragOutlineRect(QPoint(500, 300), QPoint(40, 13), QSize(81, 27), QSize(27, 81));
    // The grab (40, 13) in the 81x27 shape scales to 26 * 40 / 80 = 13 across and 80 * 13 / 26 =
    // 40 down in the 27x81 shape, so the outline's corner is the cursor minus (13, 40).
    EXPECT_EQ(turned, QRect(500 - 13, 300 - 40, 27, 81));
}

TEST(DragGeometryTest, DockingZone)
{
    const QSize bar(27, 100);
    const QPoint grab(13, 50);
    struct Case {
        const char* name;
        QRect dock;
        bool leftRight;
        QPoint cursor;
        bool want;
    };
    // With the 27-wide shape grabbed 13 pixels in, a cursor at x 87 spans columns 74 to 100 and
    // touches the dock's first column. At x 86 the shape ends at column 99. Zero-size docks count
    // a cursor on or just beside their edge.
    const Case cases[] = {
        {"inside a left dock", QRect(0, 50, 30, 400), true, QPoint(15, 200), true},
        {"left of it, its shape still meets the dock", QRect(100, 50, 30, 400), true, QPoint(87, 200), true},
        {"left of it, its shape misses the dock", QRect(100, 50, 30, 400), true, QPoint(86, 200), false},
        {"a left dock needs the cursor within its height", QRect(0, 50, 30, 400), true, QPoint(15, 460),
         false},
        {"empty left dock, on its edge", QRect(600, 50, 0, 400), true, QPoint(600, 200), true},
        {"empty top dock, just above", QRect(0, 40, 600, 0), false, QPoint(300, 35), true},
        {"empty top dock, far below", QRect(0, 40, 600, 0), false, QPoint(300, 200), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InDockingZone(c.dock, c.leftRight, c.cursor, grab, bar, bar), c.want) << c.name;
    // A wider shape on the dock reaches back: the tolerance right of the dock decides.
    EXPECT_TRUE(
        InDockingZone(QRect(100, 50, 30, 400), true, QPoint(129 + 16, 200), grab, bar, QSize(60, 100)));
    // With a 60-wide docked shape the limit lies past the dock: x 145, 16 beyond its last column
    // 129, is inside, and x 146 is not.
    EXPECT_FALSE(
        InDockingZone(QRect(100, 50, 30, 400), true, QPoint(130 + 16, 200), grab, bar, QSize(60, 100)));
    // A window one pixel tall still works.
    EXPECT_TRUE(
        InDockingZone(QRect(0, 0, 600, 30), false, QPoint(10, 10), QPoint(0, 0), QSize(1, 1), QSize(50, 26)));
}

TEST(DragGeometryTest, FloatingOutlineStaysReachable)
{
    const QRect work(0, 0, 1280, 1000);
    // Horizontally a 9-pixel band stays visible: the 80-wide outline at x -500 moves to -71,
    // showing columns 0 to 8, and at 2000 it moves to 1271. Vertically y stops at -16, where y + 4
    // + 16 reaches 4, and at 991 at the bottom.
    const struct {
        QRect in, want;
    } cases[] = {
        {QRect(100, 100, 80, 60), QRect(100, 100, 80, 60)},
        {QRect(-500, 100, 80, 60), QRect(8 - 79, 100, 80, 60)}, // keeps a band on screen
        {QRect(2000, 100, 80, 60), QRect(1280 - 8 - 1, 100, 80, 60)},
        {QRect(100, -10, 80, 60), QRect(100, -10, 80, 60)}, // the caption still shows
        {QRect(100, -30, 80, 60),
         QRect(100, 4 - 4 - 16, 80, 60)}, // the caption's lower edge stays below the top
        {QRect(100, 2000, 80, 60), QRect(100, 1000 - 8 - 1, 80, 60)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepFloatingOutline(c.in, work, 4, 16), c.want) << c.in.x() << "," << c.in.y();
}

TEST(DragGeometryTest, SizingStopsAtTheMinimum)
{
    // The rect spans x 100 to 299. Single-edge handles ignore the other axis of the offset, as the
    // 99 and 50 show.
    const QRect start(100, 100, 200, 150);
    const QSize min(73, 60);
    EXPECT_EQ(SizedRect(start, twshRight, QPoint(30, 99), min), QRect(100, 100, 230, 150));
    EXPECT_EQ(SizedRect(start, twshRight, QPoint(-1000, 0), min), QRect(100, 100, 73, 150));
    // Pulling the left edge 1000 pixels right stops at width 73 with the right edge kept at column
    // 299, so x becomes 227.
    EXPECT_EQ(SizedRect(start, twshLeft, QPoint(1000, 0), min), QRect(300 - 73, 100, 73, 150));
    // Top-left moves the origin by the offset and grows the size by the same amount: (90, 80) and
    // 210x170.
    EXPECT_EQ(SizedRect(start, twshTopLeft, QPoint(-10, -20), min), QRect(90, 80, 210, 170));
    EXPECT_EQ(SizedRect(start, twshBottom, QPoint(50, -1000), min), QRect(100, 100, 200, 60));
}

// A form with a toolbar on its left dock, a tool window on its right one and an empty bottom dock.
class DragLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(800, 600);
        form.move(0, 0);
        auto* layout = new TAlignLayout(&form);
        left = new TDockX(&form, dpLeft);
        right = new TDockX(&form, dpRight);
        bottom = new TDockX(&form, dpBottom);
        layout->AddControl(bottom, TAlignLayout::alBottom);
        layout->AddControl(left, TAlignLayout::alLeft);
        layout->AddControl(right, TAlignLayout::alRight);
        layout->AddControl(new QWidget(&form), TAlignLayout::alClient);
        tools = new TToolbarX;
        tools->setObjectName(QStringLiteral("Tools"));
        // Four buttons give the toolbar a size on which the grab point (10, 4) lies.
        for (int i = 0; i < 4; ++i)
            new TToolbarButtonX(tools);
        tools->SetHideWhenInactive(false);
        tools->SetParent(left);
        library = new TToolWindowX;
        // 65 is where the sizing test expects the width to stop, and 78x200 is the starting client
        // size.
        library->MinClientWidth = 65;
        library->SetHideWhenInactive(false);
        library->SetClientAreaSize(78, 200);
        library->SetParent(right);
        form.show();
        // Realign runs after show so the docks have their final geometry before any test maps
        // points onto them.
        layout->Realign();
    }

    // Runs loop with the events queued first; each event goes to the loop's window.
    void RunWith(const std::function<bool()>& loop, const std::vector<std::function<void()>>& events)
    {
        // The timer fires only once the loop below starts dispatching events. Sent directly, the
        // events would reach the bar before any loop exists.
        QTimer::singleShot(0, [events] {
            for (const auto& e : events)
                e();
        });
        // Blocks until a release, Escape or the harness limit ends the loop.
        accepted = loop();
    }
    static std::function<void()> Move(QWidget* w, QPoint global, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        return [w, global, mods] {
            // No button triggered the move, but the left one is reported as held, as in a real
            // drag. The local position is mapped when the event is sent, so it follows the window
            // if the loop moved it.
            QMouseEvent e(QEvent::MouseMove, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                          Qt::LeftButton, mods);
            QApplication::sendEvent(w, &e);
        };
    }
    static std::function<void()> Release(QWidget* w, QPoint global)
    {
        return [w, global] {
            // The left button is the one that changed, and none stays held.
            QMouseEvent e(QEvent::MouseButtonRelease, QPointF(w->mapFromGlobal(global)), QPointF(global),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
    }
    static std::function<void()> Key(QWidget* w, int key)
    {
        return [w, key] {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
    }

    QWidget form;
    TDockX *left, *right, *bottom;
    TToolbarX* tools;
    TToolWindowX* library;
    bool accepted = false;
};

TEST_F(DragLoopTest, BarMovesFromTheLeftDockToTheRightOneAndToFloating)
{
    const QPoint grab = tools->mapToGlobal(QPoint(10, 4));
    const QPoint onRight = right->mapToGlobal(QPoint(right->width() / 2, 250));
    RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, onRight), Release(tools, onRight)});
    EXPECT_TRUE(accepted);
    EXPECT_EQ(tools->DockedTo(), right);
    // Leaving the left dock empties it, and an empty dock shrinks to zero width.
    EXPECT_EQ(left->GetToolbarCount(), 0);
    EXPECT_EQ(left->width(), 0);

    const QPoint middle = form.mapToGlobal(QPoint(400, 300));
    const QPoint grab2 = tools->mapToGlobal(QPoint(10, 4));
    RunWith([&] { return tools->BeginMoving(grab2); }, {Move(tools, middle), Release(tools, middle)});
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(tools->Docked());
    // After floating, the bar still remembers the right dock as its last one.
    EXPECT_EQ(tools->LastDock(), right);
    // The grab point stays under the cursor, in proportion to the floating shape.
    const QPoint corner = tools->FloatingPosition();
    // This holds because the grab offset is scaled to the floating shape, as ScaledGrab does.
    EXPECT_TRUE(QRect(corner, tools->size()).contains(middle));
}

TEST_F(DragLoopTest, CtrlNeverDocksAndEscapeCancels)
{
    const QPoint grab = tools->mapToGlobal(QPoint(10, 4));
    const QPoint onRight = right->mapToGlobal(QPoint(right->width() / 2, 250));
    // Escape returns false and leaves the bar on its old dock, though the cursor was over another.
    RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, onRight), Key(tools, Qt::Key_Escape)});
    EXPECT_FALSE(accepted);
    EXPECT_EQ(tools->DockedTo(), left);

    RunWith([&] { return tools->BeginMoving(grab); },
            {Move(tools, onRight, Qt::ControlModifier), Release(tools, onRight)});
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(tools->Docked());
}

// A drag nobody ends (no release, no Escape) fails its test once the harness's limit has passed,
// instead of holding the run, and ends as Escape ends it: the bar stays where it was.
TEST_F(DragLoopTest, ADragLeftRunningFailsItsTestAndEndsAsEscapeDoes)
{
    // Shortens the harness's wait for a modal loop so the unfinished drag is cut off quickly.
    testsupport::SetModalWaitLimit(400);
    const QPoint grab = tools->mapToGlobal(QPoint(10, 4));
    const QPoint onRight = right->mapToGlobal(QPoint(right->width() / 2, 250));
    // Preset to true so that reading false afterwards proves the loop returned false.
    accepted = true;
    // The wrapped statement must record a nonfatal failure whose message contains this text.
    EXPECT_NONFATAL_FAILURE(RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, onRight)}),
                            "(a bar's drag or sizing) was left running");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(tools->DockedTo(), left);
}

TEST_F(DragLoopTest, BarThatCannotFloatStaysWhenDroppedAwayFromDocks)
{
    // A bar that cannot float has no target in the form's middle, so the release is rejected.
    tools->DockMode = dmCannotFloat;
    const QPoint grab = tools->mapToGlobal(QPoint(10, 4));
    const QPoint middle = form.mapToGlobal(QPoint(400, 300));
    RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, middle), Release(tools, middle)});
    EXPECT_FALSE(accepted);
    EXPECT_EQ(tools->DockedTo(), left);
}

// Only the bar's own dock is a target when it may not change docks, and a dock that refuses
// the bar is passed over as if the cursor were off it.
TEST_F(DragLoopTest, RefusingDocksAndTheBarsOwnDockOnly)
{
    const QPoint onRight = right->mapToGlobal(QPoint(right->width() / 2, 250));
    const QPoint grab = tools->mapToGlobal(QPoint(10, 4));
    // In this mode the right dock is no candidate, so the drop over it is rejected.
    tools->DockMode = dmCannotFloatOrChangeDocks;
    RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, onRight), Release(tools, onRight)});
    EXPECT_FALSE(accepted);
    EXPECT_EQ(tools->DockedTo(), left);

    tools->DockMode = dmCanFloat;
    int asked = 0;
    // Refuses every request while counting them, and checks that the question comes from the right
    // dock about the toolbar.
    right->OnRequestDock = [&](TDockX* dock, TCustomToolWindowX* bar, bool& accept) {
        ++asked;
        EXPECT_EQ(dock, right);
        EXPECT_EQ(bar, tools);
        accept = false;
    };
    RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, onRight), Release(tools, onRight)});
    EXPECT_TRUE(accepted);
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(tools->Docked());
    // The refusing dock keeps only the tool window it already held.
    EXPECT_EQ(right->GetToolbarCount(), 1);
}

TEST_F(DragLoopTest, EmptyBottomDockTakesABarDraggedOntoItsEdge)
{
    const QPoint grab = tools->mapToGlobal(QPoint(10, 4));
    // Row 599 is the form's last row, where the zero-height bottom dock lies.
    const QPoint edge = form.mapToGlobal(QPoint(400, 599));
    RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, edge), Release(tools, edge)});
    EXPECT_TRUE(accepted);
    EXPECT_EQ(tools->DockedTo(), bottom);
    EXPECT_GT(bottom->height(), 0);
}

// Another form's docks take the bar only while that form is registered with AddDockForm.
TEST_F(DragLoopTest, DocksOfAddedFormsAreDropTargets)
{
    QWidget other;
    other.setGeometry(100, 100, 300, 200);
    auto* otherLayout = new TAlignLayout(&other);
    auto* otherTop = new TDockX(&other, dpTop);
    otherLayout->AddControl(otherTop, TAlignLayout::alTop);
    otherLayout->AddControl(new QWidget(&other), TAlignLayout::alClient);
    other.show();
    otherLayout->Realign();
    // The grab point is recomputed for every drag because the toolbar's position changes after
    // each drop.
    const auto dragTo = [&](QPoint target) {
        const QPoint grab = tools->mapToGlobal(QPoint(10, 4));
        RunWith([&] { return tools->BeginMoving(grab); }, {Move(tools, target), Release(tools, target)});
    };
    const QPoint otherEdge = other.mapToGlobal(QPoint(150, 0));
    const QPoint leftEdge = form.mapToGlobal(QPoint(0, 300));

    // The other form is not yet added, so its dock is ignored and the bar floats; SetDockedTo
    // restores it for the next step.
    dragTo(otherEdge);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(tools->Docked());
    tools->SetDockedTo(left);

    tools->AddDockForm(&other);
    // The repeated form and the nullptr are both ignored, leaving one entry.
    tools->AddDockForm(&other);
    tools->AddDockForm(nullptr);
    EXPECT_EQ(tools->DockForms(), std::vector<QWidget*>{&other});
    dragTo(otherEdge);
    EXPECT_EQ(tools->DockedTo(), otherTop);
    EXPECT_GT(otherTop->height(), 0);
    EXPECT_EQ(left->GetToolbarCount(), 0);
    // Docking on the other form's dock makes that form the bar's parent form.
    EXPECT_EQ(GetToolWindowParentForm(tools), &other);

    // Now on the other form, its first form's docks are candidates only when added too.
    dragTo(leftEdge);
    EXPECT_FALSE(tools->Docked());
    tools->SetDockedTo(otherTop);
    tools->AddDockForm(&form);
    dragTo(leftEdge);
    EXPECT_EQ(tools->DockedTo(), left);
    // The other form's dock collapses once its only bar leaves.
    EXPECT_EQ(otherTop->height(), 0);

    tools->RemoveDockForm(&other);
    EXPECT_EQ(tools->DockForms(), std::vector<QWidget*>{&form});
    dragTo(otherEdge);
    EXPECT_FALSE(tools->Docked());
    tools->SetDockedTo(left);

    // A freed form is forgotten.
    auto* gone = new QWidget;
    tools->AddDockForm(gone);
    // Deleting the form drops it from DockForms without any RemoveDockForm call.
    delete gone;
    EXPECT_EQ(tools->DockForms(), std::vector<QWidget*>{&form});
    dragTo(otherEdge);
    EXPECT_FALSE(tools->Docked());
}

TEST_F(DragLoopTest, FloatingWindowIsSizedDownToItsMinimum)
{
    library->SetFloatingPosition(QPoint(200, 150));
    library->SetDockedTo(nullptr);
    ASSERT_FALSE(library->Docked());
    const QMargins nc = library->NonClient();
    // The last column holds the right sizing handle.
    const QPoint start = library->mapToGlobal(QPoint(library->width() - 1, 60));
    const QPoint far = start - QPoint(1000, 0);
    RunWith([&] { return library->BeginSizing(twshRight, start); },
            {Move(library, far), Release(library, far)});
    EXPECT_TRUE(accepted);
    EXPECT_EQ(library->BarWidth(), 65);
    EXPECT_EQ(library->width(), 65 + nc.left() + nc.right());
    // Only the right edge moved, so the floating position is unchanged.
    EXPECT_EQ(library->FloatingPosition(), QPoint(200, 150));

    const QPoint start2 = library->mapToGlobal(QPoint(library->width() - 1, library->height() - 1));
    const QPoint grown = start2 + QPoint(40, 30);
    RunWith([&] { return library->BeginSizing(twshBottomRight, start2); },
            {Move(library, grown), Release(library, grown)});
    // Bottom-right sizing by (40, 30) grows the 65x200 client to 105x230.
    EXPECT_EQ(library->BarWidth(), 105);
    EXPECT_EQ(library->BarHeight(), 230);
}

TEST_F(DragLoopTest, SizingKeepsTheCursorOnTheWorkAreaWhereTheWindowAsks)
{
    // A tool window asks for it, a toolbar does not.
    const QRect work = GetDesktopAreaRect();
    library->SetFloatingPosition(QPoint(200, 150));
    library->SetDockedTo(nullptr);
    const QPoint start = library->mapToGlobal(QPoint(library->width() - 1, 60));
    const QPoint beyond(work.right() + 300, start.y());
    // Placing the real cursor first lets the later check show whether the loop moved it.
    QCursor::setPos(start);
    RunWith([&] { return library->BeginSizing(twshRight, start); },
            {Move(library, beyond), Release(library, beyond)});
    EXPECT_TRUE(accepted);
    // The tool window pulls the cursor back to the work area's last column, and the window's outer
    // right edge ends one past it.
    EXPECT_EQ(QCursor::pos(), QPoint(work.right(), start.y()));
    EXPECT_EQ(library->FloatingPosition().x() + library->width(), work.right() + 1);

    tools->SetFloatingPosition(QPoint(100, 300));
    tools->SetDockedTo(nullptr);
    const QPoint toolsStart = tools->mapToGlobal(QPoint(tools->width() - 1, tools->height() / 2));
    QCursor::setPos(toolsStart);
    const QPoint toolsBeyond(work.right() + 300, toolsStart.y());
    RunWith([&] { return tools->BeginSizing(twshRight, toolsStart); },
            {Move(tools, toolsBeyond), Release(tools, toolsBeyond)});
    // The toolbar's sizing leaves the cursor where it was set.
    EXPECT_EQ(QCursor::pos(), toolsStart);
}

} // namespace
