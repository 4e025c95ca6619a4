#pragma once
// Tree and list views with a simple custom-draw protocol (a small object per item paint that
// handlers change and the view applies) and a context-menu protocol for nodes and items.
#include "platform/graphics.h"

#include <QListWidget>
#include <QPoint>
#include <QTreeWidget>
#include <functional>
#include <memory>

class QMenu;
class QHeaderView;
class QStandardItemModel;
class TCanvas;

// Item data roles the views' painter reads besides Qt's own: the overlay image drawn over an
// item's icon (an int, -1 none: 0 a share's, 1 a link's; TSystemImageList::OverlayIcon) and the
// icon of a selected item (an open folder's).
constexpr int TNSOverlayRole = Qt::UserRole + 40;
constexpr int TNSSelectedIconRole = Qt::UserRole + 41;

enum TNSCustomDrawStage {
    ptcdsUnknown, ptcdsPrePaint, ptcdsPostPaint, ptcdsPreErase,
    ptcdsItemPrePaint, ptcdsItemPostPaint, ptcdsItemPreErase, ptcdsItemPostErase
};

// What a custom-draw stage answers: the control's drawing still wanted and the stages to come.
constexpr uint32_t CDRF_DODEFAULT = 0x0;
constexpr uint32_t CDRF_NEWFONT = 0x2;
constexpr uint32_t CDRF_SKIPDEFAULT = 0x4;
constexpr uint32_t CDRF_NOTIFYPOSTPAINT = 0x10;
constexpr uint32_t CDRF_NOTIFYITEMDRAW = 0x20;
constexpr uint32_t CDRF_NOTIFYSUBITEMDRAW = 0x20;

// The stages as a notification numbers them (CDDS_*): plain, an item's, a column's of an item.
constexpr uint32_t CDDS_PREPAINT = 0x1;
constexpr uint32_t CDDS_POSTPAINT = 0x2;
constexpr uint32_t CDDS_PREERASE = 0x3;
constexpr uint32_t CDDS_POSTERASE = 0x4;
constexpr uint32_t CDDS_ITEM = 0x10000;
constexpr uint32_t CDDS_SUBITEM = 0x20000;
constexpr uint32_t CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr uint32_t CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
// An item's state in a notification (CDIS_*).
constexpr uint32_t CDIS_SELECTED = 0x1;
constexpr uint32_t CDIS_FOCUS = 0x10;

// What a custom-draw notification carries (NMCUSTOMDRAW): the stage, the painter standing for
// the device context with its current text and background colours, the rectangle, the item
// (a list's row, a tree's node) and its state.
struct TNSNMCustomDraw {
    uint32_t dwDrawStage = 0;
    QPainter* hdc = nullptr;
    QRect rc;
    uintptr_t dwItemSpec = 0;
    uint32_t uItemState = 0;
    QColor TextColor; // the device context's text colour
    QColor BkColor;   // and its background colour
};
// A tree's notification (NMTVCUSTOMDRAW): the colours of the node's text and its level.
struct TNSNMTvCustomDraw : TNSNMCustomDraw {
    QColor clrText, clrTextBk;
    int iLevel = 0;
};
// A list's (NMLVCUSTOMDRAW): the colours of the text and, at a column's stage, the column.
struct TNSNMLvCustomDraw : TNSNMCustomDraw {
    QColor clrText, clrTextBk;
    int iSubItem = 0;
};

// What one paint stage offers its handlers (the control before and after it paints, each item
// before and after, and in the report view each column of an item): the notification, a canvas
// over its painter, a font and a brush made from the painter's colours, and the result that
// says what the control still does. Apply writes what the handlers changed back into the
// notification's colours and the result.
class TNSCustomDraw {
public:
    TNSCustomDraw(TNSNMCustomDraw* notification, uint32_t& result, const QFont& controlFont);
    virtual ~TNSCustomDraw();
    TNSCustomDraw(const TNSCustomDraw&) = delete;
    TNSCustomDraw& operator=(const TNSCustomDraw&) = delete;
    // Takes another notification and its result: no result set, font and brush made anew.
    virtual void Reset(TNSNMCustomDraw* notification, uint32_t& result);
    // The font the control draws with, in the painter's text colour; the brush of the painter's
    // background. Neither counts as changed as made.
    virtual std::unique_ptr<TFont> CreateFont();
    virtual std::unique_ptr<TBrush> CreateBrush();
    virtual void Apply() = 0;

