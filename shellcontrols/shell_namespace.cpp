/*
 * Presents the POSIX file system as a shell namespace of item ID lists, so that shell-style
 * controls can browse it. Each item is a little-endian 16-bit length, a kind byte and the name's
 * raw bytes, and a zero length ends a list. Resolve walks an absolute list from the desktop folder
 * through Home, Computer (the mount points of the mount table) and the trash's files folder to a
 * kind and a native path. TShellFolder binds such lists, lists a folder's entries lazily through
 * TEnumIDList, and reports attributes, sort keys, column texts and names; it also renames items
 * and parses names back into lists. TContextMenu holds byte copies of the selected items and runs
 * their verbs, ShellTransferItems copies, moves or links them, and clipboard data carries both an
 * ID list array and file URLs. Icons come from one process-wide image list indexed by theme icon
 * name.
 */
#include "shellcontrols/shell_namespace_testing.h"

#include "lang/string_ids.h"
#include "platform/byte_order.h"
#include "platform/file_icons.h"
#include "platform/file_utils.h"
#include "platform/message_box.h"
#include "platform/shell_execute.h"
#include "shellcontrols/sliced_sort.h"
#include "shellcontrols/trash.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <cerrno>
#include <climits>
#include <limits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The clipboard and drag format under which MakeShellItemsData stores the ID list array, and from
// which ShellItemsPaths reads it back when no URI list is present.
const char* const ShellIdListMimeType = "application/x-qt-windows-mime;value=\"Shell IDList Array\"";

namespace {

// At most 4 << 20 = 4194304 bytes of the mount table are read; lines past that are never parsed.
constexpr qint64 kMountTableLimit = 4 << 20;

// Empty means the default /proc/self/mountinfo; only SetMountTableFile changes it.
QString g_mountTableFile;

// A name is usable only as a single path component: empty, ".", "..", any slash and any NUL are
// refused, so joining it to a folder always names a direct child of that folder.
bool ValidEntryName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// Avoids a double slash after the root: Join("/", "etc") gives "/etc", while Join("/home/u", "a")
// gives "/home/u/a".
QByteArray Join(const QByteArray& dir, const QByteArray& name)
{
    if (dir.endsWith('/'))
        return dir + name;
    return dir + '/' + name;
}

// Uses stat, so it follows links: a link to a folder counts as a folder, and a dangling link is no
// folder.
bool IsDir(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a link counts as existing even when its target is gone; FreeName therefore never
// picks the name of a dangling link.
bool Exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Whether a folder holds at least one folder (hidden ones count).
bool HasSubfolder(const QByteArray& path)
{
    // A folder that cannot be opened reports no subfolder.
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        // Skips exactly "." and ".."; other names that begin with a dot are still looked at.
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        // Where readdir gives no type, or gives a link, the entry is stat'ed so that a link to a
        // folder counts; the scan stops at the first folder found.
        if (e->d_type == DT_DIR || ((e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) &&
                                    IsDir(Join(path, QByteArray(e->d_name))))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Strict descendant test: the byte after the prefix must be a slash, so "/home/ab" is not under
// "/home/a", and a folder is not under itself. Below "/" every absolute path counts, "/" included;
// callers test equality separately where it matters.
bool Under(const QByteArray& path, const QByteArray& dir)
{
    if (dir == "/")
        return path.startsWith('/');
    return path.startsWith(dir) && path.size() > dir.size() && path[dir.size()] == '/';
}

// Words of the natural order over case-folded names: digit runs compare by value.
int NaturalCompare(const QString& a, const QString& b)
{
    // Compares QChar code units, so callers pass already case-folded text. Digit runs compare by
    // value: leading zeros are skipped, a longer remaining run is larger, and equal lengths
    // compare digit by digit. Thus "file9" against "file10" gives -1 (run length 1 < 2). "a007"
    // against "a7" gives 0, so later tie-breakers must separate such names.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype si = i, sj = j;
            while (si < a.size() && a[si] == QLatin1Char('0'))
                ++si;
            while (sj < b.size() && b[sj] == QLatin1Char('0'))
                ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // Once one string is used up, the one with characters left sorts after: "ab" against "abc"
    // gives -1.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Reduces a difference to -1, 0 or 1, so a 64-bit size or time difference is never narrowed into
// an int.
int Sign(long long v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The shell's comparison convention: the result sits in the low 16 bits of a success code. -1
// becomes 0xFFFF, 1 stays 1, and 0 is S_OK, so a caller reads the low word as a signed short.
HRESULT CompareResult(int c)
{
    return HRESULT(uint16_t(int16_t(c)));
}

// The kind and path an absolute list names; false for a list the namespace does not hold.
struct Resolved {
    // 0 is the desktop itself; otherwise it is the kind of the list's last item.
    uint8_t kind = 0;
    // Empty for Computer and Trash, which have no folder of their own.
    QByteArray path;
};

// Walks the items from the desktop, each kind admitting only certain children. Below the desktop
// come Home, Computer, Trash, or an entry when a desktop folder exists. Only entries go below
// Home, a drive or an entry, only an absolute NUL-free drive below Computer, and only a trash item
// below Trash. A trash item takes no children at all. For example, [Home][Entry "docs"] gives kind
// ikEntry and path HomeDirectory()+"/docs". A null list is the desktop. On failure out is left
// untouched.
bool Resolve(PCItemIDList pidl, Resolved& out)
{
    Resolved r;
    r.path = DesktopDirectory();
    if (pidl) {
        // Each item's first two bytes are its own length, so adding it to the pointer reaches the
        // next item; a zero length ends the walk.
        for (uint16_t cb; (cb = ReadLE16(pidl)) != 0; pidl += cb) {
            const TItemView v = ViewItem(pidl);
            switch (r.kind) {
            case 0:
                if (v.Kind == ikHome) {
                    r.path = HomeDirectory();
                } else if (v.Kind == ikComputer || v.Kind == ikTrash) {
                    r.path.clear();
                } else if (v.Kind == ikEntry && !r.path.isEmpty() && ValidEntryName(v.Name)) {
                    r.path = Join(r.path, v.Name);
                } else {
                    return false;
                }
                r.kind = v.Kind;
                break;
            case ikHome:
            case ikDrive:
            case ikEntry:
                if (v.Kind != ikEntry || !ValidEntryName(v.Name))
                    return false;
                r.path = Join(r.path, v.Name);
                r.kind = ikEntry;
                break;
            case ikComputer:
                if (v.Kind != ikDrive || !v.Name.startsWith('/') || v.Name.contains('\0'))
                    return false;
                // A drive item carries its whole mount point, so the path restarts there rather
                // than being joined.
                r.path = v.Name;
                r.kind = ikDrive;
                break;
            case ikTrash:
                if (v.Kind != ikTrashItem || !ValidEntryName(v.Name))
                    return false;
                // Trash items are names in the trash's files folder; their original places are
                // kept apart, in the trash info.
                r.path = Join(TrashDirectory() + "/files", v.Name);
                r.kind = ikTrashItem;
                break;
            default: return false;
            }
        }
    }
    out = r;
    return true;
}

// The absolute list's last two bytes, its zero terminator, are dropped, and the relative list is
// appended whole. A null relative list appends a terminator, which gives the absolute list back.
QByteArray Concat(const QByteArray& absolute, PCItemIDList relative)
{
    QByteArray joined = absolute.left(absolute.size() - 2);
    if (relative)
        joined += QByteArray(reinterpret_cast<const char*>(relative), int(IdListLen(relative)));
    else
        joined += QByteArray("\0\0", 2);
    return joined;
}

// Copies the bytes into memory from ShellMemAlloc; the caller takes ownership of that block.
PItemIDList Own(const QByteArray& bytes)
{
    auto* p = static_cast<PItemIDList>(ShellMemAlloc(size_t(bytes.size())));
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    return p;
}

// One item without a terminator: the length counts the two length bytes, the kind byte and the
// name, so the name "abc" gives a length of 6. Callers add "\0\0" when a whole list is needed.
QByteArray ItemBytes(uint8_t kind, const QByteArray& name)
{
    QByteArray b(3, '\0');
    WriteLE16(b.data(), uint16_t(3 + name.size()));
    b[2] = char(kind);
    return b + name;
}

// A file's contents copied into a new file: 0, an errno, or -1 when what was opened is no
// regular file.
int CopyFileContents(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    // O_NOFOLLOW refuses a link put in the source's place. O_NONBLOCK keeps the open of a FIFO
    // from waiting for a writer.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0)
        return errno;
    // What was opened is what was looked at: a FIFO or device put there meanwhile is not read.
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return -1;
    }
    // O_EXCL makes the copy fail rather than overwrite anything already there. Only the permission
    // bits of the source's mode are passed on.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int error = 0;
    char buf[65536];
    // Reads in 64 KiB blocks; reads and writes interrupted by signals are retried, and short
    // writes are resumed at the byte where they stopped.
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                error = errno;
                break;
            }
            done += w;
        }
        if (error)
            break;
    }
    ::close(in);
    // A failing close of the output, such as a delayed write error, counts as a failure, but never
    // hides an earlier one.
    if (::close(out) != 0 && !error)
        error = errno;
    // On any failure the partial copy is removed, so no truncated file is left under the new name.
    if (error)
        ::unlink(to.constData());
    return error;
}

// A file or folder copied whole, links as links. FIFOs, sockets and devices are never opened:
// the rest of a folder is copied, and the first of them met is named in failed with
// ERROR_SPECIAL_FILE. Any other failure stops the copy; its Win32 code, failed naming where.
uint32_t CopyTree(const QByteArray& from, const QByteArray& to, QByteArray& failed)
{
    // lstat, so a link is seen as a link and is never followed into its target.
    struct stat st;
    if (::lstat(from.constData(), &st) != 0) {
        failed = from;
        return Win32ErrorFromErrno(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        // The link is recreated with the same target text, relative or absolute, and is not
        // resolved.
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (n < 0 || ::symlink(target.left(int(std::max<ssize_t>(n, 0))).constData(), to.constData()) != 0) {
            failed = from;
            return Win32ErrorFromErrno(errno);
        }
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // The new folder takes the source's permission bits, and it must not exist yet: mkdir
        // fails on an existing path.
        if (::mkdir(to.constData(), st.st_mode & 07777) != 0) {
            failed = to;
            return Win32ErrorFromErrno(errno);
        }
        DIR* dir = ::opendir(from.constData());
        if (!dir) {
            failed = from;
            return Win32ErrorFromErrno(errno);
        }
        uint32_t result = 0;
        while (dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            QByteArray where;
            const uint32_t code = CopyTree(Join(from, name), Join(to, name), where);
            // A special file met inside the tree is remembered, only the first one, and the rest
            // of the folder is still copied.
            if (code == ERROR_SPECIAL_FILE) {
                if (!result) {
                    result = code;
                    failed = where;
                }
                continue;
            }
            // Any other failure stops the copy and names where it happened; what was already
            // copied stays in place.
            if (code) {
                result = code;
                failed = where;
                break;
            }
        }
        ::closedir(dir);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        failed = from;
        return ERROR_SPECIAL_FILE;
    }
    // A negative result means the opened source was no regular file after all, so it is reported
    // like any other special file.
    if (const int error = CopyFileContents(from, to, st.st_mode)) {
        failed = from;
        return error < 0 ? ERROR_SPECIAL_FILE : Win32ErrorFromErrno(error);
    }
    return 0;
}

// Removes depth-first, links unlinked and never followed, and stops at the first errno. Whatever
// was removed before that point stays removed.
int RemoveTree(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = ::opendir(path.constData());
        if (!dir)
            return errno;
        int error = 0;
        while (dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != ".." && (error = RemoveTree(Join(path, name))) != 0)
                break;
        }
        ::closedir(dir);
        if (error)
            return error;
        return ::rmdir(path.constData()) == 0 ? 0 : errno;
    }
    return ::unlink(path.constData()) == 0 ? 0 : errno;
}

// "name", else "name (2)", "name (3)", ... : the first name not in dir.
QByteArray FreeName(const QByteArray& dir, const QByteArray& name)
{
    // The split is at the last dot, and only when the dot is not the first byte. So "a.tar.gz"
    // tries "a.tar (2).gz", and ".bashrc" tries ".bashrc (2)". The counter rises until a name is
    // free.
    if (!Exists(Join(dir, name)))
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray stem = dot > 0 ? name.left(dot) : name, ext = dot > 0 ? name.mid(dot) : QByteArray();
    for (int n = 2;; ++n) {
        const QByteArray candidate = stem + " (" + QByteArray::number(n) + ")" + ext;
        if (!Exists(Join(dir, candidate)))
            return candidate;
    }
}

} // namespace

