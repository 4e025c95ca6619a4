#include "platform/file_writing.h"

#include "platform/byte_order.h"
#include "platform/file_utils.h"
#include "platform/safe_write_testing.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace filewriting {

namespace {

std::function<void(const char*)>& stepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

std::atomic<bool> g_namedTemporaries{false};


} // namespace

void Reach(const char* step)
{
    if (const auto& hook = stepHook(); hook && step)
        hook(step);
}

namespace {

constexpr size_t kPiece = size_t(1) << 20;

// The piece of contents at offset: p points at it; its size, or -1 with errno set.
ssize_t readPiece(const Contents& contents, off_t offset, std::vector<char>& buffer, const char*& p)
{
    const size_t want = size_t(std::min<off_t>(contents.size - offset, off_t(kPiece)));
    if (contents.data) {
        p = contents.data->constData() + offset;
        return ssize_t(want);
    }
    // Only as large as the piece: a small file is not read through a buffer of a whole piece.
    if (buffer.size() < want)
        buffer.resize(want);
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


} // namespace

bool PwriteAll(int fd, const char* p, size_t n, off_t at)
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

namespace {

// Writes what it is handed to fd from its start on, through a buffer of a piece; the first
// failure is kept and what comes after it dropped. halfStep (when given) is reached once, when the
// first piece is on its way: made contents have no size to halve.
// The write buffer of the thread's last file, kept for its next one: one made for every file
// costs a save its pages' faults and clearing again, which a small file's write does not.
thread_local std::unique_ptr<char[]> t_spareBuffer;

class TFileSink : public TByteSink {
public:
    TFileSink(int fd, const char* halfStep) : m_fd(fd), m_halfStep(halfStep) {}
    ~TFileSink() override
    {
        if (m_buffer && !t_spareBuffer)
            t_spareBuffer = std::move(m_buffer);
    }
    using TByteSink::Write;
    void Write(const char* p, size_t n) override
    {
        while (n > 0 && m_error == 0) {
            if (m_used == 0 && n >= kBuffer) {
                // A large block goes as it is.
                put(p, n);
                return;
            }
            if (!m_buffer)
                m_buffer = TakeBuffer();
            const size_t take = std::min(n, kBuffer - m_used);
            std::memcpy(m_buffer.get() + m_used, p, take);
            m_used += take;
            p += take;
            n -= take;
            if (m_used == kBuffer)
                flush();
        }
    }
    // Writes what is left; false with errno set when any write failed.
    bool Finish()
    {
        flush();
        passed();
        if (m_error != 0) {
            errno = m_error;
            return false;
        }
        return true;
    }
    off_t Size() const { return m_offset; }

private:
    static constexpr size_t kBuffer = size_t(1) << 18;

    void put(const char* p, size_t n)
    {
        if (!PwriteAll(m_fd, p, n, m_offset)) {
            m_error = errno ? errno : EIO;
            return;
        }
        m_offset += off_t(n);
        passed();
    }
    static std::unique_ptr<char[]> TakeBuffer()
    {
        if (t_spareBuffer)
            return std::move(t_spareBuffer);
        return std::unique_ptr<char[]>(new char[kBuffer]);
    }
    void flush()
    {
        if (m_used > 0 && m_error == 0)
            put(m_buffer.get(), m_used);
        m_used = 0;
    }
    void passed()
    {
        if (!m_passed && m_halfStep) {
            m_passed = true;
            Reach(m_halfStep);
        }
    }

