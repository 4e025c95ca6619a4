/*
 * Provides panels that inset their children by a border and bevels, plus three kinds built on
 * them: an out header, a header panel, and a splitter panel. A TAlignedChildren filter on each
 * host calls the host's realign when an aligned child shows, hides or resizes, when a child is
 * removed, or when a child posts the align request event. AlignChildren then orders those children
 * and hands them to LayOutAligned. An out header and a header panel point at each other. Dropping
 * the panel down saves its layout, turns it into a floating box under the header and restores it
 * later, and the panel reports its own showing and hiding back. A splitter panel splits into two
 * child splitter panels with a bar between them, which a drag moves.
 */
#include "bars/sb_panels.h"

#include "bars/sb_mouse_manager.h"
#include "bars/sb_panel_draw.h"
#include "platform/control_classes.h"
#include "platform/cursors.h"
#include "platform/system_metrics.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Counts the bevels that are drawn, 0 to 2; each one adds the bevel width to the inset. For
// example, inner lowered and outer raised with width 2 give 4 pixels.
int BevelCount(TPanelBevel inner, TPanelBevel outer)
{
    return (inner != bvNone ? 1 : 0) + (outer != bvNone ? 1 : 0);
}

// Draws the bevel on the chosen sides, then shrinks r by width on those same sides, so a second
// call draws inside the first. bvNone leaves r untouched. Any other value that is neither raised
// nor lowered draws nothing but still shrinks r.
void DrawBevel(TCanvas& c, TRect& r, TPanelBevel bevel, int width, unsigned sides)
{
    if (bevel == bvNone)
        return;
    if (bevel == bvRaised)
        DrawBorderSides(c, r, sides, width, clBtnHighlight, clBtnShadow);
    else if (bevel == bvLowered)
        DrawBorderSides(c, r, sides, width, clBtnShadow, clBtnHighlight);
    if (sides & BorderSide(bdLeft))
        r.Left += width;
    if (sides & BorderSide(bdTop))
        r.Top += width;
    if (sides & BorderSide(bdRight))
        r.Right -= width;
    if (sides & BorderSide(bdBottom))
        r.Bottom -= width;
}

// A font the widget keeps as its own, not following its parent's.
QFont OwnFont(const QFont& f)
{
    // Setting the family and size explicitly marks them as set in the copy, so Qt's font
    // resolution does not replace them with the parent's. A font sized in pixels reports a point
    // size of -1 and falls back to 8 points here.
    QFont own(f);
    own.setFamily(f.family());
    own.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() : 8);
    return own;
}

} // namespace

// ---- panel ----

TCustomPanel::TCustomPanel(QWidget* parent) : QFrame(parent), TSBClickEvents(this)
{
    setFrameStyle(QFrame::NoFrame);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Parented to the panel, so the filter lives and dies with it; it calls RequestAlign, which
    // keeps the re-entry guard.
    new TAlignedChildren(this, [this] { RequestAlign(); });
}

void TCustomPanel::SetBevelInner(TPanelBevel value)
{
    // StoreChanged is used as true only when the stored value actually changed, so setting the
    // same bevel again neither realigns nor repaints.
    if (StoreChanged(m_bevelInner, value))
        RealignAndRepaint();
}

void TCustomPanel::SetBevelOuter(TPanelBevel value)
{
    if (StoreChanged(m_bevelOuter, value))
        RealignAndRepaint();
}

void TCustomPanel::SetBevelWidth(int value)
{
    // Widths below 1 are ignored, so a panel with a bevel always insets it by at least a pixel.
    if (value >= 1 && StoreChanged(m_bevelWidth, value))
        RealignAndRepaint();
}

void TCustomPanel::SetBorderWidth(int value)
{
    // A negative border width is ignored; zero is allowed and means no gap between the bevels.
    if (value >= 0 && StoreChanged(m_borderWidth, value))
        RealignAndRepaint();
}

void TCustomPanel::SetColor(TColor value)
{
    // Colour, Ctl3D, alignment and caption do not change ClientRect, so a repaint is enough and
    // children stay put.
    if (StoreChanged(m_color, value))
        update();
}

void TCustomPanel::SetCtl3D(bool value)
{
    if (StoreChanged(m_ctl3D, value))
        update();
}

void TCustomPanel::SetAlignment(TAlignment value)
{
    if (StoreChanged(m_alignment, value))
        update();
}

void TCustomPanel::SetCaption(const QString& value)
{
    if (StoreChanged(m_caption, value))
        update();
}

void TCustomPanel::RealignAndRepaint()
{
    RequestAlign();
    update();
}

void TCustomPanel::SetAlign(TAlign value)
{
    // The panel does not move itself; the parent's filter receives the request and lays out all of
    // its aligned children, this one included.
    m_align = value;
    RequestParentAlign(this);
}

// RequestAlign lays out the children now, unless a layout is already running or DisableAlign holds
// a lock. A request made while locked is dropped rather than queued. EnableAlign makes up for it
// with a single realign once the lock reaches zero.
void TCustomPanel::RequestAlign()
{
    // Placing a child resizes it, which asks again.
    if (m_aligning || m_alignLock > 0)
        return;
    m_aligning = true;
    Realign();
    m_aligning = false;
}

void TCustomPanel::EnableAlign()
{
    if (m_alignLock > 0 && --m_alignLock == 0)
        RequestAlign();
}

void TCustomPanel::Realign()
{
    // TRect holds left, top, right, bottom; QRect wants width and height, hence the conversion.
    const TRect r = ClientRect();
    AlignChildren(this, QRect(r.Left, r.Top, r.Width(), r.Height()));
}