// ---- drives and places ----

void SetMountTableFile(const QString& path)
{
    // An empty path restores the default mount table.
    g_mountTableFile = path;
}

QString MountTableFile()
{
    return g_mountTableFile.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : g_mountTableFile;
}

std::vector<TShellDrive> ParseMountTable(const QByteArray& text)
{
    // File system types that count as network drives.
    static const char* const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                         "davfs", "fuse.davfs2", "afs", "ncpfs"};
    const QByteArray home = HomeDirectory();
    std::vector<TShellDrive> drives;
    bool haveRoot = false;
    // Each mountinfo line has the mount point as field 4, a lone "-" after the optional fields,
    // and the file system type right after it. A line without those fields is skipped. For
    // example, "25 1 8:1 / /media/usb rw - vfat /dev/sdb1 rw" has its dash at 6, mount point
    // "/media/usb" and type "vfat", which makes a removable drive.
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf(QByteArray("-"));
        if (f.size() < 5 || dash < 5 || dash + 1 >= f.size())
            continue;
        // Blanks, tabs, newlines and backslashes of the mount point come as escapes of three octal
        // digits.
        QByteArray mp;
        const QByteArray& raw = f[4];
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // "\040" becomes a space (4*64 = 256 is too big, 0*64+4*8+0 = 32 fits). A backslash
            // not followed by three octal digits, or one whose value is 0, is kept as it stands.
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                const auto octal = [&](qsizetype k) {
                    return raw[k] >= '0' && raw[k] <= '7' ? raw[k] - '0' : -1;
                };
                const int a = octal(i + 1), b = octal(i + 2), c = octal(i + 3);
                const int v = a * 64 + b * 8 + c;
                if (a >= 0 && b >= 0 && c >= 0 && v > 0 && v < 256) {
                    mp += char(v);
                    i += 3;
                    continue;
                }
            }
            mp += raw[i];
        }
        if (!mp.startsWith('/') || mp.contains('\0'))
            continue;
        const QString fs = QString::fromLatin1(f[dash + 1]);
        TShellDrive d{mp, fs, DRIVE_FIXED};
        bool take = true;
        // The first rule that matches decides. The root is always a fixed drive, and ISO 9660 or
        // UDF is a CD. Listed network types are remote. /media and /run/media are removable, and
        // /mnt is fixed. FUSE mounts under the home folder are remote. Any other mount point is
        // dropped.
        if (mp == "/") {
            haveRoot = true;
        } else if (fs == QLatin1String("iso9660") || fs == QLatin1String("udf")) {
            d.Type = DRIVE_CDROM;
        } else if (std::any_of(std::begin(remote), std::end(remote),
                               [&](const char* r) { return fs == QLatin1String(r); })) {
            d.Type = DRIVE_REMOTE;
        } else if (mp.startsWith("/media/") || mp.startsWith("/run/media/")) {
            d.Type = DRIVE_REMOVABLE;
        } else if (mp.startsWith("/mnt/")) {
            d.Type = DRIVE_FIXED;
        } else if (fs.startsWith(QLatin1String("fuse.")) && !home.isEmpty() && Under(mp, home)) {
            d.Type = DRIVE_REMOTE;
        } else {
            take = false;
        }
        if (!take)
            continue;
        // A later mount over the same point hides the earlier one.
        auto same = std::find_if(drives.begin(), drives.end(), [&](const TShellDrive& x) { return x.MountPoint == mp; });
        if (same != drives.end())
            *same = d;
        else
            drives.push_back(d);
    }
    // Without a root line, the root is put first with an empty type, so the list always has "/" to
    // fall back on.
    if (!haveRoot)
        drives.insert(drives.begin(), TShellDrive{"/", QString(), DRIVE_FIXED});
    return drives;
}

// An unreadable table gives empty text, and so a list holding just the root.
std::vector<TShellDrive> ShellDrives()
{
    QFile f(MountTableFile());
    QByteArray text;
    if (f.open(QIODevice::ReadOnly))
        text = f.read(kMountTableLimit);
    return ParseMountTable(text);
}

int ShellDriveType(const QByteArray& path)
{
    return ShellDriveType(path, ShellDrives());
}

// The longest mount point that is the path or lies above it decides. With "/" fixed and
// "/media/usb" removable, "/media/usb/a" is removable. A path under no mount point is fixed.
int ShellDriveType(const QByteArray& path, const std::vector<TShellDrive>& drives)
{
    int type = DRIVE_FIXED;
    qsizetype best = -1;
    for (const TShellDrive& d : drives)
        if ((path == d.MountPoint || Under(path, d.MountPoint)) && d.MountPoint.size() > best) {
            best = d.MountPoint.size();
            type = d.Type;
        }
    return type;
}

bool IsFolderNetworkShare(const QByteArray& path)
{
    char real[PATH_MAX];
    // realpath resolves links first, so a link into a network mount counts as a share; the mount
    // table is read again on each call.
    if (path.isEmpty() || !::realpath(path.constData(), real))
        return false;
    return ShellDriveType(QByteArray(real)) == DRIVE_REMOTE;
}

QByteArray HomeDirectory()
{
    // HOME's own bytes, whatever their encoding.
    const QByteArray home = qgetenv("HOME");
    // HOME is used only when it is absolute; otherwise Qt's home path is converted to native
    // bytes.
    if (home.startsWith('/'))
        return CleanNativePath(home);
    return QFile::encodeName(QDir::homePath());
}

bool IsWritableFolder(const QByteArray& path)
{
    return !path.isEmpty() && IsDir(path) && ::access(path.constData(), W_OK) == 0;
}

QByteArray ConfigHomeDirectory()
{
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // As the XDG base directory rules have it, a relative value is ignored and the default under
    // the home folder is used.
    return config.startsWith('/') ? CleanNativePath(config) : HomeDirectory() + "/.config";
}

QByteArray DataHomeDirectory()
{
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    return data.startsWith('/') ? CleanNativePath(data) : HomeDirectory() + "/.local/share";
}

