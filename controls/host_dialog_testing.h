#pragma once
// The dialog units' seam: tests lay dialogs out at units of their own.
#include "controls/host_dialog.h"

// Tests: answers with units instead; 0 restores the default.
void SetDialogBaseUnits(int units);