    TNSNMCustomDraw* Notification() const { return m_notification; }
    // The stage as the notification numbers it (CDDS_*), and as the events name it: a column's
    // stage is no plain stage (ptcdsUnknown).
    uint32_t RawDrawStage() const { return m_notification->dwDrawStage; }
    TNSCustomDrawStage DrawStage() const;
    bool IsItem() const { return RawDrawStage() & CDDS_ITEM; }
    // Item or column pre-paint: the stages the plain custom-draw event fires at.
    bool IsItemPrePaint() const { return (RawDrawStage() & 0x10001) > 0x10000; }
    // The column of a list's column stage; -1 for other stages.
    virtual int SubItem() const { return -1; }
    QRect Rect() const { return m_notification->rc; }
    // The painter of the stage (the device context) and a canvas over it, made on first use.
    QPainter* Handle() const { return m_notification->hdc; }
    TCanvas& Canvas();
    // The font and the brush, made on first use; assigning them counts as a change.
    TFont& Font();
    void SetFont(const TFont& font);
    TBrush& Brush();
    void SetBrush(const TBrush& brush);
    bool FontChanged() const { return m_font && (m_fontAssigned || !(*m_font == m_fontMade)); }
    bool BrushChanged() const { return m_brush && (m_brushAssigned || !(*m_brush == m_brushMade)); }
    // CDRF_* flags; a handler's own value is kept and Apply adds to it.
    uint32_t Result() const { return *m_result; }
    void SetResult(uint32_t result)
    {
        *m_result = result;
        m_resultSet = true;
    }
    bool ResultSet() const { return m_resultSet; }
    bool SkipDefault = false;
    bool NotifyItemDraw = false;

protected:
    // What the views' stages apply: item notifications asked for at pre-paint, and at an item's
    // pre-paint (a list's column's too with columnsToo) the default drawing skipped, or the
    // changed font made the painter's (CDRF_NEWFONT where it draws otherwise than the control's)
    // and the text given the font's colour and the brush's. With keepSetResult a result a
    // handler set is kept as it is; otherwise the flags are added to it.
    void ApplyTo(QColor& clrText, QColor& clrTextBk, bool keepSetResult, bool columnsToo);

private:
    bool m_resultSet = false;
    TNSNMCustomDraw* m_notification = nullptr;
    uint32_t* m_result = nullptr;
    QFont m_controlFont;
    std::unique_ptr<TCanvas> m_canvas;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TBrush> m_brush;
    TFont m_fontMade;
    TBrush m_brushMade;
    bool m_fontAssigned = false, m_brushAssigned = false;
};

// A tree's stage: a result a handler set is kept as it is.
class TNSTvCustomDraw : public TNSCustomDraw {
public:
    TNSTvCustomDraw(TNSNMTvCustomDraw* notification, uint32_t& result, const QFont& controlFont)
        : TNSCustomDraw(notification, result, controlFont)
    {
    }
    // The notification with the tree's own fields.
    TNSNMTvCustomDraw* GetMpTvCd() const { return static_cast<TNSNMTvCustomDraw*>(Notification()); }
    void Apply() override;
};

// A list's stage: item drawing asked for and a skipped item's flag added to any result.
class TNSLvCustomDraw : public TNSCustomDraw {
public:
    TNSLvCustomDraw(TNSNMLvCustomDraw* notification, uint32_t& result, const QFont& controlFont)
        : TNSCustomDraw(notification, result, controlFont)
    {
    }
    // The notification with the list's own fields.
    TNSNMLvCustomDraw* GetMpLvCd() const { return static_cast<TNSNMLvCustomDraw*>(Notification()); }
    int SubItem() const override { return RawDrawStage() & CDDS_SUBITEM ? GetMpLvCd()->iSubItem : -1; }
    void Apply() override;
};

// The custom-draw events of a view: Ex at every stage, the plain one before each item and column.
template <class Event, class... Args>
void FireCustomDraw(const Event& ex, const Event& plain, QObject* sender, TNSCustomDraw* cd, Args... args)
{
    if (ex)
        ex(sender, cd, args...);
    if (plain && cd->IsItemPrePaint())
        plain(sender, cd, args...);
}

// What a right press on an item becomes: its menu at the release, or a drag once the mouse
// moves far enough with the button held.
struct TNSRightPress {
    bool Pressed = false;
    bool MenuWaits = false;
    QPoint Pos;       // in the viewport
    QPoint GlobalPos; // where the menu shows
};

class TNSCustomTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TNSCustomTreeView(QWidget* parent = nullptr);
    ~TNSCustomTreeView() override;

    using TNSTvCustomDrawEvent = std::function<void(QObject*, TNSCustomDraw*, QTreeWidgetItem*)>;
    using TNSTvOnNodeContextMenuEvent = std::function<void(QObject*, QTreeWidgetItem*, QPoint&, QMenu*&)>;
    TNSTvCustomDrawEvent OnNSCustomDraw, OnNSCustomDrawEx;
    TNSTvOnNodeContextMenuEvent OnNodeContextMenu;
    // The edited caption before it is taken; a handler may change it.
    std::function<void(QObject*, QTreeWidgetItem*, QString&)> OnEdited;
    QMenu* PopupMenu = nullptr;
    // A right click also selects the node (the framework's RightClickSelect).
    bool RightClickSelect = false;
    // Captions cannot be edited.
    bool ReadOnly = false;

    // The stage object of one notification (a TNSNMTvCustomDraw), and its run: the events,
    // then Apply.
    virtual std::unique_ptr<TNSCustomDraw> CreateCustomDraw(TNSNMCustomDraw* notification, uint32_t& result);
    virtual void NSCustomDraw(TNSCustomDraw* cd, QTreeWidgetItem* node);
    // Whether the painter calls NSCustomDraw.
    virtual bool HasCustomDraw() const { return OnNSCustomDraw || OnNSCustomDrawEx; }
    // The control's pre-paint result while it paints (whether items are asked for).
    uint32_t PrePaintResult() const { return m_prePaintResult; }
    void SetPrePaintResult(uint32_t r) { m_prePaintResult = r; }
    void DoPreNodeContextMenu();
    void DoNodeContextMenu(QTreeWidgetItem* node, QPoint point);
    virtual void NodeContextMenu(QTreeWidgetItem* node, QPoint& point, QMenu*& menu);
    void InvalidateNode(QTreeWidgetItem* node);
    // Also sideways: a deep row's text comes into view, its icon at the left edge when the row
    // is wider than the view.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Called before a node is freed, its children first.
    virtual void Delete(QTreeWidgetItem* node) {}
    // Every node passed once to Delete, children first; for destructors of descendants.
    void DeleteAllNodes();
    // Whether the node can be dragged with the right button, and the drag itself.
    virtual bool CanRightDrag(QTreeWidgetItem* node) { return false; }
    virtual void RightDrag(QTreeWidgetItem* node) {}

private:
    // The menu of a right click at a point of the viewport.
    void mouseContextMenu(QPoint pos);
    TNSRightPress m_rightPress;
    uint32_t m_prePaintResult = CDRF_NOTIFYITEMDRAW;
};

// The same view with its properties published.
class TNSTreeView : public TNSCustomTreeView {
    Q_OBJECT
public:
    using TNSCustomTreeView::TNSCustomTreeView;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TNSLvSortDirection { ptsdAsc, ptsdDesc };
enum TNSLvHeaderSortDisplayMode { ptlvNone, ptlvLeftAlign, ptlvRightOfText, ptlvRightAlign };

struct TListColumn {
    QString Caption;
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

// The sort glyphs of a header: the w x h area at the rectangle's top left (h the rectangle's
// height less one, made odd; w = h + 1) filled with face unless it is clNone, then the arrow's
// shadow and highlight lines.
void DrawDownArrow(TCanvas& canvas, const QRect& rect, TColor face, TColor highlight, TColor shadow);
void DrawUpArrow(TCanvas& canvas, const QRect& rect, TColor face, TColor highlight, TColor shadow);

class TNSCustomListView : public QListWidget {
    Q_OBJECT
public:
    explicit TNSCustomListView(QWidget* parent = nullptr);
    ~TNSCustomListView() override;

    using TNSLvCustomDrawEvent = std::function<void(QObject*, TNSCustomDraw*, QListWidgetItem*)>;
    using TNSLvOnItemContextMenuEvent = std::function<void(QObject*, QListWidgetItem*, QPoint&, QMenu*&)>;
    TNSLvCustomDrawEvent OnNSCustomDraw, OnNSCustomDrawEx;
    TNSLvOnItemContextMenuEvent OnItemContextMenu;
    // The edited caption before it is taken; a handler may change it.
    std::function<void(QObject*, QListWidgetItem*, QString&)> OnEdited;
    QMenu* PopupMenu = nullptr;
    // Captions cannot be edited.
    bool ReadOnly = false;

