/*
 * Tests the TIFF decoder in four ways: it checks fixture files against reference images, it builds
 * little-endian TIFF files byte by byte to probe strip order, missing tags, damaged or cut files,
 * unsupported variants and tiles, it checks the picture registry and the bitmap left by a failed
 * load, and it checks that saving is refused. GreyStripsLastFirst and MakeTIFF both write the same
 * layout: a header pointing at one directory at offset 8, the entries, a zero next-directory
 * offset, then the data. Most decodes also pass through SameFromDevice, which is given both the
 * byte-pointer and the PictureSource entry points. DecodeError results are compared word for word
 * with the messages below.
 */
#include "imageformats/picture_formats.h"
#include "imageformats/tiff_graphic.h"
#include "platform/picture.h"
#include "reader_test_util.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace readertest;

namespace {

// These strings must match the decoder's messages exactly, because DecodeError results are
// compared to them with EXPECT_EQ.
const char* const kInvalidTIFF = "Invalid TIFF file.";
const char* const kReadError = imgread::kStreamReadError;
const char* const kUnknown = "TIFF: Unknown compression scheme";
const char* const kUnsupported = "TIFF: Image variant not supported";

// Wraps the pointer-and-size overload as a plain function, so it can be handed to Decode,
// DecodeError and SameFromDevice.
QImage TIFF(const uint8_t* d, size_t n)
{
    return imgread::DecodeTIFF(d, n);
}

// The PictureSource overload, given to SameFromDevice as the second way of reading the same bytes.
QImage TIFFFromSource(imgread::PictureSource& source)
{
    return imgread::DecodeTIFF(source);
}

// The result wraps modulo 256; for example (3,2) gives 21 + 26 = 47. Neighbouring rows differ by
// 13, so rows placed in the wrong strip show up.
uint8_t StripPixel(int x, int y)
{
    return uint8_t(x * 7 + y * 13);
}

// An uncompressed 8-bit grey picture of w x h in strips of rowsPerStrip rows, the strips stored
// last first, their pixels StripPixel.
QByteArray GreyStripsLastFirst(uint32_t w, uint32_t h, uint32_t rowsPerStrip)
{
    // Ceiling division: h = 50 with 8 rows per strip gives 7 strips, the last holding only 2 rows.
    const uint32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    QByteArray b("II*\0\x08\0\0\0", 8);
    // Offset just past the directory: 8-byte header, 2-byte entry count, nine 12-byte entries and
    // a 4-byte next-directory offset, which comes to 122.
    const uint32_t tables = 8 + 2 + 12 * 9 + 4;
    // With several strips, a 4-byte offset table and a 4-byte count table sit between the
    // directory and the pixels. For 2 strips the pixels start at 122 + 16 = 138. With one strip
    // both values fit inline in the entries.
    const uint32_t data = tables + (strips > 1 ? 8 * strips : 0);
    // With several strips, 273 points at the offset table and 279 points at the count table 4 *
    // strips bytes after it; with one strip they hold the offset and the byte count themselves.
    const struct {
        uint16_t tag, type;
        uint32_t count, value;
    } tags[] = {{256, 4, 1, w},
                {257, 4, 1, h},
                {258, 3, 1, 8},
                {259, 3, 1, 1},
                {262, 3, 1, 1},
                {273, 4, strips, strips == 1 ? data : tables},
                {277, 3, 1, 1},
                {278, 4, 1, rowsPerStrip},
                {279, 4, strips, strips == 1 ? w * h : tables + 4 * strips}};
    // The "II" header means little-endian, so each entry's count and value are written low half
    // first.
    AppendLE16(b, 9);
    for (const auto& t : tags) {
        AppendLE16(b, t.tag);
        AppendLE16(b, t.type);
        AppendLE16(b, uint16_t(t.count));
        AppendLE16(b, uint16_t(t.count >> 16));
        AppendLE16(b, uint16_t(t.value));
        AppendLE16(b, uint16_t(t.value >> 16));
    }
    // A zero next-directory offset ends the directory chain after this one directory.
    b.append(QByteArray(4, '\0'));
    QByteArray offsets, counts, pixels;
    // i runs from strips - 1 down to 0, so strip 0's rows are written last. The min covers a short
    // final strip.
    for (uint32_t i = strips; i-- > 0;) {
        const uint32_t rows = std::min(rowsPerStrip, h - i * rowsPerStrip);
        for (uint32_t y = i * rowsPerStrip; y < i * rowsPerStrip + rows; ++y)
            for (uint32_t x = 0; x < w; ++x)
                pixels.append(char(StripPixel(int(x), int(y))));
    }
    // Walks back from the end of the pixels, because strip 0 ends the file. For 4 x 6 with 3 rows
    // per strip: at starts at 162, strip 0 lies at 150 and strip 1 at 138.
    uint32_t at = data + uint32_t(pixels.size());
    for (uint32_t i = 0; i < strips; ++i) {
        const uint32_t bytes = std::min(rowsPerStrip, h - i * rowsPerStrip) * w;
        at -= bytes;
        AppendLE16(offsets, uint16_t(at));
        AppendLE16(offsets, uint16_t(at >> 16));
        AppendLE16(counts, uint16_t(bytes));
        AppendLE16(counts, uint16_t(bytes >> 16));
    }
    // With one strip the tables are left out, since the 273 and 279 entries already hold the
    // offset and the count.
    if (strips > 1)
        b.append(offsets).append(counts);
    return b.append(pixels);
}

// A minimal little-endian TIFF: one strip of Data after the directory; tags as given
// (values inline). Used for damaged and hand-made files.
struct Tag {
    // Written as one directory entry; value always goes inline, so only values that fit in 4 bytes
    // can be used.
    uint16_t tag, type;
    uint32_t count, value;
};

// Data begins right after the directory; with GreyTags' 8 entries that is 8 + 2 + 96 + 4 = 110.
QByteArray MakeTIFF(std::vector<Tag> tags, const QByteArray& data)
{
    const uint32_t dataOffset = 8 + 2 + 12 * uint32_t(tags.size()) + 4;
    QByteArray b("II*\0", 4);
    b.append("\x08\0\0\0", 4);
    AppendLE16(b, uint16_t(tags.size()));
    for (Tag t : tags) {
        // 0xFFFFFFFF in a strip- or tile-offset entry is a marker that becomes dataOffset, so
        // callers need not count directory bytes. Any other value is kept, so tests can point
        // offsets anywhere.
        if ((t.tag == 273 || t.tag == 324) && t.value == 0xFFFFFFFF)
            t.value = dataOffset;
        AppendLE16(b, t.tag);
        AppendLE16(b, t.type);
        for (int i = 0; i < 4; ++i)
            b.append(char(t.count >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            b.append(char(t.value >> (8 * i)));
    }
    b.append(QByteArray(4, '\0'));
    b.append(data);
    return b;
}

// An 8-bit grey image of w x h, uncompressed, one strip.
std::vector<Tag> GreyTags(uint32_t w, uint32_t h, uint32_t bytes)
{
    // There is no rows-per-strip tag (278), so all rows form one strip. bytes goes into 279
    // unchecked, so it may disagree with the data actually appended.
    return {{256, 4, 1, w},   {257, 4, 1, h},          {258, 3, 1, 8},  {259, 3, 1, 1},
            {262, 3, 1, 1},   {273, 4, 1, 0xFFFFFFFF}, {277, 3, 1, 1},  {279, 4, 1, bytes}};
}

}   // namespace

// A nonzero tolerance is given only to the CMYK and YCbCr fixtures, whose colours must be
// converted to RGB rather than copied.
TEST(TIFFReader, MatchesReferenceDecoder)
{
    struct {
        const char* file;
        int tolerance;
    } cases[] = {
        {"tiff_rgb_le.tif", 0},          {"tiff_rgb_be.tif", 0},          {"tiff_rgb_lzw.tif", 0},
        {"tiff_rgb_lzw_pred.tif", 0},    {"tiff_rgb_lzw_pred_be.tif", 0}, {"tiff_rgb_packbits.tif", 0},
        {"tiff_grey.tif", 0},            {"tiff_grey_lzw.tif", 0},        {"tiff_grey_lzw_pred.tif", 0},
        {"tiff_grey_packbits_be.tif", 0}, {"tiff_grey16.tif", 0},         {"tiff_grey16_lzw_pred_be.tif", 0},
        {"tiff_mono_black0.tif", 0},     {"tiff_mono_white0.tif", 0},     {"tiff_palette8.tif", 0},
        {"tiff_palette8_lzw.tif", 0},    {"tiff_palette4.tif", 0},        {"tiff_grey_alpha.tif", 0},
        {"tiff_cmyk.tif", 1},            {"tiff_cmyk_lzw.tif", 1},        {"tiff_ycbcr_1x1.tif", 2},
        {"tiff_ycbcr_2x2.tif", 2},       {"tiff_grey_lzw_runs.tif", 0},   {"tiff_rgb_lzw_pred_runs.tif", 0},
        // Tiles, separate planes, bits filled from the lowest, 2-bit samples.
        {"tiff_rgb_tiled.tif", 0},       {"tiff_rgb_tiled_lzw_pred_be.tif", 0},
        {"tiff_grey_tiled_packbits.tif", 0},                               {"tiff_rgb_planar.tif", 0},
        {"tiff_rgb_planar_lzw_pred.tif", 0},                               {"tiff_rgb_planar_tiled.tif", 0},
        {"tiff_mono_fill2.tif", 0},      {"tiff_rgb_fill2_lzw.tif", 0},   {"tiff_grey2.tif", 0},
        {"tiff_palette2.tif", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(SamePixels(Decode(TIFF, Fixture(c.file)), Reference(c.file), c.tolerance));
        // The same fixture goes through both entry points, with kReadError as the message
        // SameFromDevice is given.
        EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, Fixture(c.file), kReadError));
    }
}

TEST(TIFFReader, StripsOutOfOrderAndLongUncompressedStrips)
{
    // Uncompressed strips are read a quarter megabyte at a time; widths of whole words
    // go straight into the picture's lines, odd ones through a line of their own.
    struct Case {
        const char* what;
        uint32_t width, height, rowsPerStrip;
    };
    // 1000 and 40 are multiples of 4 while 1001 and 37 are not, so both line paths in the note
    // above are reached, in one-strip and many-strip files.
    const Case cases[] = {{"one long strip, lines as the picture's", 1000, 700, 700},
                          {"one long strip, odd width", 1001, 600, 600},
                          {"strips last first", 37, 50, 8},
                          {"strips last first, whole words", 40, 50, 7},
                          {"one row", 3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = GreyStripsLastFirst(c.width, c.height, c.rowsPerStrip);
        const QImage img = Decode(TIFF, file);
        ASSERT_EQ(img.size(), QSize(int(c.width), int(c.height)));
        for (int y = 0; y < int(c.height); ++y)
            for (int x = 0; x < int(c.width); x += 1 + x % 11)
                ASSERT_EQ(img.pixelIndex(x, y), StripPixel(x, y)) << x << ", " << y;
        EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, file, kReadError));
        // Cut in its last rows (the first strip's, stored last): what is there shows.
        const QByteArray cut = file.chopped(int(c.width) / 2 + 1);
        EXPECT_TRUE(ShowsWhatWasRead(Decode(TIFF, cut), img));
        EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, cut, kReadError));
    }
}

