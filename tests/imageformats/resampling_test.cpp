/*
 * Tests the filter kernels and the two stretch entry points: each filter's default radius and its
 * values at the centre and just past the edge; StretchImage on QImages, which gives BGR888
 * pictures, keeps a uniform colour at any size and interpolates between the ends; Stretch on
 * bitmaps, which leaves both bitmaps in pf24bit; and the size checks, which throw EInvalidGraphic
 * with SOutOfResources and leave the target as it was. The pixel limit is global state, so every
 * test that changes it sets it back.
 */
#include "imageformats/resampling.h"
#include "platform/bitmap_testing.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Resampling, FiltersAndDefaultRadii)
{
    const TResamplingFilter all[] = {sfBox, sfTriangle, sfHermite, sfBell, sfSpline, sfLanczos3, sfMitchell};
    // Each radius sits at the same index as its filter in all[]; a value 0.01 past it must be 0,
    // and the value at 0 above 0.5.
    const double radii[] = {0.5, 1, 1, 1.5, 2, 3, 2};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(ResamplingFilterRadius(all[i]), radii[i]);
        EXPECT_EQ(ResamplingFilterValue(all[i], radii[i] + 0.01), 0);
        EXPECT_GT(ResamplingFilterValue(all[i], 0), 0.5);
    }
    EXPECT_DOUBLE_EQ(ResamplingFilterValue(sfLanczos3, 0), 1);
    // The box window is closed at +0.5 and open at -0.5.
    EXPECT_EQ(ResamplingFilterValue(sfBox, -0.5), 0);
    EXPECT_EQ(ResamplingFilterValue(sfBox, 0.5), 1);
}

TEST(Resampling, UniformPicturesStayUniformAtEverySize)
{
    // Every filter, growing and shrinking, including sizes of 1 (no division by zero).
    QImage src(7, 5, QImage::Format_RGB32);
    src.fill(qRgb(90, 140, 200));
    const TResamplingFilter all[] = {sfBox, sfTriangle, sfHermite, sfBell, sfSpline, sfLanczos3, sfMitchell};
    // Targets of 1 along either axis take a scale from a size of 1; the sum of the channel
    // differences may be up to 3, to allow for rounding.
    const QSize sizes[] = {{1, 1}, {1, 9}, {20, 1}, {3, 2}, {30, 17}};
    for (TResamplingFilter f : all)
        for (QSize s : sizes) {
            SCOPED_TRACE(std::to_string(f) + " " + std::to_string(s.width()) + "x" + std::to_string(s.height()));
            const QImage out = StretchImage(src, s.width(), s.height(), f);
            ASSERT_EQ(out.size(), s);
            EXPECT_EQ(out.format(), QImage::Format_BGR888);
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x) {
                    const QRgb c = out.pixel(x, y);
                    ASSERT_LE(std::abs(qRed(c) - 90) + std::abs(qGreen(c) - 140) + std::abs(qBlue(c) - 200), 3);
                }
        }
    // A one-pixel source grows to any size; a one-pixel target of a wide source is its middle.
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(qRgb(1, 2, 3));
    // (9, 3) is the far corner, so the single source pixel reaches the edges of the grown picture.
    EXPECT_EQ(StretchImage(one, 10, 4, sfTriangle).pixel(9, 3), qRgb(1, 2, 3));
    // A zero width gives a null picture rather than an exception.
    EXPECT_TRUE(StretchImage(src, 0, 5, sfBox).isNull());
}

TEST(Resampling, TriangleInterpolatesBetweenEnds)
{
    // Two pixels stretched to three: the middle one lies half way (scale (3-1)/(2-1) = 2).
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(0, 0, 0));
    src.setPixel(1, 0, qRgb(200, 100, 50));
    // With a scale of 2, target pixels 0, 1 and 2 fall on source positions 0, 0.5 and 1, so the
    // middle one weighs both ends by 0.5: (200, 100, 50) / 2 = (100, 50, 25).
    const QImage out = StretchImage(src, 3, 1, sfTriangle);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgb(100, 50, 25));
    EXPECT_EQ(out.pixel(2, 0), qRgb(200, 100, 50));
}

TEST(Resampling, StretchBitmaps)
{
    TBitmap source(4, 4, pf8bit);
    TBitmap target;
    Stretch(8, 2, sfMitchell, 0, &source, &target);
    // The source is converted as well, from pf8bit to pf24bit.
    EXPECT_EQ(source.PixelFormat(), pf24bit);
    EXPECT_EQ(target.PixelFormat(), pf24bit);
    EXPECT_EQ(target.Width(), 8);
    EXPECT_EQ(target.Height(), 2);
    // With no target, the source itself takes the new size.
    Stretch(1, 1, sfLanczos3, 0, &source);
    EXPECT_EQ(source.Width(), 1);
    EXPECT_EQ(source.Height(), 1);
    EXPECT_EQ(source.PixelFormat(), pf24bit);
}

TEST(Resampling, APictureTooBigFailsWithThePictureErrorAndLeavesTheTarget)
{
    // Each case sets the limit it needs and puts this value back, so the next case starts from the
    // default.
    const int64_t savedLimit = GraphicPixelLimit();
    QImage src(4, 3, QImage::Format_RGB32);
    src.fill(qRgb(10, 20, 30));
    const struct {
        int width, height;
        int64_t limit; // 0: the default
    } cases[] = {
        {1 << 20, 1 << 20, 0},                                 // beyond the picture limit
        {8, 1 << 18, 1 << 20},                                 // within it the rows, beyond it the picture
        {100'000'000, 2, std::numeric_limits<int64_t>::max()}, // rows longer than Qt makes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        if (c.limit)
            SetGraphicPixelLimit(c.limit);
        try {
            (void)StretchImage(src, c.width, c.height, sfTriangle);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), SOutOfResources);
        }
        // The 5 x 5 target shows that a failed Stretch leaves its size as it was.
        TBitmap source(4, 3, pf24bit), target(5, 5, pf24bit);
        EXPECT_THROW(Stretch(c.width, c.height, sfBox, 0, &source, &target), EInvalidGraphic);
        EXPECT_EQ(target.Width(), 5);
        EXPECT_EQ(target.Height(), 5);
        SetGraphicPixelLimit(savedLimit);
    }
    // Just within the limit still works.
    SetGraphicPixelLimit(8 * 4);
    // A limit of 8 * 4 = 32 equals the target's pixel count exactly, and that size is still
    // allowed.
    EXPECT_EQ(StretchImage(src, 8, 4, sfBox).size(), QSize(8, 4));
    SetGraphicPixelLimit(savedLimit);
}
