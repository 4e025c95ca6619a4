#include "platform/safe_write.h"

#include "platform/byte_order.h"
#include "platform/file_descriptor.h"
#include "platform/file_utils.h"
#include "platform/safe_write_testing.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::function<void(const char*)>& stepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

std::atomic<bool> g_namedTemporaries{false};

// A named point of a write, where a test may stop the writer.
void reach(const char* step)
{
    if (const auto& hook = stepHook())
        hook(step);
}

// What a file is written with: bytes in memory, or the first size bytes of an open file, copied a
// piece at a time so that a large file never has to be held in memory.
struct Contents {
    const QByteArray* data = nullptr;
    int source = -1;
    off_t size = 0;
};

Contents inMemory(const QByteArray& data)
{
    return {&data, -1, off_t(data.size())};
}

constexpr size_t kPiece = size_t(1) << 20;

// The piece of contents at offset: p points at it; its size, or -1 with errno set.
ssize_t readPiece(const Contents& contents, off_t offset, std::vector<char>& buffer, const char*& p)
{
    const size_t want = size_t(std::min<off_t>(contents.size - offset, off_t(kPiece)));
    if (contents.data) {
        p = contents.data->constData() + offset;
        return ssize_t(want);
    }
    buffer.resize(kPiece);
    for (;;) {
        const ssize_t got = ::pread(contents.source, buffer.data(), want, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            errno = EIO; // the source shrank meanwhile
        p = buffer.data();
        return got > 0 ? got : -1;
    }
}

bool pwriteAll(int fd, const char* p, size_t n, off_t at)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        at += w;
        n -= size_t(w);
    }
    return true;
}

// Writes contents at the start of fd, feeding hash when given; halfStep is reached once, when
// half of it is written.
bool writeAll(int fd, const Contents& contents, const char* halfStep, QCryptographicHash* hash = nullptr)
{
    std::vector<char> buffer;
    bool half = false;
    for (off_t offset = 0; offset < contents.size;) {
        const char* p = nullptr;
        const ssize_t got = readPiece(contents, offset, buffer, p);
        if (got < 0)
            return false;
        if (hash)
            hash->addData(QByteArrayView(p, got));
        if (!pwriteAll(fd, p, size_t(got), offset))
            return false;
        offset += got;
        if (!half && offset >= contents.size / 2) {
            half = true;
            reach(halfStep);
        }
    }
    return true;
}