TEST(TIFFReader, RGBAKeepsItsAlpha)
{
    // Associated alpha too: its colours are read as stored, multiplied by the alpha.
    for (const char* f :
         {"tiff_rgba.tif", "tiff_rgba_lzw.tif", "tiff_rgba_lzw_pred_be.tif", "tiff_rgba_assoc.tif"}) {
        SCOPED_TRACE(f);
        const QImage got = Decode(TIFF, Fixture(f));
        const QImage want = ReferencePAM(f);
        // Alpha must survive into a 32-bit ARGB picture; SameAlpha checks it separately from the
        // colours.
        EXPECT_EQ(got.format(), QImage::Format_ARGB32);
        EXPECT_TRUE(SamePixels(got, want));
        EXPECT_TRUE(SameAlpha(got, want));
    }
}

TEST(TIFFReader, ByteOrdersLoadIdentically)
{
    // QImage equality compares size, format and pixels, so the two byte orders must give the very
    // same picture.
    EXPECT_EQ(Decode(TIFF, Fixture("tiff_rgb_le.tif")), Decode(TIFF, Fixture("tiff_rgb_be.tif")));
}

TEST(TIFFReader, PixelFormatsThroughTheRegistry)
{
    // The formats must be registered before TPicture::LoadFromFile, which picks the graphic class.
    InitPictureFormats();
    struct {
        const char* file;
        TPixelFormat format;
    } cases[] = {{"tiff_mono_black0.tif", pf1bit}, {"tiff_palette4.tif", pf4bit},
                 {"tiff_palette8.tif", pf8bit},    {"tiff_rgb_lzw_pred.tif", pf24bit},
                 {"tiff_rgba.tif", pf32bit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TPicture picture;
        picture.LoadFromFile(FixturePath(c.file));
        // Confirms that the registry chose the TIFF graphic class for each of these files.
        EXPECT_EQ(picture.Graphic()->ClassName(), "TTIFFGraphic");
        EXPECT_EQ(picture.Bitmap()->PixelFormat(), c.format);
    }
    // A 4-bit palette takes 16 entries from the colour map's high bytes.
    TPicture picture;
    picture.LoadFromFile(FixturePath("tiff_palette4.tif"));
    EXPECT_EQ(picture.Bitmap()->Palette().size(), 16);
}

TEST(TIFFReader, HandMadeLayouts)
{
    // No rows-per-strip tag and no compression tag: one strip of all rows, uncompressed.
    QByteArray pixels;
    for (int i = 0; i < 12; ++i)
        pixels.append(char(i * 20));
    // In GreyTags, index 3 is tag 259. Removing it shrinks the directory, and MakeTIFF moves its
    // data offset to match.
    auto tags = GreyTags(4, 3, 12);
    tags.erase(tags.begin() + 3);   // compression
    QImage img = Decode(TIFF, MakeTIFF(tags, pixels));
    ASSERT_EQ(img.size(), QSize(4, 3));
    // Pixel (3,2) is byte 11, which holds 11 * 20 = 220.
    EXPECT_EQ(qGray(img.pixel(3, 2)), 220);

    // Rows per strip 1 with three strips at SHORT offsets, a rows-per-strip list shorter
    // than the strips reuses its last entry.
    QByteArray b = MakeTIFF({{256, 4, 1, 4}, {257, 4, 1, 3}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                             {273, 4, 3, 0}, {277, 3, 1, 1}, {278, 3, 1, 1}, {279, 4, 3, 0}},
                            QByteArray());
    // b holds only the header and directory (122 bytes), so the tables are appended from here.
    const int stripTable = b.size();
    // Strip i's offset is stripTable + 24 + 4i, past the 12-byte offset table and the 12-byte
    // count table. Each offset is written as its low byte, its high byte and two zeros.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            b.append(char(k == 0 ? (stripTable + 24 + 4 * i) & 0xFF : k == 1 ? (stripTable + 24 + 4 * i) >> 8 : 0));
    // Each count is 4 bytes, one row of the 4-pixel-wide picture.
    for (int i = 0; i < 3; ++i)
        b.append("\x04\0\0\0", 4);
    b.append(pixels);
    // Point the 273/279 entries at the tables.
    const int dir = 10;
    for (int e = 0; e < 9; ++e) {
        const int at = dir + 12 * e;
        const uint16_t tag = uint16_t(uchar(b[at]) | (uchar(b[at + 1]) << 8));
        // MakeTIFF wrote 0 for these values, so they are patched here, now that the table
        // positions are known.
        if (tag == 273)
            PutLE16(b, at + 8, uint16_t(stripTable));
        if (tag == 279)
            PutLE16(b, at + 8, uint16_t(stripTable + 12));
    }
    img = Decode(TIFF, b);
    ASSERT_EQ(img.size(), QSize(4, 3));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(qGray(img.pixel(i % 4, i / 4)), i * 20) << i;
}

TEST(TIFFReader, DamagedFiles)
{
    // grey must decode without error, so each failing case below comes from the one tag it
    // changes.
    const QByteArray good = Fixture("tiff_rgb_lzw_pred.tif");
    const QByteArray grey = MakeTIFF(GreyTags(4, 3, 12), QByteArray(12, 'x'));
    ASSERT_EQ(DecodeError(TIFF, grey), "");

    // Sets the value of every entry carrying that tag; entries with other tags keep theirs.
    auto withTag = [](std::vector<Tag> tags, uint16_t tag, uint32_t value) {
        for (Tag& t : tags)
            if (t.tag == tag)
                t.value = value;
        return tags;
    };
    auto withoutTag = [](std::vector<Tag> tags, uint16_t tag) {
        std::erase_if(tags, [&](const Tag& t) { return t.tag == tag; });
        return tags;
    };
    // For "strip count beyond the file", withTag sets 273 to 0 so the marker is not replaced. The
    // replace then matches that entry's first 8 bytes and turns its count of 1 into 0x0FFFFFFF, a
    // table far longer than the file.
    const std::vector<DamagedCase> cases = {
        {"empty", QByteArray(), kReadError},
        {"header only", good.left(8), kReadError},
        {"bad version", QByteArray("II\x2b\0\x08\0\0\0", 8) + good.mid(8), kInvalidTIFF},
        {"directory past the end", QByteArray("II*\0\xff\xff\0\0", 8), kReadError},
        {"truncated directory", good.left(good.size() - 40), kReadError},
        {"width 0", MakeTIFF(withTag(GreyTags(4, 3, 12), 256, 0), QByteArray(12, 'x')), kInvalidTIFF},
        {"height 0", MakeTIFF(withTag(GreyTags(4, 3, 12), 257, 0), QByteArray(12, 'x')), kInvalidTIFF},
        {"huge size, tiny file",
         MakeTIFF(withTag(withTag(GreyTags(4, 3, 12), 256, 60000), 257, 60000), QByteArray(12, 'x')),
         kInvalidTIFF},
        {"unknown compression", MakeTIFF(withTag(GreyTags(4, 3, 12), 259, 7), QByteArray(12, 'x')), kUnknown},
        {"bits per sample 3", MakeTIFF(withTag(GreyTags(4, 3, 12), 258, 3), QByteArray(12, 'x')),
         kUnsupported},
        {"samples per pixel 0", MakeTIFF(withTag(GreyTags(4, 3, 12), 277, 0), QByteArray(12, 'x')),
         kInvalidTIFF},
        {"photometric 4", MakeTIFF(withTag(GreyTags(4, 3, 12), 262, 4), QByteArray(12, 'x')), kUnsupported},
        {"palette without colour map", MakeTIFF(withTag(GreyTags(4, 3, 12), 262, 3), QByteArray(12, 'x')),
         kInvalidTIFF},
        // Neither strips nor tiles: the pixels are nowhere, not at offset 0.
        {"no strip offsets", MakeTIFF(withoutTag(GreyTags(4, 3, 12), 273), QByteArray(12, 'x')),
         kInvalidTIFF},
        {"strip count beyond the file",
         MakeTIFF(withTag(GreyTags(4, 3, 12), 273, 0), QByteArray(12, 'x'))
             .replace(QByteArray("\x11\x01\x04\0\x01\0\0\0", 8),
                      QByteArray("\x11\x01\x04\0\xff\xff\xff\x0f", 8)),
         kReadError},
        {"directory without entries", MakeTIFF({}, QByteArray(12, 'x')), kInvalidTIFF},
        {"directory entries past the end", good.left(good.size() - 7), kReadError},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must fail with exactly this message; an empty string would mean it decoded.
        EXPECT_EQ(DecodeError(TIFF, c.bytes), c.message);
        EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, c.bytes, kReadError));
    }
}

