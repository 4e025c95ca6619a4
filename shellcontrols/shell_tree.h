#pragma once
// The shell folder tree: one root for its base folder, children filled when a node opens,
// renaming, verbs on the shell keys, and folder watching with a deferred refresh.
#include "shellcontrols/change_handler.h"
#include "shellcontrols/shell_controls.h"
#include "shellcontrols/tree_list.h"

#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>

class QDrag;
class QMimeData;
class TNSCustomShellList;
class TNSCustomShellCombo;

enum TNSShellTreeOption {
    ptstoAutoFill, ptstoVirtualFolders, ptstoDesignInteractive, ptstoDefaultKeyHandling, ptstoContextMenus,
    ptstoDynamicRefresh, ptstoIncludeNonFolders, ptstoOleDrag, ptstoOleDrop, ptstoShowHidden
};
using TNSShellTreeOptions = uint32_t;
constexpr TNSShellTreeOptions TreeOption(TNSShellTreeOption o) { return 1u << o; }

constexpr int NSSH_CHANGE_NOTIFY_DELAY = 2000;
constexpr int NSSH_CHANGE_NOTIFY_FASTDELAY = 400;
constexpr int NSSH_TREE_KEY_UPDATE_DELAY = 500;
constexpr unsigned AM_DEFERREDEDIT = 1126;
constexpr unsigned AM_DEFERREDFILL = 1127;

class TNSCustomShellTree;

// A node of the tree; Data is nil for a node that stands for no shell item. Its icons are read
// when it is first drawn.
class TShellTreeNode : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 61;
    TShellTreeNode() : QTreeWidgetItem(Type) {}
    ~TShellTreeNode() override { delete Data; }
    // The icons from the tree (its image and selected index), the edited text from the item's
    // name as its bytes are (a shown name can differ from it), the rest as any node.
    QVariant data(int column, int role) const override;
    TNSShTreeData* Data = nullptr;
    // Indexes into the system image list; -1 until the node is drawn.
    int ImageIndex = -1;
    int SelectedIndex = -1;
};

class TNSCustomShellTree : public TNSCustomTreeView {
    Q_OBJECT
public:
    explicit TNSCustomShellTree(QWidget* parent = nullptr);
    ~TNSCustomShellTree() override;

    TNSShellLocator BaseFolder;
    TNSShellLocator SelectedFolder;

    using TNSShAddItemEvent = std::function<void(QObject*, IShellFolder, PCItemIDList, PCItemIDList, uint32_t, bool&)>;
    using TNSShTvCustomDrawEvent =
        std::function<void(QObject*, TNSCustomDraw*, QTreeWidgetItem*, TNSShTreeData*)>;
    TNSShAddItemEvent OnAddItem;
    std::function<void(QObject*, QTreeWidgetItem*, TNSShTreeData*)> OnDeleteItem;
    std::function<void(QObject*, QTreeWidgetItem*)> OnInsertItem;
    // The help text of the shell menu item under the mouse.
    std::function<void(QObject*, const QString&)> OnPopupHint;
    std::function<void(QObject*)> OnFillStart, OnFillComplete, OnChange;
    // Custom draw with the node's shell data: Ex at every stage, the other before each node.
    TNSShTvCustomDrawEvent OnCustomDrawSh, OnCustomDrawShEx;

    TNSShellTreeOptions Options() const { return m_options; }
    void SetOptions(TNSShellTreeOptions options);
    bool HasOption(TNSShellTreeOption o) const { return m_options & TreeOption(o); }

    // The linked list and combo; a partner that is freed unlinks itself.
    TNSCustomShellList* ShellList() const;
    void SetShellList(TNSCustomShellList* list);
    TNSCustomShellCombo* ShellCombo() const;
    void SetShellCombo(TNSCustomShellCombo* combo);

    void SetSelectedPathName(const QString& path);
    QString GetSelectedPathName();
    void DoSetSelectedIdList(PCItemIDList idList);
    void SetSelectedFolder(TNSShellLocator* locator);

    void FillItems();
    void RefreshNodes();
    void GoUp(int levels);
    bool CreateNewFolder();
    void Synchronize(bool all);

    TNSShTreeData* GetSelectedItem() const;
    // The data of the node at an absolute index (every node counted, top to bottom, children
    // of closed nodes too); nil for a node without shell data or an index out of range.
    TNSShTreeData* GetShTreeData(int index) const;
    static TNSShTreeData* GetDataFromNode(QTreeWidgetItem* node);
    static bool NodeHasData(QTreeWidgetItem* node) { return GetDataFromNode(node) != nullptr; }
    QTreeWidgetItem* GetFirstRootLevelShellNode() const;
    QTreeWidgetItem* FindNodeWithIdList(QTreeWidgetItem* parentNode, PCItemIDList relIdList);
    void DoCommandForNode(QTreeWidgetItem* node, const QString& verb);

