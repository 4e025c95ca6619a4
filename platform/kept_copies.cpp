#include "platform/kept_copies.h"

#include "platform/byte_order.h"
#include "platform/file_utils.h"
#include "platform/file_writing.h"
#include "platform/kept_copies_testing.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace filewriting;

namespace {

// ---- writing in place, with the earlier contents kept meanwhile ----

// A kept copy is a plain file holding the earlier contents, named after the file in the interface
// language ("album (kept 2024-05-01 10.22.33).kvo") so that a user can open it as it is. Beside it
// a record, the hidden file ".kept-<device>-<inode>-XXXXXX", says whose contents they are: the
// magic, the payload's size and SHA-256, the size and SHA-256 of the contents being written, the
// file's device, inode and birth time, flags, when it was kept, the lengths of the two names that
// follow: the path the file was written through and the copy's name. Copies go to the program's kept-copies folder, or
// beside the file when that folder cannot take them. The record is written before the copy gets
// its name, so that no copy is ever without one: the records alone tell the program's copies from
// files of the user's that look like them, whatever language named them.
constexpr char kRecordMagic[] = "KVKEPT02";
constexpr qsizetype kRecordFixed = 136;
// The contents are no longer the file's last whole ones (the file was saved since, or they were
// set aside when others were put back): removed after a while.
constexpr uint32_t kSetAside = 1;

struct FileIdentity {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t bornSec = 0; // 0 and 0 where the file system keeps no birth time
    uint32_t bornNsec = 0;

    bool Born() const { return bornSec || bornNsec; }
};

FileIdentity identityOf(int fd, const struct stat& st)
{
    FileIdentity id;
    id.dev = uint64_t(st.st_dev);
    id.ino = uint64_t(st.st_ino);
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
    }
    return id;
}

// Another file than the one id was taken of, as far as birth times tell; without them, no file
// is told from another that has its number.
bool otherFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.dev != b.dev || a.ino != b.ino ||
           (a.Born() && b.Born() && (a.bornSec != b.bornSec || a.bornNsec != b.bornNsec));
}

struct KeptRecord {
    uint64_t payloadSize = 0;
    QByteArray payloadDigest;
    uint64_t newSize = 0;
    QByteArray newDigest;
    FileIdentity id;
    uint32_t flags = 0;
    int64_t keptAt = 0;    // seconds since the epoch
    QByteArray path;       // the file, as it was written through
    QByteArray copyName;   // the copy, in dir
    QByteArray dir;        // where the record and the copy are; not stored
    QByteArray recordName; // not stored

    QByteArray CopyPath() const { return dir + '/' + copyName; }
    QByteArray RecordPath() const { return dir + '/' + recordName; }

    QByteArray Encode() const
    {
        QByteArray fixed(kRecordFixed, '\0');
        char* p = fixed.data();
        std::memcpy(p, kRecordMagic, 8);
        WriteLE64(p + 8, payloadSize);
        std::memcpy(p + 16, payloadDigest.constData(), 32);
        WriteLE64(p + 48, newSize);
        std::memcpy(p + 56, newDigest.constData(), 32);
        WriteLE64(p + 88, id.dev);
        WriteLE64(p + 96, id.ino);
        WriteLE64(p + 104, uint64_t(id.bornSec));
        WriteLE32(p + 112, id.bornNsec);
        WriteLE32(p + 116, flags);
        WriteLE64(p + 120, uint64_t(keptAt));
        WriteLE32(p + 128, uint32_t(path.size()));
        WriteLE32(p + 132, uint32_t(copyName.size()));
        return fixed + path + copyName;
    }

    bool Decode(const QByteArray& bytes)
    {
        if (bytes.size() < kRecordFixed || std::memcmp(bytes.constData(), kRecordMagic, 8) != 0)
            return false;
        const char* p = bytes.constData();
        payloadSize = ReadLE64(p + 8);
        payloadDigest = bytes.mid(16, 32);
        newSize = ReadLE64(p + 48);
        newDigest = bytes.mid(56, 32);
        id.dev = ReadLE64(p + 88);
        id.ino = ReadLE64(p + 96);
        id.bornSec = int64_t(ReadLE64(p + 104));
        id.bornNsec = ReadLE32(p + 112);
        flags = ReadLE32(p + 116);
        keptAt = int64_t(ReadLE64(p + 120));
        const uint64_t pathSize = ReadLE32(p + 128), nameSize = ReadLE32(p + 132);
        if (pathSize + nameSize != uint64_t(bytes.size() - kRecordFixed) || nameSize == 0)
            return false;
        path = bytes.mid(kRecordFixed, qsizetype(pathSize));
        copyName = bytes.mid(kRecordFixed + qsizetype(pathSize));
        // The copy lies beside its record.
        return !copyName.contains('/') && copyName != "." && copyName != "..";
    }
};