bool digestOf(const Contents& contents, QByteArray& digest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer;
    for (off_t offset = 0; offset < contents.size;) {
        const char* p = nullptr;
        const ssize_t got = readPiece(contents, offset, buffer, p);
        if (got < 0)
            return false;
        hash.addData(QByteArrayView(p, got));
        offset += got;
    }
    digest = hash.result();
    return true;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

void syncFolder(const QByteArray& dir)
{
    const Fd folder(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

// ---- temporary files ----

// A temporary file is locked for as long as its writer has it open: one whose lock can be had
// was left by a writer that is gone.
struct NewFile {
    Fd fd;
    QByteArray name; // empty while it has none
};

void discard(NewFile& file)
{
    const int e = errno;
    if (!file.name.isEmpty())
        ::unlink(file.name.constData());
    file.name.clear();
    file.fd.reset();
    errno = e;
}

// A new file in dir that is to become target. Unnamed where the file system has such files, so
// that a kill leaves nothing; else named target + ".tmp-XXXXXX" from the start.
bool createTemporary(const QByteArray& dir, const QByteArray& target, NewFile& file)
{
    if (!g_namedTemporaries) {
        file.fd.reset(::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (file.fd) {
            ::flock(file.fd.get(), LOCK_EX);
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR) // EISDIR: a kernel without unnamed files
            return false;
    }
    QByteArray name = target + ".tmp-XXXXXX";
    file.fd.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.fd)
        return false;
    ::flock(file.fd.get(), LOCK_EX);
    file.name = name;
    return true;
}

// Gives the unnamed file fd the name at, which must not exist yet.
bool linkTo(int fd, const QByteArray& at)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, at.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return false;
    // Without /proc only a privileged process can link a file by its descriptor.
    return ::linkat(fd, "", AT_FDCWD, at.constData(), AT_EMPTY_PATH) == 0;
}

bool isTemporaryName(const char* entry, const QByteArray& base)
{
    const qsizetype n = qsizetype(std::strlen(entry));
    if (n != base.size() + 11 || std::strncmp(entry, base.constData(), size_t(base.size())) != 0 ||
        std::strncmp(entry + base.size(), ".tmp-", 5) != 0)
        return false;
    return std::all_of(entry + n - 6, entry + n,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A temporary file is named target + ".tmp-" and six letters or digits, as mkstemp makes them.
bool nameTemporary(NewFile& file, const QByteArray& target)
{
    if (!file.name.isEmpty())
        return true;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        QByteArray name = target + ".tmp-";
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(62)];
        if (linkTo(file.fd.get(), name)) {
            file.name = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Removes the temporary files of base in dir that a writer killed on its way left behind.
void sweepStrayTemporaries(const QByteArray& dir, const QByteArray& base)
{
    DIR* folder = ::opendir(dir.constData());
    if (!folder)
        return;
    const int dfd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemporaryName(entry->d_name, base))
            continue;
        const Fd file(::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st, now;
        if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(dfd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(folder);
}

// ---- writing in place, with the earlier contents kept meanwhile ----

// A kept copy is the file's earlier contents, then the path the file was written through, then
// a fixed trailer: payload size and SHA-256, the size and SHA-256 of the contents being written,
// the file's device, inode and birth time, the path's length and the magic.
constexpr char kKeptMagic[] = "KVKEPT01";
constexpr qsizetype kTrailerSize = 120;

struct FileIdentity {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t bornSec = 0; // 0 and 0 where the file system keeps no birth time
    uint32_t bornNsec = 0;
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

struct KeptTrailer {
    uint64_t payloadSize = 0;
    QByteArray payloadDigest;
    uint64_t newSize = 0;
    QByteArray newDigest;
    FileIdentity id;
    QByteArray path;

    // The path and the fixed part, as they follow the payload.
    QByteArray Encode() const
    {
        QByteArray fixed(kTrailerSize, '\0');
        char* p = fixed.data();
        WriteLE64(p, payloadSize);
        std::memcpy(p + 8, payloadDigest.constData(), 32);
        WriteLE64(p + 40, newSize);
        std::memcpy(p + 48, newDigest.constData(), 32);
        WriteLE64(p + 80, id.dev);
        WriteLE64(p + 88, id.ino);
        WriteLE64(p + 96, uint64_t(id.bornSec));
        WriteLE32(p + 104, id.bornNsec);
        WriteLE32(p + 108, uint32_t(path.size()));
        std::memcpy(p + 112, kKeptMagic, 8);
        return path + fixed;
    }

    bool Decode(int fd, off_t fileSize)
    {
        char fixed[kTrailerSize];
        if (fileSize < kTrailerSize ||
            ::pread(fd, fixed, kTrailerSize, fileSize - kTrailerSize) != kTrailerSize ||
            std::memcmp(fixed + 112, kKeptMagic, 8) != 0)
            return false;
        payloadSize = ReadLE64(fixed);
        payloadDigest = QByteArray(fixed + 8, 32);
        newSize = ReadLE64(fixed + 40);
        newDigest = QByteArray(fixed + 48, 32);
        id.dev = ReadLE64(fixed + 80);
        id.ino = ReadLE64(fixed + 88);
        id.bornSec = int64_t(ReadLE64(fixed + 96));
        id.bornNsec = ReadLE32(fixed + 104);
        const uint64_t pathSize = ReadLE32(fixed + 108);
        if (pathSize > uint64_t(fileSize - kTrailerSize) ||
            payloadSize != uint64_t(fileSize - kTrailerSize) - pathSize)
            return false;
        path = QByteArray(qsizetype(pathSize), Qt::Uninitialized);
        return ::pread(fd, path.data(), pathSize, off_t(payloadSize)) == ssize_t(pathSize);
    }
};

QByteArray keptCopiesFolder();
QList<QByteArray> keptCopiesFolders();

// Where the copy of the file id is kept while it is written in place: for a write, in the first
// folder that can be had (empty without one); for a look, where one is (empty when none is).
QByteArray keptCopyName(const FileIdentity& id)
{
    return QByteArray::number(qulonglong(id.dev), 16) + '-' + QByteArray::number(qulonglong(id.ino), 16);
}

QByteArray keptCopyPath(const FileIdentity& id, bool forWriting)
{
    if (forWriting) {
        const QByteArray dir = keptCopiesFolder();
        return dir.isEmpty() ? dir : dir + '/' + keptCopyName(id);
    }
    for (const QByteArray& dir : keptCopiesFolders()) {
        const QByteArray path = dir + '/' + keptCopyName(id);
        struct stat st;
        if (::lstat(path.constData(), &st) == 0)
            return path;
    }
    return QByteArray();
}

// A kept copy that still matters: the file holds neither its earlier contents nor the new ones,
// and trailer (when given) receives what the copy holds.
enum class Kept { None, Damaged };

// Looks at the kept copy of the file open as fd (locked by the caller), reached through target:
// a copy the file no longer needs (the write ended, or never began), one of another file that
// had the same number, or one that is not whole is removed.
Kept inspectKeptCopy(int fd, const QByteArray& target, KeptTrailer* trailer)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Kept::None;
    const FileIdentity id = identityOf(fd, st);
    for (const QByteArray& dir : keptCopiesFolders())
        sweepStrayTemporaries(dir, keptCopyName(id));
    const QByteArray keepPath = keptCopyPath(id, false);
    const Fd copy(keepPath.isEmpty() ? -1 : ::open(keepPath.constData(), O_RDONLY | O_CLOEXEC));
    if (!copy)
        return Kept::None;
    struct stat cst;
    KeptTrailer t;
    bool ours = ::fstat(copy.get(), &cst) == 0 && t.Decode(copy.get(), cst.st_size) && t.id.dev == id.dev &&
                t.id.ino == id.ino;
    // The same file, not a later one with its number: by birth time where the file system keeps
    // one, else by the path it was written through.
    if (ours) {
        const bool born = (t.id.bornSec || t.id.bornNsec) && (id.bornSec || id.bornNsec);
        ours = born ? t.id.bornSec == id.bornSec && t.id.bornNsec == id.bornNsec : t.path == target;
    }
    QByteArray digest;
    if (ours && digestOf({nullptr, copy.get(), off_t(t.payloadSize)}, digest) && digest == t.payloadDigest) {
        const uint64_t size = uint64_t(st.st_size);
        // A file that cannot be read keeps its copy too.
        if (!digestOf({nullptr, fd, st.st_size}, digest) ||
            (!(size == t.payloadSize && digest == t.payloadDigest) &&
             !(size == t.newSize && digest == t.newDigest))) {
            if (trailer)
                *trailer = t;
            return Kept::Damaged;
        }
    }
    ::unlink(keepPath.constData());
    return Kept::None;
}

// Writes the kept earlier contents back over the file fd, then removes the copy.
bool putBack(int fd, const KeptTrailer& kept)
{
    const QByteArray keepPath = keptCopyPath(kept.id, false);
    const Fd copy(::open(keepPath.constData(), O_RDONLY | O_CLOEXEC));
    if (!copy || !writeAll(fd, {nullptr, copy.get(), off_t(kept.payloadSize)}, "restore-half-written") ||
        ::ftruncate(fd, off_t(kept.payloadSize)) != 0 || ::fsync(fd) != 0)
        return false;
    ::unlink(keepPath.constData());
    syncFolder(folderOf(keepPath));
    return true;
}

// Keeps the present contents of the file fd in its kept copy, whole and on disk before anything of
// the file changes. kept gives what the trailer says of the new contents and receives the rest.
bool keepCopy(int fd, KeptTrailer& kept)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    const QByteArray keepPath = keptCopyPath(kept.id, true);
    if (keepPath.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    const QByteArray dir = folderOf(keepPath);
    sweepStrayTemporaries(dir, nameOf(keepPath));
    NewFile copy;
    if (!createTemporary(dir, keepPath, copy))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!writeAll(copy.fd.get(), {nullptr, fd, st.st_size}, "copy-half-written", &hash)) {
        discard(copy);
        return false;
    }
    kept.payloadSize = uint64_t(st.st_size);
    kept.payloadDigest = hash.result();
    const QByteArray trailer = kept.Encode();
    bool named = pwriteAll(copy.fd.get(), trailer.constData(), size_t(trailer.size()), st.st_size) &&
                 ::fsync(copy.fd.get()) == 0;
    // Named only once whole.
    if (named && copy.name.isEmpty())
        named = linkTo(copy.fd.get(), keepPath);
    else if (named && (named = ::rename(copy.name.constData(), keepPath.constData()) == 0))
        copy.name.clear();
    if (!named) {
        discard(copy);
        return false;
    }
    copy.fd.reset();
    syncFolder(dir);
    reach("copy-kept");
    return true;
}

// The kept copy now stands for the contents being written as well.
bool retargetKeptCopy(const KeptTrailer& kept)
{
    const QByteArray trailer = kept.Encode();
    const Fd copy(::open(keptCopyPath(kept.id, false).constData(), O_WRONLY | O_CLOEXEC));
    return copy &&
           pwriteAll(copy.get(), trailer.constData(), size_t(trailer.size()), off_t(kept.payloadSize)) &&
           ::fsync(copy.get()) == 0;
}

// Overwrites the file itself: used where a new file renamed over it would break a hard link, or
// where its folder takes no new file. Its earlier contents are kept in a copy until the new ones
// are on disk, so that a kill at any moment leaves them to be had; a write that fails puts them
// back at once. A file left damaged earlier keeps the copy it has, its last whole contents.
bool writeInPlace(const QByteArray& target, const Contents& data, QString* what)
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
    QByteArray newDigest;
    if (!digestOf(data, newDigest))
        return failed(QStringLiteral("Cannot write "));
    KeptTrailer kept;
    const bool damaged = inspectKeptCopy(fd.get(), target, &kept) == Kept::Damaged;
    kept.newSize = uint64_t(data.size);
    kept.newDigest = newDigest;
    if (damaged) {
        if (!retargetKeptCopy(kept))
            return failed(QStringLiteral("Cannot keep a copy of "));
    } else {
        kept.id = identityOf(fd.get(), st);
        kept.path = target;
        if (!keepCopy(fd.get(), kept))
            return failed(QStringLiteral("Cannot keep a copy of "));
    }
    // The space is claimed first, so that a full disk or a size limit mostly fails before any byte.
    int e = 0;
    if (data.size > 0) {
        e = ::posix_fallocate(fd.get(), 0, data.size);
        if (e == EOPNOTSUPP || e == EINVAL)
            e = 0;
    }
    if (e == 0 && (!writeAll(fd.get(), data, "in-place-half-written") ||
                   ::ftruncate(fd.get(), data.size) != 0 || ::fsync(fd.get()) != 0))
        e = errno;
    if (e != 0) {
        if (!putBack(fd.get(), kept)) {
            // The copy stays for the next opening of the file.
        }
        errno = e;
        return failed(QStringLiteral("Cannot write "));
    }
    reach("in-place-synced");
    const QByteArray keepPath = keptCopyPath(kept.id, false);
    ::unlink(keepPath.constData());
    syncFolder(folderOf(keepPath));
    return true;
}

// ---- the group of a batch ----

// One file of a TFileBatch on its way: its temporary file is written and still open until the
// group it belongs to is synced and renamed.
struct PendingFile {
    QString path;
    QByteArray target;
    NewFile temp;
};

QString errorText(const QString& what, const QString& path)
{
    return what + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Checks path and writes data to a temporary file beside its target, or, where a rename cannot
// be used, over the target itself (then nothing is left pending and temp stays closed).
// On failure nothing is left behind and error names the file and the reason.
bool prepareFile(const QString& path, const Contents& data, PendingFile& file, QString& error)
{
    auto fail = [&](const QString& what) {
        error = errorText(what, path);
        return false;
    };
    // A folder that is there but makes no file is named as the reason; the system's own words
    // are added only where they say why (a pseudo file system such as /proc answers "No such
    // file or directory").
    auto folderRefusal = [&](const QByteArray& folder) {
        const int reason = errno;
        struct stat fs;
        if (::stat(folder.constData(), &fs) != 0 || !S_ISDIR(fs.st_mode)) {
            errno = reason;
            return false;
        }
        error = QStringLiteral("The folder of %1 takes no new file").arg(path);
        if (reason != ENOENT && reason != EOPNOTSUPP && reason != EINVAL)
            error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(reason));
        return true;
    };
    file.path = path;
    // Through a symbolic link the file it names is written; the link stays.
    const QString resolved = ResolveLinks(path);
    if (resolved.isEmpty()) {
        errno = ELOOP;
        return fail(QStringLiteral("Cannot replace "));
    }
    file.target = QFile::encodeName(resolved);
    const QByteArray& target = file.target;
    struct stat st;
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = EISDIR;
        if (!S_ISDIR(st.st_mode)) errno = EINVAL;
        return fail(QStringLiteral("Cannot replace "));
    }
    // A file the user may not write is not replaced behind its back either.
    if (exists && ::access(target.constData(), W_OK) != 0) return fail(QStringLiteral("Cannot write "));
    QString what;
    if (exists && st.st_nlink > 1) {
        // A rename would leave the other names with the old contents.
        return writeInPlace(target, data, &what) || fail(what);
    }

    const QByteArray dir = folderOf(target);
    sweepStrayTemporaries(dir, nameOf(target));
    NewFile& temp = file.temp;
    if (!createTemporary(dir, target, temp)) {
        // A writable file in a folder that takes no new file is still written.
        if (exists && (errno == EACCES || errno == EPERM) && ::access(target.constData(), W_OK) == 0)
            return writeInPlace(target, data, &what) || fail(what);
        if (folderRefusal(dir))
            return false;
        return fail(QStringLiteral("Cannot create a temporary file beside "));
    }
    const int fd = temp.fd.get();
    // Keep the permissions and owner of the file being replaced; new files get the usual
    // 0666 less umask.
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only the owner of the process may keep another's ownership; the file stays ours.
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (!writeAll(fd, data, "temporary-half-written")) {
        discard(temp);
        return fail(QStringLiteral("Cannot write "));
    }
    return true;
}

// Syncs, names and renames a group of prepared files. A file whose sync or rename fails keeps
// its old contents and loses its temporary file; the others are still replaced. The folders of
// the replaced files are added to folders, to be synced once each.
void commitGroup(std::vector<PendingFile>& group, QStringList& errors, std::vector<QByteArray>& folders)
{
    // One sync of the file system writes the whole group out together; the fsync of each file
    // after it then finds little left to do, and still reports that file's own write errors.
    if (group.size() > 1)
        ::syncfs(group.front().temp.fd.get());
    for (PendingFile& f : group) {
        // No file is replaced before its new contents are on disk.
        if (::fsync(f.temp.fd.get()) != 0) {
            errors << errorText(QStringLiteral("Cannot write "), f.path);
            discard(f.temp);
            continue;
        }
        reach("temporary-synced");
        const bool unnamed = f.temp.name.isEmpty();
        if (!nameTemporary(f.temp, f.target)) {
            errors << errorText(QStringLiteral("Cannot replace "), f.path);
            discard(f.temp);
            continue;
        }
        if (unnamed)
            reach("temporary-named");
        if (::rename(f.temp.name.constData(), f.target.constData()) != 0) {
            errors << errorText(QStringLiteral("Cannot replace "), f.path);
            discard(f.temp);
            continue;
        }
        f.temp.name.clear();
        f.temp.fd.reset();
        reach("replaced");
        const QByteArray dir = folderOf(f.target);
        if (std::find(folders.begin(), folders.end(), dir) == folders.end()) folders.push_back(dir);
    }
    group.clear();
}

// Makes the renames themselves durable.
void syncFolders(const std::vector<QByteArray>& folders)
{
    for (const QByteArray& dir : folders)
        syncFolder(dir);
}

// Temporary files held open at once: a large batch must not run out of descriptors.
constexpr size_t kOpenFilesPerGroup = 64;

// A batch of one: temporary file, sync, rename and the folder's sync.
bool writeOneFile(const QString& path, const Contents& data, QString* error)
{
    QStringList errors;
    std::vector<PendingFile> group;
    std::vector<QByteArray> folders;
    PendingFile file;
    QString failed;
    if (!prepareFile(path, data, file, failed))
        errors << failed;
    else if (file.temp.fd)
        group.push_back(std::move(file));
    commitGroup(group, errors, folders);
    syncFolders(folders);
    if (error)
        *error = errors.value(0);
    return errors.isEmpty();
}

// Creates the missing folders of path, each private to the user.
void makeFolders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    ::mkdir(path.constData(), 0700);
}

// Where copies are kept, first choice first: the user's state folder (the copies outlast a crash
// of the session), then the private temporary folder.
QList<QByteArray> keptCopiesFolders()
{
    QList<QByteArray> folders;
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        state = home.startsWith('/') ? home + "/.local/state" : QByteArray();
    }
    if (!state.isEmpty())
        folders << state + "/korvane/kept-copies";
    const QByteArray temp = QFile::encodeName(TempDir());
    if (!temp.isEmpty())
        folders << temp + "kept-copies";
    return folders;
}

QByteArray keptCopiesFolder()
{
    for (const QByteArray& dir : keptCopiesFolders()) {
        const QByteArray parent = folderOf(dir);
        makeFolders(folderOf(parent));
        if (EnsurePrivateFolder(parent) && EnsurePrivateFolder(dir))
            return dir;
    }
    return QByteArray();
}

} // namespace


