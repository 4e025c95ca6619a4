// The item drag of the side-bar list: its own keyboard and mouse filter (one dragging list at a
// time), the payload that names the dragged item, the drop place and the drop.
#include "bars/sb_group_bar.h"
#include "bars/sb_list_view.h"
#include "platform/cursors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {

// Distance in pixels from the top or bottom edge of a target list within which an accepted drag
// keeps that list scrolling; AcceptItemDrag starts the scroll timer inside it and DragScrollTick
// stops the timer outside it.
constexpr int kEdgeScrollZone = 10;
// Cursor ids passed to Screen->Cursor for an accepted move and an accepted copy; a drag that is
// not accepted shows crNoDrop instead.
constexpr int crDragMove = 100;
constexpr int crDragCopy = 101;

} // namespace

// ---- the keyboard hook of an item drag: one dragging list at a time ----

class TSBDragKeyFilter : public QObject {
public:
    // Removes any earlier filter first, so at most one list's filter is ever installed; it sits on
    // the application object, so it sees events for every widget.
    static void Install(TSBVertListView* list)
    {
        Remove();
        s_instance = new TSBDragKeyFilter(list);
        QCoreApplication::instance()->installEventFilter(s_instance);
    }
    // removeEventFilter stops new calls at once, and clearing m_list makes any later call find no
    // list.
    static void Remove()
    {
        if (!s_instance)
            return;
        // The filter may be the caller (a release it passed on ended the drag): freed later.
        QCoreApplication::instance()->removeEventFilter(s_instance);
        s_instance->m_list = nullptr;
        s_instance->deleteLater();
        s_instance = nullptr;
    }
    // Lets a list remove the filter only when the filter is its own, never another list's drag.
    static bool InstalledFor(const TSBVertListView* list) { return s_instance && s_instance->m_list == list; }

protected:
    // While the list drags, mouse moves, left releases and right presses on any widget go to it
    // and are consumed. Other mouse events pass through. Ctrl press and release switch between
    // copy and move and still pass on. An Escape press cancels the drag and is consumed.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The drag follows the pointer wherever it goes, even when its own list is hidden
        // meanwhile (a page of the out bar opened by hovering) and has lost the mouse.
        if (watched->isWidgetType() &&
            (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease ||
             e->type() == QEvent::MouseButtonPress)) {
            // A local guarded copy, because MouseUp or CancelDrag ends the drag, runs handlers
            // that may free the list, and Remove clears m_list.
            QPointer<TSBVertListView> list = m_list;
            if (!list || !list->Dragging())
                return false;
            auto* me = static_cast<QMouseEvent*>(e);
            // Maps the global position into the list's coordinates, so MouseMove and MouseUp work
            // even when the pointer is over another widget.
            const QPoint local = list->mapFromGlobal(me->globalPosition().toPoint());
            if (e->type() == QEvent::MouseMove)
                list->MouseMove(me->modifiers(), local.x(), local.y());
            else if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
                list->MouseUp(Qt::LeftButton, local.x(), local.y());
            else if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton)
                list->CancelDrag();
            else
                return false;
            return true;
        }
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        QPointer<TSBVertListView> list = m_list;
        if (!list)
            return false;
        if (ke->key() == Qt::Key_Control) {
            list->SetCopyDrag(e->type() == QEvent::KeyPress);
            return false;
        }
        if (ke->key() == Qt::Key_Escape && e->type() == QEvent::KeyPress) {
            list->CancelDrag();
            return true;
        }
        return false;
    }

private:
    explicit TSBDragKeyFilter(TSBVertListView* list) : m_list(list) {}
    QPointer<TSBVertListView> m_list;
    static TSBDragKeyFilter* s_instance;
};

TSBDragKeyFilter* TSBDragKeyFilter::s_instance = nullptr;

// ---- drag payload ----

QString SBItemDragMimeType()
{
    return QStringLiteral("application/x-korvane-sb-list-item");
}

namespace {
constexpr quint32 kDragMagic = 0x4B534249; // "KSBI"
constexpr quint16 kDragVersion = 1;
// 4 magic + 2 version + 8 process id + 4 serial + 4 index + 1 copy flag = 23 bytes; QDataStream
// writes these integer types at their fixed sizes, so an encoded record always has this length.
constexpr int kDragRecordSize = 4 + 2 + 8 + 4 + 4 + 1;
} // namespace

QByteArray EncodeItemDragData(const TSBItemDragData& data)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed byte order, the same one DecodeItemDragData reads with.
    out.setByteOrder(QDataStream::LittleEndian);
    out << kDragMagic << kDragVersion << data.processId << data.listSerial << data.itemIndex
        << quint8(data.copy ? 1 : 0);
    return bytes;
}

