#include "shellcontrols/trash.h"

#include "shellcontrols/shell_namespace.h"

#include <QDateTime>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kNameMax = 255;
constexpr char kInfoSuffix[] = ".trashinfo";

// Makes a folder and its missing parents, the new ones readable by the user alone.
int MakeFolders(const QByteArray& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (path != "/")
        if (const int e = MakeFolders(NativeParentPath(path)))
            return e;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// The device of a path, or of its nearest existing parent.
dev_t DeviceOf(QByteArray path)
{
    struct stat st;
    while (::stat(path.constData(), &st) != 0 && path != "/")
        path = NativeParentPath(path);
    return st.st_dev;
}

// The mount point a path lies under: its highest parent on the same device.
QByteArray TopDirectoryOf(const QByteArray& path, dev_t device)
{
    QByteArray top = NativeParentPath(path);
    while (top != "/") {
        const QByteArray up = NativeParentPath(top);
        struct stat st;
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// Whether a folder is the root of a mount: its parent lies on another device, or the kernel
// says so (a bind mount of the same device).
bool IsMountPoint(const QByteArray& path, const struct stat& st)
{
    if (!S_ISDIR(st.st_mode))
        return false;
    struct stat parent;
    if (::stat(NativeParentPath(path).constData(), &parent) == 0 && parent.st_dev != st.st_dev)
        return true;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, 0, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return sx.stx_attributes & STATX_ATTR_MOUNT_ROOT;
#endif
    return false;
}

// A trash folder of the user's own: a real folder, not a link, owned by the user.
bool OwnTrash(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The trash of a top directory: the administrator's $top/.Trash/$uid when .Trash is a sticky
// folder, else $top/.Trash-$uid.
int TopDirectoryTrash(const QByteArray& top, QByteArray& trash)
{
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uid;
        if ((::mkdir(mine.constData(), 0700) == 0 || errno == EEXIST) && OwnTrash(mine)) {
            trash = mine;
            return 0;
        }
    }
    trash = base + "/.Trash-" + uid;
    if (::mkdir(trash.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return OwnTrash(trash) ? 0 : EPERM;
}

// The name's first bytes, cut where no UTF-8 sequence is split.
QByteArray CutName(const QByteArray& name, qsizetype size)
{
    if (name.size() <= size)
        return name;
    qsizetype end = size;
    while (end > 0 && (uint8_t(name[end]) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}

// "name", then "name.2", "name.3", ...: short enough for its info file beside it.
QByteArray TrashName(const QByteArray& name, int n)
{
    const QByteArray suffix = n == 1 ? QByteArray() : '.' + QByteArray::number(n);
    const qsizetype room = kNameMax - qsizetype(sizeof kInfoSuffix - 1) - suffix.size();
    return CutName(name, room) + suffix;
}

int WriteAll(int fd, const QByteArray& data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += n;
    }
    return 0;
}

} // namespace

int MoveToTrash(const QByteArray& path, QByteArray* trashedAs)
{
    if (!path.startsWith('/') || path == "/")
        return EINVAL;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return EINVAL;
    // A mount point cannot be moved (the kernel says it is busy): nothing is made for it, not
    // even a trash folder on the device below it.
    if (IsMountPoint(path, st))
        return EBUSY;

    QByteArray trash = TrashDirectory(), recorded = path;
    if (st.st_dev != DeviceOf(trash)) {
        const QByteArray top = TopDirectoryOf(path, st.st_dev);
        if (const int e = TopDirectoryTrash(top, trash))
            return e;
        // Paths in a top directory's trash are relative to that directory.
        recorded = path.mid(top == "/" ? 1 : top.size() + 1);
    }
    // A trash folder inside the item itself would move with it.
    if (trash == path || trash.startsWith(path + '/'))
        return EINVAL;
    const QByteArray files = trash + "/files", info = trash + "/info";
    if (const int e = MakeFolders(files))
        return e;
    if (const int e = MakeFolders(info))
        return e;

    const QByteArray record =
        "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
    for (int n = 1; n < 100000; ++n) {
        const QByteArray trashName = TrashName(name, n);
        const QByteArray infoPath = info + '/' + trashName + kInfoSuffix;
        const QByteArray target = files + '/' + trashName;
        // The info file comes first: made exclusively, it claims the name.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int error = WriteAll(fd, record);
        if (::close(fd) != 0 && !error)
            error = errno;
        struct stat taken;
        if (!error && ::lstat(target.constData(), &taken) == 0) {
            ::unlink(infoPath.constData());
            continue;
        }
        if (!error &&
            ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
            error = errno;
            if ((error == EINVAL || error == ENOSYS) && ::rename(path.constData(), target.constData()) == 0)
                error = 0;
        }
        if (error) {
            ::unlink(infoPath.constData());
            return error;
        }
        if (trashedAs)
            *trashedAs = target;
        return 0;
    }
    return EEXIST;
}

namespace {

// An info file is a few lines: anything bigger is no info file.
constexpr qsizetype kInfoFileLimit = 64 * 1024;

} // namespace

bool ReadTrashInfo(const QByteArray& text, const QByteArray& top, TTrashInfo& info)
{
    bool inGroup = false, havePath = false, haveDate = false;
    QByteArray path;
    QDateTime date;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            inGroup = trimmed == "[Trash Info]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inGroup || eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        // The first of a key counts.
        if (key == "Path" && !havePath) {
            havePath = true;
            path = QByteArray::fromPercentEncoding(value);
        } else if (key == "DeletionDate" && !haveDate) {
            haveDate = true;
            const QString v = QString::fromLatin1(value);
            date = QDateTime::fromString(v, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            if (!date.isValid())
                date = QDateTime::fromString(v, Qt::ISODate);
        }
    }
    if (path.isEmpty() || path.contains('\0'))
        return false;
    // A relative path is from the folder the trash lies in.
    info.Path = CleanNativePath(path, top.startsWith('/') ? top : QByteArray("/"));
    info.DeletionDate = date;
    return true;
}

bool HomeTrashInfo(const QByteArray& name, TTrashInfo& info)
{
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\0'))
        return false;
    const QByteArray path = TrashDirectory() + "/info/" + name + kInfoSuffix;
    // Never a FIFO or a device, whose reading could wait for ever.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    QByteArray text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kInfoFileLimit;
    if (ok) {
        text.resize(kInfoFileLimit + 1);
        qsizetype done = 0;
        for (ssize_t n; done < text.size(); done += n) {
            n = ::read(fd, text.data() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR) {
                n = 0;
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
        }
        text.truncate(done);
        ok = ok && done <= kInfoFileLimit;
    }
    ::close(fd);
    return ok && ReadTrashInfo(text, DataHomeDirectory(), info);
}
