/*
 * Tests the SGI and old-style Autodesk readers. Thin wrappers fit the imgread decoders to the
 * Decoder and SourceDecoder shapes, so that the shared helpers can compare a decode from memory
 * with one read from a device through small and large windows. SGIHeader builds the 512-byte
 * header that the hand-made files start with; the tables or planes follow it. The tests cover
 * reference pixels, raw planes spread over many blocks, loading through the picture registry,
 * files that are damaged and give the reader's message, and files cut short that give partial
 * pixels without an error.
 */
#include "imageformats/picture_formats.h"
#include "imageformats/sgi_graphic.h"
#include "platform/picture.h"
#include "reader_test_util.h"

#include <QBuffer>

using namespace readertest;

namespace {

// The exact messages the readers raise; the damaged-file cases compare against them.
const char* const kNotSGI = "Not a valid sgi, bw or rgb(a) image.";
const char* const kNotAutodesk = "Cannot load image. Only old style Autodesk images are supported.";

// Decodes a whole file from memory.
QImage SGI(const uint8_t* d, size_t n)
{
    return imgread::DecodeSGI(d, n);
}
// Decodes through a PictureSource, for SameFromDevice.
QImage SGIFromSource(imgread::PictureSource& source)
{
    return imgread::DecodeSGI(source);
}
// The Autodesk reader has only this in-memory wrapper, so its damaged cases are checked from
// memory alone.
QImage Autodesk(const uint8_t* d, size_t n)
{
    return imgread::DecodeAutodesk(d, n);
}

// An SGI header; raw data or tables follow.
QByteArray SGIHeader(int rle, int bpc, int w, int h, int z)
{
    // The unnamed header fields stay zero.
    QByteArray b(512, '\0');
    // The identifier the reader checks; changing byte 1 of it gives kNotSGI.
    PutBE16(b, 0, 474);
    b[2] = char(rle);
    b[3] = char(bpc);
    // The value 3 at offset 4, followed by width, height and channel count, each 16-bit
    // big-endian.
    PutBE16(b, 4, 3);
    PutBE16(b, 6, uint16_t(w));
    PutBE16(b, 8, uint16_t(h));
    PutBE16(b, 10, uint16_t(z));
    return b;
}

} // namespace

TEST(SGIReader, MatchesReferenceDecoder)
{
    const char* files[] = {"sgi_rgb8_raw.sgi",   "sgi_rgb8_rle.sgi",  "sgi_grey8_raw.bw",
                           "sgi_grey8_rle.bw",   "sgi_rgba8_rle.rgba", "sgi_rgb16_raw.sgi",
                           "sgi_rgb16_rle.sgi",  "sgi_grey16_rle.bw"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        const QImage got = Decode(SGI, Fixture(f));
        EXPECT_TRUE(SamePixels(got, Reference(f)));
        EXPECT_TRUE(SameFromDevice(SGI, SGIFromSource, Fixture(f), kNotSGI));
    }
}

TEST(SGIReader, RawPlanesReadInBlocksOfRows)
{
    // Each channel's plane is read tens of kilobytes of rows at a time: pictures of
    // several such blocks and odd widths give every sample where it belongs.
    struct Case {
        int bpc, width, height, channels;
    };
    // 1001 x 300 x 3 one-byte samples is about 900 KB and 333 x 500 x 4 two-byte samples about 1.3
    // MB, both several blocks; the 77 x 3 grey case fits within one block.
    for (const Case c : {Case{1, 1001, 300, 3}, Case{2, 333, 500, 4}, Case{1, 77, 3, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << "x" << c.channels << " of " << c.bpc);
        QByteArray file = SGIHeader(0, c.bpc, c.width, c.height, c.channels);
        // uint8_t wraps the value, and the channel offset of 71 keeps the planes apart.
        const auto sample = [](int ch, int x, int y) { return uint8_t(x * 3 + y * 5 + ch * 71); };
        for (int ch = 0; ch < c.channels; ++ch)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    file.append(char(sample(ch, x, y)));
                    // Two-byte samples are stored high byte first, and the picture shows the high
                    // byte.
                    if (c.bpc == 2)
                        file.append(char(x)); // the low byte is dropped
                }
        const QImage img = Decode(SGI, file);
        ASSERT_EQ(img.size(), QSize(c.width, c.height));
        // Stepping by 1 + x % 7 checks columns at uneven gaps, which keeps large cases quick.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; x += 1 + x % 7) {
                // The file's first row is the picture's bottom row.
                const QRgb got = img.pixel(x, c.height - 1 - y);
                if (c.channels == 1) {
                    ASSERT_EQ(qGray(got), sample(0, x, y)) << x << ", " << y;
                    continue;
                }
                // The alpha byte is masked off; it is checked on its own for four channels.
                ASSERT_EQ(got & 0xFFFFFF, qRgb(sample(0, x, y), sample(1, x, y), sample(2, x, y)) & 0xFFFFFF)
                    << x << ", " << y;
                if (c.channels == 4) {
                    ASSERT_EQ(qAlpha(got), sample(3, x, y)) << x << ", " << y;
                }
            }
        EXPECT_TRUE(SameFromDevice(SGI, SGIFromSource, file, kNotSGI));
        // The file without its last byte must also give the same result from memory and from the
        // device.
        EXPECT_TRUE(SameFromDevice(SGI, SGIFromSource, file.chopped(1), kNotSGI));
    }
}

