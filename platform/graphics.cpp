/*
 * Maps a Windows-style drawing model onto Qt: colours, including system colours, which come from
 * the application palette or a fixed table; fonts, converted to QFont; and TCanvas, which draws on
 * a paint device, on a painter it borrows, or on a TBitmap's pixel surface. Each drawing call
 * opens a short-lived Session that readies a painter with the canvas Transform and gives it back
 * unchanged when the call ends. DrawText and DrawTextInk share one layout chain (SourceLines,
 * StripPrefix, ExpandTabs, BreakAtSpaces, elision, ForEachPlacedLine), so the ink reported for
 * repainting matches what is drawn. Blits onto a bitmap with no transform work pixel by pixel with
 * the exact raster operation; every other blit samples only the visible part of the source and
 * hands it to the painter.
 */
#include "platform/graphics.h"

#include "platform/glyph_cache.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bitmap.h"

// ---------------------------------------------------------------------------------------------
// Colours

namespace {

// Classic Windows values, used when no application palette exists.
TColor ClassicSystemColor(unsigned index)
{
    // Indexed by the low byte of a system colour; each entry is 0xBBGGRR in a TColor, the same
    // layout ColorToRGB's callers read with GetRValue and its kin.
    static const TColor table[31] = {
        0xC8D0D4, 0x984E00, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
        0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
        0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
        0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A, 0xC8D0D4};
    // An index past the table yields 0 rather than reading out of bounds.
    return index < 31 ? table[index] : 0;
}

// Fills out from the application palette when the index has a palette role; false sends the caller
// to the fixed table.
bool PaletteSystemColor(unsigned index, QColor& out)
{
    // A bare QCoreApplication has no palette, so the palette is used only under a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case scMenu: case scBtnFace: case sc3DLight: case scMenuBar: case scActiveBorder: case scInactiveBorder:
        out = pal.color(QPalette::Button);
        return true;
    case scWindow: out = pal.color(QPalette::Base); return true;
    case scMenuText: case scWindowText: out = pal.color(QPalette::Text); return true;
    case scAppWorkSpace: out = pal.color(QPalette::Dark); return true;
    case scHighlight: case scMenuHighlight: out = pal.color(QPalette::Highlight); return true;
    case scHighlightText: out = pal.color(QPalette::HighlightedText); return true;
    case scBtnShadow: out = pal.color(QPalette::Dark); return true;
    case scGrayText: out = pal.color(QPalette::Disabled, QPalette::Text); return true;
    case scBtnText: out = pal.color(QPalette::ButtonText); return true;
    case scBtnHighlight: out = pal.color(QPalette::Light); return true;
    case sc3DDkShadow: out = pal.color(QPalette::Shadow); return true;
    case scInfoText: out = pal.color(QPalette::ToolTipText); return true;
    case scInfoBk: out = pal.color(QPalette::ToolTipBase); return true;
    case scHotLight: out = pal.color(QPalette::Link); return true;
    default: return false;
    }
}

} // namespace

// Resolves any TColor to a plain 0x00BBGGRR value: system colours through the palette or the fixed
// table, clNone as black, and clDefault as the window text colour, resolved in turn.
TColor ColorToRGB(TColor color)
{
    if (color & clSystemColor) {
        // The low byte selects the system colour; the flag bits above it only mark the value as a
        // system colour.
        const unsigned index = color & 0xFF;
        QColor c;
        if (PaletteSystemColor(index, c))
            return QColorToColor(c);
        return ClassicSystemColor(index);
    }
    if (color == clNone)
        return clBlack;
    if (color == clDefault)
        return ColorToRGB(clWindowText);
    // Dropping the top byte keeps only the three colour channels of an ordinary colour.
    return color & 0x00FFFFFF;
}

// clNone alone becomes fully transparent; every other colour, system colours included, comes back
// opaque.
QColor ColorToQColor(TColor color)
{
    if (color == clNone)
        return QColor(0, 0, 0, 0);
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QColorToColor(const QColor& color)
{
    return RGB(color.red(), color.green(), color.blue());
}

QRgb ColorToQRgb(TColor color)
{
    const TColor c = ColorToRGB(color);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QRgbToColor(QRgb rgb)
{
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// ---------------------------------------------------------------------------------------------
// Rectangles

bool IntersectRect(TRect& dst, const TRect& a, const TRect& b)
{
    // Overlap of two rectangles with exclusive right and bottom edges; when it is empty dst is
    // zeroed, so callers never see a rectangle turned inside out.
    TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom));
    if (r.IsEmpty()) {
        dst = TRect();
        return false;
    }
    dst = r;
    return true;
}

// Grows r by dx on the left and the right and by dy on the top and the bottom; negative values
// shrink it.
void InflateRect(TRect& r, int dx, int dy)
{
    r.Left -= dx;
    r.Right += dx;
    r.Top -= dy;
    r.Bottom += dy;
}

void OffsetRect(TRect& r, int dx, int dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

// a*b/c computed in 64 bits and rounded to nearest, halves away from zero; -1 for division by zero
// or a result outside 32 bits.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    // Example: MulDiv(10, 1, 4): p=10, q=2, rem=2, and 2*2 >= 4, so q becomes 3; MulDiv(-10, 1, 4)
    // gives q=-2, rem=-2, and the signs differ, so q becomes -3.
    long long q = p / c;
    const long long rem = p % c;
    // Round half away from zero.
    if (rem != 0 && 2 * std::llabs(rem) >= std::llabs(static_cast<long long>(c)))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int>(q);
}

// ---------------------------------------------------------------------------------------------
// Fonts

int TFont::Size() const
{
    // A negative Height is the em height in pixels. At 96 pixels per inch, Height -16 gives
    // -MulDiv(-16, 72, 96) = 12 points; a resolution of zero or less falls back to 96.
    return -MulDiv(Height, 72, PixelsPerInch > 0 ? PixelsPerInch : 96);
}

void TFont::SetSize(int points)
{
    // Stores the em height as a negative pixel count, which is how ToQFont tells it from a cell
    // height: 12 points at 96 pixels per inch gives Height -16.
    Height = -MulDiv(points, PixelsPerInch > 0 ? PixelsPerInch : 96, 72);
}

TFont TFontOf(const QFont& font)
{
    TFont out;
    out.Name = font.family();
    // QFontInfo gives the pixel size the font resolved to, stored negated as an em height so that
    // ToQFont reads it back unchanged.
    out.Height = -QFontInfo(font).pixelSize();
    out.Style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    return out;
}

QFont TFont::ToQFont() const
{
    QFont f(Name);
    // Height 0 means no size was set and gives 12 pixels.
    int px = 12;
    if (Height < 0) {
        px = -Height;
    } else if (Height > 0) {
        // A positive height is the cell height (ascent + descent); scale it to the em size.
        QFont probe(Name);
        // A probe at 100 pixels measures ascent plus descent for this face and style, so the
        // cell-to-em ratio is taken from the actual font. Example: a cell of 120 at 100 px and
        // Height 24 give px = 20.
        probe.setPixelSize(100);
        probe.setBold(Style & fsBold);
        probe.setItalic(Style & fsItalic);
        const QFontMetricsF fm(probe);
        const qreal cell = fm.ascent() + fm.descent();
        px = cell > 0 ? qRound(Height * 100.0 / cell) : Height;
    }
    // Clamping keeps a degenerate probe or an absurd Height from giving Qt a pixel size of zero or
    // larger than 10000.
    f.setPixelSize(std::clamp(px, 1, 10000));
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    if (Pitch == fpFixed) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::TypeWriter);
    }
    // Without kerning, each string's advance is the sum of its characters' advances, which the
    // code's per-character measuring (UnderlineOf, tab stops) relies on.
    f.setKerning(false);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Canvas

