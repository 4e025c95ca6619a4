/*
 * Draws a vertical list of icon items with captions and runs them as launch targets, scrolled by
 * two buttons, the mouse wheel or the keyboard. TCustomSBListViewEx paints each update off screen
 * in a fixed order: its background (solid, gradient, centered, stretched or tiled), then the
 * PaintItems and LastPaint hooks, then an optional border. TSBVertListView owns its items through
 * unique_ptr in m_items, and each item keeps a back pointer, m_owner. An item's destructor reports
 * to ItemRemoved, so the list drops every raw pointer it holds to that item. ReAlignItems gives
 * each item an unscrolled m_layoutY, and all geometry subtracts m_scrollY from it. Any event
 * handler may free the item or the whole list, so each step after a handler checks a QPointer or
 * IndexOf before going on.
 */
#include "bars/sb_list_view.h"

#include "bars/image_list.h"
#include "bars/sb_panel_draw.h"
#include "platform/control_classes.h"
#include "platform/file_icons.h"
#include "platform/shell_execute.h"

#include <QApplication>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <map>
#include <utility>

namespace {

// Distance in pixels, along either axis from the press point, that MouseMove needs before a held
// item starts a drag: with a press at (10,10), a move to (15,10) only tracks the hot item, and
// (16,10) starts the drag.
constexpr int kDragThreshold = 6;

// A function-local static, so the map exists on first use. Each live view is stored under its
// serial: the constructor adds it and the destructor erases it, so ListBySerial returns null for a
// view that is gone.
std::map<quint32, TSBVertListView*>& Lists()
{
    static std::map<quint32, TSBVertListView*> lists;
    return lists;
}

// Serials start at 1 and grow by one with each view constructed.
quint32 g_nextSerial = 1;

} // namespace

// ---- TCustomSBListViewEx ----

TCustomSBListViewEx::TCustomSBListViewEx(QWidget* parent)
    : QWidget(parent)
    , m_background(std::make_unique<TBitmap>())
{
    // paintEvent covers its whole update rect from the buffer, so Qt need not clear the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Any change to the background bitmap repaints the widget. The destructor clears this hook,
    // because it captures this.
    m_background->OnChange = [this](TGraphic*) { update(); };
}

TCustomSBListViewEx::~TCustomSBListViewEx()
{
    // Set first, so code that runs during teardown can tell the widget is going away.
    m_destroying = true;
    // Keeps a bitmap change during teardown from calling update() on a widget that is half
    // destroyed.
    m_background->OnChange = nullptr;
}

void TCustomSBListViewEx::SetBackground(const TBitmap& value)
{
    // The owned bitmap keeps its identity, so the OnChange hook set in the constructor stays
    // attached.
    m_background->Assign(value);
    update();
}

void TCustomSBListViewEx::SetBackgroundMode(TBackgroundModeGlobal value)
{
    if (value == m_backgroundMode)
        return;
    m_backgroundMode = value;
    update();
}

void TCustomSBListViewEx::SetGradientBeginColor(TColor value)
{
    if (value == m_gradientBegin)
        return;
    m_gradientBegin = value;
    // The gradient colors are only drawn in the two gradient modes, so other modes skip the
    // repaint.
    if (m_backgroundMode == bkmGradientHorz || m_backgroundMode == bkmGradientVert)
        update();
}

void TCustomSBListViewEx::SetGradientEndColor(TColor value)
{
    if (value == m_gradientEnd)
        return;
    m_gradientEnd = value;
    if (m_backgroundMode == bkmGradientHorz || m_backgroundMode == bkmGradientVert)
        update();
}

void TCustomSBListViewEx::SetColor(TColor value)
{
    if (value == m_color)
        return;
    m_color = value;
    update();
}

void TCustomSBListViewEx::SetBorderSingle(bool value)
{
    if (value == m_borderSingle)
        return;
    m_borderSingle = value;
    update();
}

void TCustomSBListViewEx::DrawBackGround(TCanvas& canvas, const TRect& area)
{
    // r is area grown by one pixel to the right and down. The solid fills and the tile test use r,
    // while the gradient and stretch modes cover the whole widget.
    const TRect r(area.Left, area.Top, area.Right + 1, area.Bottom + 1);
    const bool gradient = m_backgroundMode == bkmGradientHorz || m_backgroundMode == bkmGradientVert;
    // The brush is restored on both exit paths, so PaintItems starts with the brush its caller
    // had.
    const TBrush saved = canvas.Brush;
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = m_color;
    // Gradient modes need no bitmap. Any other mode falls back to a plain m_color fill when the
    // bitmap is empty or the mode is bkmNone.
    if (m_backgroundMode == bkmNone || (m_background->Empty() && !gradient)) {
        canvas.FillRect(r);
        canvas.Brush = saved;
        return;
    }
    const int w = width(), h = height();
    switch (m_backgroundMode) {
    case bkmGradientHorz:
    case bkmGradientVert:
        // The last argument picks vertical only for bkmGradientVert.
        FillGradient(canvas, w, h, m_gradientBegin, m_gradientEnd, m_backgroundMode == bkmGradientVert);
        break;
    case bkmCenter: {
        canvas.FillRect(r);
        const int bw = m_background->Width(), bh = m_background->Height();
        // Offsets can be negative: with a widget 100 wide and a bitmap 140 wide, x is -20, so the
        // bitmap is cropped evenly on both sides. The fill before it shows m_color around a
        // smaller bitmap.
        canvas.Draw((w - bw) / 2, (h - bh) / 2, m_background.get());
        break;
    }
    case bkmStretch:
        canvas.StretchDraw(TRect(0, 0, w, h), m_background.get());
        break;
    case bkmTile: {
        const int bw = m_background->Width(), bh = m_background->Height();
        // Tiles are laid from (0,0), so the pattern stays put whatever area is repainted, and only
        // tiles that meet r are drawn. With bw 32 and r.Right 70, columns start at 0, 32 and 64.
        for (int row = 0; row * bh < r.Bottom; ++row)
            for (int col = 0; col * bw < r.Right; ++col) {
                const TRect tile = Bounds(col * bw, row * bh, bw, bh);
                TRect meet;
                if (IntersectRect(meet, tile, r))
                    canvas.Draw(tile.Left, tile.Top, m_background.get());
            }
        break;
    }
    default:
        break;
    }
    canvas.Brush = saved;
}

// This hook and PaintItems do nothing here; TSBVertListView overrides both.
void TCustomSBListViewEx::LastPaint(TCanvas&) {}

void TCustomSBListViewEx::PaintItems(TCanvas&, const TRect&) {}

