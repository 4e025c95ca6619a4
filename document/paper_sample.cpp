/*
 * Draws the small picture of a paper type. DrawPaperSample picks a whole-number scale with
 * FitPaperSample, then either stretches the paper's preview picture into the centred rectangle, or
 * paints the sheet on a bitmap of the sample's size and copies it in. Geometry turns stored
 * lengths, read as unsigned, into pixels of that bitmap. Labels come either as vector outlines or
 * from a shape-mask picture combined by raster operations, and the canvas's pen, brush and copy
 * mode are put back afterwards.
 */
#include "document/paper_sample.h"

#include "document/paper_type.h"
#include "document/rounding.h"
#include "platform/bitmap.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TColor kHoleColor = 0xF9F9F9;

// Stored lengths are read as unsigned 32-bit values.
double StoredLength(int32_t v) { return double(uint32_t(v)); }

// RoundValue(x) <= limit, without rounding values that do not fit an int.
bool RoundFits(double x, int limit)
{
    // Any x above limit + 1 rounds above limit, so this cheap test settles huge values before
    // RoundValue has to convert them.
    if (x > double(limit) + 1.0)
        return false;
    return RoundValue(x) <= limit;
}

// Pixels of a length at scale n; damaged records cannot push a coordinate out of int range.
int Pixels(double length, int64_t n)
{
    // Clamping before rounding keeps the result inside int; for example, length 2100 at n 21 gives
    // 100 pixels.
    return RoundValue(std::clamp(length / double(n), -1e7, 1e7));
}

int TruncatedPixels(int64_t sum, int64_t n)
{
    // Integer division truncates toward zero rather than rounding, so a guide line's ends can lie
    // up to a pixel from the rounded label edges.
    return int(std::clamp<int64_t>(sum / n, -10000000, 10000000));
}

// Maps stored positions and sizes to pixels of the work bitmap: one pixel per n stored units,
// offset from the sample's top-left corner.
struct Geometry {
    TRect sample;   // on the work bitmap
    int64_t n = 1;
    TRect rectOf(int32_t x, int32_t y, int32_t width, int32_t height) const
    {
        const int x0 = sample.Left + Pixels(StoredLength(x), n);
        const int y0 = sample.Top + Pixels(StoredLength(y), n);
        // Width and height are rounded on their own, not as the difference of rounded edges, so
        // every label gets the same pixel size; drawMaskedLabels relies on this when it copies a
        // wp by hp mask into each label.
        return TRect(x0, y0, x0 + Pixels(StoredLength(width), n), y0 + Pixels(StoredLength(height), n));
    }
    // Centres a square of the core's pixel size in r; for example, r 20 pixels wide with a core of
    // 6 pixels spans Left+7 to Left+13.
    TRect holeOf(const TRect& r, int32_t core) const
    {
        const int wp = r.Width(), hp = r.Height(), cp = Pixels(StoredLength(core), n);
        return TRect(r.Left + (wp - cp) / 2, r.Top + (hp - cp) / 2, r.Left + (wp + cp) / 2,
                     r.Top + (hp + cp) / 2);
    }
};

void drawVectorLabels(TCanvas* c, const PaperType* paper, const Geometry& g)
{
    c->Brush.Style = bsSolid;
    c->Pen.Style = psSolid;
    c->Pen.Color = PaperOutlineColor;
    c->Pen.Width = 1;
    for (const PaperShape& s : paper->Shapes) {
        const TRect r = g.rectOf(s.X, s.Y, paper->ShapeWidth, paper->ShapeHeight);
        c->Brush.Color = PaperLabelColor;
        // A circle's hole is filled with the hole colour. A rectangle's hole keeps the label
        // brush, so only its outline shows.
        if (paper->ShapeStyle == ShapeCircle) {
            c->Ellipse(r);
            c->Brush.Color = kHoleColor;
            c->Ellipse(g.holeOf(r, paper->CoreWidth));
        } else if (paper->ShapeStyle == ShapeRectangle) {
            c->Rectangle(r);
            if (paper->CoreWidth != 0)
                c->Ellipse(g.holeOf(r, paper->CoreWidth));
        }
        // Guide lines are offsets from each label's position; the sums are taken in 64 bits so two
        // large stored values cannot overflow.
        for (const PaperExtraLine& l : paper->ExtraLines) {
            c->MoveTo(g.sample.Left + TruncatedPixels(int64_t(s.X) + l.XFrom, g.n),
                      g.sample.Top + TruncatedPixels(int64_t(s.Y) + l.YFrom, g.n));
            c->LineTo(g.sample.Left + TruncatedPixels(int64_t(s.X) + l.XTo, g.n),
                      g.sample.Top + TruncatedPixels(int64_t(s.Y) + l.YTo, g.n));
        }
    }
    const TBrushStyle oldStyle = c->Brush.Style;
    // Other shapes are drawn as outlines only, in the outline pen left from the labels.
    c->Brush.Style = bsClear;
    for (const PaperOtherShape& o : paper->OtherShapes) {
        const TRect r = g.rectOf(o.X, o.Y, o.Width, o.Height);
        if (o.Style == ShapeCircle) {
            c->Ellipse(r);
            // A circle always gets its hole ellipse, even with a zero core, where that ellipse has
            // no size.
            c->Ellipse(g.holeOf(r, o.CoreWidth));
        } else if (o.Style == ShapeRectangle) {
            c->Rectangle(r);
            if (o.CoreWidth != 0)
                c->Ellipse(g.holeOf(r, o.CoreWidth));
        }
    }
    c->Brush.Style = oldStyle;
}

