// JPEG pictures through libjpeg: decoding, scaling, encoding and damaged data.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <functional>
#include <QFile>

#include "platform/bitmap.h"
#include "support/test_support.h"

namespace {

// Reads a fixture whole. A failed open is a non-fatal failure, and the empty array it gives fails
// the later checks.
QByteArray Fixture(const QString& name = QStringLiteral("quadrants.jpg"))
{
    QFile f(testsupport::fixture(QStringLiteral("pictures/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Allows 24 levels a channel for JPEG's lossy colours.
bool Near(QRgb c, int r, int g, int b)
{
    return std::abs(qRed(c) - r) < 24 && std::abs(qGreen(c) - g) < 24 && std::abs(qBlue(c) - b) < 24;
}

// Offset of the first start-of-frame marker (its length field follows).
int FrameOffset(const QByteArray& d)
{
    // Looks for 0xFF followed by 0xC0 or 0xC2, the baseline and progressive start-of-frame
    // markers. After the marker come a 2-byte length, then the precision at +4, height at +5,
    // width at +7 and component count at +9, the offsets the damaged-data test patches.
    for (int i = 0; i + 1 < d.size(); ++i)
        if (uint8_t(d[i]) == 0xFF && (uint8_t(d[i + 1]) == 0xC0 || uint8_t(d[i + 1]) == 0xC2))
            return i;
    return -1;
}

} // namespace

TEST(PictureJpeg, DecodesAFileMadeByImageMagick)
{
    TJPEGImage j;
    const QByteArray data = Fixture();
    j.LoadFromData(data);
    ASSERT_EQ(j.Width(), 32);
    ASSERT_EQ(j.Height(), 24);
    const QImage img = j.ToImage();
    EXPECT_TRUE(Near(img.pixel(4, 4), 255, 0, 0));
    EXPECT_TRUE(Near(img.pixel(27, 4), 0, 255, 0));
    EXPECT_TRUE(Near(img.pixel(4, 19), 0, 0, 255));
    EXPECT_TRUE(Near(img.pixel(27, 19), 255, 255, 255));

    // The data is written back as read.
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    j.SaveToStream(buf);
    // Saving gives back the bytes that were read, not a new encoding.
    EXPECT_EQ(out, data);

    // Drawn on a canvas like any graphic.
    TBitmap b(32, 24, pf24bit);
    b.Canvas()->Draw(0, 0, &j);
    const TColor c = b.Canvas()->Pixel(4, 4);
    // The drawn colour is checked loosely: strong red, little blue.
    EXPECT_GT(GetRValue(c), 200);
    EXPECT_LT(GetBValue(c), 60);
}

// Colour pictures are decoded straight into 32-bit rows and grey ones into one byte a pixel;
// either way every pixel is opaque and the quadrants keep their colours.
TEST(PictureJpeg, DecodedLayoutFollowsTheColourSpace)
{
    // Data for the grey case: a bitmap with the left half RGB(40, 40, 40) and the right half
    // white. The inner scope frees the bitmap once it is encoded.
    QBuffer grey;
    {
        TBitmap b(32, 24, pf24bit);
        b.Canvas()->Brush.Color = RGB(40, 40, 40);
        b.Canvas()->FillRect(TRect(0, 0, 16, 24));
        grey.setData(TJPEGImage::Encode(b.SurfaceForRead(), 95, false, true));
    }
    struct Case {
        const char* name;
        QByteArray data;
        bool grayscale;
        QImage::Format format;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    // Reading colour as grey turns each colour into its luma: 0.299 × 255 ≈ 76 for red, 0.587 ×
    // 255 ≈ 150 for green, 0.114 × 255 ≈ 29 for blue.
    const std::vector<Case> cases = {
        {"colour", Fixture(), false, QImage::Format_RGB32, {{{4, 4}, red}, {{27, 4}, green}, {{4, 19}, blue}, {{27, 19}, white}}},
        {"Adobe CMYK", Fixture(QStringLiteral("quadrants_cmyk.jpg")), false, QImage::Format_RGB32,
         {{{4, 4}, red}, {{27, 4}, green}, {{4, 19}, blue}, {{27, 19}, white}}},
        {"grey file", grey.data(), false, QImage::Format_Grayscale8, {{{4, 4}, qRgb(40, 40, 40)}, {{27, 4}, white}}},
        {"colour read as grey", Fixture(), true, QImage::Format_Grayscale8,
         {{{4, 4}, qRgb(76, 76, 76)}, {{27, 4}, qRgb(150, 150, 150)}, {{4, 19}, qRgb(29, 29, 29)}, {{27, 19}, white}}},
    };
    for (const Case& c : cases) {
        // A full-size Decode returns the decoded layout directly, so the format check sees what
        // decoding produced.
        const QImage img = TJPEGImage::Decode(c.data, jsFullSize, c.grayscale);
        ASSERT_EQ(img.size(), QSize(32, 24)) << c.name;
        EXPECT_EQ(img.format(), c.format) << c.name;
        for (const auto& [at, want] : c.pixels) {
            const QRgb got = img.pixel(at);
            // Even Grayscale8 pixels read back through pixel() as opaque.
            EXPECT_EQ(qAlpha(got), 255) << c.name;
            EXPECT_TRUE(Near(got, qRed(want), qGreen(want), qBlue(want)))
                << c.name << " at " << at.x() << "," << at.y() << ": " << std::hex << got;
        }
        // Drawn into a bitmap like any picture.
        TJPEGImage j;
        j.SetGrayscale(c.grayscale);
        j.LoadFromData(c.data);
        TBitmap b(32, 24, pf24bit);
        b.Canvas()->Draw(0, 0, &j);
        for (const auto& [at, want] : c.pixels)
            EXPECT_TRUE(Near(ColorToQRgb(b.Canvas()->Pixel(at.x(), at.y())), qRed(want), qGreen(want), qBlue(want)))
                << c.name << " drawn at " << at.x() << "," << at.y();
        // A part is the whole picture's pixels there, colour or grey.
        for (const QRect& r : {QRect(0, 0, 32, 24), QRect(3, 5, 20, 7), QRect(31, 23, 1, 1)})
            EXPECT_EQ(j.PartToImage(r), j.ToImage().copy(r))
                << c.name << " part at " << r.x() << "," << r.y();
    }
}

// Each scale divides both sides, so 32 x 24 at an eighth is 4 x 3. Width and Height follow each
// SetScale without a reload.
TEST(PictureJpeg, ScaleDecodesSmaller)
{
    const std::vector<std::pair<TJPEGScale, QSize>> cases = {
        {jsFullSize, {32, 24}}, {jsHalf, {16, 12}}, {jsQuarter, {8, 6}}, {jsEighth, {4, 3}}};
    TJPEGImage j;
    j.LoadFromData(Fixture());
    for (auto [scale, size] : cases) {
        j.SetScale(scale);
        EXPECT_EQ(j.Width(), size.width()) << "scale " << scale;
        EXPECT_EQ(j.Height(), size.height()) << "scale " << scale;
    }
}

// Assign from a bitmap encodes it, and the data starts with the 0xFF 0xD8 start-of-image marker.
// The blue left half stays blue, and the untouched right half reads white.
TEST(PictureJpeg, AssigningABitmapCompressesIt)
{
    TBitmap b(16, 8, pf24bit);
    b.Canvas()->Brush.Color = clBlue;
    b.Canvas()->FillRect(TRect(0, 0, 8, 8));
    TJPEGImage j;
    j.CompressionQuality = 95;
    j.Assign(b);
    ASSERT_FALSE(j.Empty());
    EXPECT_EQ(j.Width(), 16);
    EXPECT_EQ(uint8_t(j.Data()[0]), 0xFF);
    EXPECT_EQ(uint8_t(j.Data()[1]), 0xD8);
    const QImage img = j.ToImage();
    EXPECT_TRUE(Near(img.pixel(2, 4), 0, 0, 255));
    EXPECT_TRUE(Near(img.pixel(13, 4), 255, 255, 255));
    // And back into a bitmap.
    TBitmap back;
    // Assigning the JPEG back gives a 24-bit bitmap of the same width.
    back.Assign(j);
    EXPECT_EQ(back.PixelFormat(), pf24bit);
    EXPECT_EQ(back.Width(), 16);
}

// Each broken input must raise from both LoadFromData and LoadFromFile, and the picture loaded
// before keeps its width and its data.
TEST(PictureJpeg, DamagedDataRaisesAndKeepsThePicture)
{
    const QByteArray good = Fixture();
    // The patch offsets below are relative to the frame marker, so it must be found past the
    // file's start.
    const int sof = FrameOffset(good);
    ASSERT_GT(sof, 0);
    // Copies good and overwrites bytes from at onward, so every case has its own array.
    auto patch = [&](int at, std::initializer_list<int> bytes) {
        QByteArray d = good;
        int i = at;
        for (int b : bytes)
            d[i++] = char(b);
        return d;
    };
    struct Case {
        const char* name;
        QByteArray data;
    };
    // huge frame sets both height and width to 0xFFF0, 65520; bad precision claims 3 bits a
    // sample; component count 0 leaves the frame no channels.
    const std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"start marker only", good.left(2)},
        {"cut in the headers", good.left(sof + 4)},
        {"cut in the picture data", good.left(good.size() - 60)},
        {"not a JPEG", QByteArray("BM this is not a JPEG at all")},
        {"zero height", patch(sof + 5, {0, 0})},
        {"zero width", patch(sof + 7, {0, 0})},
        {"huge frame", patch(sof + 5, {0xFF, 0xF0, 0xFF, 0xF0})},
        {"bad precision", patch(sof + 4, {3})},
        {"component count 0", patch(sof + 9, {0})},
    };
    // An empty folder for the file each case is written to.
    const QString dir = testsupport::freshDir(QStringLiteral("jpeg-damaged"));
    for (const Case& c : cases) {
        TJPEGImage j;
        j.LoadFromData(good);
        EXPECT_THROW(j.LoadFromData(c.data), EInvalidGraphic) << c.name;
        EXPECT_EQ(j.Width(), 32) << c.name;
        EXPECT_EQ(j.Data(), good) << c.name;
        // The same read from a file, as it is decoded while the file is read.
        const QString path = dir + QStringLiteral("/damaged.jpg");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.data);
        f.close();
        EXPECT_THROW(j.LoadFromFile(path), EInvalidGraphic) << c.name;
        EXPECT_EQ(j.Width(), 32) << c.name;
        EXPECT_EQ(j.Data(), good) << c.name;
    }
}

// A picture read from a file keeps no copy of the file's bytes: it reads them there again when
// they are wanted, whole and unchanged. Once the file changed or went, what it gives is its own
// pixels compressed anew: the picture as it shows, never the other file's.
TEST(PictureJpeg, AFilesBytesAreReadAgainFromTheFile)
{
    // The data of a picture loaded from a file is read back from that file for Data and
    // SaveToStream.
    const QString dir = testsupport::freshDir(QStringLiteral("jpeg-file"));
    const QString path = dir + QStringLiteral("/photo.jpg");
    const QByteArray good = Fixture();
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("pictures/quadrants.jpg")), path));
    TJPEGImage j;
    j.LoadFromFile(path);
    EXPECT_EQ(j.Width(), 32);
    EXPECT_EQ(j.DataSize(), good.size());
    EXPECT_EQ(j.Data(), good);
    QByteArray streamed;
    QBuffer buf(&streamed);
    buf.open(QIODevice::WriteOnly);
    j.SaveToStream(buf);
    EXPECT_EQ(streamed, good);
    // Copied while the file still holds the fixture, and copied again for each change, so every
    // change starts from the same state.
    const TJPEGImage copy(j);

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"written over with another picture", [&] {
             QImage other(32, 24, QImage::Format_RGB32);
             other.fill(Qt::yellow);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(TJPEGImage::Encode(other, 90));
         }},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each change, so the first change's result does not carry into the
        // second.
        TJPEGImage picture(copy);
        c.change();
        const QByteArray now = picture.Data();
        // Whatever the file now holds, the data must differ from the original bytes and still
        // decode to the first picture's quadrants.
        EXPECT_NE(now, good);
        // DataSize follows the newly compressed data, not the original file's size.
        EXPECT_EQ(picture.DataSize(), now.size());
        const QImage shown = TJPEGImage::Decode(now);
        ASSERT_EQ(shown.size(), QSize(32, 24));
        EXPECT_TRUE(Near(shown.pixel(4, 4), 255, 0, 0));
        EXPECT_TRUE(Near(shown.pixel(27, 19), 255, 255, 255));
        // Scaling still works after the file changed or went.
        picture.SetScale(jsHalf);
        EXPECT_EQ(picture.Width(), 16);
        EXPECT_FALSE(picture.Empty());
    }
}