namespace {
// Non-panel widgets keep their Align in this dynamic property, stored as an int.
constexpr char kAlignProperty[] = "sbAlign";

// What a control whose Align changed sends its parent.
QEvent::Type AlignRequestEvent()
{
    // The static makes registration run once, so every caller compares against the same event
    // type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

TCustomPanel::TAlign ControlAlign(const QWidget* control)
{
    // A panel keeps its Align as a member; any other widget without the property counts as alNone.
    if (auto* panel = qobject_cast<const TCustomPanel*>(control))
        return panel->Align();
    const QVariant align = control->property(kAlignProperty);
    return align.isValid() ? TCustomPanel::TAlign(align.toInt()) : TCustomPanel::alNone;
}

void SetControlAlign(QWidget* control, TCustomPanel::TAlign align)
{
    if (auto* panel = qobject_cast<TCustomPanel*>(control)) {
        panel->SetAlign(align);
        return;
    }
    // Storing the property triggers no layout by itself, so the parent is asked explicitly.
    control->setProperty(kAlignProperty, int(align));
    RequestParentAlign(control);
}

void RequestParentAlign(QWidget* control)
{
    if (QWidget* parent = control->parentWidget()) {
        // sendEvent is synchronous: the parent's filter has realigned by the time this returns.
        QEvent request(AlignRequestEvent());
        QCoreApplication::sendEvent(parent, &request);
    }
}

void AlignChildren(QWidget* host, const QRect& room,
                   const std::function<bool(const QWidget*)>& placedElsewhere)
{
    // Collects the visible, non-window children that have an Align other than alNone and that
    // placedElsewhere does not claim. The side is the Align's offset from alTop, so the TAlign
    // values from alTop on must line up with TAlignSide.
    std::vector<TAlignedControl> aligned;
    for (QObject* o : host->children())
        if (auto* w = qobject_cast<QWidget*>(o);
            w && !w->isWindow() && !w->isHidden() && !(placedElsewhere && placedElsewhere(w)))
            if (const TCustomPanel::TAlign align = ControlAlign(w); align != TCustomPanel::alNone)
                aligned.push_back({w, TAlignSide(int(align) - int(TCustomPanel::alTop))});
    // Those nearer their edge go first, so that a re-alignment keeps their order.
    const auto fromEdge = [](const TAlignedControl& c) {
        const QRect g = c.Control->geometry();
        switch (c.Side) {
        case TAlignSide::Top: return g.top();
        // Bottom and right distances are negated so that the control whose edge lies furthest out
        // sorts first. For example, bottom-aligned controls with bottoms at 90 and 70 get keys -90
        // and -70, and the one at 90 is placed first.
        case TAlignSide::Bottom: return -g.bottom();
        case TAlignSide::Left: return g.left();
        case TAlignSide::Right: return -g.right();
        default: return 0;
        }
    };
    // Sorts by side first, then by distance. The sort is stable, so ties, and sides that get key
    // 0, keep their order among the host's children.
    std::stable_sort(aligned.begin(), aligned.end(), [&](const TAlignedControl& a, const TAlignedControl& b) {
        return std::pair(a.Side, fromEdge(a)) < std::pair(b.Side, fromEdge(b));
    });
    LayOutAligned(room, aligned);
}

TAlignedChildren::TAlignedChildren(QWidget* host, std::function<void()> realign)
    : QObject(host), m_host(host), m_realign(std::move(realign))
{
    // Existing widget children get the filter now; later ones get it on ChildAdded.
    host->installEventFilter(this);
    for (QObject* child : host->children())
        if (child->isWidgetType())
            child->installEventFilter(this);
}

bool TAlignedChildren::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    if (watched == m_host) {
        // A child's showing, hiding and size are watched: an aligned one moves the others.
        if (type == QEvent::ChildAdded) {
            if (QObject* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
        } else if (type == QEvent::ChildRemoved) {
            // A removed child may have held aligned space, so the rest are laid out again after
            // its filter is taken off.
            if (QObject* child = static_cast<QChildEvent*>(e)->child()) {
                child->removeEventFilter(this);
                m_realign();
            }
        } else if (type == AlignRequestEvent()) {
            m_realign();
            // The request is consumed here; the host itself never sees it.
            return true;
        }
        return false;
    }
    // Only children still owned by the host and carrying an Align trigger a layout. Resize events
    // caused by the layout itself come back here but are stopped by RequestAlign's guard.
    if ((type == QEvent::ShowToParent || type == QEvent::HideToParent || type == QEvent::Resize) &&
        watched->parent() == m_host && ControlAlign(static_cast<QWidget*>(watched)) != TCustomPanel::alNone)
        m_realign();
    return false;
}

TRect TCustomPanel::ClientRect() const
{
    TRect r(0, 0, width(), height());
    // The border and each drawn bevel take their width off all four sides. For example, a 185x100
    // panel with border 0, bevel width 1 and only the outer bevel gives (1, 1, 184, 99).
    const int inset = m_borderWidth + m_bevelWidth * BevelCount(m_bevelInner, m_bevelOuter);
    InflateRect(r, -inset, -inset);
    return r;
}

void TCustomPanel::resizeEvent(QResizeEvent*)
{
    RequestAlign();
}

// A panel's mouse events are its own, never its parent's.
void TCustomPanel::mousePressEvent(QMouseEvent* e)
{
    // mouseDoubleClickEvent passes its double-click event here too. The type check keeps
    // ClickMouseEvent from seeing that event a second time.
    if (e->type() == QEvent::MouseButtonPress)
        ClickMouseEvent(e, rect());
}

void TCustomPanel::mouseReleaseEvent(QMouseEvent* e)
{
    ClickMouseEvent(e, rect());
}

void TCustomPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    ClickMouseEvent(e, rect());
    mousePressEvent(e);
}

// ---- splitter drag line ----

namespace {

// The line a splitter drag shows where the bar will go: over the child panels, which paint all
// of their area, it shows what lies there inverted, as a line drawn in XOR would.
class TSplitterDragLine : public QWidget {
public:
    // The line ignores the mouse, so the panel keeps receiving the moves that drive the drag.
    explicit TSplitterDragLine(QWidget* panel) : QWidget(panel)
    {
        setObjectName(QStringLiteral("sbSplitterDragLine"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // What the panel shows now, inverted: its children included, this line not yet there.
        m_inverted = panel->grab().toImage();
        m_inverted.invertPixels();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const qreal dpr = m_inverted.devicePixelRatio();
        // The line's own geometry is in panel coordinates, which is the grab's coordinate space,
        // scaled by the device pixel ratio. For example, at ratio 2 a 4x200 line at (100, 0) reads
        // source (200, 0, 8, 400).
        const QRectF from(QPointF(geometry().topLeft()) * dpr, QSizeF(size()) * dpr);
        p.drawImage(QRectF(rect()), m_inverted, from);
    }

private:
    QImage m_inverted;
};

} // namespace

// ---- out header ----

TSBCustomOutHeader::TSBCustomOutHeader(QWidget* parent) : QWidget(parent), TSBClickEvents(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setProperty("sbBackgroundMode", int(bkmNone));
    setFocusPolicy(Qt::ClickFocus);
    // The left button carries the arrow and reports clicks and mouse tracking. The right one gets
    // a font of its own, so it can differ from the header's font. A change in either button's size
    // repositions both.
    m_left = new TSBHeaderButton(this);
    m_right = new TSBHeaderButton(this);
    m_left->SetArrowAlignment(aaBottom);
    m_left->SetArrowFontSize(6);
    m_left->SetImageAlignment(iaLeft);
    m_left->SetSelectionColor(clBlack);
    m_left->OnButtonClick = [this](QObject*) { DoLeftButtonClick(); };
    m_left->OnTrackMouse = [this](QObject*, bool& isClose) { DoTrackMouse(isClose); };
    m_right->SetImageAlignment(iaRight);
    m_right->setFont(OwnFont(font()));
    for (TSBHeaderButton* b : {m_left, m_right}) {
        b->SetColor(m_color);
        b->SetVerticalInset(true);
        b->OnInternalChange = [this](QObject*) { RePositionButtons(); };
    }
    // Starts as a quarter of the screen wide, with 30 pixels of height inside the border sides.
    resize(GetSystemMetrics(SM_CXSCREEN) / 4, 2 * m_borderSideSize + 30);
    new TAlignedChildren(this, [this] { AlignControls(); });
    WatchParent();
}

TSBCustomOutHeader::~TSBCustomOutHeader()
{
    // The panel's back pointer and its pin handler both refer to this header, so they are cleared
    // before it goes.
    if (m_headerPanel) {
        m_headerPanel->m_outHeader = nullptr;
        m_headerPanel->m_pin->OnInternalClick = nullptr;
    }
}

// Moves the font-change filter from the previous parent to the current one. It is called again on
// every ParentChange.
void TSBCustomOutHeader::WatchParent()
{
    if (m_watchedParent == parentWidget())
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parentWidget();
    if (m_watchedParent)
        m_watchedParent->installEventFilter(this);
}

bool TSBCustomOutHeader::eventFilter(QObject* watched, QEvent* e)
{
    // The parent's font changed: the right button follows it only with ParentRightFont.
    if (watched == m_watchedParent && e->type() == QEvent::FontChange && m_parentRightFont)
        m_right->setFont(OwnFont(m_watchedParent->font()));
    // Returns false, so the parent still handles its own font change.
    return false;
}

bool TSBCustomOutHeader::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        WatchParent();
    else if (e->type() == QEvent::DynamicPropertyChange &&
             static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == kWidgetCharsetProperty)
        SetWidgetCharset(m_left, WidgetCharset(this)); // the left button follows the header's font
    return QWidget::event(e);
}

void TSBCustomOutHeader::SetBackgroundMode(TBackgroundPanelMode value)
{
    // Setting the same mode again does nothing.
    if (!StoreChanged(m_backgroundMode, value))
        return;
    setProperty("sbBackgroundMode", int(value));
    const bool gradient = value == bkmGradientHorz || value == bkmGradientVert;
    for (TSBHeaderButton* b : {m_left, m_right})
        b->setAttribute(Qt::WA_OpaquePaintEvent, !gradient);
    update();
}

void TSBCustomOutHeader::SetBorderColor(TColor value)
{
    if (StoreChanged(m_borderColor, value))
        update();
}

void TSBCustomOutHeader::SetBorderSides(TBorderSides value)
{
    if (StoreChanged(m_borderSides, value)) {
        RePositionButtons();
        AlignControls();
        update();
    }
}

void TSBCustomOutHeader::SetBorderSideSize(int value)
{
    if (StoreChanged(m_borderSideSize, value)) {
        RePositionButtons();
        AlignControls();
        update();
    }
}

void TSBCustomOutHeader::SetGradientBeginColor(TColor value)
{
    // The colour is stored either way; a repaint is skipped only in bkmNone.
    if (StoreChanged(m_gradientBegin, value) && m_backgroundMode != bkmNone)
        update();
}

void TSBCustomOutHeader::SetGradientEndColor(TColor value)
{
    if (StoreChanged(m_gradientEnd, value) && m_backgroundMode != bkmNone)
        update();
}

void TSBCustomOutHeader::SetColor(TColor value)
{
    if (!StoreChanged(m_color, value))
        return;
    // The buttons sit over the header, so they take its colour too.
    m_left->SetColor(value);
    m_right->SetColor(value);
    update();
}

void TSBCustomOutHeader::SetImageAlignment(TImageAlignment value)
{
    if (value == m_imageAlignment)
        return;
    // The image list and index move from whichever button ImageButton returns to the other one.
    // This is done before m_imageAlignment changes, so "from" is still the old holder.
    TSBHeaderButton* from = ImageButton();
    TSBHeaderButton* to = from == m_right ? m_left : m_right;
    to->SetImageList(from->ImageList());
    to->SetImageIndex(from->ImageIndex());
    from->SetImageList(nullptr);
    m_imageAlignment = value;
    RePositionButtons();
}

void TSBCustomOutHeader::SetRightCaptionFont(const QFont& value)
{
    // Setting a font explicitly ends following the parent's font.
    m_right->setFont(OwnFont(value));
    m_parentRightFont = false;
}

void TSBCustomOutHeader::SetParentRightFont(bool value)
{
    // Switching on copies the parent's font at once; the eventFilter keeps it in step afterwards.
    // Switching off keeps the current font.
    if (StoreChanged(m_parentRightFont, value) && value && parentWidget())
        m_right->setFont(OwnFont(parentWidget()->font()));
}

TRect TSBCustomOutHeader::InnerRect() const
{
    TRect r(0, 0, width(), height());
    InsetSides(r, m_borderSides, m_borderSideSize);
    return r;
}

void TSBCustomOutHeader::RePositionButtons()
{
    // Shared with AlignControls: moving a button resizes it, and the resulting realign must not
    // run in the middle of this.
    if (m_positioning)
        return;
    m_positioning = true;
    const TRect inner = InnerRect();
    const int w = inner.Width();
    // The left button wants at most 100 pixels. The right one gets its wanted width unless that
    // would squeeze the left one below its share. The left one then takes everything else plus one
    // overlapping pixel. For example, inner width 200, left wanting 150 and right wanting 120: l
    // is 100, 100 > 80 so r becomes 100, the left button is 101 wide and the right one starts at
    // 100.
    const int l = std::min(m_left->GetCalcWidth(), 100);
    int r = m_right->GetCalcWidth();
    if (l > w - r)
        r = w - l;
    m_left->setGeometry(inner.Left, inner.Top, std::max(0, w - r + 1), inner.Height());
    // If the left button's share exceeds the whole width, r goes negative and the right button
    // gets zero width.
    m_right->setGeometry(inner.Left + w - r, inner.Top, std::max(0, r), inner.Height());
    m_positioning = false;
}

void TSBCustomOutHeader::AlignControls()
{
    if (m_positioning)
        return;
    m_positioning = true;
    // The two buttons have their own places; other children follow their Align.
    const TRect inner = InnerRect();
    // Other children are laid out in the inner rect; the two buttons are excluded, so their own
    // Align property, if any, cannot move them.
    AlignChildren(this, QRect(inner.Left, inner.Top, std::max(0, inner.Width()), std::max(0, inner.Height())),
                  [this](const QWidget* w) { return w == m_left || w == m_right; });
    m_positioning = false;
}

void TSBCustomOutHeader::resizeEvent(QResizeEvent*)
{
    RePositionButtons();
    AlignControls();
}

void TSBCustomOutHeader::DrawBackground(TCanvas& c)
{
    switch (m_backgroundMode) {
    case bkmGradientHorz:
    case bkmGradientVert:
        // The last argument selects the vertical gradient; every other mode falls to a solid fill
        // in m_color.
        FillGradient(c, width(), height(), m_gradientBegin, m_gradientEnd, m_backgroundMode == bkmGradientVert);
        break;
    default:
        c.Brush.Color = m_color;
        c.Brush.Style = bsSolid;
        c.FillRect(TRect(0, 0, width(), height()));
        break;
    }
}

void TSBCustomOutHeader::DrawHeader(TCanvas& c)
{
    c.Brush.Color = m_borderColor;
    c.Brush.Style = bsSolid;
    // Only the strips between the full rect and InnerRect get the border colour. Sides that are
    // not chosen have zero-width strips.
    FillFrame(c, TRect(0, 0, width(), height()), InnerRect());
}

void TSBCustomOutHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TCanvas c(&p);
    DrawBackground(c);
    DrawHeader(c);
}

void TSBCustomOutHeader::keyPressEvent(QKeyEvent* e)
{
    // Escape, while the button is down with a panel attached, releases the button; other keys go
    // on to the base handler.
    if (e->key() == Qt::Key_Escape && ButtonDown() && m_headerPanel) {
        SetButtonDown(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TSBCustomOutHeader::mousePressEvent(QMouseEvent* e)
{
    // Takes focus, so that a later Escape reaches keyPressEvent.
    if (isVisible())
        setFocus();
    // As in the panel, this guard keeps a double click from reaching ClickMouseEvent twice.
    if (e->type() == QEvent::MouseButtonPress)
        ClickMouseEvent(e, rect());
    QWidget::mousePressEvent(e);
}

void TSBCustomOutHeader::mouseReleaseEvent(QMouseEvent* e)
{
    ClickMouseEvent(e, rect());
    QWidget::mouseReleaseEvent(e);
}

void TSBCustomOutHeader::mouseDoubleClickEvent(QMouseEvent* e)
{
    ClickMouseEvent(e, rect());
    mousePressEvent(e);
}

void TSBCustomOutHeader::Loaded()
{
    // While m_loading is set, SetHeaderPanel only remembers the panel. This ends loading and
    // attaches the remembered one, if any.
    m_loading = false;
    if (m_loadedPanel) {
        TSBCustomHeaderPanel* panel = m_loadedPanel;
        m_loadedPanel = nullptr;
        SetHeaderPanel(panel);
    }
}

void TSBCustomOutHeader::SetHeaderPanel(TSBCustomHeaderPanel* panel)
{
    if (m_loading) {
        m_loadedPanel = panel;
        return;
    }
    if (panel == m_headerPanel)
        return;
    // A dropped panel gets its saved layout back before the links to it are cleared.
    if (m_headerPanel) {
        if (m_dropped)
            UpdateStateByHeaderPanel(false);
        m_headerPanel->m_pin->OnInternalClick = nullptr;
        m_headerPanel->m_outHeader = nullptr;
        m_headerPanel->m_reportVisibility = false;
    }
    m_headerPanel = panel;
    if (!panel)
        return;
    panel->m_outHeader = this;
    // From now on the panel's show and hide events reach PanelVisibilityChanged.
    panel->m_reportVisibility = true;
    panel->m_pin->OnInternalClick = [this](QObject*) { HeaderPanelButtonClick(); };
    // A panel that is hidden when attached is treated as dropped down at once: its layout is saved
    // and its button goes into the caption.
    const bool visible = !panel->isHidden();
    if (!visible)
        UpdateStateByHeaderPanel(true);
    // Each change clicks the button, whose handlers may free the header.
    QPointer<TSBCustomOutHeader> self(this);
    SetButtonInCaption(!visible);
    if (self)
        SetButtonDown(false);
}

void TSBCustomOutHeader::UpdateStateByHeaderPanel(bool dropDown)
{
    TSBCustomHeaderPanel* panel = m_headerPanel;
    // A second call in the same state changes nothing: the panel is widened once.
    if (!panel || dropDown == m_dropped)
        return;
    // The hide, show, reparent and bevel changes below would otherwise report back through
    // PanelVisibilityChanged and re-enter this method.
    m_updatingPanel = true;
    if (dropDown) {
        // Everything the floating form changes is saved, so the restore branch can put it back.
        m_savedAlign = panel->Align();
        m_savedBounds = panel->geometry();
        m_savedParent = panel->parentWidget();
        m_savedInner = panel->BevelInner();
        m_savedOuter = panel->BevelOuter();
        m_savedBorderWidth = panel->BorderWidth();
        m_savedButtonType = panel->ButtonType();
        panel->hide();
        panel->SetAlign(TCustomPanel::alNone);
        panel->SetBorderWidth(3);
        panel->SetBevelOuter(bvRaised);
        panel->SetBevelInner(bvLowered);
        // The panel is widened by the new border on both sides plus 2. For example, 185 wide with
        // border 3 becomes 193.
        panel->resize(panel->width() + 2 * panel->BorderWidth() + 2, panel->height());
        panel->SetButtonType(btPin);
        if (QWidget* form = window(); form && form != panel->parentWidget()) {
            // It floats on the window, not in its old container, and stays hidden until
            // UpdateHeaderPanel places and shows it.
            panel->setParent(form);
            panel->hide();
        }
        m_dropped = true;
    } else {
        // Restores in the reverse direction: bevels and border first, then the parent, then Align
        // and the saved geometry.
        panel->SetBorderWidth(m_savedBorderWidth);
        panel->SetBevelOuter(m_savedOuter);
        panel->SetBevelInner(m_savedInner);
        if (panel->parentWidget() != m_savedParent) {
            panel->setParent(m_savedParent);
            panel->hide();
        }
        panel->SetAlign(m_savedAlign);
        panel->setGeometry(m_savedBounds);
        panel->SetButtonType(m_savedButtonType);
        // Focus is given only when the saved parent is showing.
        if (m_savedParent && m_savedParent->isVisible())
            panel->setFocus();
        m_dropped = false;
    }
    m_updatingPanel = false;
}

void TSBCustomOutHeader::DoLeftButtonClick()
{
    // CallEventAlive's false result is taken to mean the header is gone, so OnButtonClick runs
    // only for a header that survived the panel update.
    if (UpdateHeaderPanel())
        CallEventAlive(this, OnButtonClick, this);
}

bool TSBCustomOutHeader::UpdateHeaderPanel()
{
    // A QPointer, because the drop handler may free the panel.
    QPointer<TSBCustomHeaderPanel> panel = m_headerPanel;
    if (!panel)
        return true;
    m_updatingPanel = true;
    if (ButtonDown()) {
        // Below the header, the panel's interior lined up with the header's left edge.
        QPoint pos(x() - panel->BorderWidth() - 1, y() + height());
        if (m_borderSides & BorderSide(bdBottom))
            pos.ry() -= m_borderSideSize;
        // The handler may free the header, or the panel.
        if (!CallEventAlive(this, OnDropHeaderPanel, this, pos))
            return false;
        if (!panel) {
            m_updatingPanel = false;
            return true;
        }
        // The position goes through global coordinates, because the dropped panel lives on the
        // window rather than on the header's parent.
        const QPoint global = parentWidget() ? parentWidget()->mapToGlobal(pos) : pos;
        const QPoint local = panel->parentWidget() ? panel->parentWidget()->mapFromGlobal(global) : global;
        panel->move(local);
        panel->show();
        panel->raise();
    } else if (m_dropped) {
        panel->hide();
    }
    m_updatingPanel = false;
    return true;
}

void TSBCustomOutHeader::DoTrackMouse(bool& isClose)
{
    if (m_headerPanel) {
        // The press position is global. Lying outside the panel's rectangle sets isClose before
        // OnTrackMouse may change it; without a panel, isClose is left as passed in.
        const QPoint at = m_headerPanel->mapFromGlobal(GetMouseManager()->PressPos());
        isClose = !m_headerPanel->rect().contains(at);
    }
    CallEventAlive(this, OnTrackMouse, this, isClose);
}

void TSBCustomOutHeader::HeaderPanelButtonClick()
{
    TSBCustomHeaderPanel* panel = m_headerPanel;
    if (!panel)
        return;
    // Pinning a dropped panel puts it back in its place and shows it with m_updatingPanel set, so
    // its showEvent does not drop it again.
    if (ButtonInCaption()) {
        UpdateStateByHeaderPanel(false);
        m_updatingPanel = true;
        panel->show();
        m_updatingPanel = false;
        // Each change clicks the button, whose handlers may free the header.
        QPointer<TSBCustomOutHeader> self(this);
        SetButtonInCaption(false);
        if (self)
            SetButtonDown(false);
    } else {
        // Unpinning only hides the panel; its hideEvent reports back, which drops it down and puts
        // the button in the caption.
        panel->hide();
    }
}

void TSBCustomOutHeader::PanelVisibilityChanged(bool visible)
{
    // Only visibility changes made outside the header switch the drop-down state.
    if (m_updatingPanel)
        return;
    UpdateStateByHeaderPanel(!visible);
    SetButtonInCaption(!visible);
}

// ---- header panel ----

TSBCustomHeaderPanel::TSBCustomHeaderPanel(QWidget* parent)
    : TCustomPanel(parent)
{
    // A header panel starts with a lowered outer bevel. Its pin and header buttons take the
    // panel's colour. A change inside the header button re-lays the header and the children.
    m_bevelOuter = bvLowered;
    m_pin = new TSBHotButton(this);
    m_header = new TSBHeaderButton(this);
    m_pin->SetColor(m_color);
    m_header->SetColor(m_color);
    m_header->SetArrowAlignment(aaCenter);
    m_header->SetArrowFontSize(8);
    m_header->SetSelectionColor(clBtnShadow);
    m_header->OnInternalChange = [this](QObject*) {
        LayoutHeader();
        RequestAlign();
        update();
    };
    resize(185, 100);
    // Initial places only; LayoutHeader at the end computes the real ones from HeaderRect.
    m_pin->setGeometry(width() - GlyphWidth - 2, m_borderWidth + 3, GlyphWidth, GlyphHeight);
    m_header->setGeometry(1, m_borderWidth + 1, m_pin->x() - 1, height() - 2);
    LayoutHeader();
}

TSBCustomHeaderPanel::~TSBCustomHeaderPanel()
{
    // Clears the header's pointer only if the header still points at this panel.
    if (m_outHeader && m_outHeader->m_headerPanel == this)
        m_outHeader->m_headerPanel = nullptr;
}

void TSBCustomHeaderPanel::ShowCaption()
{
    // The pin caption is used only in pin mode and only when it is not empty. It is trimmed on
    // input, so an all-blank one falls back to the caption.
    m_header->SetCaption(ButtonType() == btPin && !m_pinCaption.isEmpty() ? m_pinCaption : m_caption);
}

void TSBCustomHeaderPanel::SetCaption(const QString& value)
{
    m_caption = value;
    ShowCaption();
    update();
}

void TSBCustomHeaderPanel::SetPinCaption(const QString& value)
{
    m_pinCaption = value.trimmed();
    ShowCaption();
}

void TSBCustomHeaderPanel::SetButtonType(TButtonType value)
{
    // The type lives in the pin button; the caption is chosen again because the pin mode decides
    // which text shows.
    m_pin->SetButtonType(value);
    ShowCaption();
}

void TSBCustomHeaderPanel::SetHeaderHeight(int value)
{
    if (!StoreChanged(m_headerHeight, value))
        return;
    // A new height moves the header buttons and the top of the client area.
    LayoutHeader();
    RequestAlign();
    update();
}

void TSBCustomHeaderPanel::SetHeaderVisible(bool value)
{
    if (!StoreChanged(m_headerVisible, value))
        return;
    // Hiding the header also hides the pin, and ClientRect then starts at the top bevel, so
    // children realign.
    m_header->setVisible(value);
    m_pin->setVisible(value);
    RequestAlign();
    update();
}

void TSBCustomHeaderPanel::SetColor(TColor value)
{
    TCustomPanel::SetColor(value);
    m_pin->SetColor(value);
    m_header->SetColor(value);
}

int TSBCustomHeaderPanel::InternalHeaderHeight() const
{
    // A header height of 0 means one font line plus 3, never less than the pin glyph plus 5. For
    // example, a 13-pixel font gives 16, which is raised to 20.
    const int h = m_headerHeight != 0 ? m_headerHeight : QFontMetrics(m_header->font()).height() + 3;
    return std::max(h, GlyphHeight + 5);
}

TRect TSBCustomHeaderPanel::HeaderRect() const
{
    TRect r(0, 0, width(), InternalHeaderHeight());
    // A border moves the header off the bevel. With an outer bevel it is also narrowed on the
    // right and, unless inner lowered meets outer bvSpace, shifted down one pixel at the same
    // height.
    if (m_borderWidth != 0) {
        if (m_bevelOuter == bvNone) {
            r.Left += 1;
        } else {
            r.Left += 2;
            r.Right -= 1;
            if (!(m_bevelInner == bvLowered && m_bevelOuter == bvSpace)) {
                r.Top += 1;
                r.Bottom += 1;
            }
        }
    }
    // The header never reaches below the panel.
    r.Bottom = std::min(r.Bottom, height());
    return r;
}

TRect TSBCustomHeaderPanel::ClientRect() const
{
    TRect r = TCustomPanel::ClientRect();
    if (!m_headerVisible)
        return r;
    // The child area starts below the header, then moves up one pixel in some bevel combinations
    // so the header's edge and the bevel share a line. For example, border 0, outer lowered, no
    // inner bevel and a 20-pixel header give a top of 1 + 20 - 1 = 20.
    int top = r.Top + InternalHeaderHeight();
    if (m_bevelInner == bvNone && m_bevelOuter != bvNone && m_borderWidth == 0)
        --top;
    if (m_bevelInner != bvNone && m_bevelOuter == bvNone)
        --top;
    if (m_bevelInner != bvNone && m_bevelOuter != bvNone) {
        --top;
        if (m_borderWidth == 0)
            --top;
    }
    // Clamped so a short panel gets an empty client rect instead of an inverted one.
    r.Top = std::min(top, r.Bottom);
    return r;
}

void TSBCustomHeaderPanel::LayoutHeader()
{
    const TRect h = HeaderRect();
    // The pin sits at the header's right, centred vertically and pushed in by the border. The
    // header button fills the room to the pin's left, with a 4-pixel gap. For example, a 185-wide
    // panel with border 0 and a 20-pixel header puts the pin at (168, 3) and the header button at
    // (1, 2), 164x17.
    const int pinLeft = h.Right - GlyphWidth - 1 - m_borderWidth;
    const int pinTop = (h.Top + h.Bottom - GlyphHeight) / 2 + m_borderWidth + 1;
    m_pin->setGeometry(pinLeft, pinTop, GlyphWidth, GlyphHeight);
    const int left = h.Left + m_borderWidth + 1 - (m_borderWidth != 0 ? 1 : 0);
    m_header->setGeometry(left, h.Top + m_borderWidth + 2, std::max(0, pinLeft - m_borderWidth - 4),
                          std::max(0, InternalHeaderHeight() - 3));
}

void TSBCustomHeaderPanel::resizeEvent(QResizeEvent* e)
{
    // The header buttons follow the new width first; the base then lays the children out in the
    // new client rect.
    LayoutHeader();
    TCustomPanel::resizeEvent(e);
}

void TSBCustomHeaderPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TCanvas c(&p);
    c.Brush.Color = m_color;
    c.Brush.Style = bsSolid;
    c.FillRect(TRect(0, 0, width(), height()));
    TRect r(0, 0, width(), height());
    // DrawBevel shrinks r, so the inner bevel is drawn inside the outer one, with the border width
    // as the gap between them.
    DrawBevel(c, r, m_bevelOuter, m_bevelWidth, AllBorderSides);
    InflateRect(r, -m_borderWidth, -m_borderWidth);
    DrawBevel(c, r, m_bevelInner, m_bevelWidth, AllBorderSides);
    if (m_headerVisible) {
        TRect h = HeaderRect();
        h.Left += m_borderWidth - (m_borderWidth != 0 ? 1 : 0);
        h.Top += m_borderWidth;
        h.Right -= m_borderWidth;
        h.Bottom += m_borderWidth;
        // A sunken pair of edges and a raised pair one pixel inside form an etched line around the
        // header.
        DrawEdges(c, TRect(h.Left, h.Top, h.Right, h.Bottom), clBtnShadow, clBtnHighlight);
        DrawEdges(c, TRect(h.Left + 1, h.Top + 1, h.Right - 1, h.Bottom - 1), clBtnHighlight, clBtnShadow);
    }
}

void TSBCustomHeaderPanel::showEvent(QShowEvent*)
{
    // The size may have changed while hidden, so the header is laid out again before showing is
    // reported.
    LayoutHeader();
    if (m_reportVisibility && m_outHeader)
        m_outHeader->PanelVisibilityChanged(true);
}

void TSBCustomHeaderPanel::hideEvent(QHideEvent*)
{
    if (m_reportVisibility && m_outHeader)
        m_outHeader->PanelVisibilityChanged(false);
}

// ---- bordered panel ----

TSBCustomBorderedPanel::TSBCustomBorderedPanel(QWidget* parent)
    : TCustomPanel(parent)
{
    // A bordered panel defaults to one lowered inner bevel and no outer one.
    m_bevelInner = bvLowered;
    m_bevelOuter = bvNone;
}

void TSBCustomBorderedPanel::SetBorderSides(TBorderSides value)
{
    // The chosen sides change both ClientRect and the drawn bevels.
    if (StoreChanged(m_borderSides, value))
        RealignAndRepaint();
}

TRect TSBCustomBorderedPanel::ClientRect() const
{
    TRect r = TCustomPanel::ClientRect();
    InsetSides(r, m_borderSides, m_borderWidth + m_bevelWidth * BevelCount(m_bevelInner, m_bevelOuter));
    return r;
}

void TSBCustomBorderedPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TCanvas c(&p);
    c.Brush.Color = m_color;
    c.Brush.Style = bsSolid;
    c.FillRect(TRect(0, 0, width(), height()));
    TRect r(0, 0, width(), height());
    // Bevels are drawn only on the chosen sides; the second one lands inside the first, because
    // DrawBevel shrinks r.
    DrawBevel(c, r, m_bevelOuter, m_bevelWidth, m_borderSides);
    DrawBevel(c, r, m_bevelInner, m_bevelWidth, m_borderSides);
    if (!Caption().isEmpty()) {
        c.Font = TFontOf(font());
        c.Brush.Style = bsClear;
        const TRect client = ClientRect();
        // The caption gets a band one text line high, centred vertically in the client rect. For
        // example, client top 1 and bottom 99 with height 13 give a band from 43 to 56.
        const int h = c.TextHeight(QStringLiteral("W"));
        TRect band(client.Left, (client.Top + client.Bottom - h) / 2, client.Right, (client.Top + client.Bottom - h) / 2 + h);
        TAlignment alignment = m_alignment;
        // Right to left, the caption's sides change places.
        if (layoutDirection() == Qt::RightToLeft && alignment != taCenter)
            alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
        const unsigned align = alignment == taLeftJustify    ? DT_LEFT
                               : alignment == taRightJustify ? DT_RIGHT
                                                             : DT_CENTER;
        c.DrawText(Caption(), band, align | DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE);
    }
}

// ---- splitter panel ----

TCustomSBSplitterPanel::TCustomSBSplitterPanel(QWidget* parent)
    : TSBCustomBorderedPanel(parent)
{
    // Mouse tracking lets MouseMove set the split cursor over the bar before any button is
    // pressed.
    setMouseTracking(true);
}

void TCustomSBSplitterPanel::SetAlignmentType(TAlignmentType value)
{
    if (StoreChanged(m_alignmentType, value))
        AlignControls();
}

void TCustomSBSplitterPanel::SetMinSize(int value)
{
    // Negative sizes are ignored; a changed size lays the children out again.
    if (value >= 0 && StoreChanged(m_minSize, value))
        AlignControls();
}

void TCustomSBSplitterPanel::SetSplitterSize(int value)
{
    if (value >= 0 && StoreChanged(m_splitterSize, value))
        AlignControls();
}

void TCustomSBSplitterPanel::SetAlign(TAlign value)
{
    // Unlike the base, this tells only a splitter-panel parent; under any other parent nothing
    // realigns here.
    m_align = value;
    if (auto* p = qobject_cast<TCustomSBSplitterPanel*>(parentWidget()))
        p->AlignControls();
}

namespace {

// Of the splitter panels among parent's children that keep takes, in order: how many there are,
// and the index-th of them (none past them).
template <class Keep>
std::pair<int, TCustomSBSplitterPanel*> SplitterChildPanels(const QObject* parent, int index, Keep keep)
{
    // Index -1 never matches, so such a call only counts. For example, with kept panels B and C
    // after a rejected A, index 1 finds C and the count is 2.
    int n = 0;
    TCustomSBSplitterPanel* found = nullptr;
    for (QObject* o : parent->children())
        if (auto* p = qobject_cast<TCustomSBSplitterPanel*>(o); p && keep(p))
            if (n++ == index)
                found = p;
    return {n, found};
}

} // namespace

int TCustomSBSplitterPanel::GetPanelCount() const
{
    // Visible child panels only.
    return SplitterChildPanels(this, -1, [](const QWidget* p) { return !p->isHidden(); }).first;
}

TCustomSBSplitterPanel* TCustomSBSplitterPanel::GetPanel(int index) const
{
    return SplitterChildPanels(this, index, [](const QWidget* p) { return !p->isHidden(); }).second;
}

int TCustomSBSplitterPanel::GetAllPanelCount() const
{
    // Panels made by Split, hidden ones included.
    return SplitterChildPanels(this, -1, [](const TCustomSBSplitterPanel* p) { return p->m_splitChild; }).first;
}

TCustomSBSplitterPanel* TCustomSBSplitterPanel::GetAllPanel(int index) const
{
    return SplitterChildPanels(this, index, [](const TCustomSBSplitterPanel* p) { return p->m_splitChild; }).second;
}

void TCustomSBSplitterPanel::GetControls(TCustomSBSplitterPanel*& first, TCustomSBSplitterPanel*& second) const
{
    first = second = nullptr;
    // The first two visible child panels, in child order.
    TCustomSBSplitterPanel* a = GetPanel(0);
    TCustomSBSplitterPanel* b = GetPanel(1);
    // The side-aligned one is the first.
    if (a && b && a->Align() == alClient && b->Align() != alClient)
        std::swap(a, b);
    first = a;
    second = b;
}

bool TCustomSBSplitterPanel::IsVerticalSplitter() const
{
    TCustomSBSplitterPanel *first, *second;
    GetControls(first, second);
    // Side-by-side panels mean a vertical bar; it is false when there is no panel.
    return first && (first->Align() == alLeft || first->Align() == alRight);
}

TCustomSBSplitterPanel* TCustomSBSplitterPanel::Split(TAlign align)
{
    // The only panel of a split parent: the parent splits instead.
    if (auto* parent = qobject_cast<TCustomSBSplitterPanel*>(parentWidget()); parent && parent->GetPanelCount() == 1)
        return parent->Split(align == alTop || align == alBottom ? alTop : alLeft);
    // Once split, Realign uses the two-panel layout instead of the plain child alignment.
    m_empty = false;
    // Splitting a panel that already has two visible panels creates nothing and returns the
    // existing second one.
    if (GetPanelCount() > 1) {
        TCustomSBSplitterPanel *first, *second;
        GetControls(first, second);
        return second;
    }
    const TRect area = ClientRect();
    // The panels come one by one; they are placed once both are there.
    DisableAlign();
    TCustomSBSplitterPanel* first = GetPanel(0);
    if (!first) {
        first = new TSBSplitterPanel(this);
        first->m_splitChild = true;
        // The first panel takes over the controls this panel held.
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w != first && !qobject_cast<TCustomSBSplitterPanel*>(w)) {
                // A new parent hides a control: one that showed shows on in its new place.
                const bool shown = !w->isHidden();
                w->setParent(first);
                w->setVisible(shown);
            }
        }
    }
    // The first panel keeps the requested side and the new second panel fills the rest. The first
    // starts at half the area along the split. For example, a 200x100 area split alLeft gives a
    // 100x100 first panel.
    first->m_align = align;
    auto* second = new TSBSplitterPanel(this);
    second->m_splitChild = true;
    second->m_align = alClient;
    if (align == alTop || align == alBottom)
        first->resize(area.Width(), area.Height() / 2);
    else
        first->resize(area.Width() / 2, area.Height());
    first->show();
    second->show();
    // Ends the lock; EnableAlign realigns once, now that both panels exist.
    EnableAlign();
    return second;
}

