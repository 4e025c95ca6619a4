#pragma once
// The side-bar list controls: TCustomSBListViewEx paints a background (colour, gradient, or a
// bitmap centred, stretched or tiled); TSBVertListView stacks its items in one column with a
// fixed spacing, tracks the item under the mouse, scrolls with two scroll buttons and the
// wheel, lets items be dragged within and between such lists (move, or copy with Ctrl), and lets
// a caption be edited in place.
#include "bars/image_list.h"
#include "bars/sb_common.h"
#include "bars/sb_scroll.h"
#include "platform/bitmap.h"

#include <QByteArray>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>


class TSBVertListView;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TScrollButtonsPos { spTopAndBottom, spTop, spBottom };
enum TSelectionType { stStandard, stExpanded };

class TCustomSBListViewEx : public QWidget {
    Q_OBJECT
public:
    explicit TCustomSBListViewEx(QWidget* parent = nullptr);
    ~TCustomSBListViewEx() override;

    const TBitmap& Background() const { return *m_background; }
    virtual void SetBackground(const TBitmap& value);
    TBackgroundModeGlobal BackgroundMode() const { return m_backgroundMode; }
    virtual void SetBackgroundMode(TBackgroundModeGlobal value);
    TColor GradientBeginColor() const { return m_gradientBegin; }
    virtual void SetGradientBeginColor(TColor value);
    TColor GradientEndColor() const { return m_gradientEnd; }
    virtual void SetGradientEndColor(TColor value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    bool BorderSingle() const { return m_borderSingle; }
    void SetBorderSingle(bool value);

    // Paints the background into r (grown by one pixel right and bottom).
    virtual void DrawBackGround(TCanvas& canvas, const TRect& r);

protected:
    // Drawn after the items (the drop-place marker of the vertical list).
    virtual void LastPaint(TCanvas& canvas);
    virtual void PaintItems(TCanvas& canvas, const TRect& update);
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool m_destroying = false;

private:
    std::unique_ptr<TBitmap> m_background;
    TBackgroundModeGlobal m_backgroundMode = bkmNone;
    TColor m_gradientBegin = clBlue;
    TColor m_gradientEnd = clBlack;
    TColor m_color = clWindow;
    bool m_borderSingle = true;
};

class TSBVertListItem {
public:
    explicit TSBVertListItem(TSBVertListView* owner) : m_owner(owner) {}
    ~TSBVertListItem();
    TSBVertListView* Owner() const { return m_owner; }
    int Index() const;

    QString Caption;
    QVariant Data;
    int ImageIndex = -1;
    int OverlayIndex = -1;
    int StateIndex = -1;
    QStringList SubItems;
    QString FileName;
    QString Parameters;
    TNotifyEvent OnClick;

    int HotTrackIndex() const { return m_hotTrackIndex; }
    void SetHotTrackIndex(int value);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int value);
    bool Selected() const;
    void SetSelected(bool value);
    void MakeVisible(bool partialOK);
    // Calls OnClick with the list as sender.
    void DoClick();
    // Starts editing the caption in place (TSBVertListView::EditCaption).
    bool EditCaption();

private:
    friend class TSBVertListView;
    TSBVertListView* m_owner;
    int m_hotTrackIndex = -1;
    int m_selectedIndex = -1;
    int m_layoutY = 0; // top in the unscrolled column
};

using TListItemEvent = std::function<void(QObject* sender, TSBVertListItem* item)>;
using TExecuteItemEvent = std::function<void(QObject* sender, TSBVertListItem* item, bool& processed)>;
using TPopupMenuEvent = std::function<void(QObject* sender, TSBVertListItem* item, QMenu*& popupMenu)>;
using TBeforeMouseDownEvent = std::function<void(QObject* sender, int x, int y)>;
using TSBMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
// What changes of an item: its caption, its image or its state (selected or not).
enum TItemChange { ctText, ctImage, ctState };
using TLVChangeEvent = std::function<void(QObject* sender, TSBVertListItem* item, TItemChange change)>;
using TLVChangingEvent =
    std::function<void(QObject* sender, TSBVertListItem* item, TItemChange change, bool& allowChange)>;
using TLVEditingEvent = std::function<void(QObject* sender, TSBVertListItem* item, bool& allowEdit)>;
using TLVEditedEvent = std::function<void(QObject* sender, TSBVertListItem* item, QString& s)>;