std::optional<TSBItemDragData> DecodeItemDragData(const QByteArray& bytes)
{
    // Checking the length before reading rejects both truncated records and records with trailing
    // bytes.
    if (bytes.size() != kDragRecordSize)
        return std::nullopt;
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 magic = 0;
    quint16 version = 0;
    quint8 copy = 0;
    TSBItemDragData data;
    in >> magic >> version >> data.processId >> data.listSerial >> data.itemIndex >> copy;
    // Also refuses a stream error, a wrong magic or version, a copy flag other than 0 or 1, a
    // negative index and a zero serial.
    if (in.status() != QDataStream::Ok || magic != kDragMagic || version != kDragVersion || copy > 1 ||
        data.itemIndex < 0 || data.listSerial == 0)
        return std::nullopt;
    data.copy = copy == 1;
    return data;
}

// ---- dragging ----

void TSBVertListView::SetCopyDrag(bool copy)
{
    // The cursor changes only while an accepted drag holds an override cursor; otherwise the next
    // DragTo picks the cursor from m_copyDrag.
    if (copy == m_copyDrag)
        return;
    m_copyDrag = copy;
    if (m_dragging && m_dragAccepted && QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Screen->Cursor(m_copyDrag ? crDragCopy : crDragMove));
}

// Clearing the hot item runs a handler that may free the list (false) or drop the pressed item
// (false, no drag). Only after both checks are the flags set, the filter installed and the
// override cursor pushed; EndDrag restores that cursor.
bool TSBVertListView::StartDrag(Qt::KeyboardModifiers mods)
{
    // The dragged item is no longer under a resting pointer: no hover frame while it travels.
    if (!SetHotItem(nullptr))
        return false;
    if (!m_pressedItem)
        return false; // the hot-track handler took the item away
    m_dragging = true;
    m_dragAccepted = false;
    m_copyDrag = mods & Qt::ControlModifier;
    TSBDragKeyFilter::Install(this);
    QGuiApplication::setOverrideCursor(Screen->Cursor(m_copyDrag ? crDragCopy : crDragMove));
    update();
    return true;
}

// Walks up from the widget under the point, so a list's child widgets, such as its scroll buttons,
// count as the list itself.
TSBVertListView* TSBVertListView::ListAt(const QPoint& global) const
{
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
        if (auto* list = qobject_cast<TSBVertListView*>(w))
            return list;
    return nullptr;
}

// Switching to a new target first clears the old target's marker. The payload names the pressed
// item by its current index, exactly as a drop will read it.
void TSBVertListView::DragTo(const QPoint& global)
{
    TSBVertListView* target = ListAt(global);
    if (target != m_dropTarget) {
        if (m_dropTarget)
            m_dropTarget->ClearDropPlace();
        m_dropTarget = target;
    }
    TSBItemDragData data;
    data.processId = QCoreApplication::applicationPid();
    data.listSerial = m_serial;
    data.itemIndex = IndexOf(m_pressedItem);
    data.copy = m_copyDrag;
    bool accepted = false;
    // Not a list: a control that wants to see the drag (a group bar opening its pages).
    QWidget* other = nullptr;
    if (!target)
        for (QWidget* w = QApplication::widgetAt(global); w && !other; w = w->parentWidget())
            if (dynamic_cast<TSBDragOverTarget*>(w))
                other = w;
    // A non-list target that the pointer leaves is told so, and that includes moving onto a list,
    // where other stays null.
    if (other != m_overTarget) {
        if (auto* leaving = dynamic_cast<TSBDragOverTarget*>(m_overTarget.data()))
            leaving->SBDragLeave();
        m_overTarget = other;
    }
    if (other)
        accepted = dynamic_cast<TSBDragOverTarget*>(other)->SBDragOver(other->mapFromGlobal(global));
    // The target remembers this list only while it accepts, so its edge-scroll timer can recompute
    // the drop place through this list's DragTo.
    if (target) {
        const QPoint local = target->mapFromGlobal(global);
        accepted = target->AcceptItemDrag(data, local.x(), local.y());
        target->m_scrollSource = accepted ? this : nullptr;
    }
    m_dragAccepted = accepted;
    const QCursor cursor =
        accepted ? Screen->Cursor(m_copyDrag ? crDragCopy : crDragMove) : Screen->Cursor(crNoDrop);
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor);
}

