/*
 * Checks the picture-format registry and the shared pixel helpers the readers use. The registry
 * tests load files through TPicture after InitPictureFormats and check the extension order, the
 * class chosen and the messages for foreign content. The helper tests call the byte-swapping,
 * row-conversion, interleaving, colour-space and predictor routines on small arrays with
 * hand-computed results, including every length and alignment of the block-wise paths. The last
 * test lowers the global pixel limit around files of each reader and checks the shared too-large
 * message, with a scope guard restoring the limit.
 */
#include "imageformats/picture_formats.h"
#include "platform/bitmap_testing.h"
#include "platform/picture.h"
#include "reader_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <vector>

TEST(PictureFormats, RegistersEveryExtensionInOrder)
{
    FakeInitPictureFormatsLib();
    InitPictureFormats();
    const char* expected[][3] = {
        {"win", "Truevision images", "TTargaGraphic"},   {"vst", "Truevision images", "TTargaGraphic"},
        {"vda", "Truevision images", "TTargaGraphic"},   {"tiff", "TIFF images", "TTIFFGraphic"},
        {"tif", "TIFF images", "TTIFFGraphic"},          {"tga", "Truevision images", "TTargaGraphic"},
        {"sgi", "SGI true color images", "TSGIGraphic"}, {"scr", "Word 5.x screen capture images", "TPCXGraphic"},
        {"rpf", "SGI Wavefront images", "TRLAGraphic"},  {"rle", "Windows bitmap", "TBitmap"},
        {"rla", "SGI Wavefront images", "TRLAGraphic"},  {"rgba", "SGI true color images", "TSGIGraphic"},
        {"rgb", "SGI true color images", "TSGIGraphic"}, {"psd", "Photoshop images", "TPSDGraphic"},
        {"ppm", "Portable pixel map images", "TPPMGraphic"}, {"pgm", "Portable grayscale images", "TPPMGraphic"},
        {"pbm", "Portable b&w images", "TPPMGraphic"},   {"pic", "Autodesk images", "TAutodeskGraphic"},
        {"pcx", "ZSoft PCX images", "TPCXGraphic"},      {"pdd", "Photoshop images", "TPSDGraphic"},
        {"pcd", "Kodak Photo-CD images", "TPCDGraphic"}, {"pcc", "ZSoft PCC images", "TPCXGraphic"},
        {"icb", "Truevision images", "TTargaGraphic"},   {"gif", "CompuServe images", "TGIFGraphic"},
        {"dib", "Windows bitmap", "TBitmap"},            {"cut", "Dr. Halo images", "TCUTGraphic"},
        {"cel", "Autodesk images", "TAutodeskGraphic"},  {"bw", "SGI black/white images", "TSGIGraphic"},
    };
    // The loop skips the built-in formats to the first win entry. The size check then requires
    // exactly these 28 entries after it, with nothing following. Without a win entry, at reaches
    // the end and the check fails.
    const std::vector<TFileFormat> formats = TPicture::FileFormats();
    // Ours follow the built-in formats, in this order.
    size_t at = 0;
    while (at < formats.size() && formats[at].Extension != "win")
        ++at;
    ASSERT_EQ(formats.size() - at, std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e[0]);
        EXPECT_EQ(formats[at].Extension, e[0]);
        EXPECT_EQ(formats[at].Description, e[1]);
        EXPECT_EQ(formats[at].ClassName, e[2]);
        ++at;
    }
    // Upper-case extensions find the same reader.
    ASSERT_NE(TPicture::FindFormat(QStringLiteral("TGA")), nullptr);
    EXPECT_EQ(TPicture::FindFormat(QStringLiteral("TGA"))->ClassName, "TTargaGraphic");
}

TEST(PictureFormats, RleAndDibLoadAsPlainBitmaps)
{
    InitPictureFormats();
    const QString dir = testsupport::freshDir(QStringLiteral("dib"));
    // A plain 3x2 24-bit BMP saved to bytes and written under .rle and .DIB; both extensions, in
    // either case, load it as TBitmap.
    TBitmap b(3, 2, pf24bit);
    const QByteArray bmp = b.SaveToData();
    for (const char* ext : {"rle", "DIB"}) {
        const QString path = dir + QStringLiteral("/p.") + QString::fromLatin1(ext);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmp);
        f.close();
        TPicture picture;
        picture.LoadFromFile(path);
        EXPECT_EQ(picture.Graphic()->ClassName(), "TBitmap");
        EXPECT_EQ(picture.Width(), 3);
    }
}

