#include "platform/kept_copies.h"

#include "platform/byte_order.h"
#include "platform/file_utils.h"
#include "platform/file_writing.h"
#include "platform/kept_copies_testing.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace filewriting;

namespace {

// A kept copy is a plain file holding the earlier contents, named after the file in the interface
// language ("album (kept 2024-05-01 10.22.33).kvo") so that a user can open it as it is. A record,
// the hidden file ".kept-<inode>-" and twelve letters or digits (the file's inode in hexadecimal,
// by which its records are found again, after a rename and a new mount alike), says whose
// contents they are: the magic, the payload's size and SHA-256, the size and SHA-256 of the
// contents being written, the file's device, inode and birth time, flags, when it was kept, the
// lengths of the two paths at the end (the path the file was written through and the copy's), the
// file's file-system id and inode generation, the copy's identity as it was made, and when its
// clean-up may next be asked about. Copies and their records go to the program's kept-copies
// folder, else to the one in its temporary folder, else beside the file (its record still in a
// folder of the program's own where one takes it). The record is written before the copy gets its
// name, so that no copy is ever without one: the records alone tell the program's copies from
// files of the user's that look like them, whatever language named them.
//
// What a record can make the program do is bounded by where it lies and what it proves. Records
// are read from the program's own private folders, and beside a file only from a folder no one
// else may write (such a record offers its copy, never removes anything). A copy is offered only
// while it holds whole contents and is not the file itself; it is removed only from the program's
// own folder, and only while it is the very file the program made (its recorded identity), the
// user's, holding the contents whose digest its record gives. A record whose copy fails a check
// is passed over, one whose copy has gone goes; nothing else is removed for them.
constexpr char kRecordMagic[] = "KVKEPT03";
// Records of the last version: no copy identity, the copy named beside the record. Their copies
// are offered, never removed.
constexpr char kEarlierMagic[] = "KVKEPT02";
constexpr qsizetype kEarlierFixed = 136;
constexpr qsizetype kRecordFixed = 208;
// The contents are no longer the file's last whole ones (the file was saved since, or they were
// set aside when others were put back): removed after a while, when the user agrees.
constexpr uint32_t kSetAside = 1;
constexpr off_t kFlagsAt = 116, kAskAfterAt = 200;
// A write in place first clears this much of the file's start, and writes it last: until the
// write is whole, no reader takes the file for whole, whatever its size.
constexpr off_t kMarkSize = 4096;

std::atomic<int64_t> g_clockShift{0};

int64_t now()
{
    return int64_t(std::time(nullptr)) + g_clockShift.load();
}

// A path the program made: absolute, with no empty, "." or ".." part.
bool plainPath(const QByteArray& path)
{
    if (!path.startsWith('/') || path.endsWith('/') || path.contains('\0'))
        return false;
    for (const QByteArray& part : path.mid(1).split('/'))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

struct KeptRecord {
    uint64_t payloadSize = 0;
    QByteArray payloadDigest;
    uint64_t newSize = 0;
    QByteArray newDigest;
    FileIdentity id;     // the file written in place
    FileIdentity copyId; // the copy as it was made; unknown in a record of the last version
    uint32_t flags = 0;
    int64_t keptAt = 0;   // seconds since the epoch
    int64_t askAfter = 0; // its clean-up is not asked about before this
    QByteArray path;      // the file, as it was written through
    QByteArray copyPath;  // the copy
    QByteArray dir;       // where the record is; not stored
    QByteArray recordName; // not stored
    bool own = false;      // in one of the program's own folders; not stored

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
        WriteLE32(p + kFlagsAt, flags);
        WriteLE64(p + 120, uint64_t(keptAt));
        WriteLE32(p + 128, uint32_t(path.size()));
        WriteLE32(p + 132, uint32_t(copyPath.size()));
        WriteLE64(p + 136, id.fsid);
        WriteLE32(p + 144, id.generation);
        WriteLE32(p + 148, id.hasGeneration ? 1 : 0);
        fixed.replace(152, kIdentitySize, EncodeIdentity(copyId));
        WriteLE64(p + kAskAfterAt, uint64_t(askAfter));
        return fixed + path + copyPath;
    }

    // Reads a record found in dir.
    bool Decode(const QByteArray& bytes, const QByteArray& folder)
    {
        const bool current = bytes.startsWith(QByteArrayView(kRecordMagic, 8));
        const qsizetype fixed = current ? kRecordFixed : kEarlierFixed;
        if (bytes.size() < fixed || (!current && !bytes.startsWith(QByteArrayView(kEarlierMagic, 8))))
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
        flags = ReadLE32(p + kFlagsAt);
        keptAt = int64_t(ReadLE64(p + 120));
        const uint64_t pathSize = ReadLE32(p + 128), copySize = ReadLE32(p + 132);
        if (pathSize + copySize != uint64_t(bytes.size() - fixed) || copySize == 0)
            return false;
        path = bytes.mid(fixed, qsizetype(pathSize));
        const QByteArray copy = bytes.mid(fixed + qsizetype(pathSize));
        dir = folder;
        if (!current) {
            // The copy lies beside its record.
            copyPath = folder + '/' + copy;
            return !copy.contains('/') && copy != "." && copy != "..";
        }
        id.fsid = ReadLE64(p + 136);
        id.generation = ReadLE32(p + 144);
        id.hasGeneration = (ReadLE32(p + 148) & 1) != 0;
        copyId = DecodeIdentity(p + 152);
        askAfter = int64_t(ReadLE64(p + kAskAfterAt));
        copyPath = copy;
        // A copy lies beside its record, or beside its file; never is it the file.
        const QByteArray copyFolder = FolderOf(copyPath);
        return plainPath(copyPath) && plainPath(path) && copyPath != path &&
               (copyFolder == folder || copyFolder == FolderOf(path));
    }
};

// The program's own folders of kept copies that are there and private to the user.
QList<QByteArray> ownKeptFolders()
{
    QList<QByteArray> folders;
    for (const QByteArray& dir : OwnFolders("kept-copies"))
        if (PrivateFolder(dir))
            folders << dir;
    return folders;
}

bool readRecord(const QByteArray& dir, const QByteArray& name, bool own, KeptRecord& r)
{
    const Fd fd(::open((dir + '/' + name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size > kRecordFixed + 2 * PATH_MAX)
        return false;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    if (::pread(fd.get(), bytes.data(), size_t(bytes.size()), 0) != ssize_t(bytes.size()) || !r.Decode(bytes, dir))
        return false;
    r.recordName = name;
    r.own = own;
    return true;
}

// The start of the names of the records of the file id: ".kept-<inode>-"; the last version's
// began with its device too.
QByteArray recordPrefix(const FileIdentity& id)
{
    return ".kept-" + QByteArray::number(qulonglong(id.ino), 16) + '-';
}

QByteArray earlierRecordPrefix(const FileIdentity& id)
{
    return ".kept-" + QByteArray::number(qulonglong(id.dev), 16) + '-' + QByteArray::number(qulonglong(id.ino), 16) +
           '-';
}

// Calls f with each record of the program's own folders whose name starts with prefix.
template <class F>
void forEachOwnRecord(F&& f, const QByteArray& prefix = ".kept-")
{
    for (const QByteArray& dir : ownKeptFolders())
        ForEachEntry(dir, prefix, [&](const QByteArray& name) {
            KeptRecord r;
            if (readRecord(dir, name, true, r))
                f(r);
        });
}

// The records of the copies kept of the file id, reached through target: those of the program's
// own folders, and those beside the file where no one else may put one.
QList<KeptRecord> recordsOf(const FileIdentity& id, const QByteArray& target)
{
    QList<KeptRecord> records;
    QList<QByteArray> copies;
    const auto take = [&](const KeptRecord& r) {
        if (SameFile(r.id, id, r.path == target) && !copies.contains(r.copyPath)) {
            copies << r.copyPath;
            records << r;
        }
    };
    const QByteArray prefixes[] = {recordPrefix(id), earlierRecordPrefix(id)};
    for (const QByteArray& prefix : prefixes)
        forEachOwnRecord(take, prefix);
    const QByteArray beside = FolderOf(target);
    struct stat st;
    if (!ownKeptFolders().contains(beside) && ::lstat(beside.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        for (const QByteArray& prefix : prefixes)
            ForEachEntry(beside, prefix, [&](const QByteArray& name) {
                KeptRecord r;
                if (readRecord(beside, name, false, r))
                    take(r);
            });
    return records;
}

enum class CopyState {
    Whole,      // the contents its record gives, a copy the program may have made
    Missing,    // nothing at its name: the record names nothing, and goes
    NotTheCopy, // something else is at its name, or it changed: the record is passed over
    Unreadable, // cannot be told now
};

// What is at the copy's name of r, for the file doc (unknown: none) the record is of.
CopyState copyState(const KeptRecord& r, const FileIdentity& doc = {})
{
    const Fd copy(::open(r.copyPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!copy)
        return errno == ENOENT ? CopyState::Missing : errno == ELOOP ? CopyState::NotTheCopy : CopyState::Unreadable;
    struct stat st;
    if (::fstat(copy.get(), &st) != 0)
        return CopyState::Unreadable;
    const FileIdentity id = IdentityOf(copy.get());
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (r.copyId.Known() && !SameFile(r.copyId, id, true)) ||
        (doc.Known() && id.dev == doc.dev && id.ino == doc.ino) || uint64_t(st.st_size) != r.payloadSize)
        return CopyState::NotTheCopy;
    QByteArray digest;
    if (!DigestOf({nullptr, copy.get(), st.st_size}, digest))
        return CopyState::Unreadable;
    return digest == r.payloadDigest ? CopyState::Whole : CopyState::NotTheCopy;
}

// The record of a copy that is not there any more goes: only one of the program's own folders,
// and not while its writer holds it (the copy is about to get its name).
void forget(const KeptRecord& r)
{
    const Fd record(::open(r.RecordPath().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (r.own && record && ::flock(record.get(), LOCK_EX | LOCK_NB) == 0)
        ::unlink(r.RecordPath().constData());
}

// Whether the copy of r (found Whole) may be removed: a copy of the program's own folder whose
// record there proves it the very file the program made.
bool removable(const KeptRecord& r)
{
    return r.own && r.copyId.Known() && FolderOf(r.copyPath) == r.dir;
}

// Removes the copy and its record: the copy first, so that a record never outlives the copy it
// names except by a kill in between (then it names nothing and goes at the next look).
void removeKept(const KeptRecord& r)
{
    if (!removable(r))
        return;
    ::unlink(r.copyPath.constData());
    ::unlink(r.RecordPath().constData());
    SyncFolder(r.dir);
}

// Writes value at offset of the program's own record r.
void updateRecord(const KeptRecord& r, off_t offset, const char* value, size_t size)
{
    if (!r.own)
        return;
    const Fd fd(::open(r.RecordPath().constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && PwriteAll(fd.get(), value, size, offset))
        ::fsync(fd.get());
}

void setAside(const KeptRecord& r)
{
    char flags[4];
    WriteLE32(flags, r.flags | kSetAside);
    updateRecord(r, kFlagsAt, flags, 4);
}

// The kept copies the file open as fd (locked by the caller), reached through target, may need,
// newest first: those of this file that are whole, while the file holds neither their contents
// nor the contents their write was to leave. A copy whose contents the file holds is removed
// where it may be: nothing is lost with it. A record whose copy has gone goes; one whose copy
// changed or is another file is passed over.
QList<KeptRecord> candidatesOf(int fd, const QByteArray& target)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const FileIdentity id = IdentityOf(fd);
    const QList<KeptRecord> records = recordsOf(id, target);
    if (records.isEmpty())
        return {};
    QByteArray digest;
    const bool readable = DigestOf({nullptr, fd, st.st_size}, digest);
    const uint64_t size = uint64_t(st.st_size);
    QList<KeptRecord> out;
    for (const KeptRecord& r : records) {
        switch (copyState(r, id)) {
        case CopyState::Whole: break;
        case CopyState::Missing: forget(r); continue;
        case CopyState::NotTheCopy:
        case CopyState::Unreadable: continue;
        }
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

// Writes the record r describes into dir, under a new name; held receives it, open and locked.
bool writeRecord(KeptRecord& r, const QByteArray& dir, Fd& held)
{
    NewFile file;
    const QByteArray bytes = r.Encode();
    if (!CreateTemporary(dir, dir + "/.kept", file))
        return false;
    if (!PwriteAll(file.fd.get(), bytes.constData(), size_t(bytes.size()), 0) || ::fsync(file.fd.get()) != 0) {
        Discard(file);
        return false;
    }
    r.dir = dir;
    r.own = ownKeptFolders().contains(dir);
    for (int tries = 0; tries < 100; ++tries) {
        r.recordName = recordPrefix(r.id) + RandomLetters(12);
        if (Publish(file, r.RecordPath())) {
            held = std::move(file.fd);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    Discard(file);
    return false;
}

// Writes the record of a copy kept in copyDir: beside the copy when that is a folder of the
// program's own, else in the first of those that takes it, else beside the copy.
bool placeRecord(KeptRecord& r, const QByteArray& copyDir, Fd& held)
{
    const QList<QByteArray> own = ownKeptFolders();
    if (own.contains(copyDir))
        return writeRecord(r, copyDir, held);
    for (const QByteArray& dir : own)
        if (writeRecord(r, dir, held))
            return true;
    return writeRecord(r, copyDir, held);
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
    kept.keptAt = now();
    kept.path = target;
    kept.copyId = IdentityOf(copy.fd.get());
    // The record first, naming a name that is free, then the copy under that name: a kill in
    // between leaves a record that names nothing, which goes at the next look.
    for (int n = 1; n < 1000; ++n) {
        kept.copyPath = dir + '/' + keptName(NameOf(target), kept.keptAt, n);
        struct stat taken;
        if (::lstat(kept.copyPath.constData(), &taken) == 0)
            continue;
        // The record stays locked until the copy has its name: it names nothing till then.
        Fd held;
        if (errno != ENOENT || !placeRecord(kept, dir, held))
            break;
        SyncFolder(kept.dir);
        Reach("record-written");
        if (Publish(copy, kept.copyPath)) {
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

// Keeps the present contents of the file fd in the program's kept-copies folder, else in the one
// of its temporary folder, else beside the file (a full disk, no such folder). errno tells why
// the first place failed.
bool keepCopy(int fd, const QByteArray& target, KeptRecord& kept)
{
    int e = 0;
    for (const QByteArray& dir : OwnFolders("kept-copies")) {
        if (HaveOwnFolder(dir) && keepCopyIn(dir, fd, target, kept))
            return true;
        if (e == 0)
            e = errno;
    }
    if (keepCopyIn(FolderOf(target), fd, target, kept))
        return true;
    if (e != 0)
        errno = e;
    return false;
}

// Overwrites the file fd with data in place: its start is cleared first and written last, so
// that until the write is whole on disk the file reads as no whole file; halfStep is reached
// once half of the rest is written. touched (when given) tells whether any byte changed.
bool overwriteMarked(int fd, const Contents& data, const char* halfStep, bool* touched = nullptr)
{
    struct stat before;
    if (::fstat(fd, &before) != 0)
        return false;
    if (touched)
        *touched = false;
    // The space is claimed first, so that a full disk or a size limit mostly fails before any byte.
    if (data.size > 0) {
        const int e = ::posix_fallocate(fd, 0, data.size);
        if (e != 0 && e != EOPNOTSUPP && e != EINVAL) {
            // Where the claim is made by writing, a part of it may have made the file longer.
            struct stat now;
            if (touched)
                *touched = ::fstat(fd, &now) != 0 || now.st_size != before.st_size;
            errno = e;
            return false;
        }
    }
    static const char zeros[kMarkSize] = {};
    const off_t head = std::min(data.size, kMarkSize);
    if (touched)
        *touched = true;
    if (head > 0) {
        if (!PwriteAll(fd, zeros, size_t(head), 0) || ::fdatasync(fd) != 0)
            return false;
        Reach("in-place-marked");
    }
    if (!WriteRange(fd, data, head, data.size, halfStep) || ::ftruncate(fd, data.size) != 0 || ::fdatasync(fd) != 0)
        return false;
    Reach("in-place-tail-synced");
    return WriteRange(fd, data, 0, head, nullptr) && ::fsync(fd) == 0;
}

// Writes the contents kept in r back over the file fd.
bool putBack(int fd, const KeptRecord& r)
{
    const Fd copy(::open(r.copyPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return copy && overwriteMarked(fd, {nullptr, copy.get(), off_t(r.payloadSize)}, "restore-half-written");
}

// Removes the copy this process has just kept in kept, and its record, once they are needed no
// more: where no other user can take the name meanwhile, and while it is the very file made.
void removeFresh(const KeptRecord& kept)
{
    const QByteArray dir = FolderOf(kept.copyPath);
    struct stat st;
    if (FolderKeepsItsEntries(dir) && ::lstat(kept.copyPath.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        uint64_t(st.st_dev) == kept.copyId.dev && uint64_t(st.st_ino) == kept.copyId.ino)
        ::unlink(kept.copyPath.constData());
    if (kept.own || FolderKeepsItsEntries(kept.dir))
        ::unlink(kept.RecordPath().constData());
    SyncFolder(dir);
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
    KeptRecord kept;
    if (!DigestOf(data, kept.newDigest))
        return failed(QStringLiteral("Cannot write "));
    kept.newSize = uint64_t(data.size);
    kept.id = IdentityOf(fd.get());
    if (!kept.id.Known())
        return failed(QStringLiteral("Cannot open "));
    const QList<KeptRecord> earlier = candidatesOf(fd.get(), target);
    if (!keepCopy(fd.get(), target, kept))
        return failed(QStringLiteral("Cannot keep a copy of "));
    Reach("copy-kept");
    bool touched = false;
    if (!overwriteMarked(fd.get(), data, "in-place-half-written", &touched)) {
        const int e = errno;
        // Else the copy stays for the next opening of the file.
        if (!touched || putBack(fd.get(), kept))
            removeFresh(kept);
        errno = e;
        return failed(QStringLiteral("Cannot write "));
    }
    Reach("in-place-synced");
    removeFresh(kept);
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

// Whether the files kept of are still there: at their path or under another name in their folder
// (on their file system, or on one mounted there again). Each folder is looked through once.
class TDocumentsThere {
public:
    bool There(const KeptRecord& r)
    {
        if (const Fd fd(::open(r.path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            fd && SameFile(r.id, IdentityOf(fd.get()), true))
            return true;
        // Not by the entries' own inode numbers: some file systems (FUSE) give others there.
        const QByteArray folder = FolderOf(r.path);
        auto known = m_folders.find(folder);
        if (known == m_folders.end())
            known = m_folders.insert(folder, namesByInode(folder));
        for (const QByteArray& name : known->values(r.id.ino)) {
            // Its folder reached at the same place: a file system mounted there again counts.
            const Fd fd(::open((folder + '/' + name).constData(),
                               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
            if (fd && SameFile(r.id, IdentityOf(fd.get()), true))
                return true;
        }
        return false;
    }

private:
    static QMultiHash<uint64_t, QByteArray> namesByInode(const QByteArray& folder)
    {
        QMultiHash<uint64_t, QByteArray> names;
        const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* entries = dir ? ::fdopendir(::dup(dir.get())) : nullptr;
        if (!entries)
            return names;
        while (const dirent* entry = ::readdir(entries)) {
            struct stat st;
            if (::fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                names.insert(uint64_t(st.st_ino), QByteArray(entry->d_name));
        }
        ::closedir(entries);
        return names;
    }

    QHash<QByteArray, QMultiHash<uint64_t, QByteArray>> m_folders;
};

// The program's own copies older than days that may go, once the user agrees: whole, provably
// its own, their clean-up not put off, and no longer the last whole contents of a file that is
// there (it may be elsewhere: the user is asked first).
QList<KeptRecord> oldCopies(int days)
{
    const int64_t at = now();
    const int64_t before = at - int64_t(days) * 86400;
    QList<KeptRecord> old;
    TDocumentsThere documents;
    forEachOwnRecord([&](const KeptRecord& r) {
        if (r.keptAt > before || r.askAfter > at)
            return;
        switch (copyState(r)) {
        case CopyState::Whole: break;
        case CopyState::Missing: forget(r); return;
        case CopyState::NotTheCopy:
        case CopyState::Unreadable: return;
        }
        if (removable(r) && ((r.flags & kSetAside) || !documents.There(r)))
            old << r;
    });
    return old;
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
            copies << QFile::decodeName(r.copyPath);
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
        return r.copyPath == wanted || QFile::decodeName(r.copyPath) == copy;
    });
    if (chosen == candidates.end()) {
        errno = ENOENT;
        return fail(QStringLiteral("Cannot put back the earlier contents of "));
    }
    // What the file holds now is kept too: the choice may be wrong.
    KeptRecord present;
    present.flags = kSetAside;
    present.newSize = chosen->payloadSize;
    present.newDigest = chosen->payloadDigest;
    present.id = IdentityOf(fd.get());
    if (!present.id.Known() || !keepCopy(fd.get(), target, present))
        return fail(QStringLiteral("Cannot keep a copy of "));
    if (!putBack(fd.get(), *chosen))
        return fail(QStringLiteral("Cannot put back the earlier contents of "));
    removeKept(*chosen);
    if (keptAs)
        *keptAs = QFile::decodeName(present.copyPath);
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
    const auto current = g_notice;
    lock.unlock();
    for (const auto& [path, keptAs] : pending)
        current(path, keptAs);
}

QStringList OldKeptCopies(int days)
{
    QStringList copies;
    for (const KeptRecord& r : oldCopies(days))
        copies << QFile::decodeName(r.copyPath);
    return copies;
}

QStringList RemoveOldKeptCopies(int days, const QStringList* asked)
{
    QStringList removed;
    for (const KeptRecord& r : oldCopies(days)) {
        const QString copy = QFile::decodeName(r.copyPath);
        if (asked && !asked->contains(copy))
            continue;
        removeKept(r);
        removed << copy;
    }
    return removed;
}

void PutOffOldKeptCopies(const QStringList& copies, int days)
{
    char when[8];
    WriteLE64(when, uint64_t(now() + int64_t(days) * 86400));
    forEachOwnRecord([&](const KeptRecord& r) {
        if (copies.contains(QFile::decodeName(r.copyPath)))
            updateRecord(r, kAskAfterAt, when, 8);
    });
}

TKeptCopyNamer SetKeptCopyNamer(TKeptCopyNamer namer)
{
    return g_keptCopyNamer.exchange(namer);
}

QString KeptCopiesFolder()
{
    return QFile::decodeName(OwnFolder("kept-copies"));
}

void SetKeptCopyClockShift(int64_t seconds)
{
    g_clockShift = seconds;
}

QString WriteKeptRecordForTesting(const QString& folder, const QString& path, const QString& copy, bool setAside)
{
    const Fd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const Fd kept(::open(QFile::encodeName(copy).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat fileStat, keptStat;
    if (!file || !kept || ::fstat(file.get(), &fileStat) != 0 || ::fstat(kept.get(), &keptStat) != 0)
        return QString();
    KeptRecord r;
    r.id = IdentityOf(file.get());
    r.copyId = IdentityOf(kept.get());
    r.payloadSize = uint64_t(keptStat.st_size);
    r.newSize = uint64_t(fileStat.st_size);
    if (!DigestOf({nullptr, kept.get(), keptStat.st_size}, r.payloadDigest) ||
        !DigestOf({nullptr, file.get(), fileStat.st_size}, r.newDigest))
        return QString();
    r.flags = setAside ? kSetAside : 0;
    r.keptAt = now();
    r.path = QFile::encodeName(path);
    r.copyPath = QFile::encodeName(copy);
    Fd held;
    return writeRecord(r, QFile::encodeName(folder), held) ? QFile::decodeName(r.RecordPath()) : QString();
}
