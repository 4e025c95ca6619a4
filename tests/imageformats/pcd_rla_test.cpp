/*
 * Checks the PCD and RLA readers against synthetic files. PCDFile supplies PCD images whose stored
 * luma the tests predict, and RLAFile assembles RLA files from a window, channel counts and
 * per-row packed planes. Each decoder is called directly through a small wrapper, and also through
 * TPicture after InitPictureFormats so that the registry picks the graphic class from the
 * extension. Damaged inputs are judged by the exact exception message each reader throws.
 */
#include "imageformats/pcd_graphic.h"
#include "imageformats/picture_formats.h"
#include "imageformats/rla_graphic.h"
#include "platform/picture.h"
#include "reader_test_util.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <cmath>

using namespace readertest;

namespace {

// Exact messages the PCD and RLA readers throw when the data is not their format; the tests
// compare them as text.
const char* const kNotPCD = "PCD: wrong image format.";
const char* const kNotRLA = "RLA: image must be RGB(A).";

// Expected RGB level for a grey pixel of the given stored luma: the luma is scaled by 1.3584 and
// rounded, so luma 50 gives 67.92, which becomes 68. The luma values used here stay below 100, so
// the result stays under 255.
int Grey(int luma)
{
    return int(std::lround(luma * 1.3584));
}

// Decodes a whole byte array at one resolution index; for the upright test file, index 0 gives
// 192x128, 1 gives 384x256 and 2 gives 768x512.
QImage PCD(const QByteArray& b, int resolution)
{
    return imgread::DecodePCD(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()), resolution);
}

struct RLAPlane {
    QByteArray packed;
};

// An RLA file of width w whose rows are given bottom-first or top-first by the window;
// each row is a list of packed channel data.
QByteArray RLAFile(int left, int right, int bottom, int top, int channels, int mattes,
                   const std::vector<std::vector<QByteArray>>& rows)
{
    // The header is 740 zero bytes with big-endian 16-bit fields for the active window (left,
    // right, bottom and top at offsets 8 to 14) and the channel and matte counts at 20 and 22; the
    // width is right - left + 1.
    QByteArray b(740, '\0');
    PutBE16(b, 8, uint16_t(left));
    PutBE16(b, 10, uint16_t(right));
    PutBE16(b, 12, uint16_t(bottom));
    PutBE16(b, 14, uint16_t(top));
    PutBE16(b, 20, uint16_t(channels));
    PutBE16(b, 22, uint16_t(mattes));
    QByteArray table, data;
    // The row table holds one big-endian 32-bit offset per row and follows the header, so the
    // first row's data starts at 740 + 4 * rows. Each plane then adds its 2-byte length and its
    // bytes; two rows of three 2-byte planes put row 0 at 748 and row 1 at 760.
    uint32_t at = uint32_t(740 + 4 * rows.size());
    for (const auto& row : rows) {
        AppendBE32(table, at);
        for (const QByteArray& plane : row) {
            AppendBE16(data, uint16_t(plane.size()));
            data += plane;
            at += uint32_t(2 + plane.size());
        }
    }
    return b + table + data;
}

// Pointer-and-length form of the RLA decoder, as handed to the Decode and DecodeError helpers.
QImage RLA(const uint8_t* d, size_t n)
{
    return imgread::DecodeRLA(d, n);
}

} // namespace

TEST(PhotoCDReader, SizesFollowResolutionAndRotation)
{
    // Rotations 1 and 3 swap width and height, so rotation 3 at resolution 0 turns the stored
    // 192x128 into 128x192.
    const QByteArray upright = PCDFile(0);
    EXPECT_EQ(PCD(upright, 2).size(), QSize(768, 512));
    EXPECT_EQ(PCD(upright, 1).size(), QSize(384, 256));
    EXPECT_EQ(PCD(PCDFile(1), 2).size(), QSize(512, 768));
    EXPECT_EQ(PCD(PCDFile(3), 0).size(), QSize(128, 192));
}

