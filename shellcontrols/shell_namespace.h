#pragma once
// The shell namespace of a Linux desktop. The empty list is the Desktop, which holds Home,
// Computer (the mounted drives), Trash and the desktop folder's own entries. An item is
// cb | kind byte | raw name bytes; names are the file system's bytes, never re-encoded.
#include "shellcontrols/desktop_launcher.h"
#include "shellcontrols/shell_utils.h"

#include <QDateTime>
#include <QIcon>
#include <QMap>
#include <QStandardPaths>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;
class QWidget;

enum TItemKind : uint8_t {
    ikHome = 'H',       // the user's home folder, under the Desktop
    ikComputer = 'C',   // the drives, under the Desktop
    ikTrash = 'T',      // the desktop's trash, under the Desktop
    ikDrive = 'D',      // a mount point (the name is its path), under Computer
    ikEntry = 'F',      // a file or folder of a file-system folder
    ikTrashItem = 'R',  // a file in the trash's "files" folder
};

// Item attributes (SFGAO).
constexpr uint32_t SFGAO_CANCOPY = 0x1;
constexpr uint32_t SFGAO_CANMOVE = 0x2;
constexpr uint32_t SFGAO_CANLINK = 0x4;
constexpr uint32_t SFGAO_CANRENAME = 0x10;
constexpr uint32_t SFGAO_CANDELETE = 0x20;
constexpr uint32_t SFGAO_HASPROPSHEET = 0x40;
constexpr uint32_t SFGAO_DROPTARGET = 0x100;
constexpr uint32_t SFGAO_LINK = 0x10000;
constexpr uint32_t SFGAO_SHARE = 0x20000;
constexpr uint32_t SFGAO_READONLY = 0x40000;
constexpr uint32_t SFGAO_GHOSTED = 0x80000;
constexpr uint32_t SFGAO_VALIDATE = 0x1000000;
constexpr uint32_t SFGAO_REMOVABLE = 0x2000000;
constexpr uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr uint32_t SFGAO_FOLDER = 0x20000000;
constexpr uint32_t SFGAO_FILESYSTEM = 0x40000000;
constexpr uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

// Enumeration flags (SHCONTF).
constexpr uint32_t SHCONTF_FOLDERS = 0x20;
constexpr uint32_t SHCONTF_NONFOLDERS = 0x40;
constexpr uint32_t SHCONTF_INCLUDEHIDDEN = 0x80;

// Drive types.
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;

struct TShellDrive {
    QByteArray MountPoint;
    QString FsType;
    int Type = DRIVE_FIXED;
};

// The drives Computer lists: "/" and the removable, optical, network and user mounts of the
// mount table, in the table's order.
std::vector<TShellDrive> ShellDrives();
// Mount-table lines in the kernel's "mountinfo" layout, parsed.
std::vector<TShellDrive> ParseMountTable(const QByteArray& text);
int ShellDriveType(const QByteArray& path);
// The same from a drive list already read.
int ShellDriveType(const QByteArray& path, const std::vector<TShellDrive>& drives);
// Whether a folder lies on a network mount (nfs, cifs, sshfs and the like, as the mount table
// has them), its links followed: no change notice comes from there.
bool IsFolderNetworkShare(const QByteArray& path);

// Where the Desktop's entries and the trash live.
QByteArray DesktopDirectory();   // "" when the desktop has no folder of its own
QByteArray HomeDirectory();
QByteArray TrashDirectory();     // $XDG_DATA_HOME/Trash
QByteArray ConfigHomeDirectory(); // $XDG_CONFIG_HOME, else ~/.config
QByteArray DataHomeDirectory();   // $XDG_DATA_HOME, else ~/.local/share
// A place of the user's folders (user-dirs.dirs: desktop, pictures, templates); "" when it is
// switched off (set to the home folder) or is no folder.
QByteArray UserDirectory(QStandardPaths::StandardLocation location);
bool IsWritableFolder(const QByteArray& path);

// One item of a list: its kind and its raw name, nil kind (0) for a damaged item.
struct TItemView {
    uint8_t Kind = 0;
    QByteArray Name;
};
TItemView ViewItem(PCItemIDList item);
// A one-item list (shell allocator).
PItemIDList MakeItem(uint8_t kind, const QByteArray& name);

class TEnumIDList {
public:
    TEnumIDList();
    ~TEnumIDList();
    TEnumIDList(const TEnumIDList&) = delete;
    TEnumIDList& operator=(const TEnumIDList&) = delete;

    // S_OK with the next item (the caller frees it), S_FALSE at the end, or the error met. The
    // first call reads whatever of the folder ReadAhead has not read yet.
    HRESULT Next(PItemIDList& item);
    // Reads up to count more entries of the folder, so that a large one is read over several
    // turns of the event loop; true once the whole listing is read (and in its order).
    bool ReadAhead(size_t count);

private:
    friend class TShellFolder;
    struct TReading; // a folder opened and not yet read to its end
    std::vector<std::pair<uint8_t, QByteArray>> m_items;
    std::unique_ptr<TReading> m_reading;
    size_t m_next = 0;
    HRESULT m_end = S_FALSE;
};

