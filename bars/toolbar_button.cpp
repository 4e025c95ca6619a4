/*
 * Draws a toolbar button and runs its hover, press, group and drop-down behaviour. Mouse events
 * move m_state between up, hot, down, exclusive and disabled, and Click turns a press into a group
 * toggle, a drop-down menu, or the OnClick or action handler. One shared timer and hook proc,
 * bound to whichever button is hot (g_mouseInControl), notice when the cursor leaves without a
 * leave event. Buttons under one parent with the same nonzero GroupIndex act as a radio group
 * through UpdateExclusive. An action link mirrors an action's values onto the button, and an event
 * filter on the top-level window turns Enter, Escape and the caption's mnemonic into clicks; since
 * handlers may delete the button, code after a callback first checks the shared m_alive flag.
 */
#include "bars/toolbar_button.h"

#include "bars/dock_bar_common.h"
#include "bars/image_list.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

// Shared by every button. When true, Click draws a clicked button down until its handler has run;
// when false, a button drawn down is put back up before the handler runs, except when a menu pops
// up.
bool TToolbarButtonX::ButtonsStayDown = true;

namespace {

// The one button drawn hot at a time; being a QPointer, it reads null once that button is
// destroyed.
QPointer<TToolbarButtonX> g_mouseInControl;
// Created by the first button and deleted with the last, as counted by g_buttonCount. While
// running, it checks every 125 ms whether the hot button is still under the cursor.
QTimer* g_mouseTimer = nullptr;
int g_buttonCount = 0;

// The control under the cursor, windowless ones included.
QWidget* ControlUnderCursor()
{
    return QApplication::widgetAt(QCursor::pos());
}

// Installed by every button, but it only acts on the hot button. An activate-app notice with
// wParam 0 ends the hot look unless ShowBorderWhenInactive is set. After any mouse move, a hot
// button that is no longer under the cursor ends its hot look.
void ButtonHookProc(THookProcCode code, QWidget*, uintptr_t wParam, intptr_t)
{
    TToolbarButtonX* hot = g_mouseInControl;
    if (!hot)
        return;
    if (code == hpSendActivateApp) {
        if (wParam == 0 && !hot->ShowBorderWhenInactive)
            hot->MouseLeft();
    } else if (code == hpPostMouseMove) {
        if (ControlUnderCursor() != hot)
            hot->MouseLeft();
    }
}

} // namespace

// Null when no button is hot.
TToolbarButtonX* TToolbarButtonX::ButtonMouseInControl()
{
    return g_mouseInControl;
}

// m_alive is copied by methods that call out to handlers; the destructor sets it false so those
// methods stop before touching a freed button. Mouse tracking delivers moves without a pressed
// button, which mouseMoveEvent needs in order to call BecomeHot.
TToolbarButtonX::TToolbarButtonX(QWidget* parent) : QWidget(parent), m_alive(std::make_shared<bool>(true))
{
    resize(23, 22);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_glyph.OnChange = [this] { Redraw(true); };
    // Only the first live button creates the shared timer.
    if (g_buttonCount++ == 0) {
        g_mouseTimer = new QTimer;
        g_mouseTimer->setInterval(125);
    }
    InstallHookProc(ButtonHookProc, HookCode(hpSendActivateApp) | HookCode(hpPostMouseMove), false);
}

// The alive flag is cleared first. Then the window filter and action link go, so that neither
// reaches this button again, and the hot role and timer connection are released before the last
// button frees the timer.
TToolbarButtonX::~TToolbarButtonX()
{
    *m_alive = false;
    if (m_keyWindow)
        m_keyWindow->removeEventFilter(this);
    m_actionLink.reset();
    RemoveButtonMouseTimer();
    UninstallHookProc(ButtonHookProc);
    if (--g_buttonCount == 0) {
        delete g_mouseTimer;
        g_mouseTimer = nullptr;
    }
}

QString TToolbarButtonX::Version() const
{
    return QString::fromLatin1("DockBars version 1.78");
}

void TToolbarButtonX::SetAlignment(TAlignment value)
{
    if (value != m_alignment) {
        m_alignment = value;
        Redraw(true);
    }
}

void TToolbarButtonX::SetAllowAllUp(bool value)
{
    // UpdateExclusive copies m_allowAllUp to every member of the group, so the whole group ends up
    // with the last value set on any member.
    if (value != m_allowAllUp) {
        m_allowAllUp = value;
        UpdateExclusive();
    }
}

void TToolbarButtonX::SetCaption(const QString& caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        UpdateAccelerator();
        Redraw(true);
    }
}

