/*
 * The document window of the label editor. A page widget holds the design objects and passes
 * mouse, key and paint events to the frame's Form handlers, while an overlay on top draws the
 * rubber band. The frame sizes itself to the paper's proportions, works out the paper area's
 * centre and half sizes from its client size, paints the paper outline, and keeps objects fixed on
 * the paper across resizes through a cached mapping and paper key. The page keeps a map of its
 * objects to their names, a count of objects per name, and the order in which objects were
 * selected. The constructor places the frame in an MDI area or as a window of its own, then runs
 * FormCreate; m_created holds back resize and activation handling until FormCreate has run.
 */
#include "document/child_frame.h"
#include "document/clipboard.h"

#include "document/main_window_link.h"
#include "document/paper_catalogue.h"
#include "document/paper_translations.h"
#include "document/rounding.h"
#include "interface/file_dialogs.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "lang/builtin_strings.h"
#include "platform/access_keys.h"
#include "platform/application.h"
#include "platform/byte_order.h"
#include "platform/cursors.h"
#include "platform/file_utils.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/registry.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTime>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Results of damaged paper data may be far outside any window; they never overflow an int.
int SafeRound(double v)
{
    // NaN and infinities become 0; anything else is clamped to ±1e8 before rounding, so 3e9 comes
    // out as 100000000 rather than overflowing.
    if (!std::isfinite(v))
        return 0;
    return RoundValue(std::clamp(v, -1.0e8, 1.0e8));
}

// Like SafeRound but truncates toward zero after clamping: 2.7 gives 2 and -2.7 gives -2.
int SafeTrunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -1.0e8, 1.0e8));
}

// A usable ratio of two stored sizes (taken as unsigned 32-bit values): finite and above 0.
bool PaperRatio(int32_t numerator, int32_t denominator, float& r)
{
    // A zero on either side is refused before the division. Because of the unsigned cast, a stored
    // -1 reads as 4294967295 and gives a huge ratio that the finite check still lets through.
    if (numerator == 0 || denominator == 0)
        return false;
    // Example: numerator 1200 and denominator 600 give r = 2.0.
    r = float(uint32_t(numerator)) / float(uint32_t(denominator));
    return std::isfinite(r) && r > 0.0f;
}

// Ratios beyond this make no window of any use; the layout leaves the size alone then.
constexpr float MaxLayoutRatio = 100.0f;

bool LayoutRatio(int32_t numerator, int32_t denominator, float& r)
{
    // Only ratios from 0.01 to 100 pass. A height of 100 over a width of 20000 gives 0.005, which
    // is refused.
    return PaperRatio(numerator, denominator, r) && r <= MaxLayoutRatio && r >= 1.0f / MaxLayoutRatio;
}

} // namespace

// The rubber band, drawn over the page and its objects.
class TChildFrame::TBandOverlay : public QWidget {
public:
    explicit TBandOverlay(TChildFrame* frame) : QWidget(frame), m_frame(frame)
    {
        // Clicks pass through the band to the page below, and with no system background only the
        // band itself is drawn over the page.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing is drawn outside a drag; Refresh repaints this overlay along with the page so
        // the band follows the mouse.
        if (!m_frame->Dragging)
            return;
        QPainter painter(this);
        TCanvas canvas(&painter);
        canvas.Brush.Style = bsClear;
        canvas.Pen.Width = 2;
        canvas.Pen.Mode = pmNotXor;
        canvas.Pen.Color = clBlack;
        // The corners are in frame coordinates; resizeEvent makes the overlay cover the whole
        // frame, so the two coordinate systems agree.
        canvas.Rectangle(m_frame->BandStart.X, m_frame->BandStart.Y, m_frame->BandCurrent.X,
                         m_frame->BandCurrent.Y);
    }

private:
    TChildFrame* m_frame;
};

// ---- free helpers ----

TChildFrame* ChildFrameOf(QWidget* widget)
{
    // The search starts at the widget itself and walks up the parents, returning the nearest frame
    // or null.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* f = qobject_cast<TChildFrame*>(w))
            return f;
    return nullptr;
}

int32_t PaperBaseWidth(const PaperType& paper, int32_t pageMode, int pixelsPerInch)
{
    // Full-page mode measures the whole sheet's width, label mode the single shape's width; the
    // stored size is scaled by the screen factor and by 0.01.
    const int32_t size = pageMode == PageModeFull ? paper.PaperWidth : paper.ShapeWidth;
    return SafeRound(double(size) * double(ScreenFactor(pixelsPerInch)) * 0.01);
}

void NormalizeDragRect(TPoint start, TPoint end, TPoint& origin, TPoint& size)
{
    // Example: start (50,80) and end (10,100) give origin (10,80) and size (40,20).
    origin = TPoint(std::min(start.X, end.X), std::min(start.Y, end.Y));
    size = TPoint(std::abs(start.X - end.X), std::abs(start.Y - end.Y));
}

bool FontSizeFromText(const QString& text, int& size)
{
    const QString t = text.trimmed();
    // Only digits are allowed, so signs and inner spaces fail; capping at nine digits keeps toInt
    // below the int limit before the range check.
    if (t.isEmpty() || t.size() > 9)
        return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int v = t.toInt();
    if (v < MinLabelFontSize || v > MaxLabelFontSize)
        return false;
    size = v;
    return true;
}

bool IsDroppedPictureFile(const QString& path)
{
    static const char* const kExtensions[] = {".PNG", ".GIF", ".PCD", ".PIC", ".BMP",
                                              ".JPG", ".JPEG", ".TGA", ".TIF", ".TIFF"};
    // Only the file name's last dot counts, so a dot in a folder name is ignored and
    // "photo.tar.jpg" yields ".JPG"; a name with no dot is refused.
    const QString name = QFileInfo(path).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot).toUpper();
    for (const char* e : kExtensions)
        if (ext == QLatin1String(e))
            return true;
    return false;
}

// ---- page ----

TPageWidget::TPageWidget(TChildFrame* frame) : TControlHost(frame), m_frame(frame)
{
    setObjectName(QStringLiteral("Page"));
    // Mouse tracking sends moves with no button held to FormMouseMove, and auto-fill paints the
    // palette's Window colour that SetColor sets.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
}