struct TCanvas::Impl {
    // Which target the canvas draws on; only the pointer of that kind is meaningful, and Attach
    // clears the others.
    enum Kind { None, Device, Painter, Bitmap } kind = None;
    QPaintDevice* device = nullptr;
    QPainter* painter = nullptr;
    TBitmap* bitmap = nullptr;
};

namespace {

bool IsIndexed(TBitmap* b)
{
    const TPixelFormat f = b->PixelFormat();
    return f == pf1bit || f == pf4bit || f == pf8bit;
}

// One drawing operation: a painter ready on the canvas's surface with its transform applied.
void DrawTextLine(QPainter& p, const QPoint& baseline, const QString& text)
{
    // DrawLargeText handles the text when it returns true; otherwise the painter draws it as
    // usual.
    if (!DrawLargeText(p, baseline, text))
        p.drawText(baseline, text);
}

// Gives one drawing call a ready painter. It owns a painter begun on the bitmap surface or the
// device and ends it on destruction; for a borrowed painter it saves state and restores it
// afterwards, so the composition mode, pen, clip and transform one call sets never reach the next.
// It converts to false when no painter could be had, and each caller then draws nothing.
class Session {
public:
    Session(TCanvas::Impl* d, const QTransform& t)
    {
        // When begin fails (a null image, or a device that refuses a second active painter), m_p
        // stays null and the session reports no painter.
        switch (d->kind) {
        case TCanvas::Impl::None:
            return;
        case TCanvas::Impl::Bitmap: {
            QImage& img = d->bitmap->Surface();
            if (img.isNull())
                return;
            if (!m_own.begin(&img))
                return;
            m_p = &m_own;
            // An indexed bitmap cannot hold antialiasing's blended colours, so text is drawn
            // hard-edged on it.
            m_mono = IsIndexed(d->bitmap);
            break;
        }
        case TCanvas::Impl::Device:
            if (!d->device || !m_own.begin(d->device))
                return;
            m_p = &m_own;
            break;
        case TCanvas::Impl::Painter:
            if (!d->painter || !d->painter->isActive())
                return;
            m_p = d->painter;
            // Saved before any change so that the destructor's restore undoes all of them on the
            // caller's painter.
            m_p->save();
            break;
        }
        // Combined with, not replacing, the painter's current transform, so a borrowed painter's
        // own mapping still applies beneath the canvas Transform.
        if (!t.isIdentity())
            m_p->setTransform(t, true);
        // Shapes and stretched images are aliased so that lines and fills land on whole pixels, as
        // integer coordinates imply.
        m_p->setRenderHint(QPainter::Antialiasing, false);
        m_p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        m_p->setRenderHint(QPainter::TextAntialiasing, !m_mono);
    }
    ~Session()
    {
        if (!m_p)
            return;
        if (m_p == &m_own)
            m_own.end();
        else
            m_p->restore();
    }
    QPainter* operator->() const { return m_p; }
    QPainter* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool indexedTarget() const { return m_mono; }

private:
    QPainter m_own;
    QPainter* m_p = nullptr;
    bool m_mono = false;
};

// Maps each binary pen mode to the Qt raster operation with the same truth table; modes not
// listed, pmCopy among them, draw normally.
QPainter::CompositionMode PenModeComposition(TPenMode mode)
{
    switch (mode) {
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// No pen for a clear style or pmNop. pmBlack and pmWhite replace the colour. Width 1 becomes Qt's
// cosmetic width 0 with flat caps and mitred joins; wider pens get round caps and joins.
QPen MakeQPen(const TPen& pen)
{
    if (pen.Style == psClear || pen.Mode == pmNop)
        return QPen(Qt::NoPen);
    QColor c = ColorToQColor(pen.Color);
    if (pen.Mode == pmBlack)
        c = Qt::black;
    else if (pen.Mode == pmWhite)
        c = Qt::white;
    // Forced opaque, so even a clNone pen colour draws as black rather than vanishing.
    c.setAlpha(255);
    QPen p(c);
    const int w = std::max(1, pen.Width);
    p.setWidth(w == 1 ? 0 : w);
    switch (pen.Style) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
    }
    p.setCapStyle(w == 1 ? Qt::FlatCap : Qt::RoundCap);
    p.setJoinStyle(w == 1 ? Qt::MiterJoin : Qt::RoundJoin);
    return p;
}

// A clear style or a clNone colour gives no fill; hatch styles map to Qt's matching patterns, and
// all other styles are solid.
QBrush MakeQBrush(const TBrush& brush)
{
    if (brush.Style == bsClear || brush.Color == clNone)
        return QBrush(Qt::NoBrush);
    QColor c = ColorToQColor(brush.Color);
    c.setAlpha(255);
    switch (brush.Style) {
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    default: return QBrush(c);
    }
}

// ROP3: bit i of code is the result for pattern/source/destination bits (P<<2 | S<<1 | D).
inline uint32_t Rop3(uint8_t code, uint32_t P, uint32_t S, uint32_t D)
{
    // Common codes are answered directly; the loop below gives the same result for any code.
    // Example: 0x66 has the bits for (S=1, D=0) and (S=0, D=1) set, hence S ^ D.
    switch (code) {
    case 0xCC: return S;
    case 0x88: return S & D;
    case 0xEE: return S | D;
    case 0x66: return S ^ D;
    case 0x44: return S & ~D;
    case 0x33: return ~S;
    case 0x11: return ~(S | D);
    case 0xC0: return P & S;
    case 0xBB: return ~S | D;
    case 0xF0: return P;
    case 0x5A: return P ^ D;
    case 0x55: return ~D;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
    default: break;
    }
    // Each set bit i adds the pixels whose pattern, source and destination bits match i's three
    // bits, so the result is built up as a sum of minterms.
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (code >> i & 1)
            r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    }
    return r;
}

bool RopUsesSource(uint8_t code)
{
    // Compares the result bits where S is 1 (bits 2, 3, 6 and 7, shifted down) with those where S
    // is 0. Example: 0xCC gives 0x33 against 0x00, so it uses the source; 0xF0 gives 0x30 against
    // 0x30, so it does not.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// Calls f with a reader of one source pixel as QRgb, read(row, x, y) for the scan line row of row
// y: one reader per source format, so that a loop over pixels looks at the format once. An index
// outside the colour table reads as opaque black.
template <class F>
void WithPixelReader(const QImage& source, F&& f)
{
    // A copy of the colour table, which the indexed readers capture by reference; it lives until f
    // returns.
    const QList<QRgb> table = source.colorTable();
    const auto indexed = [&table](int i) { return i < table.size() ? table[i] : 0xFF000000u; };
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        f([](const uchar* r, int x, int) { return reinterpret_cast<const QRgb*>(r)[x]; });
        break;
    case QImage::Format_Indexed8: f([&](const uchar* r, int x, int) { return indexed(r[x]); }); break;
    case QImage::Format_Mono:
        // Mono rows pack eight pixels per byte, most significant bit first: pixel x is bit 7-(x&7)
        // of byte x>>3.
        f([&](const uchar* r, int x, int) { return indexed((r[x >> 3] >> (7 - (x & 7))) & 1); });
        break;
    case QImage::Format_Grayscale8:
        f([](const uchar* r, int x, int) { return qRgb(r[x], r[x], r[x]); });
        break;
    case QImage::Format_RGB888:
        f([](const uchar* r, int x, int) { return qRgb(r[3 * x], r[3 * x + 1], r[3 * x + 2]); });
        break;
    case QImage::Format_BGR888:
        f([](const uchar* r, int x, int) { return qRgb(r[3 * x + 2], r[3 * x + 1], r[3 * x]); });
        break;
    // Any other format goes through QImage::pixel, which is slower but takes the row and column
    // from the image itself.
    default: f([&source](const uchar*, int x, int y) { return source.pixel(x, y); }); break;
    }
}

// The source column or row of each of outCount output pixels along one axis; -1 outside the
// source. Always inline: called out of line, as a compiler may choose in a large unit, it makes a
// small picture's repaint a tenth slower (bench/picture_paint).
[[gnu::always_inline]] inline std::vector<int> SampleMap(int outCount, int visStart, int visLength,
                                                         int destLength, int srcLength, int srcStart,
                                                         bool mirror, int limit)
{
    // Each output pixel samples the source at its own centre, so the sampling does not drift over
    // the length.
    std::vector<int> map(static_cast<size_t>(outCount));
    for (int i = 0; i < outCount; ++i) {
        const double u = visStart + (i + 0.5) * visLength / outCount;
        // Example: 4 outputs over a visible length of 8, a destination length of 8 and a source
        // length of 2 give u = 1, 3, 5 and 7, and k = 0, 0, 1 and 1.
        int k = std::clamp(int(std::floor(u * srcLength / destLength)), 0, srcLength - 1);
        if (mirror)
            k = srcLength - 1 - k;
        const int s = srcStart + k;
        // A sample that falls outside the source image (a srcRect reaching past its edges) is
        // marked -1, and the caller paints it opaque black.
        map[size_t(i)] = s >= 0 && s < limit ? s : -1;
    }
    return map;
}

// The part visible (target coordinates) of source's srcRect drawn into dest, nearest-neighbour,
// as ARGB32 (RGB32 without a key): pixelSize pixels when the device's resolution is known (its pixels on screen),
// else the source's own resolution of that part. Pixels of colour key (0xRRGGBB, or none when
// above 24 bits) are transparent; the others are opaque unless the key is set.
QImage SampleSource(const QImage& source, const TRect& srcRect, const TRect& dest, const QRect& visible,
                    QSize pixelSize, uint32_t key)
{
    const int aw = std::abs(dest.Width()), ah = std::abs(dest.Height());
    const int asw = std::abs(srcRect.Width()), ash = std::abs(srcRect.Height());
    // Mirroring comes from the signs of the extents: a flip in only one of source and destination
    // mirrors the axis, and flips in both cancel.
    const bool mirrorX = (dest.Width() < 0) != (srcRect.Width() < 0);
    const bool mirrorY = (dest.Height() < 0) != (srcRect.Height() < 0);
    const int x0 = std::min(dest.Left, dest.Right), y0 = std::min(dest.Top, dest.Bottom);
    const int sx0 = std::min(srcRect.Left, srcRect.Right), sy0 = std::min(srcRect.Top, srcRect.Bottom);
    // Without device pixels the output keeps the source's own density. Example: 50 visible pixels
    // showing a 200-pixel source across a 100-pixel destination give 100 output columns.
    if (pixelSize.isEmpty())
        pixelSize = QSize(std::max(1, int(std::ceil(double(visible.width()) * asw / aw))),
                          std::max(1, int(std::ceil(double(visible.height()) * ash / ah))));
    // Without a key every pixel is opaque: the screen's own format, copied without blending.
    QImage out(pixelSize, key <= 0xFFFFFFu ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const std::vector<int> cols =
        SampleMap(out.width(), visible.x() - x0, visible.width(), aw, asw, sx0, mirrorX, source.width());
    const std::vector<int> rows =
        SampleMap(out.height(), visible.y() - y0, visible.height(), ah, ash, sy0, mirrorY, source.height());
    // A key above 24 bits means no transparent colour; only a key of 24 bits or less turns
    // matching pixels fully transparent.
    const bool keyed = key <= 0xFFFFFFu;
    const int outW = out.width(), outH = out.height();
    WithPixelReader(source, [&](auto pixelOf) {
        for (int y = 0; y < outH; ++y) {
            QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            const int sy = rows[size_t(y)];
            // A row outside the source is filled with opaque black, the same value a column
            // outside it gets.
            if (sy < 0) {
                std::fill(o, o + outW, 0xFF000000u);
                continue;
            }
            const uchar* r = source.constScanLine(sy);
            for (int x = 0; x < outW; ++x) {
                const int sx = cols[size_t(x)];
                const QRgb c = sx >= 0 ? pixelOf(r, sx, sy) : 0xFF000000u;
                if (keyed)
                    o[x] = (c & 0xFFFFFF) == key ? 0 : c;
                else
                    o[x] = c | 0xFF000000u;
            }
        }
    });
    return out;
}

// Maps the raster operation's byte (bits 16 to 23 of rop) to a Qt composition; supported is false
// for codes with no Qt equivalent, which then draw as plain copies.
QPainter::CompositionMode RopComposition(uint32_t rop, bool& supported)
{
    supported = true;
    switch ((rop >> 16) & 0xFF) {
    case 0xCC: return QPainter::CompositionMode_SourceOver;
    case 0x88: return QPainter::RasterOp_SourceAndDestination;
    case 0xEE: return QPainter::RasterOp_SourceOrDestination;
    case 0x66: return QPainter::RasterOp_SourceXorDestination;
    case 0x44: return QPainter::RasterOp_SourceAndNotDestination;
    case 0x33: return QPainter::RasterOp_NotSource;
    case 0x11: return QPainter::RasterOp_NotSourceAndNotDestination;
    case 0xBB: return QPainter::RasterOp_NotSourceOrDestination;
    case 0x55: return QPainter::RasterOp_NotDestination;
    default: supported = false; return QPainter::CompositionMode_SourceOver;
    }
}

// One laid-out line of DrawText, with the index of its underlined character counted in the drawn
// text.
struct TextLine {
    QString text;    // what is drawn
    int underline = -1; // index of the prefixed character, -1 none
};

// Removes prefix characters: "&&" -> "&", "&x" -> x marked for underlining.
TextLine StripPrefix(const QString& s, bool hide)
{
    // Only the index of the last "&x" pair survives, since each one overwrites underline. Example:
    // "&File" gives "File" with 0, and "a&&b" gives "a&b" with -1.
    TextLine out;
    out.text.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('&')) {
            if (i + 1 < s.size()) {
                ++i;
                // With hide set, the character after the prefix is kept but never underlined.
                if (s[i] != QLatin1Char('&') && !hide)
                    out.underline = int(out.text.size());
                out.text += s[i];
            }
            continue; // a trailing '&' draws nothing
        }
        out.text += c;
    }
    return out;
}