void TToolbarButtonX::UpdateAccelerator()
{
    // Alt and the letter comes before the focused control, which would take it as text: a
    // shortcut of the button's window. The letter alone comes through the window's keys.
    const QKeySequence mnemonic = QKeySequence::mnemonic(m_caption);
    // A caption with no mnemonic has no shortcut. Otherwise one QShortcut is made once and only
    // given a new key on later captions.
    if (mnemonic.isEmpty()) {
        delete m_accelerator;
        m_accelerator = nullptr;
        return;
    }
    if (!m_accelerator) {
        m_accelerator = new QShortcut(this);
        m_accelerator->setContext(Qt::WindowShortcut);
        // A glyph-only button shows no caption, so its mnemonic does nothing. An ambiguous
        // activation, where another shortcut in the window has the same key, clicks as well.
        const auto activated = [this] {
            if (TakesKeys() && m_displayMode != dmGlyphOnly)
                Click();
        };
        connect(m_accelerator, &QShortcut::activated, this, activated);
        connect(m_accelerator, &QShortcut::activatedAmbiguously, this, activated);
    }
    m_accelerator->setKey(mnemonic);
}

void TToolbarButtonX::SetColor(TColor color)
{
    if (color != m_color) {
        m_color = color;
        Redraw(true);
    }
}

void TToolbarButtonX::SetDisplayMode(TButtonDisplayMode mode)
{
    if (mode != m_displayMode) {
        m_displayMode = mode;
        Redraw(true);
    }
}

void TToolbarButtonX::SetDropdownAlways(bool value)
{
    // Repaints only when the answer of UsesDropdown changes and there is an arrow or combo part to
    // draw or remove.
    const bool before = UsesDropdown();
    m_dropdownAlways = value;
    if (before != UsesDropdown() && (m_dropdownArrow || m_dropdownCombo))
        Redraw(true);
}

void TToolbarButtonX::SetDropdownArrow(bool value)
{
    if (value != m_dropdownArrow) {
        m_dropdownArrow = value;
        Redraw(true);
    }
}

void TToolbarButtonX::SetDropdownArrowWidth(int value)
{
    // The width is never below 7. In combo mode the arrow part sits beside the face, so the button
    // changes size by the difference: going from 9 to 12 widens it by 3. The width is never below
    // 1.
    value = std::max(value, 7);
    if (value == m_dropdownArrowWidth)
        return;
    const int diff = value - m_dropdownArrowWidth;
    m_dropdownArrowWidth = value;
    if (m_dropdownCombo)
        resize(std::max(width() + diff, 1), height());
    Redraw(true);
}

void TToolbarButtonX::SetDropdownCombo(bool value)
{
    if (value == m_dropdownCombo)
        return;
    m_dropdownCombo = value;
    // Combo mode adds the arrow part plus a 2-pixel gap on the right: with an arrow width of 9,
    // the button grows or shrinks by 11.
    const int extra = m_dropdownArrowWidth + 2;
    resize(std::max(value ? width() + extra : width() - extra, 1), height());
    Redraw(true);
}

void TToolbarButtonX::SetDropdownMenu(QMenu* menu)
{
    const bool before = UsesDropdown();
    m_dropdownMenu = menu;
    if (before != UsesDropdown() && (m_dropdownArrow || m_dropdownCombo))
        Redraw(true);
}

void TToolbarButtonX::SetFlat(bool value)
{
    if (value != m_flat) {
        m_flat = value;
        // The widget is drawn non-opaque only when it is flat and not opaque. In that case
        // paintEvent paints straight onto the widget and lets the parent show through; in every
        // other case it fills the whole rectangle from a buffer.
        setAttribute(Qt::WA_OpaquePaintEvent, !(m_flat && !m_opaque));
        Redraw(true);
    }
}

void TToolbarButtonX::SetGroupIndex(int value)
{
    if (value != m_groupIndex) {
        m_groupIndex = value;
        UpdateExclusive();
    }
}

void TToolbarButtonX::SetHighlightWhenDown(bool value)
{
    if (value != m_highlightWhenDown) {
        m_highlightWhenDown = value;
        // The highlight only changes a pressed button, so an up button needs no repaint.
        if (m_down)
            Redraw(true);
    }
}

void TToolbarButtonX::SetImages(TCustomImageList* list)
{
    if (list == Images())
        return;
    // Both old connections are dropped before the list changes, so a list left behind can no
    // longer reset or repaint this button.
    QObject::disconnect(m_imagesGone);
    QObject::disconnect(m_imagesChanged);
    m_glyph.SetImageList(list);
    // Only a TImageList is watched. When it is destroyed the button lets go of it; when it
    // changes, the kept glyph is redrawn.
    if (auto* owned = dynamic_cast<TImageList*>(list)) {
        m_imagesGone = connect(owned, &QObject::destroyed, this, [this] { SetImages(nullptr); });
        // The drawn picture is kept: a changed image list makes it be drawn again.
        m_imagesChanged = connect(owned, &TImageList::Change, this, [this] {
            m_glyph.Invalidate();
            Redraw(true);
        });
    }
}

