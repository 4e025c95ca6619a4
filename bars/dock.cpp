/*
 * Lays out docks and other widgets along the edges of a form, and arranges toolbars inside each
 * dock. TAlignLayout places each visible child against its side through LayOutAligned. When the
 * form's size changes, it asks each dock among its items to rearrange its bars. Its minimum size
 * counts a dock at its least thickness and is capped to the monitor's work area. TDockX keeps
 * m_dockList of the bars tied to it and m_visibleList of those now shown on it. ArrangeToolbars
 * passes records of all bars to ArrangeDockBars, writes rows, positions and bounds back, then
 * resizes the dock, which realigns the parent layout; BeginUpdate/EndUpdate defer this to the
 * outermost EndUpdate.
 */
#include "bars/dock.h"

#include "bars/dock_bar_common.h"
#include "bars/tool_window_base.h"
#include "platform/application.h"

#include "platform/message_box.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetItem>
#include <algorithm>

// Left and right docks run vertically (dtLeftRight), top and bottom ones horizontally, and a null
// dock counts as not docked.
TDockType GetDockTypeOf(const TDockX* dock)
{
    if (!dock)
        return dtNotDocked;
    return (dock->Position() == dpLeft || dock->Position() == dpRight) ? dtLeftRight : dtTopBottom;
}

// ---------------------------------------------------------------------------------------------
TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // With no constraint, the parent widget's minimum size is not forced from this layout's
    // minimumSize.
    setSizeConstraint(QLayout::SetNoConstraint);
}

// The layout owns the items it still holds; an item removed through takeAt belongs to the caller
// and is not deleted here.
TAlignLayout::~TAlignLayout()
{
    for (auto& item : m_items)
        delete item.first;
}

void TAlignLayout::AddControl(QWidget* w, TAlign align)
{
    // addChildWidget reparents w to the layout's parent widget; items keep the order they were
    // added in, which is the order handed to LayOutAligned.
    addChildWidget(w);
    m_items.emplace_back(new QWidgetItem(w), align);
    invalidate();
}

void TAlignLayout::SetAlign(QWidget* w, TAlign align)
{
    // Every entry holding w gets the new side, and the change is applied at once rather than on
    // the next layout pass.
    for (auto& item : m_items)
        if (item.first->widget() == w)
            item.second = align;
    Realign();
}

void TAlignLayout::Realign()
{
    // Reapplying the parent's contents rect runs setGeometry, so the widgets are laid out again;
    // without a parent widget nothing happens.
    if (parentWidget())
        setGeometry(parentWidget()->contentsRect());
}

void TAlignLayout::addItem(QLayoutItem* item)
{
    // Items that arrive through QLayout's generic path take the client side.
    m_items.emplace_back(item, alClient);
}

QLayoutItem* TAlignLayout::itemAt(int index) const
{
    // An out-of-range index yields null, which Qt uses to stop iterating the items.
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)].first : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index)
{
    // The caller takes ownership of the returned item; a bad index returns null and changes
    // nothing.
    if (index < 0 || size_t(index) >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)].first;
    m_items.erase(m_items.begin() + index);
    return item;
}

QSize TAlignLayout::sizeHint() const
{
    // The preferred size is the least size, so the layout asks for no more room than its edges
    // need.
    return minimumSize();
}

