// JPEG pictures read from a file, decoded as the file is read: any file gives a picture whose
// bytes read back as the file holds them, or EInvalidGraphic.
#include "fuzz_target.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/bitmap_testing.h"
#include "platform/jpeg_image.h"

KORVANE_FUZZ_TARGET(jpeg_file)
{
    static const bool limited = [] {
        SetGraphicPixelLimit(int64_t(1) << 20); // keep each run small; the check itself is what matters
        return true;
    }();
    (void)limited;
    // A file in memory, read through its name as any picture file is.
    const int fd = ::memfd_create("jpeg_file_fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    for (size_t at = 0; at < size;) {
        const ssize_t put = ::write(fd, data + at, size - at);
        if (put <= 0)
            break;
        at += size_t(put);
    }
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    try {
        TJPEGImage j;
        j.LoadFromFile(path);
        if (j.Data() != QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))
            __builtin_trap();
        j.SetScale(jsQuarter);
    } catch (const EInvalidGraphic&) {
    }
    ::close(fd);
    return 0;
}