void TToolbarButtonX::SetLayout(TButtonLayout layout)
{
    if (layout != m_layout) {
        m_layout = layout;
        Redraw(true);
    }
}

void TToolbarButtonX::SetMargin(int margin)
{
    // Values below -1 are ignored.
    if (margin != m_margin && margin >= -1) {
        m_margin = margin;
        Redraw(true);
    }
}

void TToolbarButtonX::SetNoBorder(bool value)
{
    if (value != m_noBorder) {
        m_noBorder = value;
        update();
    }
}

void TToolbarButtonX::SetOpaque(bool value)
{
    if (value != m_opaque) {
        m_opaque = value;
        setAttribute(Qt::WA_OpaquePaintEvent, !(m_flat && !m_opaque));
        update();
    }
}

void TToolbarButtonX::SetSpacing(int spacing)
{
    if (spacing != m_spacing) {
        m_spacing = spacing;
        Redraw(true);
    }
}

void TToolbarButtonX::SetWordWrap(bool value)
{
    if (value != m_wordWrap) {
        m_wordWrap = value;
        Redraw(true);
    }
}

void TToolbarButtonX::SetDown(bool value)
{
    // Only group members (nonzero GroupIndex) stay down; for index 0, every request becomes up.
    if (m_groupIndex == 0)
        value = false;
    if (value == m_down)
        return;
    // A pressed member is raised only by another member going down.
    if (m_down && !m_allowAllUp)
        return;
    m_down = value;
    // A disabled button keeps the disabled look even when it is down.
    m_state = !isEnabled() ? bsDisabled : value ? bsExclusive : bsUp;
    Redraw(true);
    // Going down releases whichever other group member was down.
    if (value)
        UpdateExclusive();
}

// Members are the siblings under the same parent with the same GroupIndex, so buttons with equal
// indexes under different parents are not grouped. Another member that is down is raised by
// setting its fields directly, because its SetDown would refuse while AllowAllUp is false.
void TToolbarButtonX::UpdateExclusive()
{
    if (m_groupIndex == 0 || !parentWidget())
        return;
    for (QObject* o : parentWidget()->children()) {
        auto* other = qobject_cast<TToolbarButtonX*>(o);
        if (!other || other == this || other->m_groupIndex != m_groupIndex)
            continue;
        other->m_allowAllUp = m_allowAllUp;
        if (m_down && other->m_down) {
            other->m_down = false;
            other->m_state = other->isEnabled() ? bsUp : bsDisabled;
            other->Redraw(true);
        }
    }
}

// The argument is ignored: every repaint goes through update, so repaints are queued and merged.
void TToolbarButtonX::Redraw(bool)
{
    update();
}

bool TToolbarButtonX::PointInButton(int x, int y) const
{
    // The combo arrow part is not counted as the button. With width 40 and arrow width 9, right is
    // 40 - 11 = 29, so x from 0 to 28 is inside.
    const int right = (m_dropdownCombo && UsesDropdown()) ? width() - (m_dropdownArrowWidth + 2) : width();
    return x >= 0 && y >= 0 && y < height() && x < right;
}

void TToolbarButtonX::MouseEntered()
{
    // Runs once per entry. A pressed or exclusive state is kept, and only bsUp turns into the hot
    // state.
    if (!isEnabled() || m_mouseInControl)
        return;
    m_mouseInControl = true;
    if (m_state == bsUp)
        m_state = bsMouseIn;
    if (m_flat || NumGlyphs() >= 5)
        Redraw(m_down || NumGlyphs() >= 5);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TToolbarButtonX::MouseLeft()
{
    // Nothing happens while the mouse is held on the button, so dragging out keeps the press
    // going. Callers that end a press clear m_mouseIsDown first.
    if (!isEnabled() || !m_mouseInControl || m_mouseIsDown)
        return;
    m_mouseInControl = false;
    RemoveButtonMouseTimer();
    const TButtonStateX old = m_state;
    // A bsDown state is put back as well, except during Click, which restores the state itself
    // afterwards.
    if (m_state == bsMouseIn || (m_state == bsDown && !m_inClick))
        m_state = (m_down && m_groupIndex != 0) ? bsExclusive : bsUp;
    if (m_flat || NumGlyphs() >= 5 || ((old == bsMouseIn) != (old != m_state)))
        Redraw(true);
    if (OnMouseExit)
        OnMouseExit(this);
}

void TToolbarButtonX::RemoveButtonMouseTimer()
{
    if (g_mouseInControl == this) {
        if (g_mouseTimer) {
            g_mouseTimer->stop();
            // Disconnecting drops the timeout lambda that holds this button.
            g_mouseTimer->disconnect();
        }
        g_mouseInControl = nullptr;
    }
}

void TToolbarButtonX::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    BecomeHot();
}

