/*
 * Implements the two repeating arrow widgets declared in the header. In the scroll bar, Min, Max
 * and Position bound each other, and which of the two arrow rectangles from GetButtonRect gets
 * drawn depends on where Position stands. A left press on a drawn arrow starts the timer: each
 * tick steps Position by one through SetPosition while the pointer stays over that arrow, and the
 * release steps once more if it is over it. The scroll button fires OnSelect at the press and then
 * on every tick while the pointer stays inside, until a release, show or hide stops it. Qt mouse
 * events only pass their coordinates on to the public MouseDown, MouseMove and MouseUp.
 */
#include "bars/sb_scroll.h"

#include "bars/frame_control.h"
#include "platform/system_metrics.h"

#include <QMouseEvent>
#include <QPainter>

// ---- transparent scroll bar ----

TCustomSBTranspScrollBar::TCustomSBTranspScrollBar(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setInterval(m_frequency);
    connect(&m_timer, &QTimer::timeout, this, &TCustomSBTranspScrollBar::TimerTick);
    resize(100, 100);
    // Called after the resize, so an auto-sized vertical bar gets the system scroll bar width, and
    // m_buttonLength takes the system metric in place of the default 16.
    ApplyAutoSize();
}

void TCustomSBTranspScrollBar::SetPosition(int value)
{
    // Out-of-range values are dropped silently, not clamped, so SetMax and SetMin change the
    // bounds first and then move Position into them.
    if (value == m_position || value < m_min || value > m_max)
        return;
    const int old = m_position;
    m_position = value;
    // OnChange runs after the new value is stored; when CallEventAlive returns false the method
    // leaves without touching the widget again.
    if (!CallEventAlive(this, OnChange, this))
        return;
    // Example with Min 0 and Max 100: moving 50 to 51 keeps both values inside and skips the
    // repaint; moving 1 to 0 hides the first arrow and repaints.
    const auto inside = [this](int p) { return p > m_min && p < m_max; };
    // The buttons shown change only when an end is reached or left.
    if (!(inside(old) && inside(value)))
        update();
}

void TCustomSBTranspScrollBar::SetMax(int value)
{
    // Lowering Max below Min drags Min down with it; e.g. Min 10, Max 100, Position 80 and
    // SetMax(5) give Min 5, Max 5 and Position 5, with one OnChange.
    m_max = value;
    if (m_min > m_max)
        m_min = m_max;
    // Through SetPosition, so that OnChange reports the moved position.
    QPointer<TCustomSBTranspScrollBar> self(this);
    if (m_position > m_max)
        SetPosition(m_max);
    // self is null when OnChange freed the bar, and then update() is skipped.
    if (self)
        update();
}

void TCustomSBTranspScrollBar::SetMin(int value)
{
    // Min is capped at Max, so SetMin(200) with Max 100 makes Min 100 and moves a lower Position
    // up to 100.
    m_min = std::min(value, m_max);
    QPointer<TCustomSBTranspScrollBar> self(this);
    if (m_position < m_min)
        SetPosition(m_min);
    if (self)
        update();
}

void TCustomSBTranspScrollBar::SetKind(TScrollBarKind value)
{
    if (value == m_kind)
        return;
    m_kind = value;
    if (m_loading)
        return;
    setGeometry(geometry());
    // ApplyAutoSize reads m_kind, so the new kind must be stored first; it switches both the
    // thickness and m_buttonLength between the vertical and horizontal metrics.
    ApplyAutoSize();
    update();
}

void TCustomSBTranspScrollBar::InternalSetAutoSize(bool value)
{
    if (value == m_autoSize)
        return;
    m_autoSize = value;
    if (m_loading)
        return;
    ApplyAutoSize();
    update();
}

void TCustomSBTranspScrollBar::Loaded()
{
    m_loading = false;
    ApplyAutoSize();
    update();
}

void TCustomSBTranspScrollBar::SetFrequency(int value)
{
    // Intervals below 1 ms are ignored and the previous one is kept.
    if (value < 1)
        return;
    m_frequency = value;
    m_timer.setInterval(value);
}

void TCustomSBTranspScrollBar::SetShift(int value)
{
    if (value == m_shift)
        return;
    m_shift = value;
    update();
}