TEST(PictureFormats, ForeignContentGivesTheReadersMessage)
{
    InitPictureFormats();
    const QString dir = testsupport::freshDir(QStringLiteral("foreign"));
    struct {
        const char* ext;
        const char* message;
    } cases[] = {{"tif", "Invalid TIFF file."}, {"pcx", "Not a PCX or SCR file."}, {"tga", "Targa: invalid image"}};
    // Each file holds 840 bytes of text, and TIFF, PCX and Targa must each reject it with their
    // own format message rather than a read error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const QString path = dir + QStringLiteral("/x.") + QString::fromLatin1(c.ext);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Longer than any header, so that it is foreign content, not a file cut short.
        for (int i = 0; i < 20; ++i)
            f.write("this is plain text, not a picture at all. ");
        f.close();
        TPicture picture;
        // Only EInvalidGraphic is caught; any other exception escapes and fails the test, and a
        // load that returns normally is reported.
        try {
            picture.LoadFromFile(path);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed load leaves the picture empty.
        EXPECT_TRUE(picture.Empty());
    }
}

TEST(PictureHelpers, ByteOrder)
{
    // SwapWordArray takes a count of 16-bit words and SwapDWordArray a count of 32-bit words, each
    // reversed in place.
    uint8_t w[4] = {1, 2, 3, 4};
    SwapWordArray(w, 2);
    EXPECT_EQ(std::memcmp(w, "\2\1\4\3", 4), 0);
    uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapDWordArray(d, 2);
    EXPECT_EQ(std::memcmp(d, "\4\3\2\1\10\7\6\5", 8), 0);
    EXPECT_EQ(SwapDWord(0x11223344u), 0x44332211u);
}

TEST(PictureHelpers, RowConverters)
{
    // Converters take a sample count (pixels times channels) and the bits per sample, and write
    // 8-bit BGR or BGRA. So 6 samples are two 8-bit RGB pixels and 3 samples are one 16-bit pixel.
    uint8_t out[12];
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ConvertRGBRow(rgb, out, 8, 6);
    EXPECT_EQ(std::memcmp(out, "\3\2\1\6\5\4", 6), 0);
    // 16-bit samples keep their high byte, truncated: 0x22FF gives 0x22 and 0x3380 gives 0x33.
    const uint16_t rgb16[3] = {0x1100, 0x22FF, 0x3380};
    ConvertRGBRow(rgb16, out, 16, 3);
    EXPECT_EQ(std::memcmp(out, "\x33\x22\x11", 3), 0);
    const uint8_t rgba[4] = {1, 2, 3, 4};
    ConvertRGBARow(rgba, out, 8, 4);
    EXPECT_EQ(std::memcmp(out, "\3\2\1\4", 4), 0);
    const uint16_t grey[2] = {0xAB12, 0x0100};
    ConvertGray16To8(grey, out, 16, 2);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 1);
    const uint8_t r[2] = {10, 11}, g[2] = {20, 21}, b[2] = {30, 31};
    // Planar input takes one pointer per channel, and the output reverses them to B, G, R, so 10,
    // 20, 30 becomes 30, 20, 10.
    const void* planes[3] = {r, g, b};
    ConvertRGBPlanarRow(planes, out, 8, 6);
    EXPECT_EQ(std::memcmp(out, "\x1e\x14\x0a\x1f\x15\x0b", 6), 0);
}

TEST(PictureHelpers, RGBRowsOfEveryLengthAndPlace)
{
    // Rows swap sixteen pixels at a time and the rest one by one; stored past the caches, they
    // start on a 16-byte boundary after a few pixels one by one. Every length up to a few blocks,
    // at every place in memory, both ways: each pixel swapped, no byte past the row touched.
    std::vector<uint8_t> source(3 * 70 + 16);
    // Source bytes follow 37 * i + 11 mod 256, so neighbouring bytes differ and a swapped or
    // shifted channel shows up.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + 11);
    // Output starts on a 16-byte boundary, with room for the longest row at the largest offset
    // plus slack that must stay 0xEE.
    alignas(16) uint8_t out[3 * 70 + 48];
    for (const bool bypassCache : {false, true}) {
        for (int offset = 0; offset < 16; ++offset) {
            for (int pixels = 0; pixels <= 70; ++pixels) {
                SCOPED_TRACE(testing::Message() << bypassCache << " " << offset << " " << pixels);
                std::memset(out, 0xEE, sizeof out);
                // Source and destination share the offset, so offsets 0 to 15 put the row at every
                // position relative to a 16-byte boundary; 3 * pixels is the sample count.
                ConvertRGBRow(source.data() + offset, out + offset, 8, 3 * pixels, bypassCache);
                for (int p = 0; p < pixels; ++p)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(out[offset + 3 * p + c], source[size_t(offset + 3 * p + 2 - c)]) << p;
                for (size_t i = size_t(offset + 3 * pixels); i < sizeof out; ++i)
                    ASSERT_EQ(out[i], 0xEE) << i;
                for (int i = 0; i < offset; ++i)
                    ASSERT_EQ(out[i], 0xEE) << i;
            }
        }
    }
}

