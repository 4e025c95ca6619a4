#pragma once
// Moving files to the desktop's trash as the freedesktop.org trash standard has it: the
// home trash for files on its device, the top directory's trash for files on another mount.
#include <QByteArray>
#include <QDateTime>

// Moves a file or folder (a link as a link) to its trash; 0, or the errno that stopped it with
// the file left where it was. trashedAs receives the path it has in the trash.
int MoveToTrash(const QByteArray& path, QByteArray* trashedAs = nullptr);

// What a trash's info file tells of an item: where it was and when it was deleted.
struct TTrashInfo {
    QByteArray Path;        // the original path, absolute and plain
    QDateTime DeletionDate; // local time; invalid when the file gives none that can be read
};

// Reads an info file's text ("[Trash Info]" with Path and DeletionDate); a relative Path is
// taken from top, the folder the trash lies in. False, info unchanged, for a text without a
// usable Path: none, empty, not in the group, or holding a NUL once decoded.
bool ReadTrashInfo(const QByteArray& text, const QByteArray& top, TTrashInfo& info);
// The info of an item of the home trash by its name in the trash's "files" folder; false when
// its info file is missing, no plain file, too big or unreadable.
bool HomeTrashInfo(const QByteArray& name, TTrashInfo& info);
