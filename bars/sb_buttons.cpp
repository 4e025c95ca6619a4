/*
 * Provides two small buttons for bar captions and a click helper. LoadGlyphResource builds
 * built-in glyphs from character rows. TSBCustomHotButton shows a close glyph, a pin pair or user
 * glyphs, tracks hover and press across mouse capture, and fires OnButtonClick and then
 * OnInternalClick. TSBClickEvents turns left presses, releases and double clicks into Click and
 * DblClick. TSBCustomHeaderButton draws an image, caption and optional drop-down arrow, toggles
 * its parts to run a drop-down menu, closes on manager messages while down, and hands every mouse
 * event to its parent first.
 */
#include "bars/sb_buttons.h"

#include "bars/sb_mouse_manager.h"
#include "bars/sb_panel_draw.h"
#include "platform/window_message.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <map>
#include <utility>

// ---- glyph resources: 16 by 15, the corner colour (silver) transparent ----

std::unique_ptr<TBitmap> LoadGlyphResource(const QString& name)
{
    // Rows are indexed by y and characters by x, so each entry needs GlyphHeight rows of at least
    // GlyphWidth characters; 'X' becomes black and every other character silver.
    static const std::map<QString, std::vector<const char*>> art = {
        {QStringLiteral("CLOSEBUTTON"),
         {"................", "................", "................", "....XX....XX....", ".....XX..XX.....",
          "......XXXX......", ".......XX.......", "......XXXX......", ".....XX..XX.....", "....XX....XX....",
          "................", "................", "................", "................", "................"}},
        {QStringLiteral("HOTBUTTONPINUP"),
         {"................", "................", "................", "......X.........", "......XXXXXXX...",
          "......X.....X...", "XXXXXXX.....X...", "......XXXXXXX...", "......X.....X...", "......XXXXXXX...",
          "......X.........", "................", "................", "................", "................"}},
        {QStringLiteral("HOTBUTTONPINDOWN"),
         {"................", "................", "................", ".....XXXXX......", ".....X..XX......",
          ".....X..XX......", ".....X..XX......", ".....X..XX......", "....XXXXXXX.....", ".......X........",
          ".......X........", ".......X........", "................", "................", "................"}},
    };
    auto bmp = std::make_unique<TBitmap>();
    const auto it = art.find(name);
    // An unknown name gives an empty, unsized bitmap rather than null, so callers can dereference
    // the result.
    if (it == art.end())
        return bmp;
    bmp->SetSize(GlyphWidth, GlyphHeight);
    TCanvas* c = bmp->Canvas();
    for (int y = 0; y < GlyphHeight; ++y)
        for (int x = 0; x < GlyphWidth; ++x)
            c->SetPixel(x, y, it->second[size_t(y)][x] == 'X' ? clBlack : clSilver);
    return bmp;
}

// ---- hot button ----

TSBCustomHotButton::TSBCustomHotButton(QWidget* parent)
    : QWidget(parent)
    , m_upGlyph(std::make_unique<TBitmap>())
    , m_downGlyph(std::make_unique<TBitmap>())
    , m_close(LoadGlyphResource(QStringLiteral("CLOSEBUTTON")))
    , m_pinUp(LoadGlyphResource(QStringLiteral("HOTBUTTONPINUP")))
    , m_pinDown(LoadGlyphResource(QStringLiteral("HOTBUTTONPINDOWN")))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // A change to either user glyph repaints the button; the destructor clears these callbacks.
    m_upGlyph->OnChange = [this](TGraphic*) { update(); };
    m_downGlyph->OnChange = [this](TGraphic*) { update(); };
    resize(17, 17);
}

TSBCustomHotButton::~TSBCustomHotButton()
{
    m_upGlyph->OnChange = nullptr;
    m_downGlyph->OnChange = nullptr;
}

void TSBCustomHotButton::SetButtonType(TButtonType value)
{
    if (value == m_buttonType)
        return;
    m_buttonType = value;
    update();
}

void TSBCustomHotButton::SetButtonUpGlyph(const TBitmap& value)
{
    m_upGlyph->Assign(value);
    update();
}

void TSBCustomHotButton::SetButtonDownGlyph(const TBitmap& value)
{
    m_downGlyph->Assign(value);
    update();
}

