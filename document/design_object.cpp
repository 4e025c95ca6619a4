/*
 * Implements the base of the label document's objects: a windowless control on a document page
 * that draws itself and its handles, selects, moves and resizes itself under the mouse, and sends
 * its commands (cut, copy, delete, moving the selection, changes) to its document window as a
 * WM_COPYDATA block through the frame's Dispatch. Each window has one popup menu, refilled by
 * Prepare for whichever object asks. Its actions are bound to that object, so they stop with it.
 * Beside its pixels the object keeps a paper box in tenths of a millimetre: GeometryChanged renews
 * it from pixel changes and PlaceOnPaper makes pixels from it. m_placing stops the second from
 * feeding back into the first.
 */
#include "document/design_object.h"

#include "document/child_frame.h"
#include "document/rounding.h"
#include "interface/interface_language.h"
#include "platform/application.h"
#include "platform/codepage.h"
#include "platform/cursors.h"
#include "platform/message_box.h"

#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The page an object goes on when it is given a document window (or a page) as owner.
TControlHost* PageOf(QWidget* owner)
{
    // A document window gives its page. Any other widget counts only when it is itself a
    // TControlHost; otherwise the result is nullptr and the object has no host.
    if (auto* frame = qobject_cast<TChildFrame*>(owner))
        return frame->Page;
    return qobject_cast<TControlHost*>(owner);
}

} // namespace

// ---- the object menu ----

TObjectMenu::TObjectMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("PopupMenu"));
    // Each time the menu opens, its current target is selected alone through PopupMenuPopup.
    // m_target is a QPointer, so an object freed since Prepare is skipped.
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (m_target)
            Application->Guard([this] { m_target->PopupMenuPopup(); });
    });
}

void TObjectMenu::Prepare(CDesignObject* object)
{
    // clear() drops the previous object's actions. The pointers are reset with them, so items a
    // kind does not add stay nullptr, which LoadCaptions and ShowLockState check. The order below
    // matters: LoadCaptions needs m_target set (ShownMenu), and ShowLockState matches the captions
    // LoadCaptions has just written.
    clear();
    PropertiesItem = BringToFrontItem = SendToBackItem = DeleteItem = MaxSizeItem = CutItem = CopyItem =
        LockedItem = EditItem = SizeItem = nullptr;
    m_target = object;
    if (!object)
        return;
    object->FillPopupMenu(*this);
    object->LoadCaptions();
    object->ShowLockState(*this);
}

QAction* TObjectMenu::AddItem(const char* name, std::function<void()> command, bool freesTarget)
{
    // The text stays empty until LoadCaptions sets it. The target is the connection's context, so
    // the slot is dropped when the object is destroyed; a queued connection lets the menu finish
    // with the click before the command runs.
    QAction* a = addAction(QString());
    a->setObjectName(QLatin1String(name));
    // Bound to the target: a command of an object that is gone does not run.
    connect(a, &QAction::triggered, m_target.data(), [command] { Application->Guard([&] { command(); }); },
            freesTarget ? Qt::QueuedConnection : Qt::AutoConnection);
    return a;
}

