/*
 * Supplies the shared machinery behind the shell tree and shell list controls: a locator that
 * names a folder either by a special-folder id or by its own copy of an item id list, and can
 * write and read itself as bytes; per-node and per-item caches of id lists, bound folders and
 * column texts; and tables that turn shortcuts into text and back. Folder creation, context menus
 * with a Send To submenu, renaming and drag-and-drop are free functions or small helpers that both
 * controls call. TNSChangeState is the state they share: it swallows the change a control causes
 * itself and holds back refreshes while a menu, drag or edit runs. It replays one held refresh
 * once EndMenuOrDrag clears the running flag, and each BeginMenuOrDrag in this file is paired with
 * an EndMenuOrDrag.
 */
#include "shellcontrols/shell_controls.h"

#include "lang/string_ids.h"
#include "platform/application.h"
#include "platform/byte_order.h"
#include "platform/file_utils.h"
#include "platform/message_box.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QScrollBar>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

// ---- locator ----

TNSShellLocator::~TNSShellLocator()
{
    // The locator owns whatever m_pidl holds, whether copied in by a setter or resolved lazily for
    // a special folder.
    ShellMemFree(m_pidl);
}

PCItemIDList TNSShellLocator::IdList()
{
    // A special-folder locator resolves its list on first request and caches it, so later calls
    // return the same pointer. A usePidl locator without a list returns null, which is how
    // SetIdList stores the desktop.
    if (m_kind == useCSIDL && !m_pidl)
        ShellGetSpecialFolderIdList(m_csidl, m_pidl);
    return m_pidl;
}

void TNSShellLocator::SetIdList(PCItemIDList pidl)
{
    // A list is empty when its first 16-bit item size is zero; empty input is stored as null
    // rather than copied.
    const bool empty = !pidl || ReadLE16(pidl) == 0;
    // The same folder again changes nothing and tells no one; the desktop set again (a locator
    // holding none) tells of it once more, so that a control asked for it shows it anew.
    if (m_kind == usePidl && m_pidl && CompareAbsIdLists(m_pidl, pidl) == 0)
        return;
    m_kind = usePidl;
    ShellMemFree(m_pidl);
    // The caller keeps ownership of pidl and the locator stores its own copy, which is why
    // SetPathName can free its parsed list right after this call.
    m_pidl = empty ? nullptr : CopyIdList(nullptr, pidl);
    m_csidl = csidlNone;
    // Listeners are told only after kind, list and id are all updated, so OnChange reads the new
    // value.
    Changed();
}

void TNSShellLocator::SetCSIDL(TCSIDL value)
{
    // The cached list is dropped even when the id is unchanged, so the next IdList call resolves
    // it afresh.
    ShellMemFree(m_pidl);
    m_pidl = nullptr;
    if (m_kind == useCSIDL && m_csidl == value)
        return;
    m_kind = useCSIDL;
    m_csidl = value;
    Changed();
}

void TNSShellLocator::SetPathName(const QString& path)
{
    PItemIDList pidl = nullptr;
    // A path that cannot be parsed sets the locator to the desktop (a null list) rather than
    // leaving the old folder.
    if (SUCCEEDED(ShellGetIdListFromPath(path, pidl))) {
        TPidlHolder hold(pidl);
        SetIdList(pidl);
    } else {
        SetIdList(nullptr);
    }
}

bool TNSShellLocator::IsEqual(TNSShellLocator& other)
{
    if (&other == this)
        return true;
    // Differing kinds are unequal even if a special folder and a list would name the same place.
    if (m_kind != other.m_kind)
        return false;
    if (m_kind == usePidl)
        return CompareAbsIdLists(m_pidl, other.m_pidl) == 0;
    return m_csidl == other.m_csidl;
}

void TNSShellLocator::Assign(TNSShellLocator* source)
{
    // A null source empties the locator through Clear.
    if (!source) {
        Clear();
        return;
    }
    // Assigning an equal locator neither copies nor notifies.
    if (IsEqual(*source))
        return;
    m_kind = source->m_kind;
    ShellMemFree(m_pidl);
    // Only a usePidl source with a list is copied; a special-folder source leaves m_pidl null, so
    // IdList resolves it again later.
    m_pidl = source->m_kind == usePidl && source->m_pidl ? CopyIdList(nullptr, source->m_pidl) : nullptr;
    m_csidl = source->m_csidl;
    Changed();
}

void TNSShellLocator::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Format: a tag byte, then either the id byte (tag 1) or a 32-bit little-endian length followed by
// the list bytes (tag 0). A list IdListLen reports as 20 bytes gives 25 bytes; a usePidl locator
// with no list writes nothing.
QByteArray TNSShellLocator::WriteData() const
{
    if (m_kind == useCSIDL)
        return QByteArray(1, '\1') + char(m_csidl);
    if (!m_pidl)
        return QByteArray();
    const uint32_t len = IdListLen(m_pidl);
    QByteArray out(5, '\0');
    WriteLE32(out.data() + 1, len);
    return out + QByteArray(reinterpret_cast<const char*>(m_pidl), int(len));
}

