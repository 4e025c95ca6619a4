/*
 * Shows the items of one shell folder in a list view. Folder, a locator, names the folder; when it
 * changes, linked tree or combo partners move and the list fills. FillItems enumerates the folder
 * through FillList and FillStep: in one pass for a small folder, or in timed slices driven by
 * m_fillTimer for a big one, with progress kept in m_fill. RefreshItems instead matches what is
 * shown against a fresh listing. Change messages from the watcher start m_timer, whose expiry
 * refreshes, and m_changes holds fills and refreshes back while a shell menu, drag or rename runs.
 * Each TShellListItem takes its caption, icon and sort key from its TNSShListData and the list's
 * current folder.
 */
#include "shellcontrols/shell_list.h"

#include "lang/string_ids.h"
#include "platform/application.h"
#include "platform/byte_order.h"
#include "platform/cursors.h"
#include "platform/message_box.h"
#include "platform/nested_loop.h"
#include "platform/registry.h"
#include "platform/window_message.h"
#include "shellcontrols/image_combo.h"
#include "shellcontrols/shell_list_testing.h"
#include "shellcontrols/shell_tree.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <dirent.h>
#include <limits>

namespace {

// Casts only when the item's type tag marks it as a shell item; any other item, and null, give
// null, so callers may pass any QListWidgetItem.
TShellListItem* AsItem(QListWidgetItem* item)
{
    return item && item->type() == TShellListItem::Type ? static_cast<TShellListItem*>(item) : nullptr;
}

// The const twin of the cast above, with the same rule.
const TShellListItem* AsItem(const QListWidgetItem* item)
{
    return item && item->type() == TShellListItem::Type ? static_cast<const TShellListItem*>(item) : nullptr;
}

} // namespace

// ---- items ----

QVariant TShellListItem::data(int role) const
{
    // Editing asks the list's current folder each time for the in-folder parsing name; with no
    // owner, no folder or a failed query, it falls back to the cached caption below.
    if (Data && role == Qt::EditRole) {
        // The name as its bytes are: the shown one turns bytes that are no UTF-8 into
        // lookalikes, and an edit of it would rename the item to those.
        QString name;
        if (IShellFolder folder = Owner ? Owner->CurrentFolder() : IShellFolder();
            folder && SUCCEEDED(folder->GetDisplayNameOf(Data->RelativeIdList(),
                                                         SHGDN_INFOLDER | SHGDN_FORPARSING, name)))
            return name;
    }
    if (Data && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        // The caption is kept once read, so every reader (a drag of all items included) sees it.
        const QVariant text = QListWidgetItem::data(role);
        // An empty stored caption counts as not yet read.
        if (!text.toString().isEmpty())
            return text;
        const QString name = Data->DisplayName();
        // Written through the base class from a const method, so later reads of the display and
        // edit roles find the same text without asking the data again.
        const_cast<TShellListItem*>(this)->QListWidgetItem::setData(Qt::DisplayRole, name);
        return name;
    }
    if (Data && role == Qt::DecorationRole) {
        auto* self = const_cast<TShellListItem*>(this);
        // The owner's OnGetImageIndex may set ImageIndex before it is checked.
        if (Owner)
            Owner->GetImageIndex(self);
        // Index 0 and below is no image of the item's own: the system's icon of the item.
        if (ImageIndex >= 1)
            return TSystemImageList::Instance().Icon(ImageIndex);
        // m_icon caches the system icon index, and negative means not yet asked, so the shell is
        // queried at most once per item after a successful lookup.
        if (m_icon < 0)
            m_icon = ShellGetIconIndex(Data->AbsoluteIdList(), SHGFI_SMALLICON);
        return TSystemImageList::Instance().Icon(m_icon);
    }
    return QListWidgetItem::data(role);
}

// Items of another type, or an item without an owner, fall back to text order; otherwise the
// owner's CompareItems decides, and it calls every pair equal while sorting is off.
bool TShellListItem::operator<(const QListWidgetItem& other) const
{
    const TShellListItem* o = AsItem(&other);
    if (!Owner || !o)
        return QListWidgetItem::operator<(other);
    return Owner->CompareItems(this, o) < 0;
}

// ---- list ----

TNSCustomShellList::TNSCustomShellList(QWidget* parent)
    : TNSCustomListView(parent),
      m_options(ListOption(ptsloAutoFill) | ListOption(ptsloNonFilesystemAncestors) |
                ListOption(ptsloDefaultKeyHandling) | ListOption(ptsloContextMenus) | ListOption(ptsloDynamicRefresh) |
                ListOption(ptsloOleDrag) | ListOption(ptsloOleDrop) | ListOption(ptsloFolderContextMenu) |
                ListOption(ptsloShowHidden))
{
    // A change of Folder moves linked partners and refills, as HandleOnFolderChanged decides; like
    // every event-driven entry here it runs inside Application->Guard.
    Folder.OnChange = [this](TNSShellLocator*) { Application->Guard([&] { HandleOnFolderChanged(); }); };
    // m_timer is the one-shot delay between a change message and its refresh; m_fillTimer stays
    // repeating and drives the slices of a big fill until the fill stops it.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { Application->Guard([&] { TimerElapsed(); }); });
    connect(&m_fillTimer, &QTimer::timeout, this,
            [this] { Application->Guard([&] { FillTimerElapsed(); }); });
    // A big folder's names are laid out a batch at a time too.
    setLayoutMode(QListView::Batched);
    // Items are laid out 500 at a time, which matches the batched mode set just above.
    setBatchSize(500);
    // No mouse or key trigger opens the editor; only StartEditing does, after making the item
    // editable and recording it as m_editItem.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every itemChanged arrives here, but only the change of the item under edit ends an edit;
    // caption caching, highlight and flag changes of other items are ignored.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item == m_editItem)
            Application->Guard([&] { itemEdited(item); });
    });
    // Drive arrivals and removals reach DeviceChangeDetected; the destructor removes this
    // listener.
    m_deviceListener = NSDeviceChangeHandler()->Add(
        [this](QObject* sender, unsigned, uintptr_t wParam) { DeviceChangeDetected(sender, wParam); });
    setDragEnabled(true);
    // A drag held over the list scrolls it by the same rule as the tree, not the view's.
    setAutoScrollMargin(0);
    // The repeater calls Step on each move and again while the mouse rests, so autoscroll and
    // hover-open work without motion.
    m_dragOver = new TNSDragOverRepeat(this, [this](QPoint p) { m_autoscroll.Step(this, p, NSSteadyMs()); });
    // Drops are accepted only with ptsloOleDrop, on both the widget and its viewport; SetOptions
    // keeps both in step.
    setAcceptDrops(HasOption(ptsloOleDrop));
    viewport()->setAcceptDrops(HasOption(ptsloOleDrop));
    // The first fill is posted rather than run, so properties set after construction (Folder,
    // options, filter) are already in place; AM_DEFERREDFILL fills only if nothing has filled
    // meanwhile.
    PostMessage(this, AM_DEFERREDFILL, 0, 0);
}

TNSCustomShellList::~TNSCustomShellList()
{
    // The partners hear of it first, so that none calls on a list half gone.
    if (m_tree && m_tree->ShellList() == this)
        m_tree->SetShellList(nullptr);
    if (m_combo && m_combo->ShellList() == this)
        m_combo->SetShellList(nullptr);
    // The device listener goes before any member it calls into.
    NSDeviceChangeHandler()->Remove(m_deviceListener);
    // Column widths are saved to the process-wide memory so that the next list can take them.
    rememberColumnWidths();
    // The watcher and any fill in progress are released before the items; TFill's destructor frees
    // the items it made but had not yet inserted.
    m_watcher.reset();
    m_fill.reset();
    // The counter is raised and never lowered: HandleOnFolderChanged does nothing while it is
    // above zero, so nothing that runs during the clear starts a fill.
    ++m_reentrancy;
    clearItems();
}