void TCustomSBListViewEx::paintEvent(QPaintEvent* e)
{
    // Drawn off screen first, then copied: no flicker between background and items.
    const QRect ur = e->rect().intersected(rect());
    // The buffer is the full widget size, because every draw call uses widget coordinates, but
    // only ur is copied out.
    QImage buffer(size(), QImage::Format_RGB32);
    {
        QPainter bp(&buffer);
        TCanvas canvas(&bp);
        // The update rect with exclusive right and bottom edges, the bottom capped at the height:
        // ur from (0,10) to (99,49) gives TRect(0,10,100,50).
        const TRect update(ur.left(), ur.top(), ur.right() + 1, std::min(ur.bottom() + 1, height()));
        DrawBackGround(canvas, update);
        PaintItems(canvas, update);
        // LastPaint draws after the items, so the drop marker lies over them, and the border is
        // drawn over everything.
        LastPaint(canvas);
        if (m_borderSingle) {
            // FrameRect draws its one-pixel frame in the brush color.
            canvas.Brush.Color = clBtnShadow;
            canvas.FrameRect(TRect(0, 0, width(), height()));
        }
    }
    QPainter p(this);
    // Only the updated region is copied to the screen.
    p.drawImage(ur, buffer, ur);
}

void TCustomSBListViewEx::changeEvent(QEvent* e)
{
    // Passes straight through; TSBVertListView overrides it to react to font and activation
    // changes.
    QWidget::changeEvent(e);
}

// ---- TSBVertListItem ----

TSBVertListItem::~TSBVertListItem()
{
    // The list drops its raw pointers to this item. The list's destructor clears m_owner first, so
    // items destroyed with the list make no call back into it.
    if (m_owner)
        m_owner->ItemRemoved(this);
}

int TSBVertListItem::Index() const
{
    // A linear search through the owner's items; a detached item gives -1.
    return m_owner ? m_owner->IndexOf(this) : -1;
}

void TSBVertListItem::SetHotTrackIndex(int value)
{
    // While the item is hot, PaintItems draws this image in place of ImageIndex; -1 means no hot
    // image.
    if (value == m_hotTrackIndex)
        return;
    m_hotTrackIndex = value;
    if (m_owner)
        m_owner->update();
}

void TSBVertListItem::SetSelectedIndex(int value)
{
    if (value == m_selectedIndex)
        return;
    // While the item is selected and not hot, PaintItems draws this image; -1 means none.
    m_selectedIndex = value;
    if (m_owner)
        m_owner->update();
}

bool TSBVertListItem::Selected() const
{
    // The selection is held by the list, not the item, so a detached item is never selected.
    return m_owner && m_owner->GetSelectedItem() == this;
}

void TSBVertListItem::SetSelected(bool value)
{
    // Goes through the list so its AllowChange checks and events apply. Clearing the flag empties
    // the list's selection only when this item is the one selected.
    if (!m_owner || value == Selected())
        return;
    m_owner->SetSelectedItem(value ? this : nullptr);
}

void TSBVertListItem::MakeVisible(bool)
{
    // The argument is ignored; the list scrolls the item into view.
    if (m_owner)
        m_owner->EnsureVisible(this);
}

void TSBVertListItem::DoClick()
{
    // Through a copy: a handler that deletes the item (or its list) deletes the event with it.
    if (const TNotifyEvent running = OnClick)
        running(m_owner);
}

// ---- TSBVertListView ----

std::function<bool(const QString&, const QString&)> TSBVertListView::ShellOpen =
    [](const QString& file, const QString& parameters) {
        // The default opener. A file that is executable and not a directory is started with the
        // parameters split like a command line. Anything else, such as a document or a folder, is
        // opened through ShellOpen by URL, and the parameters are dropped.
        const QFileInfo info(file);
        if (info.isExecutable() && !info.isDir())
            return ShellStart(info.absoluteFilePath(), QProcess::splitCommand(parameters));
        return ::ShellOpen(QUrl::fromLocalFile(info.absoluteFilePath()));
    };

TSBVertListView::TSBVertListView(QWidget* parent)
    : TCustomSBListViewEx(parent)
    , m_serial(g_nextSerial++)
{
    // Registered before anything else, so ListBySerial finds the view for its whole life.
    Lists()[m_serial] = this;
    m_downButton = new TSBScrollButton(this);
    m_downButton->SetButtonStyle(dcsbs_ScrollDown);
    m_upButton = new TSBScrollButton(this);
    m_upButton->SetButtonStyle(dcsbs_ScrollUp);
    // Both buttons stay hidden until UpdateScrollButtons shows them and repeat every 200 ms. The
    // filter lets eventFilter see the pointer entering them.
    for (TSBScrollButton* b : {m_downButton, m_upButton}) {
        b->hide();
        b->SetFrequency(200);
        b->installEventFilter(this);
    }
    m_downButton->OnSelect = [this](QObject*) { ScrollDown(); };
    m_upButton->OnSelect = [this](QObject*) { ScrollUp(); };
    // Scrolling during a drag ticks at the same rate as the buttons repeat.
    m_scrollTimer.setInterval(m_downButton->Frequency());
    connect(&m_scrollTimer, &QTimer::timeout, this, &TSBVertListView::DragScrollTick);
    // Polls every 10 ms while an item is hot (SetHotItem starts and stops it), so the hot item is
    // cleared even when no leave event arrives.
    m_hoverTimer.setInterval(10);
    connect(&m_hoverTimer, &QTimer::timeout, this, &TSBVertListView::HoverCheck);
    m_editTimer.setSingleShot(true);
    // The delayed caption edit. It fires only if the item is still in the list and still selected
    // and no drag or press is under way. A double click stops the timer before it fires.
    connect(&m_editTimer, &QTimer::timeout, this, [this] {
        TSBVertListItem* item = std::exchange(m_pendingEdit, nullptr);
        if (IndexOf(item) >= 0 && item == m_selectedItem && !m_dragging && !m_mouseDown)
            EditCaption(item);
    });
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // A starting size; ReAlignItems lays nothing out while the width is 0.
    resize(100, 200);
}

TSBVertListView::~TSBVertListView()
{
    // Set first, so a Delete called from a handler during teardown does nothing.
    m_destroying = true;
    if (m_dragging)
        CancelDrag();
    // The editor goes without ending the edit: no item event runs from a list going away.
    m_editItem = nullptr;
    // The editor is deleted here, before the items are.
    delete std::exchange(m_editor, nullptr);
    ReleaseDragFilter();
    // Unregistered before the items go, so ListBySerial no longer returns this view.
    Lists().erase(m_serial);
    m_hotItem = m_pressedItem = m_selectedItem = m_previousSelected = nullptr;
    // Detached first, so each item's destructor skips ItemRemoved, and clear() then frees them
    // without any event.
    for (auto& item : m_items)
        item->m_owner = nullptr;
    m_items.clear();
}

