/*
 * Drawing helpers for the side-bar panels on a TCanvas: glyph and arrow-box sizes, 3-D edges and
 * frames, text and drop-down arrows placed in a rectangle, rectangle cutting and alignment, images
 * from an image list or bitmap, and border sides. Helpers that change the pen or brush put it back
 * before returning. Text and the arrow glyph are placed by PlaceInRect from DT_CENTER, DT_VCENTER
 * and DT_BOTTOM bits, and the rest of the rectangle is painted through FillFrame so the placed box
 * is not filled twice. Images with alpha are flattened to an opaque image whose transparent pixels
 * take a colour key that no drawn pixel uses, since the canvas blit leaves out one colour.
 */
#include "bars/sb_panel_draw.h"

#include "bars/sb_common.h"
#include "platform/bitmap.h"
#include "bars/image_list.h"
#include "platform/system_metrics.h"

#include <algorithm>
#include <set>

namespace {

TFont MakeGlyphFont()
{
    TFont f;
    f.Name = QStringLiteral("Marlett");
    f.SetSize(6);
    return f;
}

int GlyphPixels(int size)
{
    // Points to pixels at 96 per inch, rounded to nearest by adding half of 72: size 8 gives (768
    // + 36) / 72 = 11, size 6 gives 612 / 72 = 8. Any size of 0 or less gives 1.
    return std::max(1, (size * 96 + 36) / 72);
}

} // namespace

const TFont& GetGlyphFont()
{
    // Built on the first call and shared by every caller.
    static const TFont font = MakeGlyphFont();
    return font;
}

void GetGlyphExtent(TCanvas&, int size, TSize& extent)
{
    // The glyph is a square cell of the point size.
    const int px = GlyphPixels(size);
    extent = TSize{px, px};
}

void GetArrowBoxSize(TCanvas&, TSize& size)
{
    // SM_CYSMSIZE less 6, at least 1, then 7 added for the width and 6 for the height: a metric of
    // 22 gives a 23 by 22 box.
    const int px = std::max(1, GetSystemMetrics(SM_CYSMSIZE) - 6);
    size = TSize{px + 7, px + 6};
}

void FillFrame(TCanvas& c, const TRect& outer, const TRect& inner)
{
    // The left and right strips run outer's full height; the top and bottom ones only span inner's
    // width, so no pixel is filled twice. inner must lie inside outer; all four use the current
    // brush.
    c.FillRect(TRect(outer.Left, outer.Top, inner.Left, outer.Bottom));
    c.FillRect(TRect(inner.Right, outer.Top, outer.Right, outer.Bottom));
    c.FillRect(TRect(inner.Left, outer.Top, inner.Right, inner.Top));
    c.FillRect(TRect(inner.Left, inner.Bottom, inner.Right, outer.Bottom));
}

void DrawEdges(TCanvas& c, const TRect& r, TColor topLeftColor, TColor bottomRightColor)
{
    const TPen saved = c.Pen;
    c.Pen.Style = psSolid;
    c.Pen.Width = 1;
    c.Pen.Color = topLeftColor;
    // Right and Bottom are exclusive, so the right and bottom lines sit at Right - 1 and Bottom -
    // 1. The path goes bottom-left, top-left, top-right in the first colour, then down and back
    // left in the second.
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right - 1, r.Top);
    c.Pen.Color = bottomRightColor;
    c.LineTo(r.Right - 1, r.Bottom - 1);
    c.LineTo(r.Left - 1, r.Bottom - 1);
    c.Pen = saved;
}

void DrawFrame3D(TCanvas& c, const TRect& r, TColor shadowColor, bool down)
{
    // Down puts the shadow on the top-left and white on the bottom-right, so the frame looks
    // pressed; up swaps them.
    if (down)
        DrawEdges(c, r, shadowColor, clWhite);
    else
        DrawEdges(c, r, clWhite, shadowColor);
}

int ArrowDividerX(TCanvas& c, const TRect& r)
{
    TSize ext;
    GetGlyphExtent(c, 8, ext);
    // Leaves room for a size 8 glyph and 6 pixels: with the 11-pixel glyph from GlyphPixels, a
    // Right of 100 puts the divider at 83.
    return r.Right - ext.cx - 6;
}