QByteArray ObjectNameField(const QString& name)
{
    // The field is zero-filled first, so whatever WriteFixedField leaves unwritten is NUL.
    QByteArray field(ObjectNameFieldSize, '\0');
    WriteFixedField(field.data(), size_t(ObjectNameFieldSize), name);
    return field;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    // Only modifier and held-button bits are set here; ssDouble is added by Press. Example: Shift
    // with the left button held gives 0x01 | 0x08 = 0x09.
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

bool MouseButtonOf(Qt::MouseButton qtButton, TMouseButton& button)
{
    // Any other button returns false and leaves button unset; callers then drop the event.
    switch (qtButton) {
    case Qt::LeftButton: button = mbLeft; return true;
    case Qt::RightButton: button = mbRight; return true;
    case Qt::MiddleButton: button = mbMiddle; return true;
    default: return false;
    }
}

CDesignObject::CDesignObject(QWidget* owner) : TGraphicControl(nullptr)
{
    // A new object is 100 by 60 pixels and selected. A clear brush keeps Paint's shapes unfilled
    // until a kind sets its own brush.
    resize(100, 60);
    Selected = true;
    Locked = false;
    HandleSize = 6;
    Canvas.Brush.Style = bsClear;
    // Renaming is passed to the page, so its lookup by name stays current.
    connect(this, &QObject::objectNameChanged, this, [this] {
        if (TPageWidget* page = Page())
            page->ObjectRenamed(this);
    });
    // Placed once whole, so that the page counts a design object.
    SetHost(PageOf(owner));
}

CDesignObject::~CDesignObject()
{
    // The page forgets the object while it still is one.
    if (TPageWidget* page = Page())
        page->ObjectRemoved(this);
}

TPageWidget* CDesignObject::Page() const
{
    // A host that is a plain TControlHost rather than a page gives nullptr, and with it no frame,
    // no shared menu and no notifications.
    return qobject_cast<TPageWidget*>(Host());
}

TObjectMenu* CDesignObject::MenuHost(bool make) const
{
    // Inside a window every object shares the window's menu. Outside one, a menu of its own is
    // made only when make is true, else the result may be nullptr.
    if (TChildFrame* f = Frame())
        return f->ObjectPopupMenu(make);
    if (!m_ownMenu && make)
        m_ownMenu = std::make_unique<TObjectMenu>(nullptr);
    return m_ownMenu.get();
}

TObjectMenu* CDesignObject::PopupMenu()
{
    // The menu is refilled on every call, also when it was already filled for this object, so
    // captions and lock state are current.
    TObjectMenu* menu = MenuHost(true);
    menu->Prepare(this);
    return menu;
}

TObjectMenu* CDesignObject::ShownMenu() const
{
    TObjectMenu* menu = MenuHost(false);
    // The window's menu may be filled for another object; only when it is filled for this one is
    // it returned.
    return menu && menu->Target() == this ? menu : nullptr;
}

void CDesignObject::FillPopupMenu(TObjectMenu& menu)
{
    menu.PropertiesItem = menu.AddItem("PropertiesItem", [this] { PropertiesItemClick(); });
    menu.addSeparator();
    menu.BringToFrontItem = menu.AddItem("BringToFrontItem", [this] { BringToFrontItemClick(); });
    menu.SendToBackItem = menu.AddItem("SendToBackItem", [this] { SendToBackItemClick(); });
    menu.addSeparator();
    // Cut and Delete are queued (freesTarget) because the window's handling of them may free this
    // object.
    menu.CutItem = menu.AddItem("CutItem", [this] { CutItemClick(); }, true);
    menu.CopyItem = menu.AddItem("CopyItem", [this] { CopyItemClick(); });
    menu.DeleteItem = menu.AddItem("DeleteItem", [this] { DeleteItemClick(); }, true);
    menu.addSeparator();
    menu.LockedItem = menu.AddItem("LockedItem", [this] { LockedItemClick(); });
    // Checkable so that ShowLockState can show Locked as a check mark.
    menu.LockedItem->setCheckable(true);
    menu.MaxSizeItem = menu.AddItem("MaxSizeItem", [this] { MaxSizeItemClick(); });
}

void CDesignObject::ShowLockState(TObjectMenu& menu) const
{
    if (menu.LockedItem)
        menu.LockedItem->setChecked(Locked);
    // Items are found by caption, so these texts must equal the ones LoadCaptions set. While
    // locked only Properties and Locked stay enabled and separators are disabled; unlocking
    // enables every action, a kind's own included.
    const QString keep1 = LoadLangStr(ObjectPropertiesItemString), keep2 = LoadLangStr(ObjectLockedItemString);
    for (QAction* a : menu.actions()) {
        if (Locked)
            a->setEnabled(!a->isSeparator() && (a->text() == keep1 || a->text() == keep2));
        else
            a->setEnabled(true);
    }
}

void CDesignObject::SetSize(int width, int height)
{
    resize(width, height);
}

void CDesignObject::LoadCaptions()
{
    // Nothing to caption unless the menu is filled for this object.
    TObjectMenu* menu = ShownMenu();
    if (!menu)
        return;
    struct Row {
        QAction* item;
        int caption, hint, shortcut;
    };
    // Each row gives the string numbers LoadLangStr takes for caption, hint and shortcut; 0 means
    // the item has none.
    const Row rows[] = {
        {menu->PropertiesItem, 1000, 1001, 1002}, {menu->BringToFrontItem, 1003, 1006, 0},
        {menu->SendToBackItem, 1004, 1007, 0},    {menu->CutItem, 706, 715, 707},
        {menu->CopyItem, 704, 714, 705},          {menu->DeleteItem, 708, 716, 709},
        {menu->LockedItem, 507, 0, 0},            {menu->MaxSizeItem, 1005, 1008, 0},
    };
    for (const Row& r : rows) {
        if (!r.item)
            continue;
        r.item->setText(LoadLangStr(r.caption));
        // A row without a hint clears the status tip left by an earlier fill.
        r.item->setStatusTip(r.hint ? LoadLangStr(r.hint) : QString());
        if (r.shortcut) {
            // Shown in the menu only: the window's own commands answer the keys.
            r.item->setShortcut(QKeySequence(LoadLangStr(r.shortcut)));
            r.item->setShortcutContext(Qt::WidgetShortcut);
        }
    }
}

void CDesignObject::DrawHandles()
{
    // No handles when unselected or locked. The brush is saved and restored because Canvas keeps
    // its brush between paints.
    if (!Selected || Locked)
        return;
    const TBrush saved = Canvas.Brush;
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = clBlue;
    const int h = HandleSize, W = width(), H = height();
    // Corners, then the middles of the edges. A middle square is centred: W = 100, h = 6 gives x
    // from 47 to 53.
    const TRect squares[] = {
        {0, 0, h, h},
        {0, (H - h) / 2, h, (H + h) / 2},
        {0, H - h, h, H},
        {(W - h) / 2, 0, (W + h) / 2, h},
        {(W - h) / 2, H - h, (W + h) / 2, H},
        {W - h, 0, W, h},
        {W - h, (H - h) / 2, W, (H + h) / 2},
        {W - h, H - h, W, H},
    };
    for (const TRect& r : squares)
        Canvas.FillRect(r);
    Canvas.Brush = saved;
}

TDragZone CDesignObject::HitZone(int x, int y) const
{
    const int h = HandleSize, W = width(), H = height();
    // The comparisons are strict, so the outermost row and column (x = 0 or y = 0) are in the move
    // zone, not on a handle. Example at W = 100, H = 60, h = 6: (3, 3) is DragTopLeft, (3, 30)
    // DragLeft (27 < 30 < 33), (50, 3) DragTop, (50, 30) DragMove.
    const bool left = 0 < x && x < h;
    const bool right = W - h < x && x < W;
    const bool top = 0 < y && y < h;
    const bool bottom = H - h < y && y < H;
    const bool midX = (W - h) / 2 < x && x < (W + h) / 2;
    const bool midY = (H - h) / 2 < y && y < (H + h) / 2;
    // Corners are tested before edges, so a corner point never reads as its edge. The result is
    // never DragNone.
    if (left && top)
        return DragTopLeft;
    if (right && top)
        return DragTopRight;
    if (right && bottom)
        return DragBottomRight;
    if (left && bottom)
        return DragBottomLeft;
    if (left && midY)
        return DragLeft;
    if (right && midY)
        return DragRight;
    if (midX && top)
        return DragTop;
    if (midX && bottom)
        return DragBottom;
    return DragMove;
}

int CDesignObject::ZoneCursor(TDragZone zone)
{
    // DragMove and DragNone give crDefault, which MouseMove reads as "keep the window's cursor".
    switch (zone) {
    case DragTopLeft: case DragBottomRight: return crSizeNWSE;
    case DragTopRight: case DragBottomLeft: return crSizeNESW;
    case DragLeft: case DragRight: return crSizeWE;
    case DragTop: case DragBottom: return crSizeNS;
    default: return crDefault;
    }
}

TChildFrame* CDesignObject::Frame() const
{
    TPageWidget* page = Page();
    return page ? page->Frame() : nullptr;
}

int CDesignObject::ParentCursor() const
{
    if (TChildFrame* f = Frame())
        return f->Cursor();
    return crDefault;
}

void CDesignObject::SetCursor(int cursor)
{
    // Only a new number changes the widget. crDefault unsets it, so the widget falls back to its
    // parent's cursor.
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    if (cursor == crDefault)
        unsetCursor();
    else
        setCursor(Screen->Cursor(cursor));
}

void CDesignObject::DrawTo(TCanvas& canvas, QPoint position, float scale)
{
    // Position and size in window pixels are scaled into the page. Example: scale 2, Zoom 1.5 and
    // 96 pixels per inch give 3 page pixels per base pixel and 3 · 96 / 72 = 4 per point.
    const double s = scale;
    TPagePlace place;
    place.Box = QRectF(position.x() * s, position.y() * s, Width() * s, Height() * s);
    place.PixelsPerBasePixel = s * double(Zoom);
    place.PixelsPerPoint = place.PixelsPerBasePixel * ScreenPixelsPerInch() / 72.0;
    DrawOnPage(canvas, place);
}

void CDesignObject::SetLeft(int left) { move(left, y()); }
void CDesignObject::SetTop(int top) { move(x(), top); }
void CDesignObject::SetWidth(int w) { resize(w, height()); }
void CDesignObject::SetHeight(int h) { resize(width(), h); }

void CDesignObject::SetBounds(int left, int top, int w, int h)
{
    // Negative sizes become 0.
    setGeometry(left, top, std::max(w, 0), std::max(h, 0));
}

void CDesignObject::SetParent(QWidget* parent)
{
    SetHost(PageOf(parent));
    // On another page the place on the paper is taken anew from the pixels.
    m_hasPaperBox = false;
    // With the paper box dropped, GeometryChanged takes a whole new one at the new page's mapping,
    // or leaves none without a valid mapping.
    GeometryChanged();
}

// ---- place on the paper ----

int RoundPaperValue(double v)
{
    // RoundCoordinate takes -5.0000001 down to -6: a value that came back from a division is
    // taken as the whole number it stands for, so pixels taken to the paper and back are the
    // same pixels.
    const double whole = std::nearbyint(v);
    // Example: 12.9999999 is 1e-7 from 13, so 13 is rounded; 12.4 is passed on as it is.
    return RoundCoordinate(std::abs(v - whole) < 1e-6 ? whole : v);
}

double OnPaperBoxStep(double tenths)
{
    // Example of the step: 12.345678 tenths gives 1234.5678 steps, rounded to 1235, so 12.35. A
    // product that overflows to infinity returns the input unchanged.
    if (!std::isfinite(tenths))
        return 0;
    const double steps = tenths * PaperBoxSteps;
    if (!std::isfinite(steps))
        return tenths;
    // Divided, as a reader divides a stored number: the same value to the bit.
    return std::nearbyint(steps) / PaperBoxSteps;
}

namespace {

int PaperPixels(double tenths, double scale)
{
    // The nearest pixel, a half going down, on either side of the paper's corner: a place a part
    // of a step away from a pixel (read back from a file) keeps that pixel.
    const double v = tenths * scale;
    if (!std::isfinite(v))
        return 0;
    // ceil(v - 0.5) sends a half down: 2.5 gives 2, 2.51 gives 3, and -2.5 gives -3. The clamp
    // keeps the int conversion in range.
    return int(std::ceil(std::clamp(v, -1.0e9, 1.0e9) - 0.5));
}

} // namespace

int TPaperMapping::PixelX(double tenths) const
{
    // The origin is added after rounding, so the paper's corner is always a whole pixel away.
    return PaperPixels(tenths, Scale) + OriginX;
}

int TPaperMapping::PixelY(double tenths) const
{
    return PaperPixels(tenths, Scale) + OriginY;
}

int TPaperMapping::PixelLength(double tenths) const
{
    // Example at Scale 1: 0.3 tenths rounds to 0 pixels and is raised to 1; zero or a negative
    // length gives 0.
    return tenths > 0 ? std::max(PaperPixels(tenths, Scale), 1) : 0;
}

namespace {

enum TBoxPart { BoxLeft, BoxTop, BoxWidth, BoxHeight };
// A fixed order of the four parts, so each loop below treats all four alike through the PartOf
// overloads.
constexpr TBoxPart BoxParts[] = {BoxLeft, BoxTop, BoxWidth, BoxHeight};

double& PartOf(TPaperBox& box, TBoxPart part)
{
    switch (part) {
    case BoxLeft: return box.Left;
    case BoxTop: return box.Top;
    case BoxWidth: return box.Width;
    default: return box.Height;
    }
}

int PartOf(const TObjectBoxes& boxes, TBoxPart part)
{
    switch (part) {
    case BoxLeft: return boxes.Left;
    case BoxTop: return boxes.Top;
    case BoxWidth: return boxes.Width;
    default: return boxes.Height;
    }
}

int PartOf(const QRect& r, TBoxPart part)
{
    switch (part) {
    case BoxLeft: return r.x();
    case BoxTop: return r.y();
    case BoxWidth: return r.width();
    default: return r.height();
    }
}

int PixelOfPart(const TPaperMapping& m, TBoxPart part, double tenths)
{
    switch (part) {
    case BoxLeft: return m.PixelX(tenths);
    case BoxTop: return m.PixelY(tenths);
    // Left and top are places and get the origin; width and height are lengths.
    default: return m.PixelLength(tenths);
    }
}

// The part's place on the paper from its pixel; the typed value while it still gives that pixel.
double PartFromPixel(const TPaperMapping& m, TBoxPart part, int pixel,
                     const std::optional<TObjectBoxes>& typed)
{
    // Example: typed Left 123, Scale 0.5, OriginX 10 give PixelX = 61 + 10 = 71. At pixel 71 the
    // result is exactly 123, where TenthsX alone would give (71 - 10) / 0.5 = 122.
    if (typed && PixelOfPart(m, part, PartOf(*typed, part)) == pixel)
        return PartOf(*typed, part);
    switch (part) {
    case BoxLeft: return OnPaperBoxStep(m.TenthsX(pixel));
    case BoxTop: return OnPaperBoxStep(m.TenthsY(pixel));
    default: return OnPaperBoxStep(m.TenthsLength(pixel));
    }
}

} // namespace

void CDesignObject::GeometryChanged()
{
    // Skipped while PlaceOnPaper sets the pixels. Otherwise the rounding of a zoom would be read
    // back into the paper box, and objects would drift from zoom to zoom.
    if (m_placing)
        return;
    const TChildFrame* f = Frame();
    const TPaperMapping mapping = f ? f->ObjectMapping() : TPaperMapping();
    // No frame, or a window without zoom, drops the paper box, so the next valid change takes a
    // whole new one.
    if (!mapping.Valid()) {
        m_hasPaperBox = false;
        return;
    }
    if (!m_hasPaperBox) {
        TakePaperBox(mapping);
        return;
    }
    const QRect now = geometry();
    // Only parts whose pixel changed are renewed. A move keeps width and height exactly as they
    // were in tenths.
    for (TBoxPart part : BoxParts)
        if (PartOf(now, part) != PartOf(m_paperBoxPixels, part))
            PartOf(m_paperBox, part) = PartFromPixel(mapping, part, PartOf(now, part), m_typedBoxes);
    // The pixels this paper box now stands for, the baseline of the next comparison.
    m_paperBoxPixels = now;
}

void CDesignObject::TakePaperBox(const TPaperMapping& mapping)
{
    if (!mapping.Valid()) {
        m_hasPaperBox = false;
        return;
    }
    // All four parts are taken anew, typed values preferred where they still give the same pixel.
    const QRect now = geometry();
    for (TBoxPart part : BoxParts)
        PartOf(m_paperBox, part) = PartFromPixel(mapping, part, PartOf(now, part), m_typedBoxes);
    m_paperBoxPixels = now;
    m_hasPaperBox = true;
}

void CDesignObject::PlaceOnPaper(const TPaperMapping& mapping)
{
    // Without a paper box the pixels stay as they are.
    if (!m_hasPaperBox || !mapping.Valid())
        return;
    const QRect r(mapping.PixelX(m_paperBox.Left), mapping.PixelY(m_paperBox.Top),
                  mapping.PixelLength(m_paperBox.Width), mapping.PixelLength(m_paperBox.Height));
    m_placing = true;
    setGeometry(r);
    m_placing = false;
    // The pixels actually set become the baseline, so later changes are compared against them.
    m_paperBoxPixels = geometry();
}

void CDesignObject::SetPaperBox(const TPaperBox& box, const TPaperMapping& mapping)
{
    if (!mapping.Valid())
        return;
    // Each part is snapped to the file step, and a negative width or height becomes 0, which
    // PixelLength turns into 0 pixels.
    m_paperBox = {OnPaperBoxStep(box.Left), OnPaperBoxStep(box.Top), OnPaperBoxStep(std::max(box.Width, 0.0)),
                  OnPaperBoxStep(std::max(box.Height, 0.0))};
    m_hasPaperBox = true;
    PlaceOnPaper(mapping);
}

void CDesignObject::KeepTypedParts(const TObjectBoxes& shown, const TObjectBoxes& boxes)
{
    if (!m_hasPaperBox)
        return;
    // Only parts changed in the dialog (boxes differ from shown) take the typed whole tenths;
    // unchanged parts keep their finer stored value.
    for (TBoxPart part : BoxParts)
        if (PartOf(boxes, part) != PartOf(shown, part))
            PartOf(m_paperBox, part) = PartOf(boxes, part);
    // Taking the current pixels as the baseline keeps GeometryChanged from recomputing these parts
    // from pixels.
    m_paperBoxPixels = geometry();
}

void CDesignObject::SetSelected(bool select, bool extend)
{
    // Repainting first shows or hides the handles. Selecting tells the page; without extend the
    // window is also sent ocSelectAlone. Deselecting tells neither.
    update();
    if (select) {
        Selected = true;
        if (TPageWidget* page = Page())
            page->ObjectSelected(this);
        if (!extend)
            ObjectNotify(ocSelectAlone);
    } else {
        Selected = false;
    }
}

void CDesignObject::SetLocked(bool locked)
{
    Locked = locked;
    // A menu filled later shows the state when it is filled.
    if (TObjectMenu* menu = ShownMenu())
        ShowLockState(*menu);
    // Redraws so the handles appear or go with the lock.
    update();
}

void CDesignObject::ObjectNotify(int code, int dx, int dy)
{
    TChildFrame* frame = Frame();
    if (!frame)
        return;
    // Block layout: a 20-byte name field, then for ocMoveSelection dx and dy as little-endian
    // 32-bit values in bytes 20–23 and 24–27. Example: dx = -3 is FD FF FF FF. The block lives on
    // the stack, so it is only good during the synchronous Dispatch.
    char block[ObjectMoveBlockSize] = {};
    const QByteArray name = ObjectNameField(objectName());
    std::memcpy(block, name.constData(), ObjectNameFieldSize);
    COPYDATASTRUCT cds;
    cds.dwData = uintptr_t(code);
    cds.cbData = ObjectCommandBlockSize;
    if (code == ocMoveSelection) {
        const int32_t d[2] = {int32_t(dx), int32_t(dy)};
        for (int i = 0; i < 2; ++i)
            for (int b = 0; b < 4; ++b)
                block[ObjectNameFieldSize + 4 * i + b] = char((uint32_t(d[i]) >> (8 * b)) & 0xFF);
        cds.cbData = ObjectMoveBlockSize;
    }
    cds.lpData = block;
    frame->Dispatch(WM_COPYDATA, reinterpret_cast<uintptr_t>(this), reinterpret_cast<intptr_t>(&cds));
}

// ---- menu handlers ----

void CDesignObject::PopupMenuPopup() { SetSelected(true, false); }

void CDesignObject::LockedItemClick()
{
    SetLocked(!Locked);
}

void CDesignObject::MaxSizeItemClick() { ObjectNotify(ocMaxSize); }
void CDesignObject::DeleteItemClick() { ObjectNotify(ocDelete); }
void CDesignObject::CutItemClick() { ObjectNotify(ocCut); }
void CDesignObject::CopyItemClick() { ObjectNotify(ocCopy); }
// Z-order changes are made here directly, without a command to the window.
void CDesignObject::BringToFrontItemClick() { raise(); }
void CDesignObject::SendToBackItemClick() { lower(); }
void CDesignObject::PropertiesItemClick() { EditProperties(); }

// ---- mouse ----

void CDesignObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // The page's list gives the selection count; on a bare host it is counted by scanning its
    // controls.
    int selectedCount = 0;
    if (TPageWidget* page = Page())
        selectedCount = int(page->SelectedObjects().size());
    else if (TControlHost* host = Host())
        for (TGraphicControl* c : host->Controls())
            if (auto* o = qobject_cast<CDesignObject*>(c); o && o->Selected)
                ++selectedCount;

    // A Shift press on a selected object only deselects it.
    if (Selected && (shift & ssShift)) {
        SetSelected(false, false);
        return;
    }
    const bool dbl = shift & ssDouble;
    // Only a left single press, under the window's arrow cursor, on an unlocked object starts a
    // drag. With several objects selected, extend keeps the group. The anchors record the four
    // edges in page pixels for resizing.
    if (button == mbLeft && !dbl && ParentCursor() == crArrow && !Locked) {
        if (selectedCount > 1)
            SetSelected(true, true);
        else
            SetSelected(true, shift & ssShift);
        GrabPoint = TPoint(x, y);
        AnchorRight = Left() + Width();
        AnchorLeft = Left();
        AnchorTop = Top();
        AnchorBottom = Top() + Height();
        DragState = HitZone(x, y);
        if (DragState == DragMove)
            Screen->SetScreenCursor(crDrag);
    }
    // Under a creation tool the press goes on to the window in page coordinates, with no sender,
    // so a new object can be started over this one.
    if (m_cursor == CreationToolCursor && !dbl)
        if (TChildFrame* f = Frame())
            f->FormMouseDown(nullptr, button, shift, x + Left(), y + Top());
}

