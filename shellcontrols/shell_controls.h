#pragma once
// What the shell tree and list share: the folder locator, the node data of their items, the
// shell key table, new folders and the shell menus.
#include "shellcontrols/shell_namespace.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QPoint>
#include <QTimer>
#include <Qt>
#include <functional>
#include <memory>

class QAbstractScrollArea;
class QColor;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QWidget;
class TNSCustomShellTree;
class TNSCustomShellList;

// ---- locator ----

class TNSShellLocator {
public:
    enum TNSShellLocator_Which { usePidl, useCSIDL };
    TNSShellLocator() = default;
    ~TNSShellLocator();
    TNSShellLocator(const TNSShellLocator&) = delete;
    TNSShellLocator& operator=(const TNSShellLocator&) = delete;

    // The folder's list (made for a special folder on first use); nil = the desktop.
    PCItemIDList IdList();
    void SetIdList(PCItemIDList pidl);
    TCSIDL CSIDL() const { return m_kind == useCSIDL ? m_csidl : csidlNone; }
    void SetCSIDL(TCSIDL value);
    QString PathName() { return ShellGetPathFromIdList(IdList()); }
    void SetPathName(const QString& path);
    void Clear() { SetIdList(nullptr); }
    bool IsEqual(TNSShellLocator& other);
    void Assign(TNSShellLocator* source);
    void Changed();
    TNSShellLocator_Which Kind() const { return m_kind; }

    // The "Pidl" property as component streaming keeps it; empty when it is not written.
    QByteArray WriteData() const;
    // Reads the property; false, the locator unchanged, for a block that is damaged or whose
    // length runs past its end.
    bool ReadData(const QByteArray& data);

    std::function<void(TNSShellLocator*)> OnChange;

private:
    TNSShellLocator_Which m_kind = usePidl;
    PItemIDList m_pidl = nullptr;
    TCSIDL m_csidl = csidlNone;
};

// ---- details ----

// The detail columns of a folder's items for a list (IShellDetails).
class IShellDetails {
public:
    virtual ~IShellDetails() = default;
    // pidl nil: the column's heading; a failure past the last column the list shows.
    virtual HRESULT GetDetailsOf(PCItemIDList pidl, int column, TShellDetails& details) = 0;
    virtual HRESULT ColumnClick(int column) = 0;
};

// The details of a folder that gives them itself (IShellFolder2): the columns it shows by
// default, up to the first it hides.
class TShellFolder2ToShellDetailsAdapter : public IShellDetails {
public:
    explicit TShellFolder2ToShellDetailsAdapter(IShellFolder folder);
    HRESULT GetDetailsOf(PCItemIDList pidl, int column, TShellDetails& details) override;
    HRESULT ColumnClick(int column) override;

private:
    IShellFolder m_folder;
};

// The details for a folder: an adapter over a folder that has details of its own; nil for one
// without (a list shows its default columns then).
std::shared_ptr<IShellDetails> NSFolderDetails(IShellFolder folder);

// ---- node data ----

class TNSShTreeData {
public:
    explicit TNSShTreeData(TNSCustomShellTree* owner) : m_owner(owner) {}
    ~TNSShTreeData();
    void SetData(TNSShTreeData* parent, PCItemIDList relPidl);
    void SetRelPidl(PCItemIDList pidl);
    void Flush();
    PCItemIDList AbsPidl();
    PCItemIDList RelPidl() const { return m_rel; }
    TNSShTreeData* Parent() const { return m_parent; }
    QString PathName();
    IShellFolder ParentIShf();
    IShellFolder ThisIShf();
    void SetThisIShf(IShellFolder folder) { m_this = std::move(folder); }
    bool Editable();
    bool IsRootDir();

private:
    TNSCustomShellTree* m_owner;
    TNSShTreeData* m_parent = nullptr;
    PItemIDList m_rel = nullptr;
    PItemIDList m_abs = nullptr;
    IShellFolder m_this, m_parentFolder;
};