// What an item drag carries to the list it is dropped on: the source list and item, named by
// this process's id, the list's serial number and the item's index.
struct TSBItemDragData {
    qint64 processId = 0;
    quint32 listSerial = 0;
    qint32 itemIndex = -1;
    bool copy = false;
};
// The private MIME type of an item drag.
QString SBItemDragMimeType();
QByteArray EncodeItemDragData(const TSBItemDragData& data);
// A drag payload is outside data (another program may offer the same type): none for anything
// that is not exactly one well-formed record.
std::optional<TSBItemDragData> DecodeItemDragData(const QByteArray& bytes);

class TSBVertListView : public TCustomSBListViewEx {
    Q_OBJECT
public:
    explicit TSBVertListView(QWidget* parent = nullptr);
    ~TSBVertListView() override;

    // ---- items ----
    int Count() const { return int(m_items.size()); }
    TSBVertListItem* Item(int index) const;
    int IndexOf(const TSBVertListItem* item) const;
    TSBVertListItem* Add();
    TSBVertListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TSBVertListItem* AddShortcut(const QString& caption, const QString& fileName, const QString& parameters);
    static void AssignItem(TSBVertListItem* dest, const TSBVertListItem* source);

    // ---- properties ----
    // The control's own font object: changing its character set re-lays out the items.
    class TListFont {
    public:
        explicit TListFont(TSBVertListView* owner) : m_owner(owner) {}
        int Charset() const;
        void SetCharset(int charset);
        QFont Font() const;
        TSBVertListView* Owner() const { return m_owner; }

    private:
        TSBVertListView* m_owner;
    };
    TListFont GetFont() { return TListFont(this); }
    void SetFont(const QFont& value);
    int ReAlignCount() const { return m_reAlignCount; }