// Null for a serial never handed out or for a view already destroyed.
TSBVertListView* TSBVertListView::ListBySerial(quint32 serial)
{
    const auto it = Lists().find(serial);
    return it == Lists().end() ? nullptr : it->second;
}

TSBVertListItem* TSBVertListView::Item(int index) const
{
    // Bounds-checked: any index outside 0..Count()-1 gives null.
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}

int TSBVertListView::IndexOf(const TSBVertListItem* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

TSBVertListItem* TSBVertListView::Add()
{
    return Insert(Count());
}

TSBVertListItem* TSBVertListView::Insert(int index)
{
    // Out-of-range indexes are pinned: -3 inserts first, and Count()+5 appends.
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, std::make_unique<TSBVertListItem>(this));
    TSBVertListItem* item = m_items[size_t(index)].get();
    // While m_editCount is non-zero, the insert does not redo the layout.
    if (m_editCount == 0)
        ReAlignItems();
    // The item as the handler left it: none when it freed the item or the list.
    if (!CallEventAlive(this, OnInsert, this, item) || IndexOf(item) < 0)
        return nullptr;
    return item;
}

void TSBVertListView::Delete(int index)
{
    // Does nothing while the list is being destroyed or for an index out of range.
    if (m_destroying || index < 0 || index >= Count())
        return;
    TSBVertListItem* going = Item(index);
    QPointer<TSBVertListView> self(this);
    // Removing the item being edited ends the edit first (EndEdit(false)); if the edit refuses to
    // end, the item stays.
    if (going == m_editItem && !EndEdit(false))
        return;
    // Ending the edit may have freed the list.
    if (!self)
        return;
    if (OnDeletion) {
        if (!CallEventAlive(this, OnDeletion, this, going))
            return;
        // The handler may have taken it already.
        index = IndexOf(going);
        if (index < 0)
            return;
    }
    // Taken out of the vector before it is destroyed, so ItemRemoved, run from its destructor,
    // already sees the list without it.
    std::unique_ptr<TSBVertListItem> item = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    item.reset(); // clears the hot, pressed and selected references
    ReAlignItems();
    // The last item never ends above the top margin when there is room for it.
    if (!m_items.empty() && m_scrollY > 0) {
        const TRect last = BoundsRect(m_items.back().get());
        if (last.Bottom < height() - TopMargin()) {
            // back is the smaller of m_scrollY and the gap under the last item, so the view never
            // scrolls past its top: a gap of 35 with m_scrollY 20 scrolls back 20, and a gap of 10
            // scrolls back 10.
            const int back = std::min(m_scrollY, height() - TopMargin() - last.Bottom);
            if (back > 0)
                Scroll(0, -back);
        }
    } else if (m_items.empty() && m_scrollY != 0) {
        // An empty list drops its offset, so the next item is placed unscrolled.
        m_scrollY = 0;
        UpdateScrollButtons();
    }
}

void TSBVertListView::Clear()
{
    // Deletes from the end, so the remaining indexes stay valid, and stops if a handler freed the
    // list.
    QPointer<TSBVertListView> self(this);
    while (self && Count() > 0)
        Delete(Count() - 1);
}

// Called from the item's destructor. It clears every raw pointer the list keeps to that item and
// stops a pending edit of it. Losing the selection this way also runs SelectedItemChanged.
void TSBVertListView::ItemRemoved(TSBVertListItem* item)
{
    if (m_hotItem == item)
        m_hotItem = nullptr;
    if (m_pressedItem == item)
        m_pressedItem = nullptr;
    if (m_previousSelected == item)
        m_previousSelected = nullptr;
    if (m_editOnRelease == item)
        m_editOnRelease = nullptr;
    if (m_pendingEdit == item) {
        m_pendingEdit = nullptr;
        m_editTimer.stop();
    }
    if (m_selectedItem == item) {
        m_selectedItem = nullptr;
        SelectedItemChanged();
    }
    update();
}

TSBVertListItem* TSBVertListView::AddShortcut(const QString& caption, const QString& fileName,
                                              const QString& parameters)
{
    // Add returns null when its insert handler removed the item or freed the list.
    TSBVertListItem* item = Add();
    if (!item)
        return nullptr; // the insert's handler took it, or the list
    item->Caption = caption;
    item->FileName = fileName;
    item->Parameters = parameters;
    // The file's own icon, in both image lists when they are set.
    const QIcon icon = TFileIconProvider::Instance()->icon(QFileInfo(fileName));
    int index = -1;
    if (m_largeImages)
        index = m_largeImages->Add(icon.pixmap(m_largeImages->Width(), m_largeImages->Height()).toImage());
    if (m_smallImages) {
        const int small = m_smallImages->Add(icon.pixmap(m_smallImages->Width(), m_smallImages->Height()).toImage());
        // The large list's index is preferred. Because one ImageIndex serves both lists, it points
        // at the same icon in each only when both lists held the same number of images before.
        if (index < 0)
            index = small;
    }
    item->ImageIndex = index;
    // Laid out again, because the caption was set after Add had already laid the item out.
    ReAlignItems();
    return item;
}

// Copies the content, the click handler and the selected image, but not the hot-track image, the
// owner or the layout. The selected image is written directly, so no repaint is asked for.
void TSBVertListView::AssignItem(TSBVertListItem* dest, const TSBVertListItem* source)
{
    dest->Caption = source->Caption;
    dest->Data = source->Data;
    dest->ImageIndex = source->ImageIndex;
    dest->OverlayIndex = source->OverlayIndex;
    dest->StateIndex = source->StateIndex;
    dest->SubItems = source->SubItems;
    dest->FileName = source->FileName;
    dest->Parameters = source->Parameters;
    dest->OnClick = source->OnClick;
    dest->m_selectedIndex = source->m_selectedIndex;
}

// ---- font ----

int TSBVertListView::TListFont::Charset() const
{
    // The charset is stored on the owning widget; event() re-lays out the list when that property
    // changes.
    return WidgetCharset(m_owner);
}

void TSBVertListView::TListFont::SetCharset(int charset)
{
    SetWidgetCharset(m_owner, charset);
}

QFont TSBVertListView::TListFont::Font() const
{
    return m_owner->font();
}

void TSBVertListView::SetFont(const QFont& value)
{
    setFont(value);
}

bool TSBVertListView::event(QEvent* e)
{
    // A charset change can change how captions wrap, so items are laid out again.
    if (e->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == kWidgetCharsetProperty)
        ReAlignItems();
    return TCustomSBListViewEx::event(e);
}

void TSBVertListView::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange) {
        // A new font changes the line height and caption wrapping.
        ReAlignItems();
    } else if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_dragging) {
        QPointer<TSBVertListView> self(this);
        CancelDrag();
        if (!self)
            return;
    }
    TCustomSBListViewEx::changeEvent(e);
}

// ---- property setters ----