void TCustomSBSplitterPanel::Realign()
{
    const TRect area = ClientRect();
    // Only the two-panel case with a side-aligned first panel turns the bar back on, so
    // GetSplitterRect is empty in every other case.
    m_splitterOn = false;
    // Not split: its controls follow their Align as in any panel.
    if (m_empty) {
        TSBCustomBorderedPanel::Realign();
        return;
    }
    TCustomSBSplitterPanel *first, *second;
    GetControls(first, second);
    if (!first)
        return;
    const auto place = [](QWidget* w, const TRect& r) {
        w->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    };
    // With no second panel, or with the first panel not side-aligned, the halves are fixed and no
    // bar is drawn.
    const bool plain = !second || (first->Align() == alNone || first->Align() == alClient);
    if (plain) {
        if (!second) {
            place(first, area);
            return;
        }
        // atHorizontal puts them side by side with no gap. Otherwise they stack with a
        // splitter-sized gap, and integer halves can leave a pixel unused. For example, height 101
        // and splitter 5 give 0..48 and 53..101.
        if (m_alignmentType == atHorizontal) {
            const int w = area.Width() / 2;
            place(first, TRect(area.Left, area.Top, area.Left + w, area.Bottom));
            place(second, TRect(area.Left + w, area.Top, area.Left + 2 * w, area.Bottom));
        } else {
            const int h = (area.Height() - m_splitterSize) / 2;
            place(first, TRect(area.Left, area.Top, area.Right, area.Top + h));
            place(second, TRect(area.Left, area.Top + h + m_splitterSize, area.Right, area.Top + 2 * h + m_splitterSize));
        }
        return;
    }
    m_splitterOn = true;
    const bool vertical = first->Align() == alLeft || first->Align() == alRight;
    const int room = vertical ? area.Width() : area.Height();
    // The first panel's current size along the split is kept. It is clamped so that each side
    // keeps m_minSize when there is room, except while StepSize animates it towards 0. For
    // example, room 300, minimum 20 and width 5 give 20.
    int size = vertical ? first->width() : first->height();
    if (room >= 2 * m_minSize && !m_stepping)
        size = std::clamp(size, m_minSize, room - m_minSize);
    // Never more than the area; the second panel may then get a negative size, which place turns
    // into 0.
    size = std::clamp(size, 0, std::max(0, room));
    TRect f = area, s = area;
    switch (first->Align()) {
    case alLeft:
        f.Right = area.Left + size;
        s.Left = f.Right + m_splitterSize;
        break;
    case alRight:
        f.Left = area.Right - size;
        s.Right = f.Left - m_splitterSize;
        break;
    case alTop:
        f.Bottom = area.Top + size;
        s.Top = f.Bottom + m_splitterSize;
        break;
    default: // bottom
        f.Top = area.Bottom - size;
        s.Bottom = f.Top - m_splitterSize;
        break;
    }
    place(first, f);
    place(second, s);
    update();
}

