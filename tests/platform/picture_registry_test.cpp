// The picture class and its file-format registry.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include "platform/picture.h"
#include "support/test_support.h"

namespace {

// Removes any earlier copy first, because QFile::copy does not overwrite an existing file. The
// returned path lets each case choose its own extension and letter case for the same fixture.
QString CopyFixture(const QString& fixture, const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(testsupport::fixture(fixture), path));
    return path;
}

// A reader of the kind image-format units register: a bitmap that reads its own files.
class TTestGraphic : public TBitmap {
public:
    QString ClassName() const override { return QStringLiteral("TTestGraphic"); }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TTestGraphic>(*this); }
    // Accepts only data that begins with "TST" and throws EInvalidGraphic otherwise. On success it
    // sets a fixed 7 by 5 size, and the registration test checks width 7 to tell this reader apart
    // from the built-in bitmap reader.
    void LoadFromStream(QIODevice& stream) override
    {
        // readAll takes the whole stream, so the complete file is held in memory before the
        // three-byte check.
        const QByteArray d = stream.readAll();
        if (!d.startsWith("TST"))
            throw EInvalidGraphic("Not a test picture.");
        SetSize(7, 5);
    }
};

} // namespace

TEST(PictureRegistry, UnregisteredExtensionIsRefusedWithTheRegistryText)
{
    const QString dir = testsupport::freshDir(QStringLiteral("unregistered"));
    // A real PNG: no Qt plug-in may read it behind the registry's back.
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString png = dir + QStringLiteral("/red.png");
    ASSERT_TRUE(img.save(png, "PNG"));

    // The picture holds a 3 by 3 bitmap before the failed load, so the width check after it proves
    // the picture was left as it was.
    TPicture pic;
    TBitmap keep(3, 3);
    pic.Assign(&keep);
    try {
        pic.LoadFromFile(png);
        FAIL() << "a .png was loaded";
    } catch (const EInvalidGraphic& e) {
        // The message gives the extension with its dot, exactly as it is spelt in the file name.
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown picture file extension (.png)"));
    }
    EXPECT_EQ(pic.Width(), 3); // unchanged
    ASSERT_NE(pic.Graphic(), nullptr);

    // The content does not matter here, because the extension is checked first. A name without any
    // dot gives a bare "." in the message.
    const QString bare = testsupport::writeFile(dir, QStringLiteral("noextension"), QByteArray("BM"));
    try {
        pic.LoadFromFile(bare);
        FAIL() << "a file without extension was loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown picture file extension (.)"));
    }
}

// Each case copies a fixture under a mixed-case name. The chosen class must depend on the
// extension alone, compared without case, so ".JpEg" and ".JPG" both pick the JPEG class.
TEST(PictureRegistry, ExtensionPicksTheClassWithoutCase)
{
    const QString dir = testsupport::freshDir(QStringLiteral("case"));
    struct Case {
        QString fixture, name, className;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("pictures/quadrants.jpg"), QStringLiteral("a.JPG"), QStringLiteral("TJPEGImage")},
        {QStringLiteral("pictures/quadrants.jpg"), QStringLiteral("b.JpEg"), QStringLiteral("TJPEGImage")},
        {QStringLiteral("pictures/quadrants_rle8.bmp"), QStringLiteral("c.Bmp"), QStringLiteral("TBitmap")},
        {QStringLiteral("pictures/small.ico"), QStringLiteral("d.ICO"), QStringLiteral("TIcon")},
    };
    for (const Case& c : cases) {
        // A fresh picture for each case, so a graphic left over from an earlier case cannot pass
        // for the right one.
        TPicture pic;
        pic.LoadFromFile(CopyFixture(c.fixture, dir, c.name));
        ASSERT_NE(pic.Graphic(), nullptr) << c.name.toStdString();
        EXPECT_EQ(pic.Graphic()->ClassName(), c.className) << c.name.toStdString();
        EXPECT_FALSE(pic.Empty());
    }
}

// Only plain files are read: a FIFO without a writer, a device that never ends or a folder
// named like a picture is refused at once, and the picture stays as it was.
TEST(PictureRegistry, WhatIsNoPlainFileIsRefusedWithoutReading)
{
    const QString dir = testsupport::freshDir(QStringLiteral("not_plain"));
    QStringList paths = testsupport::NoPlainFiles(dir, QStringLiteral(".bmp"));
    // The folder carries a registered extension, so only the plain-file check can refuse it, not
    // the extension check.
    paths << dir + QStringLiteral("/folder.jpg");
    ASSERT_TRUE(QDir().mkpath(paths.last()));
    for (const QString& path : paths) {
        // An absent outcome is reported as the path having been read. A load that blocks on a FIFO
        // or device therefore fails the test instead of hanging it.
        const std::optional<QString> outcome = testsupport::ResultUnlessHung([path] {
            TPicture pic;
            TBitmap keep(3, 3);
            pic.Assign(&keep);
            try {
                pic.LoadFromFile(path);
            } catch (const EInvalidGraphic& e) {
                // The message is returned only if the width is still 3. A refusal that
                // nevertheless changed the picture shows up as a different text.
                return pic.Width() == 3 ? e.Message() : QStringLiteral("picture changed");
            }
            return QStringLiteral("loaded");
        });
        ASSERT_TRUE(outcome) << path.toStdString() << " was read";
        // Every path has a registered extension, so each refusal must be the "Cannot open file"
        // kind, not the unknown-extension one.
        EXPECT_TRUE(outcome->startsWith(QStringLiteral("Cannot open file"))) << outcome->toStdString();
    }
}

