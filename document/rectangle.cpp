/*
 * Shape objects that draw one figure, picked by the virtual DrawFigure, with CEllipse reusing all
 * of CRectangle's drawing and dialog logic. Paint draws on the object's canvas at the zoomed line
 * width; DrawOnPage draws an outer figure in the line colour and covers it with an inset one in
 * the core colour. Both restore the canvas's brush and pen afterwards, and the shared property
 * dialog writes back only on OK.
 */
#include "document/rectangle.h"

#include "document/main_window_link.h"
#include "document/picture_object.h"
#include "document/rounding.h"

#include <QPointer>

#include <algorithm>

CRectangle::CRectangle(QWidget* owner) : CDesignObject(owner)
{
    LineWidth = 1;
    LineColor = clBlack;
    CoreColor = clWhite;
}

CRectangle::~CRectangle() = default;

void CRectangle::DrawFigure(TCanvas& canvas, const TRect& r) const
{
    canvas.Rectangle(r);
}

int CRectangle::ScreenLineWidth() const
{
    // Widths of zero or below pass through unscaled. Otherwise the zoomed width is rounded and
    // raised to at least one pixel: width 3 at Zoom 0.25 gives 0.75, which rounds to 0 and becomes
    // 1; at Zoom 1.5 it gives 4.5, which rounds down to 4.
    if (LineWidth <= 0)
        return LineWidth;
    return std::max(RoundCoordinate(double(LineWidth) * double(Zoom)), 1);
}

void CRectangle::Paint()
{
    // Brush and pen are restored before the handles are drawn, so the handles and later painting
    // see the canvas as it was.
    const TBrush savedBrush = Canvas.Brush;
    const TColor savedPenColor = Canvas.Pen.Color;
    const int savedPenWidth = Canvas.Pen.Width;

    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = CoreColor;
    Canvas.Pen.Color = LineColor;
    Canvas.Pen.Width = ScreenLineWidth();
    // The pen is centred on the figure's edge: inset by half its width the outline lies inside
    // the object.
    const int half = Canvas.Pen.Width / 2;
    // A pen 3 wide gives half 1, so the figure spans 1 to Width() - 1 and 1 to Height() - 1.
    DrawFigure(Canvas, TRect(half, half, Width() - half, Height() - half));

    Canvas.Brush = savedBrush;
    Canvas.Pen.Color = savedPenColor;
    Canvas.Pen.Width = savedPenWidth;
    if (Selected)
        DrawHandles();
}

void CRectangle::DrawOnPage(TCanvas& canvas, const TPagePlace& place)
{
    const TBrush savedBrush = canvas.Brush;
    const TColor savedPenColor = canvas.Pen.Color;
    const int savedPenWidth = canvas.Pen.Width;
    const QRectF& box = place.Box;

    // The outline is the ring between an outer figure in the line colour and an inner one in
    // the core colour, inset by the full line width so that print shows the width the screen
    // shows. The caller's pen (clear for a page) is used as it is.
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = LineColor;
    DrawFigure(canvas, TRect(RoundCoordinate(box.left()), RoundCoordinate(box.top()),
                             RoundCoordinate(box.left() + box.width()), RoundCoordinate(box.top() + box.height())));

    const double lw = std::max(LineWidth, 0) * place.PixelsPerBasePixel;
    const TRect inner(RoundCoordinate(box.left() + lw), RoundCoordinate(box.top() + lw),
                      RoundCoordinate(box.left() + box.width() - lw), RoundCoordinate(box.top() + box.height() - lw));
    // A line wider than half the box leaves no inner figure: a box 10 wide with lw 6 puts inner
    // Right 2 before inner Left, so the whole figure stays in the line colour.
    if (inner.Right > inner.Left && inner.Bottom > inner.Top) {
        canvas.Brush.Color = CoreColor;
        DrawFigure(canvas, inner);
    }

    canvas.Brush = savedBrush;
    canvas.Pen.Color = savedPenColor;
    canvas.Pen.Width = savedPenWidth;
}

void CRectangle::EditProperties()
{
    RunPropertyDialog(false);
}

void CRectangle::RunPropertyDialog(bool ellipse)
{
    TColorPropertiesRequest request;
    request.Ellipse = ellipse;
    request.LineColor = LineColor;
    request.CoreColor = CoreColor;
    request.LineWidth = LineWidth;
    const TObjectBoxes shown = ObjectBoxesOf(*this);
    request.Left = shown.Left;
    request.Top = shown.Top;
    request.Width = shown.Width;
    request.Height = shown.Height;
    const TObjectBoxes page = PageBoxesOf(*this);
    request.PageWidth = page.Width;
    request.PageHeight = page.Height;
    // The guard turns null if the object is destroyed while the dialog runs; then, as on cancel,
    // nothing is written back.
    QPointer<CRectangle> self(this);
    const bool ok = MainWindowLink()->RunColorPropertyDialog(parentWidget(), request);
    if (!self || !ok)
        return;
    LineWidth = request.LineWidth;
    LineColor = request.LineColor;
    CoreColor = request.CoreColor;
    ApplyObjectBoxes(*this, shown, TObjectBoxes{request.Left, request.Top, request.Width, request.Height});
    update();
    ObjectNotify(ocChanged);
}

CEllipse::CEllipse(QWidget* owner) : CRectangle(owner) {}

CEllipse::~CEllipse() = default;

void CEllipse::DrawFigure(TCanvas& canvas, const TRect& r) const
{
    canvas.Ellipse(r);
}

void CEllipse::EditProperties()
{
    RunPropertyDialog(true);
}