class TContextMenu;
class TShellDropTarget;

enum TTransferMode { tmCopy, tmMove, tmLink };

// The objects GetUIObjectOf hands out for items of a folder, one per interface asked.
enum TShellIID { IID_IContextMenu, IID_IDataObject, IID_IDropTarget };
struct TShellUIObject {
    std::unique_ptr<TContextMenu> ContextMenu;
    std::unique_ptr<QMimeData> DataObject;
    std::unique_ptr<TShellDropTarget> DropTarget;
    TShellUIObject();
    ~TShellUIObject();
    TShellUIObject(TShellUIObject&&) noexcept;
    TShellUIObject& operator=(TShellUIObject&&) noexcept;
};

// The texts of an item's columns as the lists show them: a file's size in kilobytes rounded up
// ("%sKB"), a time as the locale's short date and time, a file's type name.
QString ShellSizeText(qint64 bytes);
QString ShellDateText(const QDateTime& time);
QString ShellTypeText(const QByteArray& path, bool folder);

// One column's details of an item, or its heading (SHELLDETAILS): the alignment, the width in
// average characters and the text.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
struct TShellDetails {
    int fmt = LVCFMT_LEFT;
    int cxChar = 0;
    QString str;
};
constexpr uint32_t SHCOLSTATE_ONBYDEFAULT = 0x10;

// What ordering an item needs, read once: sorting compares these, never the file system.
struct TItemSortKey {
    uint8_t Kind = 0;
    bool Known = false; // the item could be read
    bool Folder = false;
    qint64 Size = 0;
    qint64 Time = 0;
    QString Folded;  // the name case-folded, for the natural order
    QString Suffix;  // the extension case-folded
    QByteArray Name; // the raw bytes, the last word
    QString Location;   // a trash item's original folder, case-folded
    qint64 Deleted = 0; // a trash item's deletion time
};
// Negative, 0 or positive: folders first, then by the column (0 name, 1 size, 2 type, 3 date;
// for the trash's items its own columns: 0 name, 1 original location, 2 date deleted, 3 size,
// 4 type, 5 date), then by name.
int CompareSortKeys(const TItemSortKey& a, const TItemSortKey& b, int column);

// A folder of the namespace, bound to its absolute list.
class TShellFolder : public std::enable_shared_from_this<TShellFolder> {
public:
    // The folder of an absolute list; nil when the list names no folder.
    static HRESULT Bind(PCItemIDList absolute, IShellFolder& folder);

    HRESULT EnumObjects(QWidget* owner, uint32_t flags, std::unique_ptr<TEnumIDList>& items);
    // attributes: in, the bits asked; out, those every item has.
    HRESULT GetAttributesOf(int count, const PCItemIDList* items, uint32_t& attributes);
    // Low 16 bits of the result: negative, 0 or positive. Column 0 name, 1 size, 2 type, 3 date.
    HRESULT CompareIDs(intptr_t column, PCItemIDList first, PCItemIDList second);
    // The key of an item's first element (one stat of the file system).
    // column: the detail column the key is for, -1 for all (a trash item's info file is read
    // only for the columns that show it).
    TItemSortKey SortKeyOf(PCItemIDList item, int column = -1) const;
    HRESULT GetDisplayNameOf(PCItemIDList item, uint32_t flags, QString& name);
    // Renames without overwriting; newItem receives the item's new list.
    HRESULT SetNameOf(QWidget* owner, PCItemIDList item, const QString& name, uint32_t flags,
                      PItemIDList* newItem);
    HRESULT BindToObject(PCItemIDList relative, IShellFolder& folder);
    // The detail columns of a folder that has its own (IShellFolder2): the trash's, with its
    // items' original location and deletion date. item nil: the column's heading. E_NOTIMPL
    // for a folder without them, E_INVALIDARG past the last column.
    HRESULT GetDetailsOf(PCItemIDList item, int column, TShellDetails& details);
    // Whether a column shows by default (SHCOLSTATE_ONBYDEFAULT).
    HRESULT GetDefaultColumnState(int column, uint32_t& state);
    // On the Desktop an absolute path (or "computer:///", "trash:///"); elsewhere a name.
    HRESULT ParseDisplayName(QWidget* owner, const QString& name, PItemIDList& item);
    HRESULT GetContextMenu(QWidget* owner, int count, const PCItemIDList* items,
                           std::unique_ptr<TContextMenu>& menu);
    // The context menu of the items, their drag data (as MakeShellItemsData), or the drop
    // target of one item that is a folder taking new items (E_NOINTERFACE for any other).
    HRESULT GetUIObjectOf(QWidget* owner, int count, const PCItemIDList* items, TShellIID iid,
                          TShellUIObject& object);

