/*
 * Pins the rounding rule and the conversion of lengths in tenths of a millimetre to screen and
 * printer pixels; each table row feeds one call and names its input when it fails.
 */
#include "document/rounding.h"
#include "platform/cursors.h"

#include <gtest/gtest.h>

namespace {

TEST(Rounding, FractionAboveOneHalfRoundsUpEverythingElseDown)
{
    const struct {
        double x;
        int expected;
    } cases[] = {
        {2.5, 2},   {2.5000001, 3}, {2.51, 3}, {3.0, 3},   {0.49, 0},   {0.0, 0},
        {-0.5, -1}, {-2.2, -3},     {-2.7, -3}, {-3.0, -3}, {-0.0, 0},  {1e9 + 0.6, 1000000001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundValue(c.x), c.expected) << "x = " << c.x;
}

TEST(Rounding, ScreenAndPrintPixelsOfTenthsOfAMillimetre)
{
    // At 96 pixels per inch one centimetre is 96 / 2.54 = 37.795 pixels, so 1000 tenths (10 cm)
    // give 377.95 and round to 378, and 2970 tenths at 300 dpi give 3507.87 and round to 3508.
    EXPECT_FLOAT_EQ(ScreenFactor(96), 37.7952f);
    const struct {
        double size;
        int ppi;
        int expected;
    } screen[] = {
        {1000, 96, 378},  // 10 cm
        {1200, 96, 454},  // 453.54
        {1, 96, 0},       {0, 96, 0},  {-1000, 96, -378},  {1000, 120, 472},
    };
    for (const auto& c : screen)
        EXPECT_EQ(ScreenPixels(c.size, c.ppi), c.expected) << c.size << " at " << c.ppi;
    ASSERT_EQ(Screen->PixelsPerInch, 96);
    EXPECT_EQ(ScreenPixels(1000), 378);

    const struct {
        double size;
        int dpi;
        int expected;
    } print[] = {
        {1000, 360, 1417}, {1000, 600, 2362}, {1200, 300, 1417}, {2970, 300, 3508}, {0, 600, 0},
    };
    for (const auto& c : print)
        EXPECT_EQ(PrintPixels(c.size, c.dpi), c.expected) << c.size << " at " << c.dpi;
}

} // namespace