void TSBVertListView::SetDragEnabled(bool value)
{
    if (value == m_dragEnabled)
        return;
    QPointer<TSBVertListView> self(this);
    // Turning drag off during a drag cancels it first.
    if (!value && m_dragging)
        CancelDrag();
    if (!self)
        return;
    m_dragEnabled = value;
    update();
}

void TSBVertListView::SetDragPlaceColor(TColor value)
{
    if (value == m_dragPlaceColor)
        return;
    m_dragPlaceColor = value;
    // The color only shows while a drop place is marked.
    if (m_dropPlace >= 0)
        update();
}

void TSBVertListView::SetHighlightColor(TColor value)
{
    if (value == m_highlightColor)
        return;
    m_highlightColor = value;
    update();
}

void TSBVertListView::SetHighlightFontColor(TColor value)
{
    if (value == m_highlightFontColor)
        return;
    m_highlightFontColor = value;
    update();
}

void TSBVertListView::SetHighlightSelection(bool value)
{
    if (value == m_highlightSelection)
        return;
    m_highlightSelection = value;
    update();
}

void TSBVertListView::SetItemSpace(int value)
{
    // Spacing never goes below 5: a value of 2 becomes 5.
    value = std::max(value, 5);
    if (value == m_itemSpace)
        return;
    m_itemSpace = value;
    ReAlignItems();
}

void TSBVertListView::SetScrollButtonsPos(TScrollButtonsPos value)
{
    if (value == m_scrollButtonsPos)
        return;
    m_scrollButtonsPos = value;
    UpdateScrollButtons();
}

void TSBVertListView::SetSelectionType(TSelectionType value)
{
    if (value == m_selectionType)
        return;
    m_selectionType = value;
    update();
}

void TSBVertListView::SetSunkSelected(bool value)
{
    if (value == m_sunkSelected)
        return;
    m_sunkSelected = value;
    update();
}

void TSBVertListView::SetUseDblClick(bool value)
{
    m_useDblClick = value;
}

void TSBVertListView::SetViewStyle(TViewStyle value)
{
    // Only the icon and small-icon styles are accepted.
    if (value != vsIcon && value != vsSmallIcon)
        RaiseError(SBString(SErrInvalidViewStyle));
    // A caption edit is ended and committed first; if it refuses, the style stays as it was.
    if (value == m_viewStyle || !EndEdit(true))
        return;
    m_viewStyle = value;
    // Item heights change with the style, so the view goes back to the top.
    m_scrollY = 0;
    ReAlignItems();
}

void TSBVertListView::SetWrapLineCount(int value)
{
    // A caption must be allowed at least one line.
    if (value < 1)
        RaiseError(SBString(SErrInvalidPropValue));
    if (value == m_wrapLineCount)
        return;
    m_wrapLineCount = value;
    ReAlignItems();
}

void TSBVertListView::SetLargeImages(TImageList* value)
{
    if (value == m_largeImages)
        return;
    // Drops every connection from the old list to this view.
    if (m_largeImages)
        disconnect(m_largeImages, nullptr, this, nullptr);
    m_largeImages = value;
    if (value) {
        connect(value, &TImageList::Change, this, &TSBVertListView::ReAlignItems);
        // Queued, so the re-layout runs from the event loop after the destruction has finished.
        connect(value, &QObject::destroyed, this, &TSBVertListView::ReAlignItems, Qt::QueuedConnection);
    }
    ReAlignItems();
}

void TSBVertListView::SetSmallImages(TImageList* value)
{
    if (value == m_smallImages)
        return;
    // Drops every connection from the old list to this view.
    if (m_smallImages)
        disconnect(m_smallImages, nullptr, this, nullptr);
    m_smallImages = value;
    if (value) {
        connect(value, &TImageList::Change, this, &TSBVertListView::ReAlignItems);
        // Queued, so the re-layout runs from the event loop after the destruction has finished.
        connect(value, &QObject::destroyed, this, &TSBVertListView::ReAlignItems, Qt::QueuedConnection);
    }
    ReAlignItems();
}

// ---- selection ----

TSBVertListItem* TSBVertListView::GetSelectedItem() const
{
    return m_selectedItem;
}

// The result says whether the list still exists. Items owned by another list, and the item already
// selected, are ignored and give true.
bool TSBVertListView::SetSelectedItem(TSBVertListItem* item)
{
    if (item && item->m_owner != this)
        return true;
    if (item == m_selectedItem)
        return true;
    QPointer<TSBVertListView> self(this);
    // Each item's change may be refused; the old item leaves the selection first.
    if (TSBVertListItem* old = m_selectedItem) {
        // A refused change keeps the old item selected.
        if (!AllowChange(old, ctState))
            return self;
        m_selectedItem = nullptr;
        if (!SelectionChanged(old, false))
            return false;
    }
    // A non-null m_selectedItem here means a handler picked another item while the old one was
    // deselected; that choice stands. The new item must also still be in the list and be allowed.
    if (!item || IndexOf(item) < 0 || m_selectedItem || !AllowChange(item, ctState))
        return self;
    m_selectedItem = item;
    return SelectionChanged(item, true);
}

// Runs OnChange and then OnSelectItem, and returns false once the list is gone. If a handler
// removed the item, only survival is reported. A deselected item is remembered as
// m_previousSelected; a newly selected item gets a button click and a SelectedItemChanged call.
bool TSBVertListView::SelectionChanged(TSBVertListItem* item, bool selected)
{
    QPointer<TSBVertListView> self(this);
    if (!CallEventAlive(this, OnChange, this, item, ctState))
        return false;
    if (IndexOf(item) >= 0 && !CallEventAlive(this, OnSelectItem, this, item, selected))
        return false;
    if (IndexOf(item) < 0)
        return true;
    if (!selected) {
        m_previousSelected = item;
        update();
        return true;
    }
    // No click while m_editCount is raised, since MouseUp then clicks the item itself. No click
    // either when the item is the one just deselected.
    if (m_editCount == 0 && item != m_previousSelected) {
        DoButtonClick(item);
        if (!self)
            return false;
    }
    update();
    SelectedItemChanged();
    return self;
}

// The first item whose top lies at or below the widget's top edge; null when every item has
// scrolled above it.
TSBVertListItem* TSBVertListView::GetTopItem() const
{
    for (const auto& item : m_items)
        if (BoundsRect(item.get()).Top >= 0)
            return item.get();
    return nullptr;
}

// ---- item events ----

bool TSBVertListView::DoExecuteItem(TSBVertListItem* item)
{
    // A freed list, or an item a handler removed, gives true so callers run nothing further.
    // ShellOpen runs only when no handler set processed, the item has a file name and an opener is
    // set.
    bool processed = false;
    // A handler that closes the window of the list (a launcher's) leaves nothing to run.
    if (!CallEventAlive(this, OnExecuteItem, this, item, processed) || (item && IndexOf(item) < 0))
        return true;
    if (!processed && item && !item->FileName.isEmpty() && ShellOpen)
        ShellOpen(item->FileName, item->Parameters);
    return processed;
}

