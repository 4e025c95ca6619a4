/*
 * Gives shell-style services on a POSIX file system. It maps errno values to Win32-style codes,
 * HRESULTs and messages, and hands out memory through one shared malloc-based allocator. It
 * measures, copies, joins, compares and serializes item ID lists, which are chains of items that
 * each start with a little-endian 16-bit size and end at a zero size. Folder, path and
 * special-folder lookups start from the desktop folder bound from the empty list, and paths pass
 * between bytes and QString through one lossless decode/encode pair. Shortcuts are symbolic links
 * whose paths are made absolute the way the kernel reads "..". Positional formatting, command-line
 * splitting and string loading through a replaceable loader round it out.
 */
#include "shellcontrols/shell_utils.h"

#include "lang/builtin_strings.h"
#include "lang/string_ids.h"
#include "platform/byte_order.h"
#include "platform/file_utils.h"
#include "platform/lossless_text.h"
#include "platform/version.h"
#include "shellcontrols/shell_namespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

// ---- result codes ----

namespace {

// Pairs an errno value with the code Win32ErrorFromErrno gives for it; SysErrorMessage walks the
// same table backwards to reach the errno and its strerror text.
struct ErrnoCode {
    int error;
    uint32_t code;
};
// Each code comes from one errno, which names it: an errno that would share a code with another
// keeps a code of its own (kErrnoCodeBase + errno), so that every failure shows its own reason.
const ErrnoCode kErrnoCodes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_DIRECTORY},
    {EACCES, ERROR_ACCESS_DENIED},       {EEXIST, ERROR_ALREADY_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},    {ENOSPC, ERROR_DISK_FULL},
    {EROFS, ERROR_WRITE_PROTECT},        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EINVAL, ERROR_INVALID_PARAMETER},   {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENOMEDIUM, ERROR_NOT_READY},        {EIO, ERROR_GEN_FAILURE},
};
// An errno missing from the table becomes this base plus the errno, so errno 40 gives 0xE028. The
// largest such code, 0xEFFF, still fits in the low 16 bits that HResultMessage passes on.
constexpr uint32_t kErrnoCodeBase = 0xE000;
// Only errno values from 1 to 0xFFF get a code of their own; the others become ERROR_GEN_FAILURE.
constexpr int kErrnoLimit = 0x1000;

// Codes no errno gives, with the numbered string that says what they mean.
const struct {
    // SysErrorMessage looks codes up here only after the errno ranges, so a code listed both here
    // and in kErrnoCodes would take the strerror text.
    uint32_t code;
    int stringId;
} kCodeStrings[] = {
    {ERROR_INVALID_NAME, SInvalidItemName},
    {ERROR_SPECIAL_FILE, SSpecialFileRefused},
};

// The allocator behind ShellIMalloc, so every list this file allocates or frees uses the C heap.
class TShellMalloc : public IMalloc {
public:
    // A zero-byte request asks for one byte, so a successful call never returns the null that
    // marks failure.
    void* Alloc(size_t size) override { return std::malloc(size ? size : 1); }
    // Unlike realloc, a null pointer gives null here instead of a new block.
    void* Realloc(void* p, size_t size) override { return p ? std::realloc(p, size ? size : 1) : nullptr; }
    void Free(void* p) override { std::free(p); }
};

// Set through SetNSStringLoader; while it is null, NSResString uses only the built-in strings.
TNSStringLoader g_stringLoader = nullptr;
// A nesting count that LockFlushDriveInfoCache raises and UnlockFlushDriveInfoCache lowers;
// FlushDriveInfoCache returns early while it is above zero.
std::atomic<int> g_flushLock{0};

} // namespace

// Zero stays zero, a table entry wins next, then the base-plus-errno range. Negative values and
// values from 0x1000 up fall back to ERROR_GEN_FAILURE.
uint32_t Win32ErrorFromErrno(int error)
{
    if (error == 0)
        return 0;
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.error == error)
            return e.code;
    if (error > 0 && error < kErrnoLimit)
        return kErrnoCodeBase + uint32_t(error);
    return ERROR_GEN_FAILURE;
}

// Wraps the Win32-style code with HRESULT_FROM_WIN32, so errno 0 gives S_OK and ENOENT gives a
// failure whose low word is ERROR_FILE_NOT_FOUND.
HRESULT HResultFromErrno(int error)
{
    return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error));
}

// Checks, in this order: the fixed no-more-items text, a tabled code turned back into its errno's
// strerror text, the base range, the numbered resource strings, and finally "System error N".
QString SysErrorMessage(uint32_t code)
{
    if (code == ERROR_NO_MORE_ITEMS)
        return QStringLiteral("No more data is available");
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.code == code)
            return QString::fromLocal8Bit(std::strerror(e.error));
    // The strict ">" leaves the base itself out, which no errno produces; 0xE028 goes back to
    // errno 40 for strerror.
    if (code > kErrnoCodeBase && code < kErrnoCodeBase + kErrnoLimit)
        return QString::fromLocal8Bit(std::strerror(int(code - kErrnoCodeBase)));
    for (const auto& c : kCodeStrings)
        if (c.code == code)
            return NSResString(c.stringId);
    return QStringLiteral("System error %1").arg(code);
}

