// What the reader classes share as bitmaps: the state a failed load leaves, and the alpha of
// 32-bit pictures kept through the bitmap and its writers while drawing stays opaque.
#include "imageformats/gif_graphic.h"
#include "imageformats/pcd_graphic.h"
#include "imageformats/pcx_graphic.h"
#include "imageformats/ppm_graphic.h"
#include "imageformats/psd_graphic.h"
#include "imageformats/rla_graphic.h"
#include "imageformats/sgi_graphic.h"
#include "imageformats/targa_graphic.h"
#include "imageformats/tiff_graphic.h"
#include "platform/graphics.h"
#include "reader_test_util.h"

#include <QBuffer>
#include <QPainter>
#include <functional>
#include <memory>

using namespace readertest;

namespace {

void LoadBytes(TBitmap& bitmap, QByteArray bytes)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    bitmap.LoadFromStream(device);
}

// A Photo-CD pack of the smallest resolution, all samples 0.
QByteArray SmallPCD(bool signature)
{
    QByteArray b(194636, '\0');
    b.replace(2048, 7, signature ? "PCD_IPI" : "PCD_XXX");
    return b;
}

QByteArray TinyCUT()
{
    // 2 x 1: one literal packet of two pixels, then the row's end.
    return QByteArray("\x02\x00\x01\x00\x00\x00\x05\x00\x02\x07\x09\x00", 12);
}

QByteArray TinyAutodesk(bool identifier)
{
    QByteArray b(2 + 30 + 768 + 1, '\x01');
    b[0] = char(0x19);
    b[1] = char(identifier ? 0x91 : 0x92);
    PutLE16(b, 2, 1);
    PutLE16(b, 4, 1);
    return b;
}

QByteArray WithByte(QByteArray b, int at, char value)
{
    b[at] = value;
    return b;
}

// The pixels of a 32-bit bitmap as its scan lines hold them, alpha as the fourth byte.
QImage FourBytes(const TBitmap& bitmap)
{
    QImage img(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += 4)
            img.setPixel(x, y, qRgba(p[2], p[1], p[0], p[3]));
    }
    return img;
}

} // namespace