TEST(PhotoCDReader, RotationAndFlipPlaceEveryStoredPixel)
{
    const int W = 192, H = 128;
    for (int rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE(rotation);
        const QImage img = PCD(PCDFile(rotation), 0);
        // A few stored rows and columns, including both ends, are enough to tell each rotation
        // from the others.
        for (int r : {0, 1, 2, 77, H - 1})
            for (int i : {0, 1, 5, 100, W - 1}) {
                // Where stored pixel (row r, column i) must land: rotation 0 keeps it, 2 flips the
                // rows only, 1 sends it to (r, W - 1 - i) and 3 to (r, i). With rotation 1 the
                // stored top-left pixel appears at (0, 191).
                int x = i, y = r;
                if (rotation == 2)
                    y = H - 1 - r;
                else if (rotation == 1)
                    x = r, y = W - 1 - i;
                else if (rotation == 3)
                    x = r, y = i;
                // The expected grey takes the stored luma at row r, column i to be (r + i) % 100.
                const int g = Grey((r + i) % 100);
                EXPECT_EQ(img.pixel(x, y), qRgb(g, g, g)) << "stored row " << r << " column " << i;
            }
    }
}

TEST(PhotoCDReader, ChromaIsUpsampledAndConverted)
{
    QByteArray b = PCDFile(0);
    // First group of resolution 0: luma 100, chroma 1 = 200, chroma 2 = 100 everywhere.
    char* g = b.data() + 8192;
    // A group holds two rows of 192 luma bytes followed by 96 bytes of each chroma plane, so one
    // chroma sample serves four pixels and a group is 3 * 192 bytes long.
    std::memset(g, 100, 2 * 192);
    std::memset(g + 2 * 192, 200, 96);
    std::memset(g + 2 * 192 + 96, 100, 96);
    // Giving the next group the same chroma keeps the chroma uniform around row 1, so pixel (191,
    // 1) is expected to equal pixel (0, 0).
    std::memset(b.data() + 8192 + 3 * 192 + 2 * 192, 200, 96); // next group's chroma too
    std::memset(b.data() + 8192 + 3 * 192 + 2 * 192 + 96, 100, 96);
    const QImage img = PCD(b, 0);
    // Worked values: y = 135.84. Red uses chroma 2: 135.84 - 37 * 1.8215 = 68.44, so 68. Green:
    // 135.84 + 34.30 - 18.93 = 151.21, so 151. Blue uses chroma 1: 135.84 + 44 * 2.2179 = 233.43,
    // so 233, under the clamp at 255.
    const double y = 100 * 1.3584;
    const int red = int(std::lround(y + (100 - 137) * 1.8215));
    const int green = int(std::lround(y - (100 - 137) * 0.9271435 - (200 - 156) * 0.4302726));
    const int blue = std::min(255, int(std::lround(y + (200 - 156) * 2.2179)));
    EXPECT_EQ(img.pixel(0, 0), qRgb(red, green, blue));
    EXPECT_EQ(img.pixel(191, 1), qRgb(red, green, blue));
}

