#include "platform/safe_write.h"

#include "platform/byte_order.h"
#include "platform/byte_sink.h"
#include "platform/file_descriptor.h"
#include "platform/file_utils.h"
#include "platform/safe_write_testing.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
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

// What a file is written with: bytes in memory, the first size bytes of an open file, copied a
// piece at a time so that a large file never has to be held in memory, or bytes made as they are
// written (their size unknown until then).
struct Contents {
    const QByteArray* data = nullptr;
    int source = -1;
    off_t size = 0;
    const std::function<void(TByteSink&)>* make = nullptr;
};

Contents inMemory(const QByteArray& data)
{
    return {&data, -1, off_t(data.size()), nullptr};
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
                m_buffer = takeBuffer();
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
        if (!pwriteAll(m_fd, p, n, m_offset)) {
            m_error = errno ? errno : EIO;
            return;
        }
        m_offset += off_t(n);
        passed();
    }
    static std::unique_ptr<char[]> takeBuffer()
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
            reach(m_halfStep);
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

// Made contents written into an unnamed file of the private temporary folder, for a write that
// needs their size and digest before it begins; out then reads them from there.
bool makeIntoFile(const Contents& made, Fd& file, Contents& out)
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

// Writes contents at the start of fd, feeding hash when given; halfStep is reached once, when
// half of it is written.
bool writeAll(int fd, const Contents& contents, const char* halfStep, QCryptographicHash* hash = nullptr)
{
    if (contents.make) {
        TFileSink sink(fd, halfStep);
        (*contents.make)(sink);
        return sink.Finish();
    }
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

// ---- the program's own folders ----

// Where the program's folder name is, first choice first: the user's state folder (it outlasts a
// crash of the session), then the private temporary folder.
QList<QByteArray> ownFolders(const char* name)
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

// Creates the missing folders of path, each private to the user.
void makeFolders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    ::mkdir(path.constData(), 0700);
}

// The first of ownFolders(name) that can be had, made when missing; empty when none can.
QByteArray ownFolder(const char* name)
{
    for (const QByteArray& dir : ownFolders(name)) {
        const QByteArray parent = folderOf(dir);
        makeFolders(folderOf(parent));
        if (EnsurePrivateFolder(parent) && EnsurePrivateFolder(dir))
            return dir;
    }
    return QByteArray();
}

QByteArray randomLetters(int count)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += letters[QRandomGenerator::global()->bounded(62)];
    return out;
}

// Calls f with the name of each entry of dir that starts with prefix.
template <class F>
void forEachEntry(const QByteArray& dir, const QByteArray& prefix, F&& f)
{
    DIR* folder = ::opendir(dir.constData());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0 &&
            std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            f(QByteArray(entry->d_name));
    }
    ::closedir(folder);
}

// The whole of a small file (at most limit bytes), not through a link; false when it is larger.
bool readSmallFile(const QByteArray& path, qsizetype limit, QByteArray& out)
{
    const Fd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return false;
    out = QByteArray(qsizetype(st.st_size), Qt::Uninitialized);
    return ::pread(fd.get(), out.data(), size_t(out.size()), 0) == ssize_t(out.size());
}

// ---- temporary files ----

// A temporary file is locked for as long as its writer has it open. While it has a name, the
// program's journal of temporary files holds an entry naming it: a file is removed as one a
// killed writer left only when such an entry proves that a writer of this program named it and
// no writer holds it. A file of the user's that looks like one is never touched.
struct NewFile {
    Fd fd;
    QByteArray name;    // empty while it has none
    QByteArray journal; // its journal entry, while it has a name
};

// The journal entries of target's temporary files start with this.
QByteArray journalPrefix(const QByteArray& target)
{
    return QCryptographicHash::hash(target, QCryptographicHash::Sha256).toHex().left(32) + '-';
}