QByteArray UserDirectory(QStandardPaths::StandardLocation location)
{
    // Every path resolved asks for the desktop's: a place is read again only when HOME, the
    // config folder or its user-dirs.dirs changed.
    struct Kept {
        QByteArray key, path;
    };
    // One cache per thread and per location, so no locking is needed.
    thread_local QMap<int, Kept> kept;
    const QByteArray home = HomeDirectory();
    const QByteArray config = ConfigHomeDirectory();
    // The key changes when HOME, the config folder, XDG_DESKTOP_DIR, or the time or size of
    // user-dirs.dirs changes, and any change reads the place again.
    QByteArray key = home + '\0' + config + '\0' + qgetenv("XDG_DESKTOP_DIR");
    struct stat st;
    if (::stat((config + "/user-dirs.dirs").constData(), &st) == 0)
        key += '\0' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
               QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + '.' +
               QByteArray::number(qlonglong(st.st_size));
    Kept& k = kept[int(location)];
    if (key != k.key || k.path.isNull()) {
        // A null answer is stored as an empty, non-null array, so a place that was looked up and
        // found missing is not asked again until the key changes.
        k.path = QFile::encodeName(QStandardPaths::writableLocation(location));
        if (k.path.isNull())
            k.path = "";
        k.key = key;
    }
    // A place set to the home folder itself is switched off.
    const QByteArray path = k.path;
    // An empty result means no such place. For the desktop, it makes Resolve refuse entries at the
    // top level, and the desktop then lists only its three places.
    if (path.isEmpty() || CleanNativePath(path) == CleanNativePath(home) || !IsDir(path))
        return QByteArray();
    return CleanNativePath(path);
}

QByteArray DesktopDirectory()
{
    return UserDirectory(QStandardPaths::DesktopLocation);
}

QByteArray TrashDirectory()
{
    // Trashed items live in its files folder, and their details are kept apart from them.
    return DataHomeDirectory() + "/Trash";
}

// ---- items ----

TItemView ViewItem(PCItemIDList item)
{
    TItemView v;
    if (!item)
        return v;
    // A null item, or one whose length cannot hold its own header, gives a default view, which
    // callers treat as no item.
    const uint16_t cb = ReadLE16(item);
    if (cb < 3)
        return v;
    v.Kind = item[2];
    v.Name = QByteArray(reinterpret_cast<const char*>(item + 3), cb - 3);
    return v;
}

PItemIDList MakeItem(uint8_t kind, const QByteArray& name)
{
    // The 16-bit length must also count the 3 header bytes, so a name of at most 65532 bytes fits;
    // a longer one gives nullptr.
    if (name.size() > 0xFFFF - 3)
        return nullptr;
    return Own(ItemBytes(kind, name) + QByteArray("\0\0", 2));
}

// The entries of one folder, read as far as asked; listings never depend on the file system's
// order, so they are sorted once the folder is read to its end.
struct TEnumIDList::TReading {
    // A reading that is dropped before it finishes closes its folder here.
    ~TReading()
    {
        if (dir)
            ::closedir(dir);
    }
    DIR* dir = nullptr;
    QByteArray path;
    // The kind given to every entry found: ikEntry, or ikTrashItem in the trash.
    uint8_t kind = 0;
    // asFiles classes every entry as a file, which the trash uses; folders, files and hidden come
    // from the caller's flags.
    bool asFiles = false, folders = false, files = false, hidden = false;
    using TEntry = std::pair<uint8_t, QByteArray>;
    // Pairs of kind and raw name, so std::less orders them by kind, then by name bytes.
    std::vector<TEntry> found;
    // At the folder's end the entries are put in order, a few steps for each call that asks for
    // a few entries: a folder of many thousand names is sorted between two looks at the clock.
    bool ended = false;
    // Run sorts found in place and stops when its callback says so; it returns false while work
    // remains and true once the list is in order.
    TSlicedSort<TEntry, std::less<TEntry>> sort{std::less<TEntry>()};
};

TEnumIDList::TEnumIDList() = default;
TEnumIDList::~TEnumIDList() = default;

// The result is true when the listing is complete and m_items holds it all, and false when more
// calls are needed. count is a budget: one readdir per unit while reading, and after the end
// max(1, count/16) sort steps; 64 gives 4 steps. Next passes SIZE_MAX, which finishes the whole
// folder in one call.
bool TEnumIDList::ReadAhead(size_t count)
{
    if (!m_reading)
        return true;
    TReading& r = *m_reading;
    for (size_t n = 0; n < count; ++n) {
        const dirent* e = nullptr;
        if (!r.ended) {
            // readdir returns null both at the end and on error, so errno is cleared first to tell
            // them apart. An error becomes the code Next returns once the items are used up; the
            // entries already read are still listed.
            errno = 0;
            e = ::readdir(r.dir);
            if (!e) {
                if (errno)
                    m_end = HResultFromErrno(errno);
                r.ended = true;
                ::closedir(std::exchange(r.dir, nullptr));
            }
        }
        if (r.ended) {
            // A step sorts or merges a few dozen to a few thousand entries.
            const size_t steps = std::max<size_t>(1, count / 16);
            size_t taken = 0;
            if (!r.sort.Run(r.found, [&] { return ++taken >= steps; }))
                return false;
            // Read entries appear in m_items only once the whole folder is sorted, after any fixed
            // items already there, such as the desktop's places.
            m_items.insert(m_items.end(), std::make_move_iterator(r.found.begin()),
                           std::make_move_iterator(r.found.end()));
            m_reading.reset();
            return true;
        }
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (name.startsWith('.') && !r.hidden)
            continue;
        bool isFolder = e->d_type == DT_DIR;
        // Where readdir gives no type or gives a link, stat decides, so a link to a folder lists
        // as a folder.
        if (!r.asFiles && (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK))
            isFolder = IsDir(Join(r.path, name));
        if (r.asFiles)
            isFolder = false;
        if (isFolder ? r.folders : r.files)
            r.found.emplace_back(r.kind, name);
    }
    return false;
}

// The first call reads and sorts the whole folder. Each call then hands out the next item as a new
// single-item list that the caller owns; after the last, it returns the code kept in m_end.
HRESULT TEnumIDList::Next(PItemIDList& item)
{
    item = nullptr;
    ReadAhead(std::numeric_limits<size_t>::max());
    if (m_next >= m_items.size())
        return m_end;
    const auto& [kind, name] = m_items[m_next++];
    item = MakeItem(kind, name);
    return item ? S_OK : E_OUTOFMEMORY;
}

// ---- folders ----

HRESULT TShellFolder::Bind(PCItemIDList absolute, IShellFolder& folder)
{
    // The list must resolve. A trash item or an entry that is no folder gives ERROR_DIRECTORY, and
    // a missing entry gives ERROR_PATH_NOT_FOUND. Home and drives are not checked.
    folder.reset();
    Resolved r;
    if (!Resolve(absolute, r))
        return E_INVALIDARG;
    switch (r.kind) {
    case ikTrashItem: return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    case ikEntry:
        if (!IsDir(r.path))
            return Exists(r.path) ? HRESULT_FROM_WIN32(ERROR_DIRECTORY) : HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        break;
    default: break;
    }
    auto f = std::make_shared<TShellFolder>();
    f->m_kind = r.kind;
    f->m_path = r.path;
    // The folder keeps the absolute list's bytes, and Concat puts each child list after them.
    f->m_absolute = IdListBytes(absolute);
    folder = f;
    return S_OK;
}

// Empty when the child list does not resolve below this folder.
QByteArray TShellFolder::ItemPath(PCItemIDList item) const
{
    Resolved r;
    if (!Resolve(reinterpret_cast<PCItemIDList>(Concat(m_absolute, item).constData()), r))
        return QByteArray();
    return r.path;
}

HRESULT TShellFolder::EnumObjects(QWidget*, uint32_t flags, std::unique_ptr<TEnumIDList>& items)
{
    auto list = std::make_unique<TEnumIDList>();
    const bool folders = flags & SHCONTF_FOLDERS, files = flags & SHCONTF_NONFOLDERS;
    // The folder is opened here, so that one that cannot be read fails at once; its entries are
    // read as the caller asks for them.
    auto readDir = [&](const QByteArray& path, uint8_t kind, bool asFiles) -> HRESULT {
        DIR* dir = ::opendir(path.constData());
        if (!dir)
            return HResultFromErrno(errno);
        auto reading = std::make_unique<TEnumIDList::TReading>();
        reading->dir = dir;
        reading->path = path;
        reading->kind = kind;
        reading->asFiles = asFiles;
        reading->folders = folders;
        reading->files = files;
        reading->hidden = flags & SHCONTF_INCLUDEHIDDEN;
        list->m_reading = std::move(reading);
        return S_OK;
    };
    HRESULT hr = S_OK;
    // At the desktop, a folder that cannot be read is ignored (hr stays S_OK), so the three places
    // are still listed.
    switch (m_kind) {
    case 0:
        if (folders) {
            list->m_items.emplace_back(ikHome, QByteArray());
            list->m_items.emplace_back(ikComputer, QByteArray());
            list->m_items.emplace_back(ikTrash, QByteArray());
        }
        if (!m_path.isEmpty())
            readDir(m_path, ikEntry, false);
        break;
    // Computer lists one drive per mount point and reads no folder; its drives come only when
    // folders are asked for.
    case ikComputer:
        if (folders)
            for (const TShellDrive& d : ShellDrives())
                list->m_items.emplace_back(ikDrive, d.MountPoint);
        break;
    case ikTrash: {
        const QByteArray filesDir = TrashDirectory() + "/files";
        // A trash without a files folder lists as empty, not as a failure.
        if (IsDir(filesDir))
            hr = readDir(filesDir, ikTrashItem, true);
        break;
    }
    default: hr = readDir(m_path, ikEntry, false); break;
    }
    if (FAILED(hr))
        return hr;
    items = std::move(list);
    return S_OK;
}

// The places' fixed attributes; other kinds get theirs in GetAttributesOf.
uint32_t TShellFolder::attributesOf(const TItemView& v) const
{
    switch (v.Kind) {
    case ikHome:
        return SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER | SFGAO_CANCOPY |
               SFGAO_CANLINK | SFGAO_DROPTARGET;
    case ikComputer: return SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER;
    case ikTrash: return SFGAO_FOLDER | SFGAO_DROPTARGET;
    default: break;
    }
    return 0;
}