std::vector<CDesignObject*> TPageWidget::Objects() const
{
    std::vector<CDesignObject*> list;
    list.reserve(m_objects.size());
    // Only children that are design objects are listed, in the page's control order.
    for (TGraphicControl* c : Controls())
        if (auto* o = qobject_cast<CDesignObject*>(c))
            list.push_back(o);
    return list;
}

void TPageWidget::ControlAdded(TGraphicControl* control)
{
    // Controls that are not design objects are not recorded.
    if (auto* o = qobject_cast<CDesignObject*>(control))
        ObjectAdded(o);
}

void TPageWidget::ControlRemoved(TGraphicControl* control)
{
    // Every removed control comes through here; ObjectRemoved ignores any that are not in the map.
    ObjectRemoved(control);
}

void TPageWidget::ObjectAdded(CDesignObject* object)
{
    // Objects on another host, or ones already recorded, are skipped, so a name's count never
    // rises twice for one object. Two objects named Label1 give m_names["Label1"] == 2.
    if (object->Host() != this || !m_objects.try_emplace(object, object->objectName()).second)
        return;
    ++m_names[object->objectName()];
    // An object that is already selected when it arrives joins the selection.
    if (object->Selected)
        ObjectSelected(object);
}

void TPageWidget::ObjectRemoved(const QObject* object)
{
    const auto it = m_objects.find(object);
    if (it == m_objects.end())
        return;
    // The name's count drops, and the key is removed at zero, so m_names holds only names in use.
    if (--m_names[it->second] <= 0)
        m_names.remove(it->second);
    m_objects.erase(it);
    // Only the set forgets the object; its stale entry in m_selected stays until SelectedObjects
    // prunes it.
    m_selectedSet.erase(object);
}

void TPageWidget::ObjectRenamed(CDesignObject* object)
{
    const auto it = m_objects.find(object);
    // Unknown objects and unchanged names leave the counts alone.
    if (it == m_objects.end() || it->second == object->objectName())
        return;
    if (--m_names[it->second] <= 0)
        m_names.remove(it->second);
    it->second = object->objectName();
    ++m_names[it->second];
}

void TPageWidget::ObjectSelected(CDesignObject* object)
{
    // The set keeps each object once, and the vector keeps the order of selection.
    if (IsObject(object) && m_selectedSet.insert(object).second)
        m_selected.push_back(object);
}

std::vector<CDesignObject*> TPageWidget::SelectedObjects()
{
    // Entries of objects that went are no longer in the set; an object made since at the same
    // address may stand there twice.
    std::vector<CDesignObject*> selected;
    std::unordered_set<const void*> seen;
    // An entry is kept only if it is still in the set, has not been seen yet and is still
    // Selected. Example: [A,B,A] with B removed gives [A].
    for (CDesignObject* o : m_selected)
        if (m_selectedSet.count(o) && seen.insert(o).second && o->Selected)
            selected.push_back(o);
    // The vector and the set are rebuilt from the pruned list, so stale pointers do not build up.
    m_selected = selected;
    m_selectedSet.clear();
    m_selectedSet.insert(selected.begin(), selected.end());
    return selected;
}

void TPageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The shared canvas draws with this painter only while FormPaint runs, and is detached right
    // after.
    m_frame->Canvas.Attach(&painter);
    Application->Guard([this] { m_frame->FormPaint(this); });
    m_frame->Canvas.Detach();
}

void TPageWidget::mousePressEvent(QMouseEvent* event)
{
    TMouseButton button;
    // Buttons that MouseButtonOf cannot map are ignored.
    if (!MouseButtonOf(event->button(), button))
        return;
    // A left press is remembered so that the release can raise FormClick.
    if (button == mbLeft)
        m_clicked = true;
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    Application->Guard([&] { m_frame->FormMouseDown(this, button, shift, p.x(), p.y()); });
}

void TPageWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    TMouseButton button;
    if (!MouseButtonOf(event->button(), button))
        return;
    if (button == mbLeft)
        m_clicked = true;
    const QPoint p = event->position().toPoint();
    // A double click reaches FormMouseDown as one more press, with ssDouble added to the shift
    // state.
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons()) | ssDouble;
    Application->Guard([&] { m_frame->FormMouseDown(this, button, shift, p.x(), p.y()); });
}

void TPageWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    Application->Guard([&] { m_frame->FormMouseMove(this, shift, p.x(), p.y()); });
}

void TPageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    TMouseButton button;
    if (!MouseButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    // The QPointer turns null if FormClick destroys the frame, and MouseUp is then skipped.
    QPointer<TChildFrame> frame(m_frame);
    // As the framework does: a left press and release on the page is a click, before the
    // release itself.
    if (button == mbLeft && m_clicked) {
        m_clicked = false;
        // It counts as a click only when the release lands inside the page.
        if (rect().contains(p))
            Application->Guard([&] { m_frame->FormClick(this); });
        if (!frame)
            return;
    }
    Application->Guard([&] { m_frame->FormMouseUp(this, button, shift, p.x(), p.y()); });
}

void TPageWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape is passed as 27 and other Qt key codes as they are. FormKeyDown can set key to 0 to
    // mark the key handled; otherwise the base class passes the event on.
    int key = event->key() == Qt::Key_Escape ? 27 : event->key();
    const TShiftState shift = ShiftStateOf(event->modifiers(), Qt::NoButton);
    Application->Guard([&] { m_frame->FormKeyDown(this, key, shift); });
    if (key == 0)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TPageWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The Paste item's state is refreshed from the clipboard just before the menu opens.
    m_frame->UpdatePasteItem();
    m_frame->PopupMenu1->popup(event->globalPos());
}

// ---- window ----

