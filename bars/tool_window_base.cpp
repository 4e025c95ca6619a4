/*
 * Implements the dockable tool window, which either sits in a TDockX or floats inside a frameless
 * TFloatingWindowParent made per parent form. SetParent is the one path between the two states: it
 * picks or creates the floating parent, fires the OnDockChanging family, hides the bar and holds
 * both docks' updates during the switch, and keeps the dock lists, the last dock and the
 * process-wide floating list in step. Whether a floating parent shows is decided by ShouldBeShown
 * and applied by ApplyShowing through UpdateVisibility. The activation hook, the top-most restored
 * handler and the bar's own show and hide events call UpdateVisibility. Size comes from
 * CustomArrangeControls, which adds the NonClient margins to the client size and applies the
 * result quietly.
 */
#include "bars/tool_window_base.h"
#include "platform/top_most.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {

// The small caption of a floating window: bold, 11 pixels.
QFont SmallCaptionFont(QFont font)
{
    // Both the caption measuring in CustomArrangeControls and the drawing in FloatingPaint go
    // through this, so the width reserved fits the drawn text.
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

std::vector<TCustomToolWindowX*>& FloatingList()
{
    // Holds each tool window that has a floating parent and is not docked, in the order it began
    // floating. EnterFloatingList keeps it, and the hook, the top-most handler and PlaceFirstFloat
    // read it.
    static std::vector<TCustomToolWindowX*> list;
    return list;
}

// Serial numbers start at 1 and only count up during a run.
quint64 g_serial = 0;

bool WindowSystemShows(const QWidget* window)
{
    // False before a native window exists, and while one exists but is not exposed.
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed();
}

// Only counts up, so names never repeat within a run even after a parent is freed.
unsigned g_floatingParentCount = 0;

void ToolWindowHookProc(THookProcCode code, QWidget* wnd, uintptr_t wParam, intptr_t)
{
    // The walk is over a copy, because UpdateVisibility can show, hide or free windows, which may
    // change the live list mid-loop.
    const std::vector<TCustomToolWindowX*> windows = FloatingList();
    for (TCustomToolWindowX* w : windows) {
        // A window that left the live list during an earlier call in this walk is skipped.
        if (std::find(FloatingList().begin(), FloatingList().end(), w) == FloatingList().end())
            continue;
        if (code == hpSendActivateApp) {
            // Asked now, the program would still count as active while it is being deactivated.
            w->UpdateVisibility(wParam != 0 ? 1 : 0);
        } else if (code == hpSendWindowPosChanged && wnd) {
            QWidget* form = w->FloatingParent() ? w->FloatingParent()->ParentForm() : nullptr;
            // Only bars floating on top of their form react, and only when the changed window is
            // that form or contains it.
            if (w->FloatingMode() == fmOnTopOfParentForm && form && (form == wnd || wnd->isAncestorOf(form)))
                w->UpdateVisibility();
        }
    }
}

TGetToolbarDockPosType ToolbarDockPos(QWidget* control)
{
    // Walks up from the control to the first enclosing tool window; a floating one, or none at
    // all, gives gtpNone.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        if (auto* tw = qobject_cast<TCustomToolWindowX*>(w)) {
            TDockX* dock = tw->DockedTo();
            if (!dock)
                return gtpNone;
            switch (dock->Position()) {
            case dpTop: return gtpTop;
            case dpBottom: return gtpBottom;
            case dpLeft: return gtpLeft;
            case dpRight: return gtpRight;
            }
        }
    }
    return gtpNone;
}

} // namespace

// ---------------------------------------------------------------------------------------------
TFloatingWindowParent::TFloatingWindowParent(QWidget* parentForm)
    : QWidget(parentForm, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_parentForm(parentForm)
{
    // Named by a counter: unique for the whole run, whatever the allocator hands out.
    setObjectName(
        QStringLiteral("DockBarFloatingParent_%1").arg(++g_floatingParentCount, 8, 16, QLatin1Char('0')));
    // WindowDoesNotAcceptFocus in the flags plus this attribute mean showing the bar does not take
    // activation from its form. Counter 26 gives the name DockBarFloatingParent_0000001a: eight
    // hex digits, zero-padded.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

bool TFloatingWindowParent::HoldsActivation() const
{
    // False while no native window exists, since then it cannot be the focus window.
    const QWindow* window = windowHandle();
    return window && QGuiApplication::focusWindow() == window;
}

void TFloatingWindowParent::ApplyShowing()
{
    // Acts only when ShouldShow and the visibility disagree, so repeated calls after
    // UpdateVisibility change nothing.
    if (ShouldShow && !isVisible()) {
        // A window holding the activation (a platform that activates what it shows) keeps its
        // native window: taking it away would deactivate the program, hide the window again,
        // and so on without end.
        if (m_destroyPending && !HoldsActivation()) {
            m_destroyPending = false;
            // destroy() drops only the native window; the show() below builds a new one.
            destroy();
        }
        // Hidden while its form was minimised, it took the iconic state from the window manager;
        // shown so, the window manager would minimise its form with it again.
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        // Shown while a modal dialog is open, the bar stays under it: the dialog is what the
        // user has to reach, and the bar takes no input meanwhile.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this && modal->isVisible())
            modal->raise();
    } else if (!ShouldShow && isVisible()) {
        hide();
        // Shown again, it comes as a new window: the window manager takes a hidden window back
        // only after a while, and one mapped again before that stays unmapped for good. Not at
        // once: the hide may come from an event the window itself is handling.
        if (!m_destroyPending) {
            // The flag keeps this to one queued call however many hides come, and the lambda
            // checks again because a show may have come in between.
            m_destroyPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_destroyPending && !isVisible() && !HoldsActivation()) {
                        m_destroyPending = false;
                        destroy();
                    }
                },
                Qt::QueuedConnection);
        }
    }
}

