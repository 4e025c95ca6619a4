#pragma once
// The copies of a file's earlier contents that a write in place (safe_write.h) keeps until the new
// contents are on disk: finding those a write cut short left, putting one back, and removing old
// ones. Only what the program made itself and can prove is ever removed: a copy while it is the
// very file the program wrote (its device and inode as made, its contents' digest), the user's,
// in the program's own folder, on the word of a record found there; anything else is left as it
// is.
#include <QString>
#include <QStringList>
#include <functional>

// The copies a write in place cut short (a kill, a crash) kept of path's earlier contents, that
// path may need, newest first: whole copies of this file (its inode and birth time on the same
// file system, found again after a rename, or after a new mount gave it a new device number)
// while it holds neither their contents nor those their write was to leave. Each copy is a plain
// file, the contents as they were, that a user can open. A file a write in place cut short reads
// as no whole file: its start is cleared until the write ends. Temporary files a killed writer of
// this program left beside path are removed, and so are copies whose contents path holds; nothing
// else. Empty while another writer is at work on the file.
QStringList KeptCopiesOf(const QString& path);
// KeptCopiesOf(path) is not empty.
bool InterruptedWriteLeftDamage(const QString& path);
// Puts the contents kept in copy (one of KeptCopiesOf(path)) back into path, in place, after
// keeping what path holds now in a copy of its own (keptAs receives its name), then removes copy
// where it may (a copy the program made in its own folder).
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
// The kept copies older than days that may go, to be asked about: those whose file has gone (no
// file at its path or in its folder is the one the copy was kept of, and the folder is there on
// its file system) or which are no longer its last whole contents (the file was saved since, or
// they were set aside when others were put back), unless put off. Copies are known by their
// records alone: a file without one is never among them, whatever its name.
QStringList OldKeptCopies(int days);
// Removes those of OldKeptCopies(days) that are among asked (all of them without asked); the
// copies removed.
QStringList RemoveOldKeptCopies(int days, const QStringList* asked = nullptr);
// The user keeps these copies: they are not among OldKeptCopies for days.
void PutOffOldKeptCopies(const QStringList& copies, int days);