void DrawArrowButtonFrame(TCanvas& c, const TRect& r, TColor shadowColor, int state)
{
    const int divider = ArrowDividerX(c, r);
    const TRect caption(r.Left, r.Top, divider, r.Bottom);
    const TRect arrow(divider, r.Top, r.Right, r.Bottom);
    // State 1 sinks both parts, 2 sinks only the arrow part, and any other value draws both
    // raised.
    switch (state) {
    case 1:
        DrawFrame3D(c, caption, shadowColor, true);
        DrawFrame3D(c, arrow, shadowColor, true);
        break;
    case 2:
        DrawFrame3D(c, caption, shadowColor, false);
        DrawFrame3D(c, arrow, shadowColor, true);
        break;
    default:
        DrawFrame3D(c, caption, shadowColor, false);
        DrawFrame3D(c, arrow, shadowColor, false);
        break;
    }
}

void CalcTextRect(TCanvas& c, const TRect& r, const QString& text, TRect& textRect)
{
    textRect = r;
    // Empty text gives a zero-width rect at r.Left without measuring.
    if (text.isEmpty()) {
        textRect.Right = textRect.Left;
        return;
    }
    TRect m = r;
    // DT_CALCRECT measures the single line into m without drawing; only its Right is taken, cut to
    // r.Right, and textRect keeps r's top and bottom.
    c.DrawText(text, m, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    textRect.Right = std::min(m.Right, r.Right);
}

void CutRect(TCanvas& c, TRect& r, int width, bool fill, bool fromRight, int margin)
{
    // A negative width leaves r alone. The strip stops margin short of r's far side and does not
    // cross r: with r from 0 to 100 and margin 10, a width of 30 from the left moves r.Left to 30,
    // a width of 95 to 90.
    if (width < 0)
        return;
    TRect strip = r;
    if (fromRight) {
        strip.Left = std::max(r.Right - width, r.Left + margin);
        strip.Left = std::min(strip.Left, r.Right);
    } else {
        strip.Right = std::min(r.Left + width, r.Right - margin);
        strip.Right = std::max(strip.Right, r.Left);
    }
    // A zero width, or a margin that takes all of r, gives an empty strip and r is left as it was.
    if (strip.IsEmpty())
        return;
    // Filled with the current brush.
    if (fill)
        c.FillRect(strip);
    if (fromRight)
        r.Right = strip.Left;
    else
        r.Left = strip.Right;
}

namespace {

// Places the text box of extent inside r by the DrawTextInRect bits, clipped to r.
TRect PlaceInRect(const TRect& r, int w, int h, unsigned flags)
{
    // The width is cut to r.Right before centring; DT_BOTTOM wins over DT_VCENTER, and the final
    // intersection cuts the height.
    TRect t(r.Left, r.Top, r.Left + w, r.Top + h);
    t.Right = std::min(t.Right, r.Right);
    if (flags & DT_CENTER)
        HCenterRect(t, r);
    if (flags & DT_BOTTOM)
        BottomAlignRect(t, r);
    else if (flags & DT_VCENTER)
        VCenterRect(t, r);
    IntersectInto(t, r);
    return t;
}

} // namespace

void DrawTextInRect(TCanvas& c, const QString& text, unsigned flags, const TRect& r)
{
    // The alignment bits and DTR_TRANSPARENT are taken out of what DrawText sees, as PlaceInRect
    // does the alignment.
    const bool transparent = flags & DTR_TRANSPARENT;
    const unsigned rest = flags & ~(DT_CENTER | DT_VCENTER | DT_BOTTOM | DTR_TRANSPARENT);
    if (text.isEmpty()) {
        // With no text, all of r is filled unless transparent.
        if (!transparent)
            c.FillRect(r);
        return;
    }
    TRect m = r;
    c.DrawText(text, m, rest | DT_CALCRECT);
    m.Right = std::min(m.Right, r.Right);
    // When nothing measures, r is left unpainted even without DTR_TRANSPARENT.
    if (m.IsEmpty())
        return;
    TRect t = PlaceInRect(r, m.Width(), m.Height(), flags);
    // Only the area around the text is filled here; inside the text box DrawText paints with the
    // brush, which is cleared for a transparent call and put back after.
    if (!transparent)
        FillFrame(c, r, t);
    const TBrush saved = c.Brush;
    if (transparent)
        c.Brush.Style = bsClear;
    c.DrawText(text, t, rest);
    c.Brush = saved;
}

void DrawDropDownArrow(TCanvas& c, const TRect& r, TRect& arrowRect, unsigned flags, int size)
{
    TRect box = r;
    // With DT_BOTTOM the glyph sits 4 pixels above r's bottom, but the box bottom does not go
    // above its top.
    if (flags & DT_BOTTOM)
        box.Bottom = std::max(box.Top, box.Bottom - 4);
    TSize ext;
    GetGlyphExtent(c, size, ext);
    // The arrow is centred across in any case.
    arrowRect = PlaceInRect(box, ext.cx, ext.cy, flags | DT_CENTER);
    if (!(flags & DTR_TRANSPARENT))
        FillFrame(c, TRect(r.Left, r.Top, r.Right, r.Bottom), arrowRect);
    // The down triangle of the glyph cell: full width on top, point at the middle below.
    const int w = arrowRect.Width();
    // half is a quarter of the cell width, at least 1. For an unclipped 11-pixel cell, half is 2
    // and the triangle runs from cx - 3 to cx + 3 at cy - 2 with its point at cy + 2.
    const int half = std::max(1, w / 4);
    const int cx = arrowRect.Left + w / 2;
    const int cy = (arrowRect.Top + arrowRect.Bottom) / 2;
    const TPen savedPen = c.Pen;
    const TBrush savedBrush = c.Brush;
    // Pen and fill take the font colour, so the arrow matches the text.
    c.Pen.Color = c.Font.Color;
    c.Pen.Style = psSolid;
    c.Brush.Color = c.Font.Color;
    c.Brush.Style = bsSolid;
    c.Polygon({{cx - half * 2 + 1, cy - half / 2 - 1}, {cx + half * 2 - 1, cy - half / 2 - 1}, {cx, cy + half}});
    c.Pen = savedPen;
    c.Brush = savedBrush;
}

namespace {

// One axis of AlignRect: where a length starts between lo and hi (mode 0 keeps lo).
int AlignedStart(int lo, int hi, int length, int mode, int margin, int minPos)
{
    switch (mode) {
    case 1: return std::max(std::min(lo, hi - margin - length), lo);
    // Mode 2 centres, rounding down: lo 0, hi 100 and length 31 give 34.
    case 2: return (lo + hi - length) / 2;
    // Mode 3 puts the length against hi but no nearer lo than minPos: with lo 0, hi 100 and minPos
    // 10, length 30 gives 70 and length 95 gives 10.
    case 3: return std::max(hi - length, lo + minPos);
    }
    return lo;
}

} // namespace

void AlignRect(const TRect& source, const TRect& bounds, int hAlign, TRect& r, int margin, int minPos,
               int vAlign)
{
    // Both axes share margin and minPos; the result is clipped to bounds, so it can come out
    // smaller than source.
    const int w = source.Width(), h = source.Height();
    r.Left = AlignedStart(bounds.Left, bounds.Right, w, hAlign, margin, minPos);
    r.Top = AlignedStart(bounds.Top, bounds.Bottom, h, vAlign, margin, minPos);
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    IntersectInto(r, bounds);
}

void DrawImage(TCanvas& c, const TImageList* list, const TBitmap* bitmap, TColor color, bool fill, int index,
               const TRect& r)
{
    // With both given, the image list is used and the bitmap ignored.
    if (!list && !bitmap)
        return;
    // The fill covers all of r before the image, whether or not an image follows.
    if (fill) {
        const TBrush saved = c.Brush;
        c.Brush.Color = color;
        c.Brush.Style = bsSolid;
        c.FillRect(r);
        c.Brush = saved;
    }
    if (list) {
        // The list's cell size is centred in r; only the part inside r is copied out of the image,
        // offset by how far the cell starts before r.
        TRect place(0, 0, list->Width(), list->Height());
        HCenterRect(place, r);
        VCenterRect(place, r);
        const QImage img = list->ImageAt(index);
        // An index with no image leaves r as filled.
        if (img.isNull())
            return;
        // Clipped to r.
        TRect shown = place;
        IntersectInto(shown, r);
        if (shown.IsEmpty())
            return;
        DrawAlphaImage(c, shown.Left, shown.Top,
                       img.copy(shown.Left - place.Left, shown.Top - place.Top, shown.Width(), shown.Height()));
        return;
    }
    if (bitmap->Empty())
        return;
    const QImage img = bitmap->ToImage();
    TRect place(0, 0, img.width(), img.height());
    HCenterRect(place, r);
    VCenterRect(place, r);
    // The bitmap's top-left pixel is taken as its transparent colour; the bitmap is centred in r
    // but not clipped to it.
    DrawTransparentBitmap(c, place.Left, place.Top, QRgbToColor(img.pixel(0, 0)), 0, 0, img, img.height(),
                          img.width());
}

void DrawTransparentBitmap(TCanvas& dest, int x, int y, TColor transparentColor, int srcX, int srcY,
                           const QImage& source, int height, int width)
{
    // Null images and sizes of zero or less draw nothing.
    if (source.isNull() || width <= 0 || height <= 0)
        return;
    dest.BlitImage(Bounds(x, y, width, height), source, Bounds(srcX, srcY, width, height), SRCCOPY,
                   transparentColor);
}

void DrawAlphaImage(TCanvas& c, int x, int y, const QImage& image)
{
    if (image.isNull())
        return;
    // Alpha is all or nothing here: pixels with alpha 0 become the key, every other pixel is drawn
    // opaque in its own colour.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // The canvas leaves out one colour: give the transparent pixels one that no drawn pixel has.
    std::set<QRgb> used;
    bool anyTransparent = false;
    for (int yy = 0; yy < src.height(); ++yy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(yy));
        for (int xx = 0; xx < src.width(); ++xx) {
            if (qAlpha(row[xx]) == 0)
                anyTransparent = true;
            else
                used.insert(row[xx] & 0xFFFFFF);
        }
    }
    // The key starts at a fixed colour and steps by 0x010203, kept to 24 bits, until it matches no
    // opaque pixel; with no transparent pixel there is no search.
    QRgb key = 0xFF00FF;
    while (anyTransparent && used.count(key))
        key = (key + 0x010203) & 0xFFFFFF;
    QImage flat(src.size(), QImage::Format_RGB32);
    for (int yy = 0; yy < src.height(); ++yy) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(yy));
        QRgb* out = reinterpret_cast<QRgb*>(flat.scanLine(yy));
        for (int xx = 0; xx < src.width(); ++xx)
            out[xx] = 0xFF000000u | (qAlpha(in[xx]) == 0 ? key : (in[xx] & 0xFFFFFF));
    }
    // clNone when nothing is transparent, so no colour is left out of the blit.
    c.BlitImage(Bounds(x, y, flat.width(), flat.height()), flat, TRect(0, 0, flat.width(), flat.height()), SRCCOPY,
                anyTransparent ? QRgbToColor(0xFF000000u | key) : clNone);
}