TEST(TIFFReader, StripsCutByTheEndOfTheFileShowWhatTheyHold)
{
    // A strip that runs past the end of the file gives the bytes there are, black after them;
    // strips wholly past it are black. No error.
    auto withTag = [](std::vector<Tag> tags, uint16_t tag, uint32_t value) {
        for (Tag& t : tags)
            if (t.tag == tag)
                t.value = value;
        return tags;
    };
    struct Case {
        const char* what;
        QByteArray file;
        int pixelsRead;
    };
    // Two strips of three rows, the second's offset (its table entry's last byte at 129) made huge.
    QByteArray secondStripPastTheEnd = GreyStripsLastFirst(4, 6, 3);
    // The offset table starts at 122, so strip 1's entry covers 126 to 129. Setting its top byte
    // to 1 adds 0x01000000 to that offset.
    secondStripPastTheEnd[129] = 1;
    // 5 bytes make one full row and one pixel. The PackBits header 0x0b asks for a literal run of
    // 12 bytes, of which only 5 exist. 0xFFFFFFF0 plus the 12-byte count passes the 32-bit limit.
    const Case cases[] = {
        {"strip ends in the second row", MakeTIFF(GreyTags(4, 3, 12), QByteArray(5, 'x')), 5},
        {"strip ends in the last row", MakeTIFF(GreyTags(4, 3, 12), QByteArray(10, 'x')), 10},
        {"PackBits strip cut short",
         MakeTIFF(withTag(GreyTags(4, 3, 12), 259, 32773), QByteArray("\x0b", 1) + QByteArray(5, 'x')), 5},
        {"strip offset wraps", MakeTIFF(withTag(GreyTags(4, 3, 12), 273, 0xFFFFFFF0), QByteArray(12, 'x')),
         0},
        {"LZW strip past the end",
         MakeTIFF(withTag(withTag(GreyTags(4, 3, 12), 259, 5), 273, 0x10000), QByteArray(12, 'x')), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage img = Decode(TIFF, c.file);
        ASSERT_EQ(img.size(), QSize(4, 3));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(img.pixelIndex(i % 4, i / 4), i < c.pixelsRead ? 'x' : 0) << i;
        EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, c.file, kReadError));
    }
    const QImage two = Decode(TIFF, secondStripPastTheEnd);
    // (3,2) is the last pixel of strip 0, which is still read; rows 3 to 5 came from the lost
    // strip 1.
    EXPECT_EQ(two.pixelIndex(3, 2), StripPixel(3, 2));
    EXPECT_EQ(two.pixelIndex(0, 3), 0);
    EXPECT_EQ(two.pixelIndex(3, 5), 0);
    // Files written by Pillow, cut in their pixels (their directories come first).
    for (const char* f : {"tiff_rgb_le.tif", "tiff_rgba.tif", "tiff_grey.tif", "tiff_grey16.tif"}) {
        const QByteArray whole = Fixture(f);
        const QImage full = Decode(TIFF, whole);
        // Each file is cut at four fifths and at one half of its size.
        for (const int keep : {int(whole.size()) * 4 / 5, int(whole.size()) / 2}) {
            SCOPED_TRACE(testing::Message() << f << " cut at " << keep);
            const QByteArray cut = whole.left(keep);
            // A cut in the pixels is not an error; only the missing part turns black.
            ASSERT_EQ(DecodeError(TIFF, cut), "");
            EXPECT_TRUE(ShowsWhatWasRead(Decode(TIFF, cut), full));
            EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, cut, kReadError));
        }
    }
}