    virtual void InstallChangeHandler(const QString& path);
    void InstallChangeHandlersForAllLocalDrives();
    virtual HRESULT AddNewShellNode(IShellFolder parentIShf, PCItemIDList parentAbsIdList, QTreeWidgetItem* parentNode,
                                    PCItemIDList itemRelIdList);
    virtual bool CanAdd(IShellFolder parentIShf, PCItemIDList parentAbsIdList, PCItemIDList itemRelIdList, uint32_t attributes);
    // A shell node was made, its data set: it becomes the last inserted node and OnInsertItem
    // fires. A descendant that overrides it calls it, as the selection walk takes the node from
    // there.
    virtual void DoOnInsertItem(QTreeWidgetItem* node);
    virtual void DeviceChangeDetected(QObject* sender, uintptr_t wParam);
    virtual void FillTree(IShellFolder folder, QTreeWidgetItem* parentNode);
    // The node's icon and its icon while selected (an open folder), set on the node.
    virtual void GetImageIndex(TShellTreeNode* node);
    virtual void GetSelectedIndex(TShellTreeNode* node);
    // Starts editing the node's caption unless the tree is read-only or the item cannot be
    // renamed.
    void StartEditing(QTreeWidgetItem* node);
    bool CanEdit(QTreeWidgetItem* node);

    void NSCustomDraw(TNSCustomDraw* cd, QTreeWidgetItem* node) override;
    bool HasCustomDraw() const override;
    virtual void NSCustomDrawSh(TNSCustomDraw* cd, QTreeWidgetItem* node, TNSShTreeData* data);

    // The node's shell menu at a point of the viewport.
    virtual void ProcessMenu(QTreeWidgetItem* node, QPoint point);
    // Sends the node's item to the Send To entry of that index (the menu's entries).
    virtual void ProcessSendTo(QTreeWidgetItem* node, int index);
    const TNSSendTo& SendToList() const { return m_sendTo; }

    // Drop effects the node's item allows: copy, move and link, all three without shell data.
    Qt::DropActions GetDragDropAttributesForNode(QTreeWidgetItem* node);
    // Drags the node as shell items with a mouse button; the root is never dragged.
    void OleBeginDrag(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton);
    // The drag that carries the data: a right-button drag offers its choice on the drop.
    virtual QDrag* CreateIDropSource(Qt::MouseButton button, QMimeData* dataObject);
    // A drag held at a point of the viewport: the tree scrolls near its edges and opens the
    // node the mouse rests on.
    virtual void DoDropTargetAutoscroll(QPoint point);

    // Shell menus and drags running: fills and refreshes wait for their end.
    void BeginMenuOrDrag() { m_changes.BeginMenuOrDrag(); }
    void EndMenuOrDrag() { m_changes.EndMenuOrDrag(); }

    // State the tests look at.
    QTimer* ChangeTimer() { return &m_timer; }
    bool RefreshPending() const { return m_changes.RefreshPending(); }
    bool IgnoreNextNotification() const { return m_changes.IgnoreNextNotification(); }
    TChangeHandlerThread* Watcher() const { return m_watcher.get(); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void Delete(QTreeWidgetItem* node) override;
    void NodeContextMenu(QTreeWidgetItem* node, QPoint& point, QMenu*& menu) override;
    bool CanRightDrag(QTreeWidgetItem* node) override;
    void RightDrag(QTreeWidgetItem* node) override;

private:
    void Change(QTreeWidgetItem* node);
    void notifyLinked(QTreeWidgetItem* node);
    void KeyTimerElapsed();
    void AMChangeNotify();
    void ExpandNode(QTreeWidgetItem* node);
    void SortNode(QTreeWidgetItem* node);
    void refreshNode(QTreeWidgetItem* node);
    void removeNode(QTreeWidgetItem* node);
    void clearNodes();
    void itemEdited(QTreeWidgetItem* node);
    uint32_t enumFlags() const;
    void watchFilledFolder(QTreeWidgetItem* node);
    bool editing() const { return state() == QAbstractItemView::EditingState; }
    QByteArray dropFolderAt(const QPoint& pos, QTreeWidgetItem** node = nullptr);
    void setDropHighlight(QTreeWidgetItem* node);

    TNSShellTreeOptions m_options;
    QTreeWidgetItem* m_dropNode = nullptr;
    QPointer<TNSCustomShellList> m_list;
    QPointer<TNSCustomShellCombo> m_combo;
    // The refresh after a change of a watched folder, and the keyboard's rest before the linked
    // list is told: two timers, so neither drops the other.
    QTimer m_timer;
    QTimer m_keyTimer;
    int m_reentrancy = 0;
    int m_immediate = 0;
    TNSChangeState m_changes{[this] { RefreshNodes(); }};
    TNSLastDragOver m_lastDragOver;
    TNSDropAutoscroll m_autoscroll;
    TNSDragOverRepeat* m_dragOver;
    QTreeWidgetItem* m_lastInserted = nullptr;
    QTreeWidgetItem* m_editNode = nullptr;
    TNSRenameEdit m_rename{this, m_changes, m_reentrancy};
    TNSSendTo m_sendTo;
    std::unique_ptr<TChangeHandlerThread> m_watcher;
    std::map<int, QByteArray> m_watchRoots;
    int m_deviceListener = 0;
};

// The same control with its properties published.
class TNSShellTree : public TNSCustomShellTree {
    Q_OBJECT
public:
    using TNSCustomShellTree::TNSCustomShellTree;
};
