#pragma once
// GIF reader ("gif", first image only) and Dr. Halo CUT reader ("cut", colours from a ".pal" side file).
#include "platform/bitmap.h"

#include <QIODevice>
#include <QImage>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <memory>

class TGIFGraphic : public TBitmap {
public:
    QString ClassName() const override { return QStringLiteral("TGIFGraphic"); }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TGIFGraphic>(*this); }
    // A file with no image gives an empty 8-bit bitmap; a failure leaves the bitmap empty.
    void LoadFromStream(QIODevice& stream) override;
};

class TCUTGraphic : public TBitmap {
public:
    QString ClassName() const override { return QStringLiteral("TCUTGraphic"); }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TCUTGraphic>(*this); }
    // Takes its colours from the file of the same name with the extension ".pal", found
    // without regard to case; grey without one.
    void LoadFromFile(const QString& fileName) override;
    // Takes its colours from the palette file of the last LoadFromFile, grey when there is none.
    void LoadFromStream(QIODevice& stream) override;

private:
    QString FPaletteFile;
};

// The whole-file decoders behind the classes: the file's bytes in, a new image out, or
// EPictureError with the reader's message.
namespace imgread {
// Indexed8 with the image's colour table (local, else global, else grey). Image data cut short
// by the end of the file gives the pixels it holds, the rest index 0; a file that ends before
// its image data raises the stream's read error.
QImage DecodeGIF(const uint8_t* data, size_t size);
// The same from the device's current position on, read through a window of window bytes while
// decoding goes (a device that cannot seek is read whole first); the device is left at its end.
QImage DecodeGIF(QIODevice& device, size_t window = size_t(64) << 10);
// The CUT palette side file's colours; entries it does not hold stay grey.
QList<QRgb> DecodeCUTPalette(const uint8_t* data, size_t size);
QImage DecodeCUT(const uint8_t* data, size_t size, const QList<QRgb>& palette);
} // namespace imgread
