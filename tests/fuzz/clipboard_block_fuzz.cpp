// The clipboard's block of a copy (count and transfer file path): any bytes read without a crash,
// the path never longer than its field, and a path that fits is written back and reads the same.
#include "fuzz_target.h"

#include "document/clipboard.h"
#include "platform/codepage_testing.h"
#include "platform/stream_errors.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

KORVANE_FUZZ_TARGET(clipboard_block)
{
    SetAnsiCodePage(1252);
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    uint32_t count = 0;
    QString path;
    if (!DecodeClipboardBlock(block, count, path))
        return 0;
    if (path.isEmpty() || path.size() > ClipboardPathSize)
        __builtin_trap();
    QByteArray again;
    try {
        again = EncodeClipboardBlock(count, path);
    } catch (const EFCreateError&) {
        return 0; // a field without its NUL holds one byte more than a block written here
    }
    uint32_t count2 = 0;
    QString path2;
    if (!DecodeClipboardBlock(again, count2, path2) || count2 != count || path2 != path)
        __builtin_trap();
    return 0;
}
