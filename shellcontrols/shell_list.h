#pragma once
// The shell folder list: the items of one folder with their names and columns, kept current by
// a folder watcher, opened, renamed and given verbs on the shell keys; linked to a tree.
#include "shellcontrols/change_handler.h"
#include "shellcontrols/shell_controls.h"
#include "shellcontrols/sliced_sort.h"
#include "shellcontrols/tree_list.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

class QDrag;
class QMimeData;
class TNSCustomShellTree;
class TNSCustomShellCombo;

enum TNSShellListOption {
    ptsloAutoFill, ptsloNonFilesystemAncestors, ptsloDesignInteractive, ptsloDefaultKeyHandling,
    ptsloContextMenus, ptsloDontChangeFolder, ptsloDontGoBelowBase, ptsloDynamicRefresh,
    ptsloHideFoldersWhenLinkedToTree, ptsloOleDrag, ptsloOleDrop, ptsloFolderContextMenu, ptsloShowHidden
};
using TNSShellListOptions = uint32_t;
constexpr TNSShellListOptions ListOption(TNSShellListOption o) { return 1u << o; }

// An item of the list. Its caption is the item's display name, filled when first read.
class TShellListItem : public QListWidgetItem {
public:
    static constexpr int Type = QListWidgetItem::UserType + 62;
    TShellListItem() : QListWidgetItem(nullptr, Type) {}
    ~TShellListItem() override { delete Data; }
    QVariant data(int role) const override;
    bool operator<(const QListWidgetItem& other) const override;
    QString Caption() const { return data(Qt::DisplayRole).toString(); }
    TNSShListData* Data = nullptr;
    // An index into the system image list that OnGetImageIndex may set; below 1 the item shows
    // its own system icon.
    int ImageIndex = -1;
    TItemSortKey Key;
    QStringList SubItems;
    class TNSCustomShellList* Owner = nullptr;

private:
    mutable int m_icon = -1;
    mutable QString m_caption; // the name read once, when no caption was set
};

class TNSCustomShellList : public TNSCustomListView {
    Q_OBJECT
public:
    explicit TNSCustomShellList(QWidget* parent = nullptr);
    ~TNSCustomShellList() override;
    // Its items are the folder's entries, each with its icon and name.
    bool ItemsLookAlike() const override { return true; }

    TNSShellLocator Folder;

    std::function<void(QObject*, IShellFolder, PCItemIDList, PCItemIDList, uint32_t, bool&)> OnAddItem;
    std::function<void(QObject*, QListWidgetItem*, TNSShListData*)> OnDeleteItem;
    std::function<void(QObject*, bool&)> OnDblClickOpen;
    // The help text of the shell menu item under the mouse.
    std::function<void(QObject*, const QString&)> OnPopupHint;
    std::function<void(QObject*)> OnFillStart, OnFillComplete, OnFolderChanged;
    // Asked each time an item's icon is shown; may set the item's ImageIndex.
    std::function<void(QObject*, TShellListItem*)> OnGetImageIndex;
    using TNSShLvCustomDrawEvent =
        std::function<void(QObject*, TNSCustomDraw*, QListWidgetItem*, TNSShListData*)>;
    // Custom draw with the item's shell data: Ex at every stage, the other before each item and
    // column.
    TNSShLvCustomDrawEvent OnCustomDrawSh, OnCustomDrawShEx;

    TNSShellListOptions Options() const { return m_options; }
    void SetOptions(TNSShellListOptions options);
    bool HasOption(TNSShellListOption o) const { return m_options & ListOption(o); }
    QString FileFilter() const { return m_fileFilter; }
    void SetFileFilter(const QString& value);

    // The linked tree and combo; a partner that is freed unlinks itself.
    TNSCustomShellTree* ShellTree() const;
    void SetShellTree(TNSCustomShellTree* tree);
    TNSCustomShellCombo* ShellCombo() const;
    void SetShellCombo(TNSCustomShellCombo* combo);
    void SetFolder(TNSShellLocator* locator) { Folder.Assign(locator); }
    void TreeChanged(QTreeWidgetItem* node);

    int SortColumn() const { return m_sortColumn; }
    void SetSortColumn(int value);
    void ColClick(int column) override;
    QString ColumnText(QListWidgetItem* item, int column) const override;
    void ColumnResized(int column, int width) override;