void TNSCustomShellList::SetOptions(TNSShellListOptions options)
{
    const TNSShellListOptions old = m_options;
    m_options = options;
    // XOR of old and new gives the options that flipped. For example, old with ptsloDynamicRefresh
    // and new without sets that bit, HasOption is false, and the watcher's handles close.
    if ((old ^ options) & ListOption(ptsloDynamicRefresh)) {
        if (HasOption(ptsloDynamicRefresh))
            InstallChangeHandler();
        else if (m_watcher)
            m_watcher->CloseAllHandles();
    }
    // Both options change what the enumeration admits, so the shown items are matched anew against
    // the folder.
    if ((old ^ options) & (ListOption(ptsloHideFoldersWhenLinkedToTree) | ListOption(ptsloShowHidden)))
        RefreshItems();
    // The program's own drag when the shell's drag is off.
    setDragEnabled(true);
    // Drop acceptance follows ptsloOleDrop on the widget and on its viewport, which is where Qt
    // delivers the drag events.
    setAcceptDrops(HasOption(ptsloOleDrop));
    viewport()->setAcceptDrops(HasOption(ptsloOleDrop));
}

PCItemIDList TNSCustomShellList::CurrentFolderIdList() const
{
    // m_folderIdList holds a copy of the filled folder's absolute list as bytes; empty means no
    // folder has been filled, reported as null.
    return m_folderIdList.isEmpty() ? nullptr : reinterpret_cast<PCItemIDList>(m_folderIdList.constData());
}

TNSCustomShellTree* TNSCustomShellList::ShellTree() const
{
    return m_tree;
}

void TNSCustomShellList::SetShellTree(TNSCustomShellTree* tree)
{
    // The tree's ShellList/SetShellList pair gives NSRelink both directions of the link, so the
    // tree points back at this list or no link is kept.
    NSRelink(m_tree, tree, this, &TNSCustomShellTree::ShellList, &TNSCustomShellTree::SetShellList);
}

TNSCustomShellCombo* TNSCustomShellList::ShellCombo() const
{
    return m_combo;
}

void TNSCustomShellList::SetShellCombo(TNSCustomShellCombo* combo)
{
    // Same rule as for the tree: the combo either links back to this list or the link is dropped.
    NSRelink(m_combo, combo, this, &TNSCustomShellCombo::ShellList, &TNSCustomShellCombo::SetShellList);
}

// Null for a foreign item, and for a shell item whose data removeItem has already detached.
TNSShListData* TNSCustomShellList::DataOf(const QListWidgetItem* item)
{
    const TShellListItem* i = AsItem(item);
    return i ? i->Data : nullptr;
}

void TNSCustomShellList::HandleOnFolderChanged()
{
    // Only an outside change of Folder moves partners and fills. While the list itself holds
    // m_reentrancy up (a timer refresh, teardown), the change is only reported. The counter held
    // here also keeps the partners' answering change of this list's Folder from running a second
    // fill.
    if (m_reentrancy <= 0) {
        TNSCounter c(m_reentrancy);
        if (m_tree)
            m_tree->DoSetSelectedIdList(Folder.IdList());
        else if (m_combo)
            m_combo->SelectedFolder.SetIdList(Folder.IdList());
        // The tree has priority over the combo; with neither linked, the list simply fills.
        FillItems();
    }
    // OnFolderChanged fires whether or not this call filled.
    if (OnFolderChanged)
        OnFolderChanged(this);
}

void TNSCustomShellList::TreeChanged(QTreeWidgetItem* node)
{
    TNSShTreeData* data = TNSCustomShellTree::GetDataFromNode(node);
    // Only the tree's current node moves the list; a change to another node, or to a node without
    // shell data, is ignored.
    if (node && data && node->treeWidget() && node->treeWidget()->currentItem() == node)
        Folder.SetIdList(data->AbsPidl());
}

// ---- filling ----

uint32_t TNSCustomShellList::enumFlags() const
{
    // Folders and non-folders are always listed; hidden items only with ptsloShowHidden.
    return SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (HasOption(ptsloShowHidden) ? SHCONTF_INCLUDEHIDDEN : 0);
}

void TNSCustomShellList::removeItem(QListWidgetItem* item)
{
    // OnDeleteItem still sees the data attached. The list's edit and drop pointers are cleared so
    // they never name a deleted item. Data is detached before takeItem and deleted last, after the
    // item.
    if (TShellListItem* i = AsItem(item)) {
        if (OnDeleteItem)
            OnDeleteItem(this, item, i->Data);
        if (m_editItem == item)
            m_editItem = nullptr;
        if (m_dropItem == item)
            m_dropItem = nullptr;
        TNSShListData* data = i->Data;
        i->Data = nullptr;
        delete takeItem(row(item));
        delete data;
        return;
    }
    delete takeItem(row(item));
}

void TNSCustomShellList::clearItems()
{
    // The items go, and a fill or a change of folder follows: no refresh of them is wanted.
    endFill(false);
    // The selection is cleared first so that deleting the items does not change the selection one
    // by one.
    clearSelection();
    m_editItem = nullptr;
    m_dropItem = nullptr;
    // Each shell item is reported to OnDeleteItem before clear() deletes them all.
    if (OnDeleteItem)
        for (int i = 0; i < count(); ++i)
            if (TShellListItem* it = AsItem(item(i)))
                OnDeleteItem(this, it, it->Data);
    // All at once: one by one, a big folder's items cost the view a signal each.
    clear();
}

void TNSCustomShellList::FillItems()
{
    // While a menu, drag or edit runs, Defer keeps the fill as a pending refresh and nothing
    // changes now.
    if (m_changes.Defer(editing()))
        return;
    // A fill reads everything anew.
    m_changes.RefreshDone();
    TNSBusyCursor busy;
    // The Updates guard turns painting back on however the fill ends, exceptions included.
    setUpdatesEnabled(false);
    struct Updates {
        QWidget* w;
        ~Updates() { w->setUpdatesEnabled(true); }
    } updates{this};
    clearItems();
    IShellFolder folder;
    // The items are already gone, so a folder that cannot be bound raises and leaves the list
    // empty.
    NSRaiseOnFailure(ShellGetFolderFromIdList(Folder.IdList(), folder));
    // The filter's match set must exist before enumeration, since ShouldInclude consults it for
    // each item.
    FilterPreApply();
    // FillList receives a copy of the absolute list's bytes and keeps them as m_folderIdList.
    QByteArray abs = IdListBytes(Folder.IdList());
    try {
        FillList(folder, reinterpret_cast<PCItemIDList>(abs.constData()));
    } catch (...) {
        // The match set is released before the error travels on.
        FilterPostApply();
        throw;
    }
    // A fill still running keeps its match set until it ends.
    if (!m_fill)
        FilterPostApply();
    // The watcher is pointed at the new folder after each fill, not only when the option changes.
    if (HasOption(ptsloDynamicRefresh))
        InstallChangeHandler();
}