// attributes holds the mask asked for on the way in. On the way out it holds the part of that mask
// that every item has: the attributes are ANDed over the items. With no items the mask comes back
// unchanged. Any item of a kind that cannot be in this folder fails the whole call.
HRESULT TShellFolder::GetAttributesOf(int count, const PCItemIDList* items, uint32_t& attributes)
{
    const uint32_t asked = attributes;
    uint32_t common = 0xFFFFFFFFu;
    // Asked once per call, and only when the answer is wanted.
    const bool parentWritable = (asked & (SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE)) &&
                                !m_path.isEmpty() && ::access(m_path.constData(), W_OK) == 0;
    // A folder on another device than this one is a mount point (or a link to one): only those
    // are looked up in the mount table.
    struct stat parent;
    // The mount table is read once for all the items, and only when one needs it.
    std::optional<std::vector<TShellDrive>> drives;
    // The mount table is read at most once per call, at the first drive or mount point that needs
    // a type.
    const auto driveType = [&drives](const QByteArray& path) {
        if (!drives)
            drives = ShellDrives();
        return ShellDriveType(path, *drives);
    };
    const bool parentKnown =
        (asked & SFGAO_SHARE) && !m_path.isEmpty() && ::stat(m_path.constData(), &parent) == 0;
    for (int i = 0; i < count; ++i) {
        const TItemView v = ViewItem(items[i]);
        uint32_t a = 0;
        switch (v.Kind) {
        case ikHome:
        case ikComputer:
        case ikTrash:
            // The places are children of the desktop only.
            if (m_kind != 0)
                return E_INVALIDARG;
            a = attributesOf(v);
            break;
        case ikDrive: {
            if (m_kind != ikComputer || !v.Name.startsWith('/'))
                return E_INVALIDARG;
            a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_CANLINK | SFGAO_DROPTARGET;
            if ((asked & SFGAO_HASSUBFOLDER) && HasSubfolder(v.Name))
                a |= SFGAO_HASSUBFOLDER;
            const int type = driveType(v.Name);
            if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM)
                a |= SFGAO_REMOVABLE;
            if (type == DRIVE_REMOTE)
                a |= SFGAO_SHARE;
            if (::access(v.Name.constData(), W_OK) != 0)
                a |= SFGAO_READONLY;
            // With SFGAO_VALIDATE, a drive whose mount point is no longer a folder fails the call.
            if ((asked & SFGAO_VALIDATE) && !IsDir(v.Name))
                return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
            break;
        }
        case ikTrashItem: {
            if (m_kind != ikTrash || !ValidEntryName(v.Name))
                return E_INVALIDARG;
            const QByteArray path = ItemPath(items[i]);
            if (!Exists(path))
                return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            // Trash items can only be copied out; they are read-only and never folders here, and
            // hidden names are ghosted.
            a = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_READONLY | (v.Name.startsWith('.') ? SFGAO_GHOSTED : 0);
            break;
        }
        case ikEntry: {
            if (m_path.isEmpty() || !ValidEntryName(v.Name))
                return E_INVALIDARG;
            const QByteArray path = Join(m_path, v.Name);
            struct stat lst;
            if (::lstat(path.constData(), &lst) != 0)
                return HResultFromErrno(errno);
            a = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANLINK;
            if (S_ISLNK(lst.st_mode))
                a |= SFGAO_LINK;
            // A link's target decides; anything else is what lstat saw.
            if (S_ISLNK(lst.st_mode) ? IsDir(path) : S_ISDIR(lst.st_mode)) {
                a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_DROPTARGET;
                if ((asked & SFGAO_HASSUBFOLDER) && HasSubfolder(path))
                    a |= SFGAO_HASSUBFOLDER;
                if (struct stat st;
                    parentKnown && ::stat(path.constData(), &st) == 0 && st.st_dev != parent.st_dev) {
                    char real[PATH_MAX];
                    if (::realpath(path.constData(), real) && driveType(QByteArray(real)) == DRIVE_REMOTE)
                        a |= SFGAO_SHARE;
                }
            }
            if (parentWritable)
                a |= SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE;
            if ((asked & SFGAO_READONLY) && ::access(path.constData(), W_OK) != 0)
                a |= SFGAO_READONLY;
            if (v.Name.startsWith('.'))
                a |= SFGAO_GHOSTED;
            break;
        }
        default: return E_INVALIDARG;
        }
        common &= a;
    }
    // A single item without a drive type still keeps only the bits that were asked for.
    attributes = count > 0 ? (asked & common) : asked;
    return S_OK;
}

// The low 16 bits of column pick the sort column. Two lists compare first item by first item, and
// a shorter list sorts before a longer one with the same beginning: [A] against [A][B] gives -1.
HRESULT TShellFolder::CompareIDs(intptr_t column, PCItemIDList first, PCItemIDList second)
{
    if (!first || !second)
        return E_INVALIDARG;
    const uint16_t cbA = ReadLE16(first), cbB = ReadLE16(second);
    if (cbA == 0 || cbB == 0)
        return CompareResult(cbA == cbB ? 0 : (cbA == 0 ? -1 : 1));
    const TItemView a = ViewItem(first), b = ViewItem(second);
    if (!a.Kind || !b.Kind)
        return E_INVALIDARG;
    const int sortColumn = int(column & 0xFFFF);
    // CompareSortKeys gives 0 only for the same kind and the same name bytes, so the first items
    // are then the same item.
    int c = CompareSortKeys(SortKeyOf(first, sortColumn), SortKeyOf(second, sortColumn), sortColumn);
    if (c != 0)
        return CompareResult(c);
    // The same first item: the rest decides, a shorter list first.
    PCItemIDList restA = first + cbA, restB = second + cbB;
    if (ReadLE16(restA) == 0 || ReadLE16(restB) == 0)
        return CompareResult(ReadLE16(restA) == ReadLE16(restB) ? 0 : (ReadLE16(restA) == 0 ? -1 : 1));
    // The first item, terminated, is bound as a subfolder, which compares the rest; the result
    // comes back as that subfolder's HRESULT.
    QByteArray item(reinterpret_cast<const char*>(first), cbA);
    item += QByteArray("\0\0", 2);
    IShellFolder sub;
    const HRESULT hr = BindToObject(reinterpret_cast<PCItemIDList>(item.constData()), sub);
    if (FAILED(hr))
        return hr;
    return sub->CompareIDs(column, restA, restB);
}

// Folded is the case-folded display name, and Suffix is what follows its last dot: "Photo.JPG"
// gives "jpg", and a name without a dot an empty suffix. Size, time and folder come from stat,
// which follows links; Known stays false when stat fails.
TItemSortKey TShellFolder::SortKeyOf(PCItemIDList item, int column) const
{
    TItemSortKey k;
    const TItemView v = ViewItem(item);
    k.Kind = v.Kind;
    k.Name = v.Name;
    const QString shown = DecodeNativeName(v.Name);
    k.Folded = shown.toCaseFolded();
    const qsizetype dot = k.Folded.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        k.Suffix = k.Folded.mid(dot + 1);
    QByteArray path;
    if (v.Kind == ikDrive) {
        path = v.Name;
    } else if (v.Kind == ikEntry && !m_path.isEmpty() && ValidEntryName(v.Name)) {
        path = Join(m_path, v.Name);
    } else if (v.Kind == ikEntry || v.Kind == ikTrashItem) {
        QByteArray one = ItemBytes(v.Kind, v.Name);
        one += QByteArray("\0\0", 2);
        path = ItemPath(reinterpret_cast<PCItemIDList>(one.constData()));
    }
    struct stat st;
    if (!path.isEmpty() && ::stat(path.constData(), &st) == 0) {
        k.Known = true;
        k.Folder = S_ISDIR(st.st_mode);
        k.Size = st.st_size;
        k.Time = st.st_mtime;
    }
    // Trash info is read only for the location and deletion columns, or when a negative column
    // asks for every key.
    if (v.Kind == ikTrashItem && (column < 0 || column == 1 || column == 2)) {
        TTrashInfo info;
        if (HomeTrashInfo(v.Name, info)) {
            k.Location = ShowNativeName(NativeParentPath(info.Path)).toCaseFolded();
            k.Deleted = info.DeletionDate.isValid() ? info.DeletionDate.toSecsSinceEpoch() : 0;
        }
    }
    return k;
}

// ---- column texts and details ----

QString ShellSizeText(qint64 bytes)
{
    // Rounds up to whole kilobytes: 0 gives 0, 1 and 1024 give 1, 1025 gives 2; the number goes in
    // place of "%s" in the resource text.
    const qint64 kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
    return NSResString(SFilesizeKB).replace(QLatin1String("%s"), QLocale().toString(kb));
}

QString ShellDateText(const QDateTime& time)
{
    return time.isValid() ? QLocale().toString(time, QLocale::ShortFormat) : QString();
}

QString ShellTypeText(const QByteArray& path, bool folder)
{
    static const QMimeDatabase db;
    // A folder's type is the MIME comment for inode/directory; a file's is taken from its name and
    // cut to 80 characters.
    if (folder)
        return db.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    return FileTypeByName(DecodeNativeName(path)).comment().left(80);
}