void TSBVertListView::DoButtonClick(TSBVertListItem* item)
{
    if (!item)
        return;
    QPointer<TSBVertListView> self(this);
    // Each handler may free the item or the list: the events after it go only to what is left.
    if (!m_useDblClick) {
        DoExecuteItem(item);
        if (!self || IndexOf(item) < 0)
            return;
    }
    item->DoClick();
    if (!self || IndexOf(item) < 0)
        return;
    CallEventAlive(this, OnButtonClick, this, item);
}

void TSBVertListView::DoHotTrackItem(TSBVertListItem* item)
{
    CallEventAlive(this, OnHotTrackItem, this, item);
}

QMenu* TSBVertListView::DoPopupMenu(TSBVertListItem* item)
{
    // Starts from m_popupMenu; whatever menu is left after OnPopupMenu is returned.
    QMenu* menu = m_popupMenu;
    CallEventAlive(this, OnPopupMenu, this, item, menu);
    return menu;
}

QMenu* TSBVertListView::GetPopupMenu()
{
    // The hot item, which is null for a right click on empty space.
    return DoPopupMenu(m_hotItem);
}

// ---- geometry ----

QSize TSBVertListView::ImageSize() const
{
    // With no image list, icons are 32 by 32 in the icon style and 16 by 16 otherwise.
    if (m_viewStyle == vsIcon)
        return m_largeImages ? QSize(m_largeImages->Width(), m_largeImages->Height()) : QSize(32, 32);
    return m_smallImages ? QSize(m_smallImages->Width(), m_smallImages->Height()) : QSize(16, 16);
}

int TSBVertListView::LineHeight() const
{
    return QFontMetrics(font()).height();
}

int TSBVertListView::LabelHeight(const TSBVertListItem* item) const
{
    // The caption wraps, but never to more than WrapLineCount lines.
    const int line = LineHeight();
    // The wrap width. The icon style keeps 10 pixels on each side. The small-icon style also gives
    // up the icon column of 7 + image width + 3: a width of 200 with 16-pixel images leaves 164.
    const int boxWidth = m_viewStyle == vsIcon ? width() - 20 : width() - 10 - (7 + ImageSize().width() + 3);
    if (item->Caption.isEmpty() || boxWidth <= 0)
        return line;
    // The box is made very tall so the measure is never cut off at the bottom.
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, boxWidth, line * 1000),
                                                         Qt::TextWordWrap | Qt::AlignLeft, item->Caption);
    const int lines = std::clamp((text.height() + line - 1) / line, 1, m_wrapLineCount);
    return lines * line;
}

TRect TSBVertListView::IconRect(const TSBVertListItem* item) const
{
    const QSize img = ImageSize();
    // The unscrolled layout position minus the scroll offset is the widget coordinate.
    const int top = item->m_layoutY - m_scrollY;
    if (m_viewStyle == vsIcon) {
        // Centered: a width of 100 with a 32-pixel image puts the icon at 34.
        const int left = (width() - img.width()) / 2;
        return Bounds(left, top, img.width(), img.height());
    }
    // In the small-icon style the icon sits at x 7 in a rect as tall as the image or the label,
    // whichever is taller, so the row fits both.
    return Bounds(7, top, img.width(), std::max(img.height(), LabelHeight(item)));
}

TRect TSBVertListView::LabelRect(const TSBVertListItem* item) const
{
    const TRect icon = IconRect(item);
    const int labelH = LabelHeight(item);
    const QFontMetrics fm(font());
    if (m_viewStyle == vsIcon) {
        const int boxLeft = 10, boxRight = width() - 10;
        // The wrapped caption's width, never wider than the box from 10 to width()-10.
        const int textW = std::min(fm.boundingRect(QRect(0, 0, std::max(1, boxRight - boxLeft), labelH),
                                                   Qt::TextWordWrap | Qt::AlignHCenter, item->Caption)
                                       .width(),
                                   std::max(0, boxRight - boxLeft));
        // The label starts 2 pixels below the icon, is centered in the box, then clamped to the
        // 10-pixel margins.
        TRect r(0, icon.Bottom + 2, textW, icon.Bottom + 2 + labelH);
        HCenterRect(r, TRect(boxLeft, 0, boxRight, 0));
        r.Left = std::max(r.Left, 10);
        r.Right = std::min(r.Right, width() - 10);
        return r;
    }
    const int left = icon.Right + 3;
    // A single-line width, capped at width()-10. max(left, right) keeps the width from going
    // negative in a narrow widget.
    const int right = std::min(left + fm.horizontalAdvance(item->Caption), width() - 10);
    return TRect(left, icon.Top, std::max(left, right), icon.Top + labelH);
}

TRect TSBVertListView::BoundsRect(const TSBVertListItem* item) const
{
    const TRect icon = IconRect(item);
    const TRect label = LabelRect(item);
    if (m_viewStyle == vsIcon)
        return TRect(std::min(icon.Left, label.Left), icon.Top, std::max(icon.Right, label.Right), label.Bottom);
    // The small-style icon rect is already as tall as the label.
    return TRect(icon.Left, icon.Top, std::max(icon.Right, label.Right), icon.Bottom);
}

TRect TSBVertListView::GrowItemRect(const TSBVertListItem* item) const
{
    // An expanded frame covers the full width with an inclusive right edge. Vertically it grows 2
    // pixels in the small style when drag is on, or by TopMargin when drag is off, the same band
    // HitTest uses.
    if (m_selectionType == stExpanded) {
        TRect r = BoundsRect(item);
        if (m_dragEnabled) {
            if (m_viewStyle == vsSmallIcon) {
                r.Top -= 2;
                r.Bottom += 2;
            }
        } else {
            r.Top -= TopMargin();
            r.Bottom += TopMargin() - 1;
        }
        r.Left = 0;
        r.Right = width() - 1;
        return r;
    }
    // Otherwise the frame hugs the icon: 2 pixels all round in the icon style, or 2 on the left
    // and top and 1 on the right and bottom.
    TRect r = IconRect(item);
    if (m_viewStyle == vsIcon) {
        InflateRect(r, 2, 2);
    } else {
        r.Left -= 2;
        r.Top -= 2;
        r.Right += 1;
        r.Bottom += 1;
    }
    return r;
}

