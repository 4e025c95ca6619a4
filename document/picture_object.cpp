#include "document/picture_object.h"

#include "document/child_frame.h"
#include "document/main_window_link.h"
#include "document/rounding.h"
#include "imageformats/picture_formats.h"
#include "interface/interface_language.h"
#include "platform/cursors.h"
#include "platform/message_box.h"
#include "platform/picture.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// The mapping the boxes of o are converted at. An object whose zoom is its window's (also the
// rounded percent a new object takes) goes by the window's own zoom, the one its place on the
// paper follows; any other zoom by that zoom, with the paper's corner where the window has it,
// or at the page's corner outside a window.
TPaperMapping MappingOf(const CDesignObject& o, bool& windowZoom)
{
    TPaperMapping m;
    const TChildFrame* f = o.Frame();
    windowZoom = f && f->ObjectMapping().Valid() && RoundValue(double(o.Zoom) * 100.0) == f->Zoom;
    if (windowZoom)
        return f->ObjectMapping();
    if (f && Screen && Screen->PixelsPerInch > 0)
        return f->PaperMappingAt(double(o.Zoom));
    m.Scale = ScreenPixelsPerInch() * 0.03937007874015748 * double(o.Zoom) * 0.1;
    return m;
}

} // namespace

TObjectBoxes ObjectBoxesOf(const CDesignObject& o)
{
    bool windowZoom = false;
    const TPaperMapping m = MappingOf(o, windowZoom);
    if (windowZoom && o.HasPaperBox()) {
        const TPaperBox& p = o.PaperBox();
        return {RoundPaperValue(p.Left), RoundPaperValue(p.Top), RoundPaperValue(p.Width),
                RoundPaperValue(p.Height)};
    }
    TObjectBoxes b;
    if (!m.Valid())
        return b;
    b.Left = RoundPaperValue(m.TenthsX(o.Left()));
    b.Top = RoundPaperValue(m.TenthsY(o.Top()));
    b.Width = RoundPaperValue(m.TenthsLength(o.Width()));
    b.Height = RoundPaperValue(m.TenthsLength(o.Height()));
    if (const std::optional<TObjectBoxes>& typed = o.TypedBoxes()) {
        if (m.PixelX(typed->Left) == o.Left())
            b.Left = typed->Left;
        if (m.PixelY(typed->Top) == o.Top())
            b.Top = typed->Top;
        if (m.PixelLength(typed->Width) == o.Width())
            b.Width = typed->Width;
        if (m.PixelLength(typed->Height) == o.Height())
            b.Height = typed->Height;
    }
    return b;
}

TObjectBoxes PageBoxesOf(const CDesignObject& o)
{
    TObjectBoxes b;
    const TChildFrame* f = o.Frame();
    if (!f || !f->Paper)
        return b;
    const TSize area = PaperAreaSize(*f->Paper, f->PageMode);
    b.Width = area.cx;
    b.Height = area.cy;
    return b;
}

void ApplyObjectBoxes(CDesignObject& o, const TObjectBoxes& shown, const TObjectBoxes& typed)
{
    bool windowZoom = false;
    const TPaperMapping m = MappingOf(o, windowZoom);
    o.SetTypedBoxes(typed);
    if (!m.Valid())
        return;
    if (typed.Left != shown.Left)
        o.SetLeft(m.PixelX(typed.Left));
    if (typed.Top != shown.Top)
        o.SetTop(m.PixelY(typed.Top));
    if (typed.Width != shown.Width)
        o.SetWidth(m.PixelLength(typed.Width));
    if (typed.Height != shown.Height)
        o.SetHeight(m.PixelLength(typed.Height));
    // A typed value is kept as typed, not as the pixel it rounds to, so it reads back at any zoom.
    if (windowZoom)
        o.KeepTypedParts(shown, typed);
}

CImage::CImage(QWidget* owner) : CDesignObject(owner)
{
    FakeInitPictureFormatsLib();
    StretchInRatio = false;
    Image = std::make_unique<TPicture>();
    HasPicture = false;
}

CImage::~CImage() = default;

