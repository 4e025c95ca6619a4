#pragma once
// The font list's seam: tests supply the families instead of fontconfig.
#include "controls/font_combo_box.h"

using TFontEnumerator = std::function<TFontEnumeration()>;
// Tests supply their own families here; nullptr restores the fontconfig enumeration.
void SetFontEnumerator(TFontEnumerator enumerator);
