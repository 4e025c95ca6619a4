/*
 * Checks the PCX reader through both its byte-pointer and PictureSource entry points. The checks
 * cover reference decodes of fixtures, the pixel formats the registry gives, and hand-built files
 * from PcxHeader. Run-length data uses count bytes with the top two bits set, where 0xC0 | n
 * repeats the next byte n times, and any other byte stands for itself. Each damaged file must give
 * the reader's exact message on both paths.
 */
#include "imageformats/pcx_graphic.h"
#include "imageformats/picture_formats.h"
#include "platform/picture.h"
#include "reader_test_util.h"

using namespace readertest;

namespace {

const char* const kNotPCX = "Not a PCX or SCR file.";
const char* const kWrongFormat = "PCX: wrong pixel format";

QImage PCX(const uint8_t* d, size_t n)
{
    return imgread::DecodePCX(d, n);
}

QImage PCXFromSource(imgread::PictureSource& source)
{
    return imgread::DecodePCX(source);
}

// Builds the 128-byte header. Byte 0 is the maker (10), followed by version, encoding (1
// run-length, 0 raw) and bits per pixel. The x and y maxima are stored as w - 1 and h - 1 with
// both minima left at 0, and planes and bytes per line sit at 65 and 66.
QByteArray PcxHeader(int bits, int planes, int w, int h, int bytesPerLine, int encoding = 1, int version = 5)
{
    QByteArray b(128, '\0');
    b[0] = 10;
    b[1] = char(version);
    b[2] = char(encoding);
    b[3] = char(bits);
    PutLE16(b, 8, uint16_t(w - 1));
    PutLE16(b, 10, uint16_t(h - 1));
    b[65] = char(planes);
    PutLE16(b, 66, uint16_t(bytesPerLine));
    return b;
}

}   // namespace