namespace {

// The trash's columns: what Explorer's recycle bin shows, the date of the last change hidden.
struct TDetailColumn {
    int caption;
    int fmt;
    int cxChar;
    bool onByDefault;
};
// The position in this table is the column number used by GetDetailsOf and GetDefaultColumnState;
// cxChar is the width in characters.
const TDetailColumn kTrashColumns[] = {
    {SColumnName, LVCFMT_LEFT, 25, true},        {SColumnOriginalLocation, LVCFMT_LEFT, 30, true},
    {SColumnDateDeleted, LVCFMT_LEFT, 18, true}, {SColumnSize, LVCFMT_RIGHT, 9, true},
    {SColumnType, LVCFMT_LEFT, 15, true},        {SColumnModified, LVCFMT_LEFT, 18, false},
};

} // namespace

HRESULT TShellFolder::GetDefaultColumnState(int column, uint32_t& state)
{
    state = 0;
    // Only the trash has columns of its own; other folders return E_NOTIMPL.
    if (m_kind != ikTrash)
        return E_NOTIMPL;
    if (column < 0 || column >= int(std::size(kTrashColumns)))
        return E_INVALIDARG;
    state = kTrashColumns[column].onByDefault ? SHCOLSTATE_ONBYDEFAULT : 0;
    return S_OK;
}

HRESULT TShellFolder::GetDetailsOf(PCItemIDList item, int column, TShellDetails& details)
{
    details = TShellDetails();
    if (m_kind != ikTrash)
        return E_NOTIMPL;
    if (column < 0 || column >= int(std::size(kTrashColumns)))
        return E_INVALIDARG;
    const TDetailColumn& c = kTrashColumns[column];
    details.fmt = c.fmt;
    details.cxChar = c.cxChar;
    // A null item asks for the column's header caption.
    if (!item) {
        details.str = NSResString(c.caption);
        return S_OK;
    }
    const TItemView v = ViewItem(item);
    if (v.Kind != ikTrashItem || !ValidEntryName(v.Name))
        return E_INVALIDARG;
    const QByteArray path = ItemPath(item);
    struct stat st;
    // A trash item that is gone still answers, with empty size, type and date texts.
    const bool there = ::stat(path.constData(), &st) == 0;
    switch (column) {
    case 0: return GetDisplayNameOf(item, SHGDN_INFOLDER, details.str);
    case 1:
    case 2: {
        TTrashInfo info;
        // Without readable trash info, location and deletion date stay empty.
        if (HomeTrashInfo(v.Name, info))
            details.str =
                column == 1 ? ShowNativeName(NativeParentPath(info.Path)) : ShellDateText(info.DeletionDate);
        break;
    }
    case 3:
        if (there && !S_ISDIR(st.st_mode))
            details.str = ShellSizeText(st.st_size);
        break;
    case 4:
        if (there)
            details.str = ShellTypeText(path, S_ISDIR(st.st_mode));
        break;
    case 5:
        if (there)
            details.str = ShellDateText(QDateTime::fromSecsSinceEpoch(st.st_mtime));
        break;
    }
    return S_OK;
}

// Two different trash items compare first by original location (column 1) or deletion time (column
// 2). Ties, and the other columns, fall to the common rules: 3 becomes size (1), 4 type (2), 5
// modified (3), and 0 to 2 become name (0).
int CompareSortKeys(const TItemSortKey& a, const TItemSortKey& b, int column)
{
    // The trash's own columns, then its size, type and date as every folder's.
    if (a.Kind == ikTrashItem && b.Kind == ikTrashItem && a.Name != b.Name) {
        int c = 0;
        if (column == 1)
            c = NaturalCompare(a.Location, b.Location);
        else if (column == 2)
            c = Sign(a.Deleted - b.Deleted);
        if (c != 0)
            return c;
        column = column >= 3 ? column - 2 : 0;
    }
    // Home, Computer and Trash come first, in that order; other kinds follow, ordered by their
    // kind value.
    auto rank = [](uint8_t k) {
        switch (k) {
        case ikHome: return 0;
        case ikComputer: return 1;
        case ikTrash: return 2;
        default: return 3;
        }
    };
    int c = rank(a.Kind) - rank(b.Kind);
    if (c == 0 && a.Kind != b.Kind)
        c = a.Kind < b.Kind ? -1 : 1;
    if (c != 0 || a.Name == b.Name)
        return c;
    const bool dirA = a.Known && a.Folder, dirB = b.Known && b.Folder;
    // Folders first in every column.
    if (a.Kind != ikDrive && dirA != dirB)
        return dirA ? -1 : 1;
    // Size decides only between two files whose size was read.
    if (column == 1 && !dirA && !dirB && a.Known && b.Known)
        c = Sign(a.Size - b.Size);
    if (c == 0 && column == 2)
        c = Sign(a.Suffix.compare(b.Suffix));
    if (c == 0 && column == 3 && a.Known && b.Known)
        c = Sign(a.Time - b.Time);
    // Case-folded natural order decides next, then the raw bytes, then the length, so two
    // different names never compare equal: "abc" against "abcd" matches in 3 bytes and the shorter
    // comes first.
    if (c == 0)
        c = NaturalCompare(a.Folded, b.Folded);
    if (c == 0)
        c = Sign(std::memcmp(a.Name.constData(), b.Name.constData(),
                             size_t(std::min(a.Name.size(), b.Name.size()))));
    if (c == 0)
        c = Sign(a.Name.size() - b.Name.size());
    return c;
}

HRESULT TShellFolder::GetDisplayNameOf(PCItemIDList item, uint32_t flags, QString& name)
{
    name.clear();
    const bool parsing = flags & SHGDN_FORPARSING, inFolder = flags & SHGDN_INFOLDER;
    // An empty list names the folder itself. Only the desktop answers, with its path when parsing
    // and with its caption otherwise; other folders give an empty name with S_OK.
    if (!item || ReadLE16(item) == 0) {
        if (m_kind == 0)
            name = parsing && !inFolder ? DecodeNativeName(m_path) : NSResString(SDesktopName);
        return S_OK;
    }
    // The last item names it; the whole list gives its path.
    PCItemIDList last = item;
    // Finds the last item, which gives the name; the whole list is resolved so that a list foreign
    // to this folder fails.
    for (PCItemIDList p = item; ReadLE16(p) != 0; p += ReadLE16(p))
        last = p;
    const QByteArray abs = Concat(m_absolute, item);
    Resolved r;
    if (!Resolve(reinterpret_cast<PCItemIDList>(abs.constData()), r))
        return E_INVALIDARG;
    const TItemView v = ViewItem(last);
    // A full parsing name is the native path, except for Computer and Trash, which have no path
    // and get their own URIs.
    if (parsing && !inFolder) {
        switch (v.Kind) {
        case ikComputer: name = QStringLiteral("computer:///"); break;
        case ikTrash: name = QStringLiteral("trash:///"); break;
        default: name = DecodeNativeName(r.path); break;
        }
        return S_OK;
    }
    switch (v.Kind) {
    case ikHome:
        // In-folder parsing of Home gives the home folder's last path component, so the name
        // parses back in its parent.
        name = parsing ? DecodeNativeName(HomeDirectory()).section(QLatin1Char('/'), -1)
                       : NSResString(SHomeName);
        break;
    case ikComputer: name = NSResString(SComputerName); break;
    case ikTrash: name = NSResString(STrashName); break;
    // A name is shown as one line; parsing gets its bytes back.
    default: name = parsing ? DecodeNativeName(v.Name) : ShowNativeName(v.Name); break;
    }
    return S_OK;
}

// Only an entry of a folder with a path can be renamed, and the new name must be one valid
// component of at most 255 bytes. Renaming to the same bytes does nothing but still returns a new
// item.
HRESULT TShellFolder::SetNameOf(QWidget*, PCItemIDList item, const QString& name, uint32_t, PItemIDList* newItem)
{
    if (newItem)
        *newItem = nullptr;
    const TItemView v = ViewItem(item);
    if (v.Kind != ikEntry || m_path.isEmpty() || !ValidEntryName(v.Name))
        return E_INVALIDARG;
    const QByteArray newName = EncodeNativeName(name);
    if (!ValidEntryName(newName))
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    if (newName.size() > 255)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    const QByteArray from = Join(m_path, v.Name), to = Join(m_path, newName);
    if (newName != v.Name) {
        // Never over another item of the same name.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            // EINVAL or ENOSYS mean the file system or the kernel cannot do a no-replace rename.
            // Only then is the target checked for existence and a plain rename done; any other
            // error is returned.
            if (errno != EINVAL && errno != ENOSYS)
                return HResultFromErrno(errno);
            if (Exists(to))
                return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
            if (::rename(from.constData(), to.constData()) != 0)
                return HResultFromErrno(errno);
        }
    }
    if (newItem)
        *newItem = MakeItem(ikEntry, newName);
    return S_OK;
}

HRESULT TShellFolder::BindToObject(PCItemIDList relative, IShellFolder& folder)
{
    // The joined list lives until Bind returns, and Bind keeps its own copy of the bytes.
    return Bind(reinterpret_cast<PCItemIDList>(Concat(m_absolute, relative).constData()), folder);
}