void CImage::UpdateHasPicture()
{
    HasPicture = Image && !Image->Empty();
    UpdatePlaceholderMargins();
}

QRect CImage::PassPlaceholder(TCanvas& canvas, bool draw) const
{
    const int W = Width(), H = Height();
    const QString text = LoadLangStr(PicturePlaceholderString);
    const int tw = canvas.TextWidth(text), th = canvas.TextHeight(text);
    if (tw <= W - 4) {
        // It fits inside the frame: one line in the middle.
        const int x = W / 2 - tw / 2, y = H / 2 - th / 2;
        if (draw)
            canvas.TextOut(x, y, text);
        return draw ? QRect() : canvas.TextOutInk(x, y, text);
    }
    // Too wide: broken at spaces into centred lines, as narrow as the frame where the box is
    // high enough for them, else only as narrow as its height allows; the block in the middle.
    // What still does not fit (a word wider than the frame) reaches past the box, whole.
    constexpr unsigned flags = DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;
    const int rows = std::max(1, (H - 4) / std::max(th, 1));
    auto heightAt = [&](int wrap) {
        TRect probe(0, 0, wrap, 0);
        return canvas.DrawText(text, probe, flags | DT_CALCRECT);
    };
    int low = std::max(W - 4, 1), high = tw;
    if (heightAt(low) > rows * th) {
        // The narrowest wrap whose lines the box holds; one line always fits.
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (heightAt(mid) > rows * th)
                low = mid + 1;
            else
                high = mid;
        }
    }
    const int wrap = low, height = heightAt(wrap);
    TRect r(W / 2 - wrap / 2, H / 2 - height / 2, W / 2 - wrap / 2 + wrap, H / 2 - height / 2 + height);
    if (draw) {
        canvas.DrawText(text, r, flags | DT_NOCLIP);
        return QRect();
    }
    return canvas.DrawTextInk(text, r, flags);
}

void CImage::UpdatePlaceholderMargins()
{
    if (HasPicture) {
        m_placeholderKey.reset();
        SetPaintMargins(QMargins());
        return;
    }
    TCanvas c;
    c.Font = Canvas.Font;
    c.Brush = Canvas.Brush;
    c.Brush.Style = bsSolid; // as Paint draws it: the text on its background
    // Paint asks on every repaint; the measure (a search for the wrap) runs only on a change.
    TPlaceholderKey key{LoadLangStr(PicturePlaceholderString), c.Font, c.Brush, size()};
    if (m_placeholderKey == key)
        return;
    m_placeholderKey = std::move(key);
    SetPaintMargins(MarginsToHold(PassPlaceholder(c, false), size()));
}

void CImage::GeometryChanged()
{
    CDesignObject::GeometryChanged();
    if (!HasPicture)
        UpdatePlaceholderMargins();
}

void CImage::SetImage(const TPicture* value)
{
    Image->Assign(value);
    UpdateHasPicture();
}

void CImage::FillPopupMenu(TObjectMenu& menu)
{
    CDesignObject::FillPopupMenu(menu);
    menu.addSeparator();
    menu.EditItem = menu.AddItem("EditItem", [this] { EditItemClick(); });
    menu.SizeItem = menu.AddItem("SizeItem", [this] { SizeItemClick(); });
}

void CImage::LoadCaptions()
{
    CDesignObject::LoadCaptions();
    if (TObjectMenu* menu = ShownMenu()) {
        menu->EditItem->setText(LoadLangStr(EditImageItemString));
        menu->EditItem->setStatusTip(LoadLangStr(EditImageHintString));
        menu->SizeItem->setText(LoadLangStr(OriginalSizeItemString));
        menu->SizeItem->setStatusTip(LoadLangStr(OriginalSizeHintString));
    }
    update();
}

void CImage::FitToRatio(int& w, int& h) const
{
    const int pw = Image->Width(), ph = Image->Height();
    if (pw <= 0 || ph <= 0)
        return;
    const float r = float(pw) / float(ph);
    // A height of 0 counts as a very wide request.
    const float q = h == 0 ? float(w) * 10.0f : float(w) / float(h);
    if (q > r)
        w = RoundCoordinate(double(h) * double(r));
    else if (q < r)
        h = RoundCoordinate(double(w) / double(r));
}