void TCustomSBTranspScrollBar::SetTransparent(bool value)
{
    if (value == m_transparent)
        return;
    m_transparent = value;
    // A transparent bar stops claiming opaque painting, so Qt draws the parent behind it before
    // paintEvent, which then skips the fill.
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TCustomSBTranspScrollBar::SetColor(TColor value)
{
    if (value == m_color)
        return;
    m_color = value;
    update();
}

void TCustomSBTranspScrollBar::ApplyAutoSize()
{
    // The button length runs along the bar, and the auto size sets only the thickness across it.
    // resizeEvent calls this again after the resize, finds the thickness already right, and so the
    // calls stop.
    if (m_kind == sbVertical) {
        m_buttonLength = GetSystemMetrics(SM_CYVSCROLL);
        if (m_autoSize && width() != GetSystemMetrics(SM_CXVSCROLL))
            resize(GetSystemMetrics(SM_CXVSCROLL), height());
    } else {
        m_buttonLength = GetSystemMetrics(SM_CXHSCROLL);
        if (m_autoSize && height() != GetSystemMetrics(SM_CYHSCROLL))
            resize(width(), GetSystemMetrics(SM_CYHSCROLL));
    }
}

TRect TCustomSBTranspScrollBar::GetButtonRect(bool first) const
{
    // Both arrows share the length left after m_shift is taken off each end. Vertical, height 100,
    // shift 4, length 16: rest 92 gives size 16 and extent 20, rects (0,4,w,20) and (0,80,w,96).
    // Height 30: rest 22 is at most 32, so size is 11, extent 15, rects (0,4,w,15) and
    // (0,15,w,26). Rest 1 or less gives empty rects.
    const int w = width(), h = height();
    const int total = m_kind == sbVertical ? h : w;
    const int rest = total - 2 * m_shift;
    int size;
    if (rest <= 0)
        size = 0;
    else if (rest <= 2 * m_buttonLength)
        size = rest / 2;
    else
        size = m_buttonLength;
    const int extent = size == 0 ? 0 : size + m_shift;
    if (extent == 0)
        return TRect();
    if (m_kind == sbVertical)
        return first ? TRect(0, m_shift, w, extent) : TRect(0, h - extent, w, h - m_shift);
    return first ? TRect(m_shift, 0, extent, h) : TRect(w - extent, 0, w - m_shift, h);
}

bool TCustomSBTranspScrollBar::DoPosition()
{
    // m_heldFirst true means the first (up or left) arrow, which lowers Position; false means the
    // second, which raises it. At an end it returns false and fires no OnChange.
    if (m_heldFirst) {
        if (m_position <= m_min)
            return false;
        SetPosition(m_position - 1);
    } else {
        if (m_position >= m_max)
            return false;
        SetPosition(m_position + 1);
    }
    return true;
}

bool TCustomSBTranspScrollBar::StepAlive()
{
    // The QPointer turns null when OnChange deletes the bar, which DoPosition itself cannot
    // report.
    QPointer<TCustomSBTranspScrollBar> self(this);
    DoPosition();
    return self;
}

bool TCustomSBTranspScrollBar::OverHeld(int x, int y) const
{
    return GetButtonRect(m_heldFirst).Contains(TPoint(x, y));
}

void TCustomSBTranspScrollBar::DrawButton(QPainter& p, bool first, bool pushed)
{
    const TRect r = GetButtonRect(first);
    if (r.IsEmpty())
        return;
    unsigned state;
    if (m_kind == sbVertical)
        state = first ? DFCS_SCROLLUP : DFCS_SCROLLDOWN;
    else
        state = first ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT;
    DrawFrameControl(p, r, DFC_SCROLL, state | (pushed ? DFCS_PUSHED : 0));
}

void TCustomSBTranspScrollBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_transparent)
        p.fillRect(rect(), ColorToQColor(m_color));
    // Each arrow is drawn only while Position can still move its way, and drawn pushed only while
    // it is the held one and the pointer is over it.
    if (m_position > m_min)
        DrawButton(p, true, m_holding && m_heldFirst && m_pushed);
    if (m_position < m_max)
        DrawButton(p, false, m_holding && !m_heldFirst && m_pushed);
}

void TCustomSBTranspScrollBar::resizeEvent(QResizeEvent*)
{
    ApplyAutoSize();
}

void TCustomSBTranspScrollBar::MouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    m_mouse = QPoint(x, y);
    const TPoint p(x, y);
    // A press counts only on an arrow that is drawn; at Position == Min a press on the first arrow
    // does nothing. The press itself does not step: steps come from the timer and the release.
    if (GetButtonRect(true).Contains(p) && m_position > m_min)
        m_heldFirst = true;
    else if (GetButtonRect(false).Contains(p) && m_position < m_max)
        m_heldFirst = false;
    else
        return;
    m_holding = true;
    m_pushed = true;
    update();
    m_timer.start(m_frequency);
}

void TCustomSBTranspScrollBar::MouseMove(int x, int y)
{
    // Stored even without a hold, since TimerTick tests m_mouse and not a fresh pointer position.
    m_mouse = QPoint(x, y);
    if (!m_holding)
        return;
    const bool over = OverHeld(x, y);
    // Leaving the held arrow only redraws it raised; the hold and the timer go on, so coming back
    // resumes stepping.
    if (over != m_pushed) {
        m_pushed = over;
        update();
    }
}

void TCustomSBTranspScrollBar::MouseUp(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton || !m_holding)
        return;
    m_mouse = QPoint(x, y);
    // Stopped before the last step, so no tick can step again while OnChange runs.
    m_timer.stop();
    // The change's handler may free the bar.
    if (OverHeld(x, y) && !StepAlive())
        return;
    m_holding = false;
    m_pushed = false;
    update();
}

void TCustomSBTranspScrollBar::TimerTick()
{
    // Ticks go on while the pointer is off the arrow and simply do nothing; DoPosition stops at
    // Min or Max without stopping the timer.
    if (m_holding && OverHeld(m_mouse.x(), m_mouse.y()))
        DoPosition();
}

