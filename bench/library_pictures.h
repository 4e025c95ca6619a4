#pragma once
// A graphics library's folder of many small pictures, for the benchmarks that start the library.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include "platform/jpeg_image.h"

namespace benchpictures {

// A 1 x 1 GIF: the smallest picture file of the kind.
inline const char kGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
    "\x00\x02\x02\x44\x01\x00;";

// count small pictures in dir: bitmaps, JPEG and GIF files in turn, names of mixed case.
inline void MakeFolder(const QString& dir, int count)
{
    QDir().mkpath(dir);
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
    }
    const QByteArray jpg = TJPEGImage::Encode(image, 80);
    const QByteArray gif(kGif, sizeof kGif - 1);
    const char* const extensions[] = {".bmp", ".JPG", ".gif"};
    for (int i = 0; i < count; ++i) {
        // Names of mixed case and order, as a folder of downloads holds.
        const QString name = QStringLiteral("%1Picture %2%3")
                                 .arg(i % 2 ? QStringLiteral("a") : QStringLiteral("B"))
                                 .arg((i * 7919) % count)
                                 .arg(QString::fromLatin1(extensions[i % 3]));
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(i % 3 == 0 ? bmp : i % 3 == 1 ? jpg : gif);
    }
}

} // namespace benchpictures