void drawMaskedLabels(TBitmap& work, const PaperType* paper, const Geometry& g)
{
    TCanvas* c = work.Canvas();
    const int wp = Pixels(StoredLength(paper->ShapeWidth), g.n);
    const int hp = Pixels(StoredLength(paper->ShapeHeight), g.n);
    // A label size that rounds to zero pixels, or a paper without labels, skips the mask; the tint
    // below still runs.
    if (wp > 0 && hp > 0 && !paper->Shapes.empty()) {
        TBitmap mask(wp, hp, pf32bit);   // white unless the paper has a picture
        if (paper->ShapeMaskBitmap && !paper->ShapeMaskBitmap->Empty())
            mask.Canvas()->StretchDraw(TRect(0, 0, wp, hp), paper->ShapeMaskBitmap.get());
        for (const PaperShape& s : paper->Shapes) {
            const TRect r = g.rectOf(s.X, s.Y, paper->ShapeWidth, paper->ShapeHeight);
            const TCopyMode old = c->CopyMode;
            // AND with the sheet colour leaves the mask's black pixels black and turns its white
            // pixels into the sheet colour, label by label.
            c->CopyMode = cmSrcAnd;
            c->CopyRect(r, mask.Canvas(), TRect(0, 0, wp, hp));
            c->CopyMode = old;
        }
    }
    // Black mask pixels become the label colour, white ones a tinted sheet.
    TBitmap tint(work.Width(), work.Height(), pf32bit);
    tint.Canvas()->Brush.Color = PaperLabelColor;
    tint.Canvas()->Brush.Style = bsSolid;
    tint.Canvas()->FillRect(g.sample);
    const TCopyMode old = c->CopyMode;
    // The OR covers the whole sample, so the sheet around the labels gets the same tint as the
    // mask's white.
    c->CopyMode = cmSrcPaint;
    c->CopyRect(g.sample, tint.Canvas(), g.sample);
    c->CopyMode = old;

    const TBrushStyle oldBrush = c->Brush.Style;
    const TPenStyle oldPen = c->Pen.Style;
    const TColor oldColor = c->Pen.Color;
    c->Brush.Style = bsClear;
    c->Pen.Style = psSolid;
    c->Pen.Color = PaperLabelColor;
    // These outlines use the label colour, and a rectangle gets no hole here.
    for (const PaperOtherShape& o : paper->OtherShapes) {
        const TRect r = g.rectOf(o.X, o.Y, o.Width, o.Height);
        if (o.Style == ShapeCircle) {
            c->Ellipse(r);
            c->Ellipse(g.holeOf(r, o.CoreWidth));
        } else if (o.Style == ShapeRectangle) {
            c->Rectangle(r);
        }
    }
    c->Brush.Style = oldBrush;
    c->Pen.Style = oldPen;
    c->Pen.Color = oldColor;
}

} // namespace