void TFileBatch::Add(const QString& path, const QByteArray& data)
{
    for (auto& [p, d] : m_files)
        if (p == path) {
            d = data;   // the later contents win, as with two writes one after the other
            return;
        }
    m_files.emplace_back(path, data);
}

void TFileBatch::Forget(const QString& path)
{
    std::erase_if(m_files, [&](const auto& f) { return f.first == path; });
}

bool TFileBatch::Commit(QStringList* errors)
{
    QStringList failed;
    std::vector<PendingFile> group;
    std::vector<QByteArray> folders;
    for (const auto& [path, data] : m_files) {
        PendingFile file;
        QString error;
        if (!prepareFile(path, inMemory(data), file, error))
            failed << error;
        else if (file.temp.fd)
            group.push_back(std::move(file));
        if (group.size() >= kOpenFilesPerGroup) commitGroup(group, failed, folders);
    }
    commitGroup(group, failed, folders);
    m_files.clear();
    syncFolders(folders);
    if (errors) *errors = failed;
    return failed.isEmpty();
}

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error)
{
    return writeOneFile(path, inMemory(data), error);
}

bool CopyFileAtomic(const QString& source, const QString& path, QString* error)
{
    const Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in || ::fstat(in.get(), &st) != 0) {
        if (error)
            *error = errorText(QStringLiteral("Cannot open "), source);
        return false;
    }
    return writeOneFile(path, Contents{nullptr, in.get(), st.st_size}, error);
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

} // namespace