TRect TCustomSBSplitterPanel::GetSplitterRect() const
{
    TCustomSBSplitterPanel *first, *second;
    GetControls(first, second);
    if (!m_splitterOn || !first)
        return TRect();
    // QRect's right() and bottom() are inclusive, hence the +1. For example, a first panel at (0,
    // 0), 100x50 and aligned left, with splitter 4, gives a bar at (100, 0, 104, 50).
    const QRect f = first->geometry();
    switch (first->Align()) {
    case alLeft:
        return TRect(f.right() + 1, f.top(), f.right() + 1 + m_splitterSize, f.bottom() + 1);
    case alRight:
        return TRect(f.left() - m_splitterSize, f.top(), f.left(), f.bottom() + 1);
    case alTop:
        return TRect(f.left(), f.bottom() + 1, f.right() + 1, f.bottom() + 1 + m_splitterSize);
    default:
        return TRect(f.left(), f.top() - m_splitterSize, f.right() + 1, f.top());
    }
}

void TCustomSBSplitterPanel::MouseDown(Qt::MouseButton button, int x, int y)
{
    // A right click during a drag cancels it.
    if (button == Qt::RightButton && m_dragging) {
        CancelSplitterDrag();
        return;
    }
    const TRect bar = GetSplitterRect();
    if (button != Qt::LeftButton || !bar.Contains(TPoint(x, y)))
        return;
    m_dragging = true;
    // The form's keys are the drag's while it runs, whichever control has the focus.
    QCoreApplication::instance()->installEventFilter(this);
    const bool vertical = IsVerticalSplitter();
    m_dragLine = vertical ? bar.Left : bar.Top;
    // Keeps the grab point inside the bar, so the line does not jump. For example, a press at 102
    // on a bar at 100 gives offset 2.
    m_dragOffset = (vertical ? x : y) - m_dragLine;
    delete m_dragLineWidget;
    // Built before it is shown, so its snapshot holds what lies under it and not the line itself.
    m_dragLineWidget = new TSplitterDragLine(this);
    PlaceDragLine();
    m_dragLineWidget->show();
    m_dragLineWidget->raise();
}

