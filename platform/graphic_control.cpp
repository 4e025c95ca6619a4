/*
 * Lightweight controls without windows of their own, kept, painted and given input by one host
 * widget. The host holds its controls in a vector in stacking order, back to front, and each
 * control keeps its index there in m_slot. Removal mostly leaves a null hole that Compact closes
 * later, so every walk over the vector skips nulls. Painting gathers a list of controls front to
 * back, skipping those hidden under opaque ones, then paints that list back to front. Mouse events
 * go to the control under the pointer, or to the one that took the mouse at a press, and the host
 * tracks hover and the cursor shown.
 */
#include "platform/graphic_control.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <algorithm>

namespace {

// Dirty rectangles gathered one by one before they become their bounding rectangle.
constexpr int MaxSeparateDirtyRects = 32;

// Larger paint areas are painted without looking for hidden controls (the mask would pass 8 MB).
constexpr qint64 MaxCoverPixels = qint64(64) << 20;

// The pixels of a paint area that opaque controls cover, a bit each; made at the first one.
class TCoverMask {
public:
    // m_words is the number of 64-bit words per row: a width of 100 gives (100 + 63) / 64 = 2.
    explicit TCoverMask(const QRect& bound) : m_bound(bound), m_words((bound.width() + 63) / 64) {}

    // Every pixel of r (inside the area) is covered.
    bool Covers(const QRect& r) const
    {
        // With no bits, nothing was added, or the area is too large to track, so nothing counts as
        // covered.
        if (m_bits.empty())
            return false;
        bool all = true;
        // all keeps the last word's answer, and f stops the walk at the first word not fully set.
        Rows(r, [&](uint64_t& word, uint64_t mask) { return all = (word & mask) == mask; });
        return all;
    }
    void Add(const QRect& r)
    {
        // Areas over MaxCoverPixels keep the mask empty, so Covers stays false and every control
        // is painted.
        if (qint64(m_bound.width()) * m_bound.height() > MaxCoverPixels)
            return;
        if (m_bits.empty())
            m_bits.assign(size_t(m_words) * size_t(m_bound.height()), 0);
        Rows(r, [](uint64_t& word, uint64_t mask) {
            word |= mask;
            return true;
        });
    }

private:
    // Calls f(word, mask) for the words of each row of r until f returns false.
    template <class F>
    void Rows(const QRect& r, F&& f) const
    {
        // r must lie inside m_bound. For example, bound left 0 and r spanning x 10 to 69 give x0 =
        // 10 and x1 = 70, so words 0 to 1. lowMask drops bits 0 to 9, and highMask keeps the low
        // 70 % 64 = 6 bits of word 1.
        const int x0 = r.left() - m_bound.left(), x1 = r.right() + 1 - m_bound.left();
        const int first = x0 / 64, last = (x1 - 1) / 64;
        const uint64_t lowMask = ~uint64_t(0) << (x0 % 64);
        // When x1 ends on a word boundary the last word is full, and a shift by 64 is avoided.
        const uint64_t highMask = x1 % 64 ? ~uint64_t(0) >> (64 - x1 % 64) : ~uint64_t(0);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // m_bits is mutable, so this const walk can also hand Add words it may write.
            uint64_t* row = m_bits.data() + size_t(y - m_bound.top()) * size_t(m_words);
            for (int w = first; w <= last; ++w) {
                uint64_t mask = ~uint64_t(0);
                if (w == first)
                    mask &= lowMask;
                if (w == last)
                    mask &= highMask;
                // A false from f ends every row, not just this one.
                if (!f(row[w], mask))
                    return;
            }
        }
    }

    QRect m_bound;
    int m_words;
    mutable std::vector<uint64_t> m_bits;
};

} // namespace

// How far ink reaches past the rectangle at the origin of size. Ink at (-2, -1) sized 10x10 with
// size 6x6 gives margins left 2, top 1, right 2, bottom 3.
QMargins MarginsToHold(const QRect& ink, const QSize& size)
{
    if (ink.isEmpty())
        return QMargins();
    return QMargins(std::max(0, -ink.left()), std::max(0, -ink.top()), std::max(0, ink.right() + 1 - size.width()),
                    std::max(0, ink.bottom() + 1 - size.height()));
}

// ---- the control ----

TGraphicControl::TGraphicControl(TControlHost* host)
{
    // Insert sets m_host and m_slot and puts the control on top.
    if (host)
        host->Insert(this);
}

TGraphicControl::~TGraphicControl()
{
    // After DeleteControls, m_host is already null, so no Remove is made.
    if (m_host)
        m_host->Remove(this);
}

void TGraphicControl::SetHost(TControlHost* host)
{
    // Moving to another host places the control on top of that host's stack.
    if (host == m_host)
        return;
    if (m_host)
        m_host->Remove(this);
    if (host)
        host->Insert(this);
}

