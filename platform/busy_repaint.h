#pragma once
// Long work on the window's thread while a window that asks the user to wait (the splash) shows:
// the work calls RepaintWhileBusy now and then, and while a TRepaintWhileBusy lives that turns the
// window system's events (exposure, repaints, the window manager's pings) every few tens of
// milliseconds, and the events posted meanwhile. User input, timers and sockets wait until the
// work is done, so nothing the user does and no timer's handler runs in the middle of it.
class QWidget;

class TRepaintWhileBusy {
public:
    TRepaintWhileBusy();
    ~TRepaintWhileBusy();
    TRepaintWhileBusy(const TRepaintWhileBusy&) = delete;
    TRepaintWhileBusy& operator=(const TRepaintWhileBusy&) = delete;
};

// Turns the window system's events when a TRepaintWhileBusy lives on this thread and the last
// turn was a while ago; else nothing.
void RepaintWhileBusy();

// Shows window, waits until the window system has put it on the screen (at most waitMs, turning
// only the window system's events meanwhile) and paints it there: a window painted before it is
// on the screen shows nothing of it.
void ShowPainted(QWidget* window, int waitMs);