// An HRESULT with high word 0x8007, which HResultFromErrno produces for any nonzero errno, goes to
// SysErrorMessage by its low 16 bits. Other values get a fixed text or eight hex digits, so 0x1
// reads "Error 0x00000001".
QString HResultMessage(HRESULT hr)
{
    if ((uint32_t(hr) & 0xFFFF0000u) == 0x80070000u)
        return SysErrorMessage(uint32_t(hr) & 0xFFFF);
    switch (hr) {
    case E_FAIL: return QStringLiteral("Unspecified error");
    case E_NOTIMPL: return QStringLiteral("Not implemented");
    case E_NOINTERFACE: return QStringLiteral("No such interface supported");
    default: return QStringLiteral("Error 0x%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
    }
}

// ---- memory ----

IMalloc* ShellIMalloc()
{
    // One allocator for the whole process, built on first use, so every caller gets the same
    // pointer.
    static TShellMalloc allocator;
    return &allocator;
}

void* ShellMemAlloc(size_t size)
{
    return ShellIMalloc()->Alloc(size);
}

void* ShellMemRealloc(void* p, size_t size)
{
    return ShellIMalloc()->Realloc(p, size);
}

// Null is ignored, so callers may free a list that was never allocated.
void ShellMemFree(void* p)
{
    if (p)
        ShellIMalloc()->Free(p);
}

// ---- lists ----

uint32_t IdListLen(PCItemIDList pidl)
{
    // The sizes are trusted as they stand; IdListLenWithin is the check for bytes of unknown
    // origin.
    if (!pidl)
        return 0;
    uint32_t len = 0;
    // Each size counts the item's own two size bytes, so adding it lands on the next size field.
    // One 5-byte item followed by the terminator gives 5, then +2 for the terminator, so 7.
    for (uint16_t cb; (cb = ReadLE16(pidl + len)) != 0;)
        len += cb;
    return len + 2;
}

// Returns the list length only if every item and the terminator lie within size bytes; returns 0
// for anything malformed, and no real list is that short.
uint32_t IdListLenWithin(PCItemIDList pidl, size_t size)
{
    if (!pidl)
        return 0;
    size_t len = 0;
    for (;;) {
        // Two bytes must remain for the size field at len. Checking size < 2 first keeps size - 2
        // from wrapping around as an unsigned value.
        if (size < 2 || len > size - 2)
            return 0;
        const uint16_t cb = ReadLE16(pidl + len);
        if (cb == 0)
            return uint32_t(len + 2);
        // An item shorter than 3 bytes has no data, and sizes 1 and 2 would keep the walk from
        // reaching the terminator. An item longer than the bytes left would run past the end.
        if (cb < 3 || cb > size - len)
            return 0;
        len += cb;
    }
}

// Counts items before the terminator; null and the empty list both give 0.
int IdListCount(PCItemIDList pidl)
{
    if (!pidl)
        return 0;
    int n = 0;
    for (uint16_t cb; (cb = ReadLE16(pidl)) != 0; pidl += cb)
        ++n;
    return n;
}

// A null allocator means the shell allocator, and a null list copies as a fresh empty list (two
// zero bytes). The caller frees the copy through the same allocator.
PItemIDList CopyIdList(IMalloc* allocator, PCItemIDList pidl)
{
    if (!allocator)
        allocator = ShellIMalloc();
    const uint32_t len = pidl ? IdListLen(pidl) : 2;
    auto* copy = static_cast<PItemIDList>(allocator->Alloc(len));
    if (!copy)
        return nullptr;
    if (pidl)
        std::memcpy(copy, pidl, len);
    else
        WriteLE16(copy, 0);
    return copy;
}

// Each list's terminator is left out of its length, the items are copied back to back, and one
// terminator closes the result. A 7-byte and a 9-byte list give 5 + 7 item bytes + 2 = 14.
PItemIDList ConcatIdLists(IMalloc* allocator, PCItemIDList first, PCItemIDList second)
{
    if (!allocator)
        allocator = ShellIMalloc();
    const uint32_t a = first ? IdListLen(first) - 2 : 0;
    const uint32_t b = second ? IdListLen(second) - 2 : 0;
    auto* joined = static_cast<PItemIDList>(allocator->Alloc(a + b + 2));
    if (!joined)
        return nullptr;
    if (a)
        std::memcpy(joined, first, a);
    if (b)
        std::memcpy(joined + a, second, b);
    WriteLE16(joined + a + b, 0);
    return joined;
}

// Zero means equal, and ShellFindCSIDLFromIdList relies on that. A null or empty list set against
// a non-empty one gives -1 whichever side it is on, and a failure to bind or compare gives
// 2147483647.
int CompareAbsIdLists(PCItemIDList first, PCItemIDList second)
{
    if (!first && !second)
        return 0;
    if (!first || !second)
        return -1;
    const bool emptyA = ReadLE16(first) == 0, emptyB = ReadLE16(second) == 0;
    if (emptyA && emptyB)
        return 0;
    if (emptyA || emptyB)
        return -1;
    IShellFolder desktop;
    if (FAILED(ShellGetDesktopFolder(desktop)))
        return 2147483647;
    const HRESULT hr = desktop->CompareIDs(0, first, second);
    if (FAILED(hr))
        return 2147483647;
    // The folder's order sits in the low word of the HRESULT, read as a signed 16-bit value.
    return int16_t(uint16_t(hr & 0xFFFF));
}

// The bytes are checked with IdListLenWithin before anything is copied; any bytes after the
// terminator are dropped, and malformed input gives null.
PItemIDList IdListFromBytes(const QByteArray& bytes)
{
    const uint32_t len = IdListLenWithin(reinterpret_cast<PCItemIDList>(bytes.constData()), size_t(bytes.size()));
    if (!len)
        return nullptr;
    auto* p = static_cast<PItemIDList>(ShellMemAlloc(len));
    std::memcpy(p, bytes.constData(), len);
    return p;
}

// The inverse of IdListFromBytes; null becomes the bytes of the empty list, so it reads back as
// the desktop.
QByteArray IdListBytes(PCItemIDList pidl)
{
    if (!pidl)
        return QByteArray("\0\0", 2);
    return QByteArray(reinterpret_cast<const char*>(pidl), int(IdListLen(pidl)));
}

// ---- folders and names ----

uint32_t FriendlyNameFlagValue(TNSFriendlyNameFlags flags)
{
    switch (flags) {
    case ptfnInFolder: return SHGDN_INFOLDER;
    case ptfnForParsing: return SHGDN_FORPARSING;
    default: return SHGDN_NORMAL;
    }
}

// The desktop is whatever folder binds from the empty list; the static array keeps those bytes
// alive for the whole program.
HRESULT ShellGetDesktopFolder(IShellFolder& folder)
{
    static const uint8_t empty[2] = {0, 0};
    return TShellFolder::Bind(empty, folder);
}

HRESULT ShellGetFolderFromIdList(PCItemIDList pidl, IShellFolder& folder)
{
    // Cleared first, so on failure the caller holds no folder.
    folder.reset();
    if (!pidl || ReadLE16(pidl) == 0)
        return ShellGetDesktopFolder(folder);
    IShellFolder desktop;
    const HRESULT hr = ShellGetDesktopFolder(desktop);
    if (FAILED(hr))
        return hr;
    return desktop->BindToObject(pidl, folder);
}

// The output is nulled before anything can fail, so a caller can always free it; on success it
// holds a list the caller must free.
HRESULT ShellGetIdListFromPath(const QString& path, PItemIDList& pidl)
{
    pidl = nullptr;
    IShellFolder desktop;
    const HRESULT hr = ShellGetDesktopFolder(desktop);
    if (FAILED(hr))
        return hr;
    return desktop->ParseDisplayName(nullptr, path, pidl);
}

// The empty list names the desktop, whose own native path is used; every other list is resolved
// from the desktop. Both kinds of path bytes are decoded losslessly.
QString ShellGetPathFromIdList(PCItemIDList pidl)
{
    IShellFolder desktop;
    if (FAILED(ShellGetDesktopFolder(desktop)))
        return QString();
    if (!pidl || ReadLE16(pidl) == 0)
        return DecodeNativeName(desktop->NativePath());
    return DecodeNativeName(desktop->ItemPath(pidl));
}

// A round trip from path to list and back, giving the path as the desktop folder spells it, or an
// empty string if parsing fails.
QString ShellGetDisplayPathName(const QString& path)
{
    PItemIDList pidl = nullptr;
    if (FAILED(ShellGetIdListFromPath(path, pidl)))
        return QString();
    TPidlHolder hold(pidl);
    return ShellGetPathFromIdList(pidl);
}

// Virtual places are single-item lists built with MakeItem, and the desktop is the empty list.
// csidlPersonal and csidlProfile both give the home item.
HRESULT ShellGetSpecialFolderIdList(TCSIDL csidl, PItemIDList& pidl)
{
    pidl = nullptr;
    switch (csidl) {
    case csidlDesktop: pidl = CopyIdList(nullptr, nullptr); return S_OK;
    case csidlDrives: pidl = MakeItem(ikComputer, QByteArray()); return S_OK;
    case csidlBitBucket: pidl = MakeItem(ikTrash, QByteArray()); return S_OK;
    case csidlPersonal:
    case csidlProfile: pidl = MakeItem(ikHome, QByteArray()); return S_OK;
    default: break;
    }
    // The places of the user's folders: the XDG user folders and the XDG base folders.
    QByteArray dir;
    // File-system places come from the user and base folders, and from fixed subfolders of them.
    switch (csidl) {
    case csidlDesktopDirectory: dir = DesktopDirectory(); break;
    case csidlMyPictures: dir = UserDirectory(QStandardPaths::PicturesLocation); break;
    case csidlTemplates: dir = UserDirectory(QStandardPaths::TemplatesLocation); break;
    case csidlAppData: dir = ConfigHomeDirectory(); break;
    case csidlStartup: dir = ConfigHomeDirectory() + "/autostart"; break;
    case csidlLocalAppData: dir = DataHomeDirectory(); break;
    case csidlFonts: dir = DataHomeDirectory() + "/fonts"; break;
    // The program's own, in its folder of the user's data.
    case csidlSendTo: dir = DataHomeDirectory() + "/korvane/SendTo"; break;
    // Any other value gives E_INVALIDARG, and ShellFindCSIDLFromIdList passes over those values.
    default: return E_INVALIDARG;
    }
    // A place that is not there is no special folder (as SHGetSpecialFolderLocation without
    // CSIDL_FLAG_CREATE).
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as the folder.
    if (dir.isEmpty() || ::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return ShellGetIdListFromPath(DecodeNativeName(dir), pidl);
}

// An empty string means the place is unknown or does not exist.
QString ShellGetSpecialFolderPath(TCSIDL csidl)
{
    PItemIDList pidl = nullptr;
    if (FAILED(ShellGetSpecialFolderIdList(csidl, pidl)))
        return QString();
    TPidlHolder hold(pidl);
    return ShellGetPathFromIdList(pidl);
}

// Tries each value below csidlNone in order and returns the first that compares equal. A home list
// therefore gives whichever of csidlPersonal and csidlProfile has the lower value, since both
// build the same item.
TCSIDL ShellFindCSIDLFromIdList(PCItemIDList pidl)
{
    for (int c = 0; c < int(csidlNone); ++c) {
        PItemIDList special = nullptr;
        if (FAILED(ShellGetSpecialFolderIdList(TCSIDL(c), special)))
            continue;
        TPidlHolder hold(special);
        if (CompareAbsIdLists(special, pidl) == 0)
            return TCSIDL(c);
    }
    return csidlNone;
}

// ---- names as the file system gives them ----

QString DecodeNativeName(const QByteArray& bytes)
{
    // DecodeNativeName and EncodeNativeName are the pair every path in this file uses to move
    // between QString and the file system's bytes.
    return DecodeLosslessUtf8(bytes);
}

QByteArray EncodeNativeName(const QString& text)
{
    return EncodeLosslessUtf8(text);
}

QString ShowNativeName(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const int len = Utf8SequenceLength(p + i, n - i);
        if (len == 0) {
            out += QChar(char16_t(0xFFFD));
            ++i;
            continue;
        }
        // A line break shows as the return arrow (a glyph the common fonts have), any other
        // control character as the replacement character.
        if (len == 1 && (p[i] < 0x20 || p[i] == 0x7F))
            out += QChar(char16_t(p[i] == '\n' || p[i] == '\r' ? 0x21B5 : 0xFFFD));
        else
            out += QString::fromUtf8(bytes.constData() + i, len);
        i += len;
    }
    return out;
}

QByteArray FileUrlOfNativePath(const QByteArray& path)
{
    return "file://" + path.toPercentEncoding("/");
}

QByteArray NativePathOfFileUrl(const QByteArray& url)
{
    if (!url.startsWith("file:"))
        return QByteArray();
    QByteArray rest = url.mid(5);
    if (rest.startsWith("//")) {
        // Only this machine's files: no host, or "localhost".
        const qsizetype slash = rest.indexOf('/', 2);
        const QByteArray host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (slash < 0 || (!host.isEmpty() && host != "localhost"))
            return QByteArray();
        rest = rest.mid(slash);
    }
    if (!rest.startsWith('/'))
        return QByteArray();
    // A fragment names no part of the file, so everything from '#' on is cut.
    const qsizetype end = rest.indexOf('#');
    if (end >= 0)
        rest.truncate(end);
    // Every escape is one byte; a '%' without two hex digits stays as it is.
    QByteArray path;
    path.reserve(rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(uchar(rest[i + 1])) &&
            std::isxdigit(uchar(rest[i + 2]))) {
            // The two hex digits become one byte, whatever its value; so "%20" gives a space and
            // "%2F" gives a slash.
            path += char(rest.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A NUL would cut the path short in every system call that takes it.
    return path.contains('\0') ? QByteArray() : path;
}

// A path whose native bytes are valid UTF-8 is kept as text. Otherwise it is stored as a file URL,
// whose escapes keep every byte in plain ASCII so it reads back unchanged through
// NativePathOfFileUrl.
QString StoredPathName(const QString& path)
{
    const QByteArray bytes = EncodeNativeName(path);
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        return path;
    return QString::fromLatin1(FileUrlOfNativePath(bytes));
}

// A null folder means the desktop. The folder is taken by value, so binding the desktop here
// leaves the caller's folder as it was.
QString ShellGetFriendlyNameFromIdList(IShellFolder folder, PCItemIDList pidl, TNSFriendlyNameFlags flags)
{
    if (!folder && FAILED(ShellGetDesktopFolder(folder)))
        return QString();
    QString name;
    if (FAILED(folder->GetDisplayNameOf(pidl, FriendlyNameFlagValue(flags), name)))
        return QString();
    return name;
}

// A list of two or more items binds to its parent and asks for the last item's in-folder name. A
// single item, or the empty list, asks the desktop directly.
QString ShellGetFriendlyNameForLastIdListElement(PCItemIDList pidl)
{
    IShellFolder desktop;
    if (FAILED(ShellGetDesktopFolder(desktop)))
        return QString();
    TNSIdListArray path(pidl);
    const int count = path.GetCount();
    if (count > 1) {
        IShellFolder parent;
        // The bind must come before GetItem, because GetItem frees the buffer that GoUp returned.
        if (FAILED(desktop->BindToObject(path.GoUp(1), parent)))
            return QString();
        return ShellGetFriendlyNameFromIdList(parent, path.GetItem(count - 1), ptfnInFolder);
    }
    return ShellGetFriendlyNameFromIdList(desktop, pidl, ptfnInFolder);
}

// ---- drive information ----

void FlushDriveInfoCache()
{
    // Drives are read from the mount table on every listing; nothing is cached to drop.
    if (g_flushLock.load() > 0)
        return;
}

// Calls nest and must be paired with UnlockFlushDriveInfoCache; flushing stays blocked until every
// lock has been released.
void LockFlushDriveInfoCache()
{
    ++g_flushLock;
}

void UnlockFlushDriveInfoCache()
{
    --g_flushLock;
}

// ---- TNSIdListArray ----

TNSIdListArray::~TNSIdListArray()
{
    // Frees only the last result; the source list is not freed here.
    freeResult();
}

// The class keeps one result buffer. Each GetItem or GoUp frees the previous one, so a returned
// pointer is good only until the next such call or destruction.
void TNSIdListArray::freeResult()
{
    ShellMemFree(m_result);
    m_result = nullptr;
}

int TNSIdListArray::GetCount() const
{
    return IdListCount(m_source);
}

// Returns the item at a zero-based index as a one-item list. With items of 5 and 4 bytes, index 1
// skips 5 bytes and allocates 4 + 2. An out-of-range index, or a null source, gives null.
PCItemIDList TNSIdListArray::GetItem(int index)
{
    freeResult();
    const int count = GetCount();
    // An empty list gives the empty list (the desktop) for any item.
    if (!m_source || index < 0 || (count != 0 && index >= count))
        return nullptr;
    PCItemIDList p = m_source;
    for (int i = 0; i < index; ++i)
        p += ReadLE16(p);
    // For an empty source cb is 0, so the result is just a terminator: the empty list.
    const uint16_t cb = ReadLE16(p);
    m_result = static_cast<PItemIDList>(ShellMemAlloc(cb + 2u));
    std::memcpy(m_result, p, cb);
    WriteLE16(m_result + cb, 0);
    return m_result;
}

// Keeps the first count - levels items. With 3 items, GoUp(1) gives the first two, GoUp(0) copies
// the whole list and GoUp(3) gives the empty list; a negative value or one above the count gives
// null.
PCItemIDList TNSIdListArray::GoUp(int levels)
{
    freeResult();
    if (!m_source)
        return nullptr;
    const int count = GetCount();
    if (levels > count || levels < 0)
        return nullptr;
    size_t len = 0;
    for (int i = 0; i < count - levels; ++i)
        len += ReadLE16(m_source + len);
    m_result = static_cast<PItemIDList>(ShellMemAlloc(len + 2));
    std::memcpy(m_result, m_source, len);
    WriteLE16(m_result + len, 0);
    return m_result;
}

// ---- TNSPidlList ----

TNSPidlList::~TNSPidlList()
{
    Clear();
}

// With CompareFolder set, its signed low word decides. Otherwise the two lists are compared byte
// by byte, terminators included, and the shorter one sorts first when all bytes shared by both
// agree.
int TNSPidlList::compare(PCItemIDList entry, PCItemIDList searched) const
{
    if (CompareFolder) {
        const HRESULT hr = CompareFolder->CompareIDs(0, entry, searched);
        return int(int16_t(uint16_t(hr & 0xFFFF)));
    }
    const uint32_t a = IdListLen(entry), b = IdListLen(searched);
    const uint32_t n = std::min(a, b);
    for (uint32_t i = 0; i < n; ++i)
        if (entry[i] != searched[i])
            return int(entry[i]) - int(searched[i]);
    return int(a) - int(b);
}

// Turning sorting on sorts the entries already held, so binary search can trust the order; turning
// it off keeps the current order.
void TNSPidlList::SetSorted(bool sorted)
{
    if (sorted && !m_sorted)
        Sort();
    m_sorted = sorted;
}

// Returns through index the place where pidl would be inserted to keep the order. With dupAccept,
// a match keeps narrowing leftwards so index ends at the first equal entry. With any other policy,
// setting low to middle ends the loop on the first match, leaving index at that entry.
bool TNSPidlList::BinarySearch(PCItemIDList pidl, int& index) const
{
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int middle = (low + high) >> 1;
        const int c = compare(m_items[size_t(middle)].pidl, pidl);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != dupAccept)
                    low = middle;
            }
        }
    }
    index = low;
    return found;
}

