/*
 * Shows the shell namespace as a tree that fills lazily. FillItems builds one root for BaseFolder,
 * and FillTree lists a folder's children only when its node is first expanded; each node carries a
 * TNSShTreeData with its relative and absolute lists. Selection moves both ways through the
 * SelectedFolder locator: a current-item change goes through Change and notifyLinked to the linked
 * list and combo, and a locator change comes back through DoSetSelectedIdList, with m_reentrancy
 * keeping each path from feeding the other. File-system notices and device changes end in a timed
 * RefreshNodes, which matches filled nodes against fresh listings instead of rebuilding. Menus,
 * renames, keys and drag and drop act through the namespace's context-menu verbs and drop helpers.
 */
#include "shellcontrols/shell_tree.h"

#include "platform/application.h"
#include "platform/byte_order.h"
#include "platform/message_box.h"
#include "platform/nested_loop.h"
#include "platform/window_message.h"
#include "shellcontrols/image_combo.h"
#include "shellcontrols/shell_list.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QFileInfo>

namespace {

// Only items created with TShellTreeNode::Type are cast. Any other item, or null, gives null, so
// callers treat foreign rows as nodes without shell data.
TShellTreeNode* AsNode(QTreeWidgetItem* item)
{
    return item && item->type() == TShellTreeNode::Type ? static_cast<TShellTreeNode*>(item) : nullptr;
}

} // namespace

// Icons are asked for on first paint and kept in ImageIndex and SelectedIndex, where a negative
// value means not asked yet. Caching them from a const method is why the node is reached through a
// const_cast.
QVariant TShellTreeNode::data(int column, int role) const
{
    if (column == 0 && Data) {
        auto* tree = static_cast<TNSCustomShellTree*>(treeWidget());
        auto* self = const_cast<TShellTreeNode*>(this);
        if (role == Qt::DecorationRole && tree) {
            if (ImageIndex < 0)
                tree->GetImageIndex(self);
            return TSystemImageList::Instance().Icon(ImageIndex);
        }
        if (role == TNSSelectedIconRole && tree) {
            if (SelectedIndex < 0)
                tree->GetSelectedIndex(self);
            return TSystemImageList::Instance().Icon(SelectedIndex);
        }
        if (role == Qt::EditRole) {
            // The name as its bytes are: the shown one turns bytes that are no UTF-8 into
            // lookalikes, and an edit of it would rename the item to those.
            QString name;
            if (IShellFolder parent = Data->ParentIShf();
                parent &&
                SUCCEEDED(parent->GetDisplayNameOf(Data->RelPidl(), SHGDN_INFOLDER | SHGDN_FORPARSING, name)))
                return name;
        }
    }
    // Rows without Data, columns past 0 and every other role fall back to the stored item data.
    return QTreeWidgetItem::data(column, role);
}

// The options start with every one of the low ten option bits set except ptstoDesignInteractive
// and ptstoIncludeNonFolders. Any option bit from 10 up starts off.
TNSCustomShellTree::TNSCustomShellTree(QWidget* parent)
    : TNSCustomTreeView(parent),
      m_options(0xFFFFFFFFu & ~(TreeOption(ptstoDesignInteractive) | TreeOption(ptstoIncludeNonFolders)) &
                ((1u << 10) - 1))
{
    m_timer.setSingleShot(true);
    // Both timers are single-shot. m_timer runs a pending RefreshNodes; m_keyTimer runs the
    // delayed notice of a keyboard move to the linked controls.
    connect(&m_timer, &QTimer::timeout, this, [this] { Application->Guard([&] { RefreshNodes(); }); });
    m_keyTimer.setSingleShot(true);
    connect(&m_keyTimer, &QTimer::timeout, this, [this] { Application->Guard([&] { KeyTimerElapsed(); }); });
    // A new base folder makes the old selection meaningless, so it is cleared. With ptstoAutoFill
    // the tree is rebuilt at once, and m_immediate = -1 lets the new selection reach the list
    // without the keyboard delay.
    BaseFolder.OnChange = [this](TNSShellLocator*) {
        SelectedFolder.Clear();
        if (HasOption(ptstoAutoFill)) {
            m_immediate = -1;
            FillItems();
        }
    };
    // A locator change made by the tree itself arrives while m_reentrancy is raised and is
    // ignored. Before the first fill there are no nodes to select; FillItems applies
    // SelectedFolder then.
    SelectedFolder.OnChange = [this](TNSShellLocator* l) {
        if (m_reentrancy < 1 && topLevelItemCount() > 0)
            DoSetSelectedIdList(l->IdList());
    };
    setIndentation(19);
    setRootIsDecorated(false);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { Application->Guard([&] { Change(current); }); });
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { Application->Guard([&] { ExpandNode(node); }); });
    // Only the node StartEditing marked counts as an edit. The itemChanged signals from text or
    // flag changes made by the code itself are ignored.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
        if (node == m_editNode)
            Application->Guard([&] { itemEdited(node); });
    });
    m_deviceListener = NSDeviceChangeHandler()->Add(
        [this](QObject* sender, unsigned, uintptr_t wParam) { DeviceChangeDetected(sender, wParam); });
    setDragEnabled(HasOption(ptstoOleDrag));
    setAcceptDrops(HasOption(ptstoOleDrop));
    viewport()->setAcceptDrops(HasOption(ptstoOleDrop));
    // A drag held over the tree scrolls it and opens nodes by its own rule, not the view's.
    setAutoExpandDelay(-1);
    setAutoScrollMargin(0);
    // m_dragOver calls DoDropTargetAutoscroll with the pointer position while a drag is over the
    // viewport. dragLeaveEvent and dropEvent stop it.
    m_dragOver = new TNSDragOverRepeat(
        this, [this](QPoint p) { Application->Guard([&] { DoDropTargetAutoscroll(p); }); });
    // The fill runs once the window is complete.
    PostMessage(this, AM_DEFERREDFILL, 0, 0);
}

// The watcher is reset before the nodes go, so no notice is posted to a tree being torn down.
// m_reentrancy is raised for good, so the selection loss in clearNodes takes Change's quiet branch
// and no OnChange fires.
TNSCustomShellTree::~TNSCustomShellTree()
{
    // The partners hear of it first, so that none calls on a tree half gone.
    if (m_list && m_list->ShellTree() == this)
        m_list->SetShellTree(nullptr);
    if (m_combo && m_combo->ShellTree() == this)
        m_combo->SetShellTree(nullptr);
    NSDeviceChangeHandler()->Remove(m_deviceListener);
    ++m_reentrancy;
    m_watcher.reset();
    clearNodes();
}