void TFloatingWindowParent::closeEvent(QCloseEvent* event)
{
    // A close from the program (the session ending) only hides the window.
    if (!event->spontaneous()) {
        QWidget::closeEvent(event);
        return;
    }
    // A close from the window manager is refused; the bar's close button, when it has one, decides
    // through CloseByUser, which runs OnCloseQuery and then hides the bar.
    event->ignore();
    auto* bar = findChild<TCustomToolWindowX*>(QString(), Qt::FindDirectChildrenOnly);
    if (bar && bar->CloseButton())
        bar->CloseByUser();
}

void TFloatingWindowParent::keyPressEvent(QKeyEvent* event)
{
    // Escape without modifiers hands activation and focus back to the form the bar floats over;
    // other keys go to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_parentForm) {
        m_parentForm->activateWindow();
        m_parentForm->setFocus();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* GetToolWindowParentForm(const TCustomToolWindowX* toolWindow)
{
    if (!toolWindow)
        return nullptr;
    // Floating, the form is the one the floating parent was made for; otherwise it is the
    // top-level window of the bar's parent, or null without a parent.
    if (toolWindow->FloatingParent())
        return toolWindow->FloatingParent()->ParentForm();
    QWidget* top = toolWindow->parentWidget();
    if (!top)
        return nullptr;
    return top->window();
}

QWidget* ValidToolWindowParentForm(const TCustomToolWindowX* toolWindow)
{
    // Throws EInvalidOperation with the bar's object name put in place of %s, or an empty name for
    // a null bar.
    QWidget* form = GetToolWindowParentForm(toolWindow);
    if (!form)
        throw EInvalidOperation(
            DockBarsString(NoParentWindowErrorString)
                .replace(QStringLiteral("%s"), toolWindow ? toolWindow->objectName() : QString()));
    return form;
}

// ---------------------------------------------------------------------------------------------
TCustomToolWindowX::TCustomToolWindowX(QWidget* parent) : QWidget(nullptr)
{
    m_serial = ++g_serial;
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Drags go to OnDragOver; without it they are refused.
    setAcceptDrops(true);
    InstallHookProc(ToolWindowHookProc,
                    HookCode(hpSendActivateApp) | HookCode(hpSendWindowPosChanged) | HookCode(hpPreDestroy),
                    false);
    GetToolbarDockPosProc = ToolbarDockPos;
    // Windows floating on top of all forms take that back when a drop-down closes.
    static const bool restoredHandlerAdded = [] {
        AddTopMostsRestoredHandler([] {
            const std::vector<TCustomToolWindowX*> windows = FloatingList();
            // Walks a copy, since UpdateVisibility can change the live list.
            for (TCustomToolWindowX* w : windows)
                w->UpdateVisibility();
        });
        return true;
    }();
    (void)restoredHandlerAdded;
    // QWidget::setParent, not SetParent, so construction makes no floating parent, touches no dock
    // list and fires no events.
    if (parent)
        QWidget::setParent(parent);
}

TCustomToolWindowX::~TCustomToolWindowX()
{
    // Set first so that SetParent, CustomArrangeControls and event() skip callbacks and arranging
    // during teardown.
    m_destroying = true;
    // Once out of the floating list, the bar is no longer reached by the hook or the top-most
    // handler.
    EnterFloatingList(false);
    if (m_dockedTo)
        m_dockedTo->RemoveFromDockList(this);
    // Compared with m_dockedTo so that a dock that is both is told only once.
    if (m_lastDock && m_lastDock != m_dockedTo)
        m_lastDock->RemoveFromDockList(this);
    if (m_floatParent)
        m_floatParent->deleteLater();
    UninstallHookProc(ToolWindowHookProc);
}

const std::vector<TCustomToolWindowX*>& TCustomToolWindowX::FloatingToolWindows()
{
    return FloatingList();
}

void TCustomToolWindowX::EnterFloatingList(bool floating)
{
    auto& list = FloatingList();
    const auto it = std::find(list.begin(), list.end(), this);
    // Adds or removes at most once; calling twice with the same value changes nothing.
    if (floating && it == list.end())
        list.push_back(this);
    else if (!floating && it != list.end())
        list.erase(it);
}

void TCustomToolWindowX::SetCaption(const QString& caption)
{
    m_caption = caption;
    setWindowTitle(caption);
    if (m_floatParent) {
        // A floating bar's parent is the top-level window, so its title is the one the window
        // manager shows.
        m_floatParent->setWindowTitle(caption);
        // A longer caption (another language's) widens the floating window.
        if (!m_docked)
            ArrangeControls();
    }
    update();
}

void TCustomToolWindowX::SetCloseButton(bool value)
{
    m_closeButton = value;
    update();
}

void TCustomToolWindowX::SetCloseButtonWhenDocked(bool value)
{
    if (value == m_closeButtonWhenDocked)
        return;
    m_closeButtonWhenDocked = value;
    // A docked close box widens the drag handle to 14 pixels, so only a docked bar needs its frame
    // redone.
    if (m_docked)
        FrameChanged();
}

void TCustomToolWindowX::SetBorderStyle(TToolWindowBorderStyle style)
{
    m_borderStyle = style;
    update();
}

void TCustomToolWindowX::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TCustomToolWindowX::SetDragHandleStyle(TDragHandleStyle style)
{
    if (style == m_dragHandleStyle)
        return;
    m_dragHandleStyle = style;
    if (m_docked)
        FrameChanged();
}

void TCustomToolWindowX::SetFloatingMode(TToolWindowFloatingMode mode)
{
    m_floatingMode = mode;
    // UpdateVisibility switches the stays-on-top hint and checks the showing again.
    UpdateVisibility();
}

void TCustomToolWindowX::SetFullSize(bool value)
{
    if (value == m_fullSize)
        return;
    m_fullSize = value;
    // The bar re-sizes itself first, then the dock lays out its rows with the new size.
    ArrangeControls();
    if (DockedTo())
        DockedTo()->ArrangeToolbars();
}

void TCustomToolWindowX::SetHideWhenInactive(bool value)
{
    m_hideWhenInactive = value;
    UpdateVisibility();
}

void TCustomToolWindowX::SetShowCaption(bool value)
{
    if (value == m_showCaption)
        return;
    m_showCaption = value;
    if (!m_docked)
        FrameChanged();
}

void TCustomToolWindowX::SetResizable(bool value)
{
    m_resizable = value;
    if (!m_docked)
        FrameChanged();
}

void TCustomToolWindowX::SetDockPos(int pos)
{
    // While floating, the value is only stored.
    m_dockPos = pos;
    if (DockedTo())
        DockedTo()->ArrangeToolbars();
}

void TCustomToolWindowX::SetDockRow(int row)
{
    m_dockRow = row;
    if (DockedTo())
        DockedTo()->ArrangeToolbars();
}

void TCustomToolWindowX::SetLastDock(TDockX* dock)
{
    // While docked with UseLastDock on, the last dock is always the current dock, whatever is
    // passed.
    if (m_docked && m_useLastDock)
        dock = DockedTo();
    if (dock == m_lastDock)
        return;
    // An old last dock that is also the current dock keeps the bar in its list.
    if (m_lastDock && m_lastDock != DockedTo())
        m_lastDock->RemoveFromDockList(this);
    m_lastDock = dock;
    // Giving a dock turns UseLastDock on; null only clears the last dock.
    if (dock) {
        m_useLastDock = true;
        dock->AddToDockList(this);
    }
}

void TCustomToolWindowX::SetUseLastDock(bool value)
{
    m_useLastDock = value;
    // Turning it on makes the current dock the last dock, or clears it while floating; turning it
    // off forgets the last dock and leaves the current dock's list alone.
    if (value)
        SetLastDock(DockedTo());
    else if (m_lastDock && m_lastDock != DockedTo()) {
        m_lastDock->RemoveFromDockList(this);
        m_lastDock = nullptr;
    } else {
        m_lastDock = nullptr;
    }
}

void TCustomToolWindowX::AddDockForm(QWidget* form)
{
    if (!form)
        return;
    // Freed forms drop out as they go.
    std::erase_if(m_dockForms, [](const QPointer<QWidget>& f) { return f.isNull(); });
    // Each form is kept once; the QPointer entries turn null when a form is freed.
    if (std::find(m_dockForms.begin(), m_dockForms.end(), form) == m_dockForms.end())
        m_dockForms.emplace_back(form);
}

void TCustomToolWindowX::RemoveDockForm(QWidget* form)
{
    std::erase_if(m_dockForms, [form](const QPointer<QWidget>& f) { return f.isNull() || f == form; });
}

std::vector<QWidget*> TCustomToolWindowX::DockForms() const
{
    std::vector<QWidget*> forms;
    for (const QPointer<QWidget>& f : m_dockForms)
        if (f)
            forms.push_back(f);
    return forms;
}

void TCustomToolWindowX::SetDockedTo(TDockX* dock)
{
    // Null floats the bar over its form, and throws when there is none.
    if (dock)
        SetParent(dock);
    else
        SetParent(ValidToolWindowParentForm(this));
}

void TCustomToolWindowX::SetParent(QWidget* parent)
{
    // Accepts a dock, a top-level window or null; any other widget throws before anything changes.
    auto* newDock = qobject_cast<TDockX*>(parent);
    if (parent && !newDock && !parent->isWindow())
        throw EInvalidOperation(DockBarsString(ToolWindowParentErrorString));
    QWidget* realParent = parent;
    TFloatingWindowParent* newFloat = nullptr;
    if (parent && !newDock) {
        // Floating over the same form reuses the current floating parent, so SetParent(form) on a
        // bar already floating there reaches the early return below.
        newFloat = (m_floatParent && m_floatParent->ParentForm() == parent)
                       ? m_floatParent
                       : new TFloatingWindowParent(parent);
        newFloat->setWindowTitle(m_caption);
        realParent = newFloat;
    }
    // Nothing moves: only the docked flags and the floating list are brought in line, and no
    // events fire.
    if (realParent == parentWidget()) {
        m_docked = newDock != nullptr;
        m_dockedTo = newDock;
        EnterFloatingList(m_floatParent != nullptr && !m_docked);
        return;
    }
    // Handlers of the three changing events may free the bar; then the method returns before any
    // state has changed.
    QPointer<TCustomToolWindowX> self(this);
    if (!m_destroying) {
        if (OnDockChanging)
            OnDockChanging(this);
        if (OnDockChangingEx)
            OnDockChangingEx(this, newDock);
        if (OnRecreating)
            OnRecreating(this);
        if (!self)
            return;
    }
    const bool wasHidden = isHidden();
    // While m_hidden is above zero, ShouldBeShown says no, so the UpdateVisibility below hides a
    // floating parent, and event() ignores the show and hide of the switch.
    ++m_hidden;
    // The window is out of sight during the switch.
    if (!wasHidden)
        QWidget::setVisible(false);
    UpdateVisibility();
    TDockX* oldDock = DockedTo();
    // Both docks hold their layout until EndUpdate further down.
    if (oldDock)
        oldDock->BeginUpdate();
    if (newDock)
        newDock->BeginUpdate();
    // Keeps SizeChanging from firing for size changes made during the switch.
    ++m_disableSizeChanging;
    if (!m_destroying)
        DoDockChangingHidden(newDock);
    // Lays the controls out for the dock type being left, without resizing; skipped on the first
    // switch, when no type is recorded yet.
    if (m_lastDockTypeSet)
        CustomArrangeControls(m_lastDockType, newDock, false);

    // With UseLastDock on, the old dock keeps the bar listed as its last dock.
    if (oldDock && !m_useLastDock)
        oldDock->RemoveFromDockList(this);
    TFloatingWindowParent* oldFloat = m_floatParent;
    QWidget::setParent(realParent);
    m_dockedTo = newDock;
    m_docked = newDock != nullptr;
    m_floatParent = newFloat;
    // The old floating parent is hidden and freed later whenever it is not reused, docking
    // included.
    if (oldFloat && oldFloat != newFloat) {
        oldFloat->hide();
        oldFloat->deleteLater();
    }
    if (newDock) {
        // Records the new dock as the last dock, which lists the bar there as well.
        if (m_useLastDock)
            SetLastDock(newDock);
        newDock->AddToDockList(this);
    }
    EnterFloatingList(m_floatParent != nullptr);
    --m_disableSizeChanging;
    if (!wasHidden)
        QWidget::setVisible(true);
    --m_hidden;

    // The layout for the new place comes after visibility is restored; the dock type is kept for
    // the next switch.
    ArrangeControls();
    m_lastDockType = GetDockTypeOf(newDock);
    m_lastDockTypeSet = true;
    // The old dock re-lists its visible bars; the new one also arranges its rows before its
    // EndUpdate.
    if (oldDock) {
        oldDock->UpdateVisibleList();
        oldDock->EndUpdate();
    }
    if (newDock) {
        newDock->UpdateVisibleList();
        newDock->ArrangeToolbars();
        newDock->EndUpdate();
    }
    if (m_floatParent) {
        // The floating parent goes to the floating position at the bar's size, and the bar fills
        // it from 0,0.
        m_floatParent->setGeometry(QRect(m_floatingPosition, size()));
        QWidget::move(0, 0);
    }
    UpdateVisibility();
    if (!m_destroying) {
        if (OnMove)
            OnMove(this);
        // Each later handler runs only if the earlier ones left the bar alive.
        if (OnRecreated && self)
            OnRecreated(this);
        if (OnDockChanged && self)
            OnDockChanged(this);
    }
}

void TCustomToolWindowX::DoDockChangingHidden(TDockX* dockingTo)
{
    if (OnDockChangingHidden)
        OnDockChangingHidden(this, dockingTo);
}

void TCustomToolWindowX::SetFloatingPosition(const QPoint& p)
{
    // Kept while docked too: SetParent places the floating parent here when the bar next floats,
    // and m_floatingPositionSet tells DoubleClickToggle that a place is known.
    m_floatingPosition = p;
    m_floatingPositionSet = true;
    if (m_floatParent && !m_docked)
        m_floatParent->move(p);
}

void TCustomToolWindowX::MoveOnScreen(bool onlyIfFullyOffscreen)
{
    if (m_docked || !m_floatParent)
        return;
    const QRect r(m_floatingPosition, size());
    const QRect work = GetRectOfMonitorContaining(r);
    if (onlyIfFullyOffscreen && r.intersects(work))
        return;
    QPoint p = r.topLeft();
    // Example: work area 0,0 1920x1080 and a 200x50 bar at 1850,100: the right edge 2050 passes
    // 1920, so x becomes 1720. Right and bottom are fixed first and left and top last, so a bar
    // larger than the monitor keeps its top left corner on it.
    if (p.x() + r.width() > work.right() + 1)
        p.setX(work.right() + 1 - r.width());
    if (p.y() + r.height() > work.bottom() + 1)
        p.setY(work.bottom() + 1 - r.height());
    if (p.x() < work.left())
        p.setX(work.left());
    if (p.y() < work.top())
        p.setY(work.top());
    SetFloatingPosition(p);
}

bool TCustomToolWindowX::ShouldBeShown(int applicationActive) const
{
    // Both the widget's own hidden state and the switch counter keep it unshown.
    if (isHidden() || m_hidden)
        return false;
    // A docked or plain bar depends on its own visibility only.
    if (m_docked || !m_floatParent)
        return true;
    QWidget* form = m_floatParent->ParentForm();
    if (!form)
        return false;
    if (m_floatingMode == fmOnTopOfParentForm) {
        QWidget* main = form->window();
        // On top of its form, the bar follows the form and the form's top-level window: it is
        // unshown while either is hidden or minimised.
        if (!form->isVisible() || form->isMinimized() || !main->isVisible() || main->isMinimized())
            return false;
        // Not before the window system shows the main window: on X11 a bar mapped before the
        // window manager has taken its main window is not known as that window's own, and the
        // main window comes up over it.
        if (!WindowSystemShows(main))
            return false;
    }
    // An applicationActive below zero asks ApplicationIsActive; 0 or 1 comes from the hook during
    // an activation change.
    if (m_hideWhenInactive && !(applicationActive < 0 ? ApplicationIsActive() : applicationActive != 0))
        return false;
    return true;
}

void TCustomToolWindowX::UpdateVisibility(int applicationActive)
{
    // Only a floating bar has a window of its own to show or hide.
    if (!m_floatParent || m_docked)
        return;
    // On top of every window of the desktop, or only of its own form (as its transient).
    const bool topMost = m_floatingMode == fmOnTopOfAllForms && !TopMostsNormalized();
    // In Qt, changing window flags hides a visible widget, so it is shown again; the flags are
    // touched only when the hint must change.
    if (bool(m_floatParent->windowFlags() & Qt::WindowStaysOnTopHint) != topMost) {
        const bool shown = m_floatParent->isVisible();
        m_floatParent->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
        if (shown)
            m_floatParent->show();
    }
    // ShouldShow must be set before ApplyShowing reads it.
    m_floatParent->ShouldShow = ShouldBeShown(applicationActive);
    m_floatParent->ApplyShowing();
}

void TCustomToolWindowX::BeginUpdate()
{
    // Calls nest, and any arranging asked for meanwhile waits.
    ++m_updateCount;
}

void TCustomToolWindowX::EndUpdate()
{
    // Only the outermost EndUpdate arranges, and only if something asked for it; an EndUpdate
    // without a BeginUpdate is ignored.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_arrangeNeeded)
        ArrangeControls();
}

void TCustomToolWindowX::ArrangeControls()
{
    CustomArrangeControls(GetDockTypeOf(DockedTo()), DockedTo(), true);
}

int TCustomToolWindowX::GetDockRowSize()
{
    int size = 0;
    // Docked, the size is the dock's size for the bar's row; floating, GetBarSize fills it for
    // dtNotDocked.
    if (TDockX* dock = DockedTo())
        size = dock->GetRowSize(m_dockRow, this);
    else
        GetBarSize(size, dtNotDocked);
    return size;
}

void TCustomToolWindowX::CustomArrangeControls(TDockType previousDockType, TDockX* dockingTo, bool resize)
{
    if (m_updateCount > 0 || m_destroying || !parentWidget()) {
        // The arrangement is owed, and EndUpdate or the next call does it.
        m_arrangeNeeded = true;
        return;
    }
    m_arrangeNeeded = false;
    // OrderControls returns the client size that the sizing below starts from.
    QSize client = OrderControls(true, previousDockType, dockingTo);
    if (!resize)
        return;
    TDockX* dock = DockedTo();
    if (dock) {
        const int row = GetDockRowSize();
        const QMargins nc = NonClient();
        // Across the dock the thickness is at least the row size, so bars in one row line up.
        // FullSize stretches the bar along the dock's client area minus its own margins; e.g. on a
        // dock that is not left/right, 800 − 11 − 2 = 787 with a 9-pixel handle on the left.
        if (GetDockTypeOf(dock) == dtLeftRight) {
            client.setWidth(std::max(client.width(), row));
            if (m_fullSize)
                client.setHeight(dock->ClientRect().height() - nc.top() - nc.bottom());
        } else {
            client.setHeight(std::max(client.height(), row));
            if (m_fullSize)
                client.setWidth(dock->ClientRect().width() - nc.left() - nc.right());
        }
    }
    // Floating, the window is wide enough for its whole caption beside the close box, however
    // narrow it was docked.
    if (!dock && m_floatParent && m_showCaption) {
        // Example: caption text of 120 pixels and a small caption height of 16 give a width of at
        // least 120 + 4 + 15 = 139.
        const int close = m_closeButton ? GetSmallCaptionHeight() - 1 : 0;
        client.setWidth(std::max(
            client.width(), QFontMetrics(SmallCaptionFont(font())).horizontalAdvance(m_caption) + 4 + close));
    }
    const QMargins nc = NonClient();
    // Negative client sizes count as zero before the margins go on.
    const QSize wanted(std::max(client.width(), 0) + nc.left() + nc.right(),
                       std::max(client.height(), 0) + nc.top() + nc.bottom());
    // Set quietly so that SizeChanging does not fire for the bar's own arranging; then the dock
    // re-lays its rows for the new size.
    if (wanted != size()) {
        ++m_disableSizeChanging;
        SetBoundsQuiet(QRect(pos(), wanted));
        --m_disableSizeChanging;
        if (dock)
            dock->ArrangeToolbars();
    }
}

void TCustomToolWindowX::SetBoundsQuiet(const QRect& r)
{
    ++m_disableSizeChanging;
    SetBounds(r);
    --m_disableSizeChanging;
}

void TCustomToolWindowX::SetBounds(const QRect& r)
{
    // SizeChanging fires only for a real size change made outside quiet sections and dock
    // switches.
    if (r.size() != size() && m_disableSizeChanging == 0)
        SizeChanging(r.width(), r.height());
    if (m_floatParent && !m_docked) {
        // Floating: the window fills its floating parent, which sits at the floating position.
        m_floatParent->setGeometry(QRect(m_floatingPosition, r.size()));
        QWidget::setGeometry(QRect(QPoint(0, 0), r.size()));
    } else {
        QWidget::setGeometry(r);
    }
    update();
}

int TCustomToolWindowX::DragHandleSize() const
{
    const TDockX* dock = DockedTo();
    // No handle while floating or when the dock forbids dragging; a docked close box needs 14
    // pixels.
    if (!dock || !dock->AllowDrag())
        return 0;
    if (m_closeButtonWhenDocked)
        return 14;
    static const int sizes[3] = {9, 0, 6};
    return sizes[m_dragHandleStyle];
}

QMargins TCustomToolWindowX::NonClientFor(const TDockX* dock) const
{
    // The dock is a parameter, not DockedTo(), so the margins can be worked out for any dock.
    // Docked: a 2-pixel ring, with the drag handle added on top for left/right docks and on the
    // left otherwise. Floating: the frame on each side, plus the caption height on top.
    if (dock) {
        QMargins m(2, 2, 2, 2);
        if (dock->AllowDrag()) {
            const int handle = m_closeButtonWhenDocked ? 14
                                                       : (m_dragHandleStyle == dhDouble   ? 9
                                                          : m_dragHandleStyle == dhSingle ? 6
                                                                                          : 0);
            if (GetDockTypeOf(dock) == dtLeftRight)
                m.setTop(m.top() + handle);
            else
                m.setLeft(m.left() + handle);
        }
        return m;
    }
    const int f = FloatingFrameSize(m_resizable);
    return QMargins(f, f + (m_showCaption ? GetSmallCaptionHeight() : 0), f, f);
}

QRect TCustomToolWindowX::CaptionRect() const
{
    // One pixel shorter than the small caption, since the row below it is FloatingPaint's
    // separator line; the close box square is cut from the right.
    if (m_docked || !m_showCaption)
        return QRect();
    const int f = FloatingFrameSize(m_resizable);
    QRect r(f, f, width() - 2 * f, GetSmallCaptionHeight() - 1);
    if (m_closeButton)
        r.setRight(r.right() - (GetSmallCaptionHeight() - 1));
    return r;
}

QRect TCustomToolWindowX::CloseButtonRect() const
{
    if (m_docked) {
        // Docked, the square's side is the handle size minus 3, e.g. 11 for the 14-pixel handle;
        // it sits at the top right for left/right docks and the top left otherwise.
        if (!m_closeButtonWhenDocked || DragHandleSize() == 0)
            return QRect();
        const int side = DragHandleSize() - 3;
        if (GetDockTypeOf(DockedTo()) == dtLeftRight)
            return QRect(ClientRect().width() + 2 - side, 3, side, side);
        return QRect(3, 2, side, side);
    }
    // Floating, the close box needs both the close button and the caption; its side is the caption
    // height minus one, at the top right inside the frame.
    if (!m_closeButton || !m_showCaption)
        return QRect();
    const int f = FloatingFrameSize(m_resizable);
    const int side = GetSmallCaptionHeight() - 1;
    return QRect(width() - f - side, f, side, side);
}

int TCustomToolWindowX::SizeHandleAt(const QPoint& p) const
{
    if (m_docked || !m_resizable)
        return -1;
    TToolWindowParams params;
    GetParams(params);
    // Always the resizable frame size, since only a resizable bar gets this far.
    const int f = FloatingFrameSize(true);
    const int corner = GetSmallCaptionHeight() - 1 + f;
    const int w = width(), h = height();
    const bool left = p.x() < f, right = p.x() >= w - f - 1, top = p.y() < f, bottom = p.y() >= h - f - 1;
    // With eight handles, an edge hit within corner pixels of a corner counts as that corner.
    // Example: f 4 and caption 16 give corner 19; on a 200x100 bar, (1,50) is twshLeft, (1,10) is
    // twshTopLeft and (190,98) is twshBottomRight.
    if (params.ResizeEightCorner) {
        if (left || right) {
            if (p.y() < corner)
                return left ? twshTopLeft : twshTopRight;
            if (p.y() >= h - corner)
                return left ? twshBottomLeft : twshBottomRight;
            return left ? twshLeft : twshRight;
        }
        if (top || bottom) {
            if (p.x() < corner)
                return top ? twshTopLeft : twshBottomLeft;
            if (p.x() >= w - corner)
                return top ? twshTopRight : twshBottomRight;
            return top ? twshTop : twshBottom;
        }
        return -1;
    }
    // With four handles only, a corner point counts as top or bottom before left or right.
    if (top)
        return twshTop;
    if (bottom)
        return twshBottom;
    if (left)
        return twshLeft;
    if (right)
        return twshRight;
    return -1;
}

void TCustomToolWindowX::FrameChanged()
{
    // The margins change with these settings, so the bar re-sizes, its dock re-arranges its rows
    // and the bar repaints.
    ArrangeControls();
    if (DockedTo())
        DockedTo()->ArrangeToolbars();
    update();
}

void TCustomToolWindowX::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintNonClient(p);
}