QSize TAlignLayout::minimumSize() const
{
    int w = 0, h = 0;
    // Example: work area 1920x1040, window frame 800x600, parent 780x560 gives a surround of
    // 20x40, so the result is capped at 1900x1000. Without a parent the size is returned
    // unchanged.
    const auto withinScreen = [this](QSize size) {
        // The whole window, with what it holds round this layout, stays within the work area.
        const QWidget* parent = parentWidget();
        if (!parent)
            return size;
        const QWidget* top = parent->window();
        const QRect work = GetRectOfMonitorContaining(top->frameGeometry());
        const QSize around = top->frameGeometry().size() - parent->size();
        return size.boundedTo(
            QSize(std::max(work.width() - around.width(), 0), std::max(work.height() - around.height(), 0)));
    };
    for (const auto& [item, align] : m_items) {
        QWidget* widget = item->widget();
        if (!widget || widget->isHidden())
            continue;
        // A dock counts what its bars keep when the form is small, not what they take now: a
        // bar's share follows the form, so its present width would hold the form at its size.
        const auto* dock = qobject_cast<const TDockX*>(widget);
        // Only top and bottom items add to the height and only left and right items to the width;
        // client items add nothing.
        if (align == alTop || align == alBottom)
            h += dock ? dock->LeastThickness() : widget->height();
        else if (align == alLeft || align == alRight)
            w += dock ? dock->LeastThickness() : widget->width();
    }
    return withinScreen(QSize(w, h));
}

void TAlignLayout::setGeometry(const QRect& rect)
{
    // Compared before the base call, which records the new rect as geometry().
    const bool resized = rect.size() != geometry().size();
    QLayout::setGeometry(rect);
    std::vector<TAlignedControl> controls;
    // Hidden widgets and items without a widget take no room.
    for (const auto& [item, align] : m_items)
        if (QWidget* w = item->widget(); w && !w->isHidden())
            controls.push_back({w, TAlignSide(align)});
    // Margins are zero from the constructor but are still honoured if someone sets them.
    LayOutAligned(rect.marginsRemoved(contentsMargins()), controls);
    // What a docked bar may take follows the form's size.
    if (resized)
        for (const auto& [item, align] : m_items)
            if (auto* dock = qobject_cast<TDockX*>(item->widget()))
                dock->ArrangeToolbars();
}

// ---------------------------------------------------------------------------------------------
TDockX::TDockX(QWidget* parent, TDockPosition position) : QWidget(nullptr), m_position(position)
{
    // With propagation left on, mouse events the dock ignores can reach its parent.
    setAttribute(Qt::WA_NoMousePropagation, false);
    setAutoFillBackground(false);
    // OnMouseMove fires without a button held too.
    setMouseTracking(true);
    // An empty dock takes no room.
    if (GetDockTypeOf(this) == dtLeftRight)
        resize(0, height());
    else
        resize(width(), 0);
    // Created without a parent and attached through SetParent, so a refused parent throws before
    // the dock is ever placed there.
    if (parent)
        SetParent(parent);
}

bool TDockX::RefusedParent(const QWidget* parent)
{
    // A dock may not sit inside a tool window or inside another dock.
    return qobject_cast<const TCustomToolWindowX*>(parent) || qobject_cast<const TDockX*>(parent);
}

void TDockX::SetParent(QWidget* parent)
{
    // Throws before reparenting, so the dock keeps its old parent.
    if (RefusedParent(parent))
        throw EInvalidOperation(DockBarsString(DockParentErrorString));
    QWidget::setParent(parent);
}

bool TDockX::event(QEvent* event)
{
    // Catches reparenting done through QWidget::setParent or a layout, which bypasses SetParent.
    if (event->type() == QEvent::ParentChange)
        CheckParentChange();
    return QWidget::event(event);
}

void TDockX::CheckParentChange()
{
    // An accepted parent (null included) is remembered as the one to fall back to.
    if (!RefusedParent(parentWidget())) {
        m_acceptedParent = parentWidget();
        return;
    }
    // Several refused changes before the queued call runs collapse into one check, and the first
    // change's shown state is the one kept.
    if (m_parentCheckQueued)
        return;
    m_parentCheckQueued = true;
    // A shown dock is hidden by the change, but not explicitly.
    m_shownBeforeParentChange = !isHidden() || !testAttribute(Qt::WA_WState_ExplicitShowHide);
    // Not at once: a layout that set the parent adds its item afterwards, and drops it only when
    // the dock leaves.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // If the parent was changed again to an accepted one in the meantime, there is nothing
            // to undo.
            m_parentCheckQueued = false;
            if (!RefusedParent(parentWidget()))
                return;
            const bool shown = m_shownBeforeParentChange;
            // Going back may leave the dock without a parent, and then it is not shown again.
            QWidget::setParent(m_acceptedParent);
            if (shown && m_acceptedParent)
                show();
            // Reported rather than thrown, since this runs from the event loop with no caller to
            // catch it.
            Application->ShowException(EInvalidOperation(DockBarsString(DockParentErrorString)));
        },
        Qt::QueuedConnection);
}

