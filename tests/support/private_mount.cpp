/*
 * Gives a test a file system of its own inside a forked child. The child takes a mount namespace,
 * and a user namespace too where it must, then makes all mounts private and mounts the chosen kind
 * through Mount. It runs the body there and sends the body's complaint back through a pipe. The
 * exit code separates a setup failure (2) from a finished run. Images are built with truncate and
 * mke2fs through Run. MountAgainElsewhere holds device numbers with HoldDevice and ReleaseDevice
 * so that a remount lands on a new device number.
 */
#include "support/private_mount.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Writes into an existing file without creating it, and succeeds only when one write takes the
// whole text, as a /proc map file needs.
bool WriteWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Runs a program with its arguments, its output dropped; true when it ends with 0.
bool Run(std::initializer_list<const char*> command)
{
    std::vector<char*> argv;
    for (const char* a : command)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Output and errors go to /dev/null; an exec that fails exits with 127, so Run returns
        // false.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed fork skips the wait and counts as failure.
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* Name(MountKind kind)
{
    switch (kind) {
    case MountKind::None: return "no mount";
    case MountKind::Tmpfs: return "tmpfs";
    case MountKind::Ext4Image: return "an ext4 image";
    case MountKind::Ext2Image: return "an ext2 image";
    case MountKind::Fuse2fs: return "an ext2 image through fuse2fs";
    }
    return "";
}

std::string MountImage(const QByteArray& mountPoint, MountKind kind);

// Makes the file system of kind on mountPoint; "" or why not.
std::string Mount(const QByteArray& mountPoint, MountKind kind, const QByteArray& options, int megabytes)
{
    if (kind == MountKind::None)
        return std::string();
    if (kind == MountKind::Tmpfs) {
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options.constData()) != 0)
            return std::string("no tmpfs of its own: ") + std::strerror(errno);
        return std::string();
    }
    // truncate makes a file of the given size (32 gives "32M"), and mke2fs -F formats that regular
    // file without asking.
    const QByteArray image = mountPoint + ".img";
    const QByteArray size = QByteArray::number(megabytes) + "M";
    if (!Run({"truncate", "-s", size.constData(), image.constData()}))
        return "no image file";
    const bool made = kind == MountKind::Ext4Image
                          ? Run({"mke2fs", "-q", "-F", "-t", "ext4", image.constData()})
                          : Run({"mke2fs", "-q", "-F", "-t", "ext2", "-I", "128", image.constData()});
    if (!made)
        return "no ext2/ext4 image (mke2fs from e2fsprogs is missing?)";
    return MountImage(mountPoint, kind);
}

// Mounts the image at mountPoint + ".img" on mountPoint; "" or why not.
std::string MountImage(const QByteArray& mountPoint, MountKind kind)
{
    const QByteArray image = mountPoint + ".img";
    if (kind == MountKind::Fuse2fs) {
        if (!Run({"fuse2fs", "-o", "fakeroot", image.constData(), mountPoint.constData()}))
            return "fuse2fs cannot mount here (installed by scripts/setup-deps.sh; FUSE needs /dev/fuse and the "
                   "right to mount)";
        return std::string();
    }
    if (!Run({"mount", "-o", "loop", image.constData(), mountPoint.constData()}))
        return "cannot mount a loop image here (that needs root and a loop device)";
    return std::string();
}

} // namespace

namespace {

// Takes the first free device number of the kind a mount of kind gets (a loop device for a loop
// image, an anonymous device, which a tmpfs takes too, for FUSE), through a holder named after
// base; held receives what to give back (ReleaseDevice). "" or why not.
std::string HoldDevice(const QByteArray& base, MountKind kind, std::string& held)
{
    // For FUSE, a small tmpfs on base takes the next anonymous device number; held is then the
    // folder to unmount and remove.
    if (kind == MountKind::Fuse2fs) {
        ::mkdir(base.constData(), 0700);
        if (::mount("tmpfs", base.constData(), "tmpfs", 0, "size=64k") != 0)
            return std::string("no tmpfs to hold the device number: ") + std::strerror(errno);
        held = base.toStdString();
        return std::string();
    }
    const QByteArray image = base + ".img";
    if (!Run({"truncate", "-s", "1M", image.constData()}))
        return "no image to hold the loop device";
    // losetup prints the device it attached.
    int channel[2];
    // The pipe carries what losetup -f --show prints, the name of the loop device it attached.
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(channel[1], 1);
        ::execlp("losetup", "losetup", "-f", "--show", image.constData(), nullptr);
        ::_exit(127);
    }
    ::close(channel[1]);
    char device[64] = {};
    ssize_t got = 0;
    // A single read of at most 63 bytes; the last byte of device stays zero.
    while ((got = ::read(channel[0], device, sizeof device - 1)) < 0 && errno == EINTR) {
    }
    ::close(channel[0]);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::unlink(image.constData()); // the loop device keeps it while attached
    // Trailing newline and spaces are cut, leaving only the device name for losetup -d.
    held.assign(device, got > 0 ? size_t(got) : 0);
    while (!held.empty() && (held.back() == '\n' || held.back() == ' '))
        held.pop_back();
    return held.empty() ? "losetup cannot attach a loop device here" : std::string();
}