TEST(TIFFReader, ValidVariantsItDoesNotReadSaySo)
{
    // Replaces entries with the same tag or appends new ones, then sorts by tag, so the directory
    // stays in ascending tag order. 64 data bytes stand behind every variant.
    auto grey = [](std::vector<Tag> extra) {
        std::vector<Tag> tags = GreyTags(4, 3, 12);
        for (const Tag& e : extra) {
            bool replaced = false;
            for (Tag& t : tags)
                if (t.tag == e.tag) {
                    t = e;
                    replaced = true;
                }
            if (!replaced)
                tags.push_back(e);
        }
        std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
        return MakeTIFF(tags, QByteArray(64, 'x'));
    };
    // 339 is SampleFormat, where 3 means floating point and 2 signed. 338 is extra samples, 284 =
    // 2 is separate planes, and 322 to 325 are the tile tags. Each file is well formed, yet each
    // must end with kUnsupported.
    const std::vector<DamagedCase> cases = {
        {"3-bit samples", grey({{258, 3, 1, 3}}), kUnsupported},
        {"12-bit samples", grey({{258, 3, 1, 12}}), kUnsupported},
        {"transparency mask", grey({{262, 3, 1, 4}}), kUnsupported},
        {"ICC L*a*b*", grey({{262, 3, 1, 9}}), kUnsupported},
        {"16-bit palette", grey({{262, 3, 1, 3}, {258, 3, 1, 16}}), kUnsupported},
        {"4-bit RGB", grey({{262, 3, 1, 2}, {277, 3, 1, 3}, {258, 3, 1, 4}}), kUnsupported},
        {"floating-point samples", grey({{339, 3, 1, 3}}), kUnsupported},
        {"signed samples", grey({{339, 3, 1, 2}}), kUnsupported},
        {"separate planes of 4 bits", grey({{262, 3, 1, 1}, {277, 3, 1, 2}, {338, 3, 1, 2}, {258, 3, 1, 4},
                                            {284, 3, 1, 2}}),
         kUnsupported},
        {"subsampled YCbCr in planes", grey({{262, 3, 1, 6}, {277, 3, 1, 3}, {284, 3, 1, 2}}), kUnsupported},
        {"tiles of 12 bilevel pixels", grey({{258, 3, 1, 1}, {322, 3, 1, 12}, {323, 3, 1, 16},
                                             {324, 4, 1, 0xFFFFFFFF}, {325, 4, 1, 24}}),
         kUnsupported},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeError(TIFF, c.bytes), c.message);
        EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, c.bytes, kReadError));
    }
}