void TSBCustomHotButton::SetColor(TColor value)
{
    if (value == m_color)
        return;
    m_color = value;
    update();
}

// The pressed look needs both pressed and hot, so dragging off a held button shows the up glyph.
const TBitmap* TSBCustomHotButton::CurrentGlyph() const
{
    const bool down = m_pressed && m_hot;
    switch (m_buttonType) {
    case btStandard:
        return m_close.get();
    case btPin:
        return down ? m_pinDown.get() : m_pinUp.get();
    default:
        // Types other than standard and pin use the user glyphs, falling back to the up glyph when
        // no down glyph is set.
        if (down && !m_downGlyph->Empty())
            return m_downGlyph.get();
        return m_upGlyph.get();
    }
}

void TSBCustomHotButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TCanvas canvas(&p);
    const TRect client(0, 0, width(), height());
    canvas.Brush.Color = m_color;
    canvas.Brush.Style = bsSolid;
    // The glyph is centred, shrunk by one pixel on each side, and FillFrame fills the ring around
    // it, so with WA_OpaquePaintEvent the whole client area is painted.
    TRect glyph = GlyphRect;
    HCenterRect(glyph, client);
    VCenterRect(glyph, client);
    InflateRect(glyph, -1, -1);
    DrawImage(canvas, nullptr, CurrentGlyph(), m_color, true, 0, glyph);
    canvas.Brush.Color = m_color;
    FillFrame(canvas, client, glyph);
    // The 3-D frame shows only while hot, and it is given the pressed state.
    if (m_hot)
        DrawFrame3D(canvas, client, clBtnShadow, m_pressed);
}

// The second call runs only when the first returns true.
void TSBCustomHotButton::DoButtonClick()
{
    // A close button's handler may free its panel, and the button with it.
    if (CallEventAlive(this, OnButtonClick, this))
        CallEventAlive(this, OnInternalClick, this);
}

// Inside, the button is hot, and also pressed while captured. Outside while captured, it stays hot
// but is not pressed, so coming back presses it again. Outside without capture, it is neither. It
// repaints only when a flag changed.
void TSBCustomHotButton::UpdateButton(int x, int y)
{
    const bool oldHot = m_hot, oldPressed = m_pressed;
    if (rect().contains(x, y)) {
        if (m_captured)
            m_pressed = true;
        m_hot = true;
    } else if (m_captured) {
        // Held outside: shown raised (as on leaving) until the pointer comes back.
        m_pressed = false;
    } else {
        m_hot = false;
    }
    if (m_hot != oldHot || m_pressed != oldPressed)
        update();
}

void TSBCustomHotButton::MouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    UpdateButton(x, y);
    if (m_hot) {
        m_pressed = true;
        update();
    }
    // Set after UpdateButton, so that first update judges the press as plain hover.
    m_captured = true;
}

void TSBCustomHotButton::MouseMove(int x, int y)
{
    UpdateButton(x, y);
}

void TSBCustomHotButton::MouseUp(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    // Capture is cleared first, so hot depends on position alone and only a release over the
    // button clicks.
    m_captured = false;
    UpdateButton(x, y);
    if (m_hot) {
        QPointer<TSBCustomHotButton> self(this);
        DoButtonClick();
        // The click handler may destroy the button; its members are left alone then.
        if (!self)
            return;
    }
    m_pressed = false;
    update();
}

void TSBCustomHotButton::MouseLeave()
{
    if (!m_hot)
        return;
    // While captured the hot state survives leaving, as UpdateButton does.
    if (m_captured)
        m_pressed = false;
    else
        m_hot = false;
    update();
}

void TSBCustomHotButton::mousePressEvent(QMouseEvent* e)
{
    MouseDown(e->button(), int(e->position().x()), int(e->position().y()));
}

void TSBCustomHotButton::mouseMoveEvent(QMouseEvent* e)
{
    MouseMove(int(e->position().x()), int(e->position().y()));
}

void TSBCustomHotButton::mouseReleaseEvent(QMouseEvent* e)
{
    MouseUp(e->button(), int(e->position().x()), int(e->position().y()));
}

void TSBCustomHotButton::leaveEvent(QEvent*)
{
    MouseLeave();
}

// ---- click events ----

bool TSBClickEvents::s_handingOn = false;