// Notes in the journal that name is about to become a temporary file of target: the entry, or
// empty where no journal can be had (a file named then is never removed as a stray).
QByteArray noteTemporary(const QByteArray& target, const QByteArray& name)
{
    const QByteArray dir = ownFolder("temporaries");
    if (dir.isEmpty())
        return QByteArray();
    const QByteArray entry = dir + '/' + journalPrefix(target) + name.right(6);
    const Fd fd(::open(entry.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return QByteArray();
    if (!pwriteAll(fd.get(), name.constData(), size_t(name.size()), 0)) {
        ::unlink(entry.constData());
        return QByteArray();
    }
    return entry;
}

// The file no longer needs its journal entry (it was renamed, or removed).
void forgetTemporary(NewFile& file)
{
    if (!file.journal.isEmpty())
        ::unlink(file.journal.constData());
    file.journal.clear();
}

void discard(NewFile& file)
{
    const int e = errno;
    if (!file.name.isEmpty())
        ::unlink(file.name.constData());
    forgetTemporary(file);
    file.name.clear();
    file.fd.reset();
    errno = e;
}

// A temporary name for target: target + ".tmp-" and six letters or digits.
QByteArray temporaryName(const QByteArray& target)
{
    return target + ".tmp-" + randomLetters(6);
}

// Gives file a temporary name beside target, noted in the journal first: make makes the file
// under that name, or fails with errno set (EEXIST: the next name is tried).
template <class Make>
bool journaledName(NewFile& file, const QByteArray& target, Make&& make)
{
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray name = temporaryName(target);
        file.journal = noteTemporary(target, name);
        if (make(name)) {
            file.name = name;
            return true;
        }
        const int e = errno;
        forgetTemporary(file);
        errno = e;
        if (e != EEXIST)
            return false;
    }
    return false;
}

// A new file in dir that is to become target. Unnamed where the file system has such files, so
// that a kill leaves nothing; else named from the start.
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
    return journaledName(file, target, [&](const QByteArray& name) {
        file.fd.reset(::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.fd)
            return false;
        ::flock(file.fd.get(), LOCK_EX);
        return true;
    });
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

// Gives an unnamed temporary file its temporary name beside target.
bool nameTemporary(NewFile& file, const QByteArray& target)
{
    if (!file.name.isEmpty())
        return true;
    return journaledName(file, target, [&](const QByteArray& name) { return linkTo(file.fd.get(), name); });
}

// Gives the temporary file the lasting name at, which must not exist yet; it is no longer a
// temporary file then.
bool publish(NewFile& file, const QByteArray& at)
{
    if (file.name.isEmpty())
        return linkTo(file.fd.get(), at);
    if (::link(file.name.constData(), at.constData()) != 0)
        return false;
    ::unlink(file.name.constData());
    file.name.clear();
    forgetTemporary(file);
    return true;
}

// Removes the temporary files of target that a writer of this program, killed on its way, left
// behind: only those its journal names and no writer holds.
void sweepStrayTemporaries(const QByteArray& target)
{
    const QByteArray prefix = journalPrefix(target);
    for (const QByteArray& journal : ownFolders("temporaries")) {
        forEachEntry(journal, prefix, [&](const QByteArray& entryName) {
            const QByteArray entry = journal + '/' + entryName;
            QByteArray name;
            if (!readSmallFile(entry, PATH_MAX, name) || name.size() != target.size() + 11 ||
                !name.startsWith(target + ".tmp-") || !name.endsWith(entryName.right(6)))
                return;
            const Fd file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!file) {
                if (errno == ENOENT)
                    ::unlink(entry.constData());
                return;
            }
            struct stat st, now;
            if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
                ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
                return;
            if (::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                ::unlink(name.constData());
            ::unlink(entry.constData());
        });
    }
}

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
    if (!readSmallFile(dir + '/' + name, kRecordFixed + 2 * PATH_MAX, bytes) || !r.Decode(bytes))
        return false;
    r.dir = dir;
    r.recordName = name;
    return true;
}