void DrawBorderSides(TCanvas& c, TRect r, unsigned sides, int size, TColor lightColor, TColor darkColor)
{
    const TPen saved = c.Pen;
    c.Pen.Width = 1;
    c.Pen.Style = psSolid;
    // Each pass draws the chosen sides one pixel thick and moves them one pixel in, so size 3
    // makes a border 3 pixels wide; left and top use lightColor, right and bottom darkColor. r is
    // a copy, so the caller's rect is unchanged.
    for (int i = 0; i < size; ++i) {
        if (sides & BorderSide(bdLeft)) {
            c.Pen.Color = lightColor;
            c.MoveTo(r.Left, r.Top);
            c.LineTo(r.Left, r.Bottom);
        }
        if (sides & BorderSide(bdTop)) {
            c.Pen.Color = lightColor;
            c.MoveTo(r.Left, r.Top);
            c.LineTo(r.Right, r.Top);
        }
        if (sides & BorderSide(bdRight)) {
            c.Pen.Color = darkColor;
            c.MoveTo(r.Right - 1, r.Top);
            c.LineTo(r.Right - 1, r.Bottom);
        }
        if (sides & BorderSide(bdBottom)) {
            c.Pen.Color = darkColor;
            c.MoveTo(r.Left, r.Bottom - 1);
            c.LineTo(r.Right, r.Bottom - 1);
        }
        if (sides & BorderSide(bdLeft))
            ++r.Left;
        if (sides & BorderSide(bdTop))
            ++r.Top;
        if (sides & BorderSide(bdRight))
            --r.Right;
        if (sides & BorderSide(bdBottom))
            --r.Bottom;
    }
    c.Pen = saved;
}