TSBVertListItem* TSBVertListView::HitTest(int x, int y) const
{
    // The first item in list order that matches wins. In expanded mode only y matters; otherwise
    // the point must lie in the icon or the label.
    if (!rect().contains(x, y))
        return nullptr;
    for (const auto& owned : m_items) {
        const TSBVertListItem* item = owned.get();
        if (m_selectionType == stExpanded) {
            const TRect b = BoundsRect(item);
            const int extra = m_dragEnabled ? 0 : TopMargin();
            if (y >= b.Top - extra && y < b.Bottom + extra)
                return owned.get();
        } else if (IconRect(item).Contains(TPoint(x, y)) || LabelRect(item).Contains(TPoint(x, y))) {
            return owned.get();
        }
    }
    return nullptr;
}

void TSBVertListView::ReAlignItems()
{
    // Wrapping depends on the width, so nothing is laid out before the widget has any.
    if (width() == 0)
        return;
    ++m_reAlignCount;
    // Items are stacked from TopMargin with m_itemSpace between them: heights of 40 and 50 with a
    // spacing of 5 put the second item 45 below the first.
    int y = TopMargin();
    for (auto& item : m_items) {
        item->m_layoutY = y;
        const int height = BoundsRect(item.get()).Height();
        y += height + m_itemSpace;
    }
    UpdateScrollButtons();
    PlaceEditor();
    update();
}

// ---- scrolling ----

bool TSBVertListView::IsScrollUp() const
{
    // Scrolling up is possible while the first item's top is above the widget.
    return !m_items.empty() && BoundsRect(m_items.front().get()).Top < 0;
}

bool TSBVertListView::IsScrollDown() const
{
    // Scrolling down is possible while the last item's bottom is past the widget's height.
    return !m_items.empty() && BoundsRect(m_items.back().get()).Bottom > height();
}

bool TSBVertListView::ScrollDown()
{
    if (!IsScrollDown())
        return true;
    const TSBVertListItem* top = GetTopItem();
    if (!top)
        top = m_items.back().get();
    // Steps by the top item's height plus spacing, so the next item lands where that item was. If
    // no item is fully shown at the top, the last item's height is used. When there is nothing to
    // scroll, the result is true.
    return Scroll(0, BoundsRect(top).Height() + m_itemSpace);
}

bool TSBVertListView::ScrollUp()
{
    if (!IsScrollUp())
        return true;
    const int topIndex = IndexOf(GetTopItem());
    // The step uses the item just above the top one: the last item when no top item is found, and
    // the first when the top one is first.
    const TSBVertListItem* before = topIndex > 0 ? Item(topIndex - 1) : m_items.back().get();
    if (topIndex == 0)
        before = m_items.front().get();
    // Capped by m_scrollY so the view never goes past its top: with m_scrollY 30, an item 40 high
    // and spacing 5, the step is 30.
    const int step = std::min(BoundsRect(before).Height() + m_itemSpace, m_scrollY);
    return step <= 0 || Scroll(0, -step);
}

void TSBVertListView::ScrollBy(int lines)
{
    // Each step is one item. The loop stops once a step returns false, that is when a handler
    // refused or the list is gone.
    for (int i = 0; i < std::abs(lines); ++i)
        if (!(lines < 0 ? ScrollUp() : ScrollDown()))
            return;
}

bool TSBVertListView::Scroll(int, int dy)
{
    // dx is ignored. OnBeforeScroll runs, and then the caption edit is ended, before anything
    // moves.
    if (!CallEventAlive(this, OnBeforeScroll, this) || !EndEdit(true))
        return false;
    m_scrollY += dy;
    const QPoint local = mapFromGlobal(m_lastGlobal);
    // Items have moved under a still pointer, so the hot item is found again from the pointer's
    // last position, except during a drag.
    if (!m_dragging && rect().contains(local) && !UpdateHotItem(local.x(), local.y()))
        return false;
    UpdateScrollButtons();
    update();
    return CallEventAlive(this, OnAfterScroll, this);
}

bool TSBVertListView::EnsureVisible(TSBVertListItem* item)
{
    if (!item || item->m_owner != this)
        return true;
    // A scroll's handlers may also take the item away.
    for (int guard = Count() + 1; guard > 0 && IndexOf(item) >= 0 && BoundsRect(item).Top < 0 && IsScrollUp();
         --guard)
        if (!ScrollUp())
            return false;
    for (int guard = Count() + 1;
         guard > 0 && IndexOf(item) >= 0 && BoundsRect(item).Bottom > height() && IsScrollDown(); --guard) {
        const int before = m_scrollY;
        const TSBVertListItem* top = GetTopItem();
        // Never scroll the item itself out at the top.
        if (top == item)
            break;
        if (!ScrollDown())
            return false;
        // No progress means no further scrolling can help.
        if (m_scrollY == before)
            break;
    }
    return true;
}

void TSBVertListView::UpdateScrollButtons()
{
    const int w = width(), h = height();
    const int upH = m_upButton->height(), downH = m_downButton->height();
    // Without room for both buttons plus 10 pixels, both are hidden.
    const bool room = h >= upH + downH + 10;
    if (room && IsScrollDown()) {
        // Right-aligned 5 pixels in. With spTop, the down button sits under the up button's place;
        // otherwise it is 5 pixels from the bottom.
        const int y = m_scrollButtonsPos == spTop ? upH + 10 : h - downH - 5;
        m_downButton->move(w - m_downButton->width() - 5, y);
        m_downButton->show();
        m_downButton->raise();
    } else {
        m_downButton->hide();
    }
    if (room && IsScrollUp()) {
        // With spBottom, the up button sits above the down button's place; otherwise it is 5
        // pixels from the top.
        const int y = m_scrollButtonsPos == spBottom ? h - downH - 10 - upH : 5;
        m_upButton->move(w - m_upButton->width() - 5, y);
        m_upButton->show();
        m_upButton->raise();
    } else {
        m_upButton->hide();
    }
}

void TSBVertListView::resizeEvent(QResizeEvent*)
{
    // Positions and wrapping depend on the size.
    ReAlignItems();
}

// ---- hot item ----

bool TSBVertListView::SetHotItem(TSBVertListItem* item)
{
    if (item == m_hotItem)
        return true;
    // Set before the handler runs, so the handler sees the new hot item.
    m_hotItem = item;
    QPointer<TSBVertListView> self(this);
    DoHotTrackItem(item);
    if (!self)
        return false;
    // The handler may have taken the item away, or found another one hot.
    if (m_hotItem)
        m_hoverTimer.start();
    else
        m_hoverTimer.stop();
    update();
    return true;
}

bool TSBVertListView::UpdateHotItem(int x, int y)
{
    const QPoint p(x, y);
    // A pointer over a visible scroll button counts as over no item, even when an item lies under
    // the button.
    const bool overButton = (m_upButton->isVisible() && m_upButton->geometry().contains(p))
                            || (m_downButton->isVisible() && m_downButton->geometry().contains(p));
    return SetHotItem(overButton ? nullptr : HitTest(x, y));
}

