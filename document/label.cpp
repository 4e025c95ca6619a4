#include "document/label.h"

#include "document/child_frame.h"
#include "document/main_window_link.h"
#include "document/rounding.h"
#include "interface/interface_language.h"
#include "platform/cursors.h"

#include <QAction>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// The largest em a label draws, in pixels: the drawing layer's largest font.
constexpr double MaxEmPixels = 10000;
// The largest size of the drawing font, in points; far beyond any label, well inside MulDiv.
constexpr int MaxFontPoints = 16384;

} // namespace

CLabel::CLabel(QWidget* owner) : CDesignObject(owner)
{
    Text.clear();
    Angle = 0;
    Canvas.Font.PixelsPerInch = Screen->PixelsPerInch;
    Canvas.Font.Name = QStringLiteral("Times New Roman");
    FontSize = 10;
    Canvas.Font.SetSize(10);
    Font = &Canvas.Font;
}

CLabel::~CLabel() = default;

void CLabel::FillPopupMenu(TObjectMenu& menu)
{
    CDesignObject::FillPopupMenu(menu);
    menu.MaxSizeItem->setVisible(false);
}

void CLabel::AngleCosSin(double& c, double& s) const
{
    // Single precision on purpose: cos(90 degrees) comes out as a tiny negative number, which
    // the rounding takes to -1, and the sizes of rotated labels rely on that.
    const float a = float(double(Angle) * M_PI / 180.0);
    c = std::cos(double(a));
    s = std::sin(double(a));
}

double CLabel::ScreenEm() const
{
    return double(FontSize) * double(Zoom) * ScreenPixelsPerInch() / 72.0;
}

CLabel::TSizedText CLabel::SizedText(double em, bool measure) const
{
    TSizedText t;
    t.Font = Font ? *Font : Canvas.Font;
    t.Font.Orientation = 0;
    if (em > 0 && std::isfinite(em)) {
        // Fonts come in whole pixels; the rest of the size is a scale of the drawing, so that
        // neither the zoom's rounding nor the page's resolution changes the text's proportions.
        em = std::min(em, MaxEmPixels);
        const int px = std::clamp(int(std::lround(em)), 1, int(MaxEmPixels));
        t.Font.Height = -px;
        t.Scale = em / px;
    } else {
        // A size of nothing: the default font, as a label of 0 points always had.
        t.Font.Height = 0;
    }
    TCanvas c;
    c.Font = t.Font;
    const double k = t.Scale;
    t.LineHeight = RoundCoordinate(c.TextHeight(Text) * k);
    if (!measure)
        return t;
    if (Text.isEmpty()) {
        const QString placeholder = LoadLangStr(LabelPlaceholderString);
        t.Width = RoundCoordinate(c.TextWidth(placeholder) * k);
        t.Height = RoundCoordinate(c.TextHeight(placeholder) * k);
    } else if (Rotated()) {
        double cs, sn;
        AngleCosSin(cs, sn);
        const int w = RoundCoordinate(c.TextWidth(Text) * k), h = t.LineHeight;
        t.Width = std::abs(RoundCoordinate(cs * w)) + std::abs(RoundCoordinate(sn * h));
        t.Height = std::abs(RoundCoordinate(cs * h)) + std::abs(RoundCoordinate(sn * w));
    } else {
        TRect r(0, 0, 0, 0);
        c.DrawText(Text, r, TextFlags | DT_CALCRECT);
        t.Width = std::max(RoundCoordinate(r.Right * k), 0);
        t.Height = std::max(RoundCoordinate(r.Bottom * k), 0);
    }
    return t;
}

QRect CLabel::PassText(TCanvas& canvas, const TSizedText& t, QPointF corner, QSize box, TTextPass pass,
                       bool placeholder) const
{
    const TFont savedFont = canvas.Font;
    const QTransform savedTransform = canvas.Transform;
    canvas.Font = t.Font;
    // The text is laid out in its whole-pixel font and scaled to its size about its origin.
    auto origin = [&](double x, double y) {
        canvas.Transform = QTransform::fromScale(t.Scale, t.Scale) * QTransform::fromTranslate(x, y) * savedTransform;
    };
    QRect ink;
    if (Text.isEmpty()) {
        if (placeholder) {
            origin(corner.x(), corner.y());
            const QString text = LoadLangStr(LabelPlaceholderString);
            if (pass == PassDraw)
                canvas.TextOut(0, 0, text);
            else
                ink = canvas.TextOutInk(0, 0, text);
        }
    } else if (Rotated()) {
        // The top-left corner of the unrotated text cell, by quadrant, so that the rotated cell
        // fits the box.
        double c, s;
        AngleCosSin(c, s);
        const int ch = std::abs(RoundCoordinate(c * t.LineHeight)), sh = std::abs(RoundCoordinate(s * t.LineHeight));
        const int W = box.width(), H = box.height();
        int x = 0, y = 0;
        if (Angle <= 90) {
            y = H - ch;
        } else if (Angle <= 180) {
            x = W - sh;
            y = H;
        } else if (Angle <= 270) {
            x = W;
            y = ch;
        } else {
            x = sh;
        }
        origin(corner.x() + x, corner.y() + y);
        canvas.Font.Orientation = Angle * 10;
        if (pass == PassDraw)
            canvas.TextOut(0, 0, Text);
        else
            ink = canvas.TextOutInk(0, 0, Text);
    } else {
        // Unclipped: ink past the advance (italics, script fonts) shows whole.
        origin(corner.x(), corner.y());
        TRect r(0, 0, 0, 0);
        if (pass == PassDraw)
            canvas.DrawText(Text, r, TextFlags | DT_NOCLIP);
        else
            ink = canvas.DrawTextInk(Text, r, TextFlags);
    }
    canvas.Font = savedFont;
    canvas.Transform = savedTransform;
    return ink;
}

