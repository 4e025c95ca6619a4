/*
 * Implements the shared helpers the header declares: numbered texts with English fallbacks,
 * forwarding of bar mouse and context-menu events, a hook registry driven by up to three
 * application-wide event filters, printing of widgets into a painter, monitor and window-placement
 * geometry, and 3-D edge and pattern drawing. The hook part centres on one registry.
 * InstallHookProc records each procedure with a reference count and creates a filter for each hook
 * type its codes need. Each filter's eventFilter turns matching events into codes for
 * CallHookProcs, and UninstallHookProc lowers the counts and removes a filter once its use count
 * reaches zero. DrawEdge, FrameRectIn and DrawCaptionCloseButton all build on Ring, which paints
 * one ring of pixels and then shrinks the rectangle inward.
 */
#include "bars/dock_bar_common.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <vector>

// Starts null, so a caller has to test it before calling through it.
TGetToolbarDockPosProc GetToolbarDockPosProc = nullptr;

namespace {
// A function-local static exists on first use, whatever order files are initialised in; an empty
// function means the program has handed over no lookup.
std::function<QString(unsigned)>& StringLookup()
{
    static std::function<QString(unsigned)> lookup;
    return lookup;
}
} // namespace

// The program's lookup wins only when it returns non-empty text; no lookup or an empty answer
// falls back to the built-in English, and an unknown id gives an empty string. The
// NoParentWindowErrorString text keeps its %s for the caller to fill in.
QString DockBarsString(unsigned id)
{
    if (StringLookup()) {
        const QString text = StringLookup()(id);
        if (!text.isEmpty())
            return text;
    }
    switch (id) {
    case DockParentErrorString:
        return QStringLiteral("A TDockX control cannot be placed inside a tool window or another TDockX");
    case DockPositionErrorString:
        return QStringLiteral("Cannot change Position of a TDockX if it already contains controls");
    case NoNameErrorString:
        return QStringLiteral("Cannot save tool window's position because Name property is not set");
    case NoDockedToNameErrorString:
        return QStringLiteral("Cannot save tool window's position because DockedTo's Name property not set");
    case ToolWindowParentErrorString:
        return QStringLiteral("A tool window can only be placed on a TDockX or directly on the form");
    case NoParentWindowErrorString: return QStringLiteral("Control '%s' has no parent window");
    case SeparatorParentErrorString: return QStringLiteral("TToolbarSepX can only be placed on a TToolbarX");
    default: return QString();
    }
}

// Subtracts clientOrigin from the widget-relative position: a press at (10, 7) with a client
// origin of (2, 2) reports x 8, y 5. The button passed is the one that changed; without a handler
// nothing happens.
void FireBarMouse(const TBarMouseEvent& handler, QObject* sender, const QMouseEvent* event,
                  const QPoint& clientOrigin)
{
    if (!handler)
        return;
    const QPoint p = event->position().toPoint() - clientOrigin;
    handler(sender, event->button(), event->modifiers(), p.x(), p.y());
}

// Passes buttons(), every button held, because a move has no single button that changed.
void FireBarMouseMove(const TBarMouseMoveEvent& handler, QObject* sender, const QMouseEvent* event,
                      const QPoint& clientOrigin)
{
    if (!handler)
        return;
    const QPoint p = event->position().toPoint() - clientOrigin;
    handler(sender, event->buttons(), event->modifiers(), p.x(), p.y());
}

// Ignoring the event without a menu lets Qt hand it on to the parent widget; accepting it stops it
// there. popup does not wait for the menu to close.
void ShowBarPopupMenu(QMenu* menu, QContextMenuEvent* event)
{
    if (!menu) {
        event->ignore();
        return;
    }
    menu->popup(event->globalPos());
    event->accept();
}

// Moving an empty function in restores the English texts, because DockBarsString tests the
// function before calling it.
void SetDockBarsStringLookup(std::function<QString(unsigned)> lookup)
{
    StringLookup() = std::move(lookup);
}

