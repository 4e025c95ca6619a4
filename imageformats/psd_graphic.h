#pragma once
// Photoshop reader ("psd", "pdd"): the merged image, raw or PackBits.
#include "platform/bitmap.h"

#include <QImage>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <memory>

class TPSDGraphic : public TBitmap {
public:
    QString ClassName() const override { return QStringLiteral("TPSDGraphic"); }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TPSDGraphic>(*this); }
    void LoadFromStream(QIODevice& stream) override;
};

// The decoders behind the class: the file's bytes in, a new image out, or EPictureError with the
// reader's message.
namespace imgread {
class PictureSource;
// Bitmap mode to 1-bit; grey, duotone and indexed to 8-bit; RGB, CMYK and L*a*b* to 24-bit;
// multichannel to a blank 24-bit picture of its size. 8 or 16 bits per sample. A file read from
// a device is read a block of rows of each plane at a time.
QImage DecodePSD(PictureSource& source);
QImage DecodePSD(const uint8_t* data, size_t size);
} // namespace imgread