void TNSCustomShellList::FillList(IShellFolder folder, PCItemIDList absIdList)
{
    if (OnFillStart)
        OnFillStart(this);
    // Complete fires OnFillComplete on every exit of a fill done in one pass, early returns and
    // exceptions included; a big fill clears list so the event waits for finishFill.
    struct Complete {
        TNSCustomShellList* list;
        ~Complete()
        {
            if (list && list->OnFillComplete)
                list->OnFillComplete(list);
        }
    } complete{this};
    // The previous folder, its bytes and its details are saved so an exception restores them, and
    // the list goes on describing the folder it had.
    IShellFolder previous = m_folder;
    const QByteArray previousList = m_folderIdList;
    const std::shared_ptr<IShellDetails> previousDetails = m_details;
    m_folder = folder;
    m_folderIdList = IdListBytes(absIdList);
    try {
        // The details come first because InitColumns builds the columns from them.
        m_details = NSFolderDetails(folder);
        InitColumns();
        std::unique_ptr<TEnumIDList> items;
        // A folder that cannot be enumerated leaves the list empty without an error;
        // OnFillComplete still fires.
        if (FAILED(folder->EnumObjects(NSOwnerForm(this), enumFlags(), items)))
            return;
        auto fill = std::make_unique<TFill>(this);
        fill->items = std::move(items);
        // A folder of more than a few thousand entries is read and filled from the event loop,
        // a slice at a time, so that the window repaints and answers meanwhile; its end fires
        // OnFillComplete.
        const bool big = !fill->items->ReadAhead(kSyncFillLimit + 1);
        m_fill = std::move(fill);
        if (big) {
            complete.list = nullptr;
            // A zero interval fires as soon as pending events are handled, and again after each
            // slice, until FillTimerElapsed stops it.
            m_fillTimer.start(0);
            return;
        }
        // With an unlimited slice FillStep runs to the end in one call; the loop also stops if the
        // fill was reset.
        while (m_fill && !FillStep(std::numeric_limits<qint64>::max())) {
        }
    } catch (...) {
        // Items made but not inserted are freed with m_fill, and the folder state is put back
        // before rethrowing.
        m_fill.reset();
        m_folder = previous;
        m_folderIdList = previousList;
        m_details = previousDetails;
        throw;
    }
}

bool TNSCustomShellList::FillStep(qint64 sliceMs)
{
    // Four phases run in order (read, list, sort, insert). Each phase's flag lets a later slice
    // resume where this one stopped. The result is true when the fill ended and m_fill is gone,
    // false when the slice ran out of time.
    TFill& fill = *m_fill;
    QElapsedTimer slice;
    slice.start();
    const auto timeUp = [&] { return slice.elapsed() >= sliceMs; };
    // The folder's entries first, then each item once: its attributes and the keys its order
    // needs.
    if (!fill.read) {
        // Each call reads up to kReadStep more entries, with the clock checked between calls.
        while (!fill.items->ReadAhead(kReadStep))
            if (timeUp())
                return false;
        // The listing's end puts it in order: that took its own time.
        fill.read = true;
        if (timeUp())
            return false;
    }
    // n counts this slice's entries, and the clock is checked every 64 (when n & 63 is 0), so a
    // slice overruns by at most 63 attribute reads.
    for (size_t n = 1; !fill.listed; ++n) {
        PItemIDList p = nullptr;
        const HRESULT hr = fill.items->Next(p);
        if (hr != S_OK) {
            fill.listed = true;
            // S_FALSE and ERROR_NO_MORE_ITEMS are the normal end of the listing.
            if (hr != S_FALSE && hr != HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS)) {
                // A listing that fails with no reason given shows nothing; any other failure is
                // raised with its reason.
                m_fill.reset();
                // True with m_fill already reset: the fill has ended, the items made are freed
                // with it, and nothing was inserted.
                if (hr == E_FAIL)
                    return true;
                // Any other failure is raised with its reason; m_fill is already gone.
                NSRaiseOnFailure(hr);
            }
            break;
        }
        uint32_t attributes = 0;
        // ShouldInclude fills attributes; a rejected list is freed here, because only
        // MakeShellItem takes ownership of one.
        if (ShouldInclude(p, attributes))
            fill.made.push_back(MakeShellItem(p, attributes));
        else
            ShellMemFree(p);
        if ((n & 63) == 0 && timeUp())
            return false;
    }
    if (!fill.sorted) {
        // With sorting off (column 0) the sort is skipped; otherwise Run sorts made step by step
        // and returns false when time is up, and the next slice resumes it.
        if (m_sortColumn != 0 && !fill.sort.Run(fill.made, timeUp))
            return false;
        fill.sorted = true;
        if (timeUp())
            return false;
    }
    while (fill.inserted < fill.made.size()) {
        // The slot is nulled as the item passes to the list, and inserted moves past it, so ~TFill
        // never deletes an item the list owns.
        addItem(std::exchange(fill.made[fill.inserted++], nullptr));
        // The first item inserted becomes current, and NoUpdate leaves the selection empty.
        if (fill.inserted == 1)
            setCurrentItem(item(0), QItemSelectionModel::NoUpdate);
        if ((fill.inserted & 63) == 0 && timeUp())
            return false;
    }
    // A sort asked for during the fill (SortList only sets resort while m_fill exists) runs once
    // m_fill is gone.
    const bool resort = fill.resort;
    m_fill.reset();
    if (resort)
        SortList();
    return true;
}

void TNSCustomShellList::FillTimerElapsed()
{
    // A fill ended elsewhere (StopFill, clearItems) leaves this tick only to stop the timer.
    if (!m_fill) {
        m_fillTimer.stop();
        return;
    }
    try {
        // False means time ran out: the next tick goes on.
        if (!FillStep(kFillSliceMs))
            return;
    } catch (...) {
        // What is shown stays; the error is the caller's to show.
        m_fill.reset();
        m_fillTimer.stop();
        // After a failure no pending refresh runs.
        finishFill(false);
        throw;
    }
    m_fillTimer.stop();
    finishFill(true);
}

void TNSCustomShellList::finishFill(bool runPendingRefresh)
{
    // Releases the match set, fires OnFillComplete and, when asked and no edit is open, runs the
    // refresh kept while the fill ran.
    FilterPostApply();
    if (OnFillComplete)
        OnFillComplete(this);
    if (runPendingRefresh && !editing())
        m_changes.RunPending();
}

void TNSCustomShellList::StopFill()
{
    // Ending a fill on request (Escape) runs what waited for it, unlike clearItems, which is about
    // to fill anyway.
    endFill(true);
}

void TNSCustomShellList::endFill(bool runPendingRefresh)
{
    // Without a fill in progress nothing happens, so neither OnFillComplete nor the pending
    // refresh runs.
    if (!m_fill)
        return;
    // What is shown stays; the rest is not read.
    m_fill.reset();
    m_fillTimer.stop();
    finishFill(runPendingRefresh);
}

// The sort orders items by the list's CompareItems, taking strictly-less as the order.
TNSCustomShellList::TFill::TFill(TNSCustomShellList* list)
    : sort([list](const TShellListItem* a, const TShellListItem* b) { return list->CompareItems(a, b) < 0; })
{
}

TNSCustomShellList::TFill::~TFill()
{
    // Deletes only what was made but not yet inserted, after a stop, an error or the list's
    // destruction.
    for (size_t i = inserted; i < made.size(); ++i)
        delete made[i];
}