// Returns the first equal entry from the front; index is left untouched when nothing matches.
bool TNSPidlList::LinearSearch(PCItemIDList pidl, int& index) const
{
    for (int i = 0; i < Count(); ++i)
        if (compare(m_items[size_t(i)].pidl, pidl) == 0) {
            index = i;
            return true;
        }
    return false;
}

int TNSPidlList::IndexOf(PCItemIDList pidl) const
{
    int index = -1;
    // Sorted lists use binary search and unsorted ones a linear scan.
    const bool found = m_sorted ? BinarySearch(pidl, index) : LinearSearch(pidl, index);
    return found ? index : -1;
}

// An unsorted list appends. A sorted one searches first: under dupIgnore the existing index comes
// back and nothing is added, under dupError it throws, and under dupAccept the new entry goes in
// front of its equals.
int TNSPidlList::AddObject(PItemIDList pidl, void* object)
{
    if (!m_sorted) {
        m_items.push_back({pidl, object});
        return Count() - 1;
    }
    int index = 0;
    if (BinarySearch(pidl, index)) {
        if (Duplicates == dupIgnore)
            return index;
        if (Duplicates == dupError)
            throw std::runtime_error("TNSPidlList: Duplicate PIDL");
    }
    InsertObject(index, pidl, object);
    return index;
}