void ReleaseDevice(MountKind kind, const std::string& held)
{
    if (kind == MountKind::Fuse2fs) {
        ::umount2(held.c_str(), 0);
        ::rmdir(held.c_str());
    } else {
        Run({"losetup", "-d", held.c_str()});
    }
}

} // namespace

std::string MountAgainElsewhere(const QByteArray& mountPoint, MountKind kind)
{
    // A tmpfs or no mount keeps no files across an unmount, so only images qualify.
    if (kind != MountKind::Ext4Image && kind != MountKind::Ext2Image && kind != MountKind::Fuse2fs)
        return "only an image can be mounted again with its files";
    // The device number before the unmount is what a successful remount must differ from.
    struct stat before;
    if (::stat(mountPoint.constData(), &before) != 0)
        return std::string("cannot look at the mount: ") + std::strerror(errno);
    if (::umount2(mountPoint.constData(), 0) != 0)
        return std::string("cannot unmount: ") + std::strerror(errno);
    // The device number just freed is mostly the first free one: something else takes it
    // meanwhile. Where other processes free and take numbers too, the image may still get its old
    // one: it is mounted again with one more number held, until it gets another.
    std::vector<std::string> holders;
    std::string why;
    bool moved = false;
    // Each try holds one more device number, and the holders are kept between tries. When the
    // remount still lands on the old st_dev, it is unmounted and tried again, up to 16 times.
    for (int tries = 0; tries < 16 && !moved; ++tries) {
        std::string held;
        // Holder names differ per try (mountPoint.holder0, .holder1, ...), so each one gets its
        // own folder or image.
        why = HoldDevice(mountPoint + ".holder" + QByteArray::number(tries), kind, held);
        if (!why.empty())
            break;
        holders.push_back(held);
        why = MountImage(mountPoint, kind);
        if (!why.empty())
            break;
        struct stat after;
        moved = ::stat(mountPoint.constData(), &after) == 0 && after.st_dev != before.st_dev;
        if (!moved)
            ::umount2(mountPoint.constData(), 0);
    }
    // Every holder is given back whether the move succeeded or not.
    for (const std::string& held : holders)
        ReleaseDevice(kind, held);
    // No setup error but no move after all tries.
    if (why.empty() && !moved)
        why = "the same device number again, however many were held";
    return why;
}

PrivateMountRun RunOnPrivateMount(const QByteArray& mountPoint, const std::function<std::string()>& body,
                                  MountKind kind, const QByteArray& options, int imageMegabytes)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {false, "no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // Sends the message to the parent and ends the child with code; the write's result is
        // ignored.
        const auto report = [&](int code, const std::string& message) {
            (void)!::write(channel[1], message.data(), message.size());
            ::_exit(code);
        };
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // A plain mount namespace needs the right to mount. Otherwise a user namespace maps only
        // the caller's own uid and gid, and setgroups must be denied before gid_map can be
        // written.
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                report(2, std::string("no namespace of its own: ") + std::strerror(errno));
            WriteWhole("/proc/self/setgroups", "deny");
            if (!WriteWhole("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") ||
                !WriteWhole("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1"))
                report(2, "no user mapping in the namespace");
        }
        // Nothing mounted here reaches the system's own mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            report(2, std::string("no private mounts: ") + std::strerror(errno));
        // Any setup failure exits with 2, which the parent reads as "not mounted".
        if (const std::string why = Mount(mountPoint, kind, options, imageMegabytes); !why.empty())
            report(2, std::string(Name(kind)) + ": " + why);
        // The body runs only once the file system is in place.
        const std::string complaint = body();
        // A FUSE server ends with its mount; a loop device is freed with it.
        if (kind != MountKind::None) {
            ::umount2(mountPoint.constData(), 0);
            ::unlink((mountPoint + ".img").constData());
        }
        report(0, complaint);
    }
    ::close(channel[1]);
    if (pid < 0) {
        ::close(channel[0]);
        return {false, "no child process"};
    }
    // The parent closed its write end first, so this loop sees end of file as soon as the child
    // exits.
    std::string message;
    char buffer[512];
    // Reads until end of file, retrying reads interrupted by signals.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        message.append(buffer, size_t(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 2 means setup failed, and the message gives why.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return {false, message};
    // A child killed by a signal or exiting with another code still counts as mounted, but its
    // message is prefixed with the failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {true, "the child process ended abnormally: " + message};
    return {true, message};
}

} // namespace testsupport