bool TNSCustomShellList::ShouldInclude(PCItemIDList itemRelIdList, uint32_t& attributes)
{
    // The attributes asked for go in through the same variable into which GetAttributesOf writes
    // the folder's answer.
    attributes = 0xF20B0000;
    PCItemIDList items[1] = {itemRelIdList};
    // An item whose attributes cannot be read is left out.
    if (FAILED(m_folder->GetAttributesOf(1, items, attributes)))
        return false;
    // Without ptsloNonFilesystemAncestors, only items in the file system, or holding items of it,
    // pass.
    if (!HasOption(ptsloNonFilesystemAncestors) && !(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
        return false;
    // With a tree linked and ptsloHideFoldersWhenLinkedToTree, file system folders are left to the
    // tree; folders outside the file system still show.
    if (HasOption(ptsloHideFoldersWhenLinkedToTree) && m_tree && (attributes & SFGAO_FILESYSTEM) &&
        (attributes & SFGAO_FOLDER))
        return false;
    return CanAdd(m_folder, CurrentFolderIdList(), itemRelIdList, attributes);
}

bool TNSCustomShellList::CanAdd(IShellFolder parentIShf, PCItemIDList parentAbsIdList, PCItemIDList itemRelIdList,
                                uint32_t attributes)
{
    bool allow = true;
    // The filter applies only to non-folders, and only while a match set exists; the item's
    // parsing name is compared, and a name the folder cannot give stays empty and matches no file.
    if (m_matchSet && !(attributes & SFGAO_FOLDER)) {
        QString name;
        parentIShf->GetDisplayNameOf(itemRelIdList, SHGDN_INFOLDER | SHGDN_FORPARSING, name);
        allow = FilterApply(name, attributes);
    }
    // OnAddItem can veto by clearing allow; it is not asked about items the filter already
    // dropped.
    if (allow && OnAddItem)
        OnAddItem(this, parentIShf, parentAbsIdList, itemRelIdList, attributes, allow);
    return allow;
}

void TNSCustomShellList::AddNewShellItem(PItemIDList itemRelIdList, uint32_t attributes)
{
    // Appended at the end, unsorted; RefreshItems relies on this.
    addItem(MakeShellItem(itemRelIdList, attributes));
}

TShellListItem* TNSCustomShellList::MakeShellItem(PItemIDList itemRelIdList, uint32_t attributes)
{
    // The item's data takes ownership of the relative list. Key is the folder's sort key, read
    // once so that sorting needs no further shell calls.
    auto* item = new TShellListItem;
    item->Owner = this;
    item->Data = new TNSShListData(this);
    item->Data->SetData(itemRelIdList);
    item->Key = m_folder->SortKeyOf(itemRelIdList);
    // Items the shell marks as ghosted are drawn in the disabled text color.
    if (attributes & SFGAO_GHOSTED)
        item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    if (const int overlay = NSOverlayIndex(attributes); overlay >= 0)
        item->setData(TNSOverlayRole, overlay);
    // One empty sub-item per column past the first; ColumnText reads an empty one as a request to
    // ask the data.
    for (int i = 1; i < int(Columns.size()); ++i)
        item->SubItems << QString();
    return item;
}

namespace {

// The column widths of the last list, shared by every list of the process: a count, then one
// width per column (little-endian 32-bit), and the "DirectoryCols" value read last.
QByteArray g_columnMemory;
// The DirectoryCols value seen by the last default-column list; the remembered widths go to
// default columns only while the registry value stays the same.
QByteArray g_lastDirectoryCols;
// A registry value longer than this many bytes is ignored entirely.
constexpr int kDirectoryColsLimit = 22;

} // namespace

void TNSCustomShellList::rememberColumnWidths()
{
    // Nothing is written for a list without columns, or for detail columns of a folder that has no
    // native path.
    if (Columns.empty() || !m_widthsRemembered)
        return;
    // For example, columns 200, 60 and 100 give 16 bytes: the count 3, then 200, 60 and 100, each
    // as four little-endian bytes. A negative width is stored as 0.
    QByteArray memory(int(4 + 4 * Columns.size()), '\0');
    WriteLE32(memory.data(), uint32_t(Columns.size()));
    for (size_t i = 0; i < Columns.size(); ++i)
        WriteLE32(memory.data() + 4 + 4 * i, uint32_t(std::max(0, Columns[i].Width)));
    g_columnMemory = memory;
}

void ForgetShellListColumnWidths()
{
    // With both cleared, the next default columns take the registry widths unchanged, and an empty
    // memory changes no width.
    g_columnMemory.clear();
    g_lastDirectoryCols.clear();
}

namespace {

// The widths of the process's column memory, given to as many columns as it holds.
void TakeColumnMemory(std::vector<TListColumn>& columns)
{
    // Fewer than four bytes hold no count.
    if (g_columnMemory.size() < 4)
        return;
    // The count is capped by the widths actually present: a 12-byte memory that claims 5 columns
    // yields 2, since (12 - 4) / 4 is 2. Each width is capped at 10000.
    const int n = int(
        std::min<uint32_t>(ReadLE32(g_columnMemory.constData()), uint32_t((g_columnMemory.size() - 4) / 4)));
    for (int i = 0; i < n && i < int(columns.size()); ++i)
        columns[size_t(i)].Width =
            int(std::min<uint32_t>(ReadLE32(g_columnMemory.constData() + 4 + 4 * i), 10000));
}

} // namespace

void TNSCustomShellList::InitColumns()
{
    // The outgoing columns' widths are saved before the columns are replaced.
    rememberColumnWidths();
    if (m_details) {
        // The folder's own columns, as many as it answers.
        Columns.clear();
        TShellDetails d;
        // Columns are read until GetDetailsOf fails, with no fixed count.
        for (int column = 0; SUCCEEDED(m_details->GetDetailsOf(nullptr, column, d)); ++column) {
            const Qt::Alignment align = d.fmt == LVCFMT_RIGHT    ? Qt::AlignRight
                                        : d.fmt == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
            // Seven pixels per character: a cxChar of 20 gives a width of 140.
            Columns.push_back({d.str, 7 * d.cxChar, align});
        }
        // Widths a user gave are kept for folders of the file system only.
        m_widthsRemembered = !m_folder->NativePath().isEmpty();
        // Widths are remembered only for folders with a native path.
        if (m_widthsRemembered)
            TakeColumnMemory(Columns);
        m_columnSet = lcsShellDetails;
    } else {
        Columns = {{NSResString(SColumnName), 200, Qt::AlignLeft},
                   {NSResString(SColumnSize), 60, Qt::AlignRight},
                   {NSResString(SColumnType), 100, Qt::AlignLeft},
                   {NSResString(SColumnModified), 120, Qt::AlignLeft}};
        // Explorer's own widths, when it has kept some.
        const QByteArray cols = TRegIniFile(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion"))
                                    .ReadBinary(QStringLiteral("Explorer"), QStringLiteral("DirectoryCols"));
        // The value is read as 16-bit little-endian widths in column order: 6 bytes set the first
        // three columns, and the fourth keeps its default. An empty value sets no width but is
        // still compared and stored.
        if (cols.size() <= kDirectoryColsLimit) {
            for (size_t i = 0; i < Columns.size() && int(2 * i + 2) <= cols.size(); ++i)
                Columns[i].Width = ReadLE16(cols.constData() + 2 * i);
            // The process memory wins only while the registry value is unchanged since the last
            // list; a new registry value replaces the remembered widths.
            if (cols == g_lastDirectoryCols)
                TakeColumnMemory(Columns);
            g_lastDirectoryCols = cols;
        }
        // Default columns are always remembered.
        m_widthsRemembered = true;
        m_columnSet = lcsDefault;
    }
    ColumnsChanged();
    // A sort column beyond the new columns falls back to 1 without touching the header or sorting;
    // for example, with 4 columns a sort of -5 becomes 1. Otherwise SetSortColumn marks the header
    // for the new columns.
    if (int(Columns.size()) < std::abs(m_sortColumn))
        m_sortColumn = 1;
    else
        SetSortColumn(m_sortColumn);
}

QString TNSCustomShellList::ColumnText(QListWidgetItem* item, int column) const
{
    TShellListItem* i = AsItem(item);
    if (!i || !i->Data)
        return TNSCustomListView::ColumnText(item, column);
    // Column 0 is the caption.
    if (column == 0)
        return i->Caption();
    // SubItems is indexed by column minus one; a column past them shows empty.
    if (column > i->SubItems.size())
        return QString();
    const QString stored = i->SubItems[column - 1];
    // An empty stored text is taken as not yet read: the data computes it.
    return stored.isEmpty() ? i->Data->GetColText(column) : stored;
}

void TNSCustomShellList::ColumnResized(int column, int width)
{
    TNSCustomListView::ColumnResized(column, width);
    // Each resize reaches the process memory at once, so a list made later sees it.
    rememberColumnWidths();
}

void TNSCustomShellList::GetImageIndex(TShellListItem* item)
{
    // Only a hook: without OnGetImageIndex, ImageIndex keeps whatever it holds.
    if (OnGetImageIndex)
        OnGetImageIndex(this, item);
}

bool TNSCustomShellList::HasCustomDraw() const
{
    // The shell events alone are enough to make the view draw through NSCustomDraw.
    return TNSCustomListView::HasCustomDraw() || OnCustomDrawSh || OnCustomDrawShEx;
}

void TNSCustomShellList::NSCustomDraw(TNSCustomDraw* cd, QListWidgetItem* item)
{
    TNSCustomListView::NSCustomDraw(cd, item);
    // The base drawing runs first; the shell events then get the item's data, null for a foreign
    // item.
    NSCustomDrawSh(cd, item, DataOf(item));
}

void TNSCustomShellList::NSCustomDrawSh(TNSCustomDraw* cd, QListWidgetItem* item, TNSShListData* data)
{
    FireCustomDraw(OnCustomDrawShEx, OnCustomDrawSh, this, cd, item, data);
}

int TNSCustomShellList::CompareItems(const TShellListItem* a, const TShellListItem* b) const
{
    // m_sortColumn is signed: its magnitude is the column number plus one and its sign is the
    // direction; 0 means unsorted. Without data or a folder, items compare equal.
    if (!a->Data || !b->Data || !m_folder || m_sortColumn == 0)
        return 0;
    // The folder's own order, on the keys read when the items came.
    const int c = CompareSortKeys(a->Key, b->Key, std::abs(m_sortColumn) - 1);
    // For example, -3 compares the keys at index 2 and negates the result.
    return m_sortColumn < 0 ? -c : c;
}

void TNSCustomShellList::SortList()
{
    // During a fill only resort is set; FillStep sorts once the fill ends.
    if (m_fill) {
        m_fill->resort = true;
        return;
    }
    // Ascending order, because operator< already applies the sign of the sort column.
    if (m_sortColumn != 0)
        sortItems(Qt::AscendingOrder);
}

void TNSCustomShellList::SetSortColumn(int value)
{
    // The header is marked even when the value is unchanged; the list is sorted only on a change.
    SetHeaderSortColumn(std::abs(value) - 1);
    SetHeaderSortDirection(value >= 0 ? ptsdDesc : ptsdAsc);
    // This records that the sort was set, so ColClick can tell that a column-click handler did it.
    m_columnClickSet = true;
    if (value != m_sortColumn) {
        m_sortColumn = value;
        SortList();
    }
}

void TNSCustomShellList::ColClick(int column)
{
    // Cleared first so that a handler's own call to SetSortColumn is detected.
    m_columnClickSet = false;
    const int current = m_sortColumn;
    // The column-click event may set the sort itself.
    TNSCustomListView::ColClick(column);
    // A click on the sorted column reverses it: with 2 current, a click on column 1 (1 + 1 = 2)
    // gives -2, while a click on column 0 gives 1.
    if (!m_columnClickSet)
        SetSortColumn(column + 1 == std::abs(current) ? -current : column + 1);
}

void TNSCustomShellList::RefreshItems()
{
    if (m_fill) {
        // The refresh is only asked for; finishFill runs it when the fill ends.
        m_changes.AskRefresh();
        return;
    }
    if (m_changes.Defer(editing()))
        return;
    // A folder the list was moved to while it could not fill (a menu or drag ran) is filled.
    if (count() == 0 || !m_folder || IdListBytes(Folder.IdList()) != m_folderIdList) {
        // An empty list, an unbound folder, or a Folder that has moved from the filled one gets a
        // full fill instead of a match.
        FillItems();
        return;
    }
    // A refresh that runs reads everything anew, so no refresh waits any longer.
    m_changes.RefreshDone();
    // A change still waiting for its delay is read by this refresh: it needs no second one.
    m_timer.stop();
    TNSBusyCursor busy;
    if (OnFillStart)
        OnFillStart(this);
    FilterPreApply();
    TNSPidlList present, found;
    // present holds each shown item's relative list with the item as its object; after the match
    // it keeps the items that vanished, and found holds the new lists.
    for (int i = 0; i < count(); ++i)
        if (TNSShListData* d = DataOf(item(i)))
            present.AddObject(const_cast<PItemIDList>(d->RelativeIdList()), item(i));
    // A folder that cannot be listed any more holds nothing.
    NSMatchFolderItems(m_folder, NSOwnerForm(this), enumFlags(), present, found);
    setUpdatesEnabled(false);
    // The items that vanished go first.
    for (int i = 0; i < present.Count(); ++i)
        removeItem(static_cast<QListWidgetItem*>(present.Object(i)));
    // New items go at the end, unsorted.
    for (int i = 0; i < found.Count(); ++i) {
        PItemIDList p = found.PIDL(i);
        uint32_t attributes = 0;
        // A taken list is nulled in found so that found no longer holds it; rejected lists stay in
        // found.
        if (ShouldInclude(p, attributes)) {
            found.SetPIDL(i, nullptr);
            AddNewShellItem(p, attributes);
        }
    }
    setUpdatesEnabled(true);
    // The match set built before the match is released.
    FilterPostApply();
    if (OnFillComplete)
        OnFillComplete(this);
}

// ---- watching ----

void TNSCustomShellList::InstallChangeHandler()
{
    // A change still waiting for the old folder is dropped.
    m_timer.stop();
    if (!m_watcher)
        m_watcher = std::make_unique<TChangeHandlerThread>(this, AM_CHANGENOTIFY);
    else
        m_watcher->CloseAllHandles();
    int index = -1;
    // A single handle watches the current folder's path for renames, additions and removals of
    // files and directories, and posts AM_CHANGENOTIFY.
    m_watcher->AddChangeHandle(Folder.PathName(), FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, index,
                               false);
}

void TNSCustomShellList::AMChangeNotify()
{
    // False for the change message of the list's own rename or new folder, and while a refresh is
    // deferred.
    if (!m_changes.ChangeArrived())
        return;
    // A focused list refreshes after the shorter delay.
    TNSChangeState::StartDelay(m_timer, hasFocus() ? NSSH_CHANGE_NOTIFY_FASTDELAY : NSSH_CHANGE_NOTIFY_DELAY);
}

void TNSCustomShellList::TimerElapsed()
{
    m_timer.stop();
    {
        // Partners synchronize with the counter raised, so a change of this list's Folder that
        // they cause does not fill through HandleOnFolderChanged.
        TNSCounter c(m_reentrancy);
        Synchronize(true);
    }
    // The tree may have moved this list on (its folder was deleted): the refresh fills that folder.
    RefreshItems();
}

void TNSCustomShellList::Synchronize(bool all)
{
    // all asks the combo and the tree to run their own waiting refresh; they get false so that
    // they do not call onward in turn.
    if (all && m_combo)
        m_combo->Synchronize(false);
    if (all && m_tree)
        m_tree->Synchronize(false);
    // A refresh waiting for its delay runs now instead.
    if (m_timer.isActive()) {
        m_timer.stop();
        RefreshItems();
    }
}

void TNSCustomShellList::DeviceChangeDetected(QObject*, uintptr_t wParam)
{
    // Only arrivals and completed removals count.
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE)
        return;
    // The drive cache is flushed whatever folder is shown; a refill follows only for the drives
    // folder, with the lock keeping the cache during that fill.
    FlushDriveInfoCache();
    if (ShellFindCSIDLFromIdList(Folder.IdList()) != csidlDrives)
        return;
    TNSDriveInfoCacheLock lock;
    FillItems();
}

bool TNSCustomShellList::event(QEvent* e)
{
    if (const TMessageEvent* m = AsMessageEvent(e)) {
        // Each of the three messages is handled inside the guard, and every message event is
        // consumed here.
        Application->Guard([&] {
            if (m->Msg == AM_CHANGENOTIFY) {
                AMChangeNotify();
            } else if (m->Msg == AM_DEFERREDFILL) {
                // Fills only if nothing has been filled yet and ptsloAutoFill is on.
                if (count() == 0 && HasOption(ptsloAutoFill) && !m_folder)
                    FillItems();
            } else if (m->Msg == AM_DEFERREDEDIT) {
                for (int i = 0; i < count(); ++i)
                    if (TNSShListData* d = DataOf(item(i)); d && d->DisplayName() == m_newFolderName) {
                        setFocus();
                        StartEditing(item(i));
                        break;
                    }
            }
        });
        return true;
    }
    return TNSCustomListView::event(e);
}

// ---- filter ----

void TNSCustomShellList::SetFileFilter(const QString& value)
{
    if (value == m_fileFilter)
        return;
    m_fileFilter = value;
    m_masks.clear();
    // For example, "*.txt; *.doc" gives the masks "*.txt" and "*.doc"; empty parts are dropped.
    for (const QString& part : value.split(QLatin1Char(';')))
        if (!part.trimmed().isEmpty())
            m_masks << part.trimmed();
    // Refilled only when autofill is on and a folder has been filled already.
    if (HasOption(ptsloAutoFill) && m_folder)
        FillItems();
}

void TNSCustomShellList::FilterPreApply()
{
    // No set means no filter, and every item passes.
    m_matchSet.reset();
    const QString path = Folder.PathName();
    // A folder without a path, an empty filter or a filter that matches everything builds no set.
    if (path.isEmpty() || m_fileFilter.isEmpty() || m_fileFilter == QLatin1String("*") ||
        m_fileFilter == QLatin1String("*.*"))
        return;
    m_matchSet = std::make_unique<QSet<QString>>();
    std::vector<QRegularExpression> masks;
    for (const QString& m : m_masks) {
        // Windows masks: "*.*" matches names without a dot too.
        if (m == QLatin1String("*.*") || m == QLatin1String("*")) {
            // Any part that matches everything drops the whole filter: "*.txt;*" shows everything.
            m_matchSet.reset();
            return;
        }
        // Each mask becomes a case-insensitive pattern.
        masks.emplace_back(QRegularExpression::wildcardToRegularExpression(m, QRegularExpression::UnanchoredWildcardConversion),
                           QRegularExpression::CaseInsensitiveOption);
        // Wrapping in \A(?: ... )\z makes the whole name match: "*.TXT" matches "a.txt" but not
        // "a.txt.bak".
        masks.back().setPattern(QStringLiteral("\\A(?:") + masks.back().pattern() + QStringLiteral(")\\z"));
    }
    // A directory that cannot be opened leaves the set empty, so no non-folder passes.
    DIR* dir = ::opendir(EncodeNativeName(path).constData());
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        // Entries typed as directories are skipped; entries of unknown type are matched like
        // files.
        if (e->d_type == DT_DIR)
            continue;
        const QString name = DecodeNativeName(e->d_name);
        for (const QRegularExpression& re : masks)
            if (re.match(name).hasMatch()) {
                // Names are stored upper-cased and FilterApply upper-cases the name it checks, so
                // matching ignores case.
                m_matchSet->insert(name.toUpper());
                break;
            }
    }
    ::closedir(dir);
}

bool TNSCustomShellList::FilterApply(const QString& name, uint32_t attributes) const
{
    // Folders always pass the filter.
    if (attributes & SFGAO_FOLDER)
        return true;
    return !m_matchSet || m_matchSet->contains(name.toUpper());
}

// ---- opening, verbs, keys ----

void TNSCustomShellList::GoUp(int levels)
{
    if (HasOption(ptsloDontChangeFolder))
        return;
    // With a partner linked the partner moves, and the list follows it through the link.
    if (m_tree) {
        m_tree->GoUp(levels);
        return;
    }
    if (m_combo) {
        m_combo->GoUp(levels);
        return;
    }
    PCItemIDList current = Folder.IdList();
    // A null or empty list (the desktop) has nothing above it.
    if (!current || ReadLE16(current) == 0)
        return;
    TNSIdListArray a(current);
    // The number of levels is capped at the list's depth, and SetIdList is given a copy of the
    // shortened list.
    if (PCItemIDList up = a.GoUp(std::min(levels, a.GetCount()))) {
        const QByteArray copy = IdListBytes(up);
        Folder.SetIdList(reinterpret_cast<PCItemIDList>(copy.constData()));
    }
}

bool TNSCustomShellList::CreateNewFolder(bool edit)
{
    QString newName;
    // NSCreateNewFolderIn marks the change message it causes so that the message brings no refresh
    // of its own.
    if (!NSCreateNewFolderIn(Folder.PathName(), m_changes, newName))
        return false;
    // The folder is there once made: the listing shows it at once, no wait is needed.
    RefreshItems();
    if (edit) {
        m_newFolderName = newName;
        // The edit is posted: AM_DEFERREDEDIT finds the item by its new name once control returns
        // to the event loop.
        PostMessage(this, AM_DEFERREDEDIT, 0, 0);
    }
    return true;
}

void TNSCustomShellList::OpenItem(QListWidgetItem* item)
{
    // A refresh waiting for its delay runs first, so the item matches the folder as it is now.
    Synchronize(true);
    TNSShListData* data = DataOf(item);
    if (!data)
        return;
    TNSBusyCursor busy;
    if (data->Attributes() & SFGAO_FOLDER) {
        if (HasOption(ptsloDontChangeFolder))
            return;
        // The absolute list is copied before clearItems, after which the item and its data are not
        // used.
        const QByteArray abs = IdListBytes(data->AbsoluteIdList());
        clearSelection();
        clearItems();
        // With a partner linked, navigation goes through it so that the partner and the list move
        // together.
        if (m_tree)
            m_tree->SelectedFolder.SetIdList(reinterpret_cast<PCItemIDList>(abs.constData()));
        else if (m_combo)
            m_combo->SelectedFolder.SetIdList(reinterpret_cast<PCItemIDList>(abs.constData()));
        else
            Folder.SetIdList(reinterpret_cast<PCItemIDList>(abs.constData()));
        return;
    }
    bool handled = false;
    // For a non-folder, OnDblClickOpen can take over; otherwise the "open" verb runs.
    if (OnDblClickOpen)
        OnDblClickOpen(this, handled);
    if (handled)
        return;
    DoCommandForItem(item, QStringLiteral("open"));
}

void TNSCustomShellList::OpenSelectedItems()
{
    Synchronize(true);
    // With two or more items selected, OnDblClickOpen or "open" acts on them all; with one,
    // OpenItem decides between navigating and opening.
    if (ShellSelCount() >= 2) {
        bool handled = false;
        if (OnDblClickOpen)
            OnDblClickOpen(this, handled);
        if (!handled)
            DoCommandForAllSelected(QStringLiteral("open"));
    } else if (QListWidgetItem* item = Selected()) {
        OpenItem(item);
    }
}

void TNSCustomShellList::SelectAll()
{
    // Painting is off while selecting, so a big folder repaints once.
    setUpdatesEnabled(false);
    selectAll();
    setUpdatesEnabled(true);
}

int TNSCustomShellList::ShellSelCount() const
{
    int n = 0;
    // Only shell items count.
    for (QListWidgetItem* i : selectedItems())
        n += DataOf(i) != nullptr;
    return n;
}

TNSShListData* TNSCustomShellList::GetSelectedItem() const
{
    return DataOf(Selected());
}

TNSShListData* TNSCustomShellList::GetShListData(int index) const
{
    return DataOf(item(index));
}

void TNSCustomShellList::doCommand(const std::vector<PCItemIDList>& items, const QString& verb)
{
    std::unique_ptr<TContextMenu> menu;
    // An empty item vector asks for the folder's own menu, as DoCommandForFolder does.
    NSRaiseOnFailure(NSGetContextMenu(m_folder, items, NSOwnerForm(this), menu));
    // The verb's failure is kept so that the refresh below runs before it is raised.
    const HRESULT hr = NSInvokeVerb(menu.get(), verb, NSOwnerForm(this));
    // What changed on a network share is told by no watcher.
    if (!items.empty() && IsFolderNetworkShare())
        RefreshItems();
    NSRaiseCommandFailure(hr, menu.get());
}

bool TNSCustomShellList::IsFolderNetworkShare()
{
    return ::IsFolderNetworkShare(EncodeNativeName(Folder.PathName()));
}

void TNSCustomShellList::DoCommandForItem(QListWidgetItem* item, const QString& verb)
{
    TNSShListData* data = DataOf(item);
    // An item without data raises here and does not reach the command.
    if (!data)
        NSRaiseOnFailure(E_INVALIDARG);
    doCommand({data->RelativeIdList()}, verb);
}

std::vector<PCItemIDList> TNSCustomShellList::selectedRelIdLists() const
{
    std::vector<PCItemIDList> items;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            if (TNSShListData* d = DataOf(item(i)))
                items.push_back(d->RelativeIdList());
    return items;
}

void TNSCustomShellList::DoCommandForAllSelected(const QString& verb)
{
    const std::vector<PCItemIDList> items = selectedRelIdLists();
    // Nothing selected raises E_FAIL.
    if (items.empty())
        NSRaiseOnFailure(E_FAIL);
    doCommand(items, verb);
}

void TNSCustomShellList::DoCommandForFolder(const QString& verb)
{
    if (m_folder)
        doCommand({}, verb);
}

HRESULT TNSCustomShellList::GetUIObjectForItem(QListWidgetItem* item, TShellIID iid, TShellUIObject& object)
{
    TNSShListData* data = DataOf(item);
    if (!data || !m_folder)
        return E_INVALIDARG;
    PCItemIDList items[1] = {data->RelativeIdList()};
    // The relative list is resolved in m_folder, the folder that was filled.
    return m_folder->GetUIObjectOf(NSOwnerForm(this), 1, items, iid, object);
}

HRESULT TNSCustomShellList::GetUIObjectForAllSelected(TShellIID iid, TShellUIObject& object)
{
    const std::vector<PCItemIDList> items = selectedRelIdLists();
    if (items.empty() || !m_folder)
        return E_FAIL;
    return m_folder->GetUIObjectOf(NSOwnerForm(this), int(items.size()), items.data(), iid, object);
}

bool TNSCustomShellList::CanEdit(QListWidgetItem* item)
{
    TNSShListData* data = DataOf(item);
    // ReadOnly blocks renaming, and so does an item whose folder does not grant the rename
    // attribute.
    return item && data && !ReadOnly && data->Editable();
}

void TNSCustomShellList::StartEditing(QListWidgetItem* item)
{
    if (!CanEdit(item))
        return;
    // Taken as the edited item only once it can be edited, so that the change of its flags
    // is no edit.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_editItem = item;
    // The caption shown and the parsing name are kept, so that restore and Finish can compare
    // against them.
    m_rename.Begin(item->text(), item->data(Qt::EditRole).toString());
    editItem(item);
}

void TNSCustomShellList::itemEdited(QListWidgetItem* item)
{
    // Cleared first so that the changes made below are not taken as another edit.
    m_editItem = nullptr;
    {
        // The flag change is made with signals blocked, so it emits no further itemChanged.
        QSignalBlocker block(this);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    QString name = item->text();
    TNSShListData* data = DataOf(item);
    // OnEdited may change name before the rename; it is called only for a shell item with a
    // non-empty name.
    if (data && !name.isEmpty() && OnEdited)
        OnEdited(this, item, name);
    const auto restore = [&] {
        QSignalBlocker block(this);
        // The caption is put back with signals blocked, for an empty or unchanged name and for a
        // failure.
        item->setText(m_rename.Caption());
    };
    m_rename.Finish(data ? m_folder : IShellFolder(), data ? data->RelativeIdList() : nullptr, name, restore,
                    [&](PItemIDList newItem) {
                        // On success the data takes the new list, the sort key is read again and
                        // the caption becomes the new display name.
                        data->SetData(newItem);
                        if (TShellListItem* i = AsItem(item))
                            i->Key = m_folder->SortKeyOf(newItem);
                        QSignalBlocker block(this);
                        item->setText(data->DisplayName());
                    });
}

void TNSCustomShellList::keyPressEvent(QKeyEvent* e)
{
    // Escape during a fill stops it and keeps what is shown.
    if (Filling() && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        StopFill();
        return;
    }
    // With the editor open, or without default key handling, keys go to the base view.
    if (editing() || !HasOption(ptsloDefaultKeyHandling)) {
        TNSCustomListView::keyPressEvent(e);
        return;
    }
    const TShortCut s = ShortCutOfKey(e);
    // A key without a shortcut (0) matches no table entry, even an entry that is itself 0.
    auto is = [&](TShellKey k) { return s != 0 && s == ShellKey(k); };
    Application->Guard([&] {
        if (is(skSelectAll)) {
            SelectAll();
        } else if (is(skRefresh)) {
            FillItems();
        } else if (is(skCopy)) {
            if (ShellSelCount() > 0)
                DoCommandForAllSelected(QStringLiteral("copy"));
        } else if (is(skCut)) {
            if (ShellSelCount() > 0)
                DoCommandForAllSelected(QStringLiteral("cut"));
        } else if (is(skPaste)) {
            DoCommandForFolder(QStringLiteral("paste"));
            // The paste is followed by an immediate refresh, without waiting for the change
            // message.
            RefreshItems();
        } else if (is(skEdit)) {
            StartEditing(currentItem());
        } else if (is(skDelete) || (s & ~scShift) == ShellKey(skDelete)) {
            // Nothing selected: nothing to delete, and nothing to tell.
            if (ShellSelCount() > 0) {
                // Shift with the delete key also reaches this branch, since the test below the
                // comment strips scShift before comparing.
                DoCommandForAllSelected(QStringLiteral("delete"));
                RefreshItems();
            }
        } else if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier) {
            // Backspace goes up one level, subject to the same rules as GoUp.
            GoUp(1);
        } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && GetSelectedItem() &&
                   GetSelectedItem()->IsFolder()) {
            // Enter opens only when the selected item is a folder.
            OpenSelectedItems();
        } else {
            // Other Enter presses go on to the form (a dialog's default button).
            TNSCustomListView::keyPressEvent(e);
        }
    });
}

