/*
 * Moves a tool window between docks and floating, and resizes a floating one, each inside a modal
 * loop. BeginMoving gathers once, in TMoveShapes, the docks the window may land on and its outer
 * size on each. Every cursor move or Ctrl change then runs ChooseDrop, TDragOutline shows the
 * result, and an accepted release docks the window with DropOnDock or gives it a floating
 * position. BeginSizing follows the same path, using SizedRect and ResizeTrack. Both run a
 * TLoopFilter, which swallows application input until a left release accepts, or a press, Escape
 * or deactivation cancels; QPointer checks catch the window being destroyed meanwhile.
 */
#include "bars/drag_loops.h"

#include "bars/tool_window_base.h"
#include "platform/nested_loop.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

// Maps the grab offset onto the new length by the ratio of last pixel indices, so a grab on the
// far edge stays on it: grab 99 in length 100, new length 50, gives MulDiv(49, 99, 99) = 49.
int ScaledGrab(int newLength, int grab, int oldLength)
{
    // A length of 1 or less has no range to scale against and would divide by zero, so the grab
    // falls to the left or top edge.
    if (oldLength - 1 <= 0)
        return 0;
    return MulDiv(newLength - 1, grab, oldLength - 1);
}

// Cursor (500, 300), grab (20, 10), old 101 by 21, new 51 by 21: left 500 - MulDiv(50, 20, 100) =
// 490, top 300 - MulDiv(20, 10, 20) = 290, giving (490, 290, 51, 21).
QRect DragOutlineRect(const QPoint& cursor, const QPoint& grab, const QSize& oldSize, const QSize& newSize)
{
    return QRect(cursor.x() - ScaledGrab(newSize.width(), grab.x(), oldSize.width()),
                 cursor.y() - ScaledGrab(newSize.height(), grab.y(), oldSize.height()), newSize.width(),
                 newSize.height());
}

bool InDockingZone(const QRect& dockRect, bool leftRight, const QPoint& cursor, const QPoint& grab,
                   const QSize& oldSize, const QSize& dockedSize)
{
    // Right and bottom exclusive, as the window rectangle of the dock.
    int left = dockRect.left(), top = dockRect.top();
    int right = left + dockRect.width(), bottom = top + dockRect.height();
    // Only the narrow axis that matters for the dock's type is widened, so a zero-thickness dock
    // still has a one-pixel-wide band either side for the cursor to hit.
    if (leftRight && right == left) {
        --left;
        ++right;
    }
    if (!leftRight && bottom == top) {
        --top;
        ++bottom;
    }
    // sx and sy shift the zone by the grab's proportional place, up to 32 across and 20 down:
    // grabbed at the left edge the zone runs from left - 32 to right - 1, grabbed at the right
    // edge from left to right - 1 + 32.
    const int sx = oldSize.width() - 1 > 0 ? MulDiv(32, grab.x(), oldSize.width() - 1) : 0;
    const int sy = oldSize.height() - 1 > 0 ? MulDiv(20, grab.y(), oldSize.height() - 1) : 0;
    if (cursor.x() < left + sx - 32 || cursor.x() > right - 1 + sx)
        return false;
    // A left-right dock also needs the cursor strictly within its own height, on top of the
    // tolerance band checked next.
    if (leftRight && (cursor.y() < top || cursor.y() >= bottom))
        return false;
    if (cursor.y() < top + sy - 20 || cursor.y() > bottom - 1 + sy)
        return false;
    // Last test: the outline at the docked size, placed at the cursor, must overlap the dock
    // rectangle, widened if it had no thickness.
    const QRect shape = DragOutlineRect(cursor, grab, oldSize, dockedSize);
    return shape.intersects(QRect(left, top, right - left, bottom - top));
}

// Each of the first four tests moves the outline just far enough that one edge touches the inner
// band. With work (0, 0, 1920, 1080) and frame 3, the band runs from 7 to 1912 across and 7 to
// 1072 down, so an outline whose bottom is at -50 is moved down until its bottom is 7.
QRect KeepFloatingOutline(QRect outline, const QRect& work, int frame, int captionHeight)
{
    const QRect band = work.adjusted(4 + frame, 4 + frame, -(4 + frame), -(4 + frame));
    if (outline.bottom() < band.top())
        outline.moveBottom(band.top());
    if (outline.top() > band.bottom())
        outline.moveTop(band.bottom());
    if (outline.right() < band.left())
        outline.moveRight(band.left());
    if (outline.left() > band.right())
        outline.moveLeft(band.right());
    // Runs last, so it overrides the band: work top 0, frame 3, caption 18 and outline top -30
    // give -30 + 21 < 4, so the top moves to -17, putting the caption's lower edge at 4.
    if (outline.top() + frame + captionHeight < work.top() + 4)
        outline.moveTop(work.top() + 4 - frame - captionHeight);
    return outline;
}