TChildFrame::TChildFrame(QWidget* owner, QMdiArea* mdiArea)
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("ChildFrame"));
    // A close that is accepted deletes the frame.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    // With no owner given, the main window from the link is used.
    MainWindowHandle = owner ? owner : MainWindowLink()->MainWindow();
    Page = new TPageWidget(this);
    m_band = new TBandOverlay(this);
    // Focus given to the frame goes to the page, which receives the key events.
    setFocusProxy(Page);
    BuildPopupMenu();
    // This is the starting size; LayoutPaperArea later sets the client size from the paper.
    resize(472, 399);

    // Inside the main window its own F1 serves; a second one there would make the key ambiguous.
    if (!mdiArea) {
        auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
        help->setContext(Qt::WidgetWithChildrenShortcut);
        connect(help, &QShortcut::activated, this,
                [] { Application->Guard([] { MainWindowLink()->FormHelp(); }); });
    }

    if (mdiArea) {
        // Inside an MDI area the frame is wrapped in a sub-window, which becomes its parent widget
        // and is what SubWindow returns.
        QMdiSubWindow* sub = mdiArea->addSubWindow(this);
        // Its menu speaks Qt's translation, whose keys may meet.
        GiveOwnAccessKeys(sub->systemMenu());
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
            // The tracked state is what FormDestroy writes to the registry.
            m_windowState = now & Qt::WindowMinimized ? wsMinimized
                            : now & Qt::WindowMaximized ? wsMaximized : wsNormal;
        });
        connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
            // Activation is handled only once construction is done, and only for this frame's own
            // sub-window.
            if (w && w == SubWindow() && m_created)
                Application->Guard([this] { FormActivate(this); });
        });
        sub->resize(sub->sizeHint());
    } else if (owner) {
        // Owned by the main window but not placed in it: a window of its own.
        setParent(owner, Qt::Window);
    }
    // FormCreate runs after placement so that FrameExtent sees the sub-window's margins.
    FormCreate();
    m_created = true;
}

TChildFrame::~TChildFrame()
{
    // A frame that is its own window reads its state now; inside an MDI area the signal above has
    // kept m_windowState up to date.
    if (isWindow())
        m_windowState = WindowState();
    // m_destroyed is set inside FormDestroy, so the state is saved only once.
    if (!m_destroyed)
        FormDestroy(this);
    // The objects go before the paper they draw on.
    Page->DeleteControls();
}

void TChildFrame::BuildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PaperPropertiesItem = PopupMenu1->addAction(QStringLiteral("Paper P&roperties"));
    PaperPropertiesItem->setObjectName(QStringLiteral("PaperPropertiesItem"));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    PasteItem = PopupMenu1->addAction(QStringLiteral("&Paste"));
    PasteItem->setObjectName(QStringLiteral("PasteItem"));
    // Paste stays disabled until UpdatePasteItem finds something on the clipboard to paste.
    PasteItem->setEnabled(false);
    SelectAllItem = PopupMenu1->addAction(QStringLiteral("Select &All"));
    SelectAllItem->setObjectName(QStringLiteral("SelectAllItem"));
    // Shown in the menu; the main window's commands answer the keys.
    PasteItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    PasteItem->setShortcutContext(Qt::WidgetShortcut);
    SelectAllItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    SelectAllItem->setShortcutContext(Qt::WidgetShortcut);
    PasteItem->setIcon(MainWindowLink()->ImageListIcon(5));
    connect(PaperPropertiesItem, &QAction::triggered, this,
            [this] { Application->Guard([this] { PaperPropertiesItemClick(); }); });
    connect(PasteItem, &QAction::triggered, this, [this] { Application->Guard([this] { PasteItemClick(); }); });
    connect(SelectAllItem, &QAction::triggered, this, [this] { Application->Guard([this] { SelectAllItemClick(); }); });
}

void TChildFrame::UpdatePasteItem()
{
    // The item is enabled only when ClipboardOffersPaste accepts the clipboard's current data.
    PasteItem->setEnabled(ClipboardOffersPaste(QGuiApplication::clipboard()->mimeData()));
}

int TChildFrame::ClientWidth() const { return width(); }
int TChildFrame::ClientHeight() const { return height(); }

QMdiSubWindow* TChildFrame::SubWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

bool TChildFrame::IsActiveDocument() const
{
    QMdiSubWindow* sub = SubWindow();
    // A frame outside any area, or in none, counts as the active document.
    if (!sub || !sub->mdiArea())
        return true;
    return sub->mdiArea()->currentSubWindow() == sub;
}

QWidget* TChildFrame::WindowWidget() const
{
    if (QMdiSubWindow* sub = SubWindow())
        return sub;
    return const_cast<TChildFrame*>(this);
}

QSize TChildFrame::FrameExtent() const
{
    QMdiSubWindow* sub = SubWindow();
    if (!sub)
        return QSize(0, 0);
    // The sub-window's title bar and borders are its contents margins; its layout places the
    // widget inside them only once it is shown.
    QMargins m = sub->contentsMargins();
    if (sub->layout())
        m += sub->layout()->contentsMargins();
    // Each sum is clamped at zero, so the extent is never negative.
    return QSize(std::max(m.left() + m.right(), 0), std::max(m.top() + m.bottom(), 0));
}

void TChildFrame::SetClientSize(int w, int h)
{
    if (QMdiSubWindow* sub = SubWindow()) {
        const QSize extent = FrameExtent();
        // The sub-window is made larger by the frame extent so the client gets w×h; with a
        // 16-pixel extent, w = 400 makes the sub-window 416 wide.
        sub->resize(w + extent.width(), h + extent.height());
    }
    resize(w, h);
}

int TChildFrame::WindowState() const
{
    return WindowStateOf(WindowWidget());
}

void TChildFrame::SetWindowState(int state)
{
    QWidget* w = WindowWidget();
    const Qt::WindowStates now = w->windowState();
    Qt::WindowStates wanted = now & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == wsMinimized)
        wanted |= Qt::WindowMinimized;
    else if (state == wsMaximized)
        wanted |= Qt::WindowMaximized;
    // Setting the state a window already has (or dropping its active flag) makes the area
    // lay a sub-window out again at its smallest size.
    if (wanted != now)
        w->setWindowState(wanted);
    // Any state other than minimised or maximised is recorded as normal.
    m_windowState = state == wsMinimized || state == wsMaximized ? state : wsNormal;
}

QString TChildFrame::Caption() const
{
    return windowTitle();
}

void TChildFrame::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    // Inside an area the visible title is the sub-window's, so both titles are set.
    if (QMdiSubWindow* sub = SubWindow())
        sub->setWindowTitle(caption);
}

