#include "platform/file_utils.h"

#include "platform/file_descriptor.h"
#include "platform/signal_handling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

QString FromWindowsPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString ProgramDir()
{
    const QByteArray env = qgetenv("KORVANE_PROGRAM_DIR");
    QString dir;
    if (!env.isEmpty()) dir = QString::fromLocal8Bit(env);
    else if (QCoreApplication::instance()) dir = QCoreApplication::applicationDirPath();
    else dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    return dir;
}

// Entry of dir named like name without regard to case; exact matches win, then the first in sorted order.
static QString matchEntry(const QString& dir, const QString& name)
{
    if (QFileInfo::exists(dir + QLatin1Char('/') + name)) return name;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return QString();
}

QString FindPathNoCase(const QString& path)
{
    if (path.isEmpty()) return path;
    const QString p = FromWindowsPath(path);
    if (QFileInfo::exists(p)) return p;
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        const QString base = current.isEmpty() ? QStringLiteral(".") : current;
        QString found;
        if (part == QLatin1String(".") || part == QLatin1String("..")) found = part;
        else found = matchEntry(base, part);
        if (found.isEmpty()) return path;
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/'))) current += QLatin1Char('/');
        current += found;
    }
    return QFileInfo::exists(current) ? current : path;
}

bool FileExistsNoCase(const QString& path)
{
    QFileInfo fi(FindPathNoCase(path));
    return fi.exists() && !fi.isDir();
}

// Case-insensitive '*' and '?' matching with one backtrack point: linear in practice, never exponential.
static bool globMatch(const QString& name, const QString& pattern)
{
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern.at(p) == QLatin1Char('?') || pattern.at(p).toCaseFolded() == name.at(n).toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) ++p;
    return p == pattern.size();
}

bool WildcardMatch(const QString& name, const QString& pattern)
{
    if (pattern.isEmpty()) return false;
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) return !name.isEmpty();
    // "x.*" also matches "x" (no extension at all).
    if (pattern.endsWith(QLatin1String(".*"))) {
        if (globMatch(name, pattern)) return true;
        return !name.contains(QLatin1Char('.')) && globMatch(name, pattern.left(pattern.size() - 2));
    }
    // A trailing dot asks for names without an extension.
    if (pattern.endsWith(QLatin1Char('.'))) {
        QString stem = pattern;
        while (stem.endsWith(QLatin1Char('.'))) stem.chop(1);
        return !name.contains(QLatin1Char('.')) && !stem.isEmpty() && globMatch(name, stem);
    }
    return globMatch(name, pattern);
}

bool FileNameLess(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QStringList FolderFileNames(const QString& dir, QString& prefix)
{
    QString d = FindPathNoCase(dir);
    while (d.size() > 1 && d.endsWith(QLatin1Char('/'))) d.chop(1);
    prefix = d == QLatin1String("/") ? d : d + QLatin1Char('/');
    return QDir(d).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
}

QStringList FindFiles(const QString& dir, const QString& wildcard)
{
    QString prefix;
    QStringList names = FolderFileNames(dir, prefix);
    QStringList out;
    std::sort(names.begin(), names.end(), FileNameLess);
    for (const QString& n : names)
        if (WildcardMatch(n, wildcard)) out << prefix + n;
    return out;
}

bool EnsurePrivateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

QString TempDir()
{
    // Each place is named the same at every run, so a second instance finds the first one's
    // channel; a folder another user holds (or a link under the name) is passed over, and no
    // shared folder is ever used instead.
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty()) base = "/tmp";
    while (base.size() > 1 && base.endsWith('/')) base.chop(1);
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray session = QFile::encodeName(
        SessionFolderName(QGuiApplication::platformName(), QString::fromLocal8Bit(qgetenv("DISPLAY")),
                          QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"))));
    const auto privateFolder = [&session](const QByteArray& place) {
        if (!EnsurePrivateFolder(place))
            return QString();
        if (session.isEmpty())
            return QString::fromLocal8Bit(place) + QLatin1Char('/');
        const QByteArray own = place + '/' + session;
        return EnsurePrivateFolder(own) ? QString::fromLocal8Bit(own) + QLatin1Char('/') : QString();
    };
    QString found = privateFolder(base + "/korvane-" + uid);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (found.isEmpty() && runtime.startsWith('/'))
        found = privateFolder(runtime + "/korvane");
    if (!found.isEmpty())
        return found;
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        cache = home.startsWith('/') ? home + "/.cache" : QByteArray();
    }
    if (cache.isEmpty())
        return QString();
    // The cache folder is the user's own and may be shared with other programs: made only when
    // it is needed and missing, never changed.
    ::mkdir(cache.constData(), 0700);
    return privateFolder(cache + "/korvane-tmp-" + uid);
}

QString SessionFolderName(const QString& platform, const QString& x11Display, const QString& waylandDisplay)
{
    QString name;
    if (platform == QLatin1String("xcb")) {
        // "host:display.screen": every screen of a display is the same session.
        name = x11Display;
        const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return QString();
        const qsizetype dot = name.indexOf(QLatin1Char('.'), colon);
        if (dot >= 0)
            name.truncate(dot);
        if (name.size() == colon + 1)
            return QString();
        name = QStringLiteral("display-") + name.left(colon) + (colon > 0 ? QStringLiteral("-") : QString()) +
               name.mid(colon + 1);
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        name = waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
        // A socket given by its full path is named by its file name.
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    } else {
        return QString();
    }
    // Only plain characters in a folder name; a name that is only dots would climb out.
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_') &&
            c != QLatin1Char('.'))
            c = QLatin1Char('_');
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size() || name.size() > 64)
        return QString();
    return name;
}