void TCustomSBSplitterPanel::PlaceDragLine()
{
    if (!m_dragLineWidget)
        return;
    // The line spans the whole panel across the split, not just the client area.
    if (IsVerticalSplitter())
        m_dragLineWidget->setGeometry(m_dragLine, 0, m_splitterSize, height());
    else
        m_dragLineWidget->setGeometry(0, m_dragLine, width(), m_splitterSize);
}

void TCustomSBSplitterPanel::EndDragLine()
{
    delete m_dragLineWidget;
    m_dragLineWidget = nullptr;
}

void TCustomSBSplitterPanel::MouseMove(int x, int y)
{
    const bool vertical = IsVerticalSplitter();
    if (!m_dragging) {
        if (GetSplitterRect().Contains(TPoint(x, y)))
            setCursor(Screen->Cursor(vertical ? crHSplit : crVSplit));
        else
            unsetCursor();
        return;
    }
    // The line stays m_minSize plus one bevel and the border away from both ends, and the max
    // keeps the range valid in a small panel. For example, width 300, minimum 20, bevel 1, border
    // 0 and splitter 4 allow 21 to 275.
    const int inset = m_minSize + m_bevelWidth + m_borderWidth;
    const int total = vertical ? width() : height();
    const int line = (vertical ? x : y) - m_dragOffset;
    m_dragLine = std::clamp(line, inset, std::max(inset, total - inset - m_splitterSize));
    PlaceDragLine();
}