void TChildFrame::SetColor(TColor color)
{
    // The colour is kept and also set as the page palette's Window colour, which auto-fill paints.
    m_color = color;
    QPalette pal = Page->palette();
    pal.setColor(QPalette::Window, ColorToQColor(color));
    Page->setPalette(pal);
    Page->update();
}

void TChildFrame::SetCursor(int cursor)
{
    // Setting the same cursor again does nothing; crDefault drops the page's own cursor.
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    if (cursor == crDefault)
        Page->UnsetOwnCursor();
    else
        Page->SetOwnCursor(Screen->Cursor(cursor));
}

void TChildFrame::Refresh()
{
    Page->update();
    m_band->update();
}

std::vector<CDesignObject*> TChildFrame::Objects() const
{
    return Page->Objects();
}

int TChildFrame::ObjectCount() const
{
    return Page->ObjectCount();
}

TObjectMenu* TChildFrame::ObjectPopupMenu(bool make)
{
    // The menu is created only when asked to, so without make this may return null.
    if (!m_objectMenu && make)
        m_objectMenu = new TObjectMenu(this);
    return m_objectMenu;
}

// ---- creation and layout ----

void TChildFrame::FormCreate()
{
    TMainWindowLink* link = MainWindowLink();
    SaveDialog = std::make_unique<TSaveDialogEx>(this);
    // Saving over an existing file asks first.
    SaveDialog->Options |= ofOverwritePrompt;
    if (!MainWindowHandle)
        MainWindowHandle = link->MainWindow();

    Paper = std::make_unique<PaperType>();
    // The page mode and the paper id come from the main window link's next values.
    PageMode = link->NextFullPageMode() ? PageModeFull : PageModeLabel;
    TGUID id = link->NextPaperID();

    BaseWidth = 0;
    Tool = ToolArrow;
    SetToolCursor(crArrow);
    ToolCursor = crDefault;

    CoreColor = clWhite;
    OutlineColor = clSilver;
    SetColor(CoreColor);
    Dragging = false;
    Modified = false;

    // When the catalogue has a paper for the id, or a first one, it is copied and its id is
    // adopted; otherwise the new paper keeps the id.
    if (const PaperType* source = PaperOrFirst(id)) {
        CopyPaperType(source, Paper.get());
        id = source->ID;
    }
    Paper->ID = id;

    MaskBitmap = std::make_unique<TBitmap>();
    // Order matters: the window is sized to the paper first, then LoadPaperMask ends in
    // UpdatePaperArea, which sets the centre and halves for the new client size.
    LayoutPaperArea();
    LoadPaperMask();

    BaseWidth = PaperBaseWidth(*Paper, PageMode, Screen->PixelsPerInch);

    // The first layout's half-height becomes the reference, so later resizes rescale the objects
    // from it.
    PreviousHalfHeight = HalfHeight;
    LoadCaptions();
    // resizeEvent does not run FormResize until m_created is set, so it is called here once by
    // hand.
    FormResize(this);

    setAcceptDrops(true);
    SetHint(LoadLangStr(ReadyHintString));
    FormActivate(this);
    UpdatePasteItem();
}

void TChildFrame::ApplyMinTrackSize()
{
    const QSize extent = FrameExtent();
    // MinTrackSize includes the frame, so the client's minimum is that less the frame extent, and
    // never below 0.
    setMinimumSize(std::max(MinTrackSize.X - extent.width(), 0), std::max(MinTrackSize.Y - extent.height(), 0));
}

void TChildFrame::LayoutPaperArea()
{
    const QSize extent = FrameExtent();
    const int frameW = extent.width(), frameH = extent.height();
    bool known = false;
    int clientW = 0, clientH = 0;
    float r = 0.0f;
    if (PageMode == PageModeLabel) {
        // A disc label gets a 400×400 client, with a minimum 300×300 plus the frame.
        if (Paper->ShapeStyle == ShapeCircle) {
            MinTrackSize = TPoint(frameW + 300, frameH + 300);
            clientW = 400;
            clientH = 400;
            known = true;
        } else if (Paper->ShapeStyle == ShapeRectangle && LayoutRatio(Paper->ShapeHeight, Paper->ShapeWidth, r)) {
            MinTrackSize = TPoint(frameW + 400, frameH + SafeRound(400.0f * r));
            clientW = 400;
            clientH = SafeRound(400.0f * r);
            known = true;
        }
    } else if (PageMode == PageModeFull && LayoutRatio(Paper->PaperLength, Paper->PaperWidth, r)) {
        MinTrackSize = TPoint(frameW + 320, frameH + SafeRound(320.0f * r));
        clientW = 400;
        clientH = SafeRound(400.0f * r);
        known = true;
    }
    // Unknown shapes, or a ratio out of range, leave both the size and the minimum as they were.
    if (!known)
        return;
    WMGetMinMaxInfo();
    // Only a normal window is resized; a minimised or maximised one keeps its size.
    if (WindowState() == wsNormal)
        SetClientSize(clientW, clientH);
}

bool PaperAreaHalves(const PaperType& paper, int32_t pageMode, int clientWidth, int clientHeight,
                     int32_t& halfWidth, int32_t& halfHeight)
{
    const int CW = clientWidth, CH = clientHeight;
    if (pageMode == PageModeLabel && paper.ShapeStyle == ShapeCircle) {
        // A circle's radius is 47.5% of the smaller client side, so a 400×300 client gives 142.5
        // passed to RoundValue.
        halfWidth = halfHeight = CH > CW ? RoundValue(CW * 0.475) : RoundValue(CH * 0.475);
        return true;
    }
    float r = 0.0f;
    bool fit = false;
    // Unlike LayoutRatio, r here is width over height.
    if (pageMode == PageModeLabel && paper.ShapeStyle == ShapeRectangle)
        fit = PaperRatio(paper.ShapeWidth, paper.ShapeHeight, r);
    else if (pageMode == PageModeFull)
        fit = PaperRatio(paper.PaperWidth, paper.PaperLength, r);
    // With no usable ratio the halves are left untouched and false is returned.
    if (!fit)
        return false;
    const int w = RoundValue(CW * 0.475), h = RoundValue(CH * 0.475);
    // The box is 47.5% of each side, cut to the paper's shape. Example: CW 400, CH 200, r 5 gives
    // w 190, h 95 and t 475, so the halves are 190 by 38.
    if (CW > CH) {
        const int t = SafeRound(h * r);
        if (w < t) {
            halfWidth = w;
            halfHeight = SafeRound(w / r);
        } else {
            halfWidth = t;
            halfHeight = h;
        }
    } else {
        // Example: CW 200, CH 400, r 0.5 gives w 95, h 190 and t 190, which is not above h, so the
        // halves are 95 by 190.
        const int t = SafeRound(w / r);
        if (t > h) {
            halfHeight = h;
            halfWidth = SafeRound(h * r);
        } else {
            halfWidth = w;
            halfHeight = t;
        }
    }
    return true;
}