namespace {

// RefCount counts the installs of the same procedure; Codes are the codes of its first install,
// and later installs keep them.
struct THookProcData {
    THookProc Proc;
    int RefCount;
    THookProcCodes Codes;
};

// Indexed by THookType: the codes each filter serves, used both to pick the filters a procedure
// needs and to lower their use counts on uninstall.
constexpr THookProcCodes CodesOf[3] = {
    HookCode(hpSendActivateApp) | HookCode(hpSendWindowPosChanged),
    HookCode(hpPreDestroy),
    HookCode(hpPostMouseMove),
};

void CallHookProcs(THookProcCode code, QWidget* wnd, uintptr_t wParam, intptr_t lParam);

// Scans the top-level widgets to map the QWindow of an Expose event back to its widget; null when
// no widget owns that window.
QWidget* WidgetOfWindow(const QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// One filter per hook type, seeing every event of the application while it is installed.
class THookFilter : public QObject {
public:
    explicit THookFilter(THookType type) : m_type(type) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        switch (m_type) {
        case htCallWndProc:
            // Application state changes are delivered to the application object itself; WParam is
            // 1 on becoming active and 0 otherwise.
            if (t == QEvent::ApplicationStateChange && watched == qApp) {
                const bool active = static_cast<QApplicationStateChangeEvent*>(event)->applicationState() ==
                                    Qt::ApplicationActive;
                CallHookProcs(hpSendActivateApp, nullptr, active ? 1 : 0, 0);
            } else if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize ||
                       t == QEvent::WindowStateChange) {
                // Only top-level windows count as window position changes; moves and resizes of
                // child widgets are passed over.
                if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                    CallHookProcs(hpSendWindowPosChanged, static_cast<QWidget*>(watched), 0, 0);
            } else if (t == QEvent::Expose && watched->isWindowType()) {
                // The window system shows or takes away a window some time after show() and
                // hide(): on X11 once the window manager has taken it.
                if (QWidget* window = WidgetOfWindow(static_cast<QWindow*>(watched)))
                    CallHookProcs(hpSendWindowPosChanged, window, 0, 0);
            }
            break;
        case htCBT:
            // DeferredDelete is handled just before deleteLater's deletion runs, so hpPreDestroy
            // procedures still see a whole widget. A widget deleted directly with delete raises no
            // such event.
            if (t == QEvent::DeferredDelete && watched->isWidgetType())
                CallHookProcs(hpPreDestroy, static_cast<QWidget*>(watched), 0, 0);
            break;
        case htGetMessage:
            if (t == QEvent::MouseMove && watched->isWidgetType()) {
                const auto* m = static_cast<QMouseEvent*>(event);
                const QPoint p = m->position().toPoint();
                // Each coordinate is cut to 16 bits: (3, 2) gives 0x00020003, and a negative x of
                // -1 becomes 0xFFFF in the low half.
                CallHookProcs(hpPostMouseMove, static_cast<QWidget*>(watched), uintptr_t(m->buttons()),
                              intptr_t((uint32_t(uint16_t(p.y())) << 16) | uint16_t(p.x())));
            }
            break;
        }
        return false; // always passed on
    }

private:
    THookType m_type;
};

// Procs is null while no procedure is registered, Filters[t] is set only while filter t is
// installed, and UseCount[t] counts the non-design-time installs whose codes need filter t.
struct THookRegistry {
    std::unique_ptr<std::vector<THookProcData>> Procs;
    std::unique_ptr<THookFilter> Filters[3];
    int UseCount[3] = {0, 0, 0};

    // Runs during static destruction; Unhook removes a filter only if the application object still
    // exists.
    ~THookRegistry()
    {
        for (auto& f : Filters)
            Unhook(f);
    }
    static void Unhook(std::unique_ptr<THookFilter>& f)
    {
        if (f && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(f.get());
        f.reset();
    }
};

THookRegistry& Registry()
{
    static THookRegistry registry;
    return registry;
}

void CallHookProcs(THookProcCode code, QWidget* wnd, uintptr_t wParam, intptr_t lParam)
{
    THookRegistry& r = Registry();
    if (!r.Procs)
        return;
    // A procedure may install or remove procedures: work on a copy, and skip those gone since.
    const std::vector<THookProcData> procs = *r.Procs;
    // The QPointer notices when a procedure deletes wnd; from then on the remaining procedures are
    // skipped rather than handed a dangling pointer.
    QPointer<QWidget> target = wnd;
    for (const THookProcData& d : procs) {
        // HookProcCount reads the live registry, so a procedure uninstalled by an earlier one in
        // this round is not called.
        if (!(d.Codes & HookCode(code)) || HookProcCount(d.Proc) == 0)
            continue;
        if (wnd && !target)
            break;
        d.Proc(code, wnd, wParam, lParam);
    }
}

} // namespace