bool TNSShellLocator::ReadData(const QByteArray& data)
{
    // Every rejected input returns false before anything is touched, so a failed read leaves the
    // locator as it was. A successful read does not call Changed.
    if (data.isEmpty())
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    // Any nonzero tag is read as a special folder, not only the 1 that WriteData writes.
    if (p[0] != 0) {
        // Ids above csidlNone are rejected; csidlNone itself is accepted.
        if (data.size() < 2 || p[1] > uint8_t(csidlNone))
            return false;
        ShellMemFree(m_pidl);
        m_pidl = nullptr;
        m_kind = useCSIDL;
        m_csidl = TCSIDL(p[1]);
        return true;
    }
    if (data.size() < 5)
        return false;
    const uint32_t len = ReadLE32(p + 1);
    // A zero length is read as the desktop special folder, not as a usePidl locator with no list.
    if (len == 0) {
        ShellMemFree(m_pidl);
        m_pidl = nullptr;
        m_kind = useCSIDL;
        m_csidl = csidlDesktop;
        return true;
    }
    // The length must be the list's own, within what the stream holds.
    if (len > uint32_t(data.size() - 5) || IdListLenWithin(p + 5, len) != len)
        return false;
    ShellMemFree(m_pidl);
    // Allocated with the shell allocator so that the ShellMemFree in the destructor and the
    // setters matches it.
    m_pidl = static_cast<PItemIDList>(ShellMemAlloc(len));
    std::memcpy(m_pidl, p + 5, len);
    m_kind = usePidl;
    m_csidl = csidlNone;
    return true;
}

// ---- details ----

TShellFolder2ToShellDetailsAdapter::TShellFolder2ToShellDetailsAdapter(IShellFolder folder)
    : m_folder(std::move(folder))
{
}

// Adapts a folder's column details to the IShellDetails interface that the list reads.
HRESULT TShellFolder2ToShellDetailsAdapter::GetDetailsOf(PCItemIDList pidl, int column,
                                                         TShellDetails& details)
{
    // Only the columns the folder shows by default reach the list.
    uint32_t state = 0;
    // If GetDefaultColumnState fails, the column is still asked. Only a successful answer that
    // lacks SHCOLSTATE_ONBYDEFAULT turns the column away.
    if (SUCCEEDED(m_folder->GetDefaultColumnState(column, state)) && !(state & SHCOLSTATE_ONBYDEFAULT))
        return E_INVALIDARG;
    return m_folder->GetDetailsOf(pidl, column, details);
}

HRESULT TShellFolder2ToShellDetailsAdapter::ColumnClick(int)
{
    // Reports E_NOTIMPL for every column.
    return E_NOTIMPL;
}

std::shared_ptr<IShellDetails> NSFolderDetails(IShellFolder folder)
{
    TShellDetails heading;
    // Asking for column 0 with a null item is the probe that the folder gives column headings;
    // only then is an adapter made.
    if (folder && SUCCEEDED(folder->GetDetailsOf(nullptr, 0, heading)))
        return std::make_shared<TShellFolder2ToShellDetailsAdapter>(folder);
    // No folder here has details of another kind or a view object to give them.
    return nullptr;
}

// ---- tree data ----

namespace {

// Parent folder, parent list and last item of an absolute list.
HRESULT SplitIdList(PCItemIDList abs, IShellFolder& parent, QByteArray& parentPidl, QByteArray& rel)
{
    // Holds the desktop's own list, which abs points into for the rest of the call.
    QByteArray desk;
    // A null or empty list stands for the desktop, so the desktop's real list is fetched by its
    // path. The split fails when that yields no nonempty list.
    if (!abs || ReadLE16(abs) == 0) {
        PItemIDList p = nullptr;
        const HRESULT hr = ShellGetIdListFromPath(ShellGetSpecialFolderPath(csidlDesktop), p);
        if (FAILED(hr) || !p || ReadLE16(p) == 0) {
            ShellMemFree(p);
            return E_FAIL;
        }
        desk = IdListBytes(p);
        ShellMemFree(p);
        abs = reinterpret_cast<PCItemIDList>(desk.constData());
    }
    TNSIdListArray a(abs);
    const int count = a.GetCount();
    // rel is the last item. For a three-item list A B C, rel is C and parentPidl is A B.
    rel = IdListBytes(a.GetItem(count - 1));
    // A one-item list lies directly under the desktop, so the parent is the desktop folder and
    // parentPidl stays empty.
    if (count == 1) {
        parentPidl.clear();
        return ShellGetDesktopFolder(parent);
    }
    // GoUp(1) drops the last item to give the parent's absolute list.
    parentPidl = IdListBytes(a.GoUp(1));
    return ShellGetFolderFromIdList(reinterpret_cast<PCItemIDList>(parentPidl.constData()), parent);
}

} // namespace

TNSShTreeData::~TNSShTreeData()
{
    // The node owns both lists.
    ShellMemFree(m_rel);
    ShellMemFree(m_abs);
}

// Points the node at a new item under a new parent.
void TNSShTreeData::SetData(TNSShTreeData* parent, PCItemIDList relPidl)
{
    m_parent = parent;
    ShellMemFree(m_rel);
    m_rel = CopyIdList(nullptr, relPidl);
    ShellMemFree(m_abs);
    // The absolute list derives from parent and rel, so it is dropped here and rebuilt by AbsPidl
    // on demand.
    m_abs = nullptr;
}

void TNSShTreeData::SetRelPidl(PCItemIDList pidl)
{
    ShellMemFree(m_rel);
    ShellMemFree(m_abs);
    m_abs = nullptr;
    // The bound folder named the old item, so it is dropped too; AbsPidl then rebuilds the
    // absolute list at once.
    m_this.reset();
    m_rel = CopyIdList(nullptr, pidl);
    AbsPidl();
}

void TNSShTreeData::Flush()
{
    // Drops the derived list and bound folder but keeps rel, so both are rebuilt from the current
    // parent on next use.
    ShellMemFree(m_abs);
    m_abs = nullptr;
    m_this.reset();
}

PCItemIDList TNSShTreeData::AbsPidl()
{
    // Built recursively up the parent chain, each level caching its own result. A root with rel A
    // and a child with rel B give the child A B.
    if (!m_abs)
        m_abs = m_parent ? ConcatIdLists(nullptr, m_parent->AbsPidl(), m_rel) : CopyIdList(nullptr, m_rel);
    return m_abs;
}

QString TNSShTreeData::PathName()
{
    return ShellGetPathFromIdList(AbsPidl());
}