// Drag and drop flags are reapplied on every call. Watching is set up or closed only when the
// ptstoDynamicRefresh bit actually flips.
void TNSCustomShellTree::SetOptions(TNSShellTreeOptions options)
{
    const TNSShellTreeOptions old = m_options;
    m_options = options;
    setDragEnabled(HasOption(ptstoOleDrag));
    setAcceptDrops(HasOption(ptstoOleDrop));
    viewport()->setAcceptDrops(HasOption(ptstoOleDrop));
    if ((old ^ options) & TreeOption(ptstoDynamicRefresh)) {
        if (HasOption(ptstoDynamicRefresh))
            InstallChangeHandlersForAllLocalDrives();
        else if (m_watcher)
            m_watcher->CloseAllHandles();
    }
}

TNSCustomShellList* TNSCustomShellTree::ShellList() const
{
    return m_list;
}

void TNSCustomShellTree::SetShellList(TNSCustomShellList* list)
{
    // Once the list is newly linked, it is pointed at SelectedFolder so that it shows the tree's
    // selection.
    if (NSRelink(m_list, list, this, &TNSCustomShellList::ShellTree, &TNSCustomShellList::SetShellTree))
        list->SetFolder(&SelectedFolder);
}

TNSCustomShellCombo* TNSCustomShellTree::ShellCombo() const
{
    return m_combo;
}

void TNSCustomShellTree::SetShellCombo(TNSCustomShellCombo* combo)
{
    NSRelink(m_combo, combo, this, &TNSCustomShellCombo::ShellTree, &TNSCustomShellCombo::SetShellTree);
}

// ---- selection ----

void TNSCustomShellTree::SetSelectedPathName(const QString& path)
{
    // While the tree is itself updating the locator, a path set from outside is dropped.
    if (m_reentrancy < 1)
        SelectedFolder.SetPathName(path);
}

QString TNSCustomShellTree::GetSelectedPathName()
{
    TNSShTreeData* data = GetSelectedItem();
    return data ? data->PathName() : QString();
}

void TNSCustomShellTree::SetSelectedFolder(TNSShellLocator* locator)
{
    // During an update driven by the tree, the locator already holds the tree's selection. The
    // list is re-pointed at it rather than taking the incoming locator.
    if (m_reentrancy > 0) {
        if (m_list)
            m_list->SetFolder(&SelectedFolder);
        return;
    }
    SelectedFolder.Assign(locator);
}

TNSShTreeData* TNSCustomShellTree::GetDataFromNode(QTreeWidgetItem* node)
{
    TShellTreeNode* n = AsNode(node);
    return n ? n->Data : nullptr;
}

TNSShTreeData* TNSCustomShellTree::GetSelectedItem() const
{
    return GetDataFromNode(currentItem());
}

// Nodes are numbered in pre-order. A root with children A (which holds A1) and B numbers them root
// 0, A 1, A1 2, B 3; index 4, or any negative index, gives null.
TNSShTreeData* TNSCustomShellTree::GetShTreeData(int index) const
{
    if (index < 0)
        return nullptr;
    // Every node counts, the children of closed nodes too, as the framework's item list has them.
    int left = index;
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) -> QTreeWidgetItem* {
        if (left-- == 0)
            return node;
        for (int i = 0; i < node->childCount(); ++i)
            if (QTreeWidgetItem* found = walk(node->child(i)))
                return found;
        return nullptr;
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = walk(topLevelItem(i)))
            return GetDataFromNode(found);
    return nullptr;
}

// Top-level rows without shell data are skipped.
QTreeWidgetItem* TNSCustomShellTree::GetFirstRootLevelShellNode() const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (NodeHasData(topLevelItem(i)))
            return topLevelItem(i);
    return nullptr;
}

// Items are matched with the parent folder's CompareIDs on column 0, where S_OK (a zero result)
// means the same item. Names therefore compare as the folder orders them, not byte by byte.
QTreeWidgetItem* TNSCustomShellTree::FindNodeWithIdList(QTreeWidgetItem* parentNode, PCItemIDList relIdList)
{
    const int count = parentNode ? parentNode->childCount() : topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parentNode ? parentNode->child(i) : topLevelItem(i);
        TNSShTreeData* data = GetDataFromNode(child);
        if (!data)
            continue;
        IShellFolder parent = data->ParentIShf();
        if (parent && parent->CompareIDs(0, data->RelPidl(), relIdList) == S_OK)
            return child;
    }
    return nullptr;
}

// Walks from the root down the target's elements beyond the base's. With a base of 1 element and a
// target of 3, elements 1 and 2 are matched in turn among the children of the node reached so far.
void TNSCustomShellTree::DoSetSelectedIdList(PCItemIDList idList)
{
    if (m_reentrancy > 0)
        return;
    m_immediate = -1;
    TNSIdListArray base(BaseFolder.IdList()), target(idList);
    const int baseCount = base.GetCount(), targetCount = target.GetCount();
    setUpdatesEnabled(false);
    QTreeWidgetItem* node = GetFirstRootLevelShellNode();
    if (node && targetCount > baseCount) {
        node->setExpanded(true);
        for (int level = baseCount; level < targetCount; ++level) {
            QByteArray element = IdListBytes(target.GetItem(level));
            PCItemIDList item = reinterpret_cast<PCItemIDList>(element.constData());
            QTreeWidgetItem* child = FindNodeWithIdList(node, item);
            if (!child) {
                // A folder the last fill left out (hidden, or made since) is added on the way.
                TNSShTreeData* data = GetDataFromNode(node);
                // AddNewShellNode also answers S_OK when it leaves an item out (filtered, or
                // refused by OnAddItem). Only a fresh m_lastInserted proves a node was added, so
                // the field is cleared first.
                m_lastInserted = nullptr;
                if (data && SUCCEEDED(AddNewShellNode(data->ThisIShf(), data->AbsPidl(), node, item)) && m_lastInserted) {
                    child = m_lastInserted;
                } else {
                    // The walk stops at the deepest node found, and that node is still made
                    // current below.
                    QApplication::beep();
                    break;
                }
            }
            node = child;
            // Every node on the way is opened. The last one opens only when the list hides
            // folders, since the tree is then the only place its subfolders show.
            const bool last = level == targetCount - 1;
            if (!last || (m_list && m_list->HasOption(ptsloHideFoldersWhenLinkedToTree)))
                node->setExpanded(true);
        }
    } else if (node && targetCount > 0) {
        node->setExpanded(true);
    }
    if (node) {
        // setCurrentItem fires currentItemChanged, so Change runs from here. Because m_immediate
        // is -1, it goes straight to notifyLinked.
        setCurrentItem(node);
        // Through the view's own scrollTo (scrollToItem goes around it), which also scrolls
        // sideways to a deep row.
        scrollTo(indexFromItem(node));
    }
    setUpdatesEnabled(true);
}