QPoint PointInside(const QPoint& p, const QRect& area)
{
    // std::max guards an area whose right or bottom lies before its left or top, where std::clamp
    // would get lo above hi; such an axis clamps to the left or top.
    return QPoint(std::clamp(p.x(), area.left(), std::max(area.left(), area.right())),
                  std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom())));
}

// Works with exclusive right and bottom edges. A moving edge that would leave less than minSize is
// pulled back, while the opposite edge stays put. Start (100, 100, 200, 150), twshLeft, delta
// (180, 0), min width 50: l = 280 and r = 300 leave 20, so l becomes 250 and the result is (250,
// 100, 50, 150).
QRect SizedRect(const QRect& start, int handle, const QPoint& delta, const QSize& minSize)
{
    const bool horizontalEdges = handle != twshTop && handle != twshBottom;
    const bool leftEdge = handle == twshLeft || handle == twshTopLeft || handle == twshBottomLeft;
    // Treats each handle valued at or above twshTop as moving the top or bottom edge; every handle
    // except twshTop and twshBottom changes the width.
    const bool verticalEdges = handle >= twshTop;
    const bool topEdge = handle == twshTop || handle == twshTopLeft || handle == twshTopRight;
    int l = start.left(), t = start.top(), r = start.left() + start.width(), b = start.top() + start.height();
    if (horizontalEdges) {
        if (leftEdge) {
            l += delta.x();
            if (r - l < minSize.width())
                l = r - minSize.width();
        } else {
            r += delta.x();
            if (r - l < minSize.width())
                r = l + minSize.width();
        }
    }
    if (verticalEdges) {
        if (topEdge) {
            t += delta.y();
            if (b - t < minSize.height())
                t = b - minSize.height();
        } else {
            b += delta.y();
            if (b - t < minSize.height())
                b = t + minSize.height();
        }
    }
    return QRect(l, t, r - l, b - t);
}

namespace {

// The target frame drawn over everything, in a halftone, letting every click through.
class TDragOutline : public QWidget {
public:
    // A frameless, on-top tooltip window that takes neither focus nor input, so showing it during
    // a drag neither activates it nor draws the mouse away from the loop.
    TDragOutline()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("DockBarDragOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    void SetFrame(const QRect& r, int thickness)
    {
        // Forgetting m_rect on hide means the next non-empty frame is applied even if it equals
        // the last one shown.
        if (r.isEmpty()) {
            hide();
            m_rect = QRect();
            return;
        }
        // Skips geometry and mask work when nothing changed, since this runs on every mouse move.
        if (r == m_rect && thickness == m_thickness && isVisible())
            return;
        m_rect = r;
        m_thickness = thickness;
        setGeometry(r);
        const QRect inner =
            QRect(QPoint(0, 0), r.size()).adjusted(thickness, thickness, -thickness, -thickness);
        // The mask leaves only a ring thickness pixels wide, so the screen shows through the
        // outline's middle.
        setMask(QRegion(QRect(QPoint(0, 0), r.size())) - QRegion(inner));
        show();
        update();
    }
    QRect Frame() const { return m_rect; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Shifting the brush origin by the screen position anchors the halftone to the screen, so
        // the pattern does not crawl as the outline moves.
        p.setBrushOrigin(-m_rect.topLeft());
        p.fillRect(rect(), HalftoneBrush());
    }

private:
    QRect m_rect;
    int m_thickness = 1;
};

// Runs a nested event loop that sees every event of the application first.
class TLoopFilter : public QObject {
public:
    // Gets the global cursor position and the modifiers of each mouse move.
    std::function<void(const QPoint&, Qt::KeyboardModifiers)> OnMove;
    // Gets true on a Ctrl press and false on its release.
    std::function<void(bool ctrl)> OnCtrl;
    // Meaningful only once Done is set; stays false on every cancel.
    bool Accepted = false;
    bool Done = false;
    bool ReactToCtrl = true;
    QEventLoop Loop;