TSize PaperAreaSize(const PaperType& paper, int32_t pageMode)
{
    if (pageMode == PageModeFull)
        return {paper.PaperWidth, paper.PaperLength};
    // A disc label's area is square, as wide as the label.
    return {paper.ShapeWidth, paper.ShapeStyle == ShapeCircle ? paper.ShapeWidth : paper.ShapeHeight};
}

void TChildFrame::UpdatePaperArea()
{
    const int CW = ClientWidth(), CH = ClientHeight();
    PaperCentre = TPoint(RoundValue(CW * 0.5), RoundValue(CH * 0.5));
    // The result is ignored, so with no usable ratio the halves from before stay.
    PaperAreaHalves(*Paper, PageMode, CW, CH, HalfWidth, HalfHeight);
}

namespace {

// What the scale of the window's paper follows besides the window's size.
std::array<int64_t, 8> ObjectPaperKey(const TChildFrame& f)
{
    // FormResize compares this key with m_objectPaper to tell whether the paper itself changed.
    const PaperType& p = *f.Paper;
    return {f.PageMode,   p.ShapeStyle,  p.ShapeWidth, p.ShapeHeight,
            p.PaperWidth, p.PaperLength, f.BaseWidth,  Screen->PixelsPerInch};
}

} // namespace

float TChildFrame::ObjectZoom() const
{
    // Example: HalfWidth 200 and BaseWidth 400 give 1.0. With no base width, the Zoom percentage
    // divided by 100 is used instead.
    if (BaseWidth > 0)
        return float(HalfWidth) * 2.0f / float(BaseWidth);
    return float(Zoom) * 0.01f;
}

TPaperMapping TChildFrame::PaperMapping() const
{
    TPaperMapping m;
    // A default mapping comes back when any of these sizes is zero or negative.
    if (BaseWidth <= 0 || HalfWidth <= 0 || HalfHeight <= 0 || Screen->PixelsPerInch <= 0)
        return m;
    // The objects' zoom, in tenths of a millimetre as the property dialogs show them.
    return PaperMappingAt(double(ObjectZoom()));
}

double TChildFrame::PaperBoxWidth() const
{
    const TPaperMapping at100 = PaperMappingAt(1.0);
    // This is the paper's base width at zoom 1, in tenths of a millimetre; it is 0 when there is
    // no base width or no valid mapping.
    return BaseWidth > 0 && at100.Valid() ? at100.TenthsLength(BaseWidth) : 0.0;
}

TPaperMapping TChildFrame::PaperMappingAt(double zoom) const
{
    TPaperMapping m;
    // Pixels per inch, times 0.03937 inches per millimetre, times the zoom, times 0.1 gives pixels
    // per tenth of a millimetre: 96 dpi at zoom 1 gives about 0.378.
    m.Scale = Screen->PixelsPerInch * 0.03937007874015748 * zoom * 0.1;
    // The origin is the paper area's top-left corner: a client 500 wide with HalfWidth 200 gives
    // 50.
    m.OriginX = RoundCoordinate((ClientWidth() - 2.0 * HalfWidth) * 0.5);
    m.OriginY = RoundCoordinate((ClientHeight() - 2.0 * HalfHeight) * 0.5);
    return m;
}

void TChildFrame::FormResize(QObject*)
{
    // A window shrunk to nothing (or with no paper area) says nothing about the paper: the
    // objects keep their place until a real size comes back.
    if (ClientWidth() <= 0 || ClientHeight() <= 0)
        return;
    // On the same paper the objects keep their places on the paper, whatever the zoom went
    // through: rescaling their pixels at each step would move them by the rounding.
    const std::array<int64_t, 8> paperKey = ObjectPaperKey(*this);
    // It counts as the same paper only when an earlier mapping exists and the key is unchanged.
    const bool samePaper = m_objectMapping.Valid() && paperKey == m_objectPaper;
    // A zero reference means there is no earlier layout to rescale from.
    if (PreviousHalfHeight != 0) {
        // Reloading the mask ends in UpdatePaperArea, so PaperCentre and HalfHeight now follow the
        // current client size.
        LoadPaperMask();
        if (HalfHeight <= 0)
            return;
        // Rescale when the centre or the half-height moved; a new paper type in an unchanged
        // window changes only the half-height.
        if (!samePaper && (PaperCentre != PreviousCentre || HalfHeight != PreviousHalfHeight)) {
            const bool scale = PreviousHalfHeight != HalfHeight;
            // Example: HalfHeight going from 100 to 150 gives k = 1.5, so an object 40 pixels left
            // of the old centre ends 60 left of the new one, and its size grows by half.
            const float k = scale ? float(HalfHeight) / float(PreviousHalfHeight) : 1.0f;
            for (CDesignObject* o : Objects()) {
                const float dx = float(PreviousCentre.X - o->Left());
                const float dy = float(PreviousCentre.Y - o->Top());
                if (scale) {
                    // The objects keep the zoom before this resize until it is known below.
                    o->SetBounds(SafeRound(PaperCentre.X - dx * k), SafeRound(PaperCentre.Y - dy * k),
                                 SafeRound(o->Width() * k), SafeRound(o->Height() * k));
                    AdjustLabelToText(o);
                } else {
                    // With the half-height unchanged, objects only shift by the centre's move,
                    // with their offsets truncated.
                    o->move(PaperCentre.X - SafeTrunc(dx), PaperCentre.Y - SafeTrunc(dy));
                }
            }
        }
        PreviousCentre = PaperCentre;
        PreviousHalfHeight = HalfHeight;
    }
    float r = 0.0f;
    // Example: ShapeWidth 1200 and CoreWidth 400 give r = 3, so HalfWidth 150 gives a core radius
    // of 50.
    if (Paper->CoreWidth != 0 && PaperRatio(Paper->ShapeWidth, Paper->CoreWidth, r))
        CoreRadius = SafeRound(HalfWidth / r);
    else
        CoreRadius = 0;
    const int32_t divisor = PageMode == PageModeFull ? Paper->PaperWidth : Paper->ShapeWidth;
    // PaperScale is pixels per stored unit; a zero width keeps the old scale.
    if (divisor != 0)
        PaperScale = float(HalfWidth) * 2.0f / float(divisor);
    if (BaseWidth > 0) {
        const float z = ObjectZoom();
        for (CDesignObject* o : Objects())
            o->Zoom = z;
        // A zoom of 1.25 is stored as 125.
        Zoom = SafeRound(z * 100.0f);
        // Tiling resizes every window: the status bar speaks of the active one only.
        if (IsActiveDocument())
            MainWindowLink()->SetStatusPanel(1, QString::number(Zoom) + QLatin1Char('%'));
    }
    const TPaperMapping mapping = PaperMapping();
    if (mapping != m_objectMapping || paperKey != m_objectPaper) {
        for (CDesignObject* o : Objects()) {
            // On the same paper each object goes back to its place in paper units, taking a box
            // from the old mapping first if it has none; on new paper, boxes are recorded from the
            // new mapping.
            if (samePaper && mapping.Valid()) {
                if (!o->HasPaperBox())
                    o->TakePaperBox(m_objectMapping);
                o->PlaceOnPaper(mapping);
            } else {
                o->TakePaperBox(mapping);
            }
        }
        // The mapping and paper key are cached so that the next resize can tell what changed.
        m_objectMapping = mapping;
        m_objectPaper = paperKey;
    }
    // Labels are fitted to their text again after the zoom change.
    for (CDesignObject* o : Objects())
        AdjustLabelToText(o);
    Refresh();
}