// A payload from another process finds no source and is refused, as is one whose source forbids
// dragging, names an item that is gone, or points outside this list. Each refusal clears the
// marker and stops edge scrolling.
bool TSBVertListView::AcceptItemDrag(const TSBItemDragData& data, int x, int y)
{
    TSBVertListView* source =
        data.processId == QCoreApplication::applicationPid() ? ListBySerial(data.listSerial) : nullptr;
    if (!source || !source->DragEnabled() || !source->Item(data.itemIndex) || !rect().contains(x, y)) {
        ClearDropPlace();
        return false;
    }
    // Near an edge the target scrolls while it can.
    const bool nearTop = y < kEdgeScrollZone && IsScrollUp();
    const bool nearBottom = y >= height() - kEdgeScrollZone && IsScrollDown();
    // The timer starts only if it is idle, so moves inside the zone don't keep restarting its
    // period; its interval comes from the down button's Frequency.
    if (nearTop || nearBottom) {
        if (!m_scrollTimer.isActive())
            m_scrollTimer.start(m_downButton->Frequency());
    } else {
        m_scrollTimer.stop();
    }
    const int place = GetDragPlace(x, y);
    // Repaints only when the place changes; LastPaint draws the marker.
    if (place != m_dropPlace) {
        m_dropPlace = place;
        update();
    }
    // A drop goes only between items, never onto one or past a last item cut off.
    return place >= 0 && place <= Count();
}

// Slot of the scroll timer: it scrolls one step toward the edge the pointer is near. A false
// result from ScrollUp or ScrollDown means the list was freed, so the slot returns without
// touching it.
void TSBVertListView::DragScrollTick()
{
    const QPoint local = mapFromGlobal(QCursor::pos());
    if (local.y() < kEdgeScrollZone && IsScrollUp()) {
        if (!ScrollUp())
            return;
    } else if (local.y() >= height() - kEdgeScrollZone && IsScrollDown()) {
        if (!ScrollDown())
            return;
    } else {
        m_scrollTimer.stop();
    }
    // Scrolling moved the items under a still pointer, so the source's DragTo recomputes the drop
    // place and the cursor.
    if (m_scrollSource && m_scrollSource->Dragging())
        m_scrollSource->DragTo(QCursor::pos());
}

void TSBVertListView::ClearDropPlace()
{
    // Stops edge scrolling even when no marker is shown.
    m_scrollTimer.stop();
    if (m_dropPlace == -1)
        return;
    m_dropPlace = -1;
    update();
}

int TSBVertListView::GetDragPlace(int x, int y) const
{
    if (!rect().contains(x, y))
        return -1;
    if (m_items.empty())
        return 0;
    // Items are in column order. If bounds run 5–45 and 55–95, then y=2 gives 0, y=20 gives -1 and
    // y=50 gives 1.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const TRect b = BoundsRect(m_items[i].get());
        if (b.Top > y)
            return int(i);
        if (y >= b.Top && y < b.Bottom)
            return -1;
    }
    const TRect last = BoundsRect(m_items.back().get());
    return last.Bottom <= height() ? Count() : -1;
}

int TSBVertListView::DropPlaceY(int place) const
{
    int y;
    // With ItemSpace 10 and no scroll, place 0 puts the line at y=2 (half of TopMargin 5). Other
    // places sit half a spacing above the item or below the last one; the line is clamped to stay
    // inside the list.
    if (place <= 0 || m_items.empty())
        y = std::max(0, TopMargin() / 2 - m_scrollY);
    else if (place >= Count())
        y = BoundsRect(m_items.back().get()).Bottom + m_itemSpace / 2;
    else
        y = BoundsRect(m_items[size_t(place)].get()).Top - m_itemSpace / 2;
    return std::min(y, height() - 2);
}

bool TSBVertListView::EndDrag(bool cancelled)
{
    // The target, the acceptance and the payload are captured before the drag state is cleared, so
    // the index still names the pressed item.
    TSBDragKeyFilter::Remove();
    QPointer<TSBVertListView> target = m_dropTarget;
    const bool accepted = m_dragAccepted && !cancelled;
    TSBItemDragData data;
    data.processId = QCoreApplication::applicationPid();
    data.listSerial = m_serial;
    data.itemIndex = IndexOf(m_pressedItem);
    data.copy = m_copyDrag;
    m_dragging = false;
    m_dragAccepted = false;
    m_dropTarget = nullptr;
    if (auto* leaving = dynamic_cast<TSBDragOverTarget*>(m_overTarget.data()))
        leaving->SBDragLeave();
    m_overTarget = nullptr;
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // The end of drag's handler, and the drop's, may free this list or the target.
    QPointer<TSBVertListView> self(this);
    // Accepted by a control that holds no items: OnEndDrag gets no target. Accepted by a list:
    // OnEndDrag runs, then the drop, if both lists still exist. Otherwise only a drag that was not
    // cancelled reports OnEndDrag, and the target's marker is cleared.
    if (m_dragEnabled && accepted && !target) {
        DoEndDrag(nullptr); // a control that took the drag but holds no items
    } else if (m_dragEnabled && accepted && target) {
        DoEndDrag(target);
        if (self && target)
            target->DropItem(data);
    } else {
        if (!cancelled)
            DoEndDrag(nullptr);
        if (target)
            target->ClearDropPlace();
    }
    // Stops the target's scroll timer from calling back into this list.
    if (target)
        target->m_scrollSource = nullptr;
    if (!self)
        return false;
    m_pressedItem = nullptr;
    update();
    return true;
}