    // Mouse, key, wheel, shortcut and context menu events are all consumed, so nothing else reacts
    // during the loop. Only the left button ends it: a release accepts, and a press or double
    // click cancels.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (OnMove)
                OnMove(m->globalPosition().toPoint(), m->modifiers());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                Finish(true);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                Finish(false);
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Escape) {
                // Escape cancels on its press; its release is only swallowed.
                if (event->type() == QEvent::KeyPress)
                    Finish(false);
            } else if (k->key() == Qt::Key_Control && ReactToCtrl && OnCtrl) {
                OnCtrl(event->type() == QEvent::KeyPress);
            }
            return true;
        }
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu: return true;
        // Returning false lets others still see the state change, while losing the active state
        // cancels.
        case QEvent::ApplicationStateChange:
            if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                Finish(false);
            return false;
        default: return false;
        }
    }
    // Only the first call counts, so a later accept or cancel cannot change the outcome already
    // recorded.
    void Finish(bool accept)
    {
        if (Done)
            return;
        Done = true;
        Accepted = accept;
        Loop.quit();
    }
    void Run()
    {
        qApp->installEventFilter(this);
        // If Finish ran before Run, the loop is skipped but the filter is still removed; the
        // lambda given to TNestedLoop cancels with Finish(false).
        if (!Done) {
            const TNestedLoop running("a bar's drag or sizing", [this] { Finish(false); });
            Loop.exec();
        }
        qApp->removeEventFilter(this);
    }
};

// Docks a form offers: its direct docks top, bottom, left, right first, then those deeper down.
void FindDocks(QWidget* w, const TCustomToolWindowX* self, std::vector<TDockX*>& out)
{
    std::vector<QWidget*> children;
    for (QObject* o : w->children())
        if (o->isWidgetType())
            children.push_back(static_cast<QWidget*>(o));
    // Skips the dragged window, top-level windows and hidden widgets, together with everything
    // under them.
    const auto usable = [&](QWidget* c) { return c != self && !c->isWindow() && c->isVisible(); };
    for (TDockPosition pos : {dpTop, dpBottom, dpLeft, dpRight})
        for (QWidget* c : children)
            if (auto* dock = qobject_cast<TDockX*>(c); dock && usable(c) && dock->Position() == pos) {
                // A dock's nested docks go into out before the dock itself, so ChooseDrop, which
                // takes the first match, prefers inner docks.
                FindDocks(dock, self, out);
                out.push_back(dock);
            }
    // Non-dock children are searched after every dock at this level, so docks buried under other
    // widgets come last.
    for (QWidget* c : children)
        if (!qobject_cast<TDockX*>(c) && usable(c))
            FindDocks(c, self, out);
}

// What a move drag keeps from its start: the docks it may end on with the window's shape on
// each, and the window's shape and frame floating.
struct TMoveShapes {
    std::vector<TDockX*> Docks;
    // Parallel to Docks: index i is the outer size on Docks[i].
    std::vector<QSize> DockedShapes;
    QSize FloatingShape;
    QPoint Grab; // in the window at the start
    QSize OldSize;
    int FloatFrame = 0;
    int CaptionHeight = 0;
    // Set when DockMode is not dmCanFloat; a drop off every dock then yields an empty outline.
    bool CannotFloat = false;
};

// Where the window lands with the cursor at cursorPos: the first dock whose zone holds the
// cursor and that takes the window (none with Ctrl held), else floating. An empty outline
// means it cannot land there.
struct TMoveDrop {
    TDockX* Target = nullptr;
    QRect Outline;
};

TMoveDrop ChooseDrop(const TMoveShapes& shapes, TCustomToolWindowX* window, QPoint cursorPos, bool ctrl)
{
    TMoveDrop drop;
    QSize shape = shapes.FloatingShape;
    // Holding Ctrl skips every dock, so the window can be floated over one.
    if (!ctrl) {
        for (size_t i = 0; i < shapes.Docks.size(); ++i) {
            TDockX* d = shapes.Docks[i];
            const QRect dockRect(d->mapToGlobal(QPoint(0, 0)), d->size());
            if (!InDockingZone(dockRect, GetDockTypeOf(d) == dtLeftRight, cursorPos, shapes.Grab,
                               shapes.OldSize, shapes.DockedShapes[i]))
                continue;
            bool accept = true;
            // OnRequestDock may veto by clearing accept, and the search then goes on to the next
            // dock in order.
            if (d->OnRequestDock)
                d->OnRequestDock(d, window, accept);
            if (accept) {
                drop.Target = d;
                shape = shapes.DockedShapes[i];
                break;
            }
        }
    }
    if (drop.Target) {
        drop.Outline = DragOutlineRect(cursorPos, shapes.Grab, shapes.OldSize, shape);
    } else if (!shapes.CannotFloat) {
        // The cursor is first pulled onto the monitor that contains it, and the outline is then
        // kept on that monitor's rectangle.
        cursorPos = PointInside(cursorPos, GetRectOfMonitorContainingPoint(cursorPos));
        drop.Outline = KeepFloatingOutline(DragOutlineRect(cursorPos, shapes.Grab, shapes.OldSize, shape),
                                           GetRectOfMonitorContainingPoint(cursorPos), shapes.FloatFrame,
                                           shapes.CaptionHeight);
    }
    return drop;
}

} // namespace