TEST(TIFFReader, TiledFilesWithoutTheirData)
{
    // A tile of 16 x 16 grey pixels holding a 4 x 3 picture.
    auto tiled = [](uint32_t tileWidth, uint32_t tileLength, uint32_t offset, int bytes) {
        // 325 is fixed at 256 bytes, one full 16 x 16 tile; bytes sets how much of the tile the
        // file really holds.
        return MakeTIFF({{256, 4, 1, 4}, {257, 4, 1, 3}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                         {277, 3, 1, 1}, {322, 3, 1, tileWidth}, {323, 3, 1, tileLength}, {324, 4, 1, offset},
                         {325, 4, 1, 256}},
                        QByteArray(bytes, '\x40'));
    };
    // The whole tile must decode cleanly before the damaged variants mean anything.
    ASSERT_EQ(DecodeError(TIFF, tiled(16, 16, 0xFFFFFFFF, 256)), "");
    EXPECT_EQ(qGray(Decode(TIFF, tiled(16, 16, 0xFFFFFFFF, 256)).pixel(3, 2)), 0x40);
    const std::vector<DamagedCase> cases = {
        {"tile width 0", tiled(0, 16, 0xFFFFFFFF, 256), kInvalidTIFF},
        {"tile length 0", tiled(16, 0, 0xFFFFFFFF, 256), kInvalidTIFF},
        {"huge tiles, tiny file", tiled(65520, 65520, 0xFFFFFFFF, 256), kInvalidTIFF},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeError(TIFF, c.bytes), c.message);
        EXPECT_TRUE(SameFromDevice(TIFF, TIFFFromSource, c.bytes, kReadError));
    }
    // Tiles cut by the end of the file, or wholly past it: what is there shows, the rest black.
    const QImage shortTile = Decode(TIFF, tiled(16, 16, 0xFFFFFFFF, 40));
    EXPECT_EQ(qGray(shortTile.pixel(3, 2)), 0x40); // byte 35 of the tile
    // 20 bytes do not reach byte 35, so the pixel is black.
    EXPECT_EQ(Decode(TIFF, tiled(16, 16, 0xFFFFFFFF, 20)).pixelIndex(3, 2), 0);
    // A tile offset far past the file gives a black picture rather than an error.
    EXPECT_EQ(Decode(TIFF, tiled(16, 16, 0x7FFFFFF0, 256)).pixelIndex(0, 0), 0);
}