TEST(PhotoCDReader, DamagedFilesAndResolutions)
{
    const QByteArray good = PCDFile(0);
    QByteArray noSig = good;
    // Byte 2050 belongs to the signature: changing it gives the format message, while cutting the
    // file at 2050 gives a read error instead.
    noSig[2050] = 'x';
    const struct {
        const char* what;
        QByteArray bytes;
        int resolution;
        const char* message;
    } cases[] = {
        {"empty", QByteArray(), 2, imgread::kStreamReadError},
        {"cut before the signature", good.left(2050), 2, imgread::kStreamReadError},
        {"no signature", noSig, 2, kNotPCD},
        {"cut before the rotation", good.left(100000), 0, imgread::kStreamReadError},
        {"cut inside the image", good.left(700000), 2, imgread::kStreamReadError},
        {"resolution 3", good, 3, "PCD: image size currently not supported"},
    };
    // A case that decodes without throwing leaves the message empty, so it fails against its
    // expected text.
    for (const auto& c : cases) {
        std::string message;
        try {
            PCD(c.bytes, c.resolution);
        } catch (const EPictureError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.what;
    }
    // Through the class and the registry, with its resolution index.
    const QString dir = testsupport::freshDir(QStringLiteral("pcd"));
    QFile f(dir + "/photo.PCD");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(good);
    f.close();
    InitPictureFormats();
    TPicture picture;
    // The upper-case .PCD extension still selects TPCDGraphic, which loads 768 wide, as at
    // resolution 2, as a 24-bit bitmap; setting ResolutionIndex to 0 gives 192.
    picture.LoadFromFile(dir + "/photo.PCD");
    EXPECT_EQ(picture.Graphic()->ClassName(), "TPCDGraphic");
    EXPECT_EQ(picture.Bitmap()->PixelFormat(), pf24bit);
    EXPECT_EQ(picture.Width(), 768);
    TPCDGraphic small;
    small.ResolutionIndex = 0;
    small.LoadFromFile(dir + "/photo.PCD");
    EXPECT_EQ(small.Width(), 192);
}

TEST(RLAReader, BottomUpRowsAndChannels)
{
    // Width 3, active bottom 0 and top 1: two rows, the first stored one at the bottom.
    const QByteArray file = RLAFile(0, 2, 0, 1, 3, 0,
                                    {{QByteArray("\x02\x10", 2), QByteArray("\xfd\x01\x02\x03", 4), QByteArray("\x02\x30", 2)},
                                     {QByteArray("\x02\x40", 2), QByteArray("\x02\x50", 2), QByteArray("\x02\x60", 2)}});
    // Each plane is run-length packed. A count byte c of 0 or more repeats the next byte c + 1
    // times, and a negative one takes -c literal bytes. So 02 10 fills three pixels with 0x10, and
    // fd 01 02 03 gives 1, 2, 3.
    const QImage img = Decode(RLA, file);
    ASSERT_EQ(img.size(), QSize(3, 2));
    // With bottom 0 and top 1, the first stored row lands on image row 1, the bottom of the
    // two-row image.
    EXPECT_EQ(img.pixel(0, 1), qRgb(0x10, 0x01, 0x30));
    EXPECT_EQ(img.pixel(2, 1), qRgb(0x10, 0x03, 0x30));
    EXPECT_EQ(img.pixel(1, 0), qRgb(0x40, 0x50, 0x60));
    // Bottom above top: stored rows from the top.
    const QImage down = Decode(RLA, RLAFile(0, 0, 1, 0, 3, 0,
                                            {{QByteArray("\x00\x10", 2), QByteArray("\x00\x10", 2), QByteArray("\x00\x10", 2)},
                                             {QByteArray("\x00\x20", 2), QByteArray("\x00\x20", 2), QByteArray("\x00\x20", 2)}}));
    // With bottom 1 and top 0, the first stored row (0x10) becomes image row 0.
    EXPECT_EQ(qRed(down.pixel(0, 0)), 0x10);
}

TEST(RLAReader, MatteBecomesTheFourthByte)
{
    const QByteArray p("\x00\x80", 2);
    // Window 5..5 is one pixel wide. Three colour channels and one matte give an ARGB32 image
    // whose byte 3 in the pixel holds the matte value.
    const QImage img = Decode(RLA, RLAFile(5, 5, 0, 0, 3, 1, {{p, p, p, QByteArray("\x00\x7f", 2)}}));
    ASSERT_EQ(img.format(), QImage::Format_ARGB32);
    EXPECT_EQ(img.constScanLine(0)[3], 0x7f);
    InitPictureFormats();
    const QString dir = testsupport::freshDir(QStringLiteral("rla"));
    QFile f(dir + "/matte.rpf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The .rpf extension maps to TRLAGraphic, and a matte gives a 32-bit bitmap.
    f.write(RLAFile(5, 5, 0, 0, 3, 1, {{p, p, p, p}}));
    f.close();
    TPicture picture;
    picture.LoadFromFile(dir + "/matte.rpf");
    EXPECT_EQ(picture.Graphic()->ClassName(), "TRLAGraphic");
    EXPECT_EQ(picture.Bitmap()->PixelFormat(), pf32bit);
}

TEST(RLAReader, RowsShortOfTheWidthAreBlackAfterTheirPixels)
{
    // Two pixels of four in the first row; all four in the second, with matte.
    const QByteArray p("\x01\x22", 2), q("\x03\x33", 2);
    // Window 0..3 gives width 4, with rows stored top-first. The bytes 01 22 fill only two pixels,
    // so pixels 2 and 3 of row 0 stay all zero, alpha included, while 03 33 fills the whole second
    // row.
    const QImage img = Decode(RLA, RLAFile(0, 3, 1, 0, 3, 1, {{p, p, p, p}, {q, q, q, q}}));
    ASSERT_EQ(img.size(), QSize(4, 2));
    EXPECT_EQ(img.pixel(1, 0), qRgba(0x22, 0x22, 0x22, 0x22));
    EXPECT_EQ(img.pixel(2, 0), 0u);
    EXPECT_EQ(img.pixel(3, 0), 0u);
    EXPECT_EQ(img.pixel(3, 1), qRgba(0x33, 0x33, 0x33, 0x33));
    // The fixture with its last stored row (its top row) cut down to one pixel of each channel.
    const QByteArray whole = Fixture("rla_matte.rla");
    const QImage full = Decode(RLA, whole);
    // Position in the row table of the last stored row's entry, read as a big-endian 32-bit file
    // offset; truncating the file there drops that row's planes and everything after them.
    const int last = 740 + 4 * (full.height() - 1);
    const int at = int((uchar(whole[last]) << 24) | (uchar(whole[last + 1]) << 16) |
                       (uchar(whole[last + 2]) << 8) | uchar(whole[last + 3]));
    QByteArray shortRow = whole.left(at);
    // Each replacement plane has length 2: ff (a count of -1, meaning one literal byte) followed
    // by the value 0x10, 0x20, 0x30 or 0x40 for R, G, B and matte.
    for (int c = 0; c < 4; ++c)
        shortRow.append("\x00\x02", 2).append(char(0xff)).append(char(0x10 * (c + 1)));
    const QImage got = Decode(RLA, shortRow);
    ASSERT_EQ(got.size(), full.size());
    EXPECT_EQ(got.pixel(0, 0), qRgba(0x10, 0x20, 0x30, 0x40));
    for (int x = 1; x < got.width(); ++x)
        EXPECT_EQ(got.pixel(x, 0), 0u) << x;
    // Every other row must match the untouched fixture exactly.
    for (int y = 1; y < got.height(); ++y)
        EXPECT_EQ(got.copy(0, y, got.width(), 1), full.copy(0, y, got.width(), 1)) << y;
}

TEST(RLAReader, DamagedFilesGiveTheReadersMessage)
{
    const QByteArray p("\x01\x22", 2);
    const QByteArray good = RLAFile(0, 1, 0, 0, 3, 0, {{p, p, p}});
    QByteArray offsetOutside = good;
    // Offset 740 is the only row-table entry; pointing it far past the end must give a read error.
    PutBE32(offsetOutside, 740, 99999);
    QByteArray lengthOutside = good;
    // Offset 744 is the first plane's 16-bit length, just after the one-entry table; a length of
    // 5000 runs past the end of the file.
    PutBE16(lengthOutside, 744, 5000);
    // Top 300 announces 301 rows while the table holds one entry. The full 16-bit window announces
    // 65536 by 65536 pixels from a file under a kilobyte.
    const DamagedCase cases[] = {
        {"empty", QByteArray(), "Stream read error"},
        {"header cut short", good.left(700), "Stream read error"},
        {"two channels", RLAFile(0, 1, 0, 0, 2, 0, {{p, p}}), kNotRLA},
        {"five channels", RLAFile(0, 1, 0, 0, 5, 0, {{p, p, p}}), kNotRLA},
        {"right before left", RLAFile(4, 1, 0, 0, 3, 0, {{p, p, p}}), kNotRLA},
        {"row table cut short", RLAFile(0, 1, 0, 300, 3, 0, {{p, p, p}}), "Stream read error"},
        {"row offset outside the file", offsetOutside, "Stream read error"},
        {"packed length past the end", lengthOutside, "Stream read error"},
        {"huge width from a small file", RLAFile(-32768, 32767, -32768, 32767, 3, 0, {{p, p, p}}),
         "Stream read error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeError(RLA, c.bytes), c.message) << c.what;
}