void TSBClickEvents::Click()
{
    CallEventAlive(m_sender, OnClick, m_sender);
}

void TSBClickEvents::DblClick()
{
    CallEventAlive(m_sender, OnDblClick, m_sender);
}

void TSBClickEvents::ClickMouseEvent(const QMouseEvent* e, const QRect& rect)
{
    // Ignored while s_handingOn is set, so the copy a header button hands to its parent is not
    // counted there; the header button forwards Click and DblClick itself.
    if (s_handingOn || e->button() != Qt::LeftButton)
        return;
    switch (e->type()) {
    case QEvent::MouseButtonPress: m_clickPressed = true; break;
    case QEvent::MouseButtonDblClick:
        // The second press of a double click makes no click of its own.
        m_clickPressed = false;
        DblClick();
        break;
    case QEvent::MouseButtonRelease:
        // A click needs a press seen here and a release inside rect; exchange clears the flag
        // either way, so a release with no press never clicks.
        if (std::exchange(m_clickPressed, false) && rect.contains(e->position().toPoint()))
            Click();
        break;
    default: break;
    }
}

// ---- header button ----

std::function<void(QMenu*, const QPoint&)> TSBCustomHeaderButton::PopupMenu = [](QMenu* menu, const QPoint& at) {
    // The default shows the menu modally at the point; the hook can be replaced.
    menu->exec(at);
};

TSBCustomHeaderButton::TSBCustomHeaderButton(QWidget* parent)
    : QWidget(parent), TSBClickEvents(this), m_bitmap(std::make_unique<TBitmap>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_bitmap->OnChange = [this](TGraphic*) { Changed(); };
    resize(100, 30);
}

TSBCustomHeaderButton::~TSBCustomHeaderButton()
{
    m_bitmap->OnChange = nullptr;
    // Drops the image list's connections and leaves the mouse manager, so neither reaches the
    // destroyed button.
    SetImageList(nullptr);
    GetMouseManager()->RemoveHandler(this);
}

void TSBCustomHeaderButton::Changed()
{
    // Repaints only when OnInternalChange's call returns true.
    if (CallEventAlive(this, OnInternalChange, this))
        update();
}

void TSBCustomHeaderButton::Register(bool down)
{
    // Registration with the mouse manager happens only with TrackMouse on.
    if (!m_trackMouse)
        return;
    if (down)
        GetMouseManager()->AddHandler(this);
    else
        GetMouseManager()->RemoveHandler(this);
}

void TSBCustomHeaderButton::SetArrowAlignment(TArrowAlignment value)
{
    if (value != m_arrowAlignment) {
        m_arrowAlignment = value;
        update();
    }
}

void TSBCustomHeaderButton::SetArrowFontSize(int value)
{
    if (value != m_arrowFontSize) {
        m_arrowFontSize = value;
        update();
    }
}

void TSBCustomHeaderButton::SetImageAlignment(TImageAlignment value)
{
    if (value != m_imageAlignment) {
        m_imageAlignment = value;
        update();
    }
}

void TSBCustomHeaderButton::SetImageIndex(int value)
{
    if (value != m_imageIndex) {
        m_imageIndex = value;
        update();
    }
}

// In a caption, going down registers before DoButtonClick and going up unregisters after it, so
// the button stays registered for the whole handler, including a modal menu.
void TSBCustomHeaderButton::SetButtonDown(bool value)
{
    if (value == m_buttonDown)
        return;
    m_buttonDown = value;
    update();
    if (!m_buttonInCaption)
        return;
    if (value)
        Register(true);
    QPointer<TSBCustomHeaderButton> self(this);
    DoButtonClick();
    if (self && !value)
        Register(false);
}

void TSBCustomHeaderButton::SetArrowButtonDown(bool value)
{
    if (value == m_arrowButtonDown)
        return;
    m_arrowButtonDown = value;
    // In caption mode the main down state follows the arrow part's, then the same click path runs;
    // repaint only if the button survived.
    if (m_buttonInCaption) {
        if (value)
            Register(true);
        m_buttonDown = value;
        QPointer<TSBCustomHeaderButton> self(this);
        DoButtonClick();
        if (!self)
            return;
        if (!value)
            Register(false);
    }
    update();
}