void TNSCustomShellTree::Change(QTreeWidgetItem* node)
{
    TNSShTreeData* data = GetDataFromNode(node);
    // During a tree-driven update only the locator follows. The counter is raised again so that
    // the locator's OnChange does not come back into DoSetSelectedIdList.
    if (m_reentrancy > 0) {
        if (data) {
            TNSCounter c(m_reentrancy);
            SelectedFolder.SetIdList(data->AbsPidl());
        }
        return;
    }
    if (OnChange)
        OnChange(this);
    if (!data)
        return;
    // With m_immediate at -1 (a click, GoUp, or a selection set by code) the list is told at once
    // instead.
    if (m_immediate == 0 && m_list) {
        // Keyboard moves tell the list once they rest.
        m_keyTimer.start(NSSH_TREE_KEY_UPDATE_DELAY);
        return;
    }
    notifyLinked(node);
}

void TNSCustomShellTree::notifyLinked(QTreeWidgetItem* node)
{
    TNSShTreeData* data = GetDataFromNode(node);
    if (!data)
        return;
    {
        // The locator, list and combo are updated under the counter, so the locator's OnChange and
        // any call back into SetSelectedFolder take their quiet branches. Setting m_immediate back
        // to 0 afterwards makes later keyboard moves wait again.
        TNSCounter c(m_reentrancy);
        SelectedFolder.SetIdList(data->AbsPidl());
        if (m_list)
            m_list->TreeChanged(node);
        if (m_combo)
            m_combo->TreeChanged(node);
    }
    m_immediate = 0;
}

void TNSCustomShellTree::mousePressEvent(QMouseEvent* e)
{
    // A click tells the list at once.
    m_immediate = -1;
    TNSCustomTreeView::mousePressEvent(e);
    // If the press changed the selection, notifyLinked has already put m_immediate back to 0.
    // Otherwise only a left click leaves it at -1; a press with any other button resets it to 0.
    if (m_immediate == -1 && e->button() != Qt::LeftButton)
        m_immediate = 0;
}

// Climbs at most levels parents, stopping at a top-level node: a node at depth 3 with levels 5
// ends at the top. With no current node, or from a top-level one, nothing happens.
void TNSCustomShellTree::GoUp(int levels)
{
    QTreeWidgetItem* node = currentItem();
    if (!node || !node->parent())
        return;
    for (int i = 0; i < levels && node->parent(); ++i)
        node = node->parent();
    m_immediate = -1;
    setCurrentItem(node);
}

// Runs pending work now instead of waiting: first the delayed keyboard notice, then a queued
// refresh. With all set, the linked list is synchronized first.
void TNSCustomShellTree::Synchronize(bool all)
{
    if (all && m_list)
        m_list->Synchronize(false);
    if (m_keyTimer.isActive())
        KeyTimerElapsed();
    if (m_timer.isActive()) {
        m_timer.stop();
        RefreshNodes();
    }
}

void TNSCustomShellTree::KeyTimerElapsed()
{
    m_keyTimer.stop();
    if (NodeHasData(currentItem()))
        notifyLinked(currentItem());
}

// ---- filling ----

uint32_t TNSCustomShellTree::enumFlags() const
{
    // Folders are always listed. Hidden items and files come only with their options.
    uint32_t flags = SHCONTF_FOLDERS;
    if (HasOption(ptstoShowHidden))
        flags |= SHCONTF_INCLUDEHIDDEN;
    if (HasOption(ptstoIncludeNonFolders))
        flags |= SHCONTF_NONFOLDERS;
    return flags;
}

// Children are removed first, depth first, and Delete frees each node's data before the node
// itself goes. The cached node pointers are cleared because they would dangle after delete.
// Deleting a QTreeWidgetItem also detaches it from its parent or tree.
void TNSCustomShellTree::removeNode(QTreeWidgetItem* node)
{
    for (int i = node->childCount() - 1; i >= 0; --i)
        removeNode(node->child(i));
    Delete(node);
    if (m_lastInserted == node)
        m_lastInserted = nullptr;
    if (m_editNode == node)
        m_editNode = nullptr;
    if (m_dropNode == node)
        m_dropNode = nullptr;
    delete node;
}

void TNSCustomShellTree::clearNodes()
{
    // The current item is cleared under the counter, so removing the selected node sends no
    // notice. Nodes are removed from the last top-level one backwards, so the index stays valid.
    TNSCounter c(m_reentrancy);
    setCurrentItem(nullptr);
    while (topLevelItemCount() > 0)
        removeNode(topLevelItem(topLevelItemCount() - 1));
}

void TNSCustomShellTree::Delete(QTreeWidgetItem* node)
{
    if (TShellTreeNode* n = AsNode(node)) {
        // OnDeleteItem sees the data before it is freed. Data is then nulled, so GetDataFromNode
        // and data() treat the node as having none.
        if (OnDeleteItem)
            OnDeleteItem(this, node, n->Data);
        delete n->Data;
        n->Data = nullptr;
    }
}