void TNSCustomShellList::mouseDoubleClickEvent(QMouseEvent* e)
{
    TNSCustomListView::mouseDoubleClickEvent(e);
    // The base view handles the click first; a left double-click then opens the selection.
    if (e->button() == Qt::LeftButton)
        Application->Guard([&] { OpenSelectedItems(); });
}

void TNSCustomShellList::startDrag(Qt::DropActions)
{
    // A pending right press makes this a right-button drag.
    const Qt::MouseButton button = RightPressPending() ? Qt::RightButton : Qt::LeftButton;
    DragStarted();
    if (ShellSelCount() == 0)
        return;
    // The shell's drag carries a data object of the selection; otherwise the program's own drag
    // runs below.
    if (HasOption(ptsloOleDrag)) {
        Application->Guard([&] { OleBeginDrag(button); });
        return;
    }
    // The program's own drag: the receiver asks the source list for its selected items.
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The payload is only the list's object name; the receiver uses it to ask the source list for
    // its selection.
    data->setData(QStringLiteral("application/x-korvane-drag-source"), objectName().toUtf8());
    drag->setMimeData(data);
    UseScreenDragCursors(drag);
    // Fills and refreshes asked for during the drag wait until EndMenuOrDrag runs them.
    m_changes.BeginMenuOrDrag();
    {
        const TNestedLoop running("a drag from the shell list", [] { QDrag::cancel(); });
        drag->exec(Qt::CopyAction);
    }
    m_changes.EndMenuOrDrag();
}