void TSBCustomHeaderButton::SetButtonInCaption(bool value)
{
    if (value == m_buttonInCaption)
        return;
    m_buttonInCaption = value;
    QPointer<TSBCustomHeaderButton> self(this);
    // Leaving or entering caption mode releases the arrow, which may run the click path, so the
    // repaint is guarded.
    SetArrowButtonDown(false);
    if (self)
        update();
}

void TSBCustomHeaderButton::SetSeparateArrow(bool value)
{
    if (value != m_separateArrow) {
        m_separateArrow = value;
        update();
    }
}

void TSBCustomHeaderButton::SetTrackMouse(bool value)
{
    if (value == m_trackMouse)
        return;
    m_trackMouse = value;
    // Turning tracking on while either part is down registers at once.
    if (value && (m_buttonDown || m_arrowButtonDown))
        GetMouseManager()->AddHandler(this);
}

void TSBCustomHeaderButton::SetBitmap(const TBitmap& value)
{
    m_bitmap->Assign(value);
    Changed();
}

void TSBCustomHeaderButton::SetImageList(TImageList* value)
{
    if (value == m_imageList)
        return;
    if (m_imageList)
        disconnect(m_imageList, nullptr, this, nullptr);
    m_imageList = value;
    if (value) {
        // Both a change of the list and its destruction trigger Changed; the old list's
        // connections to this button are cut first.
        connect(value, &TImageList::Change, this, [this] { Changed(); });
        connect(value, &QObject::destroyed, this, [this] { Changed(); });
    }
    update();
}

void TSBCustomHeaderButton::SetCaption(const QString& value)
{
    if (value == m_caption)
        return;
    m_caption = value;
    Changed();
}

void TSBCustomHeaderButton::SetColor(TColor value)
{
    if (value != m_color) {
        m_color = value;
        update();
    }
}

void TSBCustomHeaderButton::SetSelectionColor(TColor value)
{
    if (value != m_selectionColor) {
        m_selectionColor = value;
        update();
    }
}

void TSBCustomHeaderButton::SetVerticalInset(bool value)
{
    if (value != m_verticalInset) {
        m_verticalInset = value;
        update();
    }
}

// The image list wins over the bitmap; an empty size means no image column.
QSize TSBCustomHeaderButton::ImageSize() const
{
    if (m_imageList)
        return QSize(m_imageList->Width(), m_imageList->Height());
    if (!m_bitmap->Empty())
        return QSize(m_bitmap->Width(), m_bitmap->Height());
    return QSize();
}

// Reads the parent's "sbBackgroundMode" property; a missing property counts as opaque.
bool TSBCustomHeaderButton::Opaque() const
{
    // Inside an out header with a gradient the header's background shows through.
    const QVariant mode = parentWidget() ? parentWidget()->property("sbBackgroundMode") : QVariant();
    return !mode.isValid() || (mode.toInt() != bkmGradientHorz && mode.toInt() != bkmGradientVert);
}

// Example: a 16-pixel image on the left in caption mode, a 40-pixel caption and a 7-pixel arrow
// glyph give 4 + 20 + 40 + 15 = 79.
int TSBCustomHeaderButton::GetCalcWidth() const
{
    const QSize img = ImageSize();
    TSize glyph;
    TCanvas none;
    GetGlyphExtent(none, m_arrowFontSize, glyph);
    int w = (m_imageAlignment == iaLeft && m_buttonInCaption) ? 4 : 8;
    if (!img.isEmpty())
        w += img.width() + 4;
    TCanvas measure;
    measure.Font = TFontOf(font());
    TRect text(0, 0, 0, 0);
    if (!m_caption.isEmpty())
        measure.DrawText(m_caption, text, DT_CALCRECT | DT_SINGLELINE);
    w += text.Width();
    if (m_buttonInCaption)
        w += glyph.cx + 8;
    return w;
}