    PCItemIDList AbsoluteIdList() const { return reinterpret_cast<PCItemIDList>(m_absolute.constData()); }
    QByteArray NativePath() const { return m_path; }
    // The file-system path of an item of this folder; "" for a virtual one.
    QByteArray ItemPath(PCItemIDList item) const;
    uint8_t Kind() const { return m_kind; }

private:
    uint32_t attributesOf(const TItemView& item) const;
    uint8_t m_kind = 0;      // 0 Desktop, else the kind of its last item
    QByteArray m_absolute;   // the list with its terminator
    QByteArray m_path;       // native path, "" for a virtual folder
};

// The name the item menus give their Send To submenu; the control that shows the menu fills it.
extern const char* const NSSendToMenuName;

// Verbs of the item menus, by their command offset from the first id.
enum TShellVerb {
    verbOpen = 0,
    verbCut = 1,
    verbCopy = 2,
    verbPaste = 3,
    verbDelete = 4,
    verbLink = 5,
    verbRename = 18,
    verbSendTo = 19, // the Send To submenu itself
};

constexpr uint32_t CMF_NORMAL = 0;
constexpr uint32_t CMF_EXPLORE = 0x4;
constexpr uint32_t CMF_CANRENAME = 0x10;
constexpr uint32_t GCS_VERBA = 0;
constexpr uint32_t GCS_HELPTEXTA = 1;

// The context menu of some items of one folder (or of a folder itself).
class TContextMenu {
public:
    TContextMenu(IShellFolder folder, std::vector<QByteArray> items);
    // Adds the verbs' items to menu with ids first + offset; the default item comes first.
    HRESULT QueryContextMenu(QMenu* menu, int first, int last, uint32_t flags);
    HRESULT GetCommandString(int offset, uint32_t type, QString& text) const;
    HRESULT InvokeCommand(QWidget* owner, int offset);
    // The message of the last command's failure when it names what failed; "" otherwise.
    QString ErrorText() const { return m_errorText; }
    // The offset of the default verb (open), -1 when there is none.
    int DefaultCommand() const;

private:
    HRESULT cutOrCopy(bool cut);
    HRESULT paste(QWidget* owner);
    HRESULT toTrash();
    HRESULT open();
    HRESULT link();
    QByteArray targetFolder() const;
    IShellFolder m_folder;
    std::vector<QByteArray> m_items;   // lists relative to m_folder; none = the folder itself
    QString m_errorText;
};

// What takes the items a drop brings: a folder, or a desktop launcher (a Send To entry's).
class TShellDropTarget {
public:
    explicit TShellDropTarget(QByteArray folder) : m_folder(std::move(folder)) {}
    TShellDropTarget(QByteArray launcherFile, TDesktopLauncher launcher)
        : m_launcherFile(std::move(launcherFile)), m_launcher(std::move(launcher))
    {
    }
    // The folder; empty for a launcher.
    QByteArray Folder() const { return m_folder; }
    // Copies, moves or links the files the data carries into the folder (ShellTransferItems); a
    // launcher starts its program with them.
    HRESULT Drop(const QMimeData* data, TTransferMode mode, QString* message = nullptr);

private:
    QByteArray m_folder;
    QByteArray m_launcherFile;
    std::optional<TDesktopLauncher> m_launcher;
};

// The clipboard and drag data of items: "Shell IDList Array" and text/uri-list (every path
// whole), plus how a paste should treat them.
QMimeData* MakeShellItemsData(PCItemIDList parent, const std::vector<PCItemIDList>& items, bool cut);
// The local paths a drop or paste carries: from text/uri-list, else from a checked
// "Shell IDList Array" block; cut tells whether they are to be moved.
QList<QByteArray> ShellItemsPaths(const QMimeData* data, bool* cut = nullptr);
extern const char* const ShellIdListMimeType;
// Copies, moves or links (symbolic links to the sources) files and folders into a folder; a
// name in use gives the new item the next free "name (n)". Copies are made of folders, regular
// files and links (as links); FIFOs, sockets and devices are never opened, the rest goes on
// and the first of them is reported. message receives the failure's text, naming the item.
HRESULT ShellTransferItems(const QByteArray& targetDir, const QList<QByteArray>& sources, TTransferMode mode,
                           QString* message = nullptr);

// The process-wide system image list: icons from the icon theme, Qt's standard icons where the
// theme has none. Index 0 is a plain document.
class TSystemImageList {
public:
    static TSystemImageList& Instance();
    int IndexOfName(const QString& iconName, int standardFallback);
    QIcon Icon(int index) const;
    int Count() const { return int(m_icons.size()); }
    // The overlay images drawn over an item's icon: 0 a shared folder, 1 a link; a null icon
    // for any other index.
    QIcon OverlayIcon(int overlayIndex);
    TNSShellIconSize Size = ptsizSmall;

private:
    TSystemImageList();
    std::vector<QIcon> m_icons;
    QMap<QString, int> m_byName;
    QIcon m_overlays[2];
};