void TNSCustomShellTree::FillItems()
{
    // When m_changes holds the rebuild (it is told whether an edit is open), the tree is left as
    // it is. RefreshNodes later sees a root that no longer matches BaseFolder and fills then.
    if (m_changes.Defer(editing()))
        return;
    TNSBusyCursor busy;
    clearNodes();
    IShellFolder folder;
    PCItemIDList base = BaseFolder.IdList();
    // A null base, or one whose first length field is 0 (the empty list), binds the Desktop.
    const HRESULT hr = base && ReadLE16(base) ? ShellGetFolderFromIdList(base, folder) : ShellGetDesktopFolder(folder);
    NSRaiseOnFailure(hr);
    FillTree(folder, nullptr);
    // With no selection stored, the root is selected. Otherwise the stored selection is walked
    // down to, and nodes are added on the way where needed.
    if (!SelectedFolder.IdList()) {
        if (topLevelItemCount() > 0)
            setCurrentItem(topLevelItem(0));
    } else {
        DoSetSelectedIdList(SelectedFolder.IdList());
    }
    // Applies a pending keyboard notice, and a refresh queued before the rebuild, now.
    Synchronize(false);
    if (HasOption(ptstoDynamicRefresh))
        InstallChangeHandlersForAllLocalDrives();
}

void TNSCustomShellTree::FillTree(IShellFolder folder, QTreeWidgetItem* parentNode)
{
    if (OnFillStart)
        OnFillStart(this);
    // Complete's destructor fires OnFillComplete on every way out of FillTree, including early
    // returns and stack unwinding, so each OnFillStart has its match.
    struct Complete {
        TNSCustomShellTree* tree;
        ~Complete()
        {
            if (tree->OnFillComplete)
                tree->OnFillComplete(tree);
        }
    } complete{this};
    QTreeWidgetItem* node = parentNode;
    // abs holds the folder's absolute list for the whole loop. The lists passed to AddNewShellNode
    // point into it, so it must outlive them.
    QByteArray abs;
    bool madeRoot = false;
    // With no parent node, a root is made for BaseFolder. Its data has no parent and keeps the
    // folder already bound here, so that folder is not bound again.
    if (!parentNode) {
        PCItemIDList base = BaseFolder.IdList();
        abs = IdListBytes(base);
        auto* root = new TShellTreeNode;
        root->setText(0, ShellGetFriendlyNameForLastIdListElement(reinterpret_cast<PCItemIDList>(abs.constData())));
        auto* data = new TNSShTreeData(this);
        data->SetData(nullptr, reinterpret_cast<PCItemIDList>(abs.constData()));
        data->SetThisIShf(folder);
        root->Data = data;
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        addTopLevelItem(root);
        DoOnInsertItem(root);
        node = root;
        madeRoot = true;
    } else {
        TNSShTreeData* data = GetDataFromNode(parentNode);
        if (!data)
            return;
        abs = IdListBytes(data->AbsPidl());
    }
    std::unique_ptr<TEnumIDList> items;
    if (FAILED(folder->EnumObjects(NSOwnerForm(this), enumFlags(), items))) {
        // A failed listing keeps the expand indicator on a childless node, so ExpandNode tries
        // again on the next expansion.
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;
    }
    HRESULT hr;
    PItemIDList item = nullptr;
    // Next answers S_OK for each item and S_FALSE at the end. The holder owns each item for its
    // pass of the loop.
    while ((hr = items->Next(item)) == S_OK) {
        TPidlHolder hold(item);
        const HRESULT added = AddNewShellNode(folder, reinterpret_cast<PCItemIDList>(abs.constData()), node, item);
        // An item that went between the listing and its attributes is no error.
        if (added != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
            NSRaiseOnFailure(added);
    }
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    // A listing that ends with S_FALSE or E_FAIL counts as complete. Any other error is raised
    // after the items read so far have been added, and before sorting.
    if (hr != S_FALSE && hr != E_FAIL)
        NSRaiseOnFailure(hr);
    SortNode(node);
    if (madeRoot)
        node->setExpanded(true);
    // The folder just filled is added to its drive's watch, so changes inside it reach
    // RefreshNodes.
    watchFilledFolder(node);
}

HRESULT TNSCustomShellTree::AddNewShellNode(IShellFolder parentIShf, PCItemIDList parentAbsIdList,
                                            QTreeWidgetItem* parentNode, PCItemIDList itemRelIdList)
{
    // A null item adds no node and is not an error.
    if (!itemRelIdList)
        return S_OK;
    // attributes goes in as the mask of bits asked and comes back with those the item has. Only
    // bits in this mask can be tested below.
    uint32_t attributes = 0xF20B0000;
    PCItemIDList items[1] = {itemRelIdList};
    const HRESULT hr = parentIShf->GetAttributesOf(1, items, attributes);
    if (FAILED(hr))
        return hr;
    // Without ptstoVirtualFolders, an item that is neither in the file system nor an ancestor of
    // it is skipped. The result is still S_OK.
    if (!HasOption(ptstoVirtualFolders) && !(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
        return S_OK;
    if (!CanAdd(parentIShf, parentAbsIdList, itemRelIdList, attributes))
        return S_OK;
    auto* node = new TShellTreeNode;
    QString text;
    parentIShf->GetDisplayNameOf(itemRelIdList, SHGDN_INFOLDER, text);
    node->setText(0, text);
    // Take a folder without subfolders while non-folders are excluded: FOLDER is set and
    // HASSUBFOLDER clear, so it gets no indicator and ExpandNode never fills it. With non-folders
    // shown, FOLDER alone is enough.
    const bool children = HasOption(ptstoIncludeNonFolders)
                              ? (attributes & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER))
                              : ((attributes & SFGAO_FOLDER) && (attributes & SFGAO_HASSUBFOLDER));
    node->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
    if (attributes & SFGAO_GHOSTED)
        node->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
    if (const int overlay = NSOverlayIndex(attributes); overlay >= 0)
        node->setData(0, TNSOverlayRole, overlay);
    auto* data = new TNSShTreeData(this);
    // The new data is linked to the parent node's data; at top level that data is null.
    data->SetData(GetDataFromNode(parentNode), itemRelIdList);
    node->Data = data;
    if (parentNode)
        parentNode->addChild(node);
    else
        addTopLevelItem(node);
    // DoOnInsertItem records the node in m_lastInserted, which DoSetSelectedIdList reads after
    // adding.
    DoOnInsertItem(node);
    return S_OK;
}

void TNSCustomShellTree::DoOnInsertItem(QTreeWidgetItem* node)
{
    m_lastInserted = node;
    if (OnInsertItem)
        OnInsertItem(this, node);
}

// OnAddItem may clear allow to leave the item out.
bool TNSCustomShellTree::CanAdd(IShellFolder parentIShf, PCItemIDList parentAbsIdList, PCItemIDList itemRelIdList,
                                uint32_t attributes)
{
    bool allow = true;
    if (OnAddItem)
        OnAddItem(this, parentIShf, parentAbsIdList, itemRelIdList, attributes, allow);
    return allow;
}

void TNSCustomShellTree::SortNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Each child's key is read once: compared pair by pair, a folder that comes or goes
    // meanwhile would move in mid-sort, and a sort given no steady order runs off its ends.
    struct Keyed {
        QTreeWidgetItem* node;
        bool known;
        TItemSortKey key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(node->childCount()));
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        TNSShTreeData* data = GetDataFromNode(child);
        IShellFolder parent = data ? data->ParentIShf() : IShellFolder();
        keyed.push_back({child, bool(parent), parent ? parent->SortKeyOf(data->RelPidl()) : TItemSortKey()});
    }
    // Nodes without an item go last.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.known != b.known)
            return a.known;
        // Column 0 orders folders first, then by name. stable_sort keeps nodes with equal keys,
        // and nodes without keys, in their current order.
        return a.known && CompareSortKeys(a.key, b.key, 0) < 0;
    });
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (const Keyed& k : keyed)
        sorted.append(k.node);
    // An unchanged order returns early, avoiding takeChildren, which would close every open
    // subtree below.
    bool inOrder = true;
    for (int i = 0; i < node->childCount() && inOrder; ++i)
        inOrder = node->child(i) == sorted[i];
    if (inOrder)
        return;
    // Taken out and put back, the children come back closed: the folders that were open below
    // them open again.
    QList<QTreeWidgetItem*> opened;
    // Collects the open nodes at every depth below node, not just its direct children.
    const std::function<void(QTreeWidgetItem*)> findOpened = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->isExpanded())
                opened.append(parent->child(i));
            findOpened(parent->child(i));
        }
    };
    findOpened(node);
    node->takeChildren();
    node->addChildren(sorted);
    for (QTreeWidgetItem* n : opened)
        n->setExpanded(true);
}