void CImage::SetSize(int width, int height)
{
    if (RatioMode())
        FitToRatio(width, height);
    resize(std::max(width, 0), std::max(height, 0));
}

void CImage::Paint()
{
    const int W = Width(), H = Height();
    if (!HasPicture) {
        const TBrushStyle saved = Canvas.Brush.Style;
        Canvas.Brush.Style = bsSolid;
        Canvas.Rectangle(1, 1, W - 1, H - 1);
        PassPlaceholder(Canvas, true);
        Canvas.Brush.Style = saved;
        // The text follows the interface language: its room too.
        UpdatePlaceholderMargins();
    } else {
        Canvas.StretchDraw(TRect(0, 0, W, H), Image->Graphic());
    }
    if (Selected)
        DrawHandles();
}

bool CImage::PaintsOpaque() const
{
    if (!HasPicture || Canvas.CopyMode != cmSrcCopy || !Canvas.Transform.isIdentity())
        return false;
    const TGraphic* graphic = Image->Graphic();
    if (!graphic || graphic->Empty() || graphic->Transparent())
        return false;
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic))
        return !bitmap->image().hasAlphaChannel();
    return dynamic_cast<const TJPEGImage*>(graphic) != nullptr; // never has alpha
}

void CImage::DrawOnPage(TCanvas& canvas, const TPagePlace& place)
{
    if (!HasPicture)
        return; // the placeholder is never printed
    const QRectF& box = place.Box;
    canvas.StretchDraw(TRect(RoundCoordinate(box.left()), RoundCoordinate(box.top()),
                             RoundCoordinate(box.left() + box.width()), RoundCoordinate(box.top() + box.height())),
                       Image->Graphic());
}

void CImage::DrawHandles()
{
    if (!RatioMode()) {
        CDesignObject::DrawHandles();
        return;
    }
    if (!Selected || Locked)
        return;
    DrawCornerHandles(clBlue);
}

void CImage::MouseMove(TShiftState shift, int x, int y)
{
    if (!RatioMode()) {
        CDesignObject::MouseMove(shift, x, y);
        return;
    }
    TChildFrame* frame = Frame();
    if (frame)
        frame->FormMouseMove(nullptr, shift, x + Left(), y + Top());
    const int parentCursor = frame ? frame->Cursor() : crDefault;
    const int s = HandleSize, W = Width(), H = Height();
    switch (DragState) {
    case DragNone: {
        int cursor = parentCursor;
        if (parentCursor == crArrow && !Locked) {
            const bool left = 0 < x && x < s, right = W - s < x && x < W;
            const bool top = 0 < y && y < s, bottom = H - s < y && y < H;
            if ((left && top) || (right && bottom))
                cursor = crSizeNWSE;
            else if ((right && top) || (left && bottom))
                cursor = crSizeNESW;
        }
        SetCursor(cursor);
        break;
    }
    case DragMove: DragMoveStep(x, y); break;
    case DragTopLeft: case DragTopRight: case DragBottomLeft: case DragBottomRight:
        DragCorner(x, y);
        break;
    default:
        // Edge midpoints: only the corners resize in ratio mode.
        break;
    }
}