void TSBVertListView::HoverCheck()
{
    // Polling yields while a press or a drag is active, or while another widget grabs the mouse.
    if (m_mouseDown || m_dragging || QWidget::mouseGrabber())
        return;
    // Clears the hot item once the list is hidden or the cursor is outside it.
    if (!isVisible() || !rect().contains(mapFromGlobal(QCursor::pos())))
        SetHotItem(nullptr);
}

void TSBVertListView::MouseLeave()
{
    // While pressed, the hot item stays, so its pressed frame stays drawn.
    if (!m_mouseDown)
        SetHotItem(nullptr);
}

// ---- mouse ----

void TSBVertListView::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y,
                                bool secondPress)
{
    QPointer<TSBVertListView> self = this;
    m_lastGlobal = mapToGlobal(QPoint(x, y));
    // Read and reset. A press that ended an edit elsewhere is treated as part of that edit.
    const bool pressEndedEdit = std::exchange(m_pressEndsEdit, false);
    // A second press is no click that edits: a double click, or another item.
    m_editTimer.stop();
    m_editOnRelease = nullptr;
    // Buttons other than the left one end the edit and commit it; if it refuses, the press is
    // dropped.
    if (button != Qt::LeftButton && !EndEdit(true))
        return;
    if (button == Qt::RightButton) {
        // A right press cancels any drag and the held press. The menu itself comes from
        // contextMenuEvent, for the hot item set here.
        CancelDrag();
        if (!self)
            return;
        m_mouseDown = false;
        if (UpdateHotItem(x, y))
            CallEventAlive(this, OnMouseDown, this, button, mods, x, y);
        return;
    }
    // Presses of the middle and other buttons do nothing more.
    if (button != Qt::LeftButton)
        return;
    // The press that ends an edit is the edit's, not the list's.
    const bool editing = IsEditing() || pressEndedEdit;
    // OnBeforeMouseDown can stop the press before the focus or the selection changes.
    if (!CallEventAlive(this, OnBeforeMouseDown, this, x, y))
        return;
    if (focusPolicy() != Qt::NoFocus)
        setFocus();
    if (!EndEdit(true))
        return;
    m_cancelled = false;
    m_pressedItem = HitTest(x, y);
    // A press on the label of the item already selected arms an edit for the release. A second
    // press of a double click, or a press while editing, does not.
    if (!editing && !secondPress && m_pressedItem && m_pressedItem == m_selectedItem &&
        LabelRect(m_pressedItem).Contains(TPoint(x, y)))
        m_editOnRelease = m_pressedItem;
    // The hot item follows the press, and a press on empty space clears it.
    if (!SetHotItem(m_pressedItem))
        return;
    if (m_pressedItem) {
        // The drag start point and the held state are kept only for a press on an item.
        m_dragStart = QPoint(x, y);
        m_mouseDown = true;
        update();
    }
    // A press that ended an edit fires no OnMouseDown.
    if (!editing)
        CallEventAlive(this, OnMouseDown, this, button, mods, x, y);
}

void TSBVertListView::MouseMove(Qt::KeyboardModifiers mods, int x, int y)
{
    m_lastGlobal = mapToGlobal(QPoint(x, y));
    // During a drag, every move updates the drop position.
    if (m_dragging) {
        DragTo(m_lastGlobal);
        return;
    }
    // With a held item and drag enabled, a move past kDragThreshold starts the drag. If StartDrag
    // refuses, the move ends here.
    if (m_mouseDown && m_pressedItem && m_dragEnabled
        && (std::abs(x - m_dragStart.x()) >= kDragThreshold || std::abs(y - m_dragStart.y()) >= kDragThreshold)) {
        if (StartDrag(mods))
            DragTo(m_lastGlobal);
        return;
    }
    UpdateHotItem(x, y);
}

void TSBVertListView::MouseUp(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    m_lastGlobal = mapToGlobal(QPoint(x, y));
    // Cleared before any handler runs, so painting no longer shows a pressed frame.
    const bool wasDown = m_mouseDown;
    m_mouseDown = false;
    QPointer<TSBVertListView> self(this);
    if (m_dragging) {
        // m_cancelled decides whether the drag ends with a drop or a cancel.
        if (!EndDrag(m_cancelled))
            return;
        // After the drop, the item under the pointer becomes hot again.
        if (rect().contains(x, y) && !UpdateHotItem(x, y))
            return;
    } else if (wasDown && !m_cancelled && m_pressedItem) {
        TSBVertListItem* item = m_pressedItem;
        // Raised so SelectionChanged skips its own button click; the click is sent once, just
        // below.
        ++m_editCount;
        const bool alive = SetSelectedItem(item);
        // When the list is gone, the method returns without touching any member.
        if (!alive)
            return;
        --m_editCount;
        if (IndexOf(item) >= 0) {
            // Runs even when the item was already selected, so every click on an item clicks it
            // again.
            DoButtonClick(item);
            if (!self)
                return;
            if (IndexOf(item) >= 0 && !EnsureVisible(item))
                return;
            // The edit waits one double-click interval, so a double click can cancel it in
            // DblClick.
            if (item == m_editOnRelease && item == m_selectedItem && !m_readOnly) {
                m_pendingEdit = item;
                m_editTimer.start(QApplication::doubleClickInterval());
            }
        }
    }
    // Per-press state is reset on every left release.
    m_editOnRelease = nullptr;
    m_pressedItem = nullptr;
    m_cancelled = false;
    update();
}

void TSBVertListView::DblClick(Qt::MouseButton button, int x, int y)
{
    // The second click of a double click edits nothing, whatever it lands on.
    m_editTimer.stop();
    m_pendingEdit = nullptr;
    QPointer<TSBVertListView> self(this);
    // With double clicks required, the second click runs the hot item. Otherwise it is a second
    // press, which arms no edit.
    if (button == Qt::LeftButton && m_useDblClick && m_hotItem)
        DoExecuteItem(m_hotItem);
    else
        MouseDown(button, Qt::NoModifier, x, y, true);
    // OnDblClick runs after either branch, while the list still exists.
    if (self)
        CallEventAlive(this, OnDblClick, this);
}

void TSBVertListView::WheelDelta(int delta)
{
    // One notch is 120 units, and the rest is kept for later: deltas of 60 and 60 give nothing,
    // then one notch. Division truncates toward zero, so -130 gives -1 with -10 left over.
    m_wheelRemainder += delta;
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    // A positive delta scrolls up by wheelScrollLines items per notch; a negative one scrolls
    // down.
    if (notches != 0)
        ScrollBy(-notches * QApplication::wheelScrollLines());
}

void TSBVertListView::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseDown(e->button(), e->modifiers(), p.x(), p.y());
}

