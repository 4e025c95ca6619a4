#pragma once
// The program's settings key and sections, and window states as the settings store them.
#include <QString>

class QWidget;

// The program's settings key, and the section most settings live in.
QString ProductKey();
QString BasicInfo();
// The section of the interface language and other options.
QString OptionSection();

// Window states as stored in "WindowState" and "ChildWindowState".
enum TWindowState : int {
    wsNormal = 0,
    wsMinimized = 1,
    wsMaximized = 2,
};
// The stored state of a window (minimised wins over maximised).
TWindowState WindowStateOf(const QWidget* w);