TEST(SGIReader, LoadsThroughThePictureRegistry)
{
    // Registers the readers so that TPicture can pick one when loading a file.
    InitPictureFormats();
    struct {
        const char* file;
        TPixelFormat format;
    } cases[] = {{"sgi_rgb8_rle.sgi", pf24bit},
                 {"sgi_grey16_rle.bw", pf8bit},
                 {"sgi_rgba8_rle.rgba", pf32bit},
                 {"sgi_rgb16_raw.sgi", pf24bit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TPicture picture;
        picture.LoadFromFile(FixturePath(c.file));
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_EQ(picture.Graphic()->ClassName(), "TSGIGraphic");
        // 16-bit grey loads as pf8bit, RGBA as pf32bit and 16-bit RGB as pf24bit.
        EXPECT_EQ(picture.Bitmap()->PixelFormat(), c.format);
        EXPECT_TRUE(SamePixels(picture.Bitmap()->image(), Reference(c.file)));
    }
}

TEST(SGIReader, TwoChannelFileLoadsAsGreyFromItsFirstChannel)
{
    // 2 x 1, grey then alpha plane.
    QByteArray b = SGIHeader(0, 1, 2, 1, 2);
    // The grey plane (0x10, 0x20) is followed by the second plane (0xff, 0xff), which the result
    // ignores.
    b.append("\x10\x20\xff\xff", 4);
    const QImage img = Decode(SGI, b);
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0x10, 0x10, 0x10));
    EXPECT_EQ(img.pixel(1, 0), qRgb(0x20, 0x20, 0x20));
}