    int m_fd;
    const char* m_halfStep;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    off_t m_offset = 0;
    int m_error = 0;
    bool m_passed = false;
};


} // namespace

bool MakeIntoFile(const Contents& made, Fd& file, Contents& out)
{
    QByteArray dir = QFile::encodeName(TempDir());
    if (dir.isEmpty())
        dir = "/tmp/";
    file.reset(::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file) {
        QByteArray name = dir + "contents-XXXXXX";
        file.reset(::mkostemp(name.data(), O_CLOEXEC));
        if (!file)
            return false;
        ::unlink(name.constData());
    }
    TFileSink sink(file.get(), nullptr);
    (*made.make)(sink);
    if (!sink.Finish())
        return false;
    out = Contents{nullptr, file.get(), sink.Size(), nullptr};
    return true;
}

namespace {

// Calls f with each piece of the bytes from to to of contents and its offset, until f fails.
template <class F>
bool forEachPiece(const Contents& contents, off_t from, off_t to, F&& f)
{
    std::vector<char> buffer;
    for (off_t offset = from; offset < to;) {
        const char* p = nullptr;
        const ssize_t got = readPiece(contents, offset, buffer, p);
        if (got < 0)
            return false;
        const size_t n = size_t(std::min<off_t>(got, to - offset));
        if (!f(p, n, offset))
            return false;
        offset += off_t(n);
    }
    return true;
}

// Writes the bytes from to to of contents at the same place of fd, feeding hash when given;
// halfStep is reached once half of them are written (half tells whether it was).
bool writePieces(int fd, const Contents& contents, off_t from, off_t to, const char* halfStep,
                 QCryptographicHash* hash, bool& half)
{
    half = false;
    return forEachPiece(contents, from, to, [&](const char* p, size_t n, off_t offset) {
        if (hash)
            hash->addData(QByteArrayView(p, qsizetype(n)));
        if (!PwriteAll(fd, p, n, offset))
            return false;
        if (!half && offset + off_t(n) - from >= (to - from) / 2) {
            half = true;
            Reach(halfStep);
        }
        return true;
    });
}

} // namespace

bool WriteAll(int fd, const Contents& contents, const char* halfStep, QCryptographicHash* hash)
{
    if (contents.make) {
        TFileSink sink(fd, halfStep);
        (*contents.make)(sink);
        return sink.Finish();
    }
    bool half = false;
    return writePieces(fd, contents, 0, contents.size, halfStep, hash, half);
}

bool WriteRange(int fd, const Contents& contents, off_t from, off_t to, const char* halfStep)
{
    bool half = false;
    if (!writePieces(fd, contents, from, to, halfStep, nullptr, half))
        return false;
    if (!half)
        Reach(halfStep);
    return true;
}

bool DigestOf(const Contents& contents, QByteArray& digest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!forEachPiece(contents, 0, contents.size, [&](const char* p, size_t n, off_t) {
            hash.addData(QByteArrayView(p, qsizetype(n)));
            return true;
        }))
        return false;
    digest = hash.result();
    return true;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

void SyncFolder(const QByteArray& dir)
{
    const Fd folder(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

QString ErrorText(const QString& what, const QString& path)
{
    return what + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

mode_t ProcessUmask()
{
    // The status file tells no size: it is read as far as it goes.
    QByteArray status;
    if (const Fd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); fd) {
        char buffer[4096];
        for (ssize_t n; status.size() < 64 * 1024 && (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            status.append(buffer, n);
        }
    }
    {
        const qsizetype at = status.indexOf("\nUmask:");
        if (at >= 0) {
            bool ok = false;
            const mode_t mask = mode_t(status.mid(at + 8, status.indexOf('\n', at + 8) - at - 8).trimmed().toUInt(&ok, 8));
            if (ok)
                return mask & 0777;
        }
    }
    // Without /proc (or a kernel that does not say): the usual mask.
    return 022;
}

FileIdentity IdentityOf(int fd)
{
    FileIdentity id;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0)
        return id;
    id.dev = uint64_t(::makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.ino = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
    }
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        id.generation = uint32_t(generation);
        id.hasGeneration = true;
    }
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) {
        uint32_t parts[2];
        static_assert(sizeof parts == sizeof fs.f_fsid);
        std::memcpy(parts, &fs.f_fsid, sizeof parts);
        id.fsid = uint64_t(parts[0]) | uint64_t(parts[1]) << 32;
    }
    return id;
}

QByteArray EncodeIdentity(const FileIdentity& id)
{
    QByteArray bytes(kIdentitySize, '\0');
    char* p = bytes.data();
    WriteLE64(p, id.dev);
    WriteLE64(p + 8, id.ino);
    WriteLE64(p + 16, uint64_t(id.bornSec));
    WriteLE32(p + 24, id.bornNsec);
    WriteLE32(p + 28, id.generation);
    WriteLE32(p + 32, id.hasGeneration ? 1 : 0);
    WriteLE64(p + 40, id.fsid);
    return bytes;
}

FileIdentity DecodeIdentity(const char* p)
{
    FileIdentity id;
    id.dev = ReadLE64(p);
    id.ino = ReadLE64(p + 8);
    id.bornSec = int64_t(ReadLE64(p + 16));
    id.bornNsec = ReadLE32(p + 24);
    id.generation = ReadLE32(p + 28);
    id.hasGeneration = (ReadLE32(p + 32) & 1) != 0;
    id.fsid = ReadLE64(p + 40);
    return id;
}

bool SameFile(const FileIdentity& then, const FileIdentity& now, bool samePlace)
{
    if (!then.Known() || then.ino != now.ino)
        return false;
    if (then.Born() && now.Born() && (then.bornSec != now.bornSec || then.bornNsec != now.bornNsec))
        return false;
    if (then.hasGeneration && now.hasGeneration && then.generation != now.generation)
        return false;
    if (then.fsid != 0 && now.fsid != 0)
        return then.fsid == now.fsid;
    return then.dev == now.dev || samePlace;
}

bool FolderKeepsItsEntries(const QByteArray& dir)
{
    struct stat st;
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}
// ---- the program's own folders ----
QList<QByteArray> OwnFolders(const char* name)
{
    QList<QByteArray> folders;
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        state = home.startsWith('/') ? home + "/.local/state" : QByteArray();
    }
    if (!state.isEmpty())
        folders << state + "/korvane/" + name;
    const QByteArray temp = QFile::encodeName(TempDir());
    if (!temp.isEmpty())
        folders << temp + name;
    return folders;
}

