// Copies kept while a file is written in place: whatever a copy's record holds, in the program's
// folder or beside the file, the check at the file's next opening and a clean-up take it without
// crash; unless the record names a whole copy of this very file, nothing is offered and the file
// stays as it is. The file is never removed on its say.
//
// The journal of temporary files: whatever an entry holds, the sweep at a file's next opening
// takes it without crash, and removes no file but the one it names, and that one only when the
// entry gives its very identity.

#include "fuzz_target.h"

#include "platform/kept_copies.h"
#include "platform/kept_copies_testing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        __builtin_trap();
}

// The folder both targets work in, the user's state folder inside it.
const QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    static const bool state = (qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/state"))), true);
    (void)state;
    return dir;
}

} // namespace

KORVANE_FUZZ_TARGET(kept_copy)
{
    const QString path = scratch().path() + QStringLiteral("/doc.kvo");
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
    const QString record = (place == 2 ? scratch().path() : kept) + QStringLiteral("/.kept-") +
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

KORVANE_FUZZ_TARGET(temporaries_journal)
{
    const QString path = scratch().path() + QStringLiteral("/doc.kvo");
    const QString look = path + QStringLiteral(".tmp-AbCdEf"), other = path + QStringLiteral(".tmp-XyZ012");
    put(path, "the document");
    put(look, "a file named like a temporary file");
    put(other, "another");
    struct stat st;
    if (::stat(QFile::encodeName(look).constData(), &st) != 0)
        __builtin_trap();
    // Named as the writer names entries: the first 32 hexadecimal digits of the SHA-256 of the
    // file's path, and the last six letters of the temporary file's name.
    const QString journal = scratch().path() + QStringLiteral("/state/korvane/temporaries");
    QDir().mkpath(journal);
    QFile::setPermissions(journal, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString entry = journal + QLatin1Char('/') +
                          QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256)
                                                  .toHex()
                                                  .left(32)) +
                          QStringLiteral("-AbCdEf");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    put(entry, bytes);
    KeptCopiesOf(path);
    // The file it names goes only when the entry gives its device and inode.
    const bool itsOwn = bytes.size() >= 32 && std::memcmp(bytes.constData() + 16, &st.st_dev, 8) == 0 &&
                        std::memcmp(bytes.constData() + 24, &st.st_ino, 8) == 0;
    if (!QFile::exists(path) || !QFile::exists(other) || (!QFile::exists(look) && !itsOwn))
        __builtin_trap();
    QFile::remove(entry);
    QFile::remove(look);
    QFile::remove(other);
    return 0;
}