void CDesignObject::MouseMove(TShiftState shift, int x, int y)
{
    TChildFrame* f = Frame();
    // Every move is passed to the window in page coordinates, whether or not a drag is running.
    if (f)
        f->FormMouseMove(nullptr, shift, x + Left(), y + Top());

    if (DragState == DragNone) {
        const int parentCursor = ParentCursor();
        int cursor = parentCursor;
        // Outside a drag the handle cursors show only under the arrow tool on an unlocked object;
        // elsewhere the window's cursor stays.
        if (parentCursor == crArrow && !Locked) {
            const int zone = ZoneCursor(HitZone(x, y));
            if (zone != crDefault)
                cursor = zone;
        }
        SetCursor(cursor);
        return;
    }
    if (DragState == DragMove) {
        DragMoveStep(x, y);
        return;
    }

    // Resizing: the dragged edge follows the pointer, the opposite edge stays at its anchor;
    // past the anchor the object flips to its other side. Never smaller than one handle.
    const int h = std::max(HandleSize, 1);
    int left = Left(), top = Top(), w = Width(), ht = Height();
    const int px = Left() + x, py = Top() + y;
    const TDragZone zone = DragState;
    const bool leftEdge = zone == DragLeft || zone == DragTopLeft || zone == DragBottomLeft;
    const bool rightEdge = zone == DragRight || zone == DragTopRight || zone == DragBottomRight;
    const bool topEdge = zone == DragTop || zone == DragTopLeft || zone == DragTopRight;
    const bool bottomEdge = zone == DragBottom || zone == DragBottomLeft || zone == DragBottomRight;
    // Example of a left-edge drag with AnchorRight 200 and h = 6: pointer at 150 gives left 150,
    // width 50; at 250 the object flips to left 200, width 50; at 198 the width is raised to 6, so
    // left 194.
    if (leftEdge) {
        if (px > AnchorRight) {
            left = AnchorRight;
            w = std::max(px - AnchorRight, h);
        } else {
            w = std::max(AnchorRight - px, h);
            left = AnchorRight - w;
        }
    } else if (rightEdge) {
        // The right and bottom edges test the pointer the other way round, so a pointer exactly on
        // the anchor keeps the object on its normal side.
        if (px >= AnchorLeft) {
            left = AnchorLeft;
            w = std::max(px - AnchorLeft, h);
        } else {
            w = std::max(AnchorLeft - px, h);
            left = AnchorLeft - w;
        }
    }
    if (topEdge) {
        if (py > AnchorBottom) {
            top = AnchorBottom;
            ht = std::max(py - AnchorBottom, h);
        } else {
            ht = std::max(AnchorBottom - py, h);
            top = AnchorBottom - ht;
        }
    } else if (bottomEdge) {
        if (py < AnchorTop) {
            ht = std::max(AnchorTop - py, h);
            top = AnchorTop - ht;
        } else {
            top = AnchorTop;
            ht = std::max(py - AnchorTop, h);
        }
    }
    setGeometry(left, top, w, ht);
    // Set so MouseUp sends ocChanged once for the whole drag.
    Changed = true;
}