// Serves both painting (draw true) and layout (draw false, which only sets m_buttonRect and
// m_arrowRect); filling happens only when drawing an opaque button. r shrinks as margins, image
// and arrow are taken from it, and what is left holds the caption.
void TSBCustomHeaderButton::PaintButton(TCanvas& c, bool draw)
{
    const bool opaque = Opaque();
    const bool fill = draw && opaque;
    const TRect client(0, 0, width(), height());
    TRect r = client;
    c.Brush.Color = m_color;
    c.Brush.Style = bsSolid;
    c.Font = TFontOf(font());
    c.Font.Color = QColorToColor(palette().color(QPalette::WindowText));
    CutRect(c, r, 4, fill, false, 0);
    if (!(m_imageAlignment == iaLeft && m_buttonInCaption))
        CutRect(c, r, 4, fill, true, 0);
    const QSize img = ImageSize();
    if (!img.isEmpty()) {
        TRect bounds = r;
        if (m_verticalInset) {
            ++bounds.Top;
            --bounds.Bottom;
        }
        TRect place;
        AlignRect(TRect(0, 0, img.width(), img.height()), bounds, m_imageAlignment == iaLeft ? 1 : 3, place, 0, 0, 2);
        if (draw) {
            if (fill) {
                // Fills above and below the image within its column, since DrawImage covers only
                // place.
                c.FillRect(TRect(place.Left, r.Top, place.Right, place.Top));
                c.FillRect(TRect(place.Left, place.Bottom, place.Right, r.Bottom));
            }
            DrawImage(c, m_imageList, m_imageList ? nullptr : m_bitmap.get(), m_color, fill, m_imageList ? m_imageIndex : 0,
                      place);
        }
        // The image's column is drawn already; only the gap after it is filled.
        const bool left = m_imageAlignment == iaLeft;
        CutRect(c, r, left ? place.Right - r.Left : r.Right - place.Left, false, !left, 0);
        CutRect(c, r, 4, fill, !left, 0);
    }
    TSize glyph;
    GetGlyphExtent(c, m_arrowFontSize, glyph);
    TRect text;
    CalcTextRect(c, r, m_caption, text);
    if (m_separateArrow)
        text.Right += 4;
    m_buttonRect = TRect();
    m_arrowRect = TRect();
    if (m_buttonInCaption) {
        // With a 7-pixel glyph and a separate arrow the arrow takes 13 pixels at the end of the
        // button rectangle, never starting left of it; the button spans from the left edge plus
        // one to the end of text and arrow, clipped to r.
        const int arrowWidth = glyph.cx + 4 + (m_separateArrow ? 2 : 0);
        text.Right += arrowWidth;
        IntersectInto(text, r);
        m_buttonRect = TRect(client.Left + 1, m_verticalInset ? 1 : 0, text.Right, m_verticalInset ? height() - 1 : height());
        m_arrowRect = TRect(std::max(m_buttonRect.Left, m_buttonRect.Right - arrowWidth), m_buttonRect.Top,
                            m_buttonRect.Right, m_buttonRect.Bottom);
        CutRect(c, r, r.Right - text.Right, fill, true, 0);
        if (draw) {
            TRect arrowOut;
            unsigned flags = DT_SINGLELINE | DT_CENTER | (m_arrowAlignment == aaBottom ? DT_BOTTOM : DT_VCENTER);
            if (!opaque)
                flags |= DTR_TRANSPARENT;
            DrawDropDownArrow(c, m_arrowRect, arrowOut, flags, m_arrowFontSize);
        }
        // The caption gets only what lies left of the arrow.
        r.Right = m_arrowRect.Left;
    }
    if (!draw)
        return;
    DrawTextInRect(c, m_caption, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (opaque ? 0 : DTR_TRANSPARENT), r);
    // The frame shows while either part is down or hovered; with a separate arrow it gets 2 for
    // the arrow down, 1 for the main part down, 0 for hover only.
    if (m_buttonInCaption && (m_buttonDown || m_arrowButtonDown || m_mouseOver)) {
        if (m_separateArrow)
            DrawArrowButtonFrame(c, m_buttonRect, m_selectionColor, m_arrowButtonDown ? 2 : m_buttonDown ? 1 : 0);
        else
            DrawFrame3D(c, m_buttonRect, m_selectionColor, m_buttonDown);
    }
}