TEST(SGIReader, RunLengthRowsMayShareTheirData)
{
    // 3 x 2 grey: both rows point at one packet "3 copies of 0x40".
    QByteArray b = SGIHeader(1, 1, 3, 2, 1);
    // The start table and then the length table, one entry per row per channel: 512 + 4 entries *
    // 4 bytes puts both rows at 528.
    AppendBE32(b, 528);
    AppendBE32(b, 528);
    AppendBE32(b, 3);
    AppendBE32(b, 3);
    // Count byte 3, then value 0x40; the 0 byte ends the row.
    b.append("\x03\x40\x00", 3);
    const QImage img = Decode(SGI, b);
    EXPECT_EQ(img.pixel(2, 0), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(img.pixel(0, 1), qRgb(0x40, 0x40, 0x40));
}

TEST(SGIReader, DamagedFilesGiveTheReadersMessage)
{
    QByteArray badMagic = Fixture("sgi_rgb8_raw.sgi");
    badMagic[1] = 0;
    // Every one of the 65535 starts points at the single byte after the two tables (512 + 8 *
    // 65535), so a file of about half a megabyte describes 65535 x 65535 pixels.
    QByteArray sharedHuge = SGIHeader(1, 1, 65535, 65535, 1);
    for (int i = 0; i < 2 * 65535; ++i)
        AppendBE32(sharedHuge, i < 65535 ? 512 + 8 * 65535 : 2);
    sharedHuge.append("\x00", 1);
    const QByteArray good = Fixture("sgi_rgb16_rle.sgi");
    const DamagedCase cases[] = {
        {"empty", QByteArray(), kNotSGI},
        {"short header", good.left(300), kNotSGI},
        {"bad magic", badMagic, kNotSGI},
        {"zero width", SGIHeader(0, 1, 0, 4, 1) + QByteArray(64, '\0'), kNotSGI},
        {"zero height", SGIHeader(0, 1, 4, 0, 1) + QByteArray(64, '\0'), kNotSGI},
        {"zero channels", SGIHeader(0, 1, 4, 4, 0) + QByteArray(64, '\0'), kNotSGI},
        {"3 bytes per sample", SGIHeader(0, 3, 4, 4, 1) + QByteArray(64, '\0'), kNotSGI},
        {"huge raw from a small file", SGIHeader(0, 2, 65535, 65535, 4), kNotSGI},
        {"huge picture from shared rows", sharedHuge, kNotSGI},
    };
    for (const auto& c : cases) {
        // Each damaged case must give the same message from memory and through both device
        // windows.
        EXPECT_EQ(DecodeError(SGI, c.bytes), c.message) << c.what;
        EXPECT_TRUE(SameFromDevice(SGI, SGIFromSource, c.bytes, c.message)) << c.what;
    }
}

TEST(SGIReader, FileShorterThanItsPlanesShowsWhatItHolds)
{
    // The file ends in a plane, in the run-length tables or in a row's packets: the samples it
    // holds show, the rest are 0, without an error, read as decoding goes or whole.
    for (const char* f : {"sgi_rgb8_raw.sgi", "sgi_rgb16_raw.sgi", "sgi_grey8_raw.bw", "sgi_rgb8_rle.sgi",
                          "sgi_rgba8_rle.rgba", "sgi_rgb16_rle.sgi"}) {
        const QByteArray whole = Fixture(f);
        const QImage full = Decode(SGI, whole);
        // The bytes past the header; the cuts keep 80% and 50% of them, and 600 ends 88 bytes in,
        // within the tables of the run-length files.
        const int data = int(whole.size()) - 512;
        for (const int keep : {512 + data * 4 / 5, 512 + data / 2, 600}) {
            SCOPED_TRACE(testing::Message() << f << " cut at " << keep);
            const QByteArray cut = whole.left(keep);
            // A cut file gives no error; missing samples are 0.
            ASSERT_EQ(DecodeError(SGI, cut), "");
            EXPECT_TRUE(ShowsWhatWasRead(Decode(SGI, cut), full));
            EXPECT_TRUE(SameFromDevice(SGI, SGIFromSource, cut, kNotSGI));
        }
    }
    // A row whose start lies outside the file is 0; one that decodes short of the width is 0
    // after its pixels.
    QByteArray b = SGIHeader(1, 1, 4, 2, 1);
    // The first row starts at 100000, beyond the end of the file; the second starts at 512 + 16 =
    // 528.
    AppendBE32(b, 100000);
    AppendBE32(b, 528);
    AppendBE32(b, 2);
    AppendBE32(b, 3);
    // Two copies of 0x11 fill columns 0 and 1, and columns 2 and 3 stay 0.
    b.append("\x02\x11\x00", 3); // two pixels of four
    const QImage img = Decode(SGI, b);
    EXPECT_EQ(img.pixelIndex(0, 1), 0); // the file's first row is the bottom one
    EXPECT_EQ(img.pixelIndex(1, 0), 0x11);
    EXPECT_EQ(img.pixelIndex(2, 0), 0);
    // Tables cut short: no row can be read, and every pixel is 0.
    QByteArray tables = SGIHeader(1, 1, 2, 2, 1);
    // Two rows need four table entries; only three are present.
    AppendBE32(tables, 528);
    AppendBE32(tables, 528);
    AppendBE32(tables, 3);
    const QImage t = Decode(SGI, tables);
    // The picture keeps the header's size even though no row is readable.
    ASSERT_EQ(t.size(), QSize(2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(t.pixelIndex(x, y), 0);
}

TEST(AutodeskReader, ReadsPixelsAndSixBitColourMap)
{
    // The file is a 32-byte header, then 256 entries of 3 bytes, then w * h index bytes.
    const QImage img = Decode(Autodesk, AutodeskFile(3, 2));
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    ASSERT_EQ(img.size(), QSize(3, 2));
    // Pixel i has index i; entry i is (i % 64, 63, 0) times four.
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 252, 0));
    EXPECT_EQ(img.pixel(2, 1), qRgb(20, 252, 0));
    EXPECT_EQ(img.pixelIndex(1, 1), 4);
}

TEST(AutodeskReader, DamagedFilesGiveTheReadersMessage)
{
    QByteArray badId = AutodeskFile(2, 2);
    // Changes the low byte of the 0x9119 identifier.
    badId[0] = 0x18;
    // A cut at 400 ends inside the 768-byte colour map (32 + 768 bytes come before the pixels);
    // the replace sets both width and height to 65535, far beyond what the file holds.
    const DamagedCase cases[] = {
        {"empty", QByteArray(), kNotAutodesk},
        {"bad identifier", badId, kNotAutodesk},
        {"zero width", AutodeskFile(0, 2), kNotAutodesk},
        {"zero height", AutodeskFile(2, 0), kNotAutodesk},
        {"colour map cut short", AutodeskFile(2, 2).left(400), "Stream read error"},
        {"pixels cut short", AutodeskFile(4, 4).chopped(1), "Stream read error"},
        {"huge size from a small file", AutodeskFile(2, 2).replace(2, 4, "\xff\xff\xff\xff"), "Stream read error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeError(Autodesk, c.bytes), c.message) << c.what;
}