void TChildFrame::resizeEvent(QResizeEvent*)
{
    // The page and the band overlay both fill the frame, and raising the overlay keeps the band
    // above the page.
    Page->setGeometry(rect());
    m_band->setGeometry(rect());
    m_band->raise();
    // m_inResize keeps a resize that happens while FormResize runs from starting it again.
    if (m_created && !m_inResize) {
        m_inResize = true;
        Application->Guard([this] { FormResize(this); });
        m_inResize = false;
    }
}

// ---- painting ----

void TChildFrame::FormPaint(QObject*)
{
    // The pen and brush are saved here and restored at the end, so painting after this sees them
    // as they were.
    const TColor penColor = Canvas.Pen.Color;
    const TBrushStyle brushStyle = Canvas.Brush.Style;
    const int penWidth = Canvas.Pen.Width;
    Canvas.Brush.Style = bsClear;
    Canvas.Pen.Color = OutlineColor;
    Canvas.Pen.Width = 1;
    if (PageMode == PageModeLabel)
        PaintLabelMode();
    else if (PageMode == PageModeFull)
        PaintFullPageMode();
    Canvas.Pen.Color = penColor;
    Canvas.Brush.Style = brushStyle;
    Canvas.Pen.Width = penWidth;
}

void TChildFrame::PaintLabelMode()
{
    const int L = PaperCentre.X - HalfWidth, T = PaperCentre.Y - HalfHeight;
    const int R = PaperCentre.X + HalfWidth, B = PaperCentre.Y + HalfHeight;
    // A mask picture, stretched over the paper area, takes the place of the drawn outline.
    if (Paper->HasShapeMask) {
        Canvas.StretchDraw(TRect(L, T, R, B), MaskBitmap.get());
        return;
    }
    const int cx = PaperCentre.X, cy = PaperCentre.Y;
    if (Paper->ShapeStyle == ShapeCircle || Paper->ShapeStyle == ShapeRectangle) {
        if (Paper->ShapeStyle == ShapeCircle)
            Canvas.Ellipse(L, T, R, B);
        else
            Canvas.Rectangle(L, T, R, B);
        // The core hole is drawn only for a non-zero radius.
        if (CoreRadius != 0)
            Canvas.Ellipse(cx - CoreRadius, cy - CoreRadius, cx + CoreRadius, cy + CoreRadius);
    }
    for (const PaperExtraLine& line : Paper->ExtraLines) {
        // Extra lines are in stored units, scaled by PaperScale and measured from the paper's
        // top-left.
        Canvas.MoveTo(SafeRound(line.XFrom * PaperScale) + L, SafeRound(line.YFrom * PaperScale) + T);
        Canvas.LineTo(SafeRound(line.XTo * PaperScale) + L, SafeRound(line.YTo * PaperScale) + T);
    }
}