void InstallHookProc(THookProc proc, THookProcCodes codes, bool onlyIncrementCount)
{
    THookRegistry& r = Registry();
    if (!r.Procs)
        r.Procs = std::make_unique<std::vector<THookProcData>>();
    auto it = std::find_if(r.Procs->begin(), r.Procs->end(),
                           [&](const THookProcData& d) { return d.Proc == proc; });
    // A repeated install only raises RefCount; the codes of the first install stay.
    if (it != r.Procs->end())
        ++it->RefCount;
    else
        r.Procs->push_back({proc, 1, codes});
    if (onlyIncrementCount)
        return;
    // Without an application object the use count still rises but no filter is made; a later
    // install with an application present creates it.
    for (int t = 0; t < 3; ++t) {
        if (!(codes & CodesOf[t]))
            continue;
        ++r.UseCount[t];
        if (!r.Filters[t] && QCoreApplication::instance()) {
            r.Filters[t] = std::make_unique<THookFilter>(THookType(t));
            QCoreApplication::instance()->installEventFilter(r.Filters[t].get());
        }
    }
}

void UninstallHookProc(THookProc proc)
{
    THookRegistry& r = Registry();
    if (!r.Procs)
        return;
    auto it = std::find_if(r.Procs->begin(), r.Procs->end(),
                           [&](const THookProcData& d) { return d.Proc == proc; });
    if (it == r.Procs->end())
        return;
    const THookProcCodes codes = it->Codes;
    // The entry goes at count zero; its codes were saved above because erase invalidates it.
    if (--it->RefCount <= 0)
        r.Procs->erase(it);
    // Each uninstall lowers each needed filter's use count once. The zero test keeps counts from
    // going negative, for instance after a design-time install that never raised them.
    for (int t = 0; t < 3; ++t) {
        if (!(codes & CodesOf[t]) || r.UseCount[t] == 0)
            continue;
        if (--r.UseCount[t] == 0)
            THookRegistry::Unhook(r.Filters[t]);
    }
    // Dropping the empty vector brings back the "nothing registered" state that CallHookProcs and
    // HookProcCount test first.
    if (r.Procs->empty())
        r.Procs.reset();
}

int HookProcCount(THookProc proc)
{
    const THookRegistry& r = Registry();
    if (!r.Procs)
        return 0;
    for (const THookProcData& d : *r.Procs)
        if (d.Proc == proc)
            return d.RefCount;
    return 0;
}

int HookUseCount(THookType type)
{
    // type indexes the arrays directly, so it must be one of the three THookType values.
    return Registry().UseCount[type];
}

bool HookInstalled(THookType type)
{
    return Registry().Filters[type] != nullptr;
}

bool ApplicationIsActive()
{
    // The state changes before the active window is set: either tells.
    return QGuiApplication::applicationState() == Qt::ApplicationActive ||
           QApplication::activeWindow() != nullptr;
}

int HandleWMPrint(QWidget* wnd, QPainter& dc, unsigned flags, TNCPaintFunc ncPaint, void* appData,
                  const QRect& clientRect)
{
    if (!wnd)
        return 1;
    if ((flags & PRF_CHECKVISIBLE) && !wnd->isVisible())
        return 1;
    // Wraps ncPaint in save and restore so pen, brush or transform changes it makes do not leak
    // into the client painting.
    const QRect client = clientRect.isEmpty() ? wnd->rect() : clientRect;
    if ((flags & PRF_NONCLIENT) && ncPaint) {
        dc.save();
        ncPaint(wnd, dc, appData);
        dc.restore();
    }
    if (flags & PRF_CLIENT) {
        dc.save();
        const QWidget::RenderFlags render =
            (flags & PRF_ERASEBKGND) ? QWidget::DrawWindowBackground : QWidget::RenderFlags();
        QWidget::RenderFlags with = render;
        if (flags & PRF_CHILDREN)
            with |= QWidget::DrawChildren;
        // Maps the client top-left through the painter's device transform, because render draws
        // straight onto the device and bypasses the painter's transform.
        wnd->render(dc.device(), dc.deviceTransform().map(client.topLeft()), QRegion(client), with);
        dc.restore();
        // Owned windows are the visible top-level widgets whose parent is wnd, placed relative to
        // wnd's global origin: one at global (300, 200) with wnd at (250, 150) renders at (50,
        // 50).
        if (flags & PRF_OWNED) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w == wnd || !w->isVisible() || w->parentWidget() != wnd)
                    continue;
                dc.save();
                const QPoint at = w->pos() - wnd->mapToGlobal(QPoint(0, 0));
                w->render(dc.device(), dc.deviceTransform().map(at), QRegion(), QWidget::DrawChildren);
                dc.restore();
            }
        }
    }
    return 1;
}