bool InterruptedWriteLeftDamage(const QString& path)
{
    const QString resolved = ResolveLinks(path);
    if (resolved.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(resolved);
    sweepStrayTemporaries(folderOf(target), nameOf(target));
    // A writer at work holds the file: what it has kept is its own business.
    const Fd fd = lockedForCheck(target, O_RDONLY, LOCK_EX | LOCK_NB);
    return fd && inspectKeptCopy(fd.get(), target, nullptr) == Kept::Damaged;
}

bool RestoreKeptCopy(const QString& path, QString* error)
{
    const QString resolved = ResolveLinks(path);
    const QByteArray target = QFile::encodeName(resolved);
    const Fd fd = resolved.isEmpty() ? Fd() : lockedForCheck(target, O_RDWR, LOCK_EX);
    KeptTrailer kept;
    if (fd && (inspectKeptCopy(fd.get(), target, &kept) == Kept::None || putBack(fd.get(), kept)))
        return true;
    if (error)
        *error = errorText(QStringLiteral("Cannot put back the earlier contents of "), path);
    return false;
}

bool RepairInterruptedWrite(const QString& path)
{
    return InterruptedWriteLeftDamage(path) && RestoreKeptCopy(path);
}

void SetFileWriteStepHook(std::function<void(const char* step)> hook)
{
    stepHook() = std::move(hook);
}

void SetNamedTemporaryFiles(bool named)
{
    g_namedTemporaries = named;
}

QString KeptCopiesFolder()
{
    return QFile::decodeName(keptCopiesFolder());
}