QWidget* TGraphicControl::parentWidget() const
{
    return m_host;
}

QPoint TGraphicControl::mapToGlobal(QPoint p) const
{
    const QPoint inParent = mapToParent(p);
    // Without a host, the point is returned in parent coordinates.
    return m_host ? m_host->mapToGlobal(inParent) : inParent;
}

void TGraphicControl::setGeometry(const QRect& r)
{
    // Negative sizes become 0. Updating before and after the change repaints both the old and the
    // new place.
    const QRect next(r.topLeft(), QSize(std::max(r.width(), 0), std::max(r.height(), 0)));
    if (next == m_rect)
        return;
    update();
    m_rect = next;
    update();
    GeometryChanged();
}

void TGraphicControl::SetPaintMargins(const QMargins& margins)
{
    if (margins == m_paintMargins)
        return;
    // The margins widen the clip that PaintControls gives the control, so the old and the new area
    // are both repainted.
    update();
    m_paintMargins = margins;
    update();
}

void TGraphicControl::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // The painted area is invalidated whether showing or hiding: the place left on hide, the place
    // to fill on show.
    if (m_host)
        m_host->Invalidate(PaintedGeometry());
    m_visible = visible;
}

void TGraphicControl::update()
{
    if (isVisible())
        m_host->Invalidate(PaintedGeometry());
}

void TGraphicControl::update(const QRect& r)
{
    // r is in control coordinates. It is moved to host coordinates and kept within the painted
    // area.
    if (isVisible())
        m_host->Invalidate(r.translated(m_rect.topLeft()) & PaintedGeometry());
}

void TGraphicControl::raise()
{
    if (TControlHost* host = m_host) {
        // Compacting first makes m_slot a true index. Raising slot 2 of 5 erases it, appends it at
        // 4 and renumbers slots 2 to 4.
        host->Compact();
        if (m_slot + 1 == host->m_controls.size())
            return;
        host->m_controls.erase(host->m_controls.begin() + std::ptrdiff_t(m_slot));
        host->m_controls.push_back(this);
        for (size_t i = m_slot; i < host->m_controls.size(); ++i)
            host->m_controls[i]->m_slot = i;
        update();
    }
}

void TGraphicControl::lower()
{
    if (TControlHost* host = m_host) {
        host->Compact();
        const size_t slot = m_slot;
        if (slot == 0)
            return;
        host->m_controls.erase(host->m_controls.begin() + std::ptrdiff_t(slot));
        host->m_controls.insert(host->m_controls.begin(), this);
        // Only the slots up to the old one shift by one; those after keep their places.
        for (size_t i = 0; i <= slot; ++i)
            host->m_controls[i]->m_slot = i;
        update();
    }
}

void TGraphicControl::setCursor(const QCursor& cursor)
{
    m_cursor = cursor;
    // The shown cursor changes only when this control has the mouse.
    if (m_host && m_host->MouseControl() == this)
        m_host->ShowCursorOf(this);
}

void TGraphicControl::unsetCursor()
{
    m_cursor.reset();
    if (m_host && m_host->MouseControl() == this)
        m_host->ShowCursorOf(this);
}

QPixmap TGraphicControl::grab()
{
    // Never smaller than 1x1, filled with the host's window colour, or white without a host.
    QPixmap pixmap(m_rect.size().expandedTo(QSize(1, 1)));
    pixmap.fill(m_host ? m_host->palette().color(QPalette::Window) : QColor(Qt::white));
    QPainter painter(&pixmap);
    painter.setClipRect(rect());
    PaintControl(painter);
    return pixmap;
}

// ---- the host ----

TControlHost::TControlHost(QWidget* parent) : QWidget(parent)
{
    // Moves without buttons are needed for hover and cursor tracking.
    setMouseTracking(true);
}

TControlHost::~TControlHost()
{
    DeleteControls();
}

void TControlHost::DeleteControls()
{
    Compact();
    std::vector<TGraphicControl*> controls;
    // With the vector emptied, each control's destructor finds m_host null and leaves the host
    // alone. Each control gets ControlRemoved before any is deleted.
    controls.swap(m_controls);
    m_capture = m_hover = nullptr;
    // Paint passes in progress drop their lists so they paint nothing deleted.
    for (TPaintPass* pass = m_paintPass; pass; pass = pass->outer)
        pass->controls.clear();
    // The list goes first, so that each control's leaving costs nothing.
    for (TGraphicControl* c : controls) {
        ControlRemoved(c);
        c->m_host = nullptr;
    }
    for (TGraphicControl* c : controls)
        delete c;
    update();
}

