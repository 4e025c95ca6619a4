// Transparent scroll bar and scroll button: button rectangles, stepping, limits, auto-repeat.
#include <gtest/gtest.h>

#include <QTest>

#include "bars/sb_scroll.h"
#include "platform/system_metrics.h"

TEST(SBTranspScrollBar, StartsVerticalAutoSizedAtZero)
{
    TSBTranspScrollBar bar;
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Kind(), sbVertical);
    EXPECT_EQ(bar.width(), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(bar.height(), 100);
    EXPECT_EQ(bar.Color(), 12632256u);
    bar.SetFrequency(0);
    EXPECT_EQ(bar.Frequency(), 100);
}

// Each case gives the length along the bar's axis and a shift kept free at both ends. Buttons are
// 16 pixels until the room left, length minus twice the shift, can't hold two, and then each takes
// half. Length 20, shift 2 leaves 16, so the first button runs from 2 to 10 and the second from 10
// to 18. Length 6, shift 3 leaves 0, so both are empty.
TEST(SBTranspScrollBar, ButtonRectanglesShareShortLengths)
{
    struct Case {
        TScrollBarKind kind;
        int length, shift;
        TRect first, second;
    } cases[] = {
        // Room for two full 16-pixel buttons.
        {sbVertical, 100, 0, TRect(0, 0, 16, 16), TRect(0, 84, 16, 100)},
        {sbVertical, 100, 3, TRect(0, 3, 16, 19), TRect(0, 81, 16, 97)},
        // Too short: the length is shared equally.
        {sbVertical, 20, 0, TRect(0, 0, 16, 10), TRect(0, 10, 16, 20)},
        {sbVertical, 20, 2, TRect(0, 2, 16, 10), TRect(0, 10, 16, 18)},
        // No room left: no buttons.
        {sbVertical, 6, 3, TRect(), TRect()},
        {sbHorizontal, 50, 0, TRect(0, 0, 16, 16), TRect(34, 0, 50, 16)},
        {sbHorizontal, 30, 1, TRect(1, 0, 15, 16), TRect(15, 0, 29, 16)},
    };
    // A fresh bar per case keeps one case's kind and size from leaking into the next.
    for (const Case& c : cases) {
        TSBTranspScrollBar bar;
        bar.SetKind(c.kind);
        // Only the length is set; the thickness stays the one the kind chose.
        if (c.kind == sbVertical)
            bar.resize(bar.width(), c.length);
        else
            bar.resize(c.length, bar.height());
        bar.SetShift(c.shift);
        EXPECT_EQ(bar.GetButtonRect(true), c.first) << c.length << "/" << c.shift;
        EXPECT_EQ(bar.GetButtonRect(false), c.second) << c.length << "/" << c.shift;
    }
}

// Each OnChange call appends the position, so the list at the end shows exactly which calls moved
// it.
TEST(SBTranspScrollBar, MovedPositionReportsChange)
{
    TSBTranspScrollBar bar;
    std::vector<int> changes;
    bar.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &bar);
        changes.push_back(bar.Position());
    };
    bar.SetPosition(50);
    bar.SetPosition(50);  // same: nothing
    bar.SetPosition(101); // out of range: ignored
    // The position of 50 is above the new Max, so it is pulled down to 30 and reported.
    bar.SetMax(30);       // moves the position down and tells
    EXPECT_EQ(bar.Position(), 30);
    // Min is clamped to Max, 30, and the position already sits at 30, so nothing is reported.
    bar.SetMin(40); // a Min above Max becomes Max: no move
    EXPECT_EQ(bar.Min(), 30);
    bar.SetMax(80);
    bar.SetMin(10);
    bar.SetPosition(5); // below the new Min: ignored
    // The position of 30 and the Min of 10 both drop to 5, and the move is reported.
    bar.SetMax(5);      // Min follows Max down, the position too
    EXPECT_EQ(bar.Min(), 5);
    EXPECT_EQ(bar.Position(), 5);
    bar.SetMax(60);
    bar.SetMin(20); // raises the position and tells
    EXPECT_EQ(bar.Position(), 20);
    EXPECT_EQ(changes, (std::vector<int>{50, 30, 5, 20}));
}