class TNSShListData {
public:
    explicit TNSShListData(TNSCustomShellList* owner) : m_owner(owner) {}
    ~TNSShListData();
    // Takes the list without copying it.
    void SetData(PItemIDList pidl);
    void Flush();
    PCItemIDList AbsoluteIdList();
    PCItemIDList RelativeIdList() const { return m_rel; }
    // The item's attributes; none when the folder cannot answer.
    uint32_t Attributes();
    bool IsFolder() { return Attributes() & SFGAO_FOLDER; }
    bool IsFileSystem() { return Attributes() & SFGAO_FILESYSTEM; }
    bool Editable() { return Attributes() & SFGAO_CANRENAME; }
    bool IsValid();
    // A link: a symbolic link.
    bool IsLnkShortcut();
    QString DisplayName();
    QString PathName();
    QString Filename();
    QString Size();
    QString FileType();
    QString Modified();
    QString GetColText(int column);

private:
    void loadExtra();
    TNSCustomShellList* m_owner;
    PItemIDList m_abs = nullptr;
    PItemIDList m_rel = nullptr;
    QString m_displayName;
    bool m_extraLoaded = false;
    QString m_size, m_type, m_modified;
    QStringList m_details; // the folder's detail texts by column, null until read
};

// ---- key table ----

using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

QString ShortCutToText(TShortCut shortcut);
TShortCut TextToShortCut(const QString& text);
// The shortcut of a pressed key (virtual-key code and modifiers); 0 for keys without one.
TShortCut ShortCutOfKey(const QKeyEvent* e);

enum TShellKey { skSelectAll, skDelete, skCopy, skCut, skPaste, skRefresh, skEdit, skCount };
// The table, filled from the key strings on first use.
TShortCut ShellKey(TShellKey key);

// ---- new folder ----

constexpr int NSSH_MAX_FOLDER_ATTEMPTS = 50;
// A new folder "New Folder", "New Folder (2)", ..., else "fldr", "fldr2", ... in directory ("":
// the current folder). Each naming scheme that fails for another reason than a name in use
// warns with the system's text, and a last warning says no name was free.
bool NSShCreateNewFolder(const QString& directory, QString& newName);

// ---- shell menus ----

HRESULT NSGetContextMenu(IShellFolder folder, const std::vector<PCItemIDList>& items, QWidget* owner,
                         std::unique_ptr<TContextMenu>& menu);
int NSFindVerbOffset(TContextMenu* menu, const QString& verb);
HRESULT NSInvokeVerb(TContextMenu* menu, const QString& verb, QWidget* owner);
// Raises the system's text for a failed result.
void NSRaiseOnFailure(HRESULT hr);
// Raises a failed command of a shell menu, with the menu's text when it names what failed.
void NSRaiseCommandFailure(HRESULT hr, const TContextMenu* menu);
// The top-level window of a control.
QWidget* NSOwnerForm(QWidget* control);
// Fills popup with the shell menu's items; hint receives the help text of the item under the
// mouse (empty for the control's own items).
void NSFillShellMenu(QMenu& popup, TContextMenu* menu, int first, int last, uint32_t flags,
                     std::function<void(const QString&)> hint);

// ---- what the tree and the list share ----

// Sets one end of the link between two controls (tree, list and combo): the old partner lets
// go of self, the new one is linked back. A partner that refuses (a combo holds one link at a
// time) leaves no link. Freed, a partner is forgotten by the guarded pointer. True when a new
// partner was linked.
template <class Partner, class Self>
bool NSRelink(QPointer<Partner>& link, Partner* partner, Self* self, Self* (Partner::*back)() const,
              void (Partner::*setBack)(Self*))
{
    if (link == partner)
        return false;
    Partner* old = link;
    link = partner;
    if (old && (old->*back)() == self)
        (old->*setBack)(nullptr);
    if (!partner)
        return false;
    (partner->*setBack)(self);
    if ((partner->*back)() != self) {
        link = nullptr;
        return false;
    }
    return true;
}

// The hourglass while a control works; the cursor before comes back however the work ends.
class TNSBusyCursor {
public:
    TNSBusyCursor();
    ~TNSBusyCursor();
    TNSBusyCursor(const TNSBusyCursor&) = delete;
    TNSBusyCursor& operator=(const TNSBusyCursor&) = delete;
};

// Raises a re-entrancy counter for a scope.
class TNSCounter {
public:
    explicit TNSCounter(int& count) : m_count(count) { ++m_count; }
    ~TNSCounter() { --m_count; }
    TNSCounter(const TNSCounter&) = delete;
    TNSCounter& operator=(const TNSCounter&) = delete;

private:
    int& m_count;
};

// The drive information stays as it is while a control refreshes after a drive came or went.
class TNSDriveInfoCacheLock {
public:
    TNSDriveInfoCacheLock() { LockFlushDriveInfoCache(); }
    ~TNSDriveInfoCacheLock() { UnlockFlushDriveInfoCache(); }
    TNSDriveInfoCacheLock(const TNSDriveInfoCacheLock&) = delete;
    TNSDriveInfoCacheLock& operator=(const TNSDriveInfoCacheLock&) = delete;
};