void TCustomSBTranspScrollBar::mousePressEvent(QMouseEvent* e)
{
    MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

void TCustomSBTranspScrollBar::mouseMoveEvent(QMouseEvent* e)
{
    MouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TCustomSBTranspScrollBar::mouseReleaseEvent(QMouseEvent* e)
{
    MouseUp(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

// ---- scroll button ----

TCustomSBScrollButton::TCustomSBScrollButton(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setInterval(m_frequency);
    connect(&m_timer, &QTimer::timeout, this, &TCustomSBScrollButton::TimerTick);
    const int side = GetSystemMetrics(SM_CXVSCROLL);
    // A square as wide as the system vertical scroll bar, the same size SetAutoSize applies.
    resize(side, side);
}

void TCustomSBScrollButton::SetButtonStyle(TSBScrollButtonStyle value)
{
    if (value == m_style)
        return;
    m_style = value;
    update();
}

void TCustomSBScrollButton::SetAutoSize(bool value)
{
    if (value == m_autoSize)
        return;
    m_autoSize = value;
    // Turning AutoSize off keeps the current size; only turning it on resizes.
    if (value) {
        const int side = GetSystemMetrics(SM_CXVSCROLL);
        resize(side, side);
    }
}

void TCustomSBScrollButton::SetFrequency(int value)
{
    if (value < 1)
        return;
    m_frequency = value;
    m_timer.setInterval(value);
}

void TCustomSBScrollButton::FrameControlOf(bool pushed, unsigned& type, unsigned& state) const
{
    static const unsigned kStates[] = {DFCS_SCROLLDOWN,   DFCS_SCROLLLEFT,  DFCS_SCROLLRIGHT,
                                       DFCS_SCROLLUP,     DFCS_CAPTIONCLOSE, DFCS_CAPTIONHELP,
                                       DFCS_CAPTIONMAX,   DFCS_CAPTIONMIN,  DFCS_CAPTIONRESTORE};
    // kStates follows the enumerator order of TSBScrollButtonStyle, nine entries for nine styles;
    // styles up to dcsbs_ScrollUp are scroll arrows and the rest are caption pictures. E.g.
    // dcsbs_CaptionMIN, index 7, gives DFC_CAPTION with DFCS_CAPTIONMIN, plus DFCS_PUSHED when
    // pushed and DFCS_INACTIVE when disabled.
    type = m_style <= dcsbs_ScrollUp ? DFC_SCROLL : DFC_CAPTION;
    state = kStates[m_style];
    if (pushed)
        state |= DFCS_PUSHED;
    if (!isEnabled())
        state |= DFCS_INACTIVE;
}

void TCustomSBScrollButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    unsigned type, state;
    FrameControlOf(m_drawnPushed, type, state);
    DrawFrameControl(p, TRect(0, 0, width(), height()), type, state);
}

void TCustomSBScrollButton::DoOnSelect()
{
    // OnSelect fires only while the pointer is held inside; virtual, so a subclass can change what
    // a selection does.
    if (m_pressed)
        CallEventAlive(this, OnSelect, this);
}

void TCustomSBScrollButton::MouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    m_mouse = QPoint(x, y);
    // Unlike the scroll bar, the first OnSelect fires at the press itself, after the timer has
    // started.
    m_drawnPushed = true;
    m_pressed = true;
    m_captured = true;
    update();
    m_timer.start(m_frequency);
    DoOnSelect();
}

void TCustomSBScrollButton::MouseMove(int x, int y)
{
    m_mouse = QPoint(x, y);
    if (!m_captured)
        return;
    const bool inside = rect().contains(m_mouse);
    // Dragging out clears m_pressed and the pushed look but keeps the capture, so TimerTick skips;
    // coming back in sets both again.
    if (inside != m_pressed) {
        m_pressed = inside;
        m_drawnPushed = inside;
        update();
    }
}

void TCustomSBScrollButton::MouseUp(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    m_mouse = QPoint(x, y);
    StopRepeat();
}

void TCustomSBScrollButton::StopRepeat()
{
    // Clears all the hold state and releases a mouse grab this button holds, so it ends a hold
    // whatever caused the end.
    m_timer.stop();
    m_pressed = false;
    m_captured = false;
    if (m_drawnPushed) {
        m_drawnPushed = false;
        update();
    }
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void TCustomSBScrollButton::TimerTick()
{
    if (m_captured && rect().contains(m_mouse))
        CallEventAlive(this, OnSelect, this);
}

void TCustomSBScrollButton::mousePressEvent(QMouseEvent* e)
{
    MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

void TCustomSBScrollButton::mouseMoveEvent(QMouseEvent* e)
{
    MouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TCustomSBScrollButton::mouseReleaseEvent(QMouseEvent* e)
{
    MouseUp(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
}

void TCustomSBScrollButton::showEvent(QShowEvent*)
{
    // Showing or hiding mid-hold drops the hold, so a hidden button stops firing OnSelect and a
    // shown one starts raised.
    StopRepeat();
}

void TCustomSBScrollButton::hideEvent(QHideEvent*)
{
    StopRepeat();
}
