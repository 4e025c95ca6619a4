#include "platform/safe_write.h"

#include "platform/file_utils.h"
#include "platform/file_writing.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace filewriting;

namespace {

// ---- the group of a batch ----

// One file of a TFileBatch on its way: its temporary file is written and still open until the
// group it belongs to is synced and renamed.
struct PendingFile {
    QString path;
    QByteArray target;
    NewFile temp;
};

// Checks path and writes data to a temporary file beside its target, or, where a rename cannot
// be used, over the target itself (then nothing is left pending and temp stays closed).
// On failure nothing is left behind and error names the file and the reason.
bool prepareFile(const QString& path, const Contents& data, PendingFile& file, QString& error)
{
    auto fail = [&](const QString& what) {
        error = ErrorText(what, path);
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
            return WriteInPlace(target, data, &what);
        Fd made;
        Contents fromFile;
        if (!MakeIntoFile(data, made, fromFile)) {
            what = QStringLiteral("Cannot write ");
            return false;
        }
        return WriteInPlace(target, fromFile, &what);
    };
    if (exists && st.st_nlink > 1) {
        // A rename would leave the other names with the old contents.
        return inPlace() || fail(what);
    }

    const QByteArray dir = FolderOf(target);
    SweepStrayTemporaries(target);
    NewFile& temp = file.temp;
    if (!CreateTemporary(dir, target, temp)) {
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
        mode = 0666 & ~ProcessUmask();
    }
    ::fchmod(fd, mode);
    bool written = false;
    try {
        written = WriteAll(fd, data, "temporary-half-written");
    } catch (...) {
        // Contents that could not be made leave nothing behind.
        if (data.make)
            Discard(temp);
        throw;
    }
    if (!written) {
        Discard(temp);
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
            errors << ErrorText(QStringLiteral("Cannot write "), f.path);
            Discard(f.temp);
            continue;
        }
        Reach("temporary-synced");
        const bool unnamed = f.temp.name.isEmpty();
        if (!NameTemporary(f.temp, f.target)) {
            errors << ErrorText(QStringLiteral("Cannot replace "), f.path);
            Discard(f.temp);
            continue;
        }
        if (unnamed)
            Reach("temporary-named");
        if (!RenameOver(f.temp, f.target)) {
            errors << ErrorText(QStringLiteral("Cannot replace "), f.path);
            Discard(f.temp);
            continue;
        }
        f.temp.fd.reset();
        const QByteArray dir = FolderOf(f.target);
        if (std::find(folders.begin(), folders.end(), dir) == folders.end())
            folders.push_back(dir);
    }
    group.clear();
}

// Makes the renames themselves durable.
void syncFolders(const std::vector<QByteArray>& folders)
{
    for (const QByteArray& dir : folders)
        SyncFolder(dir);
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
        if (!prepareFile(path, InMemory(data), file, error))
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
    return writeOneFile(path, InMemory(data), error);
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
            *error = ErrorText(QStringLiteral("Cannot open "), source);
        return false;
    }
    return writeOneFile(path, Contents{nullptr, in.get(), st.st_size, nullptr}, error);
}