IShellFolder TNSShTreeData::ParentIShf()
{
    // A child node reuses its parent's bound folder. A root splits its absolute list on each call,
    // resetting the cached folder first so that a failed split returns null rather than an old
    // folder.
    if (m_parent)
        return m_parent->ThisIShf();
    m_parentFolder.reset();
    QByteArray parentPidl, rel;
    IShellFolder folder;
    if (SUCCEEDED(SplitIdList(AbsPidl(), folder, parentPidl, rel)))
        m_parentFolder = folder;
    return m_parentFolder;
}

IShellFolder TNSShTreeData::ThisIShf()
{
    // The bound folder is cached until SetRelPidl or Flush resets it.
    if (m_this)
        return m_this;
    // A child binds its relative item through the parent's folder.
    IShellFolder parent = m_parent ? m_parent->ThisIShf() : IShellFolder();
    if (parent && SUCCEEDED(parent->BindToObject(m_rel, m_this)))
        return m_this;
    // A child whose bind failed skips this absolute-list route and goes straight to the desktop.
    if (!m_parent && SUCCEEDED(ShellGetFolderFromIdList(AbsPidl(), m_this)))
        return m_this;
    // Falls back to the desktop folder and throws only if even that cannot be opened.
    if (FAILED(ShellGetDesktopFolder(m_this)))
        throw EKorvaneError("The desktop folder cannot be opened");
    return m_this;
}

bool TNSShTreeData::Editable()
{
    PCItemIDList abs = AbsPidl();
    // The desktop, an empty list and a root node are never editable.
    if (!abs || ReadLE16(abs) == 0 || !m_parent)
        return false;
    IShellFolder parent = ParentIShf();
    if (!parent)
        return false;
    // The attributes word is both the request and the answer; renaming is allowed only if the call
    // succeeds and the answer keeps SFGAO_CANRENAME.
    uint32_t attributes = 0x40000177;
    PCItemIDList items[1] = {m_rel};
    return SUCCEEDED(parent->GetAttributesOf(1, items, attributes)) && (attributes & SFGAO_CANRENAME);
}

bool TNSShTreeData::IsRootDir()
{
    // True only for the file system's root directory.
    return PathName() == QLatin1String("/");
}

// ---- list data ----

TNSShListData::~TNSShListData()
{
    ShellMemFree(m_abs);
    ShellMemFree(m_rel);
}

// Takes ownership of pidl and frees the item held before.
void TNSShListData::SetData(PItemIDList pidl)
{
    ShellMemFree(m_rel);
    m_rel = pidl;
    // Everything cached derives from the relative item, so all of it is dropped.
    Flush();
}

void TNSShListData::Flush()
{
    ShellMemFree(m_abs);
    m_abs = nullptr;
    // The next Size, FileType or Modified call reads the item again.
    m_extraLoaded = false;
    m_displayName.clear();
    m_details.clear();
}

PCItemIDList TNSShListData::AbsoluteIdList()
{
    // The current folder's list plus this item, cached until the next Flush.
    if (!m_abs)
        m_abs = ConcatIdLists(nullptr, m_owner->CurrentFolderIdList(), m_rel);
    return m_abs;
}

uint32_t TNSShListData::Attributes()
{
    IShellFolder folder = m_owner->CurrentFolder();
    if (!folder)
        return 0;
    // The attributes word is both the request and the answer.
    uint32_t mask = 0xF00F0037;
    const QString path = PathName();
    // On a removable drive the read-only bit is left out of the request. A size above 1 skips an
    // empty path and the root.
    if (path.size() > 1 && ShellDriveType(EncodeNativeName(path)) == DRIVE_REMOVABLE)
        mask &= ~SFGAO_READONLY;
    PCItemIDList items[1] = {m_rel};
    // A folder that cannot answer grants nothing.
    if (FAILED(folder->GetAttributesOf(1, items, mask)))
        return 0;
    return mask;
}

bool TNSShListData::IsValid()
{
    IShellFolder folder = m_owner->CurrentFolder();
    // Validity is only the call's success; the mask it returns is not read.
    uint32_t mask = SFGAO_VALIDATE;
    PCItemIDList items[1] = {m_rel};
    return folder && SUCCEEDED(folder->GetAttributesOf(1, items, mask));
}

bool TNSShListData::IsLnkShortcut()
{
    // The file system's links are symbolic links.
    return Attributes() & SFGAO_LINK;
}

QString TNSShListData::DisplayName()
{
    // An empty name counts as not yet read, so an item whose folder gives no name is asked again
    // on every call.
    if (m_displayName.isEmpty()) {
        IShellFolder folder = m_owner->CurrentFolder();
        if (folder)
            folder->GetDisplayNameOf(m_rel, SHGDN_INFOLDER, m_displayName);
    }
    return m_displayName;
}

QString TNSShListData::PathName()
{
    IShellFolder folder = m_owner->CurrentFolder();
    // ItemPath returns native bytes, which are decoded; with no current folder the result is a
    // null string.
    return folder ? DecodeNativeName(folder->ItemPath(m_rel)) : QString();
}