    IShellFolder CurrentFolder() const { return m_folder; }
    PCItemIDList CurrentFolderIdList() const;
    // The current folder's details (looked up once per folder); nil when it has none.
    std::shared_ptr<IShellDetails> CurrentFolderDetails() const { return m_details; }
    // Which columns the list built last: none, the folder's details or the default four.
    enum TNSCustomShellList_LCS { lcsNone, lcsShellDetails, lcsDefault };
    TNSCustomShellList_LCS ColumnSet() const { return m_columnSet; }

    void FillItems();
    void RefreshItems();
    // Whether a big folder is still being filled from the event loop; StopFill ends it with
    // what is shown.
    bool Filling() const { return m_fill != nullptr; }
    void StopFill();
    virtual void FillList(IShellFolder folder, PCItemIDList absIdList);
    void SortList();
    void GoUp(int levels);
    bool CreateNewFolder(bool edit);
    void OpenItem(QListWidgetItem* item);
    void OpenSelectedItems();
    void SelectAll();
    int ShellSelCount() const;
    TNSShListData* GetSelectedItem() const;
    TNSShListData* GetShListData(int index) const;
    static TNSShListData* DataOf(const QListWidgetItem* item);
    void Synchronize(bool all);
    void DoCommandForItem(QListWidgetItem* item, const QString& verb);
    void DoCommandForAllSelected(const QString& verb);
    void DoCommandForFolder(const QString& verb);
    // The item's (or all selected items') context menu, drag data or drop target, from the
    // current folder: E_INVALIDARG for an item without data, E_FAIL with nothing selected.
    virtual HRESULT GetUIObjectForItem(QListWidgetItem* item, TShellIID iid, TShellUIObject& object);
    virtual HRESULT GetUIObjectForAllSelected(TShellIID iid, TShellUIObject& object);
    virtual void InstallChangeHandler();
    virtual bool CanAdd(IShellFolder parentIShf, PCItemIDList parentAbsIdList, PCItemIDList itemRelIdList,
                        uint32_t attributes);
    virtual void DeviceChangeDetected(QObject* sender, uintptr_t wParam);
    // Starts editing the item's caption unless the list is read-only or the item cannot be
    // renamed.
    void StartEditing(QListWidgetItem* item);
    bool CanEdit(QListWidgetItem* item);
    int CompareItems(const TShellListItem* a, const TShellListItem* b) const;
    virtual void GetImageIndex(TShellListItem* item);

    void NSCustomDraw(TNSCustomDraw* cd, QListWidgetItem* item) override;
    bool HasCustomDraw() const override;
    virtual void NSCustomDrawSh(TNSCustomDraw* cd, QListWidgetItem* item, TNSShListData* data);

    // Drop effects the item, or every selected item, allows; none without data or a selection.
    Qt::DropActions GetDragDropAttributesForItem(QListWidgetItem* item);
    Qt::DropActions GetDragDropAttributesForAllSelected();
    // Drags the selected items as shell items with a mouse button.
    void OleBeginDrag(Qt::MouseButton button = Qt::LeftButton);
    // The drag that carries the data: a right-button drag offers its choice on the drop.
    virtual QDrag* CreateIDropSource(Qt::MouseButton button, QMimeData* dataObject);

    // The shell menu of one item, or of all selected items, at a point of the viewport.
    void ProcessMenu(QListWidgetItem* item, QPoint point);
    void ProcessMenuForAllSelected(QPoint point);
    // Whether the folder shown lies on a network mount, from which no change notice comes: a
    // command on its items refreshes the list itself.
    bool IsFolderNetworkShare();
    // Sends the selected items to the Send To entry of that index (the menu's entries).
    void ProcessSendTo(int index);
    const TNSSendTo& SendToList() const { return m_sendTo; }

    void BeginMenuOrDrag() { m_changes.BeginMenuOrDrag(); }
    void EndMenuOrDrag() { m_changes.EndMenuOrDrag(); }

