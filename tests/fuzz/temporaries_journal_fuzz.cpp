// The journal of temporary files: whatever an entry holds, the sweep at a file's next opening
// takes it without crash, and removes no file but the one it names, and that one only when the
// entry gives its very identity.
#include "fuzz_target.h"

#include "platform/kept_copies.h"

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

} // namespace

KORVANE_FUZZ_TARGET(temporaries_journal)
{
    static QTemporaryDir scratch;
    static const bool state =
        (qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/state"))), true);
    (void)state;
    const QString path = scratch.path() + QStringLiteral("/doc.kvo");
    const QString look = path + QStringLiteral(".tmp-AbCdEf"), other = path + QStringLiteral(".tmp-XyZ012");
    put(path, "the document");
    put(look, "a file named like a temporary file");
    put(other, "another");
    struct stat st;
    if (::stat(QFile::encodeName(look).constData(), &st) != 0)
        __builtin_trap();
    // Named as the writer names entries: the first 32 hexadecimal digits of the SHA-256 of the
    // file's path, and the last six letters of the temporary file's name.
    const QString journal = scratch.path() + QStringLiteral("/state/korvane/temporaries");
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