std::vector<TDockX*> TCustomToolWindowX::MoveTargets(QWidget* form) const
{
    std::vector<TDockX*> targets;
    // A window that may neither float nor change docks can only return to its current dock, or to
    // none when undocked.
    if (DockMode == dmCannotFloatOrChangeDocks) {
        if (DockedTo())
            targets.push_back(DockedTo());
        return targets;
    }
    std::vector<TDockX*> all;
    FindDocks(form, this, all);
    // The window's own form is searched before any other dock form, so its docks come first.
    for (QWidget* other : DockForms())
        if (other != form)
            FindDocks(other, this, all);
    // Keeps docks that allow dragging and whose position is set in DockableTo, dropping duplicates
    // and keeping the order in which they were found.
    for (TDockX* d : all)
        if (d->AllowDrag() && (DockableTo & DockableBit(d->Position())) &&
            std::find(targets.begin(), targets.end(), d) == targets.end())
            targets.push_back(d);
    return targets;
}

QSize TCustomToolWindowX::OuterSizeFor(TDockX* dock, TDockType previousDockType)
{
    // The current dock keeps the present size; any other placement takes what OrderControls
    // returns plus the non-client margins for it.
    if (dock && dock == DockedTo())
        return size();
    const QMargins nc = NonClientFor(dock);
    return OrderControls(false, previousDockType, dock) +
           QSize(nc.left() + nc.right(), nc.top() + nc.bottom());
}

void TCustomToolWindowX::DropOnDock(TDockX* dock, const QRect& outline)
{
    const QMargins nc = dock->NonClient();
    // Client coordinates of the dock, without its non-client margins.
    const QPoint local = dock->mapFromGlobal(outline.topLeft()) - QPoint(nc.left(), nc.top());
    const bool leftRight = GetDockTypeOf(dock) == dtLeftRight;
    // The outline's centre across the rows picks the row: the x centre for a left-right dock, the
    // y centre otherwise.
    const int across = leftRight ? local.x() + outline.width() / 2 : local.y() + outline.height() / 2;
    dock->BeginUpdate();
    TDockRowHit hit = dock->GetRowOf(across);
    if (hit.Before) {
        dock->InsertRowBefore(hit.Row);
    } else if (FullSize() && dock->GetNumberOfToolbarsOnRow(hit.Row, this) > 0) {
        ++hit.Row;
        dock->InsertRowBefore(hit.Row);
    }
    m_dockRow = hit.Row;
    // The position along the row: y for left-right docks, x otherwise.
    m_dockPos = leftRight ? local.y() : local.x();
    if (DockedTo() != dock)
        SetParent(dock);
    dock->EndUpdate();
    dock->ArrangeToolbars(true);
}