TEST(TIFFReader, RowsOfStripsTheFileDoesNotHaveAreBlack)
{
    // Three strips of 600 rows, two in the file, all white (PackBits runs). The picture is not
    // cleared before its strips fill it, and it takes the memory of a white one decoded and
    // freed just before.
    struct Case {
        const char* what;
        uint32_t samples, width;
    };
    const Case cases[] = {{"grey, straight into the picture", 1, 2400}, {"RGB, through a line", 3, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In PackBits, each "\x81\xff" pair decodes to 128 bytes of 0xff, so a strip takes decoded
        // size / 128 * 2 bytes. For 2400 * 600 = 1,440,000 that is 22500.
        const uint32_t height = 1800, rows = 600, strip = c.width * c.samples * rows / 128 * 2;
        auto file = [&](uint32_t strips) {
            // Header, entry count, ten entries and the next-directory offset: 134.
            const uint32_t dataOffset = 8 + 2 + 12 * 10 + 4;
            const uint32_t tables = 8 * strips;
            QByteArray data;
            // Offsets table: strip i starts at dataOffset + tables + i * strip.
            for (uint32_t i = 0; i < strips; ++i)
                for (int k = 0; k < 4; ++k)
                    data.append(char((dataOffset + tables + i * strip) >> (8 * k)));
            for (uint32_t i = 0; i < strips; ++i)
                for (int k = 0; k < 4; ++k)
                    data.append(char(strip >> (8 * k)));
            // strip * strips / 2 pairs, so strip * strips bytes: every listed strip is full.
            for (uint32_t i = 0; i < strip * strips / 2; ++i)
                data.append("\x81\xff", 2);
            // 273 and 279 list only strips entries. file(2) therefore covers rows 0 to 1199 of the
            // 1800, and rows 1200 to 1799 have no strip.
            return MakeTIFF({{256, 4, 1, c.width},
                             {257, 4, 1, height},
                             {258, 3, 1, 8},
                             {259, 3, 1, 32773},
                             {262, 3, 1, c.samples == 3 ? 2u : 1u},
                             {273, 4, strips, dataOffset},
                             {277, 3, 1, c.samples},
                             {278, 4, 1, rows},
                             {279, 4, strips, dataOffset + 4 * strips},
                             {284, 3, 1, 1}},
                            data);
        };
        // The white picture is decoded first and then freed, so the next decode may reuse memory
        // that still holds white.
        const QImage white = Decode(TIFF, file(3));
        ASSERT_EQ(qGray(white.pixel(0, int(height) - 1)), 255);
        const QImage got = Decode(TIFF, file(2));
        ASSERT_EQ(got.size(), QSize(int(c.width), int(height)));
        for (int y : {0, int(2 * rows) - 1}) {
            EXPECT_EQ(qGray(got.pixel(0, y)), 255) << y;
            EXPECT_EQ(qGray(got.pixel(int(c.width) - 1, y)), 255) << y;
        }
        // These rows belong to the missing third strip, so they must read as black, not as
        // left-over white.
        for (int y : {int(2 * rows), int(height) - 1}) {
            EXPECT_EQ(qGray(got.pixel(0, y)), 0) << y;
            EXPECT_EQ(qGray(got.pixel(int(c.width) - 1, y)), 0) << y;
        }
    }
}

TEST(TIFFReader, LZWStripWithBadCodeGivesTheDecoderMessage)
{
    // 9-bit codes: 0x100 (clear) then 0x1FF, far above the next free code.
    QByteArray lzw("\x80\x3F\xF0\0", 4);
    // The byte count 4 matches the length of lzw; value 5 below sets LZW compression.
    auto tags = GreyTags(2, 1, 4);
    for (Tag& t : tags)
        if (t.tag == 259)
            t.value = 5;
    // The LZW decoder's own message must come through, not a generic TIFF message.
    EXPECT_EQ(DecodeError(TIFF, MakeTIFF(tags, lzw)), "TIF LZW: invalid opcode.");
}

TEST(TIFFReader, FailedLoadLeavesTheBitmapEmpty)
{
    TTIFFGraphic g;
    QByteArray good = Fixture("tiff_palette8.tif");
    QBuffer buffer(&good);
    buffer.open(QIODevice::ReadOnly);
    g.LoadFromStream(buffer);
    // The first load must succeed, so that the check below shows what a failed load does to a
    // filled bitmap.
    ASSERT_FALSE(g.Empty());
    QByteArray bad = good.left(20);
    QBuffer badBuffer(&bad);
    badBuffer.open(QIODevice::ReadOnly);
    EXPECT_THROW(g.LoadFromStream(badBuffer), EPictureError);
    // After the throw, the picture from the earlier good load is gone too.
    EXPECT_TRUE(g.Empty());
}

TEST(ReadOnlyFormats, SavingSaysNotWrittenAndTouchesNoFile)
{
    InitPictureFormats();
    // A fresh directory, so a file found there afterwards could only come from SaveToFile.
    const QString dir = testsupport::freshDir(QStringLiteral("read-only-formats"));
    for (const char* file : {"tiff_rgb_le.tif", "pcx_rgb24.pcx"}) {
        SCOPED_TRACE(file);
        TPicture picture;
        picture.LoadFromFile(FixturePath(file));
        const QString fresh = dir + QStringLiteral("/fresh_") + QString::fromLatin1(file);
        // A try/catch is used instead of EXPECT_THROW so that the message can be inspected as
        // well.
        try {
            picture.Graphic()->SaveToFile(fresh);
            ADD_FAILURE() << "saved";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("not written"))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(fresh));

        // A file already there keeps what it held.
        const QString existing = dir + QStringLiteral("/existing_") + QString::fromLatin1(file);
        {
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("before");
        }
        // An existing file must also be refused and keep its "before" contents.
        EXPECT_THROW(picture.Graphic()->SaveToFile(existing), EInvalidGraphicOperation);
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("before"));
    }
}