    bool DragEnabled() const { return m_dragEnabled; }
    virtual void SetDragEnabled(bool value);
    TColor DragPlaceColor() const { return m_dragPlaceColor; }
    virtual void SetDragPlaceColor(TColor value);
    TColor HighlightColor() const { return m_highlightColor; }
    virtual void SetHighlightColor(TColor value);
    TColor HighlightFontColor() const { return m_highlightFontColor; }
    virtual void SetHighlightFontColor(TColor value);
    bool HighlightSelection() const { return m_highlightSelection; }
    virtual void SetHighlightSelection(bool value);
    int ItemSpace() const { return m_itemSpace; }
    void SetItemSpace(int value);
    TScrollButtonsPos ScrollButtonsPos() const { return m_scrollButtonsPos; }
    virtual void SetScrollButtonsPos(TScrollButtonsPos value);
    TSelectionType SelectionType() const { return m_selectionType; }
    virtual void SetSelectionType(TSelectionType value);
    bool SunkSelected() const { return m_sunkSelected; }
    virtual void SetSunkSelected(bool value);
    bool UseDblClick() const { return m_useDblClick; }
    virtual void SetUseDblClick(bool value);
    TViewStyle GetViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle value);
    int WrapLineCount() const { return m_wrapLineCount; }
    virtual void SetWrapLineCount(int value);
    TImageList* LargeImages() const { return m_largeImages; }
    void SetLargeImages(TImageList* value);
    TImageList* SmallImages() const { return m_smallImages; }
    void SetSmallImages(TImageList* value);
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* value) { m_popupMenu = value; }
    // Captions cannot be edited.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    TSBVersion Version() const { return SideBarVersion(); }

    TSBVertListItem* GetSelectedItem() const;
    bool SetSelectedItem(TSBVertListItem* item);
    TSBVertListItem* GetTopItem() const;
    TSBVertListItem* HotItem() const { return m_hotItem; }
    TSBVertListItem* PressedItem() const { return m_pressedItem; }
    QMenu* GetPopupMenu();

    // ---- geometry (client coordinates, after scrolling) ----
    TRect IconRect(const TSBVertListItem* item) const;
    TRect LabelRect(const TSBVertListItem* item) const;
    TRect BoundsRect(const TSBVertListItem* item) const;
    // The rectangle the hover and selection frames are drawn on.
    TRect GrowItemRect(const TSBVertListItem* item) const;
    TSBVertListItem* HitTest(int x, int y) const;
    int TopMargin() const { return m_itemSpace / 2; }
    int ScrollOffset() const { return m_scrollY; }
    void ReAlignItems();

    // ---- scrolling ----
    bool IsScrollUp() const;
    bool IsScrollDown() const;
    // Each is false when a handler freed the list meanwhile (an edit the scroll ended).
    bool ScrollUp();
    bool ScrollDown();
    void ScrollBy(int lines);
    // Scrolls the items by dy pixels (positive: the content moves up).
    bool Scroll(int dx, int dy);
    // False when a handler freed the list meanwhile.
    bool EnsureVisible(TSBVertListItem* item);
    TSBScrollButton* UpButton() const { return m_upButton; }
    TSBScrollButton* DownButton() const { return m_downButton; }

    // ---- mouse (client coordinates); the Qt events come here ----
    // secondPress: the press of a double click, which starts no edit.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y,
                   bool secondPress = false);
    void MouseMove(Qt::KeyboardModifiers mods, int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);
    void DblClick(Qt::MouseButton button, int x, int y);
    void WheelDelta(int delta);
    void MouseLeave();
    // Escape, the right button, deactivation and cancel-mode end a drag without a drop.
    void CancelDrag();

    // ---- label editing ----
    // Selects the item and edits its caption in place, unless the list is read-only or
    // OnEditing refuses. Enter or leaving the editor (a click on the list, a scroll) takes the
    // text through OnEdited as the caption; Escape drops it.
    bool EditCaption(TSBVertListItem* item);
    bool IsEditing() const { return m_editor != nullptr; }
    // A click on the caption of the item already selected edits it once the double-click time
    // has passed without a second click; F2 edits the selected item.
    bool EditPending() const { return m_editTimer.isActive(); }
    TSBVertListItem* EditingItem() const { return m_editItem; }
    QPlainTextEdit* EditControl() const { return m_editor; }
    // Ends an edit: the text becomes the caption when accept, else it is dropped. These and the
    // selection's change return false when a handler freed the list meanwhile; the caller then
    // touches it no more.
    bool EndEdit(bool accept);
    // Gives the item a new caption, as OnChanging allows; OnChange follows.
    bool SetItemCaption(TSBVertListItem* item, const QString& caption);

    // ---- dragging ----
    bool Dragging() const { return m_dragging; }
    bool CopyDrag() const { return m_copyDrag; }
    void SetCopyDrag(bool copy);
    TSBVertListView* DropTarget() const { return m_dropTarget; }
    int DropPlace() const { return m_dropPlace; }
    // -1 outside the client area; 0 without items; the index of the first item that starts
    // below y; -1 on an item; after the last item the count when that item shows whole.
    int GetDragPlace(int x, int y) const;
    // As a target: whether a drag of data, with the pointer at (x, y), may drop here; notes the
    // drop place.
    bool AcceptItemDrag(const TSBItemDragData& data, int x, int y);
    // Drops data at the noted place: the copy is inserted there, and on a move the source item
    // leaves its list only once its copy exists. false when nothing was dropped.
    bool DropItem(const TSBItemDragData& data);
    void ClearDropPlace();
    // The y of the drop-place line for place.
    int DropPlaceY(int place) const;
    // The list of this process with that serial, if it still exists.
    static TSBVertListView* ListBySerial(quint32 serial);
    quint32 Serial() const { return m_serial; }

    // ---- events ----
    TNotifyEvent OnAfterScroll;
    TNotifyEvent OnBeforeScroll;
    TBeforeMouseDownEvent OnBeforeMouseDown;
    TListItemEvent OnButtonClick;
    TListItemEvent OnHotTrackItem;
    TExecuteItemEvent OnExecuteItem;
    TPopupMenuEvent OnPopupMenu;
    TNotifyEvent OnDblClick;
    std::function<void(QObject* sender, QObject* target)> OnEndDrag;
    // The list view's item events: a change about to be made (which may be refused) and made, an
    // item inserted and about to be deleted, a selection gained or lost, an edit about to start
    // (which may be refused) and its text before it becomes the caption.
    TLVChangingEvent OnChanging;
    TLVChangeEvent OnChange;
    TListItemEvent OnInsert;
    TListItemEvent OnDeletion;
    std::function<void(QObject* sender, TSBVertListItem* item, bool selected)> OnSelectItem;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    // A mouse button went down on the list (the left one not while a caption was being edited).
    TSBMouseEvent OnMouseDown;

    virtual bool DoExecuteItem(TSBVertListItem* item);
    virtual void DoButtonClick(TSBVertListItem* item);
    virtual void DoHotTrackItem(TSBVertListItem* item);
    virtual QMenu* DoPopupMenu(TSBVertListItem* item);
    virtual void SelectedItemChanged() {}

    // Runs a shortcut item's file; tests replace it.
    static std::function<bool(const QString& file, const QString& parameters)> ShellOpen;