void IgnoreFileSizeSignal()
{
    // Past a file-size limit the write then fails with EFBIG, like a full disk, instead of
    // the signal ending the program with every window's work.
    SetProgramSignalAction(SIGXFSZ, SIG_IGN);
}

QString ResolveLinks(const QString& path)
{
    QByteArray current = QFile::encodeName(path);
    // The same bound as the kernel's: a longer chain is a loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        QByteArray link(qsizetype(PATH_MAX), '\0');
        const ssize_t n = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size())
            break;
        link.truncate(n);
        if (!link.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            link = (slash >= 0 ? current.left(slash + 1) : QByteArray()) + link;
        }
        current = link;
    }
    struct stat st;
    if (::lstat(current.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return QString();   // a loop, or a chain too long to follow
    return QFile::decodeName(current);
}

bool OpenPlainFile(QFile& file, const QString& path, QString* error)
{
    // A device is never opened (opening some has effects); the check after the open covers a
    // name that changes in between. O_NONBLOCK keeps the open of a FIFO from waiting for a
    // writer, and stays: a read of a /proc file such as kmsg then fails instead of waiting.
    // Files on disk ignore it.
    const auto notAFile = [error] {
        if (error)
            *error = QStringLiteral("It is not a file.");
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return notAFile();
    Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return notAFile();
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    fd.release(); // the file closes it now
    return true;
}

bool IsReadOnly(const QString& path)
{
    const QByteArray p = QFile::encodeName(FindPathNoCase(path));
    struct stat st;
    if (::stat(p.constData(), &st) != 0) return false;
    // No write bit at all counts as read-only even for a user (root) whom access() would let through.
    return (st.st_mode & 0222) == 0 || ::access(p.constData(), W_OK) != 0;
}

bool ReadScattered(QIODevice& device, int64_t pos, uint8_t* const* to, size_t count, size_t n)
{
    const auto readPiece = [&](int64_t at, uint8_t* into, size_t bytes) {
        if (device.pos() != at && !device.seek(at))
            return false;
        for (size_t done = 0; done < bytes;) {
            const qint64 got = device.read(reinterpret_cast<char*>(into) + done, qint64(bytes - done));
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    };
    auto* file = qobject_cast<QFileDevice*>(&device);
    const int fd = file ? file->handle() : -1;
    if (fd < 0 || n == 0) {
        for (size_t i = 0; i < count; ++i)
            if (!readPiece(pos + int64_t(i * n), to[i], n))
                return false;
        return true;
    }
    std::vector<iovec> pieces(std::min<size_t>(count, IOV_MAX));
    for (size_t done = 0; done < count;) {
        const size_t k = std::min(pieces.size(), count - done);
        for (size_t i = 0; i < k; ++i)
            pieces[i] = {to[done + i], n};
        const ssize_t got = preadv(fd, pieces.data(), int(k), off_t(pos + int64_t(done * n)));
        if (got <= 0)
            return false;
        // A short read ends inside a piece: the rest of that one is read on its own.
        const size_t whole = size_t(got) / n, part = size_t(got) % n;
        if (part > 0 &&
            !readPiece(pos + int64_t((done + whole) * n + part), to[done + whole] + part, n - part))
            return false;
        done += whole + (part > 0 ? 1 : 0);
    }
    return true;
}