HRESULT TShellFolder::ParseDisplayName(QWidget*, const QString& name, PItemIDList& item)
{
    item = nullptr;
    if (name.isEmpty())
        return E_INVALIDARG;
    QByteArray out;
    // Appends one entry item per non-empty component below base: base "/home/u" and path
    // "/home/u/a/b" give [a][b], and the base itself gives none.
    auto entries = [&](const QByteArray& base, const QByteArray& path) {
        const QByteArray rest = path.mid(base == "/" ? 1 : base.size() + 1);
        for (const QByteArray& part : rest.split('/'))
            if (!part.isEmpty())
                out += ItemBytes(ikEntry, part);
    };
    if (m_kind == 0) {
        if (name == QLatin1String("computer:///")) {
            item = MakeItem(ikComputer, QByteArray());
            return S_OK;
        }
        if (name == QLatin1String("trash:///")) {
            item = MakeItem(ikTrash, QByteArray());
            return S_OK;
        }
        QByteArray local = EncodeNativeName(name);
        if (local.startsWith("file:"))
            local = NativePathOfFileUrl(local);
        if (!local.startsWith('/'))
            return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
        const QByteArray path = CleanNativePath(local);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            return HResultFromErrno(errno);
        const QByteArray desk = m_path, home = CleanNativePath(HomeDirectory());
        // The desktop folder itself gives an empty list, which is the desktop.
        if (!desk.isEmpty() && (path == desk || Under(path, desk))) {
            entries(desk, path);
        } else if (path == home || Under(path, home)) {
            out = ItemBytes(ikHome, QByteArray());
            entries(home, path);
        } else {
            QByteArray best;
            for (const TShellDrive& d : ShellDrives())
                if ((path == d.MountPoint || Under(path, d.MountPoint)) && d.MountPoint.size() > best.size())
                    best = d.MountPoint;
            if (best.isEmpty())
                best = "/";
            out = ItemBytes(ikComputer, QByteArray()) + ItemBytes(ikDrive, best);
            entries(best, path);
        }
    } else {
        const QByteArray bytes = EncodeNativeName(name);
        // Below Computer, a name must be a mount point exactly as listed.
        if (m_kind == ikComputer) {
            bool known = false;
            for (const TShellDrive& d : ShellDrives())
                known = known || d.MountPoint == bytes;
            if (!known)
                return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
            out = ItemBytes(ikDrive, bytes);
        } else if (m_kind == ikTrash) {
            if (!ValidEntryName(bytes) || !Exists(Join(TrashDirectory() + "/files", bytes)))
                return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            out = ItemBytes(ikTrashItem, bytes);
        } else {
            // Other folders take a relative path: each non-empty component must be a valid name,
            // and the whole path must exist.
            QByteArray path = m_path;
            for (const QByteArray& part : bytes.split('/')) {
                if (part.isEmpty())
                    continue;
                if (!ValidEntryName(part))
                    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
                path = Join(path, part);
                out += ItemBytes(ikEntry, part);
            }
            if (!Exists(path))
                return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
    }
    out += QByteArray("\0\0", 2);
    item = Own(out);
    return S_OK;
}

// Each item's bytes are copied, so the menu does not depend on the caller's lists. The menu shares
// ownership of this folder, which therefore must be held by a shared_ptr, as Bind makes it.
HRESULT TShellFolder::GetContextMenu(QWidget*, int count, const PCItemIDList* items, std::unique_ptr<TContextMenu>& menu)
{
    std::vector<QByteArray> list;
    for (int i = 0; i < count; ++i) {
        if (!ViewItem(items[i]).Kind)
            return E_INVALIDARG;
        list.push_back(IdListBytes(items[i]));
    }
    menu = std::make_unique<TContextMenu>(shared_from_this(), std::move(list));
    return S_OK;
}

TShellUIObject::TShellUIObject() = default;
TShellUIObject::~TShellUIObject() = default;
TShellUIObject::TShellUIObject(TShellUIObject&&) noexcept = default;
TShellUIObject& TShellUIObject::operator=(TShellUIObject&&) noexcept = default;

HRESULT TShellFolder::GetUIObjectOf(QWidget* owner, int count, const PCItemIDList* items, TShellIID iid,
                                    TShellUIObject& object)
{
    object = TShellUIObject();
    for (int i = 0; i < count; ++i)
        if (!ViewItem(items[i]).Kind)
            return E_INVALIDARG;
    switch (iid) {
    case IID_IContextMenu: return GetContextMenu(owner, count, items, object.ContextMenu);
    case IID_IDataObject:
        if (count < 1)
            return E_INVALIDARG;
        // Drag data for the items, marked as copy rather than cut.
        object.DataObject.reset(
            MakeShellItemsData(AbsoluteIdList(), std::vector<PCItemIDList>(items, items + count), false));
        return S_OK;
    case IID_IDropTarget: {
        if (count != 1)
            return E_INVALIDARG;
        // Only one item can be a drop target: a folder that can be written to, or a launcher file
        // that parses.
        const QByteArray path = ItemPath(items[0]);
        if (IsWritableFolder(path)) {
            object.DropTarget = std::make_unique<TShellDropTarget>(path);
            return S_OK;
        }
        // A desktop launcher runs its program with what is dropped on it.
        if (path.endsWith(".desktop")) {
            QFile file;
            if (OpenPlainFile(file, DecodeNativeName(path))) {
                if (std::optional<TDesktopLauncher> launcher =
                        ParseDesktopLauncher(file.read(kDesktopLauncherMaxSize + 1))) {
                    object.DropTarget = std::make_unique<TShellDropTarget>(path, std::move(*launcher));
                    return S_OK;
                }
            }
        }
        return E_NOINTERFACE;
    }
    }
    return E_NOINTERFACE;
}

// Dropping on a folder transfers the items in the given mode. Dropping on a launcher builds its
// command lines, which fail as a whole with E_INVALIDARG, and starts them one by one; the first
// that cannot start stops the rest.
HRESULT TShellDropTarget::Drop(const QMimeData* data, TTransferMode mode, QString* message)
{
    if (!m_launcher)
        return ShellTransferItems(m_folder, ShellItemsPaths(data), mode, message);
    const std::optional<QList<QStringList>> commands =
        LauncherCommands(*m_launcher, ShellItemsPaths(data), DecodeNativeName(m_launcherFile));
    if (!commands)
        return E_INVALIDARG;
    for (const QStringList& command : *commands)
        if (!ShellStart(command.front(), command.mid(1)))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return S_OK;
}

// ---- context menus ----

TContextMenu::TContextMenu(IShellFolder folder, std::vector<QByteArray> items)
    : m_folder(std::move(folder)), m_items(std::move(items))
{
}

// The object name set on the Send To submenu.
const char* const NSSendToMenuName = "sendToMenu";

// Each command's id is first plus its verb offset, and a verb whose id would pass last is not
// added. The selection's attributes are ANDed by GetAttributesOf; when that fails, every verb that
// depends on them is disabled.
HRESULT TContextMenu::QueryContextMenu(QMenu* menu, int first, int last, uint32_t flags)
{
    uint32_t attributes = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK | SFGAO_CANDELETE | SFGAO_CANRENAME |
                          SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_DROPTARGET;
    std::vector<PCItemIDList> items;
    for (const QByteArray& i : m_items)
        items.push_back(reinterpret_cast<PCItemIDList>(i.constData()));
    if (!items.empty() && FAILED(m_folder->GetAttributesOf(int(items.size()), items.data(), attributes)))
        attributes = 0;
    auto add = [&](int offset, int stringId, bool enabled) {
        if (first + offset > last)
            return;
        QAction* a = menu->addAction(NSResString(stringId));
        a->setData(first + offset);
        a->setEnabled(enabled);
        // Open is shown bold, as the command DefaultCommand names.
        if (offset == verbOpen) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
    };
    const bool clipboardHasItems = !ShellItemsPaths(QApplication::clipboard()->mimeData()).isEmpty();
    // An empty selection is the folder's background, which only offers Paste into the folder
    // itself.
    if (items.empty()) {
        add(verbPaste, SEditPasteMenu, clipboardHasItems && !targetFolder().isEmpty());
        return S_OK;
    }
    add(verbOpen, SOpenButton, true);
    menu->addSeparator();
    if ((attributes & SFGAO_FILESYSTEM) && first + verbSendTo <= last) {
        // The shell's Send To submenu, empty but for a greyed place holder: the control that
        // shows the menu fills it from the Send To folder as it opens.
        QMenu* sendTo = menu->addMenu(NSResString(SSendToMenu));
        sendTo->setObjectName(QString::fromLatin1(NSSendToMenuName));
        sendTo->menuAction()->setData(first + verbSendTo);
        sendTo->addAction(QString())->setEnabled(false);
        menu->addSeparator();
    }
    add(verbCut, SEditCutMenu, attributes & SFGAO_CANMOVE);
    add(verbCopy, SEditCopyMenu, attributes & SFGAO_CANCOPY);
    if (items.size() == 1 && (attributes & SFGAO_FOLDER))
        add(verbPaste, SEditPasteMenu, clipboardHasItems && (attributes & SFGAO_FILESYSTEM));
    menu->addSeparator();
    // Links go beside their items, so the folder itself must be writable.
    add(verbLink, SCreateLinkMenu, (attributes & SFGAO_CANLINK) && IsWritableFolder(m_folder->NativePath()));
    add(verbDelete, SDeleteMenu, attributes & SFGAO_CANDELETE);
    if ((flags & CMF_CANRENAME) && items.size() == 1)
        add(verbRename, SRenameMenu, attributes & SFGAO_CANRENAME);
    return S_OK;
}

// Gives the verb's fixed English name, or its help text where it has one; an unknown offset, or a
// verb without help, gives E_INVALIDARG.
HRESULT TContextMenu::GetCommandString(int offset, uint32_t type, QString& text) const
{
    static const struct {
        int offset;
        const char* verb;
        int help;
    } verbs[] = {{verbOpen, "open", 0},
                 {verbCut, "cut", SCutContext},
                 {verbCopy, "copy", SCopyContext},
                 {verbPaste, "paste", SPasteContext},
                 {verbDelete, "delete", SDeleteContext},
                 {verbLink, "link", 0},
                 {verbRename, "rename", 0},
                 {verbSendTo, "sendto", SSendToContext}};
    for (const auto& v : verbs)
        if (v.offset == offset) {
            if (type == GCS_VERBA) {
                text = QString::fromLatin1(v.verb);
                return S_OK;
            }
            if (type == GCS_HELPTEXTA && v.help) {
                text = NSResString(v.help);
                return S_OK;
            }
            return E_INVALIDARG;
        }
    return E_INVALIDARG;
}

int TContextMenu::DefaultCommand() const
{
    // -1 for the background menu, which has no default.
    return m_items.empty() ? -1 : int(verbOpen);
}

HRESULT TContextMenu::InvokeCommand(QWidget* owner, int offset)
{
    // Cleared first, so a message left by an earlier command never shows for this one.
    m_errorText.clear();
    switch (offset) {
    case verbOpen: return open();
    case verbCut: return cutOrCopy(true);
    case verbCopy: return cutOrCopy(false);
    case verbPaste: return paste(owner);
    case verbDelete: return toTrash();
    case verbLink: return link();
    // Rename and Send To are not run here; they give E_INVALIDARG like any unknown offset.
    default: return E_INVALIDARG;
    }
}

// Each item opens with the desktop's default handler for its file URL. Items with no path are
// skipped, and openUrl's result is not checked, so this always returns S_OK.
HRESULT TContextMenu::open()
{
    for (const QByteArray& i : m_items) {
        const QByteArray path = m_folder->ItemPath(reinterpret_cast<PCItemIDList>(i.constData()));
        if (!path.isEmpty())
            QDesktopServices::openUrl(QUrl::fromEncoded(FileUrlOfNativePath(path)));
    }
    return S_OK;
}

HRESULT TContextMenu::link()
{
    if (m_items.empty())
        return E_INVALIDARG;
    // The links go beside their items, each named "Link to" the item's name.
    const QByteArray folder = m_folder->NativePath();
    // Stops at the first item that fails, with its message in m_errorText; links already made
    // stay.
    for (const QByteArray& i : m_items) {
        const QByteArray target = m_folder->ItemPath(reinterpret_cast<PCItemIDList>(i.constData()));
        const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
        HRESULT hr = S_OK;
        if (!IsWritableFolder(folder))
            hr = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        else if (target.isEmpty() || name.isEmpty())
            hr = E_INVALIDARG;
        else
            hr = CreateQuickShortcut(
                DecodeNativeName(
                    Join(folder, FreeName(folder, EncodeNativeName(FormatStrPos(NSResString(SLinkToName),
                                                                                {DecodeNativeName(name)}))))),
                DecodeNativeName(target));
        if (FAILED(hr)) {
            m_errorText = FormatStrPos(
                NSResString(SCannotLinkItem),
                {HResultMessage(hr),
                 ShowNativeName(target.isEmpty()
                                    ? ViewItem(reinterpret_cast<PCItemIDList>(i.constData())).Name
                                    : target)});
            return hr;
        }
    }
    return S_OK;
}

HRESULT TContextMenu::cutOrCopy(bool cut)
{
    if (m_items.empty())
        return E_INVALIDARG;
    std::vector<PCItemIDList> items;
    for (const QByteArray& i : m_items)
        items.push_back(reinterpret_cast<PCItemIDList>(i.constData()));
    // The clipboard takes ownership of the data; cut marks it with the move effect.
    QApplication::clipboard()->setMimeData(MakeShellItemsData(m_folder->AbsoluteIdList(), items, cut));
    return S_OK;
}

// The background pastes into this folder. A single selected folder pastes into itself. Any other
// selection has no target.
QByteArray TContextMenu::targetFolder() const
{
    if (m_items.empty())
        return IsDir(m_folder->NativePath()) ? m_folder->NativePath() : QByteArray();
    if (m_items.size() != 1)
        return QByteArray();
    const QByteArray path = m_folder->ItemPath(reinterpret_cast<PCItemIDList>(m_items[0].constData()));
    return !path.isEmpty() && IsDir(path) ? path : QByteArray();
}

HRESULT TContextMenu::paste(QWidget*)
{
    const QByteArray target = targetFolder();
    if (target.isEmpty())
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    bool cut = false;
    const QList<QByteArray> sources = ShellItemsPaths(QApplication::clipboard()->mimeData(), &cut);
    const HRESULT hr = ShellTransferItems(target, sources, cut ? tmMove : tmCopy, &m_errorText);
    // After a successful move the clipboard is cleared, so the moved items are not pasted again
    // from where they no longer are; a copy leaves it as it was.
    if (SUCCEEDED(hr) && cut)
        QApplication::clipboard()->clear();
    return hr;
}

HRESULT ShellTransferItems(const QByteArray& targetDir, const QList<QByteArray>& sources, TTransferMode mode,
                           QString* message)
{
    // The loop stops at the first hard failure. A missing target fails before any item is looked
    // at.
    const QByteArray target = CleanNativePath(targetDir);
    QByteArray failed;
    uint32_t code = 0;
    auto fail = [&](uint32_t c, const QByteArray& where) {
        code = c;
        failed = where;
    };
    if (!IsDir(target))
        fail(ERROR_PATH_NOT_FOUND, target);
    // Items that are never read are named once the others are done.
    uint32_t refused = 0;
    QByteArray refusedItem;
    for (qsizetype i = 0; !code && i < sources.size(); ++i) {
        const QByteArray clean = CleanNativePath(sources[i]);
        const QByteArray name = clean.mid(clean.lastIndexOf('/') + 1);
        // A source with no last component, such as "/", is skipped.
        if (name.isEmpty())
            continue;
        // A folder never goes inside itself, nor a link to it, which would make a loop.
        if (clean == target || Under(target, clean)) {
            fail(ERROR_INVALID_PARAMETER, clean);
            break;
        }
        // Moving an item into the folder it is already in does nothing.
        if (mode == tmMove && clean.left(clean.lastIndexOf('/')) == target)
            continue;
        // A free name is chosen, so nothing already in the target is ever replaced; copying
        // "a.txt" into its own folder makes "a (2).txt".
        const QByteArray dest = Join(target, FreeName(target, name));
        QByteArray where;
        uint32_t c = 0;
        // Links get the source's absolute path as target.
        if (mode == tmLink) {
            if (!Exists(clean))
                c = Win32ErrorFromErrno(ENOENT);
            else if (::symlink(clean.constData(), dest.constData()) != 0)
                c = Win32ErrorFromErrno(errno);
            where = clean;
        } else if (mode == tmMove) {
            if (::renameat2(AT_FDCWD, clean.constData(), AT_FDCWD, dest.constData(), RENAME_NOREPLACE) != 0) {
                const int error = errno;
                where = clean;
                // Across devices it is copied, and the original goes only when all of it came.
                if (error != EXDEV)
                    c = Win32ErrorFromErrno(error);
                else if ((c = CopyTree(clean, dest, where)) == 0)
                    c = Win32ErrorFromErrno(RemoveTree(clean));
            }
        } else {
            c = CopyTree(clean, dest, where);
        }
        // Refused special files do not stop the transfer. The first one is reported only when
        // nothing else failed.
        if (c == ERROR_SPECIAL_FILE) {
            if (!refused) {
                refused = c;
                refusedItem = where;
            }
        } else if (c) {
            fail(c, where);
        }
    }
    if (!code && refused)
        fail(refused, refusedItem);
    if (!code)
        return S_OK;
    if (message) {
        const int format =
            mode == tmLink ? SCannotLinkItem : (mode == tmMove ? SCannotMoveItem : SCannotCopyItem);
        *message = FormatStrPos(NSResString(format), {SysErrorMessage(code), ShowNativeName(failed)});
    }
    // The message names the failing path, and the result is the Win32 code wrapped as an HRESULT.
    return HRESULT_FROM_WIN32(code);
}

HRESULT TContextMenu::toTrash()
{
    if (m_items.empty())
        return E_INVALIDARG;
    QList<QByteArray> paths;
    for (const QByteArray& i : m_items) {
        const TItemView v = ViewItem(reinterpret_cast<PCItemIDList>(i.constData()));
        // Only entries go to the trash. Every item is checked before asking, so one bad item
        // cancels the whole batch before anything moves.
        if (v.Kind != ikEntry)
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        const QByteArray path = m_folder->ItemPath(reinterpret_cast<PCItemIDList>(i.constData()));
        if (path.isEmpty() || !Exists(path))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        paths << path;
    }
    // One key can take a whole folder away: the user confirms, naming the item or the count.
    const QString question =
        paths.size() == 1
            ? NSResString(SConfirmTrashItem)
                  .arg(ShowNativeName(ViewItem(reinterpret_cast<PCItemIDList>(m_items[0].constData())).Name))
            : NSResString(SConfirmTrashItems).arg(paths.size());
    // Declining returns S_FALSE and moves nothing.
    if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return S_FALSE;
    // The first MoveToTrash failure stops the loop; items before it are already in the trash.
    for (const QByteArray& path : paths)
        if (const int error = MoveToTrash(path))
            return HResultFromErrno(error);
    return S_OK;
}

// ---- clipboard and drag data ----

QMimeData* MakeShellItemsData(PCItemIDList parent, const std::vector<PCItemIDList>& items, bool cut)
{
    // The caller owns the returned data. It holds the ID list array, file URLs for the items with
    // a path, and a drop effect.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ShellIdListMimeType), MakeIdListArray(parent, items));
    IShellFolder folder;
    QList<QByteArray> urls;
    if (SUCCEEDED(ShellGetFolderFromIdList(parent, folder)))
        for (PCItemIDList item : items) {
            const QByteArray path = folder->ItemPath(item);
            if (!path.isEmpty())
                urls << FileUrlOfNativePath(path);
        }
    if (!urls.isEmpty()) {
        // The URLs carry the names' own bytes, percent-encoded, whatever their encoding.
        data->setData(QStringLiteral("text/uri-list"), urls.join("\r\n") + "\r\n");
        // A first line "cut" or "copy", then one URL per line.
        data->setData(QStringLiteral("x-special/gnome-copied-files"),
                      (cut ? "cut\n" : "copy\n") + urls.join('\n'));
    }
    QByteArray effect(4, '\0');
    // A 4-byte little-endian drop effect: 2 (move) for cut, 5 (copy plus link) for copy.
    WriteLE32(effect.data(), cut ? 2u : 5u);
    data->setData(QStringLiteral("Preferred DropEffect"), effect);
    return data;
}

QList<QByteArray> ShellItemsPaths(const QMimeData* data, bool* cut)
{
    QList<QByteArray> paths;
    if (cut)
        *cut = false;
    if (!data)
        return paths;
    // The GNOME marker decides when present; otherwise a drop effect whose low three bits are
    // exactly 2, move only, means cut.
    if (cut) {
        const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
        const QByteArray effect = data->data(QStringLiteral("Preferred DropEffect"));
        if (!gnome.isEmpty())
            *cut = gnome.startsWith("cut\n") || gnome == "cut";
        else if (effect.size() >= 4)
            *cut = (ReadLE32(effect.constData()) & 7) == 2;
    }
    // A URI list is preferred. Lines are trimmed, so CRLF endings work, and empty lines, "#"
    // comments and URLs that give no native path are skipped.
    if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        for (const QByteArray& line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
            const QByteArray url = line.trimmed();
            if (url.isEmpty() || url.startsWith('#'))
                continue;
            const QByteArray path = NativePathOfFileUrl(url);
            if (!path.isEmpty())
                paths << path;
        }
        return paths;
    }
    // Without URLs, the ID list array is resolved through its parent folder; items that give no
    // path are left out.
    const QByteArray block = data->data(QString::fromLatin1(ShellIdListMimeType));
    QByteArray parent;
    std::vector<QByteArray> items;
    if (block.isEmpty() || !ReadIdListArray(block, parent, items))
        return paths;
    IShellFolder folder;
    if (FAILED(ShellGetFolderFromIdList(reinterpret_cast<PCItemIDList>(parent.constData()), folder)))
        return paths;
    for (const QByteArray& item : items) {
        const QByteArray path = folder->ItemPath(reinterpret_cast<PCItemIDList>(item.constData()));
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// ---- icons ----

TSystemImageList::TSystemImageList()
{
    // Made first, so it gets index 0, the icon ShellGetIconIndex returns for a list it cannot
    // resolve.
    IndexOfName(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon);
}

TSystemImageList& TSystemImageList::Instance()
{
    static TSystemImageList list;
    return list;
}

// Cached by name and fallback together, so the same theme name with another fallback gets its own
// entry. The style icon is used only when a QApplication exists, so without one a null icon is
// stored. Indices stay valid since icons are only appended.
int TSystemImageList::IndexOfName(const QString& iconName, int standardFallback)
{
    const QString key = iconName + QLatin1Char('|') + QString::number(standardFallback);
    const auto it = m_byName.constFind(key);
    if (it != m_byName.constEnd())
        return *it;
    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        icon = QApplication::style()->standardIcon(QStyle::StandardPixmap(standardFallback));
    m_icons.push_back(icon);
    const int index = int(m_icons.size()) - 1;
    m_byName.insert(key, index);
    return index;
}

QIcon TSystemImageList::Icon(int index) const
{
    // An index out of range gives a null icon.
    return index >= 0 && index < Count() ? m_icons[size_t(index)] : QIcon();
}

namespace {

// An overlay where the icon theme has none: a small white box with the link's bent arrow, or
// the share's open hand drawn as a cup.
QIcon DrawnOverlay(int overlayIndex)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    // Index 1 is the link, drawn in blue; any other index is drawn as the share, in green.
    p.setPen(QPen(overlayIndex == 1 ? QColor(0, 0, 160) : QColor(0, 110, 0), 2));
    p.setBrush(Qt::NoBrush);
    if (overlayIndex == 1) {
        QPainterPath arrow(QPointF(4, 13));
        arrow.cubicTo(QPointF(4, 7), QPointF(7, 5), QPointF(12, 5));
        p.drawPath(arrow);
        p.setBrush(QColor(0, 0, 160));
        p.drawPolygon(QPolygonF({QPointF(9, 2), QPointF(13, 5), QPointF(9, 8)}));
    } else {
        // Qt angles are in sixteenths of a degree: starting at 180 degrees and spanning 180 draws
        // the lower half circle, the cup.
        p.drawArc(QRectF(3, 3, 10, 10), 180 * 16, 180 * 16);
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    }
    return QIcon(pixmap);
}

} // namespace

QIcon TSystemImageList::OverlayIcon(int overlayIndex)
{
    // 0 is the share overlay and 1 the link overlay; other indices have none.
    if (overlayIndex < 0 || overlayIndex > 1)
        return QIcon();
    QIcon& icon = m_overlays[overlayIndex];
    // Looked up once and then kept: the theme's emblem, or the drawn one when the theme has none.
    if (icon.isNull()) {
        icon = QIcon::fromTheme(overlayIndex == 1 ? QStringLiteral("emblem-symbolic-link")
                                                  : QStringLiteral("emblem-shared"));
        if (icon.isNull())
            icon = DrawnOverlay(overlayIndex);
    }
    return icon;
}

TSystemImageList* ShellGetSystemImageList(TNSShellIconSize)
{
    // The size is ignored: there is one list for every size.
    return &TSystemImageList::Instance();
}

namespace {

// The icon of a file (its name or path) by its name's type. The window's thread only, as the image list: a folder of
// many thousand files looks each type's icon up once.
int FileIconIndex(const QString& name)
{
    static QHash<QString, int> byType;
    const QMimeType type = FileTypeByName(name);
    // Cached by MIME type name, so every file of a type shares one image list entry.
    const auto known = byType.constFind(type.name());
    if (known != byType.constEnd())
        return *known;
    const QString icon = type.iconName();
    // The type's own icon is used when the theme has it, or when there is no generic icon to fall
    // back on.
    const int index =
        QIcon::hasThemeIcon(icon) || type.genericIconName().isEmpty()
            ? TSystemImageList::Instance().IndexOfName(icon, QStyle::SP_FileIcon)
            : TSystemImageList::Instance().IndexOfName(type.genericIconName(), QStyle::SP_FileIcon);
    byType.insert(type.name(), index);
    return index;
}

} // namespace

int ShellGetIconIndex(PCItemIDList pidl, uint32_t flags)
{
    TSystemImageList& list = TSystemImageList::Instance();
    Resolved r;
    // A list that does not resolve gets index 0.
    if (!Resolve(pidl, r))
        return 0;
    const bool open = flags & SHGFI_OPENICON;
    switch (r.kind) {
    case 0: return list.IndexOfName(QStringLiteral("user-desktop"), QStyle::SP_DesktopIcon);
    case ikHome: return list.IndexOfName(QStringLiteral("user-home"), QStyle::SP_DirHomeIcon);
    case ikComputer: return list.IndexOfName(QStringLiteral("computer"), QStyle::SP_ComputerIcon);
    case ikTrash: return list.IndexOfName(QStringLiteral("user-trash"), QStyle::SP_TrashIcon);
    case ikDrive:
        // A drive's icon follows its type in a fresh read of the mount table.
        switch (ShellDriveType(r.path)) {
        case DRIVE_REMOVABLE: return list.IndexOfName(QStringLiteral("drive-removable-media"), QStyle::SP_DriveFDIcon);
        case DRIVE_CDROM: return list.IndexOfName(QStringLiteral("media-optical"), QStyle::SP_DriveCDIcon);
        case DRIVE_REMOTE: return list.IndexOfName(QStringLiteral("folder-remote"), QStyle::SP_DriveNetIcon);
        default: return list.IndexOfName(QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon);
        }
    default: break;
    }
    // Entries and trash items that are folders get the folder icon, open or closed by the flag;
    // everything else, including a missing path, gets the icon of its name's type.
    if (IsDir(r.path))
        return open ? list.IndexOfName(QStringLiteral("folder-open"), QStyle::SP_DirOpenIcon)
                    : list.IndexOfName(QStringLiteral("folder"), QStyle::SP_DirIcon);
    return FileIconIndex(DecodeNativeName(r.path));
}

int ShellGetIconIndexFromPath(const QString& path, uint32_t flags)
{
    PItemIDList pidl = nullptr;
    // A path that gives no ID list still gets the icon of its name's type.
    if (FAILED(ShellGetIdListFromPath(path, pidl)))
        return ShellGetIconIndexFromExt(path, flags);
    TPidlHolder hold(pidl);
    return ShellGetIconIndex(pidl, flags);
}

int ShellGetIconIndexFromExt(const QString& nameOrExtension, uint32_t)
{
    QString name = nameOrExtension;
    // A bare extension becomes a file name ending in it, so ".txt" is looked up as "x.txt".
    if (name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('x'));
    return FileIconIndex(name);
}

int ShellGetSpecialFolderIconIndex(TCSIDL csidl, uint32_t flags)
{
    PItemIDList pidl = nullptr;
    // A special folder without an ID list gets index 0.
    if (FAILED(ShellGetSpecialFolderIdList(csidl, pidl)))
        return 0;
    TPidlHolder hold(pidl);
    return ShellGetIconIndex(pidl, flags);
}