protected:
    void LastPaint(TCanvas& canvas) override;
    void PaintItems(TCanvas& canvas, const TRect& update) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;
    bool event(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    friend class TSBVertListItem;
    friend class TSBDragKeyFilter;
    friend class TSBLabelEdit;
    QSize ImageSize() const;
    int LineHeight() const;
    int LabelHeight(const TSBVertListItem* item) const;
    void UpdateScrollButtons();
    // These and the drag's steps return false when a handler freed the list meanwhile.
    bool SetHotItem(TSBVertListItem* item);
    bool UpdateHotItem(int x, int y);
    void ItemRemoved(TSBVertListItem* item);
    bool AllowChange(TSBVertListItem* item, TItemChange change);
    bool SelectionChanged(TSBVertListItem* item, bool selected);
    // The editor's place: across the list at the caption's top, as high as its lines.
    void PlaceEditor();
    // The arrow, page, Home and End keys: while an edit is open they move in its text.
    static bool MovesInText(int key);
    bool StartDrag(Qt::KeyboardModifiers mods);
    void DragTo(const QPoint& global);
    bool EndDrag(bool cancelled);
    void DoEndDrag(TSBVertListView* target);
    // Takes the drag's filter away when it is this list's.
    void ReleaseDragFilter();
    TSBVertListView* ListAt(const QPoint& global) const;
    void DragScrollTick();
    void HoverCheck();

    std::vector<std::unique_ptr<TSBVertListItem>> m_items;
    QFont m_fontCache;
    TSBScrollButton* m_downButton = nullptr;
    TSBScrollButton* m_upButton = nullptr;
    QTimer m_scrollTimer;
    QTimer m_hoverTimer;
    QTimer m_editTimer;
    TSBVertListItem* m_editOnRelease = nullptr; // pressed on its caption while it was selected
    TSBVertListItem* m_pendingEdit = nullptr;

    bool m_dragEnabled = true;
    TColor m_dragPlaceColor = clBlack;
    TColor m_highlightColor = clBtnFace;
    TColor m_highlightFontColor = clBlack;
    bool m_highlightSelection = false;
    int m_itemSpace = 10;
    TScrollButtonsPos m_scrollButtonsPos = spTopAndBottom;
    TSelectionType m_selectionType = stStandard;
    bool m_sunkSelected = false;
    bool m_useDblClick = false;
    TViewStyle m_viewStyle = vsIcon;
    int m_wrapLineCount = 1;
    QPointer<TImageList> m_largeImages;
    QPointer<TImageList> m_smallImages;
    QPointer<QMenu> m_popupMenu;
    bool m_readOnly = false;
    QPlainTextEdit* m_editor = nullptr;
    TSBVertListItem* m_editItem = nullptr;
    bool m_pressEndsEdit = false; // the focus came to the list by a press that ended an edit

    TSBVertListItem* m_hotItem = nullptr;
    TSBVertListItem* m_pressedItem = nullptr;
    TSBVertListItem* m_selectedItem = nullptr;
    TSBVertListItem* m_previousSelected = nullptr;
    bool m_mouseDown = false;
    bool m_dragging = false;
    bool m_copyDrag = false;
    bool m_dragAccepted = false;
    bool m_cancelled = false;
    QPointer<TSBVertListView> m_dropTarget;
    int m_dropPlace = -1;
    QPoint m_dragStart;
    QPoint m_lastGlobal;
    int m_editCount = 0;
    int m_wheelRemainder = 0;
    int m_scrollY = 0;
    int m_reAlignCount = 0;
    quint32 m_serial;
    QPointer<QWidget> m_overTarget;
    QPointer<TSBVertListView> m_scrollSource; // the list whose drag scrolls this target
};