const std::vector<TGraphicControl*>& TControlHost::Controls() const
{
    // Compacting here means callers never see null entries.
    Compact();
    return m_controls;
}

void TControlHost::Compact() const
{
    if (m_holes == 0)
        return;
    // Keeps the order and renumbers each slot as it moves down.
    size_t n = 0;
    for (TGraphicControl* c : m_controls)
        if (c) {
            c->m_slot = n;
            m_controls[n++] = c;
        }
    m_controls.resize(n);
    m_holes = 0;
}

void TControlHost::Insert(TGraphicControl* control)
{
    control->m_host = this;
    control->m_slot = m_controls.size();
    m_controls.push_back(control);
    if (control->m_visible)
        Invalidate(control->PaintedGeometry());
    ControlAdded(control);
}

void TControlHost::Remove(TGraphicControl* control)
{
    // Nested paint passes, linked through outer, lose the control so a removal during painting is
    // never painted.
    for (TPaintPass* pass = m_paintPass; pass; pass = pass->outer)
        std::replace(pass->controls.begin(), pass->controls.end(), control,
                     static_cast<TGraphicControl*>(nullptr));
    ControlRemoved(control);
    ControlGone(control);
    // Invalidated before m_host is cleared, while the host still knows it.
    if (control->m_visible)
        Invalidate(control->PaintedGeometry());
    // The last one goes without a hole: controls freed back to front cost nothing each.
    if (control->m_slot + 1 == m_controls.size()) {
        m_controls.pop_back();
        // Holes left at the end are dropped too, keeping m_holes equal to the nulls in the vector.
        while (!m_controls.empty() && !m_controls.back()) {
            m_controls.pop_back();
            --m_holes;
        }
    } else {
        m_controls[control->m_slot] = nullptr;
        ++m_holes;
        // Compacts only past 64 holes that are also over half the entries.
        if (m_holes > 64 && m_holes * 2 > m_controls.size())
            Compact();
    }
    control->m_host = nullptr;
}

void TControlHost::ControlGone(TGraphicControl* control)
{
    if (m_capture == control) {
        m_capture = nullptr;
        // m_captureLost makes RouteMouse swallow the rest of that press.
        m_captureLost = true;
    }
    if (m_hover == control) {
        m_hover = nullptr;
        ShowCursorOf(nullptr);
    }
}

TGraphicControl* TControlHost::ControlAt(QPoint p) const
{
    // Top first, and only m_rect is tested: paint margins take no clicks.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if (*it && (*it)->m_visible && (*it)->m_rect.contains(p))
            return *it;
    return nullptr;
}

TGraphicControl* TControlHost::MouseControl() const
{
    return m_capture ? m_capture : m_hover;
}

void TControlHost::SetOwnCursor(const QCursor& cursor)
{
    m_ownCursor = cursor;
    ShowCursorOf(MouseControl());
}

void TControlHost::UnsetOwnCursor()
{
    m_ownCursor.reset();
    ShowCursorOf(MouseControl());
}

void TControlHost::ShowCursorOf(TGraphicControl* control)
{
    // The control's cursor comes first, then the host's, else none.
    const std::optional<QCursor>& cursor = control && control->m_cursor ? control->m_cursor : m_ownCursor;
    if (cursor)
        setCursor(*cursor);
    else
        unsetCursor();
}

void TControlHost::Invalidate(const QRect& r)
{
    if (r.isEmpty() || !isVisible())
        return;
    const QRect visible = r & rect();
    if (visible.isEmpty())
        return;
    m_dirtyBound |= visible;
    // After MaxSeparateDirtyRects calls in one paint cycle, each later call asks for the whole
    // bounding rectangle. PaintControls resets the count.
    if (++m_dirtyCount <= MaxSeparateDirtyRects)
        QWidget::update(visible);
    else
        QWidget::update(m_dirtyBound);
}