void TSBVertListView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseMove(e->modifiers(), p.x(), p.y());
}

void TSBVertListView::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseUp(e->button(), p.x(), p.y());
}

void TSBVertListView::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    DblClick(e->button(), p.x(), p.y());
}

void TSBVertListView::wheelEvent(QWheelEvent* e)
{
    // Only vertical wheel motion is used. The event is accepted so no parent scrolls as well.
    WheelDelta(e->angleDelta().y());
    e->accept();
}

void TSBVertListView::leaveEvent(QEvent*)
{
    MouseLeave();
}

bool TSBVertListView::eventFilter(QObject* watched, QEvent* e)
{
    // The pointer going straight from an item onto a scroll button leaves the list for it.
    if (e->type() == QEvent::Enter && (watched == m_downButton || watched == m_upButton)) {
        QPointer<TSBVertListView> self(this);
        MouseLeave();
        if (!self)
            return true;
    }
    return TCustomSBListViewEx::eventFilter(watched, e);
}

void TSBVertListView::keyPressEvent(QKeyEvent* e)
{
    // While a caption is edited these keys move in its text.
    if (m_editor && MovesInText(e->key())) {
        // The key goes to the editor and the list does nothing else with it.
        QCoreApplication::sendEvent(m_editor, e);
        return;
    }
    // F2 with no Shift, Ctrl or Alt edits the selected caption at once and drops any delayed edit.
    if (e->key() == Qt::Key_F2 &&
        !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && m_selectedItem) {
        m_editTimer.stop();
        EditCaption(m_selectedItem);
        return;
    }
    // Arrow, page and Home/End keys move nothing unless the selection is shown sunken.
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (!m_sunkSelected || m_items.empty())
            return;
        // With nothing selected the index is -1, so Up, Down, PageUp and PageDown all select the
        // first item. The page keys move only one item.
        int index = IndexOf(m_selectedItem);
        if (e->key() == Qt::Key_Up || e->key() == Qt::Key_PageUp)
            index = std::max(0, index - 1);
        else if (e->key() == Qt::Key_Home)
            index = 0;
        else if (e->key() == Qt::Key_End)
            index = Count() - 1;
        else
            index = std::min(Count() - 1, index + 1);
        // The item is scrolled into view only while the list still exists.
        if (SetSelectedItem(Item(index)))
            EnsureVisible(Item(index));
        return;
    }
    default:
        // Every other key goes to the base class.
        TCustomSBListViewEx::keyPressEvent(e);
    }
}

void TSBVertListView::contextMenuEvent(QContextMenuEvent* e)
{
    QPointer<TSBVertListView> self(this);
    // Fires OnPopupMenu for the hot item.
    QMenu* menu = GetPopupMenu();
    // The handler may have freed the list, and with it a menu of its own.
    if (self && menu)
        menu->popup(e->globalPos());
}

// ---- painting ----

void TSBVertListView::PaintItems(TCanvas& canvas, const TRect& update)
{
    // The image list follows the view style; with none set, no images are drawn.
    const TImageList* images = m_viewStyle == vsIcon ? m_largeImages.data() : m_smallImages.data();
    for (const auto& owned : m_items) {
        const TSBVertListItem* item = owned.get();
        const TRect frame = GrowItemRect(item);
        TRect meet;
        // Frames have inclusive right and bottom edges, hence the +1. Items outside the update
        // rect are skipped.
        if (!IntersectRect(meet, TRect(frame.Left, frame.Top, frame.Right + 1, frame.Bottom + 1), update))
            continue;
        const bool hot = item == m_hotItem;
        const bool selected = item == m_selectedItem;
        const bool sunk = m_sunkSelected && selected;
        // Frames: raised while hovered, pressed while held, sunken for the selection.
        if (m_highlightSelection && (hot || sunk)) {
            canvas.Brush.Color = m_highlightColor;
            canvas.Brush.Style = bsSolid;
            canvas.FillRect(frame);
        }
        // The hot image comes first, then the selected image, then ImageIndex.
        int image = item->ImageIndex;
        if (hot && item->HotTrackIndex() != -1)
            image = item->HotTrackIndex();
        else if (selected && item->SelectedIndex() != -1)
            image = item->SelectedIndex();
        if (images)
            DrawImage(canvas, images, nullptr, clNone, false, image, IconRect(item));
        TRect label = LabelRect(item);
        canvas.Font = TFontOf(font());
        canvas.Font.Color = QColorToColor(palette().color(QPalette::WindowText));
        // The highlight font color is used only in expanded mode, where the highlight fill lies
        // under the label; otherwise the fill covers the icon alone.
        if (m_selectionType == stExpanded && m_highlightSelection && (hot || sunk))
            canvas.Font.Color = m_highlightFontColor;
        canvas.Brush.Style = bsClear;
        // Wraps at words, shows & literally and ends with an ellipsis when the text runs out of
        // room; the icon style also centers it.
        unsigned flags = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_END_ELLIPSIS;
        if (m_viewStyle == vsIcon)
            flags |= DT_CENTER;
        canvas.DrawText(item->Caption, label, flags);
        canvas.Brush.Style = bsSolid;
        const bool pressed = hot && m_mouseDown && !m_dragging;
        // The selection wins over a press, and a press over hover. Sunken and pressed frames use
        // the same color order; a hovered frame reverses it.
        if (sunk)
            DrawEdges(canvas, frame, clBlack, m_highlightSelection ? clWhite : clSilver);
        else if (pressed)
            DrawEdges(canvas, frame, clBlack, m_highlightSelection ? clWhite : clSilver);
        else if (hot)
            DrawEdges(canvas, frame, m_highlightSelection ? clWhite : clSilver, clBlack);
    }
}

void TSBVertListView::LastPaint(TCanvas& canvas)
{
    if (m_dropPlace < 0)
        return;
    // A line between the items, with a small triangle at each end pointing inward.
    const int y = DropPlaceY(m_dropPlace);
    // The triangles are only 1 pixel high in the small-icon expanded layout and 4 otherwise.
    const int half = (m_viewStyle == vsSmallIcon && m_selectionType == stExpanded) ? 1 : 4;
    const int left = 2, right = width() - 2;
    canvas.Pen.Color = m_dragPlaceColor;
    canvas.Pen.Style = psSolid;
    canvas.Pen.Width = 1;
    canvas.Brush.Color = m_dragPlaceColor;
    canvas.Brush.Style = bsSolid;
    canvas.MoveTo(left, y);
    canvas.LineTo(right, y);
    // The left triangle stands on the left edge and points right; the right one mirrors it at
    // right - 1.
    canvas.Polygon({{left, y - half}, {left + half, y}, {left, y + half}});
    canvas.Polygon({{right - 1, y - half}, {right - 1 - half, y}, {right - 1, y + half}});
}