void TCustomSBSplitterPanel::MouseUp(Qt::MouseButton button, int, int)
{
    if (button != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    EndDragLine();
    QCoreApplication::instance()->removeEventFilter(this);
    TCustomSBSplitterPanel *first, *second;
    GetControls(first, second);
    if (first) {
        const TRect area = ClientRect();
        switch (first->Align()) {
        case alLeft:
            first->resize(m_dragLine - area.Left, first->height());
            break;
        case alRight:
            first->resize(area.Right - m_dragLine - m_splitterSize, first->height());
            break;
        case alTop:
            first->resize(first->width(), m_dragLine - area.Top);
            break;
        default:
            first->resize(first->width(), area.Bottom - m_dragLine - m_splitterSize);
            break;
        }
        AlignControls();
    }
    update();
}

void TCustomSBSplitterPanel::CancelSplitterDrag()
{
    if (!m_dragging)
        return;
    // The first panel keeps its old size; only the line and the filter go.
    m_dragging = false;
    EndDragLine();
    QCoreApplication::instance()->removeEventFilter(this);
    update();
}

bool TCustomSBSplitterPanel::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_dragging)
        return TSBCustomBorderedPanel::eventFilter(watched, e);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys and deactivation of this panel's own window concern the drag.
    const bool ours = widget && widget->window() == window();
    switch (e->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Escape, or Tab with Alt held, ends the drag; other keys go on as before.
        auto* key = static_cast<QKeyEvent*>(e);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!ours || !(key->key() == Qt::Key_Escape || (tab && (key->modifiers() & Qt::AltModifier))))
            return false;
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept(); // no shortcut of the form takes it
            return true;
        }
        CancelSplitterDrag();
        return true;
    }
    case QEvent::WindowDeactivate:
        // The form losing the input (another window, a menu) is a cancel, as for any capture.
        if (widget == window())
            CancelSplitterDrag();
        return false;
    default: return TSBCustomBorderedPanel::eventFilter(watched, e);
    }
}