void CDesignObject::DragMoveStep(int x, int y)
{
    // x is relative to the object, which has moved since the last event, so dx is the step still
    // needed to bring the grab point back under the pointer. The window moves the rest of the
    // selection by the same dx and dy.
    const int dx = x - GrabPoint.X, dy = y - GrabPoint.Y;
    move(Left() + dx, Top() + dy);
    ObjectNotify(ocMoveSelection, dx, dy);
    Changed = true;
}

void CDesignObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Only the left button ends a drag.
    if (button != mbLeft)
        return;
    const bool dbl = shift & ssDouble;
    if (m_cursor == CreationToolCursor && !dbl)
        if (TChildFrame* f = Frame())
            f->FormMouseUp(nullptr, button, shift, x + Left(), y + Top());
    DragState = DragNone;
    // The release of a double click does not repaint.
    if (!dbl)
        update();
    if (Changed) {
        Changed = false;
        ObjectNotify(ocChanged);
    }
    // Drops the drag cursor set for moving.
    Screen->SetScreenCursor(crDefault);
}

void CDesignObject::DblClick()
{
    // The object whose properties open is the one selected, as when its menu opens: the click
    // before may have added it to a group, or left it unselected under a creation tool.
    SetSelected(true, false);
    EditProperties();
}

// ---- Qt events ----