void TNSCustomShellTree::ExpandNode(QTreeWidgetItem* node)
{
    TNSShTreeData* data = GetDataFromNode(node);
    // Only a node not yet filled and still showing an indicator is filled. A filled node, or one
    // without an indicator, expands with what it already has.
    if (!data || node->childCount() > 0 || node->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
        return;
    TNSBusyCursor busy;
    FillTree(data->ThisIShf(), node);
}

void TNSCustomShellTree::RefreshNodes()
{
    if (m_changes.Defer(editing()))
        return;
    // A base folder set while the tree could not fill (a menu or drag ran) is filled.
    TNSShTreeData* root = GetDataFromNode(topLevelItem(0));
    // The bytes of the root's list are compared with BaseFolder's. Any difference, or a missing
    // root, means a full rebuild.
    if (!root || IdListBytes(root->AbsPidl()) != IdListBytes(BaseFolder.IdList())) {
        FillItems();
        return;
    }
    m_changes.RefreshDone();
    TNSBusyCursor busy;
    if (OnFillStart)
        OnFillStart(this);
    QTreeWidgetItem* selected = currentItem();
    // The selection is kept as a copy of its bytes, because the refresh may remove its node.
    QByteArray selectedPidl = NodeHasData(selected) ? IdListBytes(GetDataFromNode(selected)->AbsPidl()) : QByteArray();
    {
        TNSCounter c(m_reentrancy);
        // With the current item cleared under the counter, removing the selected node causes no
        // notice and leaves the locator unchanged.
        setCurrentItem(nullptr);
        if (QTreeWidgetItem* root = topLevelItem(0))
            refreshNode(root);
    }
    // The selection comes back, or its nearest remaining ancestor; its list is told at once.
    m_immediate = -1;
    if (!selectedPidl.isEmpty())
        DoSetSelectedIdList(reinterpret_cast<PCItemIDList>(selectedPidl.constData()));
    m_immediate = 0;
    if (OnFillComplete)
        OnFillComplete(this);
}

void TNSCustomShellTree::refreshNode(QTreeWidgetItem* node)
{
    // Only filled nodes are compared with their folder. Unfilled ones will list fresh contents
    // when they are expanded.
    TNSShTreeData* data = GetDataFromNode(node);
    if (!data || node->childCount() == 0)
        return;
    IShellFolder folder = data->ThisIShf();
    TNSPidlList present, found;
    for (int i = 0; i < node->childCount(); ++i)
        if (TNSShTreeData* d = GetDataFromNode(node->child(i)))
            present.AddObject(const_cast<PItemIDList>(d->RelPidl()), node->child(i));
    // After the match, present keeps the nodes whose items the folder no longer lists, and found
    // holds the items that have no node yet; the loops below rely on this. If the match fails, the
    // children stay as they are.
    if (FAILED(NSMatchFolderItems(folder, NSOwnerForm(this), enumFlags(), present, found)))
        return;
    for (int i = 0; i < present.Count(); ++i) {
        auto* gone = static_cast<QTreeWidgetItem*>(present.Object(i));
        removeNode(gone);
    }
    const QByteArray abs = IdListBytes(data->AbsPidl());
    for (int i = 0; i < found.Count(); ++i)
        AddNewShellNode(folder, reinterpret_cast<PCItemIDList>(abs.constData()), node, found.PIDL(i));
    // Removals leave the order intact, so sorting is needed only when something was added.
    if (found.Count() > 0)
        SortNode(node);
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    // Recursion reaches filled descendants. Nodes added just now have no children and return at
    // once.
    for (int i = 0; i < node->childCount(); ++i)
        refreshNode(node->child(i));
}

// ---- watching ----

void TNSCustomShellTree::InstallChangeHandler(const QString& path)
{
    // The watcher thread posts AM_CHANGENOTIFY to the tree. An empty path closes every watch and
    // forgets the roots.
    if (!m_watcher)
        m_watcher = std::make_unique<TChangeHandlerThread>(this, AM_CHANGENOTIFY);
    if (path.isEmpty()) {
        m_watcher->CloseAllHandles();
        m_watchRoots.clear();
        return;
    }
    // Only name changes of folders are watched, plus those of files when files are shown; other
    // changes start no refresh.
    uint32_t filter = FILE_NOTIFY_CHANGE_DIR_NAME;
    if (HasOption(ptstoIncludeNonFolders))
        filter |= FILE_NOTIFY_CHANGE_FILE_NAME;
    int index = -1;
    // m_watchRoots maps each slot index to its encoded root path, which watchFilledFolder uses to
    // find the drive a folder lies on.
    if (m_watcher->AddChangeHandle(path, filter, index, true))
        m_watchRoots[index] = EncodeNativeName(path);
}

void TNSCustomShellTree::InstallChangeHandlersForAllLocalDrives()
{
    if (!m_watcher)
        m_watcher = std::make_unique<TChangeHandlerThread>(this, AM_CHANGENOTIFY);
    m_watcher->CloseAllHandles();
    m_watchRoots.clear();
    // Removable and optical drives are not watched.
    for (const TShellDrive& d : ShellDrives())
        if (d.Type == DRIVE_FIXED || d.Type == DRIVE_REMOTE)
            InstallChangeHandler(DecodeNativeName(d.MountPoint));
    // Closing the handles dropped the subtree folders as well, so every filled node is registered
    // again under its drive's new slot.
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* node) {
        if (node->childCount() > 0) {
            watchFilledFolder(node);
            for (int i = 0; i < node->childCount(); ++i)
                visit(node->child(i));
        }
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        visit(topLevelItem(i));
}

void TNSCustomShellTree::watchFilledFolder(QTreeWidgetItem* node)
{
    // A drive's watch covers the folders the tree has filled below it.
    TNSShTreeData* data = GetDataFromNode(node);
    if (!m_watcher || !data || !HasOption(ptstoDynamicRefresh))
        return;
    // A virtual folder has no path and is not watched.
    const QByteArray path = EncodeNativeName(data->PathName());
    if (path.isEmpty())
        return;
    int best = -1;
    qsizetype bestLen = -1;
    for (const auto& [slot, root] : m_watchRoots) {
        // Roots "/" at slot 0 and "/mnt/data" at slot 1 both cover "/mnt/data/photos"; slot 1 wins
        // because its root is longer (9 characters against 1). "/" needs its own test, since root
        // + '/' would be "//".
        const bool under = root == "/" ? path.startsWith('/') : (path == root || path.startsWith(root + '/'));
        if (under && root.size() > bestLen) {
            best = slot;
            bestLen = root.size();
        }
    }
    // The drive's own root is already covered by its slot.
    if (best >= 0 && path != m_watchRoots[best])
        m_watcher->AddSubtreeFolder(best, DecodeNativeName(path));
}

void TNSCustomShellTree::AMChangeNotify()
{
    if (!m_changes.ChangeArrived())
        return;
    // Notices run together into one delayed refresh. The delay is shorter while the tree has
    // focus.
    TNSChangeState::StartDelay(m_timer, hasFocus() ? NSSH_CHANGE_NOTIFY_FASTDELAY : NSSH_CHANGE_NOTIFY_DELAY);
}

void TNSCustomShellTree::DeviceChangeDetected(QObject*, uintptr_t wParam)
{
    // Only device arrival and completed removal change the set of drives. The cache is flushed so
    // that the refresh and the new watches see the new set.
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE)
        return;
    FlushDriveInfoCache();
    TNSDriveInfoCacheLock lock;
    RefreshNodes();
    if (HasOption(ptstoDynamicRefresh))
        InstallChangeHandlersForAllLocalDrives();
}