bool TCustomToolWindowX::BeginMoving(const QPoint& grabGlobal)
{
    QWidget* form = GetToolWindowParentForm(this);
    if (!form)
        return false;
    // Dock handlers and other events run inside the nested loop and may destroy the window, which
    // this pointer then reports.
    QPointer<TCustomToolWindowX> self(this);
    const TDockType currentType = GetDockTypeOf(DockedTo());
    TMoveShapes shapes;
    shapes.Docks = MoveTargets(form);
    for (TDockX* d : shapes.Docks)
        shapes.DockedShapes.push_back(OuterSizeFor(d, currentType));
    shapes.FloatingShape = OuterSizeFor(nullptr, currentType);
    shapes.Grab = grabGlobal - mapToGlobal(QPoint(0, 0));
    shapes.OldSize = size();
    shapes.FloatFrame = FloatingFrameSize(Resizable());
    shapes.CaptionHeight = ShowCaption() ? GetSmallCaptionHeight() : 0;
    shapes.CannotFloat = DockMode != dmCanFloat;

    TDragOutline outline;
    TLoopFilter loop;
    TMoveDrop drop;
    // Read at the start, so a drag begun with Ctrl held floats from its first step.
    bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    QPoint last = grabGlobal;
    const QCursor startCursor = cursor();
    auto step = [&](QPoint cursorPos) {
        last = cursorPos;
        drop = ChooseDrop(shapes, this, cursorPos, ctrl);
        if (!drop.Target && shapes.CannotFloat)
            setCursor(Qt::ForbiddenCursor);
        else
            setCursor(startCursor);
        // A one-pixel frame over a dock, or the floating frame's thickness otherwise.
        outline.SetFrame(drop.Outline, drop.Target ? 1 : shapes.FloatFrame);
    };
    loop.OnMove = [&](const QPoint& p, Qt::KeyboardModifiers mods) {
        ctrl = mods & Qt::ControlModifier;
        step(p);
    };
    loop.OnCtrl = [&](bool down) {
        // Only a real change recomputes, and it reuses the last cursor position because key events
        // carry none.
        if (down != ctrl) {
            ctrl = down;
            step(last);
        }
    };
    grabMouse();
    step(grabGlobal);
    loop.Run();
    // The mouse is released only while the window exists, but the outline is hidden either way.
    if (self)
        releaseMouse();
    outline.SetFrame(QRect(), 1);
    if (!self)
        return false;
    setCursor(startCursor);
    // An accepted release with nowhere to land counts as a cancel.
    if (!loop.Accepted || drop.Outline.isEmpty())
        return false;

    if (drop.Target) {
        DropOnDock(drop.Target, drop.Outline);
    } else {
        SetFloatingPosition(drop.Outline.topLeft());
        // A window leaving a dock is reparented to its form so that it floats.
        if (m_docked)
            SetParent(ValidToolWindowParentForm(this));
    }
    MoveOnScreen(true);
    return true;
}

bool TCustomToolWindowX::BeginSizing(TToolWindowSizeHandle handle, const QPoint& startGlobal)
{
    // Only a floating window that has a float parent can be sized.
    if (m_docked || !m_floatParent)
        return false;
    QPointer<TCustomToolWindowX> self(this);
    int minW = 0, minH = 0;
    GetMinimumSize(minW, minH);
    const QMargins nc = NonClient();
    // GetMinimumSize gives client sizes; adding the margins makes them comparable with the outer
    // rectangle.
    const QSize minSize(minW + nc.left() + nc.right(), minH + nc.top() + nc.bottom());
    ResizeBegin(handle);
    const QRect start(m_floatingPosition, size());
    QRect current = start;
    QPoint lastCursor = startGlobal;
    TDragOutline outline;
    TLoopFilter loop;
    loop.ReactToCtrl = false;
    const int frame = FloatingFrameSize(Resizable());
    // X11 has no cursor clip of its own: a cursor that leaves the work area is put back at its
    // edge, and the sizing goes on from there.
    TToolWindowParams params;
    GetParams(params);
    const bool clipCursor = params.ResizeClipCursor && !UsingMultipleMonitors();
    const QRect clip = GetDesktopAreaRect();
    const auto clipped = [&](QPoint p) {
        if (clipCursor && !clip.contains(p)) {
            p = PointInside(p, clip);
            QCursor::setPos(p);
        }
        return p;
    };
    // Pulls a cursor that is already outside the area back before the loop; the returned point is
    // unused.
    clipped(QCursor::pos());
    loop.OnMove = [&](QPoint p, Qt::KeyboardModifiers) {
        p = clipped(p);
        // Moves that clip to the point already handled are dropped.
        if (p == lastCursor)
            return;
        lastCursor = p;
        // Always computed from the start rectangle and the total delta, so clamping at the minimum
        // or the clip edge never builds up.
        QRect r = SizedRect(start, handle, p - startGlobal, minSize);
        ResizeTrack(r, start);
        current = r;
        outline.SetFrame(current, frame);
    };
    outline.SetFrame(current, frame);
    grabMouse();
    loop.Run();
    if (self)
        releaseMouse();
    outline.SetFrame(QRect(), frame);
    if (!self)
        return false;
    // Told the outcome even on cancel, pairing with ResizeBegin.
    ResizeEnd(loop.Accepted);
    if (!loop.Accepted)
        return false;
    BeginUpdate();
    // The bounds get only the size; the screen position goes to SetFloatingPosition.
    SetBounds(QRect(QPoint(0, 0), current.size()));
    SetFloatingPosition(current.topLeft());
    EndUpdate();
    ArrangeControls();
    MoveOnScreen(true);
    return true;
}