void TCustomSBSplitterPanel::paintEvent(QPaintEvent* e)
{
    TSBCustomBorderedPanel::paintEvent(e);
    QPainter p(this);
    const TRect bar = GetSplitterRect();
    if (!bar.IsEmpty())
        p.fillRect(QRect(bar.Left, bar.Top, bar.Width(), bar.Height()),
                   ColorToQColor(m_ctl3D ? clBtnFace : m_color));
}

void TCustomSBSplitterPanel::mousePressEvent(QMouseEvent* e)
{
    // The splitter sees the press before the base click handling runs.
    MouseDown(e->button(), int(e->position().x()), int(e->position().y()));
    TSBCustomBorderedPanel::mousePressEvent(e);
}

void TCustomSBSplitterPanel::mouseMoveEvent(QMouseEvent* e)
{
    MouseMove(int(e->position().x()), int(e->position().y()));
}

void TCustomSBSplitterPanel::mouseReleaseEvent(QMouseEvent* e)
{
    MouseUp(e->button(), int(e->position().x()), int(e->position().y()));
    TSBCustomBorderedPanel::mouseReleaseEvent(e);
}

void TCustomSBSplitterPanel::StepSize(const QSize& from, const QSize& to)
{
    auto* parent = qobject_cast<TCustomSBSplitterPanel*>(parentWidget());
    // Only called from setVisible once the parent is known to be a splitter panel. Steps the size
    // along the split axis in m_smoothStepCount equal parts, each laid out and repainted at once,
    // with an optional sleep that blocks the event loop. For example, 4 steps from 200 to 0 give
    // 150, 100, 50 and 0.
    const bool sideBySide = parent->IsVerticalSplitter();
    // Lets Realign skip the minimum-size clamp, so the sizes below it show during the animation.
    parent->m_stepping = true;
    for (int i = 1; i <= parent->m_smoothStepCount; ++i) {
        const double t = double(i) / parent->m_smoothStepCount;
        if (sideBySide)
            resize(int(std::lround(from.width() + (to.width() - from.width()) * t)), height());
        else
            resize(width(), int(std::lround(from.height() + (to.height() - from.height()) * t)));
        parent->AlignControls();
        parent->repaint();
        if (parent->m_smoothStepDelay > 0)
            QThread::msleep(parent->m_smoothStepDelay);
    }
    parent->m_stepping = false;
}

