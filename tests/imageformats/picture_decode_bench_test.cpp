// bench/picture_decode must describe and dump the pixels of every kind of graphic the picture
// registry gives, not only bitmaps (a JPEG once showed as "0x0 (TBitmap)" with an empty dump).
#include "imageformats/picture_formats.h"
#include "platform/picture.h"
#include "reader_test_util.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace readertest;

namespace {

// The benchmark executable, found relative to the test binaries' directory.
QString BenchProgram()
{
    return QDir(QStringLiteral(KORVANE_BIN_DIR)).absoluteFilePath(QStringLiteral("../bench/picture_decode"));
}

// Names with a slash are taken from the fixtures root, others through FixturePath.
QString PicturePath(const QString& name)
{
    return name.contains(QLatin1Char('/')) ? QStringLiteral(KORVANE_FIXTURES_DIR "/") + name : FixturePath(name);
}

}   // namespace

TEST(PictureDecodeBench, ReportsAndDumpsEveryKindOfGraphic)
{
    // Fails rather than skips when the benchmark has not been built.
    ASSERT_TRUE(QFileInfo(BenchProgram()).isExecutable()) << "benchmarks not built";
    InitPictureFormats();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char* files[] = {"pictures/quadrants.jpg", "pictures/small.ico",  "pictures/quadrants_rle8.bmp",
                           "tiff_rgb_tiled.tif",     "tga_pal8_mapfirst.tga", "gif_plain.gif",
                           "pcx_pal4.pcx",           "pnm_raw.pbm",          "psd_cmyk_rle.psd",
                           "sgi_rgba8_rle.rgba"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        const QString path = PicturePath(QString::fromLatin1(f));
        TPicture picture;
        picture.LoadFromFile(path);
        ASSERT_FALSE(picture.Empty());

        const QString dump = dir.filePath(QStringLiteral("dump.ppm"));
        QProcess bench;
        // The benchmark runs once on the file and dumps its pixels; a nonzero exit shows its
        // standard error in the failure.
        bench.start(BenchProgram(), {path, QStringLiteral("--dump"), dump, QStringLiteral("--repeat"), QStringLiteral("1")});
        ASSERT_TRUE(bench.waitForFinished(60000));
        ASSERT_EQ(bench.exitCode(), 0) << bench.readAllStandardError().toStdString();
        const QString line = QString::fromLocal8Bit(bench.readAllStandardOutput());
        // The report must show the size as ": WxH " and the graphic's class in parentheses, both
        // matching what TPicture loaded in this process.
        EXPECT_TRUE(line.contains(QStringLiteral(": %1x%2 ").arg(picture.Width()).arg(picture.Height())))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("(%1)").arg(picture.Graphic()->ClassName()))) << line.toStdString();

        // A 32-bit bitmap as a PAM with its fourth byte as the alpha, others as a PPM.
        QFile dumpFile(dump);
        ASSERT_TRUE(dumpFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = dumpFile.readAll();
        const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic());
        if (bitmap && bitmap->PixelFormat() == pf32bit) {
            const QImage dumped = ReadPAM(bytes);
            ASSERT_FALSE(dumped.isNull());
            EXPECT_TRUE(SamePixels(dumped, picture.Graphic()->ToImage()));
            // Each dumped alpha must equal byte 4 * x + 3 of scan line y, so it is checked against
            // the bitmap's own bytes, not the converted image.
            for (int y = 0; y < dumped.height(); ++y)
                for (int x = 0; x < dumped.width(); ++x)
                    ASSERT_EQ(qAlpha(dumped.pixel(x, y)), bitmap->ScanLine(y)[4 * x + 3]) << x << ", " << y;
        } else {
            // Any other graphic is compared through ToImage against a PPM read of the dump.
            EXPECT_TRUE(SamePixels(QImage::fromData(bytes, "PPM"), picture.Graphic()->ToImage()));
        }
        EXPECT_TRUE(line.contains(QStringLiteral("file read alone "))) << line.toStdString();
    }
}