TEST(PictureRegistry, ADamagedFileLeavesThePictureAsItWas)
{
    const QString dir = testsupport::freshDir(QStringLiteral("damaged"));
    TPicture pic;
    // A good JPEG is loaded first. Every later failure must leave this JPEG, with its width of 32,
    // in place.
    pic.LoadFromFile(CopyFixture(QStringLiteral("pictures/quadrants.jpg"), dir, QStringLiteral("good.jpg")));
    for (const QString& name : {QStringLiteral("bad.jpg"), QStringLiteral("bad.bmp"), QStringLiteral("bad.ico")}) {
        // The same damaged bytes are written under three extensions, so each built-in reader in
        // turn must throw on them.
        const QString path =
            testsupport::writeFile(dir, name, QByteArray("\xFF\xD8\xFF\xE0 garbage BM garbage", 24));
        EXPECT_THROW(pic.LoadFromFile(path), EInvalidGraphic) << name.toStdString();
        EXPECT_EQ(pic.Graphic()->ClassName(), QStringLiteral("TJPEGImage"));
        EXPECT_EQ(pic.Width(), 32);
    }
    // A missing file also throws EInvalidGraphic rather than some other exception, and the picture
    // keeps its width.
    EXPECT_THROW(pic.LoadFromFile(dir + QStringLiteral("/missing.bmp")), EInvalidGraphic);
    EXPECT_EQ(pic.Width(), 32);
}

