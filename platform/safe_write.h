#pragma once
// Writing a user's file so that a kill at any moment leaves it old or new, whole: atomic writes
// through a temporary file, and writes in place with the earlier contents kept meanwhile.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Writes data to a temporary file beside path, syncs it, then renames it over path. The temporary
// file has no name until it is whole (where the file system allows; else it is named and a later
// write or check removes what a killed writer left), and goes on every failure. A symbolic link
// is followed and kept. A file with other hard links, or a writable file in a folder that takes
// no new file, is overwritten in place: its earlier contents are kept in a copy (in the user's
// state folder) until the new ones are on disk, and put back at once when the write fails; a kill
// meanwhile leaves the copy, which InterruptedWriteLeftDamage finds. error receives a text naming
// the file and the reason.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);
// Writes the contents of the file source to path as WriteFileAtomic does, a piece at a time.
bool CopyFileAtomic(const QString& source, const QString& path, QString* error = nullptr);
// Many files written as WriteFileAtomic writes one, with one wait for the disk for all of them:
// every temporary file is written, then all are synced, then renamed, then each folder synced.
// Each file stands alone: one that fails keeps its old contents and its temporary file goes,
// the others are still replaced.
class TFileBatch {
public:
    // A second Add for the same path replaces the first one's contents.
    void Add(const QString& path, const QByteArray& data);
    // Drops a pending write, for a file removed instead.
    void Forget(const QString& path);
    // Writes everything added and empties the batch; errors receives one text per failed file.
    bool Commit(QStringList* errors = nullptr);

private:
    std::vector<std::pair<QString, QByteArray>> m_files;
};
// What a write of path cut short (a kill, a crash) left behind: temporary files beside it that no
// writer holds are removed, and so is a kept copy the file no longer needs (the write ended, or
// never began). True when a write in place left the file damaged and its earlier contents are
// kept: call before reading the file, and offer RestoreKeptCopy. False while another writer is at
// work on the file.
bool InterruptedWriteLeftDamage(const QString& path);
// Puts the kept earlier contents back into path (in place), then removes the copy. True also when
// nothing is kept any more.
bool RestoreKeptCopy(const QString& path, QString* error = nullptr);
// Both, for a reader that cannot ask: true when path was damaged and is whole again.
bool RepairInterruptedWrite(const QString& path);