void TChildFrame::PaintFullPageMode()
{
    const int L = PaperCentre.X - HalfWidth, T = PaperCentre.Y - HalfHeight;
    const int R = PaperCentre.X + HalfWidth, B = PaperCentre.Y + HalfHeight;
    // A zero width would make the scale s divide by zero.
    if (Paper->PaperWidth == 0)
        return;
    // The margins use integer halving: a client 501 wide with HalfWidth 200 gives 50.
    const int mX = (ClientWidth() - 2 * HalfWidth) / 2;
    const int mY = (ClientHeight() - 2 * HalfHeight) / 2;
    const float s = float(HalfWidth) * 2.0f / float(Paper->PaperWidth);
    // The lambda adds a margin to a scaled value and truncates the sum through SafeTrunc.
    auto at = [&](int margin, double v) { return SafeTrunc(margin + v); };
    Canvas.Rectangle(L, T, R, B);
    const double sw = double(Paper->ShapeWidth) * s, sh = double(Paper->ShapeHeight) * s;
    const double core = double(Paper->CoreWidth) * s;
    for (const PaperShape& shape : Paper->Shapes) {
        const double x = double(shape.X) * s, y = double(shape.Y) * s;
        // Every shape on the sheet shares ShapeWidth and ShapeHeight; only its position comes from
        // the shape.
        const TRect box(at(mX, x), at(mY, y), at(mX, double(shape.X + Paper->ShapeWidth) * s),
                        at(mY, double(shape.Y + Paper->ShapeHeight) * s));
        if (Paper->HasShapeMask) {
            Canvas.StretchDraw(box, MaskBitmap.get());
        } else if (Paper->ShapeStyle == ShapeCircle) {
            Canvas.Ellipse(box);
            // The core is centred in the shape's box, with diameter CoreWidth.
            Canvas.Ellipse(at(mX, x + (sw - core) * 0.5), at(mY, y + (sh - core) * 0.5),
                           at(mX, x + (sw + core) * 0.5), at(mY, y + (sh + core) * 0.5));
        } else if (Paper->ShapeStyle == ShapeRectangle) {
            Canvas.Rectangle(box);
        }
        // The extra lines are repeated on each shape, offset by the shape's position.
        for (const PaperExtraLine& line : Paper->ExtraLines) {
            Canvas.MoveTo(at(mX, double(shape.X + line.XFrom) * s), at(mY, double(shape.Y + line.YFrom) * s));
            Canvas.LineTo(at(mX, double(shape.X + line.XTo) * s), at(mY, double(shape.Y + line.YTo) * s));
        }
    }
    // Other shapes each carry their own size, style and core width.
    for (const PaperOtherShape& o : Paper->OtherShapes) {
        const double x = double(o.X) * s, y = double(o.Y) * s;
        const TRect box(at(mX, x), at(mY, y), at(mX, double(o.X + o.Width) * s), at(mY, double(o.Y + o.Height) * s));
        if (o.Style == ShapeCircle) {
            Canvas.Ellipse(box);
            const double w = double(o.Width) * s, h = double(o.Height) * s, c = double(o.CoreWidth) * s;
            Canvas.Ellipse(at(mX, x + (w - c) * 0.5), at(mY, y + (h - c) * 0.5), at(mX, x + (w + c) * 0.5),
                           at(mY, y + (h + c) * 0.5));
        } else if (o.Style == ShapeRectangle) {
            Canvas.Rectangle(box);
        }
    }
}

// ---- activation, destruction, cursor ----

void TChildFrame::FormActivate(QObject*)
{
    TMainWindowLink* link = MainWindowLink();
    if (Tool != ToolBarCode)
        link->SetToolButtonDown(Tool);
    // Sending the flag again makes the main window's Save follow the document that has just become
    // active.
    SetModified(Modified);
    link->SetStatusPanel(2, Paper ? Paper->Name : QString());
    link->SetStatusPanel(1, QString::number(Zoom) + QLatin1Char('%'));
}

void TChildFrame::FormDestroy(QObject*)
{
    m_destroyed = true;
    TRegIniFile reg(ProductKey());
    // The window state is written under the product's registry key when the frame goes.
    reg.WriteInteger(BasicInfo(), QStringLiteral("ChildWindowState"), m_windowState);
}

void TChildFrame::SetToolCursor(int cursor)
{
    ToolCursor = int16_t(cursor);
}

void TChildFrame::SelectAll()
{
    for (CDesignObject* o : Objects()) {
        o->SetSelected(true, true);
        o->update();
    }
    Refresh();
}

void TChildFrame::SelectAllItemClick()
{
    SelectAll();
}

void TChildFrame::FormClick(QObject*)
{
    const std::vector<CDesignObject*> objects = Objects();
    // Objects are walked from last to first, and each selected one is deselected.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if ((*it)->Selected)
            (*it)->SetSelected(false, false);
}

// ---- messages ----

bool TChildFrame::Dispatch(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case WM_COPYDATA:
        // A null lParam is skipped, but the message still counts as handled.
        if (lParam)
            WMCopyData(wParam, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return true;
    case WM_RELABEL:
        RefreshLanguage();
        return true;
    default:
        return false;
    }
}

void TChildFrame::WMGetMinMaxInfo()
{
    ApplyMinTrackSize();
}

void TChildFrame::WMCopyData(uintptr_t wParam, const COPYDATASTRUCT& data)
{
    // Blocks with no data, or shorter than a command block, are ignored.
    if (!data.lpData || data.cbData < uint32_t(ObjectCommandBlockSize))
        return;
    const char* block = static_cast<const char*>(data.lpData);
    // The name field is read up to its first NUL or ObjectNameFieldSize bytes, whichever comes
    // first.
    const QByteArray name(block, int(qstrnlen(block, ObjectNameFieldSize)));
    auto fieldName = [](const QString& objectName) {
        // An object's name is put into the same field form and cut at the NUL, so it compares like
        // the sender's field.
        const QByteArray f = ObjectNameField(objectName);
        return QByteArray(f.constData(), int(qstrnlen(f.constData(), size_t(f.size()))));
    };
    // The sender itself when it says who it is, else the first object of that name.
    CDesignObject* sender =
        Page->IsObject(reinterpret_cast<const void*>(wParam)) ? reinterpret_cast<CDesignObject*>(wParam) : nullptr;
    auto isSender = [&](CDesignObject* o) {
        return sender ? o == sender : fieldName(o->objectName()) == name;
    };

    switch (data.dwData) {
    case ocSelectAlone:
        Refresh();
        // Every selected object except the sender is deselected.
        for (CDesignObject* o : Page->SelectedObjects())
            if (!isSender(o))
                o->SetSelected(false, false);
        break;
    case ocMaxSize:
        // With a known sender only that object is changed; otherwise it is the first object with a
        // matching name, and the loop stops there.
        for (CDesignObject* o : sender ? std::vector<CDesignObject*>{sender} : Objects()) {
            if (!isSender(o))
                continue;
            // The object takes the paper area's full box, centred: halves of 190 and 95 give
            // 380×190 with its left at the centre's x minus 190.
            o->SetSize(2 * HalfWidth, 2 * HalfHeight);
            o->move(PaperCentre.X - o->Width() / 2, PaperCentre.Y - o->Height() / 2);
            break;
        }
        SetModified(true);
        break;
    case ocCut:
        CutSelection();
        SetModified(true);
        break;
    case ocCopy:
        // Copying changes nothing in the document.
        CopySelection();
        break;
    case ocDelete:
        DeleteSelected();
        SetModified(true);
        break;
    case ocMoveSelection: {
        if (data.cbData < uint32_t(ObjectMoveBlockSize))
            break;
        // The two offsets are signed little-endian 32-bit values that follow the name field; the
        // sender is left out of the move.
        const int dx = int32_t(ReadLE32(block + ObjectNameFieldSize));
        const int dy = int32_t(ReadLE32(block + ObjectNameFieldSize + 4));
        for (CDesignObject* o : Page->SelectedObjects())
            if (!isSender(o))
                o->move(o->Left() + dx, o->Top() + dy);
        SetModified(true);
        break;
    }
    case ocChanged:
        SetModified(true);
        break;
    default:
        break;
    }
}