// Tab stops fall every eight average character widths. Example: average width 7 gives stops every
// 56; at text width 30, spaces are added until the advance reaches 56.
QString ExpandTabs(const QString& s, const QFontMetrics& fm)
{
    if (!s.contains(QLatin1Char('\t')))
        return s;
    // The floor of 1 keeps the division below from being by zero for a font that reports no
    // average width.
    const int stop = std::max(1, fm.averageCharWidth() * 8);
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('\t')) {
            const int w = fm.horizontalAdvance(out);
            const int target = (w / stop + 1) * stop;
            while (fm.horizontalAdvance(out) < target)
                out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

// The lines of text as written: one for DT_SINGLELINE (its line breaks dropped), else one per
// CR, LF or CR LF.
QStringList SourceLines(const QString& text, unsigned flags)
{
    QString s = text;
    // A single line keeps its text and drops its break characters, so the two sides of a break are
    // joined directly.
    if (flags & DT_SINGLELINE) {
        s.remove(QLatin1Char('\r'));
        s.remove(QLatin1Char('\n'));
        return {s};
    }
    // CR LF is turned into LF before lone CRs are, so that one CR LF gives one break rather than
    // two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s.split(QLatin1Char('\n'));
}

// Breaks line at spaces into lines no wider than boxWidth, appended to lines; a word wider than
// the box stays whole on its own line. The underlined character stays marked in its part.
void BreakAtSpaces(const TextLine& line, const QFontMetrics& fm, int boxWidth, std::vector<TextLine>& lines)
{
    const QString& t = line.text;
    if (t.isEmpty()) {
        lines.push_back(line);
        return;
    }
    // Greedy fill: each pass adds the next run of spaces and its word to the candidate until the
    // trimmed candidate is wider than boxWidth, then ends the line at the last fitting break.
    qsizetype start = 0;
    while (start < t.size()) {
        // -1 until a word has been accepted, so the first word of every line is taken even if it
        // alone overflows the box; this guarantees progress.
        qsizetype lastBreak = -1;
        qsizetype i = start;
        qsizetype end = t.size();
        while (i < t.size()) {
            qsizetype j = i;
            while (j < t.size() && t[j] == QLatin1Char(' '))
                ++j;
            while (j < t.size() && t[j] != QLatin1Char(' '))
                ++j;
            const QString candidate = t.mid(start, j - start);
            if (fm.horizontalAdvance(candidate.trimmed()) > boxWidth && lastBreak >= 0) {
                end = lastBreak;
                break;
            }
            lastBreak = j;
            i = j;
        }
        // The inner loop reached the end of the text without overflowing, so the rest is one line.
        if (i >= t.size())
            end = t.size();
        TextLine part;
        part.text = t.mid(start, end - start);
        while (part.text.endsWith(QLatin1Char(' ')))
            part.text.chop(1);
        // The underline index moves into the part's own coordinates; it is dropped when the marked
        // character lies in another part.
        if (line.underline >= start && line.underline < end)
            part.underline = int(line.underline - start);
        lines.push_back(part);
        start = end;
        // Spaces at the break open neither line, so the next part starts at its first word.
        while (start < t.size() && t[start] == QLatin1Char(' '))
            ++start;
    }
}

// The lines DrawText draws: prefix characters taken out, tabs expanded, lines broken at spaces
// and given ellipses as flags ask; at least one.
std::vector<TextLine> DrawnLines(const QString& text, unsigned flags, const QFontMetrics& fm, int boxWidth)
{
    const bool prefix = !(flags & DT_NOPREFIX);
    std::vector<TextLine> lines;
    for (const QString& src : SourceLines(text, flags)) {
        // The tab expansion below measures the text after prefixes are gone, so "&" characters do
        // not shift the stops.
        TextLine line = prefix ? StripPrefix(src, flags & DT_HIDEPREFIX) : TextLine{src, -1};
        if (flags & DT_EXPANDTABS)
            line.text = ExpandTabs(line.text, fm);
        // Only lines wider than the box are broken; a line that fits is kept as it is.
        if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE) && fm.horizontalAdvance(line.text) > boxWidth)
            BreakAtSpaces(line, fm, boxWidth, lines);
        else
            lines.push_back(line);
    }
    // Guarantees DrawText at least one line, so an empty string still has a line height.
    if (lines.empty())
        lines.push_back(TextLine{});

    // Ellipses for lines wider than the box.
    if (flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        // Path ellipsis elides in the middle; end and word ellipses both elide on the right.
        const Qt::TextElideMode mode = (flags & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        for (TextLine& l : lines) {
            if (fm.horizontalAdvance(l.text) > boxWidth) {
                l.text = fm.elidedText(l.text, mode, boxWidth);
                // After elision the underline is dropped if it falls on the ellipsis or past it,
                // since the index may no longer point at the prefixed character.
                if (l.underline >= l.text.size() - 1)
                    l.underline = -1;
            }
        }
    }
    return lines;
}

