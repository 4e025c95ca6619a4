#pragma once
// The exception every picture reader and decoder raises for a bad file. Its text is the
// reader's own message, shown to the user by whoever loaded the picture.
#include "platform/bitmap.h"

class EPictureError : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] inline void RaisePictureError(const char* Message)
{
    throw EPictureError(Message);
}

// A picture whose file holds it whole but that has more pixels than a picture may have is called
// too large, not a damaged file of its format. Readers check first that their data can be what
// the header says.
inline void CheckPixelLimit(int64_t width, int64_t height)
{
    if (OverPixelLimit(width, height))
        throw EPictureError(PictureTooLargeText(width, height));
}

// For a format that is read but never written: raises EInvalidGraphicOperation naming the
// picture's class, so that a save fails before any file is touched.
[[noreturn]] inline void RaiseNotWritten(const TGraphic& graphic)
{
    throw EInvalidGraphicOperation(
        QStringLiteral("A %1 picture is not written: save it in another format").arg(graphic.ClassName()));
}
