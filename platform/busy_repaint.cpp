#include "platform/busy_repaint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace {

// Often enough for a repaint to look immediate, seldom enough to cost the work nothing.
constexpr int kTurnMs = 25;
constexpr QEventLoop::ProcessEventsFlags kWindowEventsOnly =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

int g_scopes = 0;
bool g_turning = false;
QElapsedTimer g_lastTurn;

bool OnWindowThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void TurnWindowEvents()
{
    g_turning = true;
    QCoreApplication::processEvents(kWindowEventsOnly);
    g_turning = false;
    g_lastTurn.start();
}

} // namespace

TRepaintWhileBusy::TRepaintWhileBusy()
{
    if (OnWindowThread())
        ++g_scopes;
}

TRepaintWhileBusy::~TRepaintWhileBusy()
{
    if (OnWindowThread())
        --g_scopes;
}

void RepaintWhileBusy()
{
    if (g_scopes <= 0 || g_turning || !OnWindowThread())
        return;
    if (g_lastTurn.isValid() && g_lastTurn.elapsed() < kTurnMs)
        return;
    TurnWindowEvents();
}

void ShowPainted(QWidget* window, int waitMs)
{
    window->show();
    const QDeadlineTimer deadline(waitMs);
    // The window manager takes the window first; it is on the screen once it is exposed.
    for (;;) {
        TurnWindowEvents();
        if (!window->isVisible() || (window->windowHandle() && window->windowHandle()->isExposed()) ||
            deadline.hasExpired())
            break;
        QThread::msleep(1);
    }
    if (!window->isVisible())
        return;
    window->repaint();
    // Handed to the window system now rather than at the next turn of the loop.
    TurnWindowEvents();
}