// The height of each line DrawText lays out.
int DrawnLineHeight(const QFontMetrics& fm, unsigned flags)
{
    // DT_EXTERNALLEADING adds the font's leading to each line; a negative leading adds nothing.
    return fm.height() + ((flags & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
}

// Where DrawText puts each of its lines: f(line, left, top, width), with the width measured
// only when asked for (it costs a shaping of the line).
template <class F>
void ForEachPlacedLine(const std::vector<TextLine>& lines, const TRect& rect, unsigned flags,
                       int lineHeight, bool measure, const QFontMetrics& fm, F&& f)
{
    int y = rect.Top;
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = rect.Top + (rect.Height() - lineHeight) / 2;
        else if (flags & DT_BOTTOM)
            y = rect.Bottom - lineHeight;
    }
    // Centring and right alignment need each line's width, so they always measure.
    measure = measure || (flags & (DT_CENTER | DT_RIGHT));
    for (const TextLine& l : lines) {
        const int w = measure ? fm.horizontalAdvance(l.text) : 0;
        int x = rect.Left;
        if (flags & DT_CENTER)
            x = rect.Left + (rect.Width() - w) / 2;
        else if (flags & DT_RIGHT)
            x = rect.Right - w;
        f(l, x, y, w);
        y += lineHeight;
    }
}

// The underline of a line's prefixed character, at the line's top-left corner (x, y).
QRect UnderlineOf(const TextLine& l, int x, int y, const QFontMetrics& fm)
{
    if (l.underline < 0 || l.underline >= l.text.size())
        return QRect();
    const int ux = x + fm.horizontalAdvance(l.text.left(l.underline));
    const int uw = fm.horizontalAdvance(l.text.mid(l.underline, 1));
    // The underline sits at least one pixel below the baseline, and its thickness is at least one
    // pixel.
    const int uy = y + fm.ascent() + std::max(1, fm.underlinePos());
    return QRect(ux, uy, uw, std::max(1, fm.lineWidth()));
}

// The pixels a drawing of ink (in the drawing's own coordinates) touches once mapped by t, with
// a pixel to spare for antialiasing and another for glyphs placed on whole pixels.
QRect InkPixels(const QRectF& ink, const QTransform& t)
{
    if (ink.isEmpty())
        return QRect();
    // Padding of two pixels on each side follows the comment above; an empty ink rectangle means
    // nothing to repaint.
    return t.mapRect(ink).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// A figure's box from two corners in any order; false when it is under one pixel wide or high,
// and nothing is drawn.
bool FigureBox(int& x1, int& y1, int& x2, int& y2)
{
    // Swaps so that callers may pass the two corners in either order; x1, y1 end up as the
    // top-left.
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    return x2 - x1 >= 1 && y2 - y1 >= 1;
}

// The colour key of a transparent colour: 0xRRGGBB, or above 24 bits for none.
uint32_t ColourKey(TColor transparentColor)
{
    // The key ignores alpha and uses the colour resolved to RGB, so system colours key correctly.
    return transparentColor == clNone ? 0xFFFFFFFFu : (ColorToQRgb(transparentColor) & 0xFFFFFF);
}

// One axis of a nearest-neighbour stretch: the target's positions from Start, Length of them, onto
// the source's from SourceStart, SourceLength of them; mirrored when one extent is negative.
struct StretchAxis {
    // Start and Length describe the target, SourceStart and SourceLength the source; both are
    // normalised to positive extents, and Mirror records a flip in only one of them.
    StretchAxis(int from, int to, int sourceFrom, int sourceTo)
        : Start(std::min(from, to)), Length(std::abs(to - from)), SourceStart(std::min(sourceFrom, sourceTo)),
          SourceLength(std::abs(sourceTo - sourceFrom)), Mirror((to < from) != (sourceTo < sourceFrom))
    {
    }
    int SourceOf(int t) const
    {
        // 64-bit arithmetic keeps i * SourceLength from overflowing on large pictures. Example:
        // Start 10, Length 4 and SourceLength 2 map targets 10 to 13 to offsets 0, 0, 1 and 1;
        // mirrored, to 1, 1, 0 and 0.
        long long i = t - Start;
        if (Mirror)
            i = Length - 1 - i;
        return SourceStart + int((i * SourceLength) / Length);
    }
    int Start, Length, SourceStart, SourceLength;
    bool Mirror;
};

// The rows of a source picture as 32-bit pixels: 32-bit pictures in place; 8-bit, 1-bit and 24-bit
// ones a row at a time into a buffer, so that a large picture is never copied whole into 32 bits
// just to be drawn; any other format converted once.
class TSourceRows {
public:
    explicit TSourceRows(const QImage& source)
    {
        // 32-bit images are read in place; the listed compact formats are decoded a row at a time
        // into m_buffer; all others are converted to ARGB32 once, up front.
        switch (source.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32: m_image = source; break;
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_Grayscale8:
        case QImage::Format_BGR888:
        case QImage::Format_RGB888:
            m_image = source;
            m_buffered = true;
            m_buffer.resize(size_t(source.width()));
            break;
        default: m_image = source.convertToFormat(QImage::Format_ARGB32); break;
        }
    }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // For buffered formats the pointer returned is m_buffer, valid only until Row is called for a
    // different row; the last decoded row is cached, so a row sampled again costs nothing.
    const QRgb* Row(int y)
    {
        if (!m_buffered)
            return reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        if (y != m_bufferedRow) {
            const uchar* row = m_image.constScanLine(y);
            QRgb* out = m_buffer.data();
            const int width = m_image.width();
            WithPixelReader(m_image, [&](auto read) {
                for (int x = 0; x < width; ++x)
                    out[x] = read(row, x, y);
            });
            m_bufferedRow = y;
        }
        return m_buffer.data();
    }

private:
    QImage m_image;
    bool m_buffered = false;
    std::vector<QRgb> m_buffer;
    int m_bufferedRow = -1;
};

// A plain stretched copy of opaque pixels into rows cy0..cy1 and columns cx0.. of dst: a target
// row depends only on its source row, so rows that repeat one source row (a picture drawn larger)
// are copied from the row above.
void CopyStretchedRows(QImage& dst, TSourceRows& src, const StretchAxis& down, int cy0, int cy1, int cx0,
                       const std::vector<int>& colMap)
{
    // Writes go through bits() on the destination, which must be 32-bit and must already cover
    // rows cy0 to cy1 and columns cx0 to cx0 + colMap.size().
    const qsizetype dstLine = dst.bytesPerLine();
    uchar* const dstBits = dst.bits();
    int lastSy = -1;
    const QRgb* lastRow = nullptr;
    const size_t span = colMap.size();
    for (int ty = cy0; ty < cy1; ++ty) {
        // Target rows whose source row lies outside the picture are left untouched.
        const int sy = down.SourceOf(ty);
        if (sy < 0 || sy >= src.Height())
            continue;
        QRgb* drow = reinterpret_cast<QRgb*>(dstBits + dstLine * ty) + cx0;
        // lastRow points into the destination, not into src's buffer, so the copy stays valid
        // after TSourceRows reuses its buffer. Example: 2 source rows stretched over 6 target rows
        // decode twice and copy four times.
        if (sy == lastSy) {
            std::memcpy(drow, lastRow, span * sizeof(QRgb));
            continue;
        }
        const QRgb* srow = src.Row(sy);
        for (size_t i = 0; i < span; ++i)
            drow[i] = 0xFF000000u | srow[colMap[i]];
        // The alpha byte was forced on each copied pixel above, so copied rows are opaque as well.
        lastSy = sy;
        lastRow = drow;
    }
}

// The exact raster operation code of source's srcRect onto dest of a bitmap's surface dst,
// nearest-neighbour stretched: pattern is the brush colour, key the transparent colour
// (ColourKey); a 1-bit target takes a source pixel as white or black.
void BlitRaster(QImage& dst, bool monoTarget, const TRect& dest, const QImage& source, const TRect& srcRect,
                uint8_t code, uint32_t pattern, uint32_t key)
{
    // A raster operation that ignores the source never reads it, so colMap is all zeros and no
    // source rows are fetched.
    const bool useSource = RopUsesSource(code);
    const StretchAxis across(dest.Left, dest.Right, srcRect.Left, srcRect.Right);
    const StretchAxis down(dest.Top, dest.Bottom, srcRect.Top, srcRect.Bottom);
    // The target is clipped to the surface, so the row and column loops never index outside dst.
    const int cx0 = std::max(0, across.Start), cy0 = std::max(0, down.Start);
    const int cx1 = std::min(dst.width(), across.Start + across.Length);
    const int cy1 = std::min(dst.height(), down.Start + down.Length);
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    TSourceRows src(source);
    const int srcW = src.Width(), srcH = src.Height();
    std::vector<int> colMap(size_t(cx1 - cx0));
    for (int tx = cx0; tx < cx1; ++tx)
        colMap[size_t(tx - cx0)] = useSource ? across.SourceOf(tx) : 0;
    const bool columnsInSource =
        std::all_of(colMap.begin(), colMap.end(), [srcW](int sx) { return sx >= 0 && sx < srcW; });
    // The fast path covers a plain copy with no key onto a full-colour target whose every column
    // maps into the source; every other case decodes the raster operation per pixel.
    if (code == 0xCC && useSource && key > 0xFFFFFFu && !monoTarget && columnsInSource) {
        CopyStretchedRows(dst, src, down, cy0, cy1, cx0, colMap);
        return;
    }
    const qsizetype dstLine = dst.bytesPerLine();
    uchar* const dstBits = dst.bits();
    // One loop per operation, so the common block copies do not decode the raster operation
    // pixel by pixel.
    auto blit = [&](auto op) {
        for (int ty = cy0; ty < cy1; ++ty) {
            // When the source is used, a row outside it is skipped and leaves the destination as
            // it was.
            const int sy = down.SourceOf(ty);
            const QRgb* srow = nullptr;
            if (useSource) {
                if (sy < 0 || sy >= srcH)
                    continue;
                srow = src.Row(sy);
            }
            QRgb* drow = reinterpret_cast<QRgb*>(dstBits + dstLine * ty);
            for (int tx = cx0; tx < cx1; ++tx) {
                uint32_t s = 0;
                if (useSource) {
                    const int sx = colMap[size_t(tx - cx0)];
                    if (sx < 0 || sx >= srcW)
                        continue;
                    // Only the colour bits take part: the source's alpha is ignored, and a pixel
                    // equal to the key is left unpainted.
                    s = srow[sx] & 0xFFFFFF;
                    if (s == key)
                        continue;
                    // On a 1-bit target only pure white stays white; every other source colour
                    // becomes black.
                    if (monoTarget)
                        s = s == 0xFFFFFF ? 0xFFFFFF : 0;
                }
                const uint32_t dpx = drow[tx] & 0xFFFFFF;
                // The result's alpha is forced to opaque, whatever the operation did to the top
                // byte.
                drow[tx] = 0xFF000000u | (op(s, dpx) & 0xFFFFFF);
            }
        }
    };
    switch (code) {
    case 0xCC: blit([](uint32_t s, uint32_t) { return s; }); break;       // SRCCOPY
    case 0xEE: blit([](uint32_t s, uint32_t t) { return s | t; }); break; // SRCPAINT
    case 0x88: blit([](uint32_t s, uint32_t t) { return s & t; }); break; // SRCAND
    default: blit([&](uint32_t s, uint32_t t) { return Rop3(code, pattern, s, t); }); break;
    }
}

// The part of target that can show through p's clip and on its device. pixels gets the size of
// that part in the device's pixels where the device's extent is known, else stays empty.
QRect VisiblePart(QPainter& p, const QRect& target, QSize& pixels)
{
    // Starts from the target and narrows it by the painter's clip, both in the painter's logical
    // coordinates.
    QRect visible = target;
    if (p.hasClipping())
        visible &= p.clipBoundingRect().toAlignedRect();
    const QTransform toDevice = p.deviceTransform();
    QPaintDevice* device = p.device();
    QRect deviceArea;
    // The device's extent comes from the engine's system clip when there is one, else from the
    // image size when painting on a QImage; other devices leave it unknown.
    if (QPaintEngine* engine = p.paintEngine(); engine && !engine->systemClip().isEmpty())
        deviceArea = engine->systemClip().boundingRect();
    else if (device && device->devType() == QInternal::Image)
        deviceArea = QRect(QPoint(0, 0), static_cast<QImage*>(device)->size());
    // The device area is mapped back into logical coordinates so that the part of the target off
    // the device is not sampled.
    if (!deviceArea.isEmpty() && toDevice.isInvertible())
        visible &= toDevice.inverted().mapRect(QRectF(deviceArea)).toAlignedRect();
    // pixels stays empty when the device extent is unknown, and SampleSource then falls back to
    // the source's own density.
    if (!deviceArea.isEmpty() && !visible.isEmpty())
        pixels = toDevice.mapRect(QRectF(visible)).toAlignedRect().size();
    return visible;
}

// How a blit with rop combines with what is drawn: the raster operation, or on devices without
// raster operations (printers, PDF) the closest blend.
QPainter::CompositionMode BlitComposition(uint32_t rop, QPaintEngine* engine)
{
    bool supported = true;
    const QPainter::CompositionMode mode = RopComposition(rop, supported);
    // Plain copies, painters with no engine and engines with raster operations keep the mode
    // RopComposition chose; only engines without raster operations go on to the fallbacks.
    if (mode == QPainter::CompositionMode_SourceOver || !engine ||
        engine->hasFeature(QPaintEngine::RasterOpModes))
        return mode;
    // Without raster operations, AND becomes Multiply and OR becomes Lighten where the engine
    // blends; every other code, and these two without blending, draws as a plain copy.
    const bool blends = engine->hasFeature(QPaintEngine::BlendModes);
    switch ((rop >> 16) & 0xFF) {
    case 0x88: return blends ? QPainter::CompositionMode_Multiply : QPainter::CompositionMode_SourceOver;
    case 0xEE: return blends ? QPainter::CompositionMode_Lighten : QPainter::CompositionMode_SourceOver;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

// A canvas with no target: HandleAllocated is false and drawing calls do nothing until Attach.
TCanvas::TCanvas() : d(std::make_unique<Impl>()) {}

TCanvas::TCanvas(QPaintDevice* device) : d(std::make_unique<Impl>())
{
    Attach(device);
}

TCanvas::TCanvas(QPainter* painter) : d(std::make_unique<Impl>())
{
    Attach(painter);
}

// The bitmap canvas draws straight onto owner's surface; owner must outlive the canvas, which
// holds only a pointer.
TCanvas::TCanvas(TBitmap* owner) : d(std::make_unique<Impl>())
{
    d->kind = Impl::Bitmap;
    d->bitmap = owner;
    // A bitmap's canvas starts with a black font, as a memory device context does.
    Font.Color = clBlack;
}

TCanvas::~TCanvas() = default;

// Attaching replaces whatever target was there; a null device leaves the canvas with none.
void TCanvas::Attach(QPaintDevice* device)
{
    d->kind = device ? Impl::Device : Impl::None;
    d->device = device;
    d->painter = nullptr;
    d->bitmap = nullptr;
}

void TCanvas::Attach(QPainter* painter)
{
    d->kind = painter ? Impl::Painter : Impl::None;
    d->painter = painter;
    d->device = nullptr;
    d->bitmap = nullptr;
}

void TCanvas::Detach()
{
    // A bitmap's canvas ignores Detach and stays bound to its surface.
    if (d->kind == Impl::Bitmap)
        return; // a bitmap's own canvas stays with it
    Attach(static_cast<QPaintDevice*>(nullptr));
}

bool TCanvas::HandleAllocated() const
{
    return d->kind != Impl::None;
}

// A bitmap canvas reports no QPaintDevice; SurfaceSize asks the bitmap directly instead.
QPaintDevice* TCanvas::Device() const
{
    switch (d->kind) {
    case Impl::Device: return d->device;
    case Impl::Painter: return d->painter ? d->painter->device() : nullptr;
    default: return nullptr;
    }
}

TSize TCanvas::SurfaceSize() const
{
    if (d->kind == Impl::Bitmap)
        return {d->bitmap->Width(), d->bitmap->Height()};
    if (QPaintDevice* dev = Device())
        return {dev->width(), dev->height()};
    return {};
}

void TCanvas::MoveTo(int x, int y)
{
    PenPos = {x, y};
}

void TCanvas::LineTo(int x, int y)
{
    const TPoint from = PenPos;
    // The pen position moves even when nothing can be drawn, so a following LineTo still starts
    // from here.
    PenPos = {x, y};
    Session p(d.get(), Transform);
    if (!p || Pen.Style == psClear)
        return;
    p->setPen(MakeQPen(Pen));
    p->setCompositionMode(PenModeComposition(Pen.Mode));
    // A flat-capped Qt line leaves out its end point, as GDI does.
    p->drawLine(QPoint(from.X, from.Y), QPoint(x, y));
}

// Each segment goes through LineTo with its own session; an empty list leaves PenPos unchanged.
void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (points.empty())
        return;
    MoveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i)
        LineTo(points[i].X, points[i].Y);
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    // Fewer than two points draw nothing; two points draw a line segment.
    if (points.size() < 2)
        return;
    Session p(d.get(), Transform);
    if (!p)
        return;
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.X, pt.Y);
    p->setPen(MakeQPen(Pen));
    p->setBrush(MakeQBrush(Brush));
    p->setCompositionMode(PenModeComposition(Pen.Mode));
    p->drawPolygon(poly);
}

// A figure needs at least one pixel in each direction; the corners are normalised first.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (!FigureBox(x1, y1, x2, y2))
        return;
    Session p(d.get(), Transform);
    if (!p)
        return;
    p->setCompositionMode(PenModeComposition(Pen.Mode));
    // Interior: [x1, x2-1) x [y1, y2-1); a clear pen leaves the figure one pixel smaller.
    const QBrush brush = MakeQBrush(Brush);
    // The fill is skipped when the box is a single pixel wide or high, since there is no interior.
    if (brush.style() != Qt::NoBrush && x2 - x1 > 1 && y2 - y1 > 1)
        p->fillRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), brush);
    const QPen pen = MakeQPen(Pen);
    if (pen.style() != Qt::NoPen) {
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // An inside frame steps in by half the pen width so that the whole stroke stays within the
        // box. Example: box 0 to 20 with width 4 gives a rectangle from 2 to 18, whose stroke
        // spans 0 to 20.
        if (Pen.Style == psInsideFrame && Pen.Width > 1) {
            const double h = Pen.Width / 2.0;
            p->drawRect(QRectF(x1 + h, y1 + h, x2 - x1 - Pen.Width, y2 - y1 - Pen.Width));
        } else if (Pen.Width > 1) {
            // Offsetting by half a pixel lines a wide stroke up with pixel centres as in the
            // width-1 case.
            p->drawRect(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
        } else {
            p->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
        }
    }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (!FigureBox(x1, y1, x2, y2))
        return;
    Session p(d.get(), Transform);
    if (!p)
        return;
    p->setCompositionMode(PenModeComposition(Pen.Mode));
    const QBrush brush = MakeQBrush(Brush);
    const QPen pen = MakeQPen(Pen);
    if (brush.style() != Qt::NoBrush) {
        // Pixel centres inside the ellipse of [x1, x2-1) x [y1, y2-1).
        QPainterPath path;
        // The fill uses the same one-pixel-smaller box as the outline below, so fill and outline
        // line up.
        path.addEllipse(QRectF(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
        p->fillPath(path, brush);
    }
    if (pen.style() != Qt::NoPen) {
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        if (Pen.Width > 1)
            p->drawEllipse(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
        else
            p->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    }
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    if (!FigureBox(x1, y1, x2, y2))
        return;
    Session p(d.get(), Transform);
    if (!p)
        return;
    p->setCompositionMode(PenModeComposition(Pen.Mode));
    p->setPen(MakeQPen(Pen));
    p->setBrush(MakeQBrush(Brush));
    // x3 and y3 are the full width and height of the corner ellipse; Qt takes radii, hence the
    // halving.
    p->drawRoundedRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), x3 / 2.0, y3 / 2.0);
}

// Fills with the brush only, with no pen and the painter's default composition; an empty rectangle
// or a clear brush draws nothing.
void TCanvas::FillRect(const TRect& r)
{
    if (r.IsEmpty())
        return;
    Session p(d.get(), Transform);
    if (!p)
        return;
    const QBrush brush = MakeQBrush(Brush);
    if (brush.style() != Qt::NoBrush)
        p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), brush);
}