void TSBCustomHeaderButton::Layout() const
{
    // A scratch image of at least 1 by 1 gives the layout pass a painter even for a zero-sized
    // widget; only the two rectangle members change.
    QImage scratch(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    QPainter p(&scratch);
    TCanvas c(&p);
    const_cast<TSBCustomHeaderButton*>(this)->PaintButton(c, false);
}

TRect TSBCustomHeaderButton::ButtonRect() const
{
    // Each query lays out again, so the rectangles follow the current size, font and caption.
    Layout();
    return m_buttonRect;
}

TRect TSBCustomHeaderButton::ArrowRect() const
{
    Layout();
    return m_arrowRect;
}

bool TSBCustomHeaderButton::IsOnArrowButton(int x, int y) const
{
    return m_separateArrow && ArrowRect().Contains(TPoint(x, y));
}

void TSBCustomHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (Opaque())
        p.fillRect(rect(), ColorToQColor(m_color));
    TCanvas c(&p);
    PaintButton(c, true);
}

void TSBCustomHeaderButton::MouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton || !m_buttonInCaption)
        return;
    const TPoint pt(x, y);
    const TRect button_ = ButtonRect();
    // The arrow part toggles on its own; the main part first releases the arrow, and while the
    // menu is showing a press only releases it.
    if (IsOnArrowButton(x, y)) {
        SetArrowButtonDown(!m_arrowButtonDown);
    } else if (button_.Contains(pt)) {
        QPointer<TSBCustomHeaderButton> self(this);
        SetArrowButtonDown(false);
        if (self)
            SetButtonDown(m_menuShowing ? false : !m_buttonDown);
    }
}

void TSBCustomHeaderButton::MouseMove(int x, int y)
{
    if (!m_buttonInCaption)
        return;
    const bool over = ButtonRect().Contains(TPoint(x, y));
    // Hover highlight appears only while the main part is up, and clears on leaving the button
    // rectangle.
    if (over && !m_buttonDown) {
        if (!m_mouseOver) {
            m_mouseOver = true;
            update();
        }
    } else if (!over && m_mouseOver) {
        m_mouseOver = false;
        update();
    }
}

void TSBCustomHeaderButton::MouseLeave()
{
    if (m_mouseOver) {
        m_mouseOver = false;
        update();
    }
}

void TSBCustomHeaderButton::UpdateButton()
{
    if (!parentWidget())
        return;
    // Re-evaluates hover from the current cursor, as after a resize or a closing menu.
    const QPoint p = mapFromGlobal(QCursor::pos());
    MouseMove(p.x(), p.y());
}

void TSBCustomHeaderButton::Loaded()
{
    // A button loaded already down in caption mode runs its click path once.
    if (m_buttonDown && m_buttonInCaption)
        DoButtonClick();
}

void TSBCustomHeaderButton::DoButtonClick()
{
    if (m_dropDownMenu) {
        // Without any part down this is a plain click. With the main part down but a separate
        // arrow up, nothing happens, since only the arrow opens the menu then.
        const bool menuWanted = m_buttonDown || (m_arrowButtonDown && m_separateArrow);
        if (!menuWanted) {
            CallEventAlive(this, OnButtonClick, this);
            return;
        }
        if (m_buttonDown && !m_arrowButtonDown && m_separateArrow)
            return;
        QPointer<TSBCustomHeaderButton> self = this;
        // Marks the menu as showing, which makes a press on the button release it instead of
        // toggling and stops CloseOnMessage from closing.
        m_menuShowing = true;
        PopupMenu(m_dropDownMenu, mapToGlobal(QPoint(0, height())));
        if (!self)
            return;
        m_menuShowing = false;
        // Handles events left queued by the menu before both parts are reset; they may destroy the
        // button, hence the second check.
        QCoreApplication::processEvents();
        if (!self)
            return;
        // Both parts are up once the menu has closed.
        m_buttonDown = false;
        m_arrowButtonDown = false;
        Register(false);
        update();
    }
    CallEventAlive(this, OnButtonClick, this);
}

bool TSBCustomHeaderButton::CloseOnMessage(bool mouseDown)
{
    bool close = true;
    QPointer<TSBCustomHeaderButton> self(this);
    if (mouseDown) {
        const QPoint at = mapFromGlobal(GetMouseManager()->PressPos());
        // A press on the main part while it is down is left to MouseDown, so it does not close
        // here; any other press asks OnTrackMouse, returning at once if the button has gone.
        close = !(m_buttonDown && ButtonRect().Contains(TPoint(at.x(), at.y())));
        if (close && !CallEventAlive(this, OnTrackMouse, this, close))
            return close;
    }
    if (m_menuShowing)
        close = false;
    if (close) {
        // Each click runs the handlers, which may free the button.
        SetButtonDown(false);
        if (!self)
            return close;
        SetArrowButtonDown(false);
        if (!self)
            return close;
        if (QWidget* form = window())
            form->repaint();
        if (!self)
            return close;
    }
    UpdateButton();
    return close;
}

