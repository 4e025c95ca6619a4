// Long work on the window's thread while a window asks the user to wait: the window is painted on
// the screen before the work starts, and repaints during it; no timer's handler runs meanwhile.
#include "platform/busy_repaint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPaintEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Counts its paintings, and notes whether it was on the screen for each.
class TCountingWindow : public QWidget {
public:
    int Paintings = 0;
    bool PaintedUnexposed = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++Paintings;
        if (!windowHandle() || !windowHandle()->isExposed())
            PaintedUnexposed = true;
    }
};

// Calls RepaintWhileBusy as long work does, sleeping between, until until() or a deadline.
bool BusyUntil(const std::function<bool()>& until, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!until()) {
        if (deadline.hasExpired())
            return false;
        RepaintWhileBusy();
        QThread::msleep(2);
    }
    return true;
}

TEST(BusyRepaint, AWindowIsShownPaintedAndRepaintsWhileTheWorkGoesOn)
{
    TCountingWindow window;
    window.resize(200, 120);
    ShowPainted(&window, 30000);
    EXPECT_TRUE(window.windowHandle()->isExposed());
    EXPECT_GE(window.Paintings, 1);
    EXPECT_FALSE(window.PaintedUnexposed);

    bool timerRan = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
    timer.start(1);
    {
        TRepaintWhileBusy busy;
        const int before = window.Paintings;
        window.update();
        ASSERT_TRUE(BusyUntil([&] { return window.Paintings > before; }));
        // Nested work repaints as well.
        {
            TRepaintWhileBusy inner;
            const int again = window.Paintings;
            window.update();
            ASSERT_TRUE(BusyUntil([&] { return window.Paintings > again; }));
        }
        EXPECT_FALSE(timerRan);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 30000));
}

// Outside such work nothing turns: the caller's own loop decides when events are handled.
TEST(BusyRepaint, NothingTurnsWithoutBusyWork)
{
    TCountingWindow window;
    window.resize(200, 120);
    ShowPainted(&window, 30000);
    const int before = window.Paintings;
    window.update();
    // Longer than the work's turns are apart.
    const QDeadlineTimer deadline(200);
    while (!deadline.hasExpired()) {
        RepaintWhileBusy();
        QThread::msleep(2);
    }
    EXPECT_EQ(window.Paintings, before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Paintings > before; }, 30000));
}

} // namespace