void HandleWMPrintClient(QWidget* control, QPainter& dc)
{
    if (!control)
        return;
    dc.save();
    // Only DrawWindowBackground is passed, without DrawChildren, so the children are left out.
    control->render(dc.device(), dc.deviceTransform().map(QPoint(0, 0)), QRegion(),
                    QWidget::DrawWindowBackground);
    dc.restore();
}

int GetSmallCaptionHeight()
{
    return 16;
}

QRect GetDesktopAreaRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without any screen, a fixed 640 by 480 rectangle at the origin is returned.
    if (!screen)
        return QRect(0, 0, 640, 480);
    const QRect work = screen->availableGeometry();
    return work.isEmpty() ? screen->geometry() : work;
}

bool UsingMultipleMonitors()
{
    return QGuiApplication::screens().size() > 1;
}

QRect GetRectOfMonitorContaining(const QRect& r)
{
    if (!UsingMultipleMonitors())
        return GetDesktopAreaRect();
    QScreen* best = nullptr;
    qint64 bestArea = -1;
    qint64 bestDistance = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(r);
        const qint64 area = qint64(common.width()) * common.height();
        const QPoint d = s->geometry().center() - r.center();
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        // The largest overlap wins. The first screen always beats the starting -1, and centre
        // distance decides only between screens with no overlap at all. A rectangle covering 100
        // by 50 on one screen and 20 by 50 on another picks the first.
        if (area > bestArea || (area == bestArea && area == 0 && distance < bestDistance)) {
            best = s;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best ? best->availableGeometry() : GetDesktopAreaRect();
}

QRect GetRectOfMonitorContainingPoint(const QPoint& p)
{
    // A point is treated as a 1 by 1 rectangle.
    return GetRectOfMonitorContaining(QRect(p, QSize(1, 1)));
}

QPoint UncoveredPlaceFor(const QPoint& wanted, const QSize& size, const QRect& work,
                         const std::vector<QRect>& taken)
{
    // A free place slid left and then up stops at the work area's edge or at a taken window's
    // far edge, so these lines hold a free place whenever there is one.
    std::vector<int> xs{wanted.x(), work.left(), work.right() + 1 - size.width()};
    std::vector<int> ys{wanted.y(), work.top(), work.bottom() + 1 - size.height()};
    for (const QRect& t : taken) {
        xs.insert(xs.end(), {t.right() + 1, t.left() - size.width()});
        ys.insert(ys.end(), {t.bottom() + 1, t.top() - size.height()});
    }
    // Every pairing of a candidate x and y is tried, kept only if it lies inside work and meets no
    // taken rectangle, and the nearest by squared distance wins, ties keeping the earlier one.
    // Example: wanted (0, 0), size 100 by 100, work 800 by 600, one taken (0, 0, 150, 150): (0,
    // 150) and (150, 0) are both at 22500, and (0, 150) is met first.
    QPoint best = wanted;
    qint64 bestDistance = -1;
    for (int x : xs)
        for (int y : ys) {
            const QRect r(QPoint(x, y), size);
            if (!work.contains(r))
                continue;
            if (std::any_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(r); }))
                continue;
            const qint64 dx = qint64(x) - wanted.x(), dy = qint64(y) - wanted.y();
            const qint64 distance = dx * dx + dy * dy;
            if (bestDistance < 0 || distance < bestDistance) {
                best = r.topLeft();
                bestDistance = distance;
            }
        }
    // Still wanted itself when no candidate fitted.
    return best;
}

bool AreGradientCaptionsOn()
{
    return false;
}

namespace {
void Line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c)
{
    // QRect from two points includes both corners, so a horizontal or vertical line comes out
    // exactly one pixel thick.
    p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))),
               c);
}