TEST(PictureHelpers, PlanesInterleaveAtEveryLength)
{
    // Sixteen pixels at a time and the rest one by one, three channels and four, from rows a
    // stride apart: every pixel in its place, nothing written past the row.
    std::vector<uint8_t> planes(4 * 80);
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = uint8_t(i * 29 + 3);
    for (const int channels : {3, 4}) {
        for (size_t width = 0; width <= 70; ++width) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << width << " pixels");
            std::vector<uint8_t> out(4 * 70 + 16, 0xEE);
            // Width is in pixels here, not samples. The output is B, G, R from planes 2, 1 and 0,
            // with plane 3 as the fourth byte when there are four channels.
            InterleavePlaneRows(planes.data(), 80, width, channels, out.data());
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = out.data() + channels * x;
                ASSERT_EQ(p[0], planes[2 * 80 + x]) << x;
                ASSERT_EQ(p[1], planes[80 + x]) << x;
                ASSERT_EQ(p[2], planes[x]) << x;
                if (channels == 4) {
                    ASSERT_EQ(p[3], planes[3 * 80 + x]) << x;
                }
            }
            for (size_t i = channels * width; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xEE) << i;
        }
    }
    const uint8_t r[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Plane pointers sit one byte apart over the same array, and 18 pixels are one 16-pixel block
    // plus two single pixels. The last pixel reads red r[17] = 18, green r[18] = 19 and blue r[19]
    // = 20.
    const void* rgb[3] = {r, r + 1, r + 2};
    uint8_t bgr[3 * 18];
    ConvertRGBPlanarRow(rgb, bgr, 8, 3 * 18);
    EXPECT_EQ(bgr[3 * 17], 20);
    EXPECT_EQ(bgr[3 * 17 + 2], 18);
}

TEST(PictureHelpers, CMYKAndLabEnds)
{
    uint8_t out[6];
    const uint8_t cmyk[8] = {10, 200, 30, 255, 0, 0, 0, 0};
    // Two CMYK pixels in 8 samples: the first has K 255 and comes out black whatever C, M and Y
    // are, and the second, all zero, is white.
    ConvertCMYKRow(cmyk, out, 8, 8);
    EXPECT_EQ(std::memcmp(out, "\0\0\0\xff\xff\xff", 6), 0);   // K 255 black, nothing white
    const uint8_t planesData[4][1] = {{0}, {0}, {255}, {0}};
    const void* planes[4] = {planesData[0], planesData[1], planesData[2], planesData[3]};
    // C 0, M 0, Y 255, K 0 gives BGR 0, 255, 255.
    ConvertCMYKPlanarRow(planes, out, 8, 4);
    EXPECT_EQ(std::memcmp(out, "\0\xff\xff", 3), 0);   // full yellow
    const uint8_t lab[6] = {255, 0, 0, 0, 0, 0};
    // Lab with L 255 and a, b bytes of 0 gives white; all zero gives black.
    ConvertLabRow(lab, out, 8, 6);
    EXPECT_EQ(std::memcmp(out, "\xff\xff\xff\0\0\0", 6), 0);
    // MulDiv rounds halves away from zero: 3 * 1 / 2 = 1.5 gives 2, and -1.5 gives -2.
    EXPECT_EQ(MulDiv(10, 255, 255), 10);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
}

TEST(PictureHelpers, PredictorsRebuildRamps)
{
    // Constant differences of an RGB row rebuild the ramp modulo 256.
    uint8_t row[12] = {250, 0, 5, 10, 1, 2, 10, 1, 2, 10, 1, 2};
    // The count is the pixels after the first, and each byte gains the byte one pixel back, mod
    // 256. So 250 + 10 = 260 becomes 4, then 14 and 24, while the other channels go 0, 1, 2, 3 and
    // 5, 7, 9, 11.
    UndoPredictor3(row, 3);
    const uint8_t want[12] = {250, 0, 5, 4, 1, 7, 14, 2, 9, 24, 3, 11};
    EXPECT_EQ(std::memcmp(row, want, 12), 0);
    uint8_t one[4] = {1, 1, 1, 1};
    // One-byte pixels: 3 steps turn 1, 1, 1, 1 into 1, 2, 3, 4.
    UndoPredictor1(one, 3);
    EXPECT_EQ(std::memcmp(one, "\1\2\3\4", 4), 0);
    uint8_t four[8] = {1, 2, 3, 4, 1, 1, 1, 1};
    // Four-byte pixels: one step adds 1, 2, 3, 4 to the second pixel's 1s.
    UndoPredictor4(four, 1);
    EXPECT_EQ(std::memcmp(four, "\1\2\3\4\2\3\4\5", 8), 0);
}

