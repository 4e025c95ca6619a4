#pragma once
// The code page's seam: tests pin it instead of taking it from the locale.
#include "platform/codepage.h"

// For tests: pins the code page (0 = choose from the locale again).
void SetAnsiCodePage(int cp);