void CLabel::TakeScreenFont()
{
    // The drawing font keeps the whole points it has always had, as documents store it; the
    // text itself is drawn at the exact size.
    const double points = double(FontSize) * double(Zoom);
    Canvas.Font.SetSize(points > 0 ? int(std::min(std::trunc(points), double(MaxFontPoints))) : 0);
}

const CLabel::TSizedText& CLabel::ScreenText() const
{
    const double em = ScreenEm();
    const TFont& font = Font ? *Font : Canvas.Font;
    const QString text = Text.isEmpty() ? LoadLangStr(LabelPlaceholderString) : Text;
    if (em == m_screenEmKey && Angle == m_screenAngleKey && text == m_screenTextKey && font == m_screenFontKey)
        return m_screenText;
    m_screenText = SizedText(em, true);
    TCanvas c;
    c.Brush.Style = bsClear;
    const QRect ink = PassText(c, m_screenText, QPointF(0, 0), QSize(m_screenText.Width, m_screenText.Height),
                               PassInk, true);
    m_screenTextMargins = MarginsToHold(ink, QSize(m_screenText.Width, m_screenText.Height));
    m_screenEmKey = em;
    m_screenAngleKey = Angle;
    m_screenTextKey = text;
    m_screenFontKey = font;
    return m_screenText;
}

void CLabel::UpdateInkMargins()
{
    TCanvas c;
    c.Brush.Style = bsClear;
    SetPaintMargins(MarginsToHold(PassText(c, ScreenText(), QPointF(0, 0), size(), PassInk, true), size()));
}

void CLabel::AdjustSizeToText()
{
    TakeScreenFont();
    const TSizedText& t = ScreenText();
    resize(t.Width, t.Height);
    SetPaintMargins(m_screenTextMargins);
    update();
}

void CLabel::SetSize(int, int)
{
    if (Font && Font != &Canvas.Font)
        Canvas.Font.Assign(*Font);
    Font = &Canvas.Font;
    AdjustSizeToText();
}

void CLabel::Paint()
{
    const TBrushStyle savedStyle = Canvas.Brush.Style;
    Canvas.Brush.Style = bsClear;
    if (Font && Font != &Canvas.Font)
        Canvas.Font.Assign(*Font);
    PassText(Canvas, ScreenText(), QPointF(0, 0), size(), PassDraw, true);
    Canvas.Brush.Style = savedStyle;
    if (Selected)
        DrawHandles();
}

void CLabel::DrawOnPage(TCanvas& canvas, const TPagePlace& place)
{
    if (Text.isEmpty())
        return; // the placeholder is never printed
    const TBrushStyle savedStyle = canvas.Brush.Style;
    canvas.Brush.Style = bsClear;
    // The text at its points on the page, whatever the window's zoom: a rotated text's box is
    // measured again there.
    const TSizedText t = SizedText(double(FontSize) * place.PixelsPerPoint, Rotated());
    PassText(canvas, t, place.Box.topLeft(), QSize(t.Width, t.Height), PassDraw, false);
    canvas.Brush.Style = savedStyle;
}

void CLabel::DrawHandles()
{
    if (!Selected || Locked)
        return;
    DrawCornerHandles(clLime);
}

void CLabel::MouseMove(TShiftState shift, int x, int y)
{
    TChildFrame* frame = Frame();
    if (frame)
        frame->FormMouseMove(nullptr, shift, x + Left(), y + Top());
    switch (DragState) {
    case DragNone:
        SetCursor(frame ? frame->Cursor() : crDefault);
        break;
    case DragMove: DragMoveStep(x, y); break;
    default:
        // A label is never resized with the mouse.
        break;
    }
}

void CLabel::EditProperties()
{
    const TFont& drawing = Font ? *Font : Canvas.Font;
    TLabelPropertiesRequest request;
    request.Text = Text;
    request.SampleFont = drawing;
    request.SampleFont.PixelsPerInch = Canvas.Font.PixelsPerInch;
    request.SampleFont.SetSize(FontSize);
    request.SampleFont.Orientation = 0;
    request.Angle = Angle;
    request.Bold = drawing.Style & fsBold;
    request.Italic = drawing.Style & fsItalic;
    QPointer<CLabel> self(this);
    const bool ok = MainWindowLink()->RunLabelPropertyDialog(parentWidget(), request);
    if (!self)
        return;
    if (ok)
        ApplyProperties(request.Text, request.Angle, request.SampleFont, request.Bold, request.Italic);
    update();
}

void CLabel::ApplyProperties(const QString& memoText, int angle, const TFont& sampleFont, bool bold,
                             bool italic)
{
    Text = memoText;
    if (!Text.isEmpty()) {
        Angle = angle;
        if (Rotated()) {
            // A rotated label is one line: the memo's first.
            for (qsizetype i = 0; i < Text.size(); ++i)
                if (Text[i] == QLatin1Char('\r') || Text[i] == QLatin1Char('\n')) {
                    Text.truncate(i);
                    break;
                }
        }
        Canvas.Font.Assign(sampleFont);
        FontSize = sampleFont.Size();
        Canvas.Font.Style = (Canvas.Font.Style & ~(fsBold | fsItalic)) | (bold ? fsBold : 0) |
                            (italic ? fsItalic : 0);
        Font = &Canvas.Font;
        AdjustSizeToText();
    } else {
        Angle = 0;
        // The placeholder shows in the size the text left.
        UpdateInkMargins();
    }
    SetSelected(true, false);
    ObjectNotify(ocChanged);
    update();
}
