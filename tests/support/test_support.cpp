/*
 * Makes fresh folders under one temporary folder of the run, writes and copies files into them,
 * makes folders refuse new entries, creates special files a reader would block on, and gives two
 * ways to act without root's capabilities. freshDir builds on RunRoot, and programWithPapers
 * builds on freshDir. CopyShippedPapers filters ShippedPaperFiles. FolderLock's destructor undoes
 * what its constructor did. PrivilegesSetAside keeps the thread's effective capabilities so it can
 * restore them, while WithoutPrivileges drops them all on a thread of its own.
 */
#include "test_support.h"
#include "test_process.h"

#include "document/paper_catalogue.h"
#include "interface/settings_key.h"
#include "platform/safe_write.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

static QTemporaryDir& RunRoot()
{
    // Made on the first call and kept for the whole process. QTemporaryDir removes it when static
    // objects are destroyed. When no TestProcess exists, ProcessFolder falls back to the system's
    // temporary path.
    static QTemporaryDir dir(ProcessFolder() + QStringLiteral("/fresh-XXXXXX"));
    return dir;
}

TRegIniFile Settings()
{
    return TRegIniFile(ProductKey());
}

QString freshDir(const QString& name)
{
    QDir base(RunRoot().path());
    QString path = base.filePath(name);
    // By the names' bytes, so that names that are no UTF-8 go too.
    std::error_code error;
    // Any earlier folder of the same name goes first, so a second freshDir("a") gives an empty
    // folder again. A missing path only sets error, which is ignored. mkpath also makes the
    // parents when name holds slashes.
    std::filesystem::remove_all(QFile::encodeName(path).constData(), error);
    base.mkpath(name);
    return path;
}

QString programWithPapers(const QString& name, std::initializer_list<const PaperType*> papers)
{
    const QString dir = freshDir(name);
    QDir(dir).mkdir(QStringLiteral("Paper"));
    // All papers go into one definition file, Paper/test.def.
    WriteFileAtomic(dir + QStringLiteral("/Paper/test.def"),
                    WritePaperDefinitionData(std::vector<const PaperType*>(papers)));
    return dir;
}

QStringList ShippedPaperFiles()
{
    const QDir shipped(QStringLiteral(KORVANE_BIN_DIR "/Paper"));
    QStringList files;
    for (const QString& name :
         shipped.entryList({QStringLiteral("*.def"), QStringLiteral("*.lng"), QStringLiteral("maskfile.ini")},
                           QDir::Files, QDir::Name))
        if (name.compare(QLatin1String("user.def"), Qt::CaseInsensitive) != 0)
            files << name;
    for (const QString& name : QDir(shipped.filePath(QStringLiteral("mask")))
                                   .entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name))
        files << QStringLiteral("mask/") + name;
    return files;
}

void CopyShippedPapers(const QString& paperDir, const QStringList& patterns)
{
    const QDir shipped(QStringLiteral(KORVANE_BIN_DIR "/Paper"));
    for (const QString& file : ShippedPaperFiles()) {
        // Patterns are matched against the file name only. For example, "*.bmp" picks every mask
        // picture, and mkpath below makes paperDir/mask for them.
        if (!patterns.isEmpty() && std::none_of(patterns.begin(), patterns.end(), [&](const QString& p) {
                return QDir::match(p, QFileInfo(file).fileName());
            }))
            continue;
        const QString target = paperDir + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(target).path());
        // A failed copy fails the test but the loop goes on. QFile::copy does not replace a file
        // that is already there.
        EXPECT_TRUE(QFile::copy(shipped.filePath(file), target)) << file.toStdString();
    }
}

QString fixture(const QString& relative)
{
    return QDir(QStringLiteral(KORVANE_FIXTURES_DIR)).filePath(relative);
}

QString writeFile(const QString& dir, const QString& name, const QByteArray& data)
{
    return writeFile(dir + QLatin1Char('/') + name, data);
}

QString writeFile(const QString& path, const QByteArray& data)
{
    // Overwrite truncates the existing file rather than replacing it, so the file stays the same
    // one. A short write counts as a failure.
    EXPECT_TRUE(Overwrite(path, data)) << path.toStdString();
    return path;
}

bool Overwrite(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

namespace {

// Reads the inode flags and sets or clears only the immutable bit, keeping the others. Returns
// false if the open or either ioctl fails.
bool SetImmutable(const QByteArray& dir, bool on)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

bool takesNewFile(const QString& dir)
{
    // A folder takes new entries exactly when creating this probe works. The probe is removed
    // again at once.
    QFile probe(dir + QStringLiteral("/.probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

} // namespace

FolderLock::FolderLock(const QString& dir) : m_dir(dir)
{
    const QByteArray d = QFile::encodeName(dir);
    ::chmod(d.constData(), 0555);
    // The immutable flag is tried only when the mode alone did not stop a new file, as happens for
    // root.
    if (takesNewFile(dir))
        m_immutable = SetImmutable(d, true);
    // A second probe decides Ok(), so it is true only when the folder really refused the file.
    m_ok = !takesNewFile(dir);
}

FolderLock::~FolderLock()
{
    const QByteArray d = QFile::encodeName(m_dir);
    // The flag is cleared only if this lock set it. The mode then becomes 0755, whatever it was
    // before.
    if (m_immutable)
        SetImmutable(d, false);
    ::chmod(d.constData(), 0755);
}

QStringList NoPlainFiles(const QString& dir, const QString& suffix)
{
    const QString fifo = dir + QStringLiteral("/pipe") + suffix;
    // A failure is reported but both paths are still returned.
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        ADD_FAILURE() << "no FIFO: " << std::strerror(errno);
    const QString device = dir + QStringLiteral("/zero") + suffix;
    if (!QFile::link(QStringLiteral("/dev/zero"), device))
        ADD_FAILURE() << "no link to /dev/zero";
    return {fifo, device};
}

PrivilegesSetAside::PrivilegesSetAside()
{
    // Version 3 takes two data structs, covering capabilities 0 to 63. Pid 0 means the calling
    // thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) != 0) {
        ADD_FAILURE() << "the capabilities could not be read: " << std::strerror(errno);
        return;
    }
    m_effective[0] = caps[0].effective;
    m_effective[1] = caps[1].effective;
    // Only the effective set goes: the permitted set stays, so the destructor can take them back.
    caps[0].effective = caps[1].effective = 0;
    if (::syscall(SYS_capset, &header, caps) != 0)
        ADD_FAILURE() << "the capabilities could not be set aside: " << std::strerror(errno);
}

PrivilegesSetAside::~PrivilegesSetAside()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) != 0)
        return;
    // Only the effective sets change back. The permitted set was kept in the constructor, which is
    // what allows raising them again.
    caps[0].effective = m_effective[0];
    caps[1].effective = m_effective[1];
    if (::syscall(SYS_capset, &header, caps) != 0)
        ADD_FAILURE() << "the capabilities could not be taken back: " << std::strerror(errno);
}

void WithoutPrivileges(const std::function<void()>& body)
{
    std::thread plain([&] {
        // Capabilities belong to each thread: only this one loses them, for the rest of its life.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2] = {};
        // All sets are zeroed, permitted included, so this thread can never regain them. body runs
        // only when the drop worked, and the join below waits for it.
        if (::syscall(SYS_capset, &header, none) != 0)
            ADD_FAILURE() << "the capabilities could not be dropped: " << std::strerror(errno);
        else
            body();
    });
    plain.join();
}

} // namespace testsupport