// A picture whose file holds it whole but that has more pixels than a picture may have is called
// too large, in the same words whatever reader reads it (not a damaged file of its format); with
// the limit at its size it loads.
TEST(PictureFormats, APictureOverThePixelLimitIsCalledTooLarge)
{
    using readertest::Fixture;
    InitPictureFormats();
    const QString dir = testsupport::freshDir(QStringLiteral("too-large"));
    // Reads a file from the fixtures' pictures directory; a failure to open is reported by the
    // EXPECT.
    const auto picture = [](const char* name) {
        QFile f(testsupport::fixture(QStringLiteral("pictures/") + QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    // Files for each reader, hand-built CUT, Autodesk and PCD files, and JPEG and BMP pictures.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"plain.gif", Fixture(QStringLiteral("gif_plain.gif"))},
        {"interlaced.gif", Fixture(QStringLiteral("gif_interlaced.gif"))},
        {"rgb24.pcx", Fixture(QStringLiteral("pcx_rgb24.pcx"))},
        {"pal8.pcx", Fixture(QStringLiteral("pcx_pal8.pcx"))},
        {"raw.ppm", Fixture(QStringLiteral("pnm_raw.ppm"))},
        {"plain.pgm", Fixture(QStringLiteral("pnm_plain.pgm"))},
        {"raw.pbm", Fixture(QStringLiteral("pnm_raw.pbm"))},
        {"rgb.psd", Fixture(QStringLiteral("psd_rgb_rle.psd"))},
        {"grey.psd", Fixture(QStringLiteral("psd_grey_raw.psd"))},
        {"matte.rla", Fixture(QStringLiteral("rla_matte.rla"))},
        {"rgb.sgi", Fixture(QStringLiteral("sgi_rgb8_rle.sgi"))},
        {"grey.bw", Fixture(QStringLiteral("sgi_grey8_raw.bw"))},
        {"rgb.tga", Fixture(QStringLiteral("tga_rgb24_rle_top.tga"))},
        {"pal.tga", Fixture(QStringLiteral("tga_pal8_raw.tga"))},
        {"rgb.tif", Fixture(QStringLiteral("tiff_rgb_lzw.tif"))},
        {"tiled.tif", Fixture(QStringLiteral("tiff_rgb_tiled.tif"))},
        {"ycbcr.tif", Fixture(QStringLiteral("tiff_ycbcr_2x2.tif"))},
        {"halo.cut", readertest::CUTFile(4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}})},
        {"old.pic", readertest::AutodeskFile(5, 3)},
        {"pack.pcd", readertest::PCDFile(0)},
        {"quadrants.jpg", picture("quadrants.jpg")},
        {"rle8.bmp", picture("quadrants_rle8.bmp")},
        {"plain.bmp", TBitmap(5, 4, pf24bit).SaveToData()},
    };
    // Restores the limit in force before the test when the scope ends, even when an ASSERT returns
    // early.
    struct Limit {
        const int64_t saved = GraphicPixelLimit();
        ~Limit() { SetGraphicPixelLimit(saved); }
    } limit;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::writeFile(dir, QString::fromLatin1(c.name), c.bytes);
        // Each case starts from the saved limit, so the whole picture loads and gives its true
        // size.
        SetGraphicPixelLimit(limit.saved);
        TPicture whole;
        ASSERT_NO_THROW(whole.LoadFromFile(path));
        const int64_t w = whole.Width(), h = whole.Height();
        // At least two pixels, so the lowered limit w * h - 1 stays positive.
        ASSERT_GT(w * h, 1);
        // One pixel under the picture's size must fail with the shared message; a 5x4 bitmap at
        // limit 19 reads "5 by 4 pixels, more than the 19 pixels".
        SetGraphicPixelLimit(w * h - 1);
        QString message;
        try {
            TPicture over;
            over.LoadFromFile(path);
        } catch (const std::exception& e) {
            // A load that does not throw leaves the message empty and fails the comparison.
            message = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(message,
                  QStringLiteral("This picture is too large: %1 by %2 pixels, more than the %3 pixels a "
                                 "picture may have.")
                      .arg(w)
                      .arg(h)
                      .arg(w * h - 1));
        // A limit equal to w * h is allowed, so the picture loads at its full width.
        SetGraphicPixelLimit(w * h);
        TPicture at;
        EXPECT_NO_THROW(at.LoadFromFile(path));
        EXPECT_EQ(at.Width(), w);
    }
}