QString TNSShListData::Filename()
{
    const QString path = PathName();
    // With no slash, lastIndexOf gives -1 and the whole path is returned; "/home/a.txt" gives
    // "a.txt".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Reads size, modification time and type together, once per Flush.
void TNSShListData::loadExtra()
{
    if (m_extraLoaded)
        return;
    m_extraLoaded = true;
    m_size.clear();
    m_modified.clear();
    const QString path = PathName();
    struct stat st;
    // Only a path that stats and is not a directory gets a size and date, so folders show both
    // columns blank.
    if (path.size() > 1 && ::stat(EncodeNativeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        m_size = ShellSizeText(st.st_size);
        m_modified = ShellDateText(QDateTime::fromSecsSinceEpoch(st.st_mtime));
    }
    // File-system items take their type text from the path; any other item is shown as a system
    // folder.
    if (Attributes() & SFGAO_FILESYSTEM)
        m_type = ShellTypeText(EncodeNativeName(path), IsFolder());
    else
        m_type = NSResString(SSystemFolder);
}

QString TNSShListData::Size()
{
    loadExtra();
    return m_size;
}

QString TNSShListData::FileType()
{
    loadExtra();
    return m_type;
}

QString TNSShListData::Modified()
{
    loadExtra();
    return m_modified;
}

QString TNSShListData::GetColText(int column)
{
    // Column 0 and below get a null string.
    if (column <= 0)
        return QString();
    // A folder with details of its own answers each column, read once until the next Flush.
    if (const std::shared_ptr<IShellDetails> details = m_owner->CurrentFolderDetails()) {
        // The cache grows to reach the column asked for; a null slot means not read yet.
        if (m_details.size() <= column)
            m_details.resize(column + 1);
        QString& text = m_details[column];
        // A failed or textless answer is stored as an empty, non-null string so it is not asked
        // again.
        if (text.isNull()) {
            TShellDetails d;
            text = SUCCEEDED(details->GetDetailsOf(m_rel, column, d)) ? d.str : QString();
            if (text.isNull())
                text = QLatin1String("");
        }
        return text;
    }
    // Without folder details, the fixed columns are 1 size, 2 type, 3 modified; any other column
    // is blank.
    switch (column) {
    case 1: return Size();
    case 2: return FileType();
    case 3: return Modified();
    default: return QString();
    }
}

// ---- key table ----

namespace {

QString KeyName(int key)
{
    // Indexed by key minus 32, covering codes 32 to 40.
    static const char* const names[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
    switch (key) {
    case 8: return QStringLiteral("BkSp");
    case 9: return QStringLiteral("Tab");
    case 13: return QStringLiteral("Enter");
    case 27: return QStringLiteral("Esc");
    case 45: return QStringLiteral("Ins");
    case 46: return QStringLiteral("Del");
    default: break;
    }
    // For example, 33 gives names[1], "PgUp".
    if (key >= 32 && key <= 40)
        return QString::fromLatin1(names[key - 32]);
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return QString(QChar(key));
    // Codes 96 to 105 are shown as digits: 100 gives "4".
    if (key >= 96 && key <= 105)
        return QString(QChar('0' + key - 96));
    // Codes 112 to 135 are F1 to F24: 115 gives "F4".
    if (key >= 112 && key <= 135)
        return QStringLiteral("F%1").arg(key - 111);
    // Any other code is shown by number, e.g. 200 gives "#200".
    return QStringLiteral("#%1").arg(key);
}

} // namespace

// Modifiers come first, in the order Shift, Ctrl, Alt, and the key code sits in the low byte: Ctrl
// with 'S' gives "Ctrl+S".
QString ShortCutToText(TShortCut shortcut)
{
    QString text;
    if (shortcut & scShift)
        text += QStringLiteral("Shift+");
    if (shortcut & scCtrl)
        text += QStringLiteral("Ctrl+");
    if (shortcut & scAlt)
        text += QStringLiteral("Alt+");
    return text + KeyName(shortcut & 0xFF);
}

TShortCut TextToShortCut(const QString& text)
{
    TShortCut mods = 0;
    QString rest = text;
    // Modifier prefixes may repeat in any order and any case, and "^" means Ctrl. "ctrl+shift+Del"
    // takes Ctrl on the first pass, Shift on the second and leaves "Del".
    for (bool more = true; more;) {
        more = false;
        static const struct {
            const char* word;
            TShortCut bit;
        } words[] = {{"Shift+", scShift}, {"^", scCtrl}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};
        for (const auto& w : words)
            if (rest.startsWith(QLatin1String(w.word), Qt::CaseInsensitive)) {
                mods |= w.bit;
                rest = rest.mid(int(std::strlen(w.word)));
                more = true;
            }
    }
    // The first code from 8 upward whose name matches the rest wins, so "Del" gives 46. Only codes
    // up to 255 are returned, and text with no key name, such as "Ctrl+" alone, gives 0.
    for (int key = 8; key <= 597; ++key)
        if (KeyName(key & 0xFF).compare(rest, Qt::CaseInsensitive) == 0 && key <= 255)
            return TShortCut(key | mods);
    return 0;
}

// Maps a Qt key to the same codes KeyName reads, so F5 gives 116 and "F5". A key outside the table
// gives 0 whatever the modifiers are.
TShortCut ShortCutOfKey(const QKeyEvent* e)
{
    const int k = e->key();
    int vk = 0;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        vk = 'A' + (k - Qt::Key_A);
    else if (k >= Qt::Key_0 && k <= Qt::Key_9)
        vk = '0' + (k - Qt::Key_0);
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        vk = 112 + (k - Qt::Key_F1);
    else {
        switch (k) {
        case Qt::Key_Backspace: vk = 8; break;
        case Qt::Key_Tab: vk = 9; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = 13; break;
        case Qt::Key_Escape: vk = 27; break;
        case Qt::Key_Space: vk = 32; break;
        case Qt::Key_PageUp: vk = 33; break;
        case Qt::Key_PageDown: vk = 34; break;
        case Qt::Key_End: vk = 35; break;
        case Qt::Key_Home: vk = 36; break;
        case Qt::Key_Left: vk = 37; break;
        case Qt::Key_Up: vk = 38; break;
        case Qt::Key_Right: vk = 39; break;
        case Qt::Key_Down: vk = 40; break;
        case Qt::Key_Insert: vk = 45; break;
        case Qt::Key_Delete: vk = 46; break;
        default: return 0;
        }
    }
    // Only Shift, Ctrl and Alt are carried over; other modifiers are dropped.
    TShortCut s = TShortCut(vk);
    if (e->modifiers() & Qt::ShiftModifier)
        s |= scShift;
    if (e->modifiers() & Qt::ControlModifier)
        s |= scCtrl;
    if (e->modifiers() & Qt::AltModifier)
        s |= scAlt;
    return s;
}

// The shortcut texts are read from the resource strings only on the first call and kept. key must
// lie below skCount.
TShortCut ShellKey(TShellKey key)
{
    static TShortCut table[skCount];
    static bool filled = false;
    if (!filled) {
        static const int ids[skCount] = {SShKey_SelectAll, SShKey_Delete, SShKey_Copy, SShKey_Cut,
                                         SShKey_Paste,     SShKey_Refresh, SShKey_Edit};
        for (int i = 0; i < skCount; ++i)
            table[i] = TextToShortCut(NSResString(ids[i]));
        filled = true;
    }
    return table[key];
}

// ---- new folder ----

bool NSShCreateNewFolder(const QString& directory, QString& newName)
{
    // An empty directory means the process's current directory, and a trailing slash is ensured
    // before a name is appended.
    const QString dir =
        EnsureTrailingCharDB(directory.isEmpty() ? QDir::currentPath() : directory, QLatin1Char('/'));
    auto warn = [&](uint32_t error, const QString& path) {
        MessageBox(nullptr, FormatStrPos(NSResString(SUnableToCreateFolder), {SysErrorMessage(error), path}),
                   QString(), MB_OK | MB_ICONWARNING);
    };
    // "New Folder", "New Folder (2)", ...; then "fldr", "fldr2", ...: a scheme ends at the
    // first failure that is no name in use, with its reason told.
    for (int scheme = 0; scheme < 2; ++scheme)
        for (int n = 1; n <= NSSH_MAX_FOLDER_ATTEMPTS; ++n) {
            QString name;
            if (scheme == 0)
                name = n == 1 ? NSResString(SNewFolder) : NSResString(SNewFolder) + QStringLiteral(" (%1)").arg(n);
            else
                name = n == 1 ? QStringLiteral("fldr") : QStringLiteral("fldr%1").arg(n);
            const QByteArray path = EncodeNativeName(dir + name);
            // The 0777 mode is still narrowed by the process umask.
            if (::mkdir(path.constData(), 0777) == 0) {
                newName = name;
                return true;
            }
            // Only "already exists" moves on to the next name: with "New Folder" and "New Folder
            // (2)" present, "New Folder (3)" is tried next.
            const uint32_t error = Win32ErrorFromErrno(errno);
            if (error != ERROR_ALREADY_EXISTS) {
                warn(error, dir + name);
                // Any other failure is reported and ends this scheme, moving on to the next one.
                break;
            }
        }
    // Reached only when neither scheme made a folder.
    warn(ERROR_ALREADY_EXISTS, NSResString(SNewFolder));
    return false;
}

// ---- shell menus ----

HRESULT NSGetContextMenu(IShellFolder folder, const std::vector<PCItemIDList>& items, QWidget* owner,
                         std::unique_ptr<TContextMenu>& menu)
{
    // Without a folder nothing is asked and menu is left as it was.
    if (!folder)
        return E_INVALIDARG;
    return folder->GetContextMenu(owner, int(items.size()), items.data(), menu);
}

int NSFindVerbOffset(TContextMenu* menu, const QString& verb)
{
    // Searches the first 64 command offsets for the verb, ignoring case, and returns 0 when none
    // matches.
    for (int offset = 0; offset < 64; ++offset) {
        QString name;
        if (SUCCEEDED(menu->GetCommandString(offset, GCS_VERBA, name)) && name.compare(verb, Qt::CaseInsensitive) == 0)
            return offset;
    }
    return 0;
}

HRESULT NSInvokeVerb(TContextMenu* menu, const QString& verb, QWidget* owner)
{
    return menu->InvokeCommand(owner, NSFindVerbOffset(menu, verb));
}

void NSRaiseOnFailure(HRESULT hr)
{
    if (FAILED(hr))
        throw EKorvaneError(HResultMessage(hr));
}

// The menu's own error text, when it has one, is preferred over the generic message for the result
// code.
void NSRaiseCommandFailure(HRESULT hr, const TContextMenu* menu)
{
    if (FAILED(hr) && menu && !menu->ErrorText().isEmpty())
        throw EKorvaneError(menu->ErrorText());
    NSRaiseOnFailure(hr);
}

// A null control gives a null owner.
QWidget* NSOwnerForm(QWidget* control)
{
    return control ? control->window() : nullptr;
}

// Shell commands get ids first to last. Hovering an action looks up its help text at offset id
// minus first, and actions below first, such as the Send To entries, pass an empty hint. menu must
// outlive popup, since the hover handler keeps its pointer.
void NSFillShellMenu(QMenu& popup, TContextMenu* menu, int first, int last, uint32_t flags,
                     std::function<void(const QString&)> hint)
{
    NSRaiseOnFailure(menu->QueryContextMenu(&popup, first, last, flags));
    QObject::connect(&popup, &QMenu::hovered, &popup, [menu, first, hint = std::move(hint)](QAction* a) {
        QString text;
        const int id = a->data().toInt();
        if (id >= first && FAILED(menu->GetCommandString(id - first, GCS_HELPTEXTA, text)))
            text.clear();
        if (hint)
            hint(text);
    });
}

// ---- what the tree and the list share ----

TNSBusyCursor::TNSBusyCursor()
{
    // Qt stacks override cursors, so nested busy cursors restore correctly in reverse order.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TNSBusyCursor::~TNSBusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void TNSChangeState::EndMenuOrDrag()
{
    // The running flag must be cleared first, because RunPending does nothing while it is set.
    m_running = false;
    RunPending();
}

void TNSChangeState::RunPending()
{
    if (m_refreshPending && !m_running) {
        // The flag is cleared before the call, so a refresh that is deferred again sets it anew
        // rather than being lost.
        m_refreshPending = false;
        m_refresh();
    }
}

void TNSRenameEdit::Finish(IShellFolder folder, PCItemIDList item, const QString& name,
                           const std::function<void()>& restore,
                           const std::function<void(PItemIDList)>& renamed)
{
    // An empty or unchanged name renames nothing; the old text is restored and any held refresh is
    // scheduled.
    if (!folder || !item || name.isEmpty() || name == m_name) {
        restore();
        RunPendingAfterEdit();
        return;
    }
    TNSBusyCursor busy;
    // The rename's own change notification is swallowed.
    m_changes.SetIgnoreNext(true);
    PItemIDList newItem = nullptr;
    HRESULT hr;
    {
        // m_reentrancy is counted while SetNameOf runs.
        TNSCounter c(m_reentrancy);
        hr = folder->SetNameOf(NSOwnerForm(m_control), item, name, 0x20, &newItem);
    }
    if (FAILED(hr)) {
        // Nothing was renamed, so the next change is a real one.
        m_changes.SetIgnoreNext(false);
        restore();
        RunPendingAfterEdit();
        // Throws only after the text is restored and the held refresh is queued.
        NSRaiseOnFailure(hr);
        return;
    }
    renamed(newItem);
    RunPendingAfterEdit();
}

void TNSRenameEdit::RunPendingAfterEdit()
{
    // Queued so that the held refresh runs after the current event is handled. Tied to m_control,
    // Qt drops the call if that widget is destroyed first; m_changes must still be alive when it
    // runs.
    QMetaObject::invokeMethod(
        m_control, [&changes = m_changes] { Application->Guard([&] { changes.RunPending(); }); },
        Qt::QueuedConnection);
}

bool NSCreateNewFolderIn(const QString& path, TNSChangeState& changes, QString& newName)
{
    // A virtual folder has no place for one; the program's current folder is never used instead.
    if (path.isEmpty())
        return false;
    // The folder's own creation must not trigger a refresh; the flag is cleared again if nothing
    // was made.
    changes.SetIgnoreNext(true);
    if (!NSShCreateNewFolder(path, newName)) {
        changes.SetIgnoreNext(false);
        return false;
    }
    return true;
}

bool TNSChangeState::Defer(bool editing)
{
    // Returns false, meaning refresh now, unless a menu, drag or edit is running; otherwise the
    // refresh is held.
    if (!m_running && !editing)
        return false;
    m_refreshPending = true;
    return true;
}

void TNSChangeState::StartDelay(QTimer& timer, int delay)
{
    // A running timer due no later than delay is kept: with 100 ms left and a delay of 300 nothing
    // changes, while with 500 ms left it restarts at 300. A burst of changes therefore never
    // pushes a refresh later than delay.
    if (timer.isActive() && timer.remainingTime() <= delay)
        return;
    timer.start(delay);
}

// Returns true when the caller should react now. One ignored change is consumed per
// SetIgnoreNext(true).
bool TNSChangeState::ChangeArrived()
{
    if (m_ignoreNext) {
        m_ignoreNext = false;
        return false;
    }
    // A change during a menu or drag is kept for its end.
    if (m_running) {
        m_refreshPending = true;
        return false;
    }
    return true;
}

void NSRunShellMenu(QWidget* control, TNSChangeState& state, TContextMenu* menu, uint32_t flags,
                    QPoint globalPos, const std::function<void(const QString&)>& hint,
                    const std::function<void()>& rename, TNSSendTo* sendToList,
                    const std::function<void(int)>& sendTo)
{
    QMenu popup(control);
    // Shell commands take ids from 1000 up, leaving 1 to 999 for Send To entries; 0 means nothing
    // was chosen.
    NSFillShellMenu(popup, menu, 1000, 0x7FFF, flags, hint);
    if (auto* submenu = popup.findChild<QMenu*>(QString::fromLatin1(NSSendToMenuName))) {
        // Filled as the menu comes, so that an empty Send To folder shows the entry disabled.
        if (sendToList && sendTo)
            sendToList->FillMenu(submenu);
        else
            submenu->menuAction()->setVisible(false);
    }
    // Changes arriving while the menu is open are held until EndMenuOrDrag.
    state.BeginMenuOrDrag();
    QAction* chosen = popup.exec(globalPos);
    const int id = chosen ? chosen->data().toInt() : 0;
    HRESULT hr = S_OK;
    // A Send To id n targets entry n minus 1 of the list FillMenu built.
    if (id >= 1 && id < 1000) {
        // Send To: the items are copied or handed on elsewhere, which may be the folder shown.
        state.AskRefresh();
        // Ends the menu state even if sendTo throws, so a held refresh is not stuck.
        struct End {
            TNSChangeState& state;
            ~End() { state.EndMenuOrDrag(); }
        } end{state};
        sendTo(id - 1);
        return;
    }
    // Rename is handled by the control's own editor rather than by the shell command.
    if (id == 1000 + verbRename) {
        rename();
    } else if (id >= 1000) {
        hr = menu->InvokeCommand(NSOwnerForm(control), id - 1000);
        state.AskRefresh();
    }
    // Ended before any error is thrown, so a held refresh still runs.
    state.EndMenuOrDrag();
    NSRaiseCommandFailure(hr, menu);
}

// ---- Send To ----

namespace {

// The Send To folder, bound; none where the user has none.
IShellFolder SendToFolder()
{
    // Returns null when the user has no Send To folder or it cannot be bound.
    PItemIDList pidl = nullptr;
    if (FAILED(ShellGetSpecialFolderIdList(csidlSendTo, pidl)))
        return nullptr;
    TPidlHolder hold(pidl);
    IShellFolder folder;
    if (FAILED(TShellFolder::Bind(pidl, folder)))
        return nullptr;
    return folder;
}

} // namespace

const QStringList& TNSSendTo::Refresh()
{
    m_names.clear();
    IShellFolder folder = SendToFolder();
    std::unique_ptr<TEnumIDList> items;
    // Without a folder or items, the list is left empty.
    if (!folder || FAILED(folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items)))
        return m_names;
    for (PItemIDList item = nullptr; items->Next(item) == S_OK;) {
        TPidlHolder hold(item);
        const QByteArray path = folder->ItemPath(item);
        struct stat st;
        // A folder itself is no entry; a link to one is.
        if (path.isEmpty() || ::lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        TShellUIObject target;
        PCItemIDList one[1] = {item};
        // Only items that yield a drop target are listed, since Send uses one.
        if (FAILED(folder->GetUIObjectOf(nullptr, 1, one, IID_IDropTarget, target)))
            continue;
        m_names << DecodeNativeName(path.mid(path.lastIndexOf('/') + 1));
    }
    // Sorted, so a menu index matches a position in m_names.
    std::sort(m_names.begin(), m_names.end(), FileNameLess);
    return m_names;
}

void TNSSendTo::FillMenu(QMenu* submenu)
{
    submenu->clear();
    Refresh();
    const QString folder = ShellGetSpecialFolderPath(csidlSendTo);
    // At most 999 entries, matching the id range NSRunShellMenu leaves for Send To.
    for (int i = 0; i < m_names.size() && i < 999; ++i) {
        QString caption = m_names.at(i);
        // A ".desktop" suffix (8 characters) is hidden from the caption; the icon still uses the
        // full name.
        if (caption.endsWith(QLatin1String(".desktop")))
            caption.chop(8);
        const int icon =
            ShellGetIconIndexFromPath(folder + QLatin1Char('/') + m_names.at(i), SHGFI_SMALLICON);
        QAction* a = submenu->addAction(TSystemImageList::Instance().Icon(icon),
                                        ShowNativeName(EncodeNativeName(caption)));
        // Data is index plus 1, so 0 stays free for no choice.
        a->setData(i + 1);
    }
    submenu->menuAction()->setEnabled(!m_names.isEmpty());
}

void TNSSendTo::Send(int index, const QMimeData* data, QWidget* owner)
{
    // Refreshed only when empty, so index must come from the list the last FillMenu built.
    if (m_names.isEmpty())
        Refresh();
    IShellFolder folder = SendToFolder();
    // Bad input throws via the E_INVALIDARG failure.
    if (!folder || index < 0 || index >= m_names.size() || !data)
        NSRaiseOnFailure(E_INVALIDARG);
    PItemIDList item = nullptr;
    NSRaiseOnFailure(folder->ParseDisplayName(owner, m_names.at(index), item));
    TPidlHolder hold(item);
    TShellUIObject target;
    PCItemIDList one[1] = {item};
    NSRaiseOnFailure(folder->GetUIObjectOf(owner, 1, one, IID_IDropTarget, target));
    QString message;
    // Send To always copies; the target's message, when it gives one, is preferred over the result
    // code.
    const HRESULT hr = target.DropTarget->Drop(data, tmCopy, &message);
    if (FAILED(hr) && !message.isEmpty())
        throw EKorvaneError(message);
    NSRaiseOnFailure(hr);
}

// Afterwards present keeps the items no longer in the folder and found keeps the new ones. With
// present {A, B} and the folder listing {B, C}, present becomes {A} and found {C}. On an
// enumeration failure the error is returned and both lists keep their items.
HRESULT NSMatchFolderItems(IShellFolder folder, QWidget* owner, uint32_t flags, TNSPidlList& present,
                           TNSPidlList& found)
{
    // Matched by the items' bytes: the folder's own order reads each entry's state as it
    // compares, and an entry that comes or goes meanwhile would break the search, so that an
    // item still there would be taken for gone.
    present.Duplicates = dupAccept;
    present.SetSorted(true);
    // Found entries come from the shell's enumerator, so they are freed with the shell allocator.
    found.Allocator = ShellIMalloc();
    std::unique_ptr<TEnumIDList> items;
    const HRESULT hr = folder->EnumObjects(owner, flags, items);
    if (FAILED(hr))
        return hr;
    for (PItemIDList p = nullptr; items->Next(p) == S_OK;)
        found.Add(p);
    // Walking backward keeps unvisited indices stable when Delete(i) removes an entry.
    for (int i = found.Count() - 1; i >= 0; --i) {
        const int k = present.IndexOf(found.PIDL(i));
        if (k >= 0) {
            present.Delete(k);
            found.Delete(i);
        }
    }
    return S_OK;
}

int NSOverlayIndex(uint32_t attributes)
{
    // A shared item's overlay wins over a link's; -1 means no overlay.
    if (attributes & SFGAO_SHARE)
        return 0;
    return attributes & SFGAO_LINK ? 1 : -1;
}

Qt::DropActions DropActionsOfAttributes(uint32_t attributes)
{
    Qt::DropActions actions;
    if (attributes & SFGAO_CANCOPY)
        actions |= Qt::CopyAction;
    if (attributes & SFGAO_CANMOVE)
        actions |= Qt::MoveAction;
    if (attributes & SFGAO_CANLINK)
        actions |= Qt::LinkAction;
    return actions;
}

// Scrolls a view whose drag point is near an edge and returns true when the point has rested in
// one spot long enough to open the item under it.
bool TNSDropAutoscroll::Step(QAbstractScrollArea* view, QPoint point, qint64 nowMs)
{
    // A drag coming in over an edge scrolls only once it stayed there a moment.
    if (m_lastScroll < 0)
        m_lastScroll = nowMs;
    // At most one scroll step per minimum delay; the time is only reset when a step was taken.
    if (nowMs - m_lastScroll >= NSSH_AUTOSCROLL_MINDELAY_MS) {
        const QRect area = view->viewport()->rect();
        const auto step = [&](QScrollBar* bar, int nearStart, int nearEnd) {
            if (nearStart)
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            else if (nearEnd)
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return nearStart || nearEnd;
        };
        const bool h =
            step(view->horizontalScrollBar(), point.x() < area.left() + NSSH_AUTOSCROLL_THRESHOLD_X,
                 point.x() > area.right() - NSSH_AUTOSCROLL_THRESHOLD_X);
        const bool v = step(view->verticalScrollBar(), point.y() < area.top() + NSSH_AUTOSCROLL_THRESHOLD_Y,
                            point.y() > area.bottom() - NSSH_AUTOSCROLL_THRESHOLD_Y);
        if (h || v)
            m_lastScroll = nowMs;
    }
    // Moving more than half the threshold on either axis restarts the hover clock at the new
    // point.
    if (m_hoverStart < 0 || std::abs(point.x() - m_hoverPoint.x()) > NSSH_AUTOOPEN_THRESHOLD_X / 2 ||
        std::abs(point.y() - m_hoverPoint.y()) > NSSH_AUTOOPEN_THRESHOLD_Y / 2) {
        m_hoverPoint = point;
        m_hoverStart = nowMs;
        return false;
    }
    // The rest must last strictly longer than the delay.
    if (nowMs - m_hoverStart <= NSSH_AUTOOPEN_DELAY_MS)
        return false;
    // Re-armed, so opening again needs another full delay at the same spot.
    m_hoverStart = nowMs;
    return true;
}

void TNSDropAutoscroll::Restart()
{
    // -1 marks both clocks as unset for the next drag.
    m_lastScroll = -1;
    m_hoverStart = -1;
}

// Replays the last drag point on a timer, so scrolling and hover-open keep working while the mouse
// is still.
TNSDragOverRepeat::TNSDragOverRepeat(QObject* owner, std::function<void(QPoint)> over)
    : QObject(owner), m_over(std::move(over))
{
    m_timer.setInterval(kNSDragOverRepeatMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_over(m_point); });
}

void TNSDragOverRepeat::Move(QPoint point)
{
    m_point = point;
    // Each real move restarts the interval and is handled at once.
    m_timer.start();
    m_over(point);
}

void TNSDragOverRepeat::Stop()
{
    m_timer.stop();
}

qint64 NSSteadyMs()
{
    // The steady clock is unaffected by changes to the wall clock, so the autoscroll intervals
    // stay correct.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QColor NSDropHighlightColor(const QWidget* control)
{
    // A factor of 160 gives a colour 60% lighter than the highlight.
    return control->palette().brush(QPalette::Highlight).color().lighter(160);
}

// Lists only the allowed actions; the proposed one is bold and is the default, and Cancel carries
// IgnoreAction.
void NSFillDropMenu(QMenu& menu, Qt::DropActions allowed, Qt::DropAction proposed)
{
    const struct {
        Qt::DropAction action;
        int text;
    } choices[] = {
        {Qt::CopyAction, SCopyHereMenu}, {Qt::MoveAction, SMoveHereMenu}, {Qt::LinkAction, SLinkHereMenu}};
    for (const auto& c : choices)
        if (allowed & c.action) {
            QAction* a = menu.addAction(NSResString(c.text));
            a->setData(int(c.action));
            if (c.action == proposed) {
                QFont bold = a->font();
                bold.setBold(true);
                a->setFont(bold);
                menu.setDefaultAction(a);
            }
        }
    menu.addSeparator();
    menu.addAction(NSResString(CancelButtonString))->setData(int(Qt::IgnoreAction));
}

Qt::DropAction NSChooseDropAction(QWidget* control, const QDropEvent* e, const TNSLastDragOver& last)
{
    // Limited to what both the source and the last drag-over allowed.
    const Qt::DropActions allowed = e->possibleActions() & last.Allowed;
    Qt::DropAction proposed = e->proposedAction();
    // A proposal outside that set falls back to copy, then move, then link, else ignore.
    if (!(allowed & proposed))
        proposed =
            allowed & Qt::CopyAction
                ? Qt::CopyAction
                : (allowed & Qt::MoveAction ? Qt::MoveAction
                                            : (allowed & Qt::LinkAction ? Qt::LinkAction : Qt::IgnoreAction));
    // Only a right-button drag asks the user; otherwise the action is taken directly.
    if (!(last.Buttons & Qt::RightButton) || proposed == Qt::IgnoreAction)
        return proposed;
    QMenu menu(control);
    NSFillDropMenu(menu, allowed, proposed);
    // The menu opens at the drop point with the default action under the pointer; closing it
    // without a choice ignores the drop.
    QAction* chosen = menu.exec(control->mapToGlobal(e->position().toPoint()), menu.defaultAction());
    return chosen ? Qt::DropAction(chosen->data().toInt()) : Qt::IgnoreAction;
}

void NSTakeDrop(QWidget* control, QDropEvent* e, const QByteArray& folder, const QList<QByteArray>& paths,
                const TNSLastDragOver& last, const std::function<void()>& refresh)
{
    const Qt::DropAction action = NSChooseDropAction(control, e, last);
    if (action == Qt::IgnoreAction) {
        e->ignore();
        return;
    }
    // The source hears what was made: a move, a link or a copy.
    e->setDropAction(action);
    // Accepted before the transfer, so the source learns the action even if the transfer fails.
    e->accept();
    Application->Guard([&] {
        QString message;
        const HRESULT hr = ShellTransferItems(
            folder, paths, action == Qt::MoveAction ? tmMove : (action == Qt::LinkAction ? tmLink : tmCopy),
            &message);
        // Refreshes even after a failure, before throwing the transfer's message.
        refresh();
        if (FAILED(hr))
            throw EKorvaneError(message);
    });
}