bool TNSCustomShellTree::event(QEvent* e)
{
    if (const TMessageEvent* m = AsMessageEvent(e)) {
        Application->Guard([&] {
            // Message events are always consumed here. The deferred fill runs only while the tree
            // is still empty with ptstoAutoFill on, so a fill made earlier, such as on a
            // BaseFolder change, is not repeated.
            if (m->Msg == AM_CHANGENOTIFY)
                AMChangeNotify();
            else if (m->Msg == AM_DEFERREDFILL && topLevelItemCount() == 0 && HasOption(ptstoAutoFill))
                FillItems();
        });
        return true;
    }
    return TNSCustomTreeView::event(e);
}

// ---- verbs, keys, renaming ----

void TNSCustomShellTree::DoCommandForNode(QTreeWidgetItem* node, const QString& verb)
{
    TNSShTreeData* data = GetDataFromNode(node);
    // The root has no parent folder to hold it and takes no verbs.
    if (!data || !node->parent())
        return;
    std::unique_ptr<TContextMenu> menu;
    NSRaiseOnFailure(NSGetContextMenu(data->ParentIShf(), {data->RelPidl()}, NSOwnerForm(this), menu));
    const HRESULT hr = NSInvokeVerb(menu.get(), verb, NSOwnerForm(this));
    // The tree is refreshed before any failure is raised, so partial results of the verb show.
    RefreshNodes();
    NSRaiseCommandFailure(hr, menu.get());
}

bool TNSCustomShellTree::CanEdit(QTreeWidgetItem* node)
{
    // ReadOnly forbids every edit. A node without shell data may still be edited as plain text.
    if (!node || ReadOnly)
        return false;
    TNSShTreeData* data = GetDataFromNode(node);
    return !data || data->Editable();
}

void TNSCustomShellTree::StartEditing(QTreeWidgetItem* node)
{
    if (!CanEdit(node))
        return;
    // Taken as the edited node only once it can be edited, so that the change of its flags
    // is no edit.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_editNode = node;
    // m_rename keeps the shown caption, which restore puts back on failure, together with the raw
    // name from data()'s EditRole.
    m_rename.Begin(node->text(0), node->data(0, Qt::EditRole).toString());
    editItem(node, 0);
}