// One ring of an edge: top-left in tl, bottom-right in br, on the sides asked for.
void Ring(QPainter& p, TRect& r, unsigned flags, const QColor& tl, const QColor& br)
{
    if (r.IsEmpty())
        return;
    if (flags & BF_TOP)
        Line(p, r.Left, r.Top, r.Right - 1, r.Top, tl);
    if (flags & BF_LEFT)
        Line(p, r.Left, r.Top, r.Left, r.Bottom - 1, tl);
    if (flags & BF_BOTTOM)
        Line(p, r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1, br);
    if (flags & BF_RIGHT)
        Line(p, r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1, br);
    // Shrinking only the sides painted makes the next ring land one pixel further in. Right and
    // Bottom are exclusive: BF_RECT on (0, 0, 10, 10) paints pixels 0 and 9 and leaves (1, 1, 9,
    // 9).
    if (flags & BF_LEFT)
        ++r.Left;
    if (flags & BF_TOP)
        ++r.Top;
    if (flags & BF_RIGHT)
        --r.Right;
    if (flags & BF_BOTTOM)
        --r.Bottom;
}
} // namespace

void DrawEdge(QPainter& p, TRect& r, unsigned edge, unsigned flags)
{
    // Both rings shrink the same copy, so the inner ring sits inside the outer one; the caller's r
    // changes only with BF_ADJUST.
    TRect inner = r;
    const bool soft = flags & BF_SOFT;
    const QColor hi = ColorToQColor(clBtnHighlight), light = ColorToQColor(cl3DLight),
                 shadow = ColorToQColor(clBtnShadow), dark = ColorToQColor(cl3DDkShadow);
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (edge & BDR_RAISEDOUTER)
            Ring(p, inner, flags, soft ? hi : light, dark);
        else
            Ring(p, inner, flags, soft ? shadow : shadow, hi);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (edge & BDR_RAISEDINNER)
            Ring(p, inner, flags, soft ? light : hi, shadow);
        else
            Ring(p, inner, flags, soft ? dark : dark, light);
    }
    // The fill uses what is left inside both rings, and only if anything is left.
    if ((flags & BF_MIDDLE) && !inner.IsEmpty())
        p.fillRect(QRect(inner.Left, inner.Top, inner.Width(), inner.Height()), ColorToQColor(clBtnFace));
    if (flags & BF_ADJUST)
        r = inner;
}

void FrameRectIn(QPainter& p, const TRect& r, TColor color)
{
    // Works on a copy so the caller's rectangle stays as it was.
    TRect ring = r;
    const QColor c = ColorToQColor(color);
    Ring(p, ring, BF_RECT, c, c);
}

void DrawCaptionCloseButton(QPainter& p, const TRect& r, bool pushed)
{
    if (r.IsEmpty())
        return;
    TRect box = r;
    DrawEdge(p, box, pushed ? EDGE_SUNKEN : EDGE_RAISED,
             BF_RECT | BF_MIDDLE | BF_ADJUST | (pushed ? 0 : BF_SOFT));
    // The X, a little off centre while pushed.
    const int side = std::min(r.Width(), r.Height());
    const int inset = std::max(2, side / 4);
    const int off = pushed ? 1 : 0;
    const int x1 = r.Left + inset + off, y1 = r.Top + inset + off;
    const int x2 = r.Left + side - inset - 1 + off, y2 = r.Top + side - inset - 1 + off;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ColorToQColor(clBtnText), 1));
    for (int d = 0; d < 2; ++d) {
        p.drawLine(x1 + d, y1, x2 - 1 + d, y2);
        p.drawLine(x2 - 1 + d, y1, x1 + d, y2);
    }
    p.restore();
}

QBrush HalftoneBrush()
{
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        const uint8_t bits = (y % 2 == 0) ? 0x55 : 0xAA;
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, (bits & (0x80 >> x)) ? 0xFFFFFFFF : 0xFF000000);
    }
    return QBrush(QPixmap::fromImage(image));
}

QBrush ButtonDownPattern()
{
    QImage image(8, 8, QImage::Format_RGB32);
    const QRgb face = ColorToQRgb(clBtnFace), hi = ColorToQRgb(clBtnHighlight);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, ((x % 2) == (y % 2)) ? hi : face);
    return QBrush(QPixmap::fromImage(image));
}