TDockX::~TDockX()
{
    // The bars outlive this body while the widget part deletes its children: they must not
    // reach back into the lists.
    for (TCustomToolWindowX* bar : m_dockList) {
        if (bar->m_lastDock == this)
            bar->m_lastDock = nullptr;
        if (bar->m_dockedTo == this)
            bar->m_dockedTo = nullptr;
    }
    m_dockList.clear();
    m_visibleList.clear();
}

void TDockX::SetAllowDrag(bool value)
{
    // Bars redraw their frames, since their look depends on whether dragging is allowed.
    if (value == m_allowDrag)
        return;
    m_allowDrag = value;
    for (TCustomToolWindowX* bar : m_visibleList)
        bar->FrameChanged();
    ArrangeToolbars();
}

void TDockX::SetBoundLines(TDockBoundLines lines)
{
    if (lines == m_boundLines)
        return;
    m_boundLines = lines;
    ArrangeToolbars();
    update();
}

void TDockX::SetColor(TColor color)
{
    // The colour reaches the tiles only in transparent mode, where it replaces the key colour, so
    // only then is the cache dropped.
    m_color = color;
    if (m_backgroundTransparent)
        BackgroundChanged();
    update();
}

void TDockX::SetBackground(const TBitmap& bitmap)
{
    m_background = bitmap;
    BackgroundChanged();
}

void TDockX::SetBackgroundOnToolbars(bool value)
{
    if (value == m_backgroundOnToolbars)
        return;
    // The tiles are unchanged; only the dock and its shown bars need repainting.
    m_backgroundOnToolbars = value;
    InvalidateBackgrounds();
}

void TDockX::SetBackgroundTransparent(bool value)
{
    if (value == m_backgroundTransparent)
        return;
    m_backgroundTransparent = value;
    // With no background there are no tiles to rebuild.
    if (UsingBackground())
        BackgroundChanged();
}

bool TDockX::UsingBackground() const
{
    // A bitmap with zero width or height means no background at all.
    return m_background.Width() > 0 && m_background.Height() > 0;
}

void TDockX::BackgroundChanged()
{
    // A null m_tiles makes BackgroundTiles rebuild the image on the next paint.
    m_tiles = QImage();
    InvalidateBackgrounds();
}

void TDockX::InvalidateBackgrounds()
{
    update();
    for (TCustomToolWindowX* bar : m_visibleList)
        bar->update();
}

const QImage& TDockX::BackgroundTiles() const
{
    // Built lazily and cached. In transparent mode the bottom-left pixel gives the key colour, and
    // every pixel whose RGB matches it, ignoring alpha through RGB_MASK, becomes the dock's
    // colour.
    if (m_tiles.isNull() && UsingBackground()) {
        QImage tiles = m_background.ToImage().convertToFormat(QImage::Format_RGB32);
        if (m_backgroundTransparent && !tiles.isNull()) {
            const QRgb key = tiles.pixel(0, tiles.height() - 1) & RGB_MASK;
            const QRgb color = ColorToQColor(m_color).rgb();
            for (int y = 0; y < tiles.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(tiles.scanLine(y));
                for (int x = 0; x < tiles.width(); ++x)
                    if ((row[x] & RGB_MASK) == key)
                        row[x] = color;
            }
        }
        m_tiles = std::move(tiles);
    }
    return m_tiles;
}