void TCanvas::FrameRect(const TRect& r)
{
    // A one-pixel border in the brush colour, not the pen; a clear brush draws nothing.
    if (r.IsEmpty() || Brush.Style == bsClear)
        return;
    Session p(d.get(), Transform);
    if (!p)
        return;
    QColor c = ColorToQColor(Brush.Color);
    c.setAlpha(255);
    p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
    p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
    p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
    p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::DrawFocusRect(const TRect& r)
{
    if (r.IsEmpty())
        return;
    Session p(d.get(), Transform);
    if (!p)
        return;
    // Drawn by XOR with white, so drawing the same rectangle twice restores the pixels beneath.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setWidth(0);
    pen.setStyle(Qt::DotLine);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
}

void TCanvas::TextOut(int x, int y, const QString& text)
{
    const QFont f = Font.ToQFont();
    const QFontMetrics fm(f);
    // The width is measured outside the session, so PenPos advances by it even when there is no
    // painter to draw with.
    const int w = fm.horizontalAdvance(text);
    {
        Session p(d.get(), Transform);
        if (p) {
            QFont pf = f;
            if (p.indexedTarget())
                pf.setStyleStrategy(QFont::NoAntialias);
            p->setFont(pf);
            p->translate(x, y);
            // Orientation is in tenths of a degree, counterclockwise; Qt rotates clockwise on a
            // downward y axis, hence the sign. Example: 900 turns the text to run upward.
            if (Font.Orientation % 3600 != 0)
                p->rotate(-Font.Orientation / 10.0);
            // An opaque background fills the text's advance by the font height, in the rotated
            // coordinates, so it turns with the text.
            if (Brush.Style == bsSolid && Brush.Color != clNone) {
                QColor bg = ColorToQColor(Brush.Color);
                bg.setAlpha(255);
                p->fillRect(QRect(0, 0, w, fm.height()), bg);
            }
            QColor c = ColorToQColor(Font.Color);
            c.setAlpha(255);
            p->setPen(c);
            DrawTextLine(*p.get(), QPoint(0, fm.ascent()), text);
        }
    }
    PenPos = {x + w, y};
}

// The pixels TextOut would touch: the glyph bounds from the baseline, joined with the background
// box when it would be painted, mapped through the rotation and then the canvas Transform.
QRect TCanvas::TextOutInk(int x, int y, const QString& text) const
{
    const QFont f = Font.ToQFont();
    const QFontMetrics fm(f);
    QRectF ink = QFontMetricsF(f).boundingRect(text).translated(0, fm.ascent());
    if (Brush.Style == bsSolid && Brush.Color != clNone && !text.isEmpty())
        ink |= QRectF(0, 0, fm.horizontalAdvance(text), fm.height());
    QTransform t = QTransform::fromTranslate(x, y);
    // Rotation comes before the translation, in the same order that TextOut's translate and rotate
    // calls apply them.
    if (Font.Orientation % 3600 != 0)
        t = QTransform().rotate(-Font.Orientation / 10.0) * t;
    return InkPixels(ink, t * Transform);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const QString& text)
{
    if (r.IsEmpty())
        return;
    const QFont f = Font.ToQFont();
    const QFontMetrics fm(f);
    Session p(d.get(), Transform);
    if (!p)
        return;
    QFont pf = f;
    if (p.indexedTarget())
        pf.setStyleStrategy(QFont::NoAntialias);
    // Unlike TextOut, the opaque background fills all of r rather than just the text's advance.
    const QRect clip(r.Left, r.Top, r.Width(), r.Height());
    if (Brush.Style == bsSolid && Brush.Color != clNone) {
        QColor bg = ColorToQColor(Brush.Color);
        bg.setAlpha(255);
        p->fillRect(clip, bg);
    }
    // Clipping here does not leak, since the session restores a borrowed painter and ends its own.
    p->setClipRect(clip, Qt::IntersectClip);
    p->setFont(pf);
    QColor c = ColorToQColor(Font.Color);
    c.setAlpha(255);
    p->setPen(c);
    DrawTextLine(*p.get(), QPoint(x, y + fm.ascent()), text);
}

int TCanvas::TextWidth(const QString& text) const
{
    return QFontMetrics(Font.ToQFont()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString& text) const
{
    return QFontMetrics(Font.ToQFont()).height();
}

TSize TCanvas::TextExtent(const QString& text) const
{
    const QFontMetrics fm(Font.ToQFont());
    return {fm.horizontalAdvance(text), fm.height()};
}

// Lays the text out with DrawnLines and returns the total height of all lines. DT_CALCRECT draws
// nothing and sets rect's right and bottom to the widest line and that height; lines are broken
// against the rectangle's width as given.
int TCanvas::DrawText(const QString& text, TRect& rect, unsigned flags)
{
    const QFont f = Font.ToQFont();
    const QFontMetrics fm(f);
    const int lineHeight = DrawnLineHeight(fm, flags);
    // A rectangle inside out in x counts as zero width, so every line wider than nothing is broken
    // or elided.
    const std::vector<TextLine> lines = DrawnLines(text, flags, fm, std::max(0, rect.Width()));
    const int totalHeight = lineHeight * int(lines.size());

    if (flags & DT_CALCRECT) {
        int maxWidth = 0;
        for (const TextLine& l : lines)
            maxWidth = std::max(maxWidth, fm.horizontalAdvance(l.text));
        rect.Right = rect.Left + maxWidth;
        rect.Bottom = rect.Top + totalHeight;
        return totalHeight;
    }

    Session p(d.get(), Transform);
    if (!p)
        return totalHeight;
    QFont pf = f;
    if (p.indexedTarget())
        pf.setStyleStrategy(QFont::NoAntialias);
    p->setFont(pf);
    // Output is clipped to rect unless DT_NOCLIP asks otherwise.
    if (!(flags & DT_NOCLIP))
        p->setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), Qt::IntersectClip);
    QColor c = ColorToQColor(Font.Color);
    c.setAlpha(255);
    QColor bg = ColorToQColor(Brush.Color);
    bg.setAlpha(255);
    const bool opaque = Brush.Style == bsSolid && Brush.Color != clNone;
    // Widths are measured only for an opaque background or an alignment that needs them; with an
    // opaque background each line's own width is filled, not the whole rectangle.
    ForEachPlacedLine(lines, rect, flags, lineHeight, opaque, fm, [&](const TextLine& l, int x, int y, int w) {
        if (opaque)
            p->fillRect(QRect(x, y, w, lineHeight), bg);
        p->setPen(c);
        DrawTextLine(*p.get(), QPoint(x, y + fm.ascent()), l.text);
        if (const QRect u = UnderlineOf(l, x, y, fm); !u.isEmpty())
            p->fillRect(u, c);
    });
    return totalHeight;
}