// What the tree and the list keep about changes of their folders while a shell menu or a drag
// runs: fills and refreshes asked for meanwhile wait for its end, and the change message the
// control's own rename or new folder causes is no refresh of its own.
class TNSChangeState {
public:
    explicit TNSChangeState(std::function<void()> refresh) : m_refresh(std::move(refresh)) {}
    bool MenuOrDragRunning() const { return m_running; }
    bool RefreshPending() const { return m_refreshPending; }
    bool IgnoreNextNotification() const { return m_ignoreNext; }
    void SetIgnoreNext(bool ignore) { m_ignoreNext = ignore; }
    void BeginMenuOrDrag() { m_running = true; }
    // Ends the menu or drag and runs the refresh asked for meanwhile.
    void EndMenuOrDrag();
    // Runs the refresh asked for meanwhile (an edit that kept it has ended).
    void RunPending();
    // True (the refresh kept for later) while a menu or drag runs or a caption is edited.
    bool Defer(bool editing);
    void AskRefresh() { m_refreshPending = true; }
    // A fill or refresh under way reads everything anew: nothing waits any more.
    void RefreshDone() { m_refreshPending = false; }
    // A change message: true when the control is to refresh after its delay.
    bool ChangeArrived();
    // Starts the delay before the refresh. A refresh already waiting keeps its time (or comes
    // sooner), so a folder that keeps changing is still refreshed.
    static void StartDelay(QTimer& timer, int delay);

private:
    std::function<void()> m_refresh;
    bool m_running = false;
    bool m_refreshPending = false;
    bool m_ignoreNext = false;
};

// The in-place rename of a tree's node or a list's item, one rule for both: the caption the
// edit started from and the name it showed; once the edit ends, the item is renamed through its
// folder with the control's re-entrancy counter raised, and the change message this causes is
// no refresh of its own. What waited for the edit runs once the editor has closed.
class TNSRenameEdit {
public:
    TNSRenameEdit(QWidget* control, TNSChangeState& changes, int& reentrancy)
        : m_control(control), m_changes(changes), m_reentrancy(reentrancy)
    {
    }
    void Begin(const QString& caption, const QString& name)
    {
        m_caption = caption;
        m_name = name;
    }
    const QString& Caption() const { return m_caption; }
    // The edit ended with name (OnEdited had its say) for the item of folder (none: no shell
    // item). An empty or unchanged name renames nothing and restore puts the caption back, as
    // does a failure, which is then raised. Renamed, the item's new list goes to renamed.
    void Finish(IShellFolder folder, PCItemIDList item, const QString& name,
                const std::function<void()>& restore, const std::function<void(PItemIDList)>& renamed);
    // The editor is still open while its text is taken: what waited for it runs once it closed.
    void RunPendingAfterEdit();

private:
    QWidget* m_control;
    TNSChangeState& m_changes;
    int& m_reentrancy;
    QString m_caption, m_name;
};

// A new folder in path for a control (none for a place that has no path): the change message
// it causes is no refresh of its own. False when none was made.
bool NSCreateNewFolderIn(const QString& path, TNSChangeState& changes, QString& newName);

// The Send To entries of a control's shell menus: what the user's Send To folder (csidlSendTo,
// "SendTo" in the program's folder of the user's data) holds that takes a drop (links to
// folders, desktop launchers), neither hidden nor a folder itself, read anew each time the
// shell menu comes. Items sent to an entry are dropped on it as a copy: copied into the folder a
// link names, handed to a launcher's program.
class TNSSendTo {
public:
    // Reads the entries anew, sorted as listings are.
    const QStringList& Refresh();
    const QStringList& Names() const { return m_names; }
    // Fills the shell menu's Send To submenu: its place holder goes, entry i gets the id i + 1
    // (Send To ids stay below 1000) with its icon and its name, a launcher's without
    // ".desktop". An empty folder leaves the submenu disabled.
    void FillMenu(QMenu* submenu);
    // Drops data on the entry of that index (read on first use); failures raised.
    void Send(int index, const QMimeData* data, QWidget* owner);

private:
    QStringList m_names;
};