void TCustomSBSplitterPanel::setVisible(bool visible)
{
    auto* parent = qobject_cast<TCustomSBSplitterPanel*>(parentWidget());
    // Panels outside a splitter panel, and calls that do not change visibility, take the plain
    // path.
    if (!parent || visible == !isHidden()) {
        TSBCustomBorderedPanel::setVisible(visible);
        return;
    }
    const QSize saved = size();
    const bool smooth = parent->m_smoothVisible && parent->isVisible();
    if (!visible) {
        // The handler may free the panel, or its parent.
        QPointer<TCustomSBSplitterPanel> owner(parent);
        // The handler runs before anything changes; if it frees the panel or its parent, the hide
        // stops here.
        if (!CallEventAlive(this, OnSmoothVisible, this, false) || !owner)
            return;
        if (smooth)
            StepSize(saved, QSize(0, 0));
        TSBCustomBorderedPanel::setVisible(false);
        // The saved size comes back after hiding, so a later show animates to it and Realign keeps
        // it.
        resize(saved);
    } else {
        TSBCustomBorderedPanel::setVisible(true);
        // Shown first, so the steps from zero are visible; the final resize to the saved size
        // repeats the last step.
        if (smooth)
            StepSize(QSize(0, 0), saved);
        resize(saved);
    }
    // The parent lays out its panels again with this one hidden or shown, before
    // OnSmoothVisible(true) reports a finished show.
    parent->AlignControls();
    if (visible)
        CallEventAlive(this, OnSmoothVisible, this, true);
}