void TControlHost::PaintControls(const QRegion& region)
{
    m_dirtyBound = QRect();
    m_dirtyCount = 0;
    if (m_controls.empty())
        return;
    const QRect bound = region.boundingRect() & rect();
    // For a region of many rectangles, controls are also checked against the region itself, not
    // only its bound.
    const bool complex = region.rectCount() > 1;
    // Front to back: what opaque controls cover is known before the ones below are reached.
    TCoverMask covered(bound);
    TPaintPass pass;
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        TGraphicControl* c = *it;
        if (!c || !c->m_visible)
            continue;
        const QRect painted = c->PaintedGeometry();
        if (!painted.intersects(bound) || (complex && !region.intersects(painted)))
            continue;
        // Controls wholly under opaque controls in front are skipped.
        if (covered.Covers(painted & bound))
            continue;
        // An opaque control covers its bounds; its margins may hold anything.
        if (c->PaintsOpaque() && c->m_rect.intersects(bound))
            covered.Add(c->m_rect & bound);
        pass.controls.push_back(c);
    }
    // The pass goes on a stack for Remove to find. Leave pops it however the painting ends.
    pass.outer = m_paintPass;
    m_paintPass = &pass;
    struct Leave {
        TControlHost* host;
        ~Leave() { host->m_paintPass = host->m_paintPass->outer; }
    } leave{this};
    QPainter painter(this);
    // The list was gathered front to back, so it is painted in reverse.
    for (auto it = pass.controls.rbegin(); it != pass.controls.rend(); ++it) {
        TGraphicControl* c = *it;
        if (!c)
            continue;
        painter.save();
        painter.translate(c->m_rect.topLeft());
        // The clip is the control's rect grown by its paint margins, intersected with the clip
        // already set.
        painter.setClipRect(c->rect().marginsAdded(c->m_paintMargins), Qt::IntersectClip);
        c->PaintControl(painter);
        painter.restore();
    }
}

bool TControlHost::RouteMouse(QMouseEvent* event)
{
    // True means the event was handled here. False lets the host's own handling go on.
    if (m_captureLost) {
        // The rest of a press whose control went belongs to nobody.
        if (event->buttons() != Qt::NoButton)
            return true;
        m_captureLost = false;
        if (event->type() == QEvent::MouseButtonRelease)
            return true;
    }
    if (m_ownCapture) {
        // A press on the parent itself keeps the mouse there until the last button is up.
        if (event->buttons() == Qt::NoButton)
            m_ownCapture = false;
        if (event->buttons() != Qt::NoButton || event->type() == QEvent::MouseButtonRelease)
            return false;
    }
    const QPoint p = event->position().toPoint();
    TGraphicControl* target = m_capture;
    if (!target) {
        target = ControlAt(p);
        // Only the control left gets an event, its leaveEvent.
        if (target != m_hover) {
            if (m_hover)
                m_hover->leaveEvent();
            m_hover = target;
        }
        ShowCursorOf(target);
    }
    if (!target) {
        // A press on no control starts the host's own hold on the mouse.
        m_ownCapture =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        return false;
    }
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press)
        m_capture = target;
    // guard turns null if the handler deletes target. local carries the position in control
    // coordinates.
    QPointer<TGraphicControl> guard(target);
    QMouseEvent local(event->type(), QPointF(p - target->m_rect.topLeft()), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    switch (event->type()) {
    case QEvent::MouseButtonPress: target->mousePressEvent(&local); break;
    case QEvent::MouseButtonDblClick: target->mouseDoubleClickEvent(&local); break;
    case QEvent::MouseMove: target->mouseMoveEvent(&local); break;
    case QEvent::MouseButtonRelease: target->mouseReleaseEvent(&local); break;
    default: break;
    }
    if (press && !local.isAccepted()) {
        // A press the control leaves goes on to the parent's parents, as one on a plain child
        // window does; the control keeps no hold on the mouse for it.
        if (m_capture == target)
            m_capture = nullptr;
        event->ignore();
        return false;
    }
    // Releasing the last button ends the capture, if the control still exists and still holds it.
    if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton && guard &&
        m_capture == target) {
        m_capture = nullptr;
        // The pointer may have left the control while it held the mouse.
        TGraphicControl* under = ControlAt(p);
        if (under != m_hover) {
            if (m_hover)
                m_hover->leaveEvent();
            m_hover = under;
        }
        ShowCursorOf(m_hover);
    }
    event->accept();
    return true;
}

bool TControlHost::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        // The host paints itself first, and the controls on top.
        const bool done = QWidget::event(event);
        PaintControls(static_cast<QPaintEvent*>(event)->region());
        return done;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (RouteMouse(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::Leave:
        // While a control holds the mouse, leaving the host keeps the hover.
        if (m_hover && !m_capture) {
            TGraphicControl* left = m_hover;
            m_hover = nullptr;
            left->leaveEvent();
            ShowCursorOf(nullptr);
        }
        break;
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (TGraphicControl* c = ControlAt(e->pos())) {
            QContextMenuEvent local(e->reason(), e->pos() - c->m_rect.topLeft(), e->globalPos(),
                                    e->modifiers());
            // The control tells by its return value whether it took the menu.
            if (c->contextMenuEvent(&local)) {
                event->accept();
                return true;
            }
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* e = static_cast<QHelpEvent*>(event);
        if (TGraphicControl* c = ControlAt(e->pos()); c && !c->m_toolTip.isEmpty()) {
            // The control's rect is the area over which the tip stays shown.
            QToolTip::showText(e->globalPos(), c->m_toolTip, this, c->m_rect);
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}