TEST(PCXReader, MatchesReferenceDecoder)
{
    for (const char* f : {"pcx_rgb24.pcx", "pcx_grey8.pcx", "pcx_pal8.pcx", "pcx_mono.pcx", "pcx_pal4.pcx"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(SamePixels(Decode(PCX, Fixture(f)), Reference(f)));
        EXPECT_TRUE(SameFromDevice(PCX, PCXFromSource, Fixture(f), imgread::kStreamReadError));
    }
}

TEST(PCXReader, PixelFormatsThroughTheRegistry)
{
    InitPictureFormats();
    struct {
        const char* file;
        TPixelFormat format;
    } cases[] = {{"pcx_mono.pcx", pf1bit}, {"pcx_pal4.pcx", pf4bit}, {"pcx_pal8.pcx", pf8bit},
                 {"pcx_rgb24.pcx", pf24bit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TPicture picture;
        picture.LoadFromFile(FixturePath(c.file));
        EXPECT_EQ(picture.Graphic()->ClassName(), "TPCXGraphic");
        EXPECT_EQ(picture.Bitmap()->PixelFormat(), c.format);
        EXPECT_TRUE(SamePixels(picture.Bitmap()->image(), Reference(c.file)));
    }
}

TEST(PCXReader, HandMadeEdgeCases)
{
    // A 1-bit image 100 pixels wide keeps its last four columns.
    QByteArray b = PcxHeader(1, 1, 100, 1, 14, 0);
    // Raw row of 14 bytes: twelve zero bytes make pixels 0..95 black, 0xF0 sets the top four bits
    // for pixels 96..99, and the last byte is padding past the width.
    b.append(QByteArray(12, '\0')).append(char(0xF0)).append(char(0));
    QImage img = Decode(PCX, b);
    EXPECT_EQ(img.pixel(95, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(96, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(99, 0), qRgb(255, 255, 255));

    // A screen capture (first byte 205) loads like a PCX file; 8 bits without a palette
    // block but with palette info 2 gets a grey ramp.
    b = PcxHeader(8, 1, 2, 1, 2, 0);
    // Maker byte 205 instead of 10; offset 68 holds the palette info value 2.
    b[0] = char(205);
    PutLE16(b, 68, 2);
    // The 769 trailing bytes start with 01, not the 12 that marks a palette block, so the two raw
    // values 16 and 128 come out as grey levels.
    b.append("\x10\x80", 2).append(QByteArray(769, '\x01'));
    img = Decode(PCX, b);
    EXPECT_EQ(img.pixel(0, 0), qRgb(16, 16, 16));
    EXPECT_EQ(img.pixel(1, 0), qRgb(128, 128, 128));

    // A count byte 0xC0 writes nothing and takes two bytes.
    b = PcxHeader(8, 1, 2, 1, 2);
    // C0 55 is an empty run that still consumes the 55, then C2 07 writes two 7s. Setting the
    // first trailing byte to 12 makes the rest a palette, so the image stays indexed.
    b.append("\xc0\x55\xc2\x07", 4).append(QByteArray(769, '\0'));
    b[b.size() - 769] = 12;
    img = Decode(PCX, b);
    EXPECT_EQ(img.pixelIndex(0, 0), 7);
    EXPECT_EQ(img.pixelIndex(1, 0), 7);
}

TEST(PCXReader, RunsAcrossRowsAndBlocksOfRows)
{
    // Rows of 24-bit pictures decode a block of rows at a time (a quarter megabyte): runs
    // of 63 bytes cross the ends of planes, rows and blocks, and go on where they were cut. An
    // odd width leaves a padding byte in each plane's row.
    struct Case {
        const char* what;
        int width, height, bytesPerLine;
    };
    const Case cases[] = {
        {"several blocks", 1023, 700, 1024}, {"one row", 37, 1, 38}, {"odd sizes", 301, 9, 302}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = PcxHeader(8, 3, c.width, c.height, c.bytesPerLine);
        QByteArray unpacked;
        // Three planes of bytesPerLine bytes per row; the first case needs 3 * 1024 * 700 =
        // 2,150,400 bytes, several quarter-megabyte blocks.
        const int total = 3 * c.bytesPerLine * c.height;
        // Runs go four of 63 bytes (count byte FF) to one single byte. Every value is below 192,
        // so a single byte never looks like a count byte and is written bare. The last run may
        // overshoot the total, leaving unused data after the image.
        for (int i = 0; unpacked.size() < total; ++i) {
            const char value = char(i * 7 % 192);
            const int count = i % 5 == 4 ? 1 : 63;
            if (count == 1 && (uchar(value) & 0xC0) != 0xC0)
                file.append(value);
            else
                file.append(char(0xC0 | count)).append(value);
            unpacked.append(QByteArray(count, value));
        }
        const QImage img = Decode(PCX, file);
        ASSERT_EQ(img.size(), QSize(c.width, c.height));
        for (int y = 0; y < c.height; ++y) {
            const char* row = unpacked.constData() + 3 * c.bytesPerLine * y;
            // The step grows from 1 to 13 and falls back to 1 at each multiple of 13, mixing dense
            // and sparse columns; the three planes of a row give R, G and B.
            for (int x = 0; x < c.width; x += 1 + x % 13) {
                const QRgb want =
                    qRgb(uchar(row[x]), uchar(row[c.bytesPerLine + x]), uchar(row[2 * c.bytesPerLine + x]));
                ASSERT_EQ(img.pixel(x, y), want) << x << ", " << y;
            }
        }
        EXPECT_TRUE(SameFromDevice(PCX, PCXFromSource, file, imgread::kStreamReadError));
    }
}

TEST(PCXReader, DamagedFiles)
{
    // Raw 4x2 RGB file: three planes of 4 bytes per row, 24 bytes in all. The run-length twin
    // covers the same 24 bytes with the single run D8 11 (0xC0 | 24).
    QByteArray good = PcxHeader(8, 3, 4, 2, 4, 0) + QByteArray(24, 'x');
    ASSERT_EQ(DecodeError(PCX, good), "");
    QByteArray rle = PcxHeader(8, 3, 4, 2, 4);
    rle.append("\xd8\x11", 2);
    ASSERT_EQ(DecodeError(PCX, rle), "");

    QByteArray badMaker = good;
    badMaker[0] = 11;
    QByteArray inverted = good;
    // Offset 4 is x min; 10 is above the stored x max of 3.
    PutLE16(inverted, 4, 10);   // x min above x max
    // Cut files give the read error whether they end in the header, in a row, after a count byte
    // or inside the 769-byte palette block after 8-bit data. A bytes-per-line value that cannot
    // hold the width gives the format message. Of the two large sizes, 4000 square gives a read
    // error and 65535 square the format message.
    const std::vector<DamagedCase> cases = {
        {"empty", QByteArray(), imgread::kStreamReadError},
        {"short header", good.left(100), imgread::kStreamReadError},
        {"bad manufacturer", badMaker, kNotPCX},
        {"2 bits", PcxHeader(2, 1, 4, 4, 1) + QByteArray(16, 'x'), kWrongFormat},
        {"8 bits 4 planes", PcxHeader(8, 4, 4, 4, 4) + QByteArray(16, 'x'), kWrongFormat},
        {"x max below x min", inverted, kNotPCX},
        {"bytes per line too small", PcxHeader(8, 3, 40, 2, 4, 0) + QByteArray(24, 'x'), kNotPCX},
        // A file that ends before the rows its header announces.
        {"raw data short", good.left(good.size() - 1), imgread::kStreamReadError},
        {"run-length data short", rle.left(rle.size() - 1), imgread::kStreamReadError},
        {"run-length data ends in a row", rle.left(129), imgread::kStreamReadError},
        {"run-length data ends after a count byte", PcxHeader(8, 3, 4, 2, 4) + QByteArray("\xcc\x11\xcc", 3),
         imgread::kStreamReadError},
        {"raw data ends in a row", good.left(140), imgread::kStreamReadError},
        {"header alone", good.left(128), imgread::kStreamReadError},
        {"8 bits, data ends in the palette block",
         PcxHeader(8, 1, 4, 4, 4) + QByteArray("\xd0\x01", 2) + QByteArray(700, '\x0c'),
         imgread::kStreamReadError},
        {"large size from a tiny file", PcxHeader(8, 3, 4000, 4000, 4000) + QByteArray("\xff\0", 2),
         imgread::kStreamReadError},
        {"huge size from a tiny file", PcxHeader(8, 3, 65535, 65535, 65535) + QByteArray("\xff\0", 2),
         kNotPCX},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeError(PCX, c.bytes), c.message);
        EXPECT_TRUE(SameFromDevice(PCX, PCXFromSource, c.bytes, imgread::kStreamReadError));
    }
}
