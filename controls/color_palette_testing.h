#pragma once
// The colour dialog's seam: tests answer it instead of the real dialog.
#include "controls/color_palette.h"

// Runs the colour dialog: color in/out, custom colour lines in/out; true when accepted.
// Tests answer here; nullptr restores the real dialog.
using ColorDialogHandler = std::function<bool(QWidget* owner, TColor& color, QStringList& customLines)>;
void SetColorDialogHandler(ColorDialogHandler handler);
