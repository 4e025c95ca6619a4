#pragma once
// Rounding and lengths: every computed length becomes whole pixels by one rule.

// A fraction above one half rounds up, anything else down: 2.5 -> 2, 2.51 -> 3, -2.2 -> -3.
int RoundValue(double x);
// RoundValue of a scaled coordinate, held within +-1e9 so values from damaged documents stay
// within int.
int RoundCoordinate(double x);
// Screen factor k: pixels per inch times 0.3937, single precision.
float ScreenFactor(int pixelsPerInch);
// Screen pixels of a length: RoundValue(size * k * 0.01), at the screen's PixelsPerInch.
int ScreenPixels(double size);
int ScreenPixels(double size, int pixelsPerInch);
// Print pixels of a length at dpi: RoundValue(size * 0.003937 * dpi).
int PrintPixels(double size, int dpi);
// The screen's pixels per inch; 96 without a screen or with a value of nothing.
int ScreenPixelsPerInch();
// Tenths of a millimetre per typographic point (1/72 inch).
constexpr double TenthsPerPoint = 254.0 / 72.0;
