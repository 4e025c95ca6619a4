// Copies kept while a file is written in place: whatever a copy's record holds, in the program's
// folder or beside the file, the check at the file's next opening and a clean-up take it without
// crash; unless the record names a whole copy of this very file, nothing is offered and the file
// stays as it is. The file is never removed on its say.
#include "fuzz_target.h"

#include "platform/kept_copies.h"
#include "platform/kept_copies_testing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        __builtin_trap();
}

} // namespace

KORVANE_FUZZ_TARGET(kept_copy)
{
    static QTemporaryDir scratch;
    static const bool state =
        (qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/state"))), true);
    (void)state;
    const QString path = scratch.path() + QStringLiteral("/doc.kvo");
    const QByteArray file = "the file as it stands";
    put(path, file);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        __builtin_trap();
    // Named as the writer names them: the copy after the file, the record after the file's inode
    // in hexadecimal (the last version's after its device and inode); one beside the file too.
    const QString kept = KeptCopiesFolder();
    const QString copy = kept + QStringLiteral("/doc (kept 2024-01-01 00.00.00).kvo");
    const QString ino = QString::number(qulonglong(st.st_ino), 16);
    const QString earlier = QString::number(qulonglong(st.st_dev), 16) + QLatin1Char('-') + ino;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    put(copy, "the earlier contents");
    // The first byte chooses where the record lies and how it is named.
    const int place = size > 0 ? data[0] % 3 : 0;
    const QString record = (place == 2 ? scratch.path() : kept) + QStringLiteral("/.kept-") +
                           (place == 1 ? earlier : ino) + QStringLiteral("-fuzzed");
    put(record, bytes);
    const QStringList copies = KeptCopiesOf(path);
    if (!copies.isEmpty()) {
        // Only a record whose copy matches its own digest gets here.
        if (copies != QStringList{copy} || !RestoreKeptCopy(path, copy))
            __builtin_trap();
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != file || !QFile::exists(copy))
            __builtin_trap();
    }
    // A clean-up, any number of days on, removes no file but the program's copy and records.
    const QStringList old = OldKeptCopies(0);
    RemoveOldKeptCopies(0, &old);
    if (!QFile::exists(path))
        __builtin_trap();
    for (const QString& name : QDir(kept).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(kept + QLatin1Char('/') + name);
    QFile::remove(record);
    return 0;
}