TEST(PictureRegistry, RegisteredReadersAreUsedListedAndRemoved)
{
    const QString dir = testsupport::freshDir(QStringLiteral("registered"));
    // The extension is registered without a dot, yet FindFormat finds it given with a dot and in
    // upper case.
    TPicture::RegisterFileFormat<TTestGraphic>(QStringLiteral("tst"), QStringLiteral("Test pictures"));
    const TFileFormat* f = TPicture::FindFormat(QStringLiteral(".TST"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ClassName, QStringLiteral("TTestGraphic"));

    TPicture pic;
    // The mixed-case ".Tst" still selects the test reader. Its "TST" content passes the reader's
    // check and sets width 7.
    pic.LoadFromFile(testsupport::writeFile(dir, QStringLiteral("x.Tst"), QByteArray("TST")));
    ASSERT_NE(dynamic_cast<TTestGraphic*>(pic.Graphic()), nullptr);
    EXPECT_EQ(pic.Width(), 7);
    // Content that fails the reader's check throws and keeps the width of 7 from the earlier load.
    EXPECT_THROW(pic.LoadFromFile(testsupport::writeFile(dir, QStringLiteral("y.tst"), QByteArray("XXX"))),
                 EInvalidGraphic);
    EXPECT_EQ(pic.Width(), 7);
    // Component streams find the class by name.
    EXPECT_NE(TPicture::CreateGraphic(QStringLiteral("TTestGraphic")), nullptr);
    EXPECT_NE(TPicture::CreateGraphic(QStringLiteral("TBitmap")), nullptr);
    // An unknown class name gives nullptr rather than throwing.
    EXPECT_EQ(TPicture::CreateGraphic(QStringLiteral("TNoSuchGraphic")), nullptr);

    // The filter is '|'-separated. A registered format appears in the leading combined mask list
    // and also as its own "description (*.ext)|*.ext" pair.
    const QString filter = GraphicFilter();
    EXPECT_TRUE(filter.contains(QStringLiteral("*.tst")));
    EXPECT_TRUE(filter.contains(QStringLiteral("|Test pictures (*.tst)|*.tst")));
    // Filtering by TBitmap still lists the test format, because TTestGraphic derives from TBitmap.
    EXPECT_TRUE(GraphicFilter(QStringLiteral("TBitmap")).contains(QStringLiteral("*.tst")));

    // Unregistering removes the format from lookup, from the filter and from loading: the same
    // file that loaded earlier now throws.
    TPicture::UnregisterGraphicClass<TTestGraphic>();
    EXPECT_EQ(TPicture::FindFormat(QStringLiteral("tst")), nullptr);
    EXPECT_FALSE(GraphicFilter().contains(QStringLiteral("tst")));
    EXPECT_THROW(pic.LoadFromFile(dir + QStringLiteral("/x.Tst")), EInvalidGraphic);
}

TEST(PictureRegistry, FilterTextForTheBuiltInFormats)
{
    const QString filter = GraphicFilter();
    // The combined entry lists the built-in masks in the same order as the pairs that follow.
    EXPECT_TRUE(filter.startsWith(QStringLiteral("All (*.bmp;*.ico;*.jpg;*.jpeg")));
    EXPECT_TRUE(filter.contains(QStringLiteral(
        "|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg")));
    // The "All" entry lists exactly the masks of the entries that follow.
    const QStringList parts = filter.split(QLatin1Char('|'));
    ASSERT_GE(parts.size(), 4);
    QStringList masks;
    // Parts alternate between description and mask. Indexes 0 and 1 are the "All" pair, so the
    // masks sit at odd indexes from 3 on: parts[3] is "*.bmp" and parts[5] is "*.ico".
    for (int i = 3; i < parts.size(); i += 2)
        masks << parts[i];
    EXPECT_EQ(parts[1], masks.join(QLatin1Char(';')));
    EXPECT_EQ(parts[0], QStringLiteral("All (%1)").arg(parts[1]));

    const QString bitmaps = GraphicFilter(QStringLiteral("TBitmap"));
    EXPECT_TRUE(bitmaps.contains(QStringLiteral("Bitmaps (*.bmp)")));
    EXPECT_FALSE(bitmaps.contains(QStringLiteral("*.jpg")));
    EXPECT_EQ(GraphicExtension(QStringLiteral("TBitmap")), QStringLiteral("bmp"));
    // A class with no registered format of its own, here the base TGraphic, gives an empty
    // extension.
    EXPECT_EQ(GraphicExtension(QStringLiteral("TGraphic")), QString());
}

TEST(PictureRegistry, IconKeepsItsMaskAsTransparency)
{
    TIcon icon;
    icon.LoadFromFile(testsupport::fixture(QStringLiteral("pictures/small.ico")));
    ASSERT_EQ(icon.Width(), 16);
    // ToImage turns the icon's mask into the alpha channel: masked-out pixels get alpha 0 and the
    // rest get 255.
    const QImage img = icon.ToImage();
    EXPECT_EQ(qAlpha(img.pixel(2, 12)), 0);   // the clear lower-left quarter
    EXPECT_EQ(qAlpha(img.pixel(12, 12)), 255);
    // ANDing with 0xFFFFFF drops the alpha byte, so only the RGB colour is compared.
    EXPECT_EQ(img.pixel(2, 2) & 0xFFFFFF, 0x0000FFu); // blue corner
    EXPECT_EQ(img.pixel(12, 2) & 0xFFFFFF, 0xFF0000u); // red
    // Drawn, the clear part leaves the canvas alone.
    TBitmap b(16, 16, pf24bit);
    // The lime fill lies under the icon and must show through wherever the icon's mask is clear.
    b.Canvas()->Brush.Color = clLime;
    b.Canvas()->FillRect(TRect(0, 0, 16, 16));
    b.Canvas()->Draw(0, 0, &icon);
    EXPECT_EQ(b.Canvas()->Pixel(2, 12), clLime);
    EXPECT_EQ(b.Canvas()->Pixel(12, 12), clRed);

    // Each byte string is damaged icon data, starting from empty and breaking off at a different
    // point. LoadFromData must throw EInvalidGraphic for every one.
    const std::vector<QByteArray> damaged = {
        QByteArray(), QByteArray("\0\0\1\0\0\0", 6), QByteArray("\0\0\1\0\1\0", 6),
        QByteArray("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x68\4\0\0\xFF\xFF\0\0", 22)};
    for (const QByteArray& d : damaged) {
        // A fresh icon for each case, so an earlier successful load cannot hide a failure.
        TIcon i;
        EXPECT_THROW(i.LoadFromData(d), EInvalidGraphic);
    }
}

TEST(PictureRegistry, CopiesAreDeep)
{
    TPicture a;
    TBitmap b(2, 2);
    a.Assign(&b);
    // The copy constructor must duplicate the graphic. Painting red into the copy leaves the
    // original's pixel white, the colour a new bitmap starts with.
    TPicture c(a);
    static_cast<TBitmap*>(c.Graphic())->Canvas()->SetPixel(0, 0, clRed);
    EXPECT_EQ(static_cast<TBitmap*>(a.Graphic())->Canvas()->Pixel(0, 0), clWhite);
    // Bitmap() replaces another class by an empty bitmap.
    TPicture j;
    // SetGraphic takes ownership of the JPEG through the unique_ptr.
    j.SetGraphic(std::make_unique<TJPEGImage>());
    EXPECT_TRUE(j.Bitmap()->Empty());
}