QByteArray recordPrefix(const FileIdentity& id)
{
    return ".kept-" + QByteArray::number(qulonglong(id.dev), 16) + '-' +
           QByteArray::number(qulonglong(id.ino), 16) + '-';
}

bool readRecord(const QByteArray& dir, const QByteArray& name, KeptRecord& r)
{
    QByteArray bytes;
    if (!ReadSmallFile(dir + '/' + name, kRecordFixed + 2 * PATH_MAX, bytes) || !r.Decode(bytes))
        return false;
    r.dir = dir;
    r.recordName = name;
    return true;
}

// The records of the copies kept of the file id, reached through target.
QList<KeptRecord> recordsOf(const FileIdentity& id, const QByteArray& target)
{
    QList<QByteArray> folders = OwnFolders("kept-copies");
    if (!folders.contains(FolderOf(target)))
        folders << FolderOf(target);
    QList<KeptRecord> records;
    for (const QByteArray& dir : folders)
        ForEachEntry(dir, recordPrefix(id), [&](const QByteArray& name) {
            KeptRecord r;
            if (readRecord(dir, name, r))
                records << r;
        });
    return records;
}

// The copy of r holds all of its payload.
bool copyWhole(const KeptRecord& r)
{
    const Fd copy(::open(r.CopyPath().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    QByteArray digest;
    return copy && ::fstat(copy.get(), &st) == 0 && S_ISREG(st.st_mode) &&
           uint64_t(st.st_size) == r.payloadSize && DigestOf({nullptr, copy.get(), st.st_size}, digest) &&
           digest == r.payloadDigest;
}

// Removes the copy and its record: the copy first, so that a record never outlives the copy it
// names except by a kill in between (then it names nothing and goes at the next look).
void removeKept(const KeptRecord& r)
{
    struct stat st;
    const QByteArray copy = r.CopyPath();
    if (::lstat(copy.constData(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == r.payloadSize)
        ::unlink(copy.constData());
    ::unlink(r.RecordPath().constData());
    SyncFolder(r.dir);
}

void setAside(const KeptRecord& r)
{
    const Fd fd(::open(r.RecordPath().constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    char flags[4];
    WriteLE32(flags, r.flags | kSetAside);
    if (fd && PwriteAll(fd.get(), flags, 4, 116))
        ::fsync(fd.get());
}

// The kept copies the file open as fd (locked by the caller), reached through target, may need,
// newest first: those of this file (as far as it can be told) that are whole, while the file
// holds neither their contents nor the contents their write was to leave. A copy whose contents
// the file holds is removed: nothing is lost with it. Nothing else is removed here: a copy of
// another file, or one that is not whole, stays until it is old (RemoveOldKeptCopies).
QList<KeptRecord> candidatesOf(int fd, const QByteArray& target)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const FileIdentity id = identityOf(fd, st);
    QList<KeptRecord> records = recordsOf(id, target);
    if (records.isEmpty())
        return {};
    QByteArray digest;
    const bool readable = DigestOf({nullptr, fd, st.st_size}, digest);
    const uint64_t size = uint64_t(st.st_size);
    QList<KeptRecord> out;
    for (const KeptRecord& r : records) {
        struct stat cst;
        if (::lstat(r.CopyPath().constData(), &cst) != 0 && errno == ENOENT) {
            ::unlink(r.RecordPath().constData()); // it names nothing
            continue;
        }
        if (otherFile(r.id, id) || !copyWhole(r))
            continue;
        // A copy set aside when others were put back stays while the file holds those others.
        if (readable && ((size == r.payloadSize && digest == r.payloadDigest) ||
                         (!(r.flags & kSetAside) && size == r.newSize && digest == r.newDigest))) {
            removeKept(r);
            continue;
        }
        out << r;
    }
    std::sort(out.begin(), out.end(), [](const KeptRecord& a, const KeptRecord& b) {
        return a.keptAt != b.keptAt ? a.keptAt > b.keptAt : a.recordName > b.recordName;
    });
    return out;
}

std::atomic<TKeptCopyNamer> g_keptCopyNamer{nullptr};

// The text a kept copy's name is made from, with one "%1" for the file's name and one "%2" for
// the time: the interface language's, unless it cannot make a short file name of the folder.
QByteArray keptNameFormat()
{
    static const QByteArray english = "%1 (kept %2)";
    const TKeptCopyNamer namer = g_keptCopyNamer.load();
    if (!namer)
        return english;
    const QByteArray format = QFile::encodeName(namer());
    if (format.count("%1") != 1 || format.count("%2") != 1 || format.size() > 48 || format.startsWith('.') ||
        format.contains('/') || format.contains('\0'))
        return english;
    return format;
}

// The name of a copy of the file base kept at time t: "album (kept 2024-05-01 10.22.33).kvo" in
// English, a number added for the n-th of one second.
QByteArray keptName(const QByteArray& base, int64_t t, int n)
{
    const qsizetype dot = base.lastIndexOf('.');
    QByteArray stem = dot > 0 ? base.left(dot) : base;
    const QByteArray ext = dot > 0 ? base.mid(dot, 32) : QByteArray();
    QByteArray when =
        QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toLatin1();
    if (n > 1)
        when += ' ' + QByteArray::number(n);
    const QByteArray format = keptNameFormat();
    // Short enough for any file system, cut between characters.
    const qsizetype room = std::min<qsizetype>(160, 250 - (format.size() - 4) - when.size() - ext.size());
    if (stem.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (uchar(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.truncate(cut);
    }
    // Each place is filled once: a file's name holding "%2" stays as it is.
    const qsizetype stemAt = format.indexOf("%1"), whenAt = format.indexOf("%2");
    const qsizetype first = std::min(stemAt, whenAt), second = std::max(stemAt, whenAt);
    const bool stemFirst = stemAt < whenAt;
    return format.left(first) + (stemFirst ? stem : when) + format.mid(first + 2, second - first - 2) +
           (stemFirst ? when : stem) + format.mid(second + 2) + ext;
}

// Writes the record r describes into its folder, under a new name.
bool writeRecord(KeptRecord& r)
{
    NewFile file;
    const QByteArray bytes = r.Encode();
    if (!CreateTemporary(r.dir, r.dir + "/.kept", file))
        return false;
    if (!PwriteAll(file.fd.get(), bytes.constData(), size_t(bytes.size()), 0) ||
        ::fsync(file.fd.get()) != 0) {
        Discard(file);
        return false;
    }
    for (int tries = 0; tries < 100; ++tries) {
        r.recordName = recordPrefix(r.id) + RandomLetters(6);
        if (Publish(file, r.RecordPath()))
            return true;
        if (errno != EEXIST)
            break;
    }
    Discard(file);
    return false;
}

// Keeps the present contents of the file fd, reached through target, in a copy in dir, whole and
// on disk before anything of the file changes. kept gives what the record says of the file and of
// the new contents and receives the rest.
bool keepCopyIn(const QByteArray& dir, int fd, const QByteArray& target, KeptRecord& kept)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    NewFile copy;
    if (!CreateTemporary(dir, dir + '/' + NameOf(target), copy))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!WriteAll(copy.fd.get(), {nullptr, fd, st.st_size}, "copy-half-written", &hash) ||
        ::fsync(copy.fd.get()) != 0) {
        Discard(copy);
        return false;
    }
    kept.payloadSize = uint64_t(st.st_size);
    kept.payloadDigest = hash.result();
    kept.keptAt = int64_t(std::time(nullptr));
    kept.path = target;
    kept.dir = dir;
    // The record first, naming a name that is free, then the copy under that name: a kill in
    // between leaves a record that names nothing, which goes at the next look.
    for (int n = 1; n < 1000; ++n) {
        kept.copyName = keptName(NameOf(target), kept.keptAt, n);
        struct stat taken;
        if (::lstat(kept.CopyPath().constData(), &taken) == 0)
            continue;
        if (errno != ENOENT || !writeRecord(kept))
            break;
        SyncFolder(dir);
        Reach("record-written");
        if (Publish(copy, kept.CopyPath())) {
            copy.fd.reset();
            SyncFolder(dir);
            return true;
        }
        const int e = errno;
        ::unlink(kept.RecordPath().constData());
        errno = e;
        if (e != EEXIST) // else a file took the name meanwhile
            break;
    }
    Discard(copy);
    return false;
}

// Keeps the present contents of the file fd in the program's kept-copies folder, or beside the
// file where that folder cannot take them (a full disk, no such folder).
bool keepCopy(int fd, const QByteArray& target, KeptRecord& kept)
{
    const QByteArray own = OwnFolder("kept-copies");
    if (!own.isEmpty() && keepCopyIn(own, fd, target, kept))
        return true;
    const int e = errno;
    if (keepCopyIn(FolderOf(target), fd, target, kept))
        return true;
    if (!own.isEmpty())
        errno = e;
    return false;
}

// Writes the contents kept in r back over the file fd, then removes the copy.
bool putBack(int fd, const KeptRecord& r)
{
    const Fd copy(::open(r.CopyPath().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy || !WriteAll(fd, {nullptr, copy.get(), off_t(r.payloadSize)}, "restore-half-written") ||
        ::ftruncate(fd, off_t(r.payloadSize)) != 0 || ::fsync(fd) != 0)
        return false;
    removeKept(r);
    return true;
}

} // namespace

// Overwrites the file itself: used where a new file renamed over it would break a hard link, or
// where its folder takes no new file. Its present contents are kept in a copy until the new ones
// are on disk, so that a kill at any moment leaves them to be had; a write that fails puts them
// back at once. Copies kept by earlier writes cut short stay, set aside.
bool filewriting::WriteInPlace(const QByteArray& target, const Contents& data, QString* what)
{
    auto failed = [&](const QString& text) {
        *what = text;
        return false;
    };
    const Fd fd(::open(target.constData(), O_RDWR | O_CLOEXEC));
    if (!fd)
        return failed(QStringLiteral("Cannot open "));
    // One writer at a time, and no check at an opening while it writes.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return failed(QStringLiteral("Cannot open "));
    KeptRecord kept;
    if (!DigestOf(data, kept.newDigest))
        return failed(QStringLiteral("Cannot write "));
    kept.newSize = uint64_t(data.size);
    kept.id = identityOf(fd.get(), st);
    const QList<KeptRecord> earlier = candidatesOf(fd.get(), target);
    if (!keepCopy(fd.get(), target, kept))
        return failed(QStringLiteral("Cannot keep a copy of "));
    Reach("copy-kept");
    // The space is claimed first, so that a full disk or a size limit mostly fails before any byte.
    int e = 0;
    if (data.size > 0) {
        e = ::posix_fallocate(fd.get(), 0, data.size);
        if (e == EOPNOTSUPP || e == EINVAL)
            e = 0;
    }
    if (e == 0 && (!WriteAll(fd.get(), data, "in-place-half-written") ||
                   ::ftruncate(fd.get(), data.size) != 0 || ::fsync(fd.get()) != 0))
        e = errno;
    if (e != 0) {
        if (!putBack(fd.get(), kept)) {
            // The copy stays for the next opening of the file.
        }
        errno = e;
        return failed(QStringLiteral("Cannot write "));
    }
    Reach("in-place-synced");
    removeKept(kept);
    for (const KeptRecord& r : earlier)
        setAside(r);
    return true;
}
namespace {

// The file path names (through links), open and locked for a check, or a closed Fd when another
// writer is at work on it or it is no plain file.
Fd lockedForCheck(const QByteArray& target, int flags, int lock)
{
    Fd fd(::open(target.constData(), flags | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fd();
    while (::flock(fd.get(), lock) != 0) {
        if (errno != EINTR)
            return Fd();
    }
    return fd;
}

// Removes what writes of target cut short left: its temporary files, those of its copies and
// of their records.
void sweepAfterKill(const QByteArray& target)
{
    SweepStrayTemporaries(target);
    SweepStrayTemporaries(FolderOf(target) + "/.kept");
    for (const QByteArray& dir : OwnFolders("kept-copies")) {
        SweepStrayTemporaries(dir + '/' + NameOf(target));
        SweepStrayTemporaries(dir + "/.kept");
    }
}

std::mutex g_noticeMutex;
std::function<void(const QString&, const QString&)> g_notice;
QList<std::pair<QString, QString>> g_pendingNotices;

void tellPutBack(const QString& path, const QString& keptAs)
{
    std::unique_lock lock(g_noticeMutex);
    if (!g_notice) {
        g_pendingNotices.append({path, keptAs});
        return;
    }
    const auto notice = g_notice;
    lock.unlock();
    notice(path, keptAs);
}

} // namespace

QStringList KeptCopiesOf(const QString& path)
{
    const QString resolved = ResolveLinks(path);
    if (resolved.isEmpty())
        return {};
    const QByteArray target = QFile::encodeName(resolved);
    sweepAfterKill(target);
    // A writer at work holds the file: what it has kept is its own business.
    const Fd fd = lockedForCheck(target, O_RDONLY, LOCK_EX | LOCK_NB);
    QStringList copies;
    if (fd)
        for (const KeptRecord& r : candidatesOf(fd.get(), target))
            copies << QFile::decodeName(r.CopyPath());
    return copies;
}

bool InterruptedWriteLeftDamage(const QString& path)
{
    return !KeptCopiesOf(path).isEmpty();
}

bool RestoreKeptCopy(const QString& path, const QString& copy, QString* keptAs, QString* error)
{
    const QString resolved = ResolveLinks(path);
    const QByteArray target = QFile::encodeName(resolved);
    const Fd fd = resolved.isEmpty() ? Fd() : lockedForCheck(target, O_RDWR, LOCK_EX);
    const auto fail = [&](const QString& what) {
        if (error)
            *error = ErrorText(what, path);
        return false;
    };
    if (!fd)
        return fail(QStringLiteral("Cannot put back the earlier contents of "));
    const QList<KeptRecord> candidates = candidatesOf(fd.get(), target);
    const QByteArray wanted = QFile::encodeName(copy);
    // A name that is no UTF-8 may not come back to the same bytes: its text then tells it.
    const auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const KeptRecord& r) {
        return r.CopyPath() == wanted || QFile::decodeName(r.CopyPath()) == copy;
    });
    if (chosen == candidates.end()) {
        errno = ENOENT;
        return fail(QStringLiteral("Cannot put back the earlier contents of "));
    }
    // What the file holds now is kept too: the choice may be wrong.
    struct stat st;
    KeptRecord present;
    present.flags = kSetAside;
    present.newSize = chosen->payloadSize;
    present.newDigest = chosen->payloadDigest;
    if (::fstat(fd.get(), &st) != 0)
        return fail(QStringLiteral("Cannot keep a copy of "));
    present.id = identityOf(fd.get(), st);
    if (!keepCopy(fd.get(), target, present))
        return fail(QStringLiteral("Cannot keep a copy of "));
    if (!putBack(fd.get(), *chosen))
        return fail(QStringLiteral("Cannot put back the earlier contents of "));
    if (keptAs)
        *keptAs = QFile::decodeName(present.CopyPath());
    return true;
}

bool RepairInterruptedWrite(const QString& path, const TWholeCheck& whole)
{
    if (!QFileInfo::exists(path) || whole(path))
        return false;
    for (const QString& copy : KeptCopiesOf(path)) {
        if (!whole(copy))
            continue;
        QString keptAs;
        if (!RestoreKeptCopy(path, copy, &keptAs))
            return false;
        tellPutBack(path, keptAs);
        return true;
    }
    return false;
}

void SetPutBackNotice(std::function<void(const QString& path, const QString& keptAs)> notice)
{
    std::unique_lock lock(g_noticeMutex);
    g_notice = std::move(notice);
    if (!g_notice)
        return;
    const auto pending = std::exchange(g_pendingNotices, {});
    const auto now = g_notice;
    lock.unlock();
    for (const auto& [path, keptAs] : pending)
        now(path, keptAs);
}

QStringList RemoveOldKeptCopies(int days)
{
    const int64_t before = int64_t(std::time(nullptr)) - int64_t(days) * 86400;
    QStringList removed;
    for (const QByteArray& dir : OwnFolders("kept-copies")) {
        ForEachEntry(dir, ".kept-", [&](const QByteArray& name) {
            KeptRecord r;
            if (!readRecord(dir, name, r))
                return;
            if (r.keptAt > before)
                return;
            struct stat st;
            if (::lstat(r.CopyPath().constData(), &st) != 0 && errno == ENOENT) {
                ::unlink(r.RecordPath().constData()); // it names nothing
                return;
            }
            const Fd fd(::open(r.path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            const bool gone = !fd || ::fstat(fd.get(), &st) != 0 || otherFile(r.id, identityOf(fd.get(), st));
            if (!gone && !(r.flags & kSetAside))
                return;
            removeKept(r);
            removed << QFile::decodeName(r.CopyPath());
        });
    }
    return removed;
}
TKeptCopyNamer SetKeptCopyNamer(TKeptCopyNamer namer)
{
    return g_keptCopyNamer.exchange(namer);
}

QString KeptCopiesFolder()
{
    return QFile::decodeName(OwnFolder("kept-copies"));
}