bool TChildFrame::event(QEvent* e)
{
    // Message events stop here and never reach QWidget::event.
    if (const TMessageEvent* m = AsMessageEvent(e)) {
        Application->Guard([&] { Dispatch(m->Msg, m->WParam, m->LParam); });
        return true;
    }
    return QWidget::event(e);
}

// ---- closing ----

void TChildFrame::closeEvent(QCloseEvent* e)
{
    bool canClose = true;
    // Either FormCloseQuery or FormClose can keep the window open; an accepted close deletes the
    // frame.
    Application->Guard([&] { FormCloseQuery(this, canClose); });
    if (!canClose) {
        e->ignore();
        return;
    }
    bool freeWindow = true;
    Application->Guard([&] { FormClose(this, freeWindow); });
    if (!freeWindow) {
        e->ignore();
        return;
    }
    e->accept();
}

// ---- drops ----

void TChildFrame::dragEnterEvent(QDragEnterEvent* e)
{
    // Entering is handled the same way as moving.
    dragMoveEvent(e);
}

void TChildFrame::dragMoveEvent(QDragMoveEvent* e)
{
    // Any drag carrying URLs is accepted at any point; non-local URLs are left out at the drop.
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return;
    }
    bool accept = false;
    const QPoint p = e->position().toPoint();
    Application->Guard([&] { FormDragOver(e->source(), e->mimeData(), p.x(), p.y(), accept); });
    if (accept)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TChildFrame::dropEvent(QDropEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->mimeData()->hasUrls()) {
        QStringList files;
        // Non-local URLs are dropped quietly, so OnDropFiles may get an empty list.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
        e->acceptProposedAction();
        Application->Guard([&] { OnDropFiles(files); });
        return;
    }
    e->acceptProposedAction();
    Application->Guard([&] { FormDragDrop(e->source(), e->mimeData(), p.x(), p.y()); });
}

// ---- document commands of this window ----

void TChildFrame::SetModified(bool modified)
{
    Modified = modified;
    // The main window's Save is enabled only while the document is modified.
    MainWindowLink()->SetSaveEnabled(modified);
}

void TChildFrame::DeleteSelected()
{
    std::vector<CDesignObject*> objects = Objects();
    int lowest = -1;
    // Working from the end leaves earlier indexes valid while deleting; locked objects stay, and
    // lowest ends as the smallest deleted index.
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        if (objects[size_t(i)]->Selected && !objects[size_t(i)]->Locked) {
            delete objects[size_t(i)];
            lowest = i;
        }
    }
    if (lowest < 0)
        return;
    // Deleting changes the document, whoever asked for it (the main window's Delete too).
    SetModified(true);
    objects = Objects();
    if (objects.empty())
        return;
    Refresh();
    // The object before the lowest deleted one is selected, clamped to the list's end. Deleting B
    // and C from [A,B,C,D] selects A.
    const int index = lowest > 0 ? lowest - 1 : 0;
    objects[size_t(std::min(index, int(objects.size()) - 1))]->SetSelected(true, false);
}

QString TChildFrame::MakeObjectNameSuffix() const
{
    const QTime now = QTime::currentTime();
    // The count and the hour run together with no separator: a fourth object at 14:05:09 gets
    // "_414_5_9".
    return QStringLiteral("_%1%2_%3_%4")
        .arg(ObjectCount() + 1)
        .arg(now.hour())
        .arg(now.minute())
        .arg(now.second());
}

void TChildFrame::LoadPaperMask()
{
    // The mask of an earlier paper type never stays behind.
    if (MaskBitmap)
        MaskBitmap->Clear();
    // White is set as the transparent colour, so the mask's white parts let the page show through.
    if (Paper && Paper->HasShapeMask && MaskBitmap) {
        MaskBitmap->SetTransparent(true);
        MaskBitmap->SetTransparentColor(clWhite);
        MaskBitmap->SetTransparentMode(tmAuto);
        const QString table = PaperMaskTableFileName();
        if (!table.isEmpty() && QFileInfo(table).isFile()) {
            const TIniFile ini(table);
            // The picture's name is looked up by the paper's id, as a string, in the
            // shape_mask_full_out_line section.
            const QString value =
                ini.ReadString(QStringLiteral("shape_mask_full_out_line"), GUIDToString(Paper->ID), QString());
            const QString file = PaperMaskPictureFileName(value);
            if (!file.isEmpty() && QFileInfo(file).isFile()) {
                // A damaged mask leaves none, as a missing one does.
                try {
                    MaskBitmap->LoadFromFile(file);
                } catch (const std::exception&) {
                }
            }
        }
    }
    // The paper area is always recomputed, mask or not.
    UpdatePaperArea();
}

void TChildFrame::LoadCaptions()
{
    PaperPropertiesItem->setText(LoadLangStr(PaperPropertiesItemString));
    PaperPropertiesItem->setStatusTip(LoadLangStr(PaperPropertiesHintString));
    PasteItem->setText(LoadLangStr(PasteItemString));
    PasteItem->setStatusTip(LoadLangStr(PasteHintString));
    SelectAllItem->setText(LoadLangStr(SelectAllItemString));
    SelectAllItem->setStatusTip(LoadLangStr(SelectAllHintString));
    // The save dialog's filter and default extension come from the language strings too, alongside
    // the menu texts.
    SaveDialog->Filter = LoadLangStr(LabelFileFilterString);
    SaveDialog->DefaultExt = LoadLangStr(LabelFileExtensionString);
}
