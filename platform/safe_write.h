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
// no new file, is overwritten in place: its earlier contents are kept in a copy (in the user's
// state folder) until the new ones are on disk, and put back at once when the write fails; a kill
// meanwhile leaves the copy, which InterruptedWriteLeftDamage finds. error receives a text naming
// the file and the reason.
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
// The copies a write in place cut short (a kill, a crash) kept of path's earlier contents, that
// path may need, newest first: whole copies of this file (as far as the file system tells one
// file from another that had its number) while it holds neither their contents nor those their
// write was to leave. Each copy is a plain file, the contents as they were, that a user can open.
// Temporary files a killed writer of this program left beside path are removed, and so are copies
// whose contents path holds; nothing else. Empty while another writer is at work on the file.
QStringList KeptCopiesOf(const QString& path);
// KeptCopiesOf(path) is not empty.
bool InterruptedWriteLeftDamage(const QString& path);
// Puts the contents kept in copy (one of KeptCopiesOf(path)) back into path, in place, after
// keeping what path holds now in a copy of its own (keptAs receives its name), then removes copy.
bool RestoreKeptCopy(const QString& path, const QString& copy, QString* keptAs = nullptr,
                     QString* error = nullptr);
// Whether a file holds whole contents, as its reader judges them.
using TWholeCheck = std::function<bool(const QString& file)>;
// For a reader that cannot ask: when path is not whole, puts back its newest kept copy that is,
// and tells it (SetPutBackNotice). True when path was put back.
bool RepairInterruptedWrite(const QString& path, const TWholeCheck& whole);
// Called with the file and the copy its damaged contents were kept in, for each file that
// RepairInterruptedWrite put back; those put back before a notice is set are handed to it when
// it is. nullptr keeps them again.
void SetPutBackNotice(std::function<void(const QString& path, const QString& keptAs)> notice);
// How a kept copy is named in the interface language: a text holding "%1" (the file's name
// without its extension) and "%2" (when the copy was kept), "%1 (kept %2)" in English. Asked each
// time a copy is named, from any thread. The name plays no part in finding copies again: their
// records do that, so copies named in any language are found. Returns the namer before.
using TKeptCopyNamer = QString (*)();
TKeptCopyNamer SetKeptCopyNamer(TKeptCopyNamer namer);
// Removes the kept copies older than days whose file has gone (no file at its path is the one
// the copy was kept of) or which are no longer its last whole contents (the file was saved since,
// or they were set aside when others were put back); the copies removed. Copies are known by
// their records alone: a file without one is never removed, whatever its name.
QStringList RemoveOldKeptCopies(int days);