Qt::DropActions TNSCustomShellList::GetDragDropAttributesForItem(QListWidgetItem* item)
{
    TNSShListData* data = DataOf(item);
    if (!data || !m_folder)
        return Qt::IgnoreAction;
    // The copy, move and link attributes are asked for, and the folder answers with the subset it
    // grants; a failure is raised.
    uint32_t attributes = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK;
    PCItemIDList items[1] = {data->RelativeIdList()};
    NSRaiseOnFailure(m_folder->GetAttributesOf(1, items, attributes));
    return DropActionsOfAttributes(attributes);
}

Qt::DropActions TNSCustomShellList::GetDragDropAttributesForAllSelected()
{
    const std::vector<PCItemIDList> items = selectedRelIdLists();
    if (items.empty() || !m_folder)
        return Qt::IgnoreAction;
    uint32_t attributes = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK;
    // For several items the folder answers with what all of them grant.
    NSRaiseOnFailure(m_folder->GetAttributesOf(int(items.size()), items.data(), attributes));
    return DropActionsOfAttributes(attributes);
}

QDrag* TNSCustomShellList::CreateIDropSource(Qt::MouseButton, QMimeData* dataObject)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(dataObject);
    return drag;
}

void TNSCustomShellList::OleBeginDrag(Qt::MouseButton button)
{
    TShellUIObject data;
    if (FAILED(GetUIObjectForAllSelected(IID_IDataObject, data)))
        return;
    const Qt::DropActions allowed = GetDragDropAttributesForAllSelected();
    // The data object is released into the drag, which carries it from here on.
    QDrag* drag = CreateIDropSource(button, data.DataObject.release());
    m_changes.BeginMenuOrDrag();
    m_ownDrag = true;
    Qt::DropAction done = Qt::IgnoreAction;
    {
        const TNestedLoop running("a drag from the shell list", [] { QDrag::cancel(); });
        done = drag->exec(allowed, Qt::CopyAction);
    }
    m_ownDrag = false;
    // A drag that did something asks for a refresh, and EndMenuOrDrag runs it.
    if (done != Qt::IgnoreAction)
        m_changes.AskRefresh();
    m_changes.EndMenuOrDrag();
}