void CImage::DragCorner(int x, int y)
{
    const int X = x + Left(), Y = y + Top();
    const int L = AnchorLeft, Rr = AnchorRight, T = AnchorTop, B = AnchorBottom;
    const bool leftCorner = DragState == DragTopLeft || DragState == DragBottomLeft;
    const bool topCorner = DragState == DragTopLeft || DragState == DragTopRight;
    int x0, y0, w, h;
    bool reanchorX, reanchorY;

    // The dragged corner follows the pointer; the opposite edges stay. Past an opposite edge
    // the box continues on the other side of it, as wide and high as the pointer is from the
    // object's own corner: on the move that crosses the edge that corner is still the old one.
    if (leftCorner) {
        if (X <= Rr) {
            x0 = X;
            w = Rr - X;
        } else {
            x0 = Rr;
            w = x;
        }
        reanchorX = X <= Rr;
    } else {
        if (X < L) {
            x0 = X;
            w = L - X;
        } else {
            x0 = L;
            w = x;
        }
        reanchorX = X < L;
    }
    if (topCorner) {
        if (Y < B) {
            y0 = Y;
            h = B - Y;
        } else {
            y0 = B;
            h = y;
        }
        reanchorY = Y < B;
    } else {
        if (Y <= T) {
            y0 = Y;
            h = T - Y;
        } else {
            y0 = T;
            h = y;
        }
        reanchorY = Y < T;
    }
    w = std::max(w, 0);
    h = std::max(h, 0);
    FitToRatio(w, h);
    if (reanchorY)
        y0 = (topCorner ? B : T) - h;
    if (reanchorX)
        x0 = (leftCorner ? Rr : L) - w;
    setGeometry(x0, y0, w, h);
    Changed = true;
}

void CImage::OriginalSize()
{
    if (!HasPicture) {
        resize(100, 60);
        return;
    }
    const double k = double(ScreenPixelsPerInch()) * double(Zoom) / 180.0;
    resize(std::max(RoundCoordinate(Image->Width() * k), 0),
           std::max(RoundCoordinate(Image->Height() * k), 0));
}

TPictureScale CImage::PictureScale() const
{
    TPictureScale s;
    if (!HasPicture)
        return s;
    s.Width = Image->Width();
    s.Height = Image->Height();
    s.ScaleX = s.Width ? float(Width()) / float(s.Width) : 0.0f;
    s.ScaleY = s.Height ? float(Height()) / float(s.Height) : 0.0f;
    return s;
}

void CImage::KeepPictureScale(const TPictureScale& before)
{
    if (!HasPicture)
        return;
    const int pw = Image->Width(), ph = Image->Height();
    if (pw == before.Width && ph == before.Height)
        return;
    if (before.Width != 0 && before.Height != 0)
        resize(std::max(RoundCoordinate(pw * double(before.ScaleX)), 0),
               std::max(RoundCoordinate(ph * double(before.ScaleY)), 0));
    else
        OriginalSize();
}

void CImage::EditImage()
{
    if (!HasPicture) {
        EditProperties();
        return;
    }
    const TPictureScale before = PictureScale();
    TPicture edited(*Image);
    QPointer<CImage> self(this);
    const bool modified = MainWindowLink()->RunImageEditor(parentWidget(), edited);
    if (!self)
        return;
    if (modified) {
        SetImage(&edited);
        KeepPictureScale(before);
        ObjectNotify(ocChanged);
    }
    update();
}

void CImage::EditProperties()
{
    const TPictureScale before = PictureScale();
    TImagePropertiesRequest request;
    request.Picture.Assign(Image.get());
    request.StretchInRatio = StretchInRatio;
    const TObjectBoxes shown = ObjectBoxesOf(*this);
    request.Left = shown.Left;
    request.Top = shown.Top;
    request.Width = shown.Width;
    request.Height = shown.Height;
    const TObjectBoxes page = PageBoxesOf(*this);
    request.PageWidth = page.Width;
    request.PageHeight = page.Height;
    QPointer<CImage> self(this);
    const bool ok = MainWindowLink()->RunImagePropertyDialog(parentWidget(), request);
    if (!self || !ok)
        return;
    SetImage(&request.Picture);
    StretchInRatio = request.StretchInRatio;
    if (HasPicture) {
        // A new picture keeps the old one's scale on the page; the boxes the user changed win.
        KeepPictureScale(before);
        ApplyObjectBoxes(*this, shown,
                         TObjectBoxes{request.Left, request.Top, request.Width, request.Height});
    }
    update();
    SetSelected(true, false);
    ObjectNotify(ocChanged);
}

void CImage::EditItemClick()
{
    EditImage();
}

void CImage::SizeItemClick()
{
    OriginalSize();
    ObjectNotify(ocChanged);
}