void TToolbarButtonX::BecomeHot()
{
    // There is only one hot button: the previous one is told it was left before this one can take
    // over.
    if (g_mouseInControl == this)
        return;
    if (g_mouseInControl)
        g_mouseInControl->MouseLeft();
    // An inactive program shows no hot border unless the button asks to.
    if (!ShowBorderWhenInactive && !ApplicationIsActive())
        return;
    g_mouseInControl = this;
    if (g_mouseTimer) {
        g_mouseTimer->disconnect();
        // The shared timer's single connection is rebound to check this button from now on.
        QObject::connect(g_mouseTimer, &QTimer::timeout, this, [this] {
            if (ControlUnderCursor() != this)
                MouseLeft();
        });
        g_mouseTimer->start();
    }
    MouseEntered();
}

void TToolbarButtonX::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    MouseLeft();
}

// Presses with other buttons only make the button hot. A left press either opens the drop-down at
// once or, for a plain button, waits for the release to click; a repeating button instead clicks
// on the press and then on a timer.
void TToolbarButtonX::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    if (m_swallowPress) {
        // The press that closed this button's own menu.
        m_swallowPress = false;
        return;
    }
    const int x = int(event->position().x());
    if (event->button() != Qt::LeftButton) {
        MouseEntered();
        return;
    }
    MouseEntered();
    // The press opens the menu when the whole button is a drop-down, or, in combo mode, when it
    // lands on the arrow part: with width 40 and arrow width 9, that means x >= 29.
    m_menuIsDown = UsesDropdown() && (!m_dropdownCombo || x >= width() - (m_dropdownArrowWidth + 2));
    // An up button is drawn pressed. A button already down only gets a repaint if it may be
    // raised; its state does not change.
    if (!m_down) {
        m_state = bsDown;
        Redraw(true);
    } else if (m_allowAllUp) {
        Redraw(true);
    }
    // A menu press is finished within Click, so the release that follows finds no held press and
    // does nothing.
    if (!m_menuIsDown)
        m_mouseIsDown = true;
    // Click may run handlers that free this button, so the copy of the flag is checked before
    // fields are touched again.
    const std::shared_ptr<bool> alive = m_alive;
    if (m_menuIsDown) {
        Click();
    } else if (Repeating) {
        Click();
        if (!*alive)
            return;
        if (!m_repeatTimer) {
            m_repeatTimer = std::make_unique<QTimer>();
            QObject::connect(m_repeatTimer.get(), &QTimer::timeout, this, [this] { RepeatTimerHandler(); });
        }
        // The first repeat waits RepeatDelay; RepeatTimerHandler then switches to RepeatInterval.
        m_repeatTimer->start(RepeatDelay);
    }
    // Cleared so that later paints and clicks do not treat the press as a menu press.
    if (*alive)
        m_menuIsDown = false;
}

void TToolbarButtonX::RepeatTimerHandler()
{
    // Each tick clicks only while the press is held and the cursor is in the button; otherwise the
    // timer stops. mouseMoveEvent restarts it when the cursor comes back.
    m_repeatTimer->setInterval(RepeatInterval);
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (Repeating && m_mouseIsDown && PointInButton(p.x(), p.y()))
        Click();
    else
        m_repeatTimer->stop();
}

void TToolbarButtonX::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // A click or a closed menu ends the hot look with the cursor still on the button.
    if (g_mouseInControl != this && ControlUnderCursor() == this)
        BecomeHot();
    if (!m_mouseIsDown)
        return;
    const QPoint p = event->position().toPoint();
    // While the press is held, a button that is down stays exclusive; any other button looks down
    // when the cursor is inside it and up when outside, so releasing outside gives no click.
    const TButtonStateX state = m_down ? bsExclusive : PointInButton(p.x(), p.y()) ? bsDown : bsUp;
    if (m_repeatTimer && PointInButton(p.x(), p.y()) && !m_repeatTimer->isActive())
        m_repeatTimer->start();
    if (state != m_state) {
        m_state = state;
        Redraw(true);
    }
}