    QTimer* ChangeTimer() { return &m_timer; }
    bool RefreshPending() const { return m_changes.RefreshPending(); }
    TChangeHandlerThread* Watcher() const { return m_watcher.get(); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void ItemContextMenu(QListWidgetItem* item, QPoint& point, QMenu*& menu) override;
    bool CanRightDrag() override;

private:
    void HandleOnFolderChanged();
    void AMChangeNotify();
    void TimerElapsed();
    bool ShouldInclude(PCItemIDList itemRelIdList, uint32_t& attributes);
    void AddNewShellItem(PItemIDList itemRelIdList, uint32_t attributes);
    TShellListItem* MakeShellItem(PItemIDList itemRelIdList, uint32_t attributes);
    // One slice of the fill (at most sliceMs); true when the fill is done.
    bool FillStep(qint64 sliceMs);
    void FillTimerElapsed();
    void finishFill(bool runPendingRefresh);
    void endFill(bool runPendingRefresh);
    void InitColumns();
    // The widths of the columns go to the memory every list of the process shares.
    void rememberColumnWidths();
    void FilterPreApply();
    bool FilterApply(const QString& name, uint32_t attributes) const;
    void FilterPostApply() { m_matchSet.reset(); }
    void removeItem(QListWidgetItem* item);
    void clearItems();
    void itemEdited(QListWidgetItem* item);
    // Runs a verb on items of the current folder (none: the folder itself).
    void doCommand(const std::vector<PCItemIDList>& items, const QString& verb);
    // The shell menu of items at a point of the viewport.
    void runMenu(const std::vector<PCItemIDList>& items, QListWidgetItem* renamed, QPoint point);
    // The lists of the selected items that have data, relative to the current folder.
    std::vector<PCItemIDList> selectedRelIdLists() const;
    uint32_t enumFlags() const;
    bool editing() const { return state() == QAbstractItemView::EditingState; }
    QByteArray dropFolderAt(const QPoint& pos, const QDropEvent* e, QListWidgetItem** item = nullptr);
    void setDropHighlight(QListWidgetItem* item);

    TNSShellListOptions m_options;
    QListWidgetItem* m_dropItem = nullptr;
    bool m_ownDrag = false;
    QPointer<TNSCustomShellTree> m_tree;
    QPointer<TNSCustomShellCombo> m_combo;
    IShellFolder m_folder;
    QByteArray m_folderIdList;
    std::shared_ptr<IShellDetails> m_details;
    TNSCustomShellList_LCS m_columnSet = lcsNone;
    int m_sortColumn = 1;
    bool m_widthsRemembered = false;
    bool m_columnClickSet = false;
    QTimer m_timer;
    // The fill under way: the folder's listing, read a slice at a time, the items made from it
    // (sorted once all are made, a slice at a time too) and how many of those the view holds.
    struct TFill {
        explicit TFill(TNSCustomShellList* list);
        ~TFill();
        std::unique_ptr<TEnumIDList> items;
        bool read = false;   // the folder's entries are all read
        bool listed = false; // and every item made from them
        std::vector<TShellListItem*> made;
        using TLess = std::function<bool(const TShellListItem*, const TShellListItem*)>;
        TSlicedSort<TShellListItem*, TLess> sort;
        size_t inserted = 0;
        bool sorted = false;
        bool resort = false;
    };
    // Directory entries read between two looks at the clock.
    static constexpr size_t kReadStep = 256;
    static constexpr size_t kSyncFillLimit = 2000;
    static constexpr qint64 kFillSliceMs = 30;
    std::unique_ptr<TFill> m_fill;
    QTimer m_fillTimer;
    // A big folder's entries, freed a slice at a time once it is left: all at once they would
    // hold the window.
    std::vector<QListWidgetItem*> m_leftEntries;
    static constexpr qint64 kFreeSliceMs = 10;
    QTimer m_freeTimer;
    void freeLeftEntries(qint64 sliceMs);
    int m_reentrancy = 0;
    TNSChangeState m_changes{[this] { RefreshItems(); }};
    TNSLastDragOver m_lastDragOver;
    TNSDropAutoscroll m_autoscroll;
    TNSDragOverRepeat* m_dragOver;
    QString m_newFolderName;
    QString m_fileFilter;
    QStringList m_masks;
    std::unique_ptr<QSet<QString>> m_matchSet;
    QListWidgetItem* m_editItem = nullptr;
    TNSRenameEdit m_rename{this, m_changes, m_reentrancy};
    TNSSendTo m_sendTo;
    std::unique_ptr<TChangeHandlerThread> m_watcher;
    int m_deviceListener = 0;
};

// The same control with its properties published.
class TNSShellList : public TNSCustomShellList {
    Q_OBJECT
public:
    using TNSCustomShellList::TNSCustomShellList;
};
