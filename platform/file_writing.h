#pragma once
// What the safe writer's two units share (safe_write.cpp, the atomic writer; kept_copies.cpp, the
// writes in place and the copies kept meanwhile): contents written a piece at a time, the named
// steps of a write, the program's own folders and temporary files with their journal. Only those
// two units include it.
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <cstring>
#include <dirent.h>
#include <cstdint>
#include <functional>
#include <sys/types.h>

#include "platform/byte_sink.h"
#include "platform/file_descriptor.h"

namespace filewriting {

// A named point of a write, where a test may stop the writer (SetFileWriteStepHook).
void Reach(const char* step);

// What a file is written with: bytes in memory, the first size bytes of an open file, copied a
// piece at a time so that a large file never has to be held in memory, or bytes made as they are
// written (their size unknown until then).
struct Contents {
    const QByteArray* data = nullptr;
    int source = -1;
    off_t size = 0;
    const std::function<void(TByteSink&)>* make = nullptr;
};

inline Contents InMemory(const QByteArray& data)
{
    return {&data, -1, off_t(data.size()), nullptr};
}

bool PwriteAll(int fd, const char* p, size_t n, off_t at);
// Made contents written into an unnamed file of the private temporary folder, for a write that
// needs their size and digest before it begins; out then reads them from there.
bool MakeIntoFile(const Contents& made, Fd& file, Contents& out);
// Writes contents at the start of fd, feeding hash when given; halfStep is reached once, when
// half of it is written.
bool WriteAll(int fd, const Contents& contents, const char* halfStep, QCryptographicHash* hash = nullptr);
// Writes the bytes from to to of contents (in memory or in a file) at the same place of fd;
// halfStep is reached once, when half of them are written, or at the end of a range too short
// to halve.
bool WriteRange(int fd, const Contents& contents, off_t from, off_t to, const char* halfStep);
bool DigestOf(const Contents& contents, QByteArray& digest);

QByteArray FolderOf(const QByteArray& path);
QByteArray NameOf(const QByteArray& path);
void SyncFolder(const QByteArray& dir);
// A text naming the file and the reason errno gives.
QString ErrorText(const QString& what, const QString& path);
// The process's file mode creation mask, read without changing it: a change, however short,
// would give the files other threads make meanwhile the wrong mode.
mode_t ProcessUmask();

// What tells a file from any other: its inode on its file system, and its birth time where the
// file system keeps one.
struct FileIdentity {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t bornSec = 0; // 0 and 0 where the file system keeps no birth time
    uint32_t bornNsec = 0;
    uint64_t fsid = 0; // the file system's own id, where it has one: it outlasts a new device number
    uint32_t generation = 0; // the inode's generation, where the file system tells it: a reused
    bool hasGeneration = false; // inode gets a new one

    bool Born() const { return bornSec || bornNsec; }
    bool Known() const { return ino != 0; }
};
FileIdentity IdentityOf(int fd);
// An identity as the program's files store it: kIdentitySize bytes, little-endian.
constexpr qsizetype kIdentitySize = 48;
QByteArray EncodeIdentity(const FileIdentity& id);
FileIdentity DecodeIdentity(const char* p);
// Whether the file now is the one then was taken of: the same inode of the same generation and
// born at the same time where these are known, on the same file system: the same id where both
// have one, else the same device or, reached at the same place (samePlace), a file system mounted
// there again.
bool SameFile(const FileIdentity& then, const FileIdentity& now, bool samePlace);
// Whether a file in dir cannot be taken away or replaced by another user between a check and its
// removal: dir is writable by none but its owner, or sticky.
bool FolderKeepsItsEntries(const QByteArray& dir);

// Where the program's folder name is, first choice first: the user's state folder (it outlasts a
// crash of the session), then the private temporary folder.
QList<QByteArray> OwnFolders(const char* name);
// The first of OwnFolders(name) that can be had, made when missing; empty when none can.
QByteArray OwnFolder(const char* name);
// Makes the own folder dir (one of OwnFolders) when missing; false when it cannot be had.
bool HaveOwnFolder(const QByteArray& dir);
// Whether dir is a folder of the user's that no one else may read or write.
bool PrivateFolder(const QByteArray& dir);
QByteArray RandomLetters(int count);

// Calls f with the name of each entry of dir that starts with prefix.
template <class F>
void ForEachEntry(const QByteArray& dir, const QByteArray& prefix, F&& f)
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
bool ReadSmallFile(const QByteArray& path, qsizetype limit, QByteArray& out);

// While a temporary file has a name, the program's journal of temporary files holds an entry
// for it, which its writer holds locked for as long as it lives: the name, and the file's
// device, inode and birth time. A file is removed as one a killed writer left only when such an
// entry, no longer locked, proves that it is the very file a writer of this program made, and it
// is the user's own: a file of the user's that looks like one, or took its name later, is never
// touched.
struct NewFile {
    Fd fd;
    QByteArray name;    // empty while it has none
    QByteArray journal; // its journal entry, while it has a name
    Fd journalFd;       // the entry, open and locked
};

// The file no longer needs its journal entry (it was renamed, or removed).
void ForgetTemporary(NewFile& file);
// Removes the file and its journal entry; errno is kept.
void Discard(NewFile& file);
// A new file in dir that is to become target. Unnamed where the file system has such files, so
// that a kill leaves nothing; else named from the start.
bool CreateTemporary(const QByteArray& dir, const QByteArray& target, NewFile& file);
// Gives an unnamed temporary file its temporary name beside target.
bool NameTemporary(NewFile& file, const QByteArray& target);
// Gives the temporary file the lasting name at, which must not exist yet; it is no longer a
// temporary file then.
bool Publish(NewFile& file, const QByteArray& at);
// Renames the named temporary file over target; it is no longer a temporary file then.
bool RenameOver(NewFile& file, const QByteArray& target);
// Removes the temporary files of target that a writer of this program, killed on its way, left
// behind: only those its journal names and no writer holds.
void SweepStrayTemporaries(const QByteArray& target);

// Overwrites the file target itself, its present contents kept in a copy meanwhile
// (kept_copies.cpp); what receives the start of the error text when it fails.
bool WriteInPlace(const QByteArray& target, const Contents& data, QString* what);

} // namespace filewriting
