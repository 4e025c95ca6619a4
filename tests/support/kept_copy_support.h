#pragma once
// What the tests of the safe writer and its kept copies share: contents to write, a file's bytes,
// and a save killed at a named step of its write.
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/types.h>

#include "support/private_mount.h"

namespace testsupport {

// size bytes repeating a run of modulo bytes: runs of different lengths differ almost everywhere.
QByteArray Pattern(qsizetype size, int step, int modulo);
// The bytes of a file, or "<missing>".
QByteArray FileBytes(const QString& path);
// The inode of the file path names, or 0.
ino_t Inode(const QString& path);
// Saves data over path (WriteFileAtomic) in a child process that is killed (SIGKILL) when the
// write reaches step, its temporary files named from the start when named; true when it was.
bool KilledWrite(const QString& path, const QByteArray& data, const char* step, bool named = false);

// A file system the kept copies are tried on.
struct FileSystemRow {
    const char* name;
    MountKind kind;
    bool birthTimes; // whether the file system keeps them
};

inline void PrintTo(const FileSystemRow& row, std::ostream* os)
{
    *os << row.name;
}

// A case of a row is named after its file system.
inline std::string RowName(const ::testing::TestParamInfo<FileSystemRow>& info)
{
    return info.param.name;
}

// The host's own, a tmpfs, ext4 and ext2 images (ext2 without birth times), and ext2 through FUSE.
inline constexpr FileSystemRow kFileSystemRows[] = {
    {"host_folder", MountKind::None, true},     {"tmpfs", MountKind::Tmpfs, true},
    {"ext4_image", MountKind::Ext4Image, true}, {"ext2_image", MountKind::Ext2Image, false},
    {"fuse2fs", MountKind::Fuse2fs, false},
};

} // namespace testsupport
