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
bool DigestOf(const Contents& contents, QByteArray& digest);

QByteArray FolderOf(const QByteArray& path);
QByteArray NameOf(const QByteArray& path);
void SyncFolder(const QByteArray& dir);
// A text naming the file and the reason errno gives.
QString ErrorText(const QString& what, const QString& path);

// Where the program's folder name is, first choice first: the user's state folder (it outlasts a
// crash of the session), then the private temporary folder.
QList<QByteArray> OwnFolders(const char* name);
// The first of OwnFolders(name) that can be had, made when missing; empty when none can.
QByteArray OwnFolder(const char* name);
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

// A temporary file is locked for as long as its writer has it open. While it has a name, the
// program's journal of temporary files holds an entry naming it: a file is removed as one a
// killed writer left only when such an entry proves that a writer of this program named it and
// no writer holds it. A file of the user's that looks like one is never touched.
struct NewFile {
    Fd fd;
    QByteArray name;    // empty while it has none
    QByteArray journal; // its journal entry, while it has a name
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
// Removes the temporary files of target that a writer of this program, killed on its way, left
// behind: only those its journal names and no writer holds.
void SweepStrayTemporaries(const QByteArray& target);

// Overwrites the file target itself, its present contents kept in a copy meanwhile
// (kept_copies.cpp); what receives the start of the error text when it fails.
bool WriteInPlace(const QByteArray& target, const Contents& data, QString* what);

} // namespace filewriting