void TSBVertListView::DoEndDrag(TSBVertListView* target)
{
    CallEventAlive(this, OnEndDrag, this, target);
}

bool TSBVertListView::DropItem(const TSBItemDragData& data)
{
    // Source, item and place are checked again, because handlers may have changed them since
    // AcceptItemDrag.
    TSBVertListView* source =
        data.processId == QCoreApplication::applicationPid() ? ListBySerial(data.listSerial) : nullptr;
    const int place = m_dropPlace;
    ClearDropPlace();
    if (!source || !source->DragEnabled())
        return false;
    TSBVertListItem* dragged = source->Item(data.itemIndex);
    if (!dragged || place < 0 || place > Count())
        return false;
    // What the copy takes, read before any handler runs: the insert's handler may free the
    // dragged item, its list or this one.
    TSBVertListItem taken(nullptr);
    // The dragged item's contents are copied into a local item, because the insert handler may
    // free the dragged item or its list.
    AssignItem(&taken, dragged);
    QPointer<TSBVertListView> self(this), from(source);
    ++m_editCount;
    TSBVertListItem* copy = Insert(place);
    if (!self)
        return false;
    --m_editCount;
    if (copy)
        AssignItem(copy, &taken);
    // The source item goes only now that its copy exists.
    if (!data.copy && from && from->IndexOf(dragged) >= 0) {
        // If clearing the source's hot item frees the source list, the copy stays in place; the
        // result tells whether this list still exists.
        if (from->m_hotItem == dragged && !from->SetHotItem(nullptr))
            return self;
        if (from && from->IndexOf(dragged) >= 0)
            from->Delete(from->IndexOf(dragged));
    }
    if (!self)
        return false;
    // Re-lays out this list and scrolls to the copy, then re-lays out the source when it is a
    // different list.
    ReAlignItems();
    if (copy && IndexOf(copy) >= 0 && !EnsureVisible(copy))
        return false;
    if (from && from != this)
        from->ReAlignItems();
    return true;
}

void TSBVertListView::ReleaseDragFilter()
{
    if (TSBDragKeyFilter::InstalledFor(this))
        TSBDragKeyFilter::Remove();
}

void TSBVertListView::CancelDrag()
{
    // The filter goes away even when no drag has started yet. If EndDrag reports that the list was
    // freed, its members are not touched.
    TSBDragKeyFilter::Remove();
    m_mouseDown = false;
    if (m_dragging) {
        m_cancelled = true;
        if (!EndDrag(true))
            return;
    }
    m_pressedItem = nullptr;
    m_cancelled = false;
}

// Outside drags with the list's own type go through the same checks.
void TSBVertListView::dragEnterEvent(QDragEnterEvent* e)
{
    // Entering runs the same checks as a move, so a drop is accepted or refused from the start.
    dragMoveEvent(e);
}

void TSBVertListView::dragMoveEvent(QDragMoveEvent* e)
{
    // Reads only the private type. A missing type gives empty bytes, which the length check
    // rejects.
    const std::optional<TSBItemDragData> data =
        e->mimeData() ? DecodeItemDragData(e->mimeData()->data(SBItemDragMimeType())) : std::nullopt;
    const QPoint p = e->position().toPoint();
    if (data && AcceptItemDrag(*data, p.x(), p.y()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TSBVertListView::dragLeaveEvent(QDragLeaveEvent*)
{
    // Clears the marker and stops edge scrolling.
    ClearDropPlace();
}

void TSBVertListView::dropEvent(QDropEvent* e)
{
    const std::optional<TSBItemDragData> data =
        e->mimeData() ? DecodeItemDragData(e->mimeData()->data(SBItemDragMimeType())) : std::nullopt;
    const QPoint p = e->position().toPoint();
    // Checks the drop point again, which also notes the place, before dropping. The action is
    // ignored when nothing was dropped.
    if (data && AcceptItemDrag(*data, p.x(), p.y()) && DropItem(*data))
        e->acceptProposedAction();
    else
        e->ignore();
}
