#pragma once
// The shared routines' seams: tests see help popups, answer file dialogs and choose the version.
#include "document/std.h"

// Popups come here instead; nullptr restores the real popup.
using HelpPopupHandler = std::function<void(const QString& text, const QPoint& screenPos)>;
void SetHelpPopupHandler(HelpPopupHandler handler);

// Answers with v instead; nullptr restores the default.
void SetVersionRecord(const OSVERSIONINFO* v);

// The dialogs are answered here (set FileName, return the result); nullptr restores them.
using FileDialogHandler = std::function<bool(TOpenDialogEx& dialog)>;
void SetFileDialogHandler(FileDialogHandler handler);