// Shows a shell menu at a point on the screen and runs the command chosen; rename starts the
// control's own editing, a Send To entry (its index) goes to sendTo. The state holds fills and
// refreshes while the menu is up, and a refresh follows a command.
void NSRunShellMenu(QWidget* control, TNSChangeState& state, TContextMenu* menu, uint32_t flags,
                    QPoint globalPos, const std::function<void(const QString&)>& hint,
                    const std::function<void()>& rename, TNSSendTo* sendToList = nullptr,
                    const std::function<void(int)>& sendTo = nullptr);

// Matches what a control shows with what its folder lists now. present holds the shown items'
// lists, each with its node or item as object; found receives the folder's items. What both
// hold leaves both: present keeps what vanished, found what is new. The folder's failure is
// returned, with found empty.
HRESULT NSMatchFolderItems(IShellFolder folder, QWidget* owner, uint32_t flags, TNSPidlList& present,
                           TNSPidlList& found);

// The drop effects that the copy, move and link attributes grant.
Qt::DropActions DropActionsOfAttributes(uint32_t attributes);
// The overlay an item with these attributes shows (TNSOverlayRole): a share's before a link's,
// -1 for none.
int NSOverlayIndex(uint32_t attributes);
// The background of the item a drop would go into.
QColor NSDropHighlightColor(const QWidget* control);
// A drag held over a tree or a list: near an edge the view scrolls a line towards it, at most
// every NSSH_AUTOSCROLL_MINDELAY_MS (the first time that long after the drag came); a mouse that rests inside the hover rectangle (the
// NSSH_AUTOOPEN_THRESHOLD sides around where it came to rest) for longer than
// NSSH_AUTOOPEN_DELAY_MS opens what lies under it. The system has no hover time or rectangle
// of its own to put in their place (README.md names it).
constexpr int NSSH_AUTOSCROLL_THRESHOLD_X = 26;
constexpr int NSSH_AUTOSCROLL_THRESHOLD_Y = 20;
constexpr int NSSH_AUTOSCROLL_MINDELAY_MS = 100;
constexpr int NSSH_AUTOOPEN_DELAY_MS = 400;
constexpr int NSSH_AUTOOPEN_THRESHOLD_X = 2;
constexpr int NSSH_AUTOOPEN_THRESHOLD_Y = 2;

// The auto-scroll and hover-open bookkeeping of a drag over a view.
class TNSDropAutoscroll {
public:
    // The drag over point (viewport coordinates) at nowMs: scrolls when it is time, and true when
    // the mouse has rested long enough (the hover then starts again).
    bool Step(QAbstractScrollArea* view, QPoint point, qint64 nowMs);
    // A new drag: nothing scrolled yet, no hover.
    void Restart();

private:
    qint64 m_lastScroll = -1;
    QPoint m_hoverPoint;
    qint64 m_hoverStart = -1;
};

// A drag over a view goes on telling the view where it is while the mouse rests, as the
// system's drag loop does, so that a view scrolls and opens without the mouse moving. Over runs
// at every move and then every kNSDragOverRepeatMs until the drag leaves or drops.
class TNSDragOverRepeat : public QObject {
public:
    static constexpr int kNSDragOverRepeatMs = 50;
    TNSDragOverRepeat(QObject* owner, std::function<void(QPoint)> over);
    void Move(QPoint point);
    void Stop();

private:
    std::function<void(QPoint)> m_over;
    QPoint m_point;
    QTimer m_timer;
};
// Milliseconds of a steady clock, for the drag's bookkeeping.
qint64 NSSteadyMs();

// What a drag's last move over a control found: its mouse buttons (at the drop they are up
// already) and what the place under the mouse takes.
struct TNSLastDragOver {
    Qt::MouseButtons Buttons = Qt::NoButton;
    Qt::DropActions Allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
};
// What a drop makes of the items: the proposed action where the drag and the place allow it
// (Ctrl and Shift together ask for a link), else a copy, a move or a link in that order. A right-button drag
// asks with a menu (copy, move or link here, or cancel); IgnoreAction when it is cancelled.
// The menu a drop with the right button asks from: the actions allowed, the proposed one bold
// and default, and Cancel.
void NSFillDropMenu(QMenu& menu, Qt::DropActions allowed, Qt::DropAction proposed);
Qt::DropAction NSChooseDropAction(QWidget* control, const QDropEvent* e, const TNSLastDragOver& last);
// Takes dropped files into folder: copied, moved or linked as NSChooseDropAction says, and the
// source told what was made. refresh runs also after a failed transfer, before its error is
// raised.
void NSTakeDrop(QWidget* control, QDropEvent* e, const QByteArray& folder, const QList<QByteArray>& paths,
                const TNSLastDragOver& last, const std::function<void()>& refresh);