// Tiles fill drawRect, limited to intersectClip, minus excludeClip, and within any clip the
// painter already has.
void TDockX::DrawBackground(QPainter& p, const QRect& intersectClip, const QRect& excludeClip,
                            const QRect& drawRect) const
{
    const QImage& tiles = BackgroundTiles();
    if (tiles.isNull() || drawRect.isEmpty())
        return;
    QRegion clip(intersectClip & drawRect);
    if (!excludeClip.isEmpty())
        clip -= excludeClip;
    if (clip.isEmpty())
        return;
    p.save();
    p.setClipRegion(clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // Only the tiles that meet the clip: a large rectangle costs what shows.
    const QRect shown = clip.boundingRect();
    const int w = tiles.width(), h = tiles.height();
    // Starts at the last tile edge at or before the shown area. Example: tile width 16,
    // drawRect.left -5, shown.left 30 gives 35/16=2, so left=27 and the first tile covers 27..42,
    // which includes 30.
    const int left = drawRect.left() + (shown.left() - drawRect.left()) / w * w;
    const int top = drawRect.top() + (shown.top() - drawRect.top()) / h * h;
    for (int x = left; x <= shown.right(); x += w)
        for (int y = top; y <= shown.bottom(); y += h)
            p.drawImage(x, y, tiles);
    p.restore();
}

QRect TDockX::BackgroundRectFor(const QWidget* w) const
{
    const QImage& tiles = BackgroundTiles();
    if (tiles.isNull() || !w)
        return QRect();
    // The tiles of every dock and bar of a form line up with the form's origin.
    QPoint origin = -(parentWidget() && parentWidget()->isAncestorOf(w) ? w->mapTo(parentWidget(), QPoint())
                                                                        : w->mapTo(this, QPoint()));
    // Moves the origin back by whole tiles so it lies at or before w's top-left. Example: tile
    // width 16, origin 10 gives (10+15)/16*16=16, so the origin becomes -6.
    if (origin.x() > 0)
        origin.rx() -= (origin.x() + tiles.width() - 1) / tiles.width() * tiles.width();
    if (origin.y() > 0)
        origin.ry() -= (origin.y() + tiles.height() - 1) / tiles.height() * tiles.height();
    return QRect(origin, QPoint(w->width() - 1, w->height() - 1));
}

void TDockX::SetFixAlign(bool value)
{
    // Unlike the other setters, these two arrange again even when the value is unchanged.
    m_fixAlign = value;
    ArrangeToolbars();
}

void TDockX::SetLimitToOneRow(bool value)
{
    m_limitToOneRow = value;
    ArrangeToolbars();
}

void TDockX::SetPosition(TDockPosition position)
{
    if (position == m_position)
        return;
    // The position can change only while the dock has no child widgets; otherwise this throws and
    // nothing changes.
    if (!findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        throw EInvalidOperation(DockBarsString(DockPositionErrorString));
    m_position = position;
    // A parent laid out by TAlignLayout moves the dock to the matching edge.
    if (auto* layout = parentWidget() ? dynamic_cast<TAlignLayout*>(parentWidget()->layout()) : nullptr)
        layout->SetAlign(this, position == dpTop      ? TAlignLayout::alTop
                               : position == dpBottom ? TAlignLayout::alBottom
                               : position == dpLeft   ? TAlignLayout::alLeft
                                                      : TAlignLayout::alRight);
    ArrangeToolbars();
}

QMargins TDockX::NonClient() const
{
    // Each bound line takes one pixel from that side, out of the room left for bars.
    return QMargins((m_boundLines & blLeft) ? 1 : 0, (m_boundLines & blTop) ? 1 : 0,
                    (m_boundLines & blRight) ? 1 : 0, (m_boundLines & blBottom) ? 1 : 0);
}

void TDockX::BeginUpdate()
{
    // Calls nest; arranging waits until the count falls back to zero.
    ++m_updateCount;
}

void TDockX::EndUpdate()
{
    // Arranges once at the outermost EndUpdate, and only if something asked for it meanwhile,
    // passing on any request to commit positions. An extra EndUpdate at zero is ignored.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_arrangeNeeded)
        ArrangeToolbars(m_commitPositions);
}

bool TDockX::ToolbarVisibleOnDock(const TCustomToolWindowX* bar) const
{
    // A bar counts as visible only while its parent is this dock, it is not hidden, and its
    // m_hidden counter is zero.
    return bar->parentWidget() == this && !bar->isHidden() && bar->m_hidden == 0;
}

bool TDockX::HasVisibleToolbars() const
{
    return std::any_of(m_dockList.begin(), m_dockList.end(),
                       [this](const TCustomToolWindowX* bar) { return ToolbarVisibleOnDock(bar); });
}

void TDockX::AddToDockList(TCustomToolWindowX* bar)
{
    // Adding a bar twice keeps one entry; syncing the visible list then arranges and fires events
    // only if it changed.
    if (std::find(m_dockList.begin(), m_dockList.end(), bar) == m_dockList.end())
        m_dockList.push_back(bar);
    UpdateVisibleList();
}

void TDockX::RemoveFromDockList(TCustomToolWindowX* bar)
{
    m_dockList.erase(std::remove(m_dockList.begin(), m_dockList.end(), bar), m_dockList.end());
    const bool wasVisible = std::find(m_visibleList.begin(), m_visibleList.end(), bar) != m_visibleList.end();
    m_visibleList.erase(std::remove(m_visibleList.begin(), m_visibleList.end(), bar), m_visibleList.end());
    // Only a bar that was shown changes the layout, so only then does the dock arrange and report
    // the removal.
    if (wasVisible) {
        ArrangeToolbars();
        if (OnInsertRemoveBar)
            OnInsertRemoveBar(this, false, bar);
    }
}

void TDockX::UpdateVisibleList()
{
    std::vector<TCustomToolWindowX*> added, removed;
    for (TCustomToolWindowX* bar : m_dockList) {
        const bool listed = std::find(m_visibleList.begin(), m_visibleList.end(), bar) != m_visibleList.end();
        const bool shown = ToolbarVisibleOnDock(bar);
        // Newly shown bars go to the end of m_visibleList in m_dockList order.
        if (shown && !listed) {
            m_visibleList.push_back(bar);
            added.push_back(bar);
        } else if (!shown && listed) {
            m_visibleList.erase(std::remove(m_visibleList.begin(), m_visibleList.end(), bar),
                                m_visibleList.end());
            removed.push_back(bar);
        }
    }
    if (added.empty() && removed.empty())
        return;
    // Bars are arranged before the handlers run, and additions are reported before removals.
    ArrangeToolbars();
    if (OnInsertRemoveBar) {
        for (TCustomToolWindowX* bar : added)
            OnInsertRemoveBar(this, true, bar);
        for (TCustomToolWindowX* bar : removed)
            OnInsertRemoveBar(this, false, bar);
    }
}

std::vector<int> TDockX::RowSizes(bool least) const
{
    std::vector<TDockBarRecord> records;
    const TDockType type = GetDockTypeOf(this);
    // Every bar gets a record, with its Visible flag set, so DockRowSizes can tell which rows are
    // in use.
    for (TCustomToolWindowX* bar : m_dockList) {
        TDockBarRecord r;
        r.DockRow = bar->DockRow();
        if (least)
            bar->GetLeastBarSize(r.BarSize, type);
        else
            bar->GetBarSize(r.BarSize, type);
        r.Visible = ToolbarVisibleOnDock(bar);
        records.push_back(r);
    }
    return DockRowSizes(records);
}

std::vector<int> TDockX::BuildRowInfo() const
{
    return RowSizes(false);
}

int TDockX::LeastThickness() const
{
    // Subtracts from the present thickness what each row could give up. Example: height 60, rows
    // now [30,30], least [22,30] gives 52. Bound lines stay, being part of the present height.
    const std::vector<int> now = RowSizes(false), least = RowSizes(true);
    int thickness = GetDockTypeOf(this) == dtLeftRight ? width() : height();
    for (size_t row = 0; row < now.size() && row < least.size(); ++row)
        thickness -= std::max(now[row] - least[row], 0);
    return std::max(thickness, 0);
}

int TDockX::GetRowSize(int row, TCustomToolWindowX* defaultBar) const
{
    const std::vector<int> sizes = BuildRowInfo();
    int size = row >= 0 && size_t(row) < sizes.size() ? sizes[size_t(row)] : 0;
    // An empty or out-of-range row falls back to defaultBar's size, so a new row is as thick as
    // the bar placed on it.
    if (size == 0 && defaultBar)
        defaultBar->GetBarSize(size, GetDockTypeOf(this));
    return size;
}

TDockRowHit TDockX::GetRowOf(int coord) const
{
    return DockRowOf(BuildRowInfo(), coord);
}

void TDockX::InsertRowBefore(int row)
{
    // Frees the row by moving each bar on it or below down one; nothing is arranged here.
    for (TCustomToolWindowX* bar : m_dockList)
        if (bar->m_dockRow >= row)
            ++bar->m_dockRow;
}

int TDockX::GetNumberOfToolbarsOnRow(int row, const TCustomToolWindowX* notIncluding) const
{
    return int(std::count_if(m_dockList.begin(), m_dockList.end(), [&](const TCustomToolWindowX* b) {
        return b != notIncluding && b->DockRow() == row;
    }));
}

int TDockX::GetHighestRow() const
{
    // Stays -1 when the dock holds no bars.
    int highest = -1;
    for (const TCustomToolWindowX* bar : m_dockList)
        highest = std::max(highest, bar->DockRow());
    return highest;
}

void TDockX::ArrangeToolbars(bool clipPositions)
{
    // A request to commit positions sticks until an arrange actually runs, even if this call is
    // deferred.
    if (clipPositions)
        m_commitPositions = true;
    // Arranging during an update or from within itself only marks the work as needed.
    if (m_updateCount > 0 || m_arranging) {
        m_arrangeNeeded = true;
        return;
    }
    m_arranging = true;
    ++m_updateCount;
    // Resets the flags even if ArrangeDockBars throws. The raised count keeps this dock's own
    // resize from arranging again through resizeEvent.
    struct Finally {
        TDockX* d;
        ~Finally()
        {
            --d->m_updateCount;
            d->m_arrangeNeeded = false;
            d->m_commitPositions = false;
            d->m_arranging = false;
        }
    } finally{this};
    // Puts the dock above its siblings.
    raise();

    const TDockType type = GetDockTypeOf(this);
    const QMargins nc = NonClient();
    TDockArrangementInput input;
    input.LeftRight = type == dtLeftRight;
    // The length along the dock, less the bound lines, never negative.
    input.FreeLength =
        std::max(0, input.LeftRight ? height() - nc.top() - nc.bottom() : width() - nc.left() - nc.right());
    input.LimitToOneRow = m_limitToOneRow;
    input.CommitPositions = m_commitPositions;
    input.FixAlign = m_fixAlign;

    std::vector<TDockBarRecord> records;
    records.reserve(m_dockList.size());
    for (TCustomToolWindowX* bar : m_dockList) {
        TDockBarRecord r;
        r.DockRow = bar->m_dockRow;
        r.DockPos = bar->m_dockPos;
        r.Length = input.LeftRight ? bar->height() : bar->width();
        bar->GetBarSize(r.BarSize, type);
        r.FullSize = bar->FullSize();
        r.Visible = ToolbarVisibleOnDock(bar);
        records.push_back(r);
    }
    const TDockArrangement result = ArrangeDockBars(records, input);
    // Records and result.Bounds line up with m_dockList by index. Hidden bars get their row and
    // position written back but keep their geometry, and visible bars are offset by the bound
    // lines.
    for (size_t i = 0; i < m_dockList.size(); ++i) {
        TCustomToolWindowX* bar = m_dockList[i];
        bar->m_dockRow = records[i].DockRow;
        bar->m_dockPos = records[i].DockPos;
        if (records[i].Visible) {
            const TRect& b = result.Bounds[i];
            bar->SetBoundsQuiet(QRect(b.Left + nc.left(), b.Top + nc.top(), b.Width(), b.Height()));
        }
    }
    // The bound lines add thickness only while some bar shows, matching paintEvent, which draws
    // them only then.
    const bool any =
        std::any_of(records.begin(), records.end(), [](const TDockBarRecord& r) { return r.Visible; });
    ChangeWidthHeight(any ? result.Thickness +
                                (input.LeftRight ? nc.left() + nc.right() : nc.top() + nc.bottom())
                          : result.Thickness);
}

// Example: a bottom dock spanning 500..539 asked for 60 gets a top of 480 and keeps its bottom at
// 539.
void TDockX::ChangeWidthHeight(int thickness)
{
    const bool leftRight = GetDockTypeOf(this) == dtLeftRight;
    if ((leftRight ? width() : height()) == thickness)
        return;
    // The inner edge stays: a bottom or right dock grows towards the middle of the form.
    QRect g = geometry();
    switch (m_position) {
    case dpTop: g.setHeight(thickness); break;
    case dpLeft: g.setWidth(thickness); break;
    case dpBottom: g.setTop(g.bottom() + 1 - thickness); break;
    case dpRight: g.setLeft(g.right() + 1 - thickness); break;
    }
    setGeometry(g);
    if (auto* layout = parentWidget() ? dynamic_cast<TAlignLayout*>(parentWidget()->layout()) : nullptr) {
        layout->Realign();
        // The form's least size may have changed with it.
        parentWidget()->updateGeometry();
    }
}

void TDockX::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes made by ArrangeToolbars run with the update count raised, so only outside resizes
    // arrange again.
    if (m_updateCount == 0)
        ArrangeToolbars();
    if (OnResize)
        OnResize(this);
}

void TDockX::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The tiles follow the form's origin.
    if (UsingBackground())
        InvalidateBackgrounds();
}

