#pragma once
// Writing a user's file so that a kill at any moment leaves it old or new, whole: atomic writes
// through a temporary file, and writes in place with the earlier contents kept meanwhile.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "platform/byte_sink.h"

// Writes data to a temporary file beside path, syncs it, then renames it over path. The temporary
// file has no name until it is whole (where the file system allows; else it is named and a later
// write or check removes what a killed writer left), and goes on every failure. A symbolic link
// is followed and kept. A file with other hard links, or a writable file in a folder that takes
// no new file, is overwritten in place: its earlier contents are kept in a copy (in the program's
// folder of kept copies) until the new ones are on disk, and put back at once when the write
// fails; its start is cleared first and written last, so that a kill meanwhile leaves a file no
// reader takes for whole, and the copy, which InterruptedWriteLeftDamage (kept_copies.h) finds.
// error receives a text naming the file and the reason.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);
// The same with the contents made as they are written: write hands them to the sink a piece at a
// time, so that no copy of the whole file is made in memory. An exception from write ends the
// write as a failure would (nothing is left behind) and passes on. Where the file is overwritten
// in place, the contents are first written to an unnamed file in the private temporary folder.
bool WriteFileAtomic(const QString& path, const std::function<void(TByteSink&)>& write, QString* error = nullptr);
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