// Runs the same layout and placement as DrawText and gathers the background boxes, glyph bounds
// and underlines it would draw, mapped through the canvas Transform; DT_CALCRECT plays no part
// here.
QRect TCanvas::DrawTextInk(const QString& text, const TRect& rect, unsigned flags) const
{
    const QFont f = Font.ToQFont();
    const QFontMetrics fm(f);
    const QFontMetricsF fmf(f);
    const int lineHeight = DrawnLineHeight(fm, flags);
    const std::vector<TextLine> lines = DrawnLines(text, flags, fm, std::max(0, rect.Width()));
    const bool opaque = Brush.Style == bsSolid && Brush.Color != clNone;
    QRectF ink;
    ForEachPlacedLine(lines, rect, flags, lineHeight, opaque, fm, [&](const TextLine& l, int x, int y, int w) {
        if (opaque && w > 0)
            ink |= QRectF(x, y, w, lineHeight);
        if (!l.text.isEmpty())
            ink |= fmf.boundingRect(l.text).translated(x, y + fm.ascent());
        if (const QRect u = UnderlineOf(l, x, y, fm); !u.isEmpty())
            ink |= QRectF(u);
    });
    return InkPixels(ink, Transform);
}

// Draws at the graphic's natural size; a null or empty graphic draws nothing.
void TCanvas::Draw(int x, int y, const TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    graphic->Draw(this, TRect(x, y, x + graphic->Width(), y + graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    graphic->Draw(this, r);
}

// A bitmap source is read directly from its surface; any other source goes through Snapshot, which
// is empty unless the source draws on an image, and then nothing is copied.
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& srcRect)
{
    if (!source)
        return;
    QImage src;
    if (source->d->kind == Impl::Bitmap)
        src = source->d->bitmap->SurfaceForRead();
    else
        src = source->Snapshot();
    if (src.isNull())
        return;
    BlitImage(dest, src, srcRect, CopyMode);
}

void TCanvas::BlitImage(const TRect& dest, const QImage& source, const TRect& srcRect, uint32_t rop,
                        TColor transparentColor)
{
    // Only the raster operation byte, bits 16 to 23 of rop, is used from here on.
    const uint8_t code = uint8_t((rop >> 16) & 0xFF);
    if (dest.Width() == 0 || dest.Height() == 0)
        return;
    // A zero-sized source matters only when the operation reads the source; pattern-only
    // operations still fill.
    if (RopUsesSource(code) && (source.isNull() || srcRect.Width() == 0 || srcRect.Height() == 0))
        return;

    // On a bitmap with no transform, the exact raster operation runs on its pixels; with a
    // transform, drawing goes through the painter.
    if (d->kind == Impl::Bitmap && Transform.isIdentity()) {
        QImage& dst = d->bitmap->Surface();
        if (!dst.isNull())
            BlitRaster(dst, d->bitmap->PixelFormat() == pf1bit, dest, source, srcRect, code,
                       ColorToQRgb(Brush.Color) & 0xFFFFFF, ColourKey(transparentColor));
        return;
    }

    Session p(d.get(), Transform);
    if (!p)
        return;
    // The target is normalised to positive extents; any mirroring is kept in dest and srcRect and
    // reaches SampleSource.
    const QRect target(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom), std::abs(dest.Width()),
                       std::abs(dest.Height()));
    // All-black and all-white operations fill without reading the source or the destination.
    if (code == 0x00 || code == 0xFF) {
        p->fillRect(target, code ? Qt::white : Qt::black);
        return;
    }
    if (code == 0xF0) {
        p->fillRect(target, MakeQBrush(Brush));
        return;
    }
    // Only the part of the target that can show is made, sampled straight from the source: a
    // paint costs the pixels shown, never a copy of the whole picture.
    QSize pixels;
    const QRect visible = VisiblePart(*p.get(), target, pixels);
    if (visible.isEmpty())
        return;
    // With a colour key, keyed pixels come out fully transparent, and the composition below leaves
    // the destination showing through them.
    const QImage img = SampleSource(source, srcRect, dest, visible, pixels, ColourKey(transparentColor));
    p->setCompositionMode(BlitComposition(rop, p->paintEngine()));
    p->drawImage(QRectF(visible), img);
}

