#pragma once
// The picture size limit's seam: tests and fuzz targets lower it.
#include "platform/bitmap.h"

// Sets GraphicPixelLimit (at least one pixel).
void SetGraphicPixelLimit(int64_t pixels);