bool FitPaperSample(double width, double height, int64_t start, const TRect& rect, int64_t& n,
                    TRect& sample)
{
    if (rect.IsEmpty())
        return false;
    const int rw = rect.Width(), rh = rect.Height();
    // Negative extents count as zero and a start below 1 as 1, so k is never zero in fits().
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    start = std::max<int64_t>(start, 1);
    auto fits = [&](int64_t k) {
        return RoundFits(width / double(k), rw) && RoundFits(height / double(k), rh);
    };
    // At this scale both extents are at most half a pixel, so it always fits.
    const int64_t hi = std::max<int64_t>(start, int64_t(std::ceil(2.0 * std::max(width, height))) + 1);
    // RoundValue(x) <= r exactly when x <= r + 0.5.
    const double estimate = std::max({double(start), std::ceil(width / (rw + 0.5)),
                                      std::ceil(height / (rh + 0.5))});
    // The estimate is the smallest k that the unrounded bounds allow; capping it at hi keeps the
    // cast in range.
    int64_t c = estimate >= double(hi) ? hi : int64_t(estimate);
    // A few steps each way correct the estimate when rounding moves the boundary by one or two.
    for (int i = 0; i < 3 && c > start && fits(c - 1); ++i)
        --c;
    for (int i = 0; i < 3 && c < hi && !fits(c); ++i)
        ++c;
    if (!fits(c) || (c > start && fits(c - 1))) {
        // Rounding fooled the estimate: settle it by bisection (fits() grows with k).
        int64_t lo = start, up = hi;
        while (lo < up) {
            const int64_t mid = lo + (up - lo) / 2;
            if (fits(mid))
                up = mid;
            else
                lo = mid + 1;
        }
        c = lo;
    }
    n = c;
    // Example: width 2100, height 2970, a 100 by 150 rect and start 1 give an estimate of max(21,
    // 20) = 21. fits(20) fails (105 > 100) and fits(21) holds, so n is 21 and the sample is 100 by
    // 141, set 4 pixels down.
    const int w = RoundValue(width / double(n));
    const int h = RoundValue(height / double(n));
    // Leftover pixels go to the right and below, since the halving truncates.
    sample.Left = rect.Left + (rw - w) / 2;
    sample.Top = rect.Top + (rh - h) / 2;
    sample.Right = sample.Left + w;
    sample.Bottom = sample.Top + h;
    return true;
}

void DrawPaperSample(TCanvas* canvas, const PaperType* paper, int d, TRect rect)
{
    if (!canvas || !paper || rect.IsEmpty())
        return;
    int64_t n = 1;
    TRect s;

    if (paper->HasPreview) {
        const TBitmap* preview = paper->PreviewBitmap.get();
        // A preview paper without a loaded picture draws nothing, not even the sheet.
        if (!preview || preview->Empty())
            return;
        // The preview is fitted by its own pixel size from scale 1, with no shadow and no labels.
        if (!FitPaperSample(preview->Width(), preview->Height(), 1, rect, n, s) || s.IsEmpty())
            return;
        canvas->StretchDraw(s, preview);
        return;
    }

    // Starting at d + 1 in 64 bits makes n exceed d even when d is the largest int.
    if (!FitPaperSample(StoredLength(paper->PaperWidth), StoredLength(paper->PaperLength), int64_t(d) + 1, rect, n, s)
        || s.IsEmpty())
        return;

    const TPen oldPen = canvas->Pen;
    const TBrush oldBrush = canvas->Brush;

    canvas->Brush.Color = PaperShadowColor;
    canvas->Brush.Style = bsSolid;
    // Two 4-pixel strips, set 4 pixels down and to the right, form the shadow along the right and
    // bottom edges.
    canvas->FillRect(TRect(s.Right, s.Top + 4, s.Right + 4, s.Bottom + 4));
    canvas->FillRect(TRect(s.Left + 4, s.Bottom, s.Right + 4, s.Bottom + 4));

    // The sheet is drawn on a bitmap of its own size and copied in one step.
    TBitmap work(s.Width(), s.Height(), pf32bit);
    TCanvas* wc = work.Canvas();
    Geometry g;
    g.sample = TRect(0, 0, s.Width(), s.Height());
    g.n = n;
    // The clear pen fills the sheet without an outline of its own.
    wc->Pen.Style = psClear;
    wc->Brush.Color = PaperSheetColor;
    wc->Brush.Style = bsSolid;
    wc->Rectangle(g.sample);

    if (!paper->HasShapeMask)
        drawVectorLabels(wc, paper, g);
    else
        drawMaskedLabels(work, paper, g);

    // With the clear pen still set (mask papers) this draws no border.
    wc->Pen.Color = clBlack;
    wc->Brush.Style = bsClear;
    wc->Rectangle(g.sample);

    // The work bitmap replaces the sample area outright, whatever copy mode the caller had set.
    const TCopyMode oldMode = canvas->CopyMode;
    canvas->CopyMode = cmSrcCopy;
    canvas->CopyRect(s, wc, g.sample);
    canvas->CopyMode = oldMode;

    canvas->Brush = oldBrush;
    canvas->Pen = oldPen;
}