namespace {

// Creates the missing folders of path, each private to the user.
void makeFolders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    ::mkdir(path.constData(), 0700);
}


} // namespace

bool HaveOwnFolder(const QByteArray& dir)
{
    const QByteArray parent = FolderOf(dir);
    if (PrivateFolder(dir) && PrivateFolder(parent))
        return true;
    makeFolders(FolderOf(parent));
    return EnsurePrivateFolder(parent) && EnsurePrivateFolder(dir);
}

bool PrivateFolder(const QByteArray& dir)
{
    struct stat st;
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

QByteArray OwnFolder(const char* name)
{
    for (const QByteArray& dir : OwnFolders(name))
        if (HaveOwnFolder(dir))
            return dir;
    return QByteArray();
}

QByteArray RandomLetters(int count)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += letters[QRandomGenerator::global()->bounded(62)];
    return out;
}
bool ReadSmallFile(const QByteArray& path, qsizetype limit, QByteArray& out)
{
    const Fd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return false;
    out = QByteArray(qsizetype(st.st_size), Qt::Uninitialized);
    return ::pread(fd.get(), out.data(), size_t(out.size()), 0) == ssize_t(out.size());
}
namespace {

// The journal entries of target's temporary files start with this.
QByteArray journalPrefix(const QByteArray& target)
{
    return QCryptographicHash::hash(target, QCryptographicHash::Sha256).toHex().left(32) + '-';
}

// An entry of the journal: the magic, the state (kRenaming once the rename over the file has
// begun), the file's identity (zero until the file is there), then its name.
constexpr char kEntryMagic[] = "KVTEMP02";
constexpr qsizetype kEntryFixed = 16 + kIdentitySize;
constexpr uint32_t kRenaming = 1;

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

// Notes in the journal that name is about to become a temporary file of target (id, when the
// file is there already): the entry appears whole and locked, and stays locked while file lives.
// False with EEXIST when an entry of that name is there (the next name is tried); where no
// journal can be had, file gets none (a file named then is never removed as a stray).
bool noteTemporary(const QByteArray& target, const QByteArray& name, const FileIdentity& id, NewFile& file)
{
    const QByteArray dir = OwnFolder("temporaries");
    if (dir.isEmpty())
        return true;
    const QByteArray entry = dir + '/' + journalPrefix(target) + name.right(6);
    QByteArray bytes(kEntryFixed, '\0');
    std::memcpy(bytes.data(), kEntryMagic, 8);
    bytes.replace(16, kIdentitySize, EncodeIdentity(id));
    bytes += name;
    // Unnamed until whole and locked, where the file system allows: a sweep never meets an
    // entry of a live writer that it could take.
    Fd fd(::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    const bool unnamed = bool(fd);
    if (!unnamed) {
        fd.reset(::open(entry.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd)
            return errno != EEXIST;
    }
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (!PwriteAll(fd.get(), bytes.constData(), size_t(bytes.size()), 0)) {
        if (!unnamed)
            ::unlink(entry.constData());
        return true;
    }
    if (unnamed && !linkTo(fd.get(), entry))
        return errno != EEXIST;
    file.journal = entry;
    file.journalFd = std::move(fd);
    return true;
}

// Notes the identity of the file in its entry, once the file is there.
void noteIdentity(NewFile& file)
{
    if (file.journalFd)
        PwriteAll(file.journalFd.get(), EncodeIdentity(IdentityOf(file.fd.get())).constData(), kIdentitySize, 16);
}

} // namespace

void ForgetTemporary(NewFile& file)
{
    if (!file.journal.isEmpty())
        ::unlink(file.journal.constData());
    file.journal.clear();
    file.journalFd.reset();
}

void Discard(NewFile& file)
{
    const int e = errno;
    if (!file.name.isEmpty())
        ::unlink(file.name.constData());
    ForgetTemporary(file);
    file.name.clear();
    file.fd.reset();
    errno = e;
}

namespace {

// A temporary name for target: target + ".tmp-" and six letters or digits.
QByteArray temporaryName(const QByteArray& target)
{
    return target + ".tmp-" + RandomLetters(6);
}

// Gives file a temporary name beside target, noted in the journal first: make makes the file
// under that name, or fails with errno set (EEXIST: the next name is tried).
template <class Make>
bool journaledName(NewFile& file, const QByteArray& target, Make&& make)
{
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray name = temporaryName(target);
        const bool there = bool(file.fd);
        if (!noteTemporary(target, name, there ? IdentityOf(file.fd.get()) : FileIdentity(), file)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (make(name)) {
            file.name = name;
            if (!there)
                noteIdentity(file);
            return true;
        }
        const int e = errno;
        ForgetTemporary(file);
        errno = e;
        if (e != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool CreateTemporary(const QByteArray& dir, const QByteArray& target, NewFile& file)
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
    return journaledName(file, target, [&](const QByteArray& name) {
        file.fd.reset(::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.fd)
            return false;
        ::flock(file.fd.get(), LOCK_EX);
        return true;
    });
}

bool NameTemporary(NewFile& file, const QByteArray& target)
{
    if (!file.name.isEmpty())
        return true;
    return journaledName(file, target, [&](const QByteArray& name) { return linkTo(file.fd.get(), name); });
}

bool Publish(NewFile& file, const QByteArray& at)
{
    if (file.name.isEmpty())
        return linkTo(file.fd.get(), at);
    if (::link(file.name.constData(), at.constData()) != 0)
        return false;
    ::unlink(file.name.constData());
    file.name.clear();
    ForgetTemporary(file);
    return true;
}

bool RenameOver(NewFile& file, const QByteArray& target)
{
    // From here on the file may be the target: an entry left by a kill names nothing to remove.
    if (file.journalFd) {
        char state[4];
        WriteLE32(state, kRenaming);
        PwriteAll(file.journalFd.get(), state, 4, 8);
    }
    if (::rename(file.name.constData(), target.constData()) != 0)
        return false;
    file.name.clear();
    Reach("replaced");
    ForgetTemporary(file);
    return true;
}

void SweepStrayTemporaries(const QByteArray& target)
{
    const QByteArray prefix = journalPrefix(target);
    for (const QByteArray& journal : OwnFolders("temporaries")) {
        if (!PrivateFolder(journal))
            continue;
        ForEachEntry(journal, prefix, [&](const QByteArray& entryName) {
            const QByteArray entry = journal + '/' + entryName;
            // A live writer holds its entry locked; one that fails a check below is forgotten,
            // and only the entry goes.
            const Fd held(::open(entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat es;
            if (!held || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(held.get(), &es) != 0 ||
                !S_ISREG(es.st_mode) || es.st_uid != ::geteuid() || es.st_size > kEntryFixed + PATH_MAX)
                return;
            QByteArray bytes(qsizetype(es.st_size), Qt::Uninitialized);
            if (::pread(held.get(), bytes.data(), size_t(bytes.size()), 0) != ssize_t(bytes.size()) ||
                bytes.size() < kEntryFixed || std::memcmp(bytes.constData(), kEntryMagic, 8) != 0)
                return; // not an entry this program can read: left as it is
            const uint32_t state = ReadLE32(bytes.constData() + 8);
            const FileIdentity id = DecodeIdentity(bytes.constData() + 16);
            const QByteArray name = bytes.mid(kEntryFixed);
            const auto forget = [&] { ::unlink(entry.constData()); };
            if (name.size() != target.size() + 11 || !name.startsWith(target + ".tmp-") ||
                !name.endsWith(entryName.right(6)) || state == kRenaming || !id.Known())
                return forget();
            const Fd file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!file)
                return errno == ENOENT || errno == ELOOP ? forget() : void();
            // Where the file system tells neither birth times nor generations, a file that took
            // the number of a removed one cannot be told from it: such a stray is left.
            struct stat st, now;
            const FileIdentity found = IdentityOf(file.get());
            const bool told = (id.Born() && found.Born()) || (id.hasGeneration && found.hasGeneration);
            if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !told ||
                !SameFile(id, found, true) || !FolderKeepsItsEntries(FolderOf(name)))
                return forget();
            // The file the target is now was once this temporary file.
            if (::stat(target.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                return forget();
            if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
                return;
            if (::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                ::unlink(name.constData());
            forget();
        });
    }
}
} // namespace filewriting

using namespace filewriting;

void SetFileWriteStepHook(std::function<void(const char* step)> hook)
{
    stepHook() = std::move(hook);
}

void SetNamedTemporaryFiles(bool named)
{
    g_namedTemporaries = named;
}