void TNSCustomShellTree::itemEdited(QTreeWidgetItem* node)
{
    // m_editNode is cleared first so that the flag change and later caption changes raise no
    // second itemEdited. The blocker keeps the flag change quiet as well.
    m_editNode = nullptr;
    {
        QSignalBlocker block(this);
        node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    }
    QString name = node->text(0);
    TNSShTreeData* data = GetDataFromNode(node);
    // OnEdited hears the typed name before the rename. An empty name, or a node without data,
    // skips it.
    if (data && !name.isEmpty() && OnEdited)
        OnEdited(this, node, name);
    const auto restore = [&] {
        QSignalBlocker block(this);
        node->setText(0, m_rename.Caption());
    };
    m_rename.Finish(data ? data->ParentIShf() : IShellFolder(), data ? data->RelPidl() : nullptr, name,
                    restore, [&](PItemIDList newItem) {
                        TPidlHolder hold(newItem);
                        // The cached lists of the node and of every node below it still hold the
                        // old name. Each data is flushed before the new relative list is set.
                        std::function<void(QTreeWidgetItem*)> flush = [&](QTreeWidgetItem* n) {
                            if (TNSShTreeData* d = GetDataFromNode(n))
                                d->Flush();
                            for (int i = 0; i < n->childCount(); ++i)
                                flush(n->child(i));
                        };
                        flush(node);
                        data->SetRelPidl(newItem);
                        {
                            QSignalBlocker block(this);
                            QString shown;
                            data->ParentIShf()->GetDisplayNameOf(newItem, SHGDN_INFOLDER, shown);
                            node->setText(0, shown);
                        }
                        // The list and the combo go to the renamed folder with the tree.
                        TNSCounter c(m_reentrancy);
                        SelectedFolder.SetIdList(data->AbsPidl());
                        if (m_list)
                            m_list->Folder.SetIdList(data->AbsPidl());
                        if (m_combo)
                            m_combo->SelectedFolder.SetIdList(data->AbsPidl());
                    });
}

bool TNSCustomShellTree::CreateNewFolder()
{
    QString newName;
    // Returns false when no folder is made, leaving the tree as it is.
    if (!NSCreateNewFolderIn(GetSelectedPathName(), m_changes, newName))
        return false;
    // The folder is there once made: the nodes show it at once, no wait is needed.
    RefreshNodes();
    if (QTreeWidgetItem* node = currentItem()) {
        node->setExpanded(true);
        // The new folder is found by comparing each child's shown text with newName. The first
        // match enters editing; with no match, the folder simply stays as made.
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == newName) {
                StartEditing(node->child(i));
                break;
            }
    }
    return true;
}

void TNSCustomShellTree::keyPressEvent(QKeyEvent* e)
{
    // During an edit, or without default key handling, keys go to the view unchanged.
    if (editing() || !HasOption(ptstoDefaultKeyHandling)) {
        TNSCustomTreeView::keyPressEvent(e);
        return;
    }
    const TShortCut s = ShortCutOfKey(e);
    QTreeWidgetItem* node = currentItem();
    // A shortcut of 0 never matches. Delete also matches with Shift added, through the scShift
    // mask, and both run the same "delete" verb.
    auto is = [&](TShellKey k) { return s != 0 && s == ShellKey(k); };
    Application->Guard([&] {
        if (is(skEdit))
            StartEditing(node);
        else if (is(skRefresh))
            RefreshNodes();
        else if (is(skCut))
            DoCommandForNode(node, QStringLiteral("cut"));
        else if (is(skCopy))
            DoCommandForNode(node, QStringLiteral("copy"));
        else if (is(skPaste))
            DoCommandForNode(node, QStringLiteral("paste"));
        else if (is(skDelete) || (s & ~scShift) == ShellKey(skDelete))
            DoCommandForNode(node, QStringLiteral("delete"));
        else
            TNSCustomTreeView::keyPressEvent(e);
    });
}

// ---- context menu ----

void TNSCustomShellTree::NodeContextMenu(QTreeWidgetItem* node, QPoint& point, QMenu*& menu)
{
    TNSCustomTreeView::NodeContextMenu(node, point, menu);
    if (HasOption(ptstoContextMenus) && node) {
        // The base fills menu first. With ptstoContextMenus and a node, menu is nulled so the
        // base's menu is not shown, and the shell menu runs instead.
        menu = nullptr;
        Application->Guard([&] { ProcessMenu(node, point); });
    }
}

void TNSCustomShellTree::ProcessMenu(QTreeWidgetItem* node, QPoint point)
{
    TNSShTreeData* data = GetDataFromNode(node);
    if (!data || !node->parent())
        return;
    PCItemIDList abs = data->AbsPidl();
    // The Desktop (the empty list) gets no item menu.
    if (!abs || ReadLE16(abs) == 0)
        return;
    std::unique_ptr<TContextMenu> shellMenu;
    if (FAILED(NSGetContextMenu(data->ParentIShf(), {data->RelPidl()}, NSOwnerForm(this), shellMenu)))
        return;
    // Rename is offered only when the tree is not ReadOnly, and it runs StartEditing. Send To
    // entries go to ProcessSendTo with their index in m_sendTo.
    NSRunShellMenu(
        this, m_changes, shellMenu.get(), CMF_EXPLORE | (ReadOnly ? 0 : CMF_CANRENAME),
        viewport()->mapToGlobal(point),
        [this](const QString& hint) {
            if (OnPopupHint)
                OnPopupHint(this, hint);
        },
        [this, node] { StartEditing(node); }, &m_sendTo,
        [this, node](int index) { ProcessSendTo(node, index); });
}

void TNSCustomShellTree::ProcessSendTo(QTreeWidgetItem* node, int index)
{
    TNSShTreeData* data = GetDataFromNode(node);
    if (!data || !node->parent())
        NSRaiseOnFailure(E_INVALIDARG);
    TShellUIObject object;
    PCItemIDList items[1] = {data->RelPidl()};
    // The Send To entry receives the node's drag data, the same form a drag carries.
    NSRaiseOnFailure(data->ParentIShf()->GetUIObjectOf(NSOwnerForm(this), 1, items, IID_IDataObject, object));
    m_sendTo.Send(index, object.DataObject.get(), NSOwnerForm(this));
}

// ---- custom draw ----

bool TNSCustomShellTree::HasCustomDraw() const
{
    return TNSCustomTreeView::HasCustomDraw() || OnCustomDrawSh || OnCustomDrawShEx;
}

void TNSCustomShellTree::NSCustomDraw(TNSCustomDraw* cd, QTreeWidgetItem* node)
{
    TNSCustomTreeView::NSCustomDraw(cd, node);
    NSCustomDrawSh(cd, node, GetDataFromNode(node));
}

void TNSCustomShellTree::NSCustomDrawSh(TNSCustomDraw* cd, QTreeWidgetItem* node, TNSShTreeData* data)
{
    FireCustomDraw(OnCustomDrawShEx, OnCustomDrawSh, this, cd, node, data);
}