// The default bar is 100 long, so the first button covers y 0 to 16 and the second covers y 84 to
// 100.
TEST(SBTranspScrollBar, PressStepsOnlyWhereTheButtonShows)
{
    TSBTranspScrollBar bar;
    // At Min only the second button shows: pressing the first does nothing.
    bar.MouseDown(Qt::LeftButton, 5, 5);
    EXPECT_FALSE(bar.Holding());
    bar.MouseUp(Qt::LeftButton, 5, 5);
    EXPECT_EQ(bar.Position(), 0);

    bar.MouseDown(Qt::LeftButton, 5, 95);
    EXPECT_TRUE(bar.Holding());
    EXPECT_FALSE(bar.HeldFirst());
    EXPECT_TRUE(bar.DrawnPushed());
    EXPECT_TRUE(bar.TimerActive());
    // The press itself does not step; only the two ticks do, taking the position from 0 to 2.
    bar.TimerTick();
    bar.TimerTick();
    EXPECT_EQ(bar.Position(), 2);
    // At y 50 the pointer is between the buttons, so ticks are skipped until it comes back.
    bar.MouseMove(5, 50); // off the button: no repeat, drawn raised
    EXPECT_FALSE(bar.DrawnPushed());
    bar.TimerTick();
    EXPECT_EQ(bar.Position(), 2);
    bar.MouseMove(5, 90);
    EXPECT_TRUE(bar.DrawnPushed());
    // Releasing over the held button adds a final step, 2 to 3, and stops the timer.
    bar.MouseUp(Qt::LeftButton, 5, 90); // release over it: one more step
    EXPECT_EQ(bar.Position(), 3);
    EXPECT_FALSE(bar.TimerActive());

    bar.MouseDown(Qt::LeftButton, 5, 95);
    bar.MouseUp(Qt::LeftButton, 5, 40); // released elsewhere: no step
    EXPECT_EQ(bar.Position(), 3);

    // Above Min the first button shows, and releasing on it steps down from 3 to 2.
    bar.MouseDown(Qt::LeftButton, 5, 5); // now the first shows
    EXPECT_TRUE(bar.HeldFirst());
    bar.MouseUp(Qt::LeftButton, 5, 5);
    EXPECT_EQ(bar.Position(), 2);

    bar.SetPosition(100);
    bar.MouseDown(Qt::LeftButton, 5, 95);
    EXPECT_FALSE(bar.Holding()) << "at Max the second button is gone";
}

// While loading, SetKind leaves the size alone; Loaded then applies the horizontal height from the
// system metric.
TEST(SBTranspScrollBar, KindWhileLoadingAppliedLater)
{
    TSBTranspScrollBar bar;
    bar.resize(100, 100);
    bar.BeginLoading();
    bar.SetKind(sbHorizontal);
    EXPECT_EQ(bar.height(), 100);
    bar.Loaded();
    EXPECT_EQ(bar.height(), GetSystemMetrics(SM_CYHSCROLL));
    bar.SetAutoSize(false);
    bar.resize(100, 40);
    EXPECT_EQ(bar.height(), 40);
}

// Unlike the bar, the button fires OnSelect once at the press, then once per tick while the
// pointer stays inside its 20 by 20 area.
TEST(SBScrollButton, HoldingRepeatsWhileInside)
{
    TSBScrollButton button;
    button.resize(20, 20);
    int selects = 0;
    button.OnSelect = [&](QObject*) { ++selects; };
    button.SetFrequency(-5);
    EXPECT_EQ(button.Frequency(), 100);
    button.MouseDown(Qt::LeftButton, 5, 5);
    EXPECT_EQ(selects, 1) << "once at the press";
    EXPECT_TRUE(button.TimerActive());
    button.TimerTick();
    EXPECT_EQ(selects, 2);
    button.MouseMove(40, 40); // out: paused and raised
    EXPECT_FALSE(button.Pressed());
    button.TimerTick();
    EXPECT_EQ(selects, 2);
    button.MouseMove(10, 10);
    EXPECT_TRUE(button.Pressed());
    button.TimerTick();
    EXPECT_EQ(selects, 3);
    button.MouseUp(Qt::LeftButton, 10, 10);
    // After release the timer is off, so a stray tick fires nothing.
    EXPECT_FALSE(button.TimerActive());
    button.TimerTick();
    EXPECT_EQ(selects, 3);
}

// The low frequency lets the live timer fire at least three times within the two-second wait.
TEST(SBScrollButton, RealTimerFiresAndHidingStopsIt)
{
    TSBScrollButton button;
    button.show();
    button.SetFrequency(5);
    int selects = 0;
    button.OnSelect = [&](QObject*) { ++selects; };
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTRY_VERIFY_WITH_TIMEOUT(selects >= 3, 2000);
    // Hiding the button must stop the repeat and raise it even though no release has arrived.
    button.hide();
    EXPECT_FALSE(button.TimerActive());
    EXPECT_FALSE(button.Pressed());
    // The mouse of the tests that follow is up.
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

// One button is reused, each style replacing the last before its type and state are read.
TEST(SBScrollButton, StylesMapToFramePictures)
{
    TSBScrollButton button;
    struct Case {
        TSBScrollButtonStyle style;
        unsigned type, state;
    } cases[] = {
        {dcsbs_ScrollDown, 3, 0x1},   {dcsbs_ScrollLeft, 3, 0x2},   {dcsbs_ScrollRight, 3, 0x3},
        {dcsbs_ScrollUp, 3, 0x0},     {dcsbs_CaptionClose, 1, 0x0}, {dcsbs_CaptionHelp, 1, 0x4},
        {dcsbs_CaptionMAX, 1, 0x2},   {dcsbs_CaptionMIN, 1, 0x1},   {dcsbs_CaptionRestore, 1, 0x3},
    };
    for (const Case& c : cases) {
        button.SetButtonStyle(c.style);
        unsigned type, state;
        button.FrameControlOf(false, type, state);
        EXPECT_EQ(type, c.type) << c.style;
        EXPECT_EQ(state, c.state) << c.style;
    }
    button.setEnabled(false);
    unsigned type, state;
    // The state keeps the 0x3 of the last style set, CaptionRestore, and gains 0x200 and 0x100
    // from the true argument and the disabled button together.
    button.FrameControlOf(true, type, state);
    EXPECT_EQ(state, 0x3u | 0x200u | 0x100u);
}