bool TNSCustomShellList::CanRightDrag()
{
    // A right-button drag needs the shell's drag and at least one shell item selected.
    return HasOption(ptsloOleDrag) && ShellSelCount() > 0;
}

QByteArray TNSCustomShellList::dropFolderAt(const QPoint& pos, const QDropEvent* e, QListWidgetItem** itemOut)
{
    // Returns the native folder the drop would go into, or empty for none; itemOut names the item
    // only when an item is the target.
    QListWidgetItem* under = itemAt(pos);
    if (itemOut)
        *itemOut = nullptr;
    TShellUIObject target;
    // A launcher (a Send To entry's kind) takes no files dragged here: only a folder does.
    if (under && !(e->source() == this && under->isSelected()) &&
        SUCCEEDED(GetUIObjectForItem(under, IID_IDropTarget, target)) &&
        !target.DropTarget->Folder().isEmpty()) {
        if (itemOut)
            *itemOut = under;
        return target.DropTarget->Folder();
    }
    // Over the background (or a file) the folder itself takes the drop; the list's own items
    // are already there, unless the right button asks to copy them beside themselves.
    if (e->source() == this && !(e->buttons() & Qt::RightButton) &&
        !(m_lastDragOver.Buttons & Qt::RightButton))
        return QByteArray();
    // The current folder takes the drop only when it can be written to.
    const QByteArray folder = EncodeNativeName(Folder.PathName());
    return IsWritableFolder(folder) ? folder : QByteArray();
}