void TToolbarButtonX::mouseReleaseEvent(QMouseEvent* event)
{
    // Any release ends repeating, and a release with no press pending clears the swallowed-press
    // flag.
    m_repeatTimer.reset();
    m_swallowPress = false;
    if (event->button() == Qt::RightButton && isEnabled()) {
        // m_mouseIsDown is cleared first because MouseLeft does nothing while it is set.
        m_mouseIsDown = false;
        MouseLeft();
        return;
    }
    if (event->button() == Qt::LeftButton && m_mouseIsDown) {
        m_mouseIsDown = false;
        const QPoint p = event->position().toPoint();
        // A repeating button already clicked on the press and on each tick, so its release only
        // ends the hot look.
        if (PointInButton(p.x(), p.y()) && !Repeating)
            Click();
        else
            MouseLeft();
    }
}

void TToolbarButtonX::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first; only the left button's
    // double click is one.
    const std::shared_ptr<bool> alive = m_alive;
    mousePressEvent(event);
    // The double-click handler only runs if the button is down after the press, which happens only
    // for group members.
    if (*alive && event->button() == Qt::LeftButton && m_down && OnDblClick)
        OnDblClick(this);
}

void TToolbarButtonX::Click()
{
    const std::shared_ptr<bool> alive = m_alive;
    // A repeating button's plain press skips the group toggle and state handling and only runs the
    // handler.
    if (Repeating && !m_menuIsDown) {
        ClickHandler();
        return;
    }
    m_inClick = true;
    // A press on a combo arrow opens the menu without toggling the group.
    if (m_groupIndex != 0 && !m_menuIsDown)
        SetDown(!m_down);
    // A menu pops up when a drop-down is in use and either the whole button is a drop-down or the
    // press was on the combo arrow.
    const bool popup = UsesDropdown() && (!m_dropdownCombo || m_menuIsDown);
    if (ButtonsStayDown || popup) {
        if (m_state == bsUp || m_state == bsMouseIn) {
            m_state = bsDown;
            Redraw(true);
        }
    } else if (m_state == bsDown) {
        m_state = (m_down && m_groupIndex != 0) ? bsExclusive : bsUp;
        Redraw(true);
    }
    // The hot look is ended before the handler or menu runs; on the button's own press, MouseLeft
    // does nothing because m_mouseIsDown is still set.
    MouseLeft();
    if (!popup) {
        ClickAndSetModalResult();
    } else {
        // A plain drop-down button runs its click handler before the menu opens; a combo's arrow
        // opens only the menu.
        if (!m_dropdownCombo)
            ClickHandler();
        if (!*alive)
            return;
        QMenu* menu = m_dropdownMenu;
        bool showMenu = menu != nullptr;
        bool removeClicks = true;
        // OnDropdown may cancel the menu, keep the press that closes it from being swallowed, or
        // change the menu, so m_dropdownMenu is read again afterwards.
        if (OnDropdown)
            OnDropdown(this, showMenu, removeClicks);
        if (!*alive)
            return;
        menu = m_dropdownMenu;
        if (menu && showMenu) {
            // The menu opens below the button; to its right when the parent is docked left; and
            // with its right edge at the button's left when docked right. With no dock-position
            // function, it opens below.
            QPoint at(0, height());
            const TGetToolbarDockPosType where =
                GetToolbarDockPosProc ? GetToolbarDockPosProc(parentWidget()) : gtpNone;
            bool alignRight = false;
            if (where == gtpLeft)
                at = QPoint(width(), 0);
            else if (where == gtpRight) {
                at = QPoint(0, 0);
                alignRight = true;
            }
            QPoint global = mapToGlobal(at);
            if (alignRight)
                global.rx() -= menu->sizeHint().width();
            // The handler of a menu item may free this button: nothing of it is touched after
            // the menu unless it still lives.
            menu->exec(global);
            if (!*alive)
                return;
            // If the menu was closed by a left press over this button, that press is swallowed so
            // it does not open the menu again.
            if (removeClicks && rect().contains(mapFromGlobal(QCursor::pos())) &&
                (QGuiApplication::mouseButtons() & Qt::LeftButton))
                m_swallowPress = true;
        }
    }
    if (!*alive)
        return;
    // The press look ends, but exclusive and disabled states are kept.
    m_inClick = false;
    if (m_state == bsDown)
        m_state = bsUp;
    Redraw(true);
    MouseLeft();
}

void TToolbarButtonX::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops the hot look, any held press, the shared timer and the repeat timer, so
        // that no late tick clicks a disabled button.
        if (!isEnabled()) {
            m_state = bsDisabled;
            m_mouseInControl = false;
            m_mouseIsDown = false;
            RemoveButtonMouseTimer();
            m_repeatTimer.reset();
        } else if (m_state == bsDisabled) {
            m_state = (m_down && m_groupIndex != 0) ? bsExclusive : bsUp;
        }
        Redraw(true);
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        // The kept glyph picture is drawn again on a palette change.
        if (event->type() == QEvent::PaletteChange)
            m_glyph.Invalidate();
        Redraw(true);
    }
    QWidget::changeEvent(event);
}