bool TSBCustomHeaderButton::event(QEvent* e)
{
    if (const TMessageEvent* m = AsMessageEvent(e)) {
        // Handled only while a part is down; otherwise the message goes to the default handling.
        if ((m->Msg == WM_SBMOUSEDOWN || m->Msg == WM_SBAPPLOSTFOCUS) && (m_buttonDown || m_arrowButtonDown)) {
            CloseOnMessage(m->Msg == WM_SBMOUSEDOWN);
            return true;
        }
    }
    return QWidget::event(e);
}

void TSBCustomHeaderButton::Click()
{
    // The parent is held in a QPointer before the handlers run, and receives Click only if it is a
    // TSBClickEvents that still exists.
    QPointer<QWidget> parent = parentWidget();
    TSBClickEvents::Click();
    if (auto* target = dynamic_cast<TSBClickEvents*>(parent.data()))
        target->Click();
}

void TSBCustomHeaderButton::DblClick()
{
    QPointer<QWidget> parent = parentWidget();
    TSBClickEvents::DblClick();
    if (auto* target = dynamic_cast<TSBClickEvents*>(parent.data()))
        target->DblClick();
}

// Sends the parent a copy at parent coordinates, synchronously, with s_handingOn set and its outer
// value restored for nesting. Returns false only if the button was destroyed meanwhile; with no
// parent it returns true without sending.
bool TSBCustomHeaderButton::HandMouseOn(const QMouseEvent* e, QEvent::Type type)
{
    QWidget* parent = parentWidget();
    if (!parent)
        return true;
    QPointer<TSBCustomHeaderButton> self = this;
    QMouseEvent handed(type, mapToParent(e->position()), e->scenePosition(), e->globalPosition(), e->button(),
                       e->buttons(), e->modifiers(), e->pointingDevice());
    // The pointer's press time follows the events sent: the copy keeps the next click a double.
    handed.setTimestamp(e->timestamp());
    const bool outer = std::exchange(s_handingOn, true);
    QCoreApplication::sendEvent(parent, &handed);
    s_handingOn = outer;
    return !self.isNull();
}

void TSBCustomHeaderButton::mousePressEvent(QMouseEvent* e)
{
    if (!HandMouseOn(e, QEvent::MouseButtonPress))
        return;
    QPointer<TSBCustomHeaderButton> self = this;
    MouseDown(e->button(), int(e->position().x()), int(e->position().y()));
    // A double click reaches here through mouseDoubleClickEvent already counted, so only a true
    // press goes to ClickMouseEvent.
    if (self && e->type() == QEvent::MouseButtonPress)
        ClickMouseEvent(e, rect());
}

void TSBCustomHeaderButton::mouseMoveEvent(QMouseEvent* e)
{
    if (HandMouseOn(e, QEvent::MouseMove))
        MouseMove(int(e->position().x()), int(e->position().y()));
}

void TSBCustomHeaderButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The click comes before the release, as the framework's does.
    QPointer<TSBCustomHeaderButton> self = this;
    ClickMouseEvent(e, rect());
    if (self)
        HandMouseOn(e, QEvent::MouseButtonRelease);
}

void TSBCustomHeaderButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    QPointer<TSBCustomHeaderButton> self = this;
    ClickMouseEvent(e, rect());
    // The second press then goes on as a press, to the parent and to the button's toggling.
    if (self)
        mousePressEvent(e);
}

void TSBCustomHeaderButton::leaveEvent(QEvent*)
{
    MouseLeave();
}

void TSBCustomHeaderButton::changeEvent(QEvent* e)
{
    // A font change alters the caption's width and layout.
    if (e->type() == QEvent::FontChange)
        Changed();
    QWidget::changeEvent(e);
}

void TSBCustomHeaderButton::resizeEvent(QResizeEvent*)
{
    // A resize can move the button rectangle under a still cursor, so hover is re-evaluated.
    UpdateButton();
}