TEST(ReaderClasses, FailedLoadEmptiesTheBitmapOrKeepsIt)
{
    // The TIFF, PCX, Photo-CD, portable map, CUT, GIF, RLA and SGI readers start from an empty
    // bitmap, so a failure leaves it empty; the Targa, Photoshop and Autodesk readers do not,
    // and a failure keeps the picture they had.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TBitmap>()> make;
        QByteArray good, bad;
        bool empties;
    };
    const Case cases[] = {
        {"TIFF", [] { return std::make_unique<TTIFFGraphic>(); }, Fixture("tiff_rgb_le.tif"),
         WithByte(Fixture("tiff_rgb_le.tif"), 2, 43), true},
        {"PCX", [] { return std::make_unique<TPCXGraphic>(); }, Fixture("pcx_rgb24.pcx"),
         WithByte(Fixture("pcx_rgb24.pcx"), 0, 11), true},
        {"Photo-CD",
         [] {
             auto g = std::make_unique<TPCDGraphic>();
             g->ResolutionIndex = 0;
             return g;
         },
         SmallPCD(true), SmallPCD(false), true},
        {"portable map", [] { return std::make_unique<TPPMGraphic>(); }, Fixture("pnm_raw.ppm"),
         WithByte(Fixture("pnm_raw.ppm"), 0, 'X'), true},
        {"CUT", [] { return std::make_unique<TCUTGraphic>(); }, TinyCUT(), TinyCUT().left(3), true},
        {"GIF", [] { return std::make_unique<TGIFGraphic>(); }, Fixture("gif_plain.gif"),
         WithByte(Fixture("gif_plain.gif"), 2, 'X'), true},
        {"RLA", [] { return std::make_unique<TRLAGraphic>(); }, Fixture("rla_matte.rla"),
         WithByte(Fixture("rla_matte.rla"), 21, 2), true},
        {"SGI", [] { return std::make_unique<TSGIGraphic>(); }, Fixture("sgi_rgb8_rle.sgi"),
         WithByte(Fixture("sgi_rgb8_rle.sgi"), 1, 0), true},
        {"Targa", [] { return std::make_unique<TTargaGraphic>(); }, Fixture("tga_rgb24_rle_top.tga"),
         WithByte(Fixture("tga_rgb24_rle_top.tga"), 16, 12), false},
        {"Photoshop", [] { return std::make_unique<TPSDGraphic>(); }, Fixture("psd_rgb_raw.psd"),
         WithByte(Fixture("psd_rgb_raw.psd"), 0, '9'), false},
        {"Autodesk", [] { return std::make_unique<TAutodeskGraphic>(); }, TinyAutodesk(true),
         TinyAutodesk(false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TBitmap> bitmap = c.make();
        LoadBytes(*bitmap, c.good);
        ASSERT_FALSE(bitmap->Empty());
        const QImage before = bitmap->image().copy();
        EXPECT_THROW(LoadBytes(*bitmap, c.bad), EInvalidGraphic);
        EXPECT_EQ(bitmap->Empty(), c.empties);
        if (!c.empties) {
            EXPECT_EQ(bitmap->image(), before);
        }
    }
}

TEST(ReaderClasses, AlphaStaysTheFourthByteThroughTheBitmapAndItsWriters)
{
    // 32-bit pictures keep their alpha as the fourth byte of each pixel, as read (associated
    // alpha too: its colours as stored), and the writers that store it write it back; the
    // picture is drawn and handed out opaque, as before.
    struct Case {
        const char* file;
        std::function<std::unique_ptr<TBitmap>()> make;
    };
    const Case cases[] = {
        {"tga_rgba32_rle.tga", [] { return std::make_unique<TTargaGraphic>(); }},
        {"tga_rgba32_raw_top.tga", [] { return std::make_unique<TTargaGraphic>(); }},
        {"tiff_rgba.tif", [] { return std::make_unique<TTIFFGraphic>(); }},
        {"tiff_rgba_assoc.tif", [] { return std::make_unique<TTIFFGraphic>(); }},
        {"sgi_rgba8_rle.rgba", [] { return std::make_unique<TSGIGraphic>(); }},
        {"rla_matte.rla", [] { return std::make_unique<TRLAGraphic>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage want = ReferencePAM(QString::fromLatin1(c.file));
        const std::unique_ptr<TBitmap> bitmap = c.make();
        LoadBytes(*bitmap, Fixture(QString::fromLatin1(c.file)));
        ASSERT_EQ(bitmap->PixelFormat(), pf32bit);
        const QImage read = FourBytes(*bitmap);
        EXPECT_TRUE(SamePixels(read, want));
        EXPECT_TRUE(SameAlpha(read, want));

        // Handed out and drawn opaque: the colours as they are, on a screen, a page or a bitmap.
        const QImage shown = bitmap->ToImage();
        EXPECT_TRUE(SamePixels(shown, want));
        EXPECT_TRUE(SameAlpha(shown, want.convertToFormat(QImage::Format_RGB32)));
        TBitmap page(want.width(), want.height(), pf24bit);
        page.Canvas()->Draw(0, 0, bitmap.get());
        EXPECT_TRUE(SamePixels(page.image(), want));
        QImage screen(want.size(), QImage::Format_ARGB32_Premultiplied);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            TCanvas canvas(&painter);
            canvas.StretchDraw(TRect(0, 0, want.width(), want.height()), bitmap.get());
        }
        EXPECT_TRUE(SamePixels(screen, want));
        EXPECT_TRUE(SameAlpha(screen, want.convertToFormat(QImage::Format_RGB32)));

        // Written as Targa (both ways) and as a Windows bitmap, and read back.
        for (const bool compressed : {false, true}) {
            TTargaGraphic targa;
            targa.Assign(*bitmap);
            QByteArray file;
            QBuffer out(&file);
            out.open(QIODevice::WriteOnly);
            targa.SaveToStream(out, compressed);
            TTargaGraphic back;
            LoadBytes(back, file);
            EXPECT_EQ(FourBytes(back), read) << (compressed ? "run-length" : "raw");
        }
        TBitmap bmp;
        bmp.LoadFromData(bitmap->SaveToData());
        EXPECT_EQ(FourBytes(bmp), read);
    }
}
