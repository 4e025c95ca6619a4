#pragma once
// The desktop's seam: tests see the addresses handed to it instead of a browser opening.
#include "platform/shell_execute.h"

#include <functional>

// Tests see the addresses here instead of a browser opening, and answer whether a program took
// them; nullptr restores the desktop.
using ShellOpenHandler = std::function<bool(const QUrl& url)>;
void SetShellOpenHandler(ShellOpenHandler handler);