void TNSCustomShellList::setDropHighlight(QListWidgetItem* item)
{
    // Only the old target loses its background and only the new one gains it, so a drag moving
    // over one item repaints nothing.
    if (m_dropItem == item)
        return;
    if (m_dropItem)
        m_dropItem->setBackground(QBrush());
    m_dropItem = item;
    if (m_dropItem)
        m_dropItem->setBackground(NSDropHighlightColor(this));
}

void TNSCustomShellList::dragEnterEvent(QDragEnterEvent* e)
{
    // Entry is accepted only with drops enabled and shell item paths in the data; each new drag
    // restarts the autoscroll bookkeeping.
    if (HasOption(ptsloOleDrop) && !ShellItemsPaths(e->mimeData()).isEmpty()) {
        m_autoscroll.Restart();
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void TNSCustomShellList::dragMoveEvent(QDragMoveEvent* e)
{
    TNSCustomListView::dragMoveEvent(e);
    // Each move restarts the repeater at the new point.
    m_dragOver->Move(e->position().toPoint());
    QListWidgetItem* target = nullptr;
    const QByteArray folder = HasOption(ptsloOleDrop) ? dropFolderAt(e->position().toPoint(), e, &target) : QByteArray();
    setDropHighlight(target);
    // The buttons are recorded on each move, because at the drop they are up already.
    m_lastDragOver.Buttons = e->buttons();
    // Reset to allow all three actions before each check; a drop on the list's own background
    // narrows it to copy.
    m_lastDragOver.Allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    if (folder.isEmpty() || ShellItemsPaths(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    // The list's own items dropped on its background can only be copied beside themselves.
    if (e->source() == this && !target) {
        // The list's own items dropped on its background can only be copied beside themselves, so
        // the move is narrowed to a copy.
        m_lastDragOver.Allowed = Qt::CopyAction;
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return;
    }
    e->acceptProposedAction();
}

void TNSCustomShellList::dragLeaveEvent(QDragLeaveEvent* e)
{
    m_dragOver->Stop();
    setDropHighlight(nullptr);
    TNSCustomListView::dragLeaveEvent(e);
}

void TNSCustomShellList::dropEvent(QDropEvent* e)
{
    m_dragOver->Stop();
    setDropHighlight(nullptr);
    // The target is found again at the drop point, since the last move may have been elsewhere.
    const QByteArray folder = HasOption(ptsloOleDrop) ? dropFolderAt(e->position().toPoint(), e) : QByteArray();
    const QList<QByteArray> paths = ShellItemsPaths(e->mimeData());
    if (folder.isEmpty() || paths.isEmpty()) {
        e->ignore();
        return;
    }
    // The refresh runs even after a failed transfer, before its error is raised.
    NSTakeDrop(viewport(), e, folder, paths, m_lastDragOver, [this] { RefreshItems(); });
}

void TNSCustomShellList::ItemContextMenu(QListWidgetItem* item, QPoint& point, QMenu*& menu)
{
    TNSCustomListView::ItemContextMenu(item, point, menu);
    // Shell menus replace the base menu, unless one is already running.
    if (HasOption(ptsloContextMenus) && !m_changes.MenuOrDragRunning()) {
        menu = nullptr;
        Application->Guard([&] { ProcessMenuForAllSelected(point); });
    }
}

void TNSCustomShellList::runMenu(const std::vector<PCItemIDList>& items, QListWidgetItem* renamed,
                                 QPoint point)
{
    if (items.empty() || !m_folder)
        return;
    std::unique_ptr<TContextMenu> shellMenu;
    if (FAILED(NSGetContextMenu(m_folder, items, NSOwnerForm(this), shellMenu)))
        return;
    TNSShListData* data = DataOf(renamed);
    // Rename is offered only for an item with a path while the list is not ReadOnly.
    const bool rename = data && !data->PathName().isEmpty() && !ReadOnly;
    NSRunShellMenu(
        this, m_changes, shellMenu.get(), CMF_EXPLORE | (rename ? CMF_CANRENAME : 0),
        viewport()->mapToGlobal(point),
        [this](const QString& hint) {
            if (OnPopupHint)
                OnPopupHint(this, hint);
        },
        [this, renamed] { StartEditing(renamed); }, &m_sendTo, [this](int index) { ProcessSendTo(index); });
}

void TNSCustomShellList::ProcessSendTo(int index)
{
    TShellUIObject data;
    // The data object of the whole selection is built; a failure is raised before anything is
    // sent.
    NSRaiseOnFailure(GetUIObjectForAllSelected(IID_IDataObject, data));
    m_sendTo.Send(index, data.DataObject.get(), NSOwnerForm(this));
}

void TNSCustomShellList::ProcessMenuForAllSelected(QPoint point)
{
    // The menu covers every selected shell item, while rename applies to the current item.
    runMenu(selectedRelIdLists(), currentItem(), point);
}

void TNSCustomShellList::ProcessMenu(QListWidgetItem* item, QPoint point)
{
    // A foreign item or null gets no menu.
    if (TNSShListData* data = DataOf(item))
        runMenu({data->RelativeIdList()}, item, point);
}