    TViewStyle ViewStyle() const { return m_viewStyle; }
    virtual void SetViewStyle(TViewStyle style);
    // Every item shows an icon of the view's icon size and a caption in the view's font: outside
    // the report view, the items' sizes come from their captions' widths alone.
    virtual bool ItemsLookAlike() const { return false; }
    int HeaderSortColumn() const { return m_sortColumn; }
    void SetHeaderSortColumn(int column);
    TNSLvSortDirection HeaderSortDirection() const { return m_sortDirection; }
    void SetHeaderSortDirection(TNSLvSortDirection d);
    TNSLvHeaderSortDisplayMode HeaderSortDisplayMode() const { return m_sortDisplayMode; }
    void SetHeaderSortDisplayMode(TNSLvHeaderSortDisplayMode mode);
    bool HeaderDefaultDrawing = true;
    // The report view's columns; ColumnsChanged hands a new set to the header.
    std::vector<TListColumn> Columns;
    void ColumnsChanged();
    // The report view's header: its sections are the columns (nullptr in other view styles).
    QHeaderView* HeaderHandle() const;
    // Whether the header draws its sort marks itself (else the style's own marks show).
    bool HeaderOwnerDraw() const { return m_headerOwnerDraw; }
    void SetHeaderODStyle();
    // A column's text of an item (column 0 is its caption).
    virtual QString ColumnText(QListWidgetItem* item, int column) const;
    // An item came into the list (its data attached): InsertItem, which fires OnInsert.
    std::function<void(QObject*, QListWidgetItem*)> OnInsert;
    virtual void InsertItem(QListWidgetItem* item);
    // A click on a column's header.
    std::function<void(QObject*, int)> OnColumnClick;
    virtual void ColClick(int column);
    // A column's width changed by the user dragging its header edge.
    virtual void ColumnResized(int column, int width);
    // The header's owner drawing, through the header canvas: background by the style, then the
    // caption and the glyph unless HeaderDefaultDrawing is off.
    virtual void DrawHeader(int index, QRect rect);
    void DefaultDrawHeader(int index, QRect rect);
    // The canvas over the header section being drawn (unattached outside DrawHeader).
    TCanvas& HeaderCanvas() { return *m_headerCanvas; }
    // The header's painter hands a section to DrawHeader.
    void DrawHeaderSection(QPainter* painter, int index, QRect rect);
    void DrawHeaderGlyphs(TCanvas& canvas, int index, QRect glyph);

    // The next item after start (nullptr: from the beginning) that is selected, in any
    // direction: the framework's GetNextItem(start, sdAll, [isSelected]).
    QListWidgetItem* GetNextSelected(QListWidgetItem* start) const;
    QListWidgetItem* Selected() const;

    // The stage object of one notification (a TNSNMLvCustomDraw), and its run: the events,
    // then Apply.
    virtual std::unique_ptr<TNSCustomDraw> CreateCustomDraw(TNSNMCustomDraw* notification, uint32_t& result);
    virtual void NSCustomDraw(TNSCustomDraw* cd, QListWidgetItem* item);
    // Whether the painter calls NSCustomDraw.
    virtual bool HasCustomDraw() const { return OnNSCustomDraw || OnNSCustomDrawEx; }
    uint32_t PrePaintResult() const { return m_prePaintResult; }
    void SetPrePaintResult(uint32_t r) { m_prePaintResult = r; }
    void DoPreItemContextMenu(QPoint point);
    void DoItemContextMenu(QPoint point);
    virtual void ItemContextMenu(QListWidgetItem* item, QPoint& point, QMenu*& menu);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void updateGeometries() override;
    // Whether the items under a right press can be dragged with the right button: the menu
    // then waits for the release, and the view's own drag starts when the mouse moves.
    virtual bool CanRightDrag() { return false; }
    // Whether the press that a drag starts from is the right button's.
    bool RightPressPending() const { return m_rightPress.Pressed; }
    // A drag started: a right press's menu no longer comes.
    void DragStarted() { m_rightPress = TNSRightPress(); }

private:
    void invalidateHeaderSection(int index);
    TNSRightPress m_rightPress;
    TViewStyle m_viewStyle = vsIcon;
    int m_sortColumn = -1;
    TNSLvSortDirection m_sortDirection = ptsdAsc;
    TNSLvHeaderSortDisplayMode m_sortDisplayMode = ptlvRightOfText;
    bool m_headerOwnerDraw = false;
    int m_headerODReentrancy = 0;
    QHeaderView* m_header = nullptr;
    QStandardItemModel* m_headerModel = nullptr;
    std::unique_ptr<TCanvas> m_headerCanvas;
    QPainter* m_headerPainter = nullptr;
    uint32_t m_prePaintResult = CDRF_NOTIFYITEMDRAW;
};

// The same view with its properties published.
class TNSListView : public TNSCustomListView {
    Q_OBJECT
public:
    using TNSCustomListView::TNSCustomListView;
};
