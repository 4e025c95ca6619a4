#pragma once
// Files in the program's folders: case-insensitive lookup, Windows wildcards, sorted listings,
// the private temporary folder. Safe writes are in safe_write.h.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

class QFile;
class QIODevice;

// Folder of the executable (or $KORVANE_PROGRAM_DIR), without trailing '/'.
QString ProgramDir();
// Resolves each component of path without regard to case; the existing path, or the input.
QString FindPathNoCase(const QString& path);
bool FileExistsNoCase(const QString& path);
// Files (not folders) in dir matching the wildcard, full paths, sorted by name (FileNameLess).
QStringList FindFiles(const QString& dir, const QString& wildcard);
// The names of the files (not folders) in dir, found without regard to case, in no order;
// prefix gets what makes a name a full path (the folder as found and a '/').
QStringList FolderFileNames(const QString& dir, QString& prefix);
// The order of listings: by name without case, names equal without case by their characters.
bool FileNameLess(const QString& a, const QString& b);
// Windows wildcard rules, without case: '*', '?', "*.*" also matches names without a dot,
// "*." matches names without an extension.
bool WildcardMatch(const QString& name, const QString& pattern);
// Private temporary folder $TMPDIR/korvane-<uid>/ (0700, made on first use), with trailing '/'.
// When that name is taken: $XDG_RUNTIME_DIR/korvane/, then the user's cache folder. Empty when
// no private folder can be had. A program on a display has a private folder of that display's
// own inside (SessionFolderName), so that its instance channel and temporary files never meet
// those of the same user's program on another display.
QString TempDir();
// The folder name of the display a program on platform (Qt's platform name) shows its windows
// on: "display-14" for the X display ":14" (or ":14.0"), "wayland-0" for that Wayland display.
// Empty for platforms without a display of their own (offscreen) and for an unusable name.
QString SessionFolderName(const QString& platform, const QString& x11Display, const QString& waylandDisplay);
// A folder of the user's own, mode 0700, that is not a link; made when missing.
bool EnsurePrivateFolder(const QByteArray& path);
// Opens path for reading when it is a plain file (through links), never waiting: a FIFO
// without a writer, a device or a folder is refused. error receives the reason.
bool OpenPlainFile(QFile& file, const QString& path, QString* error = nullptr);
// The file a chain of symbolic links ends at (which may not exist yet), or path itself;
// empty for a loop of links.
QString ResolveLinks(const QString& path);
// A write past the file-size limit fails with an error instead of ending the process.
void IgnoreFileSizeSignal();
bool IsReadOnly(const QString& path);
// Turns Windows separators into '/' (used where stored names hold backslashes).
QString FromWindowsPath(const QString& path);
// Reads count pieces of n bytes, one after another in device from pos on, into to[0], to[1],
// ...: a file's rows into the lines of a picture in another order. From a file in one call (its
// descriptor read at pos, which leaves the device's position and buffer as they were); from
// other devices piece by piece. False when the device does not hold them all.
bool ReadScattered(QIODevice& device, int64_t pos, uint8_t* const* to, size_t count, size_t n);