TColor TCanvas::Pixel(int x, int y) const
{
    QImage img;
    if (d->kind == Impl::Bitmap)
        img = d->bitmap->SurfaceForRead();
    else if (d->kind == Impl::Device && d->device && d->device->devType() == QInternal::Image)
        img = *static_cast<QImage*>(d->device);
    // Reading works only on a bitmap or an image device; positions outside it, or any other
    // target, give clNone.
    if (img.isNull() || x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return clNone;
    return QRgbToColor(img.pixel(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    // A bitmap's pixel is written directly at the unmapped position, ignoring the canvas
    // Transform; other targets draw a one-pixel rectangle through it.
    if (d->kind == Impl::Bitmap) {
        QImage& img = d->bitmap->Surface();
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
            reinterpret_cast<QRgb*>(img.scanLine(y))[x] = ColorToQRgb(color);
        return;
    }
    Session p(d.get(), Transform);
    if (!p)
        return;
    p->fillRect(QRect(x, y, 1, 1), ColorToQColor(color));
}

// Returns a copy of what was drawn: a bitmap's surface as it is, an image device converted to
// RGB32, or a null image for any other target.
QImage TCanvas::Snapshot() const
{
    if (d->kind == Impl::Bitmap)
        return d->bitmap->SurfaceForRead().copy();
    // Converting yields a separate image, so later drawing on the device does not change the
    // snapshot.
    if (d->kind == Impl::Device && d->device && d->device->devType() == QInternal::Image)
        return static_cast<QImage*>(d->device)->convertToFormat(QImage::Format_RGB32);
    return QImage();
}
