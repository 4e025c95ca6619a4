// Copies kept while a file is written in place: whatever a kept copy holds, the check at the
// file's next opening takes it without crash and, unless the copy is whole and the file's own,
// offers nothing and leaves the file as it is.
#include "fuzz_target.h"

#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

KORVANE_FUZZ_TARGET(kept_copy)
{
    static QTemporaryDir scratch;
    static const bool state =
        (qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/state"))), true);
    (void)state;
    const QString path = scratch.path() + QStringLiteral("/doc.kvo");
    const QByteArray file = "the file as it stands";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
            __builtin_trap();
    }
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        __builtin_trap();
    // Named as the writer names it: the file's device and inode in hexadecimal.
    const QString copy = KeptCopiesFolder() + QLatin1Char('/') + QString::number(qulonglong(st.st_dev), 16) +
                         QLatin1Char('-') + QString::number(qulonglong(st.st_ino), 16);
    {
        QFile f(copy);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            __builtin_trap();
    }
    if (InterruptedWriteLeftDamage(path)) {
        // Only a copy whose contents match its own digest gets here.
        if (!RestoreKeptCopy(path))
            __builtin_trap();
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != file || QFile::exists(copy))
            __builtin_trap();
    }
    QFile::remove(copy);
    return 0;
}