// The records of the copies kept of the file id, reached through target.
QList<KeptRecord> recordsOf(const FileIdentity& id, const QByteArray& target)
{
    QList<QByteArray> folders = ownFolders("kept-copies");
    if (!folders.contains(folderOf(target)))
        folders << folderOf(target);
    QList<KeptRecord> records;
    for (const QByteArray& dir : folders)
        forEachEntry(dir, recordPrefix(id), [&](const QByteArray& name) {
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
           uint64_t(st.st_size) == r.payloadSize && digestOf({nullptr, copy.get(), st.st_size}, digest) &&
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
    syncFolder(r.dir);
}

void setAside(const KeptRecord& r)
{
    const Fd fd(::open(r.RecordPath().constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    char flags[4];
    WriteLE32(flags, r.flags | kSetAside);
    if (fd && pwriteAll(fd.get(), flags, 4, 116))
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
    const bool readable = digestOf({nullptr, fd, st.st_size}, digest);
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
    if (!createTemporary(r.dir, r.dir + "/.kept", file))
        return false;
    if (!pwriteAll(file.fd.get(), bytes.constData(), size_t(bytes.size()), 0) ||
        ::fsync(file.fd.get()) != 0) {
        discard(file);
        return false;
    }
    for (int tries = 0; tries < 100; ++tries) {
        r.recordName = recordPrefix(r.id) + randomLetters(6);
        if (publish(file, r.RecordPath()))
            return true;
        if (errno != EEXIST)
            break;
    }
    discard(file);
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
    if (!createTemporary(dir, dir + '/' + nameOf(target), copy))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!writeAll(copy.fd.get(), {nullptr, fd, st.st_size}, "copy-half-written", &hash) ||
        ::fsync(copy.fd.get()) != 0) {
        discard(copy);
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
        kept.copyName = keptName(nameOf(target), kept.keptAt, n);
        struct stat taken;
        if (::lstat(kept.CopyPath().constData(), &taken) == 0)
            continue;
        if (errno != ENOENT || !writeRecord(kept))
            break;
        syncFolder(dir);
        reach("record-written");
        if (publish(copy, kept.CopyPath())) {
            copy.fd.reset();
            syncFolder(dir);
            return true;
        }
        const int e = errno;
        ::unlink(kept.RecordPath().constData());
        errno = e;
        if (e != EEXIST) // else a file took the name meanwhile
            break;
    }
    discard(copy);
    return false;
}

// Keeps the present contents of the file fd in the program's kept-copies folder, or beside the
// file where that folder cannot take them (a full disk, no such folder).
bool keepCopy(int fd, const QByteArray& target, KeptRecord& kept)
{
    const QByteArray own = ownFolder("kept-copies");
    if (!own.isEmpty() && keepCopyIn(own, fd, target, kept))
        return true;
    const int e = errno;
    if (keepCopyIn(folderOf(target), fd, target, kept))
        return true;
    if (!own.isEmpty())
        errno = e;
    return false;
}

// Writes the contents kept in r back over the file fd, then removes the copy.
bool putBack(int fd, const KeptRecord& r)
{
    const Fd copy(::open(r.CopyPath().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy || !writeAll(fd, {nullptr, copy.get(), off_t(r.payloadSize)}, "restore-half-written") ||
        ::ftruncate(fd, off_t(r.payloadSize)) != 0 || ::fsync(fd) != 0)
        return false;
    removeKept(r);
    return true;
}

// Overwrites the file itself: used where a new file renamed over it would break a hard link, or
// where its folder takes no new file. Its present contents are kept in a copy until the new ones
// are on disk, so that a kill at any moment leaves them to be had; a write that fails puts them
// back at once. Copies kept by earlier writes cut short stay, set aside.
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
    KeptRecord kept;
    if (!digestOf(data, kept.newDigest))
        return failed(QStringLiteral("Cannot write "));
    kept.newSize = uint64_t(data.size);
    kept.id = identityOf(fd.get(), st);
    const QList<KeptRecord> earlier = candidatesOf(fd.get(), target);
    if (!keepCopy(fd.get(), target, kept))
        return failed(QStringLiteral("Cannot keep a copy of "));
    reach("copy-kept");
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
    removeKept(kept);
    for (const KeptRecord& r : earlier)
        setAside(r);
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
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return fail(QStringLiteral("Cannot replace "));
    }
    // A pipe would wait for a reader and a device take the bytes elsewhere; the system has no
    // words of its own for that ("Invalid argument" says nothing true).
    if (exists && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        error = QStringLiteral("Cannot replace ") + path + QStringLiteral(": Not a plain file");
        return false;
    }
    // A file the user may not write is not replaced behind its back either.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(QStringLiteral("Cannot write "));
    QString what;
    // A write in place needs the contents' size and digest first: made contents are made into a
    // file of their own before it.
    const auto inPlace = [&] {
        if (!data.make)
            return writeInPlace(target, data, &what);
        Fd made;
        Contents fromFile;
        if (!makeIntoFile(data, made, fromFile)) {
            what = QStringLiteral("Cannot write ");
            return false;
        }
        return writeInPlace(target, fromFile, &what);
    };
    if (exists && st.st_nlink > 1) {
        // A rename would leave the other names with the old contents.
        return inPlace() || fail(what);
    }

    const QByteArray dir = folderOf(target);
    sweepStrayTemporaries(target);
    NewFile& temp = file.temp;
    if (!createTemporary(dir, target, temp)) {
        // A writable file in a folder that takes no new file is still written.
        if (exists && (errno == EACCES || errno == EPERM) && ::access(target.constData(), W_OK) == 0)
            return inPlace() || fail(what);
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
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only the owner of the process may keep another's ownership; the file stays ours.
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    bool written = false;
    try {
        written = writeAll(fd, data, "temporary-half-written");
    } catch (...) {
        // Contents that could not be made leave nothing behind.
        if (data.make)
            discard(temp);
        throw;
    }
    if (!written) {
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
        forgetTemporary(f.temp);
        f.temp.fd.reset();
        reach("replaced");
        const QByteArray dir = folderOf(f.target);
        if (std::find(folders.begin(), folders.end(), dir) == folders.end())
            folders.push_back(dir);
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

} // namespace

void TFileBatch::Add(const QString& path, const QByteArray& data)
{
    for (auto& [p, d] : m_files)
        if (p == path) {
            d = data; // the later contents win, as with two writes one after the other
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
        if (group.size() >= kOpenFilesPerGroup)
            commitGroup(group, failed, folders);
    }
    commitGroup(group, failed, folders);
    m_files.clear();
    syncFolders(folders);
    if (errors)
        *errors = failed;
    return failed.isEmpty();
}

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error)
{
    return writeOneFile(path, inMemory(data), error);
}

bool WriteFileAtomic(const QString& path, const std::function<void(TByteSink&)>& write, QString* error)
{
    return writeOneFile(path, Contents{nullptr, -1, 0, &write}, error);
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
    return writeOneFile(path, Contents{nullptr, in.get(), st.st_size, nullptr}, error);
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
    sweepStrayTemporaries(target);
    sweepStrayTemporaries(folderOf(target) + "/.kept");
    for (const QByteArray& dir : ownFolders("kept-copies")) {
        sweepStrayTemporaries(dir + '/' + nameOf(target));
        sweepStrayTemporaries(dir + "/.kept");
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
            *error = errorText(what, path);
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
    for (const QByteArray& dir : ownFolders("kept-copies")) {
        forEachEntry(dir, ".kept-", [&](const QByteArray& name) {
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

void SetFileWriteStepHook(std::function<void(const char* step)> hook)
{
    stepHook() = std::move(hook);
}

void SetNamedTemporaryFiles(bool named)
{
    g_namedTemporaries = named;
}

TKeptCopyNamer SetKeptCopyNamer(TKeptCopyNamer namer)
{
    return g_keptCopyNamer.exchange(namer);
}

QString KeptCopiesFolder()
{
    return QFile::decodeName(ownFolder("kept-copies"));
}