// The index is clamped, so -3 inserts at the front and any value past the end appends. The order
// is not checked here; AddObject keeps a sorted list in order by passing the search position.
void TNSPidlList::InsertObject(int index, PItemIDList pidl, void* object)
{
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, {pidl, object});
}

// An out-of-range index does nothing. Only when Allocator is set is the list freed; otherwise the
// caller still owns it.
void TNSPidlList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    if (Allocator)
        Allocator->Free(m_items[size_t(index)].pidl);
    m_items.erase(m_items.begin() + index);
}

// The same freeing rule as Delete, applied to every entry.
void TNSPidlList::Clear()
{
    if (Allocator)
        for (const Entry& e : m_items)
            Allocator->Free(e.pidl);
    m_items.clear();
}

void TNSPidlList::Sort()
{
    // A stable sort keeps equal entries in the order they were added.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const Entry& a, const Entry& b) { return compare(a.pidl, b.pidl) < 0; });
}

// ---- "Shell IDList Array" ----

QByteArray MakeIdListArray(PCItemIDList parent, const std::vector<PCItemIDList>& items)
{
    // The block holds an LE32 count n, then n + 1 LE32 offsets (parent first, then each item),
    // then the lists back to back. A null parent or item is written as the empty list.
    static const uint8_t empty[2] = {0, 0};
    if (!parent)
        parent = empty;
    const size_t n = items.size();
    QByteArray block(int(4 + 4 * (n + 1)), '\0');
    WriteLE32(block.data(), uint32_t(n));
    auto append = [&](size_t slot, PCItemIDList pidl) {
        // Each offset is the block size just before its list is appended. With one item the header
        // is 4 + 8 = 12 bytes, an empty parent sits at 12 and the item at 14.
        WriteLE32(block.data() + 4 + 4 * slot, uint32_t(block.size()));
        block.append(reinterpret_cast<const char*>(pidl), int(IdListLen(pidl)));
    };
    append(0, parent);
    for (size_t i = 0; i < n; ++i)
        append(i + 1, items[i] ? items[i] : empty);
    return block;
}

