/*
 * Turns lengths into whole pixels, all through RoundValue's rule: screen sizes from pixels per
 * inch, print sizes from dpi.
 */
#include "document/rounding.h"

#include "platform/cursors.h"

#include <algorithm>
#include <cmath>

int RoundValue(double x)
{
    // The fraction keeps x's sign, so every negative x rounds down.
    const double f = x - std::trunc(x);
    return static_cast<int>(f > 0.5 ? std::ceil(x) : std::floor(x));
}

int RoundCoordinate(double x)
{
    return RoundValue(std::clamp(x, -1.0e9, 1.0e9));
}

float ScreenFactor(int pixelsPerInch)
{
    return static_cast<float>(pixelsPerInch) * 0.3937f;
}

int ScreenPixels(double size, int pixelsPerInch)
{
    const float k = ScreenFactor(pixelsPerInch);
    return RoundValue(size * static_cast<double>(k) * 0.01);
}

int ScreenPixelsPerInch()
{
    return Screen && Screen->PixelsPerInch > 0 ? Screen->PixelsPerInch : 96;
}

int ScreenPixels(double size)
{
    return ScreenPixels(size, Screen ? Screen->PixelsPerInch : 96);
}

int PrintPixels(double size, int dpi)
{
    return RoundValue(size * 0.003937 * dpi);
}