void TNSCustomShellTree::GetImageIndex(TShellTreeNode* node)
{
    // The small icon is used, and GetSelectedIndex asks for its open form.
    if (node->Data)
        node->ImageIndex = ShellGetIconIndex(node->Data->AbsPidl(), SHGFI_SMALLICON);
}

void TNSCustomShellTree::GetSelectedIndex(TShellTreeNode* node)
{
    if (node->Data)
        node->SelectedIndex = ShellGetIconIndex(node->Data->AbsPidl(), SHGFI_SMALLICON | SHGFI_OPENICON);
}

// ---- drag and drop ----

Qt::DropActions TNSCustomShellTree::GetDragDropAttributesForNode(QTreeWidgetItem* node)
{
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    TNSShTreeData* data = GetDataFromNode(node);
    IShellFolder parent = data ? data->ParentIShf() : IShellFolder();
    // With no parent folder, or when attributes cannot be read, all three actions are allowed.
    if (!parent)
        return all;
    uint32_t attributes = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK;
    PCItemIDList items[1] = {data->RelPidl()};
    if (FAILED(parent->GetAttributesOf(1, items, attributes)))
        return all;
    return DropActionsOfAttributes(attributes);
}

QDrag* TNSCustomShellTree::CreateIDropSource(Qt::MouseButton, QMimeData* dataObject)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(dataObject);
    return drag;
}

void TNSCustomShellTree::OleBeginDrag(QTreeWidgetItem* node, Qt::MouseButton button)
{
    TNSShTreeData* data = GetDataFromNode(node);
    // The root, and any node whose data has no parent, is not dragged.
    if (!data || !node->parent() || !data->Parent())
        return;
    QDrag* drag =
        CreateIDropSource(button, MakeShellItemsData(data->Parent()->AbsPidl(), {data->RelPidl()}, false));
    drag->setPixmap(node->icon(0).pixmap(16, 16));
    // m_changes is told a drag is running while it lasts, so fills and refreshes wait until it
    // ends. exec runs its own event loop, which the nested-loop guard can cancel.
    m_changes.BeginMenuOrDrag();
    Qt::DropAction done = Qt::IgnoreAction;
    {
        const TNestedLoop running("a drag from the shell tree", [] { QDrag::cancel(); });
        done = drag->exec(GetDragDropAttributesForNode(node), Qt::CopyAction);
    }
    // After a drop was taken, a refresh is asked for, since items may have moved or been added.
    if (done != Qt::IgnoreAction)
        m_changes.AskRefresh();
    m_changes.EndMenuOrDrag();
}

void TNSCustomShellTree::startDrag(Qt::DropActions)
{
    if (HasOption(ptstoOleDrag))
        Application->Guard([&] { OleBeginDrag(currentItem()); });
}

bool TNSCustomShellTree::CanRightDrag(QTreeWidgetItem* node)
{
    return HasOption(ptstoOleDrag) && NodeHasData(node) && node->parent();
}

void TNSCustomShellTree::RightDrag(QTreeWidgetItem* node)
{
    Application->Guard([&] { OleBeginDrag(node, Qt::RightButton); });
}

QByteArray TNSCustomShellTree::dropFolderAt(const QPoint& pos, QTreeWidgetItem** nodeOut)
{
    QTreeWidgetItem* node = itemAt(pos);
    TNSShTreeData* data = GetDataFromNode(node);
    // nodeOut gets the node under pos even when no target is returned.
    if (nodeOut)
        *nodeOut = node;
    if (!data)
        return QByteArray();
    const QByteArray path = EncodeNativeName(data->PathName());
    // Only a path IsWritableFolder accepts is a target; any other answer is "", which callers
    // treat as no target.
    return IsWritableFolder(path) ? path : QByteArray();
}

void TNSCustomShellTree::setDropHighlight(QTreeWidgetItem* node)
{
    // At most one node is highlighted. removeNode clears m_dropNode, so a removed node is never
    // reached here.
    if (m_dropNode == node)
        return;
    if (m_dropNode)
        m_dropNode->setBackground(0, QBrush());
    m_dropNode = node;
    if (m_dropNode)
        m_dropNode->setBackground(0, NSDropHighlightColor(this));
}

void TNSCustomShellTree::dragEnterEvent(QDragEnterEvent* e)
{
    // Only data that carries local paths is accepted, and the autoscroll timing starts over for
    // each drag.
    if (HasOption(ptstoOleDrop) && !ShellItemsPaths(e->mimeData()).isEmpty()) {
        m_autoscroll.Restart();
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void TNSCustomShellTree::DoDropTargetAutoscroll(QPoint point)
{
    // Once Step accepts the point, the closed node under it opens, so a drag can reach deeper
    // folders.
    if (!m_autoscroll.Step(this, point, NSSteadyMs()))
        return;
    if (QTreeWidgetItem* node = itemAt(point); node && !node->isExpanded())
        node->setExpanded(true);
}

void TNSCustomShellTree::dragMoveEvent(QDragMoveEvent* e)
{
    TNSCustomTreeView::dragMoveEvent(e);
    m_dragOver->Move(e->position().toPoint());
    QTreeWidgetItem* node = nullptr;
    const QByteArray target = dropFolderAt(e->position().toPoint(), &node);
    if (target.isEmpty() || !HasOption(ptstoOleDrop)) {
        setDropHighlight(nullptr);
        e->ignore();
        return;
    }
    setDropHighlight(node);
    // The buttons held during the last move go to NSTakeDrop with the drop.
    m_lastDragOver.Buttons = e->buttons();
    e->acceptProposedAction();
}

void TNSCustomShellTree::dragLeaveEvent(QDragLeaveEvent* e)
{
    m_dragOver->Stop();
    setDropHighlight(nullptr);
    TNSCustomTreeView::dragLeaveEvent(e);
}

void TNSCustomShellTree::dropEvent(QDropEvent* e)
{
    m_dragOver->Stop();
    setDropHighlight(nullptr);
    // The target is found again at the drop point, and the tree is refreshed once the drop is
    // taken.
    const QByteArray target = dropFolderAt(e->position().toPoint());
    const QList<QByteArray> paths = ShellItemsPaths(e->mimeData());
    if (target.isEmpty() || paths.isEmpty() || !HasOption(ptstoOleDrop)) {
        e->ignore();
        return;
    }
    NSTakeDrop(viewport(), e, target, paths, m_lastDragOver, [this] { RefreshNodes(); });
}
