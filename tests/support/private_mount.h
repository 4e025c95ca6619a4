#pragma once
// A second file system for a test, seen by no other run: a child process with a mount namespace
// of its own mounts it and runs the test's body there.
#include <QByteArray>
#include <functional>
#include <string>

namespace testsupport {

enum class MountKind {
    None,      // the namespace alone: the body works on the file system its folders are on
    Tmpfs,     // options give its size and mode
    Ext4Image, // a loop-mounted ext4 image (birth times kept)
    Ext2Image, // a loop-mounted ext2 image with 128-byte inodes: no birth times
    Fuse2fs,   // the same ext2 image through FUSE (fuse2fs): no birth times, no unnamed files
};

// What RunOnPrivateMount saw: whether the mount could be made, and the body's complaint ("" when
// all went well) or why not.
struct PrivateMountRun {
    bool mounted = false;
    std::string message;
};

// Runs body in a child process with a mount namespace of its own, in which a fresh file system of
// kind lies on mountPoint (an existing empty folder); an image is made beside it, at mountPoint +
// ".img", of imageMegabytes. The file system is unmounted when body returns and gone with the
// child. The child is the fork's single thread, so it can also take a user namespace where it
// lacks the right to mount (a tmpfs then still works; images need a loop device or FUSE, which
// only the real root may mount).
PrivateMountRun RunOnPrivateMount(const QByteArray& mountPoint, const std::function<std::string()>& body,
                                  MountKind kind = MountKind::Tmpfs,
                                  const QByteArray& options = "size=1m,mode=0755", int imageMegabytes = 32);

// Inside body: unmounts the image RunOnPrivateMount made on mountPoint and mounts it there again
// on another device number (as a loop image attached again, or a FUSE file system started again,
// gets one); "" or why not. A tmpfs or no mount cannot be mounted again with its files.
std::string MountAgainElsewhere(const QByteArray& mountPoint, MountKind kind);

} // namespace testsupport