void CDesignObject::PaintControl(QPainter& painter)
{
    // The canvas holds the painter only for this event; Detach follows Paint.
    Canvas.Attach(&painter);
    Application->Guard([this] { Paint(); });
    Canvas.Detach();
}

void CDesignObject::mousePressEvent(QMouseEvent* event)
{
    Press(event, 0);
}

void CDesignObject::Press(QMouseEvent* event, TShiftState extra)
{
    TMouseButton button;
    // Buttons MouseButtonOf does not know are ignored.
    if (!MouseButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons()) | extra;
    // extra lets a double click add ssDouble to the press.
    Application->Guard([&] { MouseDown(button, shift, p.x(), p.y()); });
}

void CDesignObject::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    Application->Guard([&] { MouseMove(shift, p.x(), p.y()); });
}

void CDesignObject::mouseReleaseEvent(QMouseEvent* event)
{
    TMouseButton button;
    if (!MouseButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    Application->Guard([&] { MouseUp(button, shift, p.x(), p.y()); });
}

void CDesignObject::mouseDoubleClickEvent(QMouseEvent* event)
{
    // As the framework does: the double click first, then a press marked as double.
    QPointer<CDesignObject> self(this);
    if (event->button() == Qt::LeftButton)
        Application->Guard([this] { DblClick(); });
    if (self)
        Press(event, ssDouble);
}

bool CDesignObject::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() does not wait for a choice; the event counts as handled.
    PopupMenu()->popup(event->globalPos());
    return true;
}

void CDesignObject::DrawCornerHandles(TColor color)
{
    // Unlike DrawHandles, no check of Selected or Locked; the caller decides. The brush is
    // restored afterwards.
    const TBrush saved = Canvas.Brush;
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = color;
    const int s = HandleSize, W = Width(), H = Height();
    Canvas.FillRect(TRect(0, 0, s, s));
    Canvas.FillRect(TRect(0, H - s, s, H));
    Canvas.FillRect(TRect(W - s, 0, W, s));
    Canvas.FillRect(TRect(W - s, H - s, W, H));
    Canvas.Brush = saved;
}