void TCustomToolWindowX::PaintNonClient(QPainter& p)
{
    // The client area is filled first in the bar's colour; the frame paint then draws around it.
    p.fillRect(ClientRect(), ColorToQColor(m_color));
    if (m_docked)
        DockedPaint(p);
    else
        FloatingPaint(p);
}

void TCustomToolWindowX::DockedPaint(QPainter& p)
{
    TRect r(0, 0, width(), height());
    // bsSingle draws a raised inner edge and BF_ADJUST shrinks r past it; any other style takes a
    // one-pixel ring in the bar's colour instead.
    if (m_borderStyle == bsSingle)
        DrawEdge(p, r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    else {
        FrameRectIn(p, r, m_color);
        InflateRect(r, -1, -1);
    }
    const QRect client = ClientRect();
    TDockX* dock = DockedTo();
    if (dock && dock->UsingBackground() && dock->BackgroundOnToolbars()) {
        // The dock's tiles show through the ring, the handle and the client area alike.
        dock->DrawBackground(p, QRect(r.Left, r.Top, r.Width(), r.Height()), QRect(),
                             dock->BackgroundRectFor(this));
    } else {
        FrameRectIn(p, r, m_color);
        // The rest of the frame: the handle's room.
        const QRegion frame = QRegion(QRect(2, 2, width() - 4, height() - 4)) - QRegion(client);
        for (const QRect& part : frame)
            p.fillRect(part, ColorToQColor(m_color));
    }

    if (!dock || !dock->AllowDrag())
        return;
    const bool leftRight = GetDockTypeOf(dock) == dtLeftRight;
    const int handle = DragHandleSize();
    // Double gives two grooves, single one and none zero; each groove is 3 pixels thick and starts
    // 3 pixels after the one before.
    const int bars = m_dragHandleStyle == dhDouble ? 2 : m_dragHandleStyle == dhSingle ? 1 : 0;
    static const int startPlain[3] = {2, 0, 1}, startClose[3] = {3, 0, 5};
    const int start = 2 + (m_closeButtonWhenDocked ? startClose : startPlain)[m_dragHandleStyle];
    const int length = leftRight ? client.width() : client.height();
    for (int i = 0; i < bars; ++i) {
        const int across = start + 3 * i;
        int from = 2, to = length + 2;
        // A docked close box shortens the grooves to leave its square free: the end moves in by
        // handle − 2 on left/right docks, and otherwise the start moves to the handle size, e.g.
        // from 14 for a 14-pixel handle.
        if (m_closeButtonWhenDocked) {
            if (leftRight)
                to -= handle - 2;
            else
                from = handle;
        }
        // A bar too short for a groove beside the close box draws none.
        if (to <= from)
            continue;
        TRect bar = leftRight ? TRect(from, across, to, across + 3) : TRect(across, from, across + 3, to);
        const TRect whole = bar;
        DrawEdge(p, bar, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        const QColor hi = ColorToQColor(clBtnHighlight);
        if (leftRight)
            p.fillRect(QRect(client.width() + 1, whole.Top, 1, 1), hi);
        else
            p.fillRect(QRect(whole.Left, whole.Bottom - 1, 1, 1), hi);
    }
    const QRect close = CloseButtonRect();
    if (!close.isEmpty())
        DrawCaptionCloseButton(p, TRect(close.left(), close.top(), close.right() + 1, close.bottom() + 1),
                               m_closePressed);
}

void TCustomToolWindowX::FloatingPaint(QPainter& p)
{
    const int f = FloatingFrameSize(m_resizable);
    TRect r(0, 0, width(), height());
    DrawEdge(p, r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // Everything between the raised edge and the client area is button face.
    const QRegion band = QRegion(QRect(r.Left, r.Top, r.Width(), r.Height())) - QRegion(ClientRect());
    for (const QRect& part : band)
        p.fillRect(part, ColorToQColor(clBtnFace));
    if (!m_showCaption)
        return;
    // The same as m_hideWhenInactive || ApplicationIsActive(), so a bar that hides when inactive
    // is always drawn with the active colours.
    const bool active = !(!m_hideWhenInactive && !ApplicationIsActive());
    const QColor captionColor = ColorToQColor(active ? clActiveCaption : clInactiveCaption);
    const QRect caption(f, f, width() - 2 * f, GetSmallCaptionHeight() - 1);
    p.fillRect(caption, captionColor);
    p.setFont(SmallCaptionFont(p.font()));
    p.setPen(ColorToQColor(active ? clCaptionText : clInactiveCaptionText));
    // The text is elided at the right to fit the caption, 2 pixels in from each side and clear of
    // the close box.
    const QRect textRect = CaptionRect().adjusted(2, 0, -2, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               p.fontMetrics().elidedText(m_caption, Qt::ElideRight, textRect.width()));
    p.fillRect(QRect(f, f + GetSmallCaptionHeight() - 1, width() - 2 * f, 1), ColorToQColor(clBtnFace));
    const QRect close = CloseButtonRect();
    if (!close.isEmpty()) {
        // The close glyph is drawn one pixel in, and the ring around it takes the caption colour.
        DrawCaptionCloseButton(p, TRect(close.left() + 1, close.top() + 1, close.right(), close.bottom()),
                               m_closePressed);
        FrameRectIn(p, TRect(close.left(), close.top(), close.right() + 1, close.bottom() + 1),
                    active ? clActiveCaption : clInactiveCaption);
    }
}

void TCustomToolWindowX::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The close button and the sizing frame are the frame's own: no mouse events there.
    const bool onClose = CloseButtonRect().contains(p);
    const int handle = m_docked ? -1 : SizeHandleAt(p);
    QPointer<TCustomToolWindowX> self(this);
    // OnMouseDown fires only away from the close box and the sizing frame, with coordinates
    // relative to the client area; a handler that frees the bar ends the press.
    if (!onClose && handle < 0) {
        FireBarMouse(OnMouseDown, this, event, ClientRect().topLeft());
        if (!self)
            return;
    }
    // Other buttons, after OnMouseDown, reach only the default handler.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (onClose) {
        // The press only starts tracking the close box; the release decides.
        m_closeTracking = true;
        m_closePressed = true;
        update();
        return;
    }
    if (!m_docked) {
        // A floating window never takes the focus; its form comes to the front instead.
        if (ActivateParent && m_floatingMode == fmOnTopOfParentForm && m_floatParent && m_floatParent->ParentForm()) {
            m_floatParent->ParentForm()->window()->raise();
            m_floatParent->ParentForm()->window()->activateWindow();
        }
        // A press on the frame starts sizing instead of moving.
        if (handle >= 0) {
            BeginSizing(TToolWindowSizeHandle(handle), event->globalPosition().toPoint());
            return;
        }
    } else if (!DockedTo()->AllowDrag()) {
        // A bar docked where dragging is forbidden does nothing more.
        return;
    }
    BeginMoving(event->globalPosition().toPoint());
    // The loop took the button's release.
    if (self && OnMouseUp)
        OnMouseUp(this, Qt::LeftButton, Qt::NoModifier, -1, -1);
}

void TCustomToolWindowX::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // OnMouseMove is held back while the close box is being tracked.
    if (OnMouseMove && !m_closeTracking) {
        QPointer<TCustomToolWindowX> self(this);
        FireBarMouseMove(OnMouseMove, this, event, ClientRect().topLeft());
        if (!self)
            return;
    }
    if (m_closeTracking) {
        const bool in = CloseButtonRect().contains(p);
        if (in != m_closePressed) {
            m_closePressed = in;
            update();
        }
        return;
    }
    if (!m_docked && !(event->buttons() & Qt::LeftButton)) {
        // Indexed by SizeHandleAt's result; the cursor changes only on a floating bar with no left
        // button down.
        static const Qt::CursorShape shapes[8] = {Qt::SizeHorCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,
                                                  Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
                                                  Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
        const int handle = SizeHandleAt(p);
        if (handle >= 0)
            setCursor(shapes[handle]);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void TCustomToolWindowX::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_closeTracking && event->button() == Qt::LeftButton) {
        m_closeTracking = false;
        // Only a release over the box after a press there closes the bar; a release outside
        // cancels, and neither fires OnMouseUp.
        const bool pressed = m_closePressed && CloseButtonRect().contains(event->position().toPoint());
        m_closePressed = false;
        update();
        if (pressed)
            CloseByUser();
        return;
    }
    FireBarMouse(OnMouseUp, this, event, ClientRect().topLeft());
    QWidget::mouseReleaseEvent(event);
}

void TCustomToolWindowX::CloseByUser()
{
    // The bar closes unless OnCloseQuery clears canClose; hide() runs event()'s visibility
    // handling, OnVisibleChanged included, before OnClose.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose)
        return;
    hide();
    if (OnClose)
        OnClose(this);
}

void TCustomToolWindowX::contextMenuEvent(QContextMenuEvent* event)
{
    ShowBarPopupMenu(m_popupMenu, event);
}

bool TCustomToolWindowX::AcceptsDrag(QDropEvent* event)
{
    if (!OnDragOver)
        return false;
    // Without OnDragOver every drag is refused; with it, a drag is accepted unless the handler
    // clears accept. The coordinates are relative to the client area.
    bool accept = true;
    const QPoint p = event->position().toPoint() - ClientRect().topLeft();
    OnDragOver(this, event->source(), event->mimeData(), p.x(), p.y(), accept);
    return accept;
}

void TCustomToolWindowX::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCustomToolWindowX::dragMoveEvent(QDragMoveEvent* event)
{
    if (AcceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCustomToolWindowX::dropEvent(QDropEvent* event)
{
    if (!OnDragDrop) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint() - ClientRect().topLeft();
    // The drop is accepted before OnDragDrop runs.
    event->acceptProposedAction();
    OnDragDrop(this, event->source(), event->mimeData(), p.x(), p.y());
}

void TCustomToolWindowX::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Double clicks on the close box or the sizing frame are dropped entirely.
    if (CloseButtonRect().contains(p) || (!m_docked && SizeHandleAt(p) >= 0))
        return;
    // The second press of a double click is a press too.
    QPointer<TCustomToolWindowX> self(this);
    FireBarMouse(OnMouseDown, this, event, ClientRect().topLeft());
    if (!self || event->button() != Qt::LeftButton)
        return;
    // Only a left double click on a draggable bar toggles it.
    if (m_docked && !DockedTo()->AllowDrag())
        return;
    DoubleClickToggle();
}

void TCustomToolWindowX::DoubleClickToggle()
{
    if (m_docked) {
        // Going from docked to floating needs DockMode dmCanFloat.
        if (DockMode != dmCanFloat)
            return;
        const bool placed = m_floatingPositionSet;
        // Taken while the window is still docked, before the docks give up its room.
        const QRect room = placed ? QRect() : RoomBesideDocks();
        SetParent(ValidToolWindowParentForm(this));
        // A bar that floated before goes back to its floating position, kept on screen;
        // PlaceFirstFloat places a first float.
        if (placed)
            MoveOnScreen(false);
        else
            PlaceFirstFloat(room);
    } else if (m_lastDock) {
        SetParent(m_lastDock);
    } else if (m_defaultDock) {
        m_dockRow = 0;
        m_dockPos = -8;
        SetParent(m_defaultDock);
    }
}

QRect TCustomToolWindowX::RoomBesideDocks() const
{
    const TDockX* dock = DockedTo();
    const QWidget* holder = dock ? dock->parentWidget() : nullptr;
    if (!holder)
        return QRect();
    // The room is the global rect of the dock's parent widget minus each visible sibling dock at
    // its side. Example: a holder at 100,100 sized 800x600, with a 30-pixel top dock and a
    // 40-pixel left dock, leaves 140,130 to 899,699.
    QRect room(holder->mapToGlobal(QPoint(0, 0)), holder->size());
    for (const TDockX* d : holder->findChildren<TDockX*>(Qt::FindDirectChildrenOnly)) {
        if (d->isHidden())
            continue;
        const QRect r(d->mapToGlobal(QPoint(0, 0)), d->size());
        switch (d->Position()) {
        case dpTop: room.setTop(std::max(room.top(), r.bottom() + 1)); break;
        case dpBottom: room.setBottom(std::min(room.bottom(), r.top() - 1)); break;
        case dpLeft: room.setLeft(std::max(room.left(), r.right() + 1)); break;
        case dpRight: room.setRight(std::min(room.right(), r.left() - 1)); break;
        }
    }
    return room;
}

void TCustomToolWindowX::PlaceFirstFloat(const QRect& room)
{
    // The screen's corner would put the window over the form's menu and bars: it goes to the
    // top left of the room the docks leave, the form's own area, where it fits there.
    QRect work = GetRectOfMonitorContaining(room.isValid() ? room : QRect(m_floatingPosition, size()));
    QPoint start = m_floatingPosition;
    // Starts at the room's top left on that monitor; the bar is kept inside the room only when it
    // fits there, and otherwise anywhere on the monitor.
    if (const QRect inside = room.intersected(work); inside.isValid()) {
        start = inside.topLeft();
        if (inside.width() >= width() && inside.height() >= height())
            work = inside;
    }
    // The rects of the other visible floating bars go to UncoveredPlaceFor along with the wanted
    // point and the work area.
    std::vector<QRect> taken;
    for (const TCustomToolWindowX* w : FloatingList())
        if (w != this && !w->m_docked && !w->isHidden())
            taken.push_back(QRect(w->m_floatingPosition, w->size()));
    // std::max keeps the upper bound at or above the lower one, as std::clamp needs, so a bar
    // larger than the area goes to its left or top edge.
    const QPoint wanted(
        std::clamp(start.x(), work.left(), std::max(work.left(), work.right() + 1 - width())),
        std::clamp(start.y(), work.top(), std::max(work.top(), work.bottom() + 1 - height())));
    SetFloatingPosition(UncoveredPlaceFor(wanted, size(), work, taken));
}

bool TCustomToolWindowX::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // Skipped during SetParent's switch and during teardown, so the switch's own hide and show
        // fire no OnVisibleChanged.
        if (m_hidden == 0 && !m_destroying) {
            if (TDockX* dock = DockedTo())
                dock->UpdateVisibleList();
            UpdateVisibility();
            if (OnVisibleChanged)
                OnVisibleChanged(this);
        }
        break;
    case QEvent::Move:
        // The dock's tiles line up with the form, not with the bar.
        if (TDockX* dock = DockedTo(); dock && dock->UsingBackground())
            update();
        if (OnMove && !m_destroying)
            OnMove(this);
        break;
    case QEvent::Resize:
        if (OnResize && !m_destroying)
            OnResize(this);
        break;
    default: break;
    }
    // Every event still reaches QWidget.
    return QWidget::event(event);
}