void TToolbarButtonX::Loaded()
{
    // Action values are taken only where the button still holds its defaults, and then the glyph
    // is built for the current enabled state.
    if (TCustomAction* action = Action())
        ActionChange(action, true);
    m_glyph.CreateButtonGlyph(isEnabled() ? bsUp : bsDisabled);
}

void TToolbarButtonX::ClickAndSetModalResult()
{
    // As with the form's own buttons, the result is the form's before OnClick runs, which may
    // take it back; a modal form closes with what is left once the handler is done.
    const QPointer<QDialog> form = qobject_cast<QDialog*>(window());
    const int result = ModalResult;
    if (form)
        form->setResult(result);
    ClickHandler();
    // The form closes only if ModalResult is nonzero and the form is still visible and modal with
    // a nonzero result. If ModalResult is 1 and the handler sets the result to 0, the form stays
    // open.
    if (result != 0 && form && form->isVisible() && form->isModal() && form->result() != 0)
        form->done(form->result());
}

void TToolbarButtonX::ClickHandler()
{
    // OnClick takes priority over the action: a button with both never executes the action.
    if (OnClick)
        OnClick(this);
    else if (m_actionLink)
        m_actionLink->Execute();
}

// ---------------------------------------------------------------------------------------------
// The action.

namespace {

// The button's own Enabled and Visible, whatever its parents are.
bool OwnEnabled(const QWidget* w)
{
    // WA_ForceDisabled is set only by disabling this widget itself, so a disabled parent does not
    // count here.
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

bool OwnVisible(const QWidget* w)
{
    // Counts as visible unless hidden explicitly; a widget that was never shown or hidden counts
    // as visible.
    return !w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

void TToolbarButtonX::SetAction(TCustomAction* action)
{
    if (action == Action())
        return;
    // A null action drops the link and leaves the button's properties as they are.
    if (!action) {
        m_actionLink.reset();
        return;
    }
    if (!m_actionLink)
        m_actionLink = std::make_unique<TToolbarButtonXActionLink>(this);
    m_actionLink->SetAction(action);
    // With checkDefaults false, every property is copied from the new action.
    ActionChange(action, false);
}

void TToolbarButtonX::ActionChange(TCustomAction* sender, bool checkDefaults)
{
    if (!sender)
        return;
    // With checkDefaults, each property is copied only where the button still has its default: an
    // empty caption, not disabled or hidden itself, an empty hint, not down, help context 0, image
    // index -1.
    if (!checkDefaults || m_caption.isEmpty())
        SetCaption(sender->Caption());
    if (!checkDefaults || OwnEnabled(this))
        setEnabled(sender->Enabled());
    if (!checkDefaults || Hint().isEmpty())
        SetHint(sender->Hint());
    if (!checkDefaults || OwnVisible(this))
        setVisible(sender->Visible());
    if (!checkDefaults || !m_down)
        SetDown(sender->Checked());
    if (!checkDefaults || m_helpContext == 0)
        SetHelpContext(sender->HelpContext());
    if (!checkDefaults || ImageIndex() == -1)
        SetImageIndex(sender->ImageIndex());
}

void TToolbarButtonX::AssignTo(TCustomAction* dest) const
{
    if (!dest)
        return;
    dest->SetEnabled(OwnEnabled(this));
    dest->SetHint(Hint());
    dest->SetCaption(m_caption);
    dest->SetVisible(OwnVisible(this));
    // Cleared first so that an earlier handler never stays on the action. The wrapped OnClick
    // holds the button as a QPointer, so executing the action after the button is gone does
    // nothing.
    dest->OnExecute = nullptr;
    if (OnClick)
        dest->OnExecute = [handler = OnClick, button = QPointer<TToolbarButtonX>(
                                                  const_cast<TToolbarButtonX*>(this))](TCustomAction*) {
            if (button)
                handler(button);
        };
    dest->SetChecked(m_down);
}

TToolbarButtonXActionLink::~TToolbarButtonXActionLink()
{
    QObject::disconnect(m_changed);
}

TToolbarButtonXActionLink::TActionValues TToolbarButtonXActionLink::ValuesOf(const TCustomAction& action)
{
    TActionValues v;
    v.Caption = action.Caption();
    v.Hint = action.Hint();
    v.Checked = action.Checked();
    v.Enabled = action.Enabled();
    v.Visible = action.Visible();
    v.HelpContext = action.HelpContext();
    v.ImageIndex = action.ImageIndex();
    return v;
}

void TToolbarButtonXActionLink::SetAction(TCustomAction* action)
{
    QObject::disconnect(m_changed);
    m_action = action;
    if (!action)
        return;
    // The snapshot lets ActionChanged tell which values changed and whether the button still
    // showed the old ones.
    m_values = ValuesOf(*action);
    m_changed = QObject::connect(action, &QAction::changed, m_client, [this] { ActionChanged(); });
}

bool TToolbarButtonXActionLink::IsCaptionLinked() const
{
    // A property stays linked while the button shows the value last taken from the action. If the
    // action says Open and the button's caption was set to Load by hand, later caption changes of
    // the action are not copied.
    return m_action && m_client->Caption() == m_values.Caption;
}

bool TToolbarButtonXActionLink::IsCheckedLinked() const
{
    return m_action && m_client->Down() == m_values.Checked;
}

bool TToolbarButtonXActionLink::IsEnabledLinked() const
{
    return m_action && OwnEnabled(m_client) == m_values.Enabled;
}

bool TToolbarButtonXActionLink::IsHelpContextLinked() const
{
    return m_action && m_client->HelpContext() == m_values.HelpContext;
}

bool TToolbarButtonXActionLink::IsHintLinked() const
{
    return m_action && m_client->Hint() == m_values.Hint;
}

bool TToolbarButtonXActionLink::IsImageIndexLinked() const
{
    return m_action && m_client->ImageIndex() == m_values.ImageIndex;
}

bool TToolbarButtonXActionLink::IsVisibleLinked() const
{
    return m_action && OwnVisible(m_client) == m_values.Visible;
}

bool TToolbarButtonXActionLink::Execute()
{
    // Returns whether an action was there to execute.
    if (!m_action)
        return false;
    m_action->Execute();
    return true;
}

void TToolbarButtonXActionLink::ActionChanged()
{
    if (!m_action)
        return;
    // The tests compare with the values before the change: they still hold in m_values.
    const TActionValues now = ValuesOf(*m_action);
    const TActionValues& was = m_values;
    TToolbarButtonX* client = m_client;
    if (now.Caption != was.Caption && IsCaptionLinked())
        client->SetCaption(now.Caption);
    if (now.Enabled != was.Enabled && IsEnabledLinked())
        client->setEnabled(now.Enabled);
    if (now.Hint != was.Hint && IsHintLinked())
        client->SetHint(now.Hint);
    if (now.Checked != was.Checked && IsCheckedLinked())
        client->SetDown(now.Checked);
    if (now.HelpContext != was.HelpContext && IsHelpContextLinked())
        client->SetHelpContext(now.HelpContext);
    if (now.ImageIndex != was.ImageIndex && IsImageIndexLinked())
        client->SetImageIndex(now.ImageIndex);
    if (now.Visible != was.Visible && IsVisibleLinked())
        client->setVisible(now.Visible);
    // The snapshot is taken after every change, so the next comparison starts from the values now
    // shown.
    m_values = now;
}

// ---------------------------------------------------------------------------------------------
// Keys: Escape and Enter for Cancel and Default, the caption's accelerator.

void TToolbarButtonX::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WatchWindowKeys();
}

void TToolbarButtonX::WatchWindowKeys()
{
    // The filter follows the current top-level window: showing the button on another window moves
    // it there. A button that is itself top-level watches nothing.
    QWidget* w = window();
    if (w == m_keyWindow)
        return;
    if (m_keyWindow)
        m_keyWindow->removeEventFilter(this);
    m_keyWindow = w;
    if (w && w != this)
        w->installEventFilter(this);
}

bool TToolbarButtonX::TakesKeys() const
{
    // Shown, enabled and on a form that may take the focus.
    return isVisible() && isEnabled() && window()->isEnabled() && window()->isVisible();
}

bool TToolbarButtonX::TakesDialogKey(const QKeyEvent& key) const
{
    if (!TakesKeys())
        return false;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    // Only the keypad modifier is allowed for Enter and Escape, so Shift+Enter does not press the
    // default button.
    if (mods == Qt::NoModifier && ((Default && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) ||
                                   (Cancel && key.key() == Qt::Key_Escape)))
        return true;
    return IsAccelerator(key);
}

bool TToolbarButtonX::IsAccelerator(const QKeyEvent& key) const
{
    // The key is compared without Alt, so with a caption of &Save both Alt+S and S alone match;
    // Ctrl or Meta never match.
    if (m_displayMode == dmGlyphOnly || (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QKeySequence mnemonic = QKeySequence::mnemonic(m_caption);
    return !mnemonic.isEmpty() && mnemonic[0].key() == Qt::Key(key.key());
}

void TToolbarButtonX::CancelMode()
{
    // Ends a held press and repeating without clicking.
    if (m_repeatTimer)
        m_repeatTimer->stop();
    if (m_mouseIsDown) {
        m_mouseIsDown = false;
        MouseLeft();
    }
}

bool TToolbarButtonX::eventFilter(QObject* watched, QEvent* event)
{
    // A modal form takes the mouse: the press held on the button never sees its release.
    if (watched == m_keyWindow && event->type() == QEvent::WindowBlocked)
        CancelMode();
    // The window sees a key only when no control of it took the key first.
    if (watched == m_keyWindow && watched == window() && event->type() == QEvent::KeyPress &&
        TakesDialogKey(*static_cast<QKeyEvent*>(event))) {
        Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TFont TToolbarButtonX::ButtonFont() const
{
    TFont f;
    const QFont qf = font();
    f.Name = qf.family();
    // Height is negative and in pixels. Point sizes are converted at 96 per inch, so 9 pt gives
    // -12.
    f.Height = qf.pixelSize() > 0 ? -qf.pixelSize() : -int(qf.pointSizeF() * 96.0 / 72.0 + 0.5);
    f.Style = (qf.bold() ? fsBold : 0) | (qf.italic() ? fsItalic : 0);
    f.Color = clBtnText;
    return f;
}

void TToolbarButtonX::paintEvent(QPaintEvent*)
{
    // An opaque or raised button is drawn into a buffer filled with m_color and copied in one
    // step; a transparent flat one is drawn onto the widget directly.
    const bool offscreen = m_opaque || !m_flat;
    QImage buffer;
    QPainter direct;
    QPainter* p;
    QPainter bufferPainter;
    if (offscreen) {
        buffer = QImage(size(), QImage::Format_RGB32);
        buffer.fill(ColorToQColor(m_color));
        bufferPainter.begin(&buffer);
        p = &bufferPainter;
    } else {
        direct.begin(this);
        p = &direct;
    }
    const bool designTime = false;
    const bool pushed = m_state == bsDown || m_state == bsExclusive;
    const bool comboShown = m_dropdownCombo && UsesDropdown();
    // A press on the combo arrow leaves the main face raised; only the arrow part is drawn pushed.
    const bool highlighted = m_state == bsExclusive || (m_state == bsDown && (!comboShown || !m_menuIsDown));
    bool drawBorder;
    if (designTime)
        drawBorder = true;
    else if (m_noBorder)
        drawBorder = false;
    else if (!m_flat || pushed)
        drawBorder = true;
    else
        drawBorder = m_mouseInControl && m_state != bsDisabled;

    TRect r(0, 0, width(), height());
    const unsigned raised = m_flat ? BDR_RAISEDINNER : EDGE_RAISED;
    const unsigned sunken = m_flat ? BDR_SUNKENOUTER : EDGE_SUNKEN;
    const unsigned flags = m_flat ? BF_RECT : (BF_RECT | BF_SOFT | BF_MIDDLE);
    if (comboShown && drawBorder) {
        TRect arrow(r.Right - (2 + m_dropdownArrowWidth), r.Top, r.Right - 2, r.Bottom);
        // The combo arrow part has its own edge, sunken only while its menu press is down.
        DrawEdge(*p, arrow, (pushed && m_menuIsDown) ? sunken : raised, flags);
    }
    if (comboShown)
        r.Right -= m_dropdownArrowWidth + 2;
    if (drawBorder) {
        TRect edge = r;
        DrawEdge(*p, edge, highlighted ? sunken : raised, flags);
    }
    // The content area is inset 1 pixel for flat buttons and 2 for others; pushed content is then
    // shifted 1 pixel right and down.
    if (!m_noBorder)
        InflateRect(r, m_flat ? -1 : -2, m_flat ? -1 : -2);
    TPoint offset(0, 0);
    if (highlighted) {
        // The pattern fills only an exclusive button with HighlightWhenDown that is not a hot flat
        // button and is not opening a menu.
        if (m_state == bsExclusive && !(m_flat && m_mouseInControl) && !m_menuIsDown && m_highlightWhenDown)
            p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ButtonDownPattern());
        offset = TPoint(1, 1);
    }
    const bool arrow = !m_dropdownCombo && UsesDropdown() && m_dropdownArrow;
    m_glyph.CallDormant = CallDormant;
    const TFont font = ButtonFont();
    m_glyph.Draw(*p, font, r, offset, m_caption, m_layout, m_margin, m_spacing, arrow, m_dropdownArrowWidth,
                 m_state, m_alignment, m_wordWrap, m_displayMode != dmTextOnly, m_displayMode != dmGlyphOnly);
    if (comboShown)
        TButtonGlyph::DrawButtonDropArrow(*p, font, width() - m_dropdownArrowWidth - 2, height() / 2 - 1,
                                          m_state, m_dropdownArrowWidth);
    if (offscreen) {
        bufferPainter.end();
        QPainter out(this);
        out.drawImage(0, 0, buffer);
    }
}