void TDockX::changeEvent(QEvent* event)
{
    // System colours changed: Color may be one of them.
    if (event->type() == QEvent::PaletteChange && UsingBackground())
        BackgroundChanged();
    QWidget::changeEvent(event);
}

void TDockX::contextMenuEvent(QContextMenuEvent* event)
{
    ShowBarPopupMenu(m_popupMenu, event);
}

void TDockX::mousePressEvent(QMouseEvent* event)
{
    // Positions reach the handler relative to the client area's top-left.
    FireBarMouse(OnMouseDown, this, event, ClientRect().topLeft());
    QWidget::mousePressEvent(event);
}

void TDockX::mouseMoveEvent(QMouseEvent* event)
{
    FireBarMouseMove(OnMouseMove, this, event, ClientRect().topLeft());
    QWidget::mouseMoveEvent(event);
}

void TDockX::mouseReleaseEvent(QMouseEvent* event)
{
    FireBarMouse(OnMouseUp, this, event, ClientRect().topLeft());
    QWidget::mouseReleaseEvent(event);
}

void TDockX::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Colour first, then tiles inside the client area, then the bound lines on top.
    p.fillRect(rect(), ColorToQColor(m_color));
    if (UsingBackground())
        DrawBackground(p, ClientRect(), QRect(), BackgroundRectFor(this));
    // Lines are drawn only while some bar shows, since only then does ArrangeToolbars leave room
    // for them.
    if (m_boundLines == 0 || m_visibleList.empty())
        return;
    const QColor shadow = ColorToQColor(clBtnShadow), light = ColorToQColor(clBtnHighlight);
    const int r = width() - 1, b = height() - 1;
    // Top and left lines use the shadow colour, bottom and right ones the highlight.
    if (m_boundLines & blTop)
        p.fillRect(QRect(0, 0, width(), 1), shadow);
    if (m_boundLines & blLeft)
        p.fillRect(QRect(0, 0, 1, height()), shadow);
    if (m_boundLines & blBottom)
        p.fillRect(QRect(0, b, width(), 1), light);
    if (m_boundLines & blRight)
        p.fillRect(QRect(r, 0, 1, height()), light);
}
