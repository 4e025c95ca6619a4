#pragma once
// The open and save dialogs' seam: tests answer them.
#include "interface/file_dialogs.h"

#include <functional>

// The dialogs are answered here (set FileName, return the result); nullptr restores them.
using FileDialogHandler = std::function<bool(TOpenDialogEx& dialog)>;
void SetFileDialogHandler(FileDialogHandler handler);