// Validates the block before writing anything, so on failure parent and items are left as they
// were.
bool ReadIdListArray(const QByteArray& block, QByteArray& parent, std::vector<QByteArray>& items)
{
    const auto* data = reinterpret_cast<const uint8_t*>(block.constData());
    const size_t size = size_t(block.size());
    if (size < 8)
        return false;
    const uint32_t n = ReadLE32(data);
    // The offsets alone must fit before any list does.
    if (n > (size - 4) / 4 - 1)
        return false;
    QByteArray p;
    std::vector<QByteArray> list;
    list.reserve(n);
    for (uint32_t i = 0; i <= n; ++i) {
        const uint32_t offset = ReadLE32(data + 4 + 4 * i);
        // Each offset must point past the header and inside the block, and the list there must
        // pass IdListLenWithin.
        if (offset < 4 + 4 * (n + 1) || offset >= size)
            return false;
        const uint32_t len = IdListLenWithin(data + offset, size - offset);
        if (!len)
            return false;
        QByteArray pidl(reinterpret_cast<const char*>(data + offset), int(len));
        if (i == 0)
            p = pidl;
        else
            list.push_back(pidl);
    }
    parent = p;
    items = std::move(list);
    return true;
}

// Works on the text alone, never touching the disk. A relative path joins folder, "." and empty
// parts drop, and ".." removes the part before it or is ignored at the root. So "../b/./c" in
// "/x/y" gives "/x/b/c".
QByteArray CleanNativePath(const QByteArray& path, const QByteArray& folder)
{
    QList<QByteArray> parts;
    for (const QByteArray& p : (path.startsWith('/') ? path : folder + '/' + path).split('/')) {
        if (p.isEmpty() || p == ".")
            continue;
        if (p == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << p;
    }
    return '/' + parts.join('/');
}

// "/a/b" gives "/a"; "/a", "/" and a path with no slash all give "/".
QByteArray NativeParentPath(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// ---- general routines ----

namespace {

// Whether a file begins as an ELF executable or shared object does.
bool IsElfModule(const QString& path)
{
    // Reads the first 18 bytes: the ELF magic, then byte 16, the low byte of the little-endian
    // e_type field, where 2 means an executable and 3 a shared object.
    QFile file;
    if (!OpenPlainFile(file, path))
        return false;
    const QByteArray head = file.read(18);
    return head.size() == 18 &&
           head.startsWith("\x7f"
                           "ELF") &&
           (head.at(16) == 2 || head.at(16) == 3);
}

} // namespace

// Reports a version only for the running program, or for an ELF file in the program's folder; any
// other file, or one that cannot be found, gives false.
bool GetModuleVersion(const QString& fileName, TNSModuleVersion& version)
{
    // A bare name is looked for beside the program, where the system looks for a module first.
    const QString path =
        fileName.contains(QLatin1Char('/')) ? fileName : ProgramDir() + QLatin1Char('/') + fileName;
    // canonicalFilePath resolves links and gives an empty string for a file that does not exist.
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return false;
    // The program and its own libraries, in its folder, carry the program's version; nothing
    // else here has a version resource.
    const bool own =
        file == QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() ||
        (QFileInfo(file).absolutePath() == QFileInfo(ProgramDir()).canonicalFilePath() && IsElfModule(file));
    if (!own)
        return false;
    // The version text is split at dots, each part masked to 16 bits, and missing parts count as
    // 0. So "2.5.1" would give 0x00020005 and 0x00010000.
    const QStringList parts = QStringLiteral(KORVANE_VERSION_TEXT).split(QLatin1Char('.'));
    const auto part = [&](int i) { return i < parts.size() ? parts.at(i).toUInt() & 0xFFFF : 0u; };
    version.dwFileVersionMS = (part(0) << 16) | part(1);
    version.dwFileVersionLS = (part(2) << 16) | part(3);
    return true;
}

// A constant; nothing here asks the system.
uint32_t CommonControlsVersion()
{
    return 0x00060000;
}

namespace {

// What GetVersionExA gives the controls.
struct TNSSystemVersion {
    // Fixed values that every nsshell check reads. With them, IsWinNT, IsWin2000 and HasWin95Shell
    // are true, while IsWin95 and IsOSR2OrGreater are false.
    uint32_t Major = 5, Minor = 1, Build = 2600, Platform = 2; // VER_PLATFORM_WIN32_NT
};
constexpr TNSSystemVersion kSystemVersion;

} // namespace

namespace nsshell {

bool IsWin95()
{
    return kSystemVersion.Platform == 1;
}

bool IsOSR2OrGreater()
{
    return IsWin95() && kSystemVersion.Build > 1000;
}

bool IsWinNT()
{
    return kSystemVersion.Platform == 2;
}

bool IsWin2000()
{
    return IsWinNT() && kSystemVersion.Major >= 5;
}

bool HasWin95Shell()
{
    return IsWin95() || (IsWinNT() && kSystemVersion.Major >= 4);
}

} // namespace nsshell

// Knows no file types: it always returns false and leaves the uuid untouched.
bool NSClsidFromFileType(const QString&, QUuid&)
{
    return false;
}

// ---- links ----

namespace {

// getcwd is asked to allocate the buffer itself; if it fails, "/" is used.
QByteArray CurrentDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    const QByteArray dir = cwd ? QByteArray(cwd) : QByteArray("/");
    std::free(cwd);
    return dir;
}

// A path made absolute from folder as the kernel reads it: "." dropped, and ".." going to the
// folder that holds what the part before it names. After a symbolic link to a folder that is
// the parent of the folder it points to, not the folder beside the link; no other part is
// resolved, so a link named last stays the link.
QByteArray PhysicalNativePath(const QByteArray& path, const QByteArray& folder)
{
    // Like CleanNativePath, except at "..", where a symbolic link just before it is first replaced
    // by its real path. If /l points to /x/y, then "/l/.." gives /x. If realpath fails, the link's
    // own parts are kept.
    QList<QByteArray> parts;
    for (const QByteArray& p : (path.startsWith('/') ? path : folder + '/' + path).split('/')) {
        if (p.isEmpty() || p == ".")
            continue;
        if (p != "..") {
            parts << p;
            continue;
        }
        if (parts.isEmpty())
            continue;
        const QByteArray before = '/' + parts.join('/');
        struct stat st;
        if (::lstat(before.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char* real = ::realpath(before.constData(), nullptr)) {
                parts = QByteArray(real).split('/');
                // realpath's leading '/' gives an empty first part when split, and it must not
                // become a path part.
                parts.removeAll(QByteArray());
                std::free(real);
            }
        }
        if (!parts.isEmpty())
            parts.removeLast();
    }
    return '/' + parts.join('/');
}

// The absolute path of a link file, and of the target a link there names.
QByteArray LinkPath(const QByteArray& link)
{
    return PhysicalNativePath(link, CurrentDirectory());
}

// A relative target is read from the link's own folder, as the kernel reads a relative link. With
// cwd /h, link "sub/a" and target "../b" give /h/b when sub is not a link.
QByteArray TargetOfLink(const QByteArray& link, const QByteArray& target)
{
    return PhysicalNativePath(target, NativeParentPath(LinkPath(link)));
}

// stat follows links, so the data describes the target; a failed stat leaves the default
// TLinkFindData.
TLinkFindData FindDataOf(const QByteArray& path)
{
    TLinkFindData find;
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return find;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    // Directory, read-only when this process cannot write, and hidden for dot names.
    // FILE_ATTRIBUTE_NORMAL is used only when none of these apply.
    find.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (::access(path.constData(), W_OK) != 0)
        find.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (name.startsWith('.'))
        find.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    if (!find.dwFileAttributes)
        find.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    // st_ctime, the last status change, fills the creation time.
    find.ftCreationTime = st.st_ctime;
    find.ftLastAccessTime = st.st_atime;
    find.ftLastWriteTime = st.st_mtime;
    find.nFileSize = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
    find.cFileName = DecodeNativeName(name);
    return find;
}

} // namespace

// A symbolic link keeps only its target. So a description must be empty or equal the target, and a
// working folder must resolve to the target's folder. Arguments, an icon, a hot key and any show
// command but SW_SHOWNORMAL are refused with E_INVALIDARG.
HRESULT CreateShortcut(const QString& linkFile, const TLinkData& data)
{
    const QByteArray link = EncodeNativeName(linkFile), target = EncodeNativeName(data.PathName);
    // A NUL would cut the target short in symlink.
    if (link.isEmpty() || target.isEmpty() || target.contains('\0'))
        return E_INVALIDARG;
    const QByteArray absolute = TargetOfLink(link, target);
    // What a link keeps of the data is its target; anything else asked for would be lost.
    auto has = [&](TLinkDataOption o) { return data.Options & LinkOption(o); };
    if ((has(ldoUseDesc) && !data.Desc.isEmpty() && EncodeNativeName(data.Desc) != target &&
         EncodeNativeName(data.Desc) != absolute) ||
        (has(ldoUseArgs) && !data.Args.isEmpty()) || (has(ldoUseIcon) && !data.IconFile.isEmpty()) ||
        (has(ldoUseWorkDir) && !data.WorkDir.isEmpty() &&
         TargetOfLink(link, EncodeNativeName(data.WorkDir)) != NativeParentPath(absolute)) ||
        (has(ldoUseHotKey) && data.HotKey != 0) || (has(ldoUseShowCmd) && data.ShowCmd != SW_SHOWNORMAL))
        return E_INVALIDARG;
    // The target is stored as given, so a relative target stays relative to the link. An existing
    // link file fails with EEXIST, which becomes ERROR_ALREADY_EXISTS.
    if (::symlink(target.constData(), link.constData()) != 0)
        return HResultFromErrno(errno);
    return S_OK;
}

// Fills exactly the fields CreateShortcut accepts: the description is the target, and the working
// folder is the folder of the resolved target, which matches the check there.
HRESULT CreateQuickShortcut(const QString& linkFile, const QString& target)
{
    TLinkData data;
    data.PathName = target;
    data.Desc = target;
    data.WorkDir = DecodeNativeName(
        NativeParentPath(TargetOfLink(EncodeNativeName(linkFile), EncodeNativeName(target))));
    data.Options = LinkOption(ldoUseDesc) | LinkOption(ldoUseWorkDir);
    return CreateShortcut(linkFile, data);
}

// lstat looks at the link itself, so a regular file gives E_INVALIDARG.
HRESULT ResolveShortcut(const QString& linkFile, TLinkData& data, bool resolve)
{
    const QByteArray link = LinkPath(EncodeNativeName(linkFile));
    struct stat st;
    if (::lstat(link.constData(), &st) != 0)
        return HResultFromErrno(errno);
    if (!S_ISLNK(st.st_mode))
        return E_INVALIDARG;
    QByteArray text(4096, '\0');
    // readlink writes no NUL, so the text is cut to the n bytes it reports.
    const ssize_t n = ::readlink(link.constData(), text.data(), size_t(text.size()));
    if (n < 0)
        return HResultFromErrno(errno);
    text.truncate(int(n));
    QByteArray target = PhysicalNativePath(text, NativeParentPath(link));
    // Without resolve, the link's text is made absolute with only ".." handled. With it, realpath
    // follows every link in the chain and fails if the final target is missing.
    if (resolve) {
        char* real = ::realpath(link.constData(), nullptr);
        if (!real)
            return HResultFromErrno(errno);
        target = QByteArray(real);
        std::free(real);
    }
    // Reset first, then filled in the same shape CreateQuickShortcut builds, with find data for
    // the target.
    data = TLinkData();
    data.PathName = DecodeNativeName(target);
    data.Desc = data.PathName;
    data.WorkDir = DecodeNativeName(NativeParentPath(target));
    data.Options = LinkOption(ldoUseDesc) | LinkOption(ldoUseWorkDir);
    data.FindData = FindDataOf(target);
    return S_OK;
}

// Replaces %1 to %99 with the matching 1-based string, and a number past the end gives nothing.
// With two strings, "%1 of %12" gives the first string, " of " and nothing. "%%" gives "%", and a
// lone trailing '%' stays.
QString FormatStrPos(const QString& format, const QStringList& strings)
{
    if (format.isEmpty())
        return QString();
    // More than 50 strings throws before any output is built.
    if (strings.size() > 50)
        throw std::runtime_error("FormatStrPos: Too many substitution strings");
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar d = format[i + 1];
            if (d.isDigit() && d != QLatin1Char('0')) {
                int k = d.digitValue();
                qsizetype j = i + 2;
                if (j < format.size() && format[j].isDigit() && k * 10 + format[j].digitValue() <= 99) {
                    k = k * 10 + format[j].digitValue();
                    ++j;
                }
                out += k <= strings.size() ? strings[k - 1] : QString();
                i = j - 1;
                continue;
            }
            // "%%" and the like give the character itself.
            out += d;
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// The texts are UTF-8, whose multi-byte characters never hold a quote, a blank or a control
// byte, so a byte walk splits and trims them as a double-byte-aware walk would.
void ParametizeCmdLineDB(const QByteArray& commandLine, QList<QByteArray>& list)
{
    // A quote starts or ends an argument, even in the middle of a word, and there is no escape. So
    // `a "b c"d` gives a, "b c" and d. Each argument is right-trimmed and empty ones are dropped,
    // so `""` adds nothing; the list is appended to, not cleared.
    enum { Between, Unquoted, Quoted } state = Between;
    QByteArray arg;
    auto add = [&] {
        const QByteArray trimmed = TrimRightDB(arg);
        if (!trimmed.isEmpty())
            list << trimmed;
        arg.clear();
    };
    for (const char c : commandLine) {
        switch (state) {
        case Between:
            if (c == '"')
                state = Quoted;
            else if (c != ' ' && c != '\t') {
                arg += c;
                state = Unquoted;
            }
            break;
        case Unquoted:
            if (c == '"' || c == ' ' || c == '\t') {
                add();
                state = c == '"' ? Quoted : Between;
            } else {
                arg += c;
            }
            break;
        case Quoted:
            if (c == '"') {
                add();
                state = Between;
            } else {
                arg += c;
            }
            break;
        }
    }
    // An unclosed quote or a final unquoted word still becomes an argument.
    if (!arg.isEmpty())
        add();
}

// Bytes below 33 are spaces and control bytes; UTF-8 lead and continuation bytes are all 0x80 or
// above and are never cut.
QByteArray TrimRightDB(const QByteArray& text)
{
    qsizetype end = text.size();
    while (end > 0 && uint8_t(text[end - 1]) < 33)
        --end;
    return text.left(end);
}

// Copies one UTF-8 character and moves position past it, so the two bytes of "é" at 0 leave
// position at 2. A position out of range changes nothing.
void CopyCharDB(int& position, const QByteArray& text, QByteArray& destination)
{
    if (position < 0 || position >= text.size())
        return;
    // A UTF-8 character moves whole: its lead byte and every continuation byte.
    int end = position + 1;
    while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80)
        ++end;
    destination += text.mid(position, end - position);
    position = end;
}

// Empty text stays empty; otherwise the character is added only if missing, so "/a" with '/' gives
// "/a/".
QString EnsureTrailingCharDB(const QString& text, QChar character)
{
    if (text.isEmpty())
        return text;
    if (text.back() != character)
        return text + character;
    return text;
}

// Returns the previous loader so a caller can put it back.
TNSStringLoader SetNSStringLoader(TNSStringLoader loader)
{
    return std::exchange(g_stringLoader, loader);
}

// Returns its input unchanged; NSResString passes every text through it.
QString NSLoadStr(const QString& text)
{
    return text;
}

// The installed loader is tried first, and an empty answer from it, or no loader at all, falls
// back to the built-in string with the same id.
QString NSResString(int id)
{
    QString text = g_stringLoader ? g_stringLoader(id) : QString();
    if (text.isEmpty())
        text = BuiltinString(unsigned(id));
    return NSLoadStr(text);
}
