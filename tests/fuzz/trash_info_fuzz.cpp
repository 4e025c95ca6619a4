// A trash's info files, written by any program that moves files to the trash.
#include "fuzz_target.h"

#include "shellcontrols/trash.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

KORVANE_FUZZ_TARGET(trash_info)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TTrashInfo info;
    if (ReadTrashInfo(text, "/data/home", info)) {
        // What was read is an absolute, plain path without a NUL.
        if (!info.Path.startsWith('/') || info.Path.contains('\0') || info.Path.contains("//") ||
            (info.Path.size() > 1 && info.Path.endsWith('/')))
            __builtin_trap();
    }
    return 0;
}
