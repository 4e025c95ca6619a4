/*
 * The program's main window. Its constructor builds the docks, menus, tool bars, graphics library
 * panel and status bar, and FormCreate then loads the paper catalogue, the translations and the
 * stored settings. showEvent calls FormShow once, which opens the documents named on the command
 * line, and the first activation may restore the stored placement and queue File, New. closeEvent
 * asks CloseDocuments first and only then has FormClose store the window and bar settings and
 * settle the clipboard's objects; the destructor finishes whatever a close left undone.
 * RetranslateAll relabels the documents and this window through WM_RELABEL, which ApplyLanguage
 * handles here.
 */
#include "app/main_frame.h"
#include "app/paper_tree.h"

#include "app/graphics_library.h"
#include "app/kept_copies.h"
#include "app/startup.h"
#include "platform/graphic_control.h"
#include "app/web_links.h"
#include "bars/dock_bar_common.h"
#include "bars/image_list.h"
#include "bars/tool_window.h"
#include "bars/toolbar.h"
#include "bars/toolbar_button.h"
#include "bars/toolbar_positions.h"
#include "controls/recent_list.h"
#include "document/child_frame.h"
#include "document/clipboard.h"
#include "document/paper_catalogue.h"
#include "document/paper_translations.h"
#include "document/paper_type.h"
#include "interface/file_dialogs.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "lang/builtin_strings.h"
#include "platform/access_keys.h"
#include "platform/clipboard_keeper.h"
#include "platform/cursors.h"
#include "platform/file_utils.h"
#include "platform/language_library.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/application.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScreen>
#include <QStyle>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QUrl>
#include <QWindow>

// Set by the constructor and cleared by the destructor, but only while it still names that window.
TMainFrame* MainFrame = nullptr;

namespace {

// How long a clipboard manager may take to fetch the copied objects at shut-down.
constexpr int ClipboardHandOverMs = 10000;

// A panel of the main window's status bar: it asks for its width and gives up room in a
// narrower window rather than reaching over the panel beside it; a text longer than the room
// ends in an ellipsis, and text() keeps it whole.
class TStatusPanel : public QLabel {
public:
    // width is the wanted width; least is the content width the panel can shrink to.
    TStatusPanel(int width, int least, QWidget* parent) : QLabel(parent), m_width(width), m_least(least)
    {
        // Plain text, so a hint holding markup characters shows as written.
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {m_width, QLabel::sizeHint().height()}; }
    // The frame is the gap between the label's width and its contents, so least counts content
    // only. Example: least 40 and a frame of 2 give 42, unless the wanted width is smaller.
    QSize minimumSizeHint() const override
    {
        const int frame = width() - contentsRect().width();
        return {std::min(m_width, m_least + frame), QLabel::minimumSizeHint().height()};
    }

protected:
    // Drawn here instead of by QLabel, so the eliding works on the room inside the frame and
    // margins.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        drawFrame(&p);
        // The room is the contents rectangle less the margin on every side.
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        style()->drawItemText(&p, room, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                              palette(), isEnabled(), shown, foregroundRole());
    }

private:
    int m_width;
    int m_least;
};

// Takes a stored window state number; anything but wsMaximized or wsMinimized, unknown numbers
// included, clears both flags. Other window state flags are kept.
void SetWindowStateNumber(QWidget* w, int state)
{
    if (state == wsMaximized)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    else if (state == wsMinimized)
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
    else
        w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

// Colours and the dog-eared sheet the tool button glyphs share.
struct GlyphKit {
    // The painter every glyph draws with; a fill set on it stays for the shapes that follow.
    QPainter& p;
    QColor ink{0x00, 0x00, 0x00};
    QColor paper{0xFF, 0xFF, 0xFF};
    QColor accent{0x2A, 0x62, 0xB8};

    // A sheet from (8, 3) to (26, 29) whose corner is folded from (20, 3) to (26, 9), filled with
    // fill and outlined with the painter's current pen.
    void sheet(const QColor& fill) const
    {
        QPainterPath path;
        path.moveTo(8, 3); path.lineTo(20, 3); path.lineTo(26, 9); path.lineTo(26, 29); path.lineTo(8, 29);
        path.closeSubpath();
        p.setBrush(fill);
        p.drawPath(path);
        p.drawLine(QPointF(20, 3), QPointF(20, 9));
        p.drawLine(QPointF(20, 9), QPointF(26, 9));
    }
};

struct GlyphEntry {
    const char* kind;
    void (*draw)(QPainter& p, const GlyphKit& k);
};

// DrawGlyph finds a kind here by its name, the first match winning; the names used are those of
// the tool bars and ImageListIcon.
const GlyphEntry kGlyphs[] = {
    {"new",
     [](QPainter& p, const GlyphKit& k) {
         k.sheet(k.paper);
         p.setPen(QPen(k.accent, 2.4));
         p.drawLine(QPointF(17, 15), QPointF(17, 25));
         p.drawLine(QPointF(12, 20), QPointF(22, 20));
     }},
    {"open",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xF2, 0xC9, 0x4C));
         p.drawRect(QRectF(3, 9, 24, 18));
         p.setBrush(QColor(0xF7, 0xDB, 0x7A));
         QPolygonF lid; lid << QPointF(7, 14) << QPointF(30, 14) << QPointF(26, 27) << QPointF(3, 27);
         p.drawPolygon(lid);
     }},
    {"save",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(k.accent);
         p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
         p.setBrush(k.paper);
         p.drawRect(QRectF(9, 4, 14, 9));
         p.drawRect(QRectF(8, 18, 16, 10));
     }},
    {"acquire",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xD8, 0xD8, 0xD8));
         p.drawRoundedRect(QRectF(3, 14, 26, 12), 2, 2);
         p.setBrush(k.accent);
         p.drawRect(QRectF(6, 17, 20, 3));
         p.setBrush(k.paper);
         p.drawRect(QRectF(9, 4, 14, 10));
     }},
    {"print",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(k.paper);
         p.drawRect(QRectF(9, 3, 14, 10));
         p.setBrush(QColor(0xB0, 0xB0, 0xB0));
         p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
         p.setBrush(k.paper);
         p.drawRect(QRectF(9, 19, 14, 10));
     }},
    {"preview",
     [](QPainter& p, const GlyphKit& k) {
         k.sheet(k.paper);
         p.setBrush(QColor(0xCF, 0xE3, 0xFF));
         p.drawEllipse(QPointF(15, 16), 6, 6);
         p.setPen(QPen(k.ink, 3));
         p.drawLine(QPointF(19.5, 20.5), QPointF(26, 27));
     }},
    {"wizard",
     [](QPainter& p, const GlyphKit& k) {
         k.sheet(k.paper);
         p.setBrush(QColor(0xCF, 0xE3, 0xFF));
         p.drawEllipse(QPointF(13, 15), 3.5, 3.5);
         p.drawEllipse(QPointF(21, 15), 3.5, 3.5);
         p.drawEllipse(QPointF(13, 23), 3.5, 3.5);
         p.drawEllipse(QPointF(21, 23), 3.5, 3.5);
     }},
    {"cut",
     [](QPainter& p, const GlyphKit& k) {
         // No fill: the two rings stay hollow.
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 24), 4, 4);
         p.drawEllipse(QPointF(22, 24), 4, 4);
         p.drawLine(QPointF(12, 21), QPointF(22, 4));
         p.drawLine(QPointF(20, 21), QPointF(10, 4));
     }},
    {"copy",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(k.paper);
         p.drawRect(QRectF(4, 3, 15, 19));
         p.drawRect(QRectF(13, 10, 15, 19));
     }},
    {"paste",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xC8, 0x9A, 0x5A));
         p.drawRoundedRect(QRectF(4, 5, 20, 24), 2, 2);
         p.setBrush(k.paper);
         p.drawRect(QRectF(13, 12, 15, 17));
         p.setBrush(QColor(0x90, 0x90, 0x90));
         p.drawRect(QRectF(10, 2, 8, 5));
     }},
    {"arrow",
     [](QPainter& p, const GlyphKit& k) {
         QPolygonF a;
         a << QPointF(9, 3) << QPointF(9, 25) << QPointF(14, 20) << QPointF(18, 29) << QPointF(21, 27)
           << QPointF(17, 19) << QPointF(24, 19);
         p.setBrush(k.paper);
         p.drawPolygon(a);
     }},
    {"label",
     [](QPainter& p, const GlyphKit& k) {
         QFont f(QStringLiteral("Times New Roman"));
         f.setPixelSize(24);
         f.setBold(true);
         p.setFont(f);
         p.setPen(k.accent);
         p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("A"));
     }},
    {"image",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(k.paper);
         p.drawRect(QRectF(3, 6, 26, 20));
         p.setBrush(QColor(0x5C, 0xA8, 0x4E));
         QPolygonF hill; hill << QPointF(4, 25) << QPointF(13, 13) << QPointF(19, 20) << QPointF(22, 17) << QPointF(28, 25);
         // The hill is drawn without an outline.
         p.setPen(Qt::NoPen);
         p.drawPolygon(hill);
         p.setBrush(QColor(0xF2, 0xC9, 0x4C));
         p.drawEllipse(QPointF(22, 11), 2.5, 2.5);
     }},
    {"rect",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xCF, 0xE3, 0xFF));
         p.drawRect(QRectF(4, 8, 24, 16));
     }},
    {"ellipse",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xCF, 0xE3, 0xFF));
         p.drawEllipse(QRectF(3, 7, 26, 18));
     }},
    {"barcode",
     [](QPainter& p, const GlyphKit& k) {
         // Bars at x 5, 7, 10, 14, 16, 19, 23 and 25: the step cycles 2, 3, 4 and the width
         // alternates 1, 2; the loop stops once x reaches 27.
         p.setPen(Qt::NoPen);
         p.setBrush(k.ink);
         for (int x = 5, i = 0; x < 27; x += (i % 3) + 2, ++i)
             p.drawRect(QRectF(x, 7, (i % 2) + 1, 18));
     }},
    {"filelist",
     [](QPainter& p, const GlyphKit& k) {
         k.sheet(k.paper);
         p.setPen(QPen(k.accent, 2));
         // Four lines, at y 13, 17, 21 and 25.
         for (int y = 13; y <= 25; y += 4)
             p.drawLine(QPointF(11, y), QPointF(23, y));
     }},
    {"sheet",
     [](QPainter& p, const GlyphKit& k) {
         k.sheet(k.paper);
         p.setBrush(QColor(0xCF, 0xE3, 0xFF));
         p.drawEllipse(QPointF(17, 19), 6, 6);
     }},
    {"folder",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xF2, 0xC9, 0x4C));
         p.drawRoundedRect(QRectF(3, 8, 26, 19), 2, 2);
         p.drawRect(QRectF(3, 5, 10, 4));
     }},
    {"maker",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xB8, 0xC6, 0xDC));
         p.drawRect(QRectF(4, 12, 24, 16));
         QPolygonF roof; roof << QPointF(2, 13) << QPointF(16, 3) << QPointF(30, 13);
         p.setBrush(k.accent);
         p.drawPolygon(roof);
         p.setBrush(k.paper);
         p.drawRect(QRectF(13, 18, 6, 10));
     }},
    {"cddb",
     [](QPainter& p, const GlyphKit& k) {
         p.setBrush(QColor(0xE4, 0xE8, 0xF0));
         p.drawEllipse(QPointF(16, 16), 13, 13);
         p.setBrush(k.paper);
         p.drawEllipse(QPointF(16, 16), 4, 4);
         p.setPen(QPen(k.accent, 1.4));
         p.setBrush(Qt::NoBrush);
         // Qt's arc angles are in sixteenths of a degree: a 60-degree arc starting at 30 degrees.
         p.drawArc(QRectF(7, 7, 18, 18), 30 * 16, 60 * 16);
     }},
};

// Glyphs of the buttons, drawn here so the program carries no picture files for them, on a
// 32 by 32 grid. An unknown kind gives a blank glyph.
void DrawGlyph(QPainter& p, const QString& kind, bool smooth = true)
{
    // smooth false leaves edges hard, as GlyphBitmap needs.
    p.setRenderHint(QPainter::Antialiasing, smooth);
    const GlyphKit kit{p};
    // Every glyph starts with the same 1.6-pixel black pen; each lambda changes it as it needs.
    p.setPen(QPen(kit.ink, 1.6));
    for (const GlyphEntry& g : kGlyphs) {
        if (kind == QLatin1String(g.kind)) {
            g.draw(p, kit);
            break;
        }
    }
}

QIcon Glyph(const QString& kind)
{
    // A transparent 32 by 32 pixmap: the glyph grid at scale 1.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawGlyph(p, kind);
    // The painter ends before the pixmap becomes an icon.
    p.end();
    return QIcon(pm);
}

// A button's glyph bitmap of side pixels: the picture on the button face, whose colour (the
// bottom-left pixel) is the transparent one. Drawn without smoothing, so its outlines stay black
// for the disabled look made from the black pixels.
TBitmap GlyphBitmap(const QString& kind, int side)
{
    // An opaque image on the button face colour, which the bottom-left pixel then carries as the
    // transparent colour.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(ColorToQColor(clBtnFace));
    QPainter p(&image);
    // The 32 grid is scaled to side pixels: a side of 20 gives 0.625.
    p.scale(side / 32.0, side / 32.0);
    DrawGlyph(p, kind, false);
    // The painter ends before the pixels are read back.
    p.end();
    // Outlines thinner than a pixel come out dark grey: they are black ink.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QRgb px = image.pixel(x, y);
            // A pixel darker than 0x60 in all three channels, for example 0x505050, becomes pure
            // black; lighter greys and the colours are kept.
            if (qRed(px) < 0x60 && qGreen(px) < 0x60 && qBlue(px) < 0x60)
                image.setPixel(x, y, 0xFF000000);
        }
    TBitmap bitmap;
    bitmap.SetImage(image.convertToFormat(QImage::Format_BGR888));
    return bitmap;
}

// Builds the zoom cursor when zoom is true and otherwise the cross of the creating tools;
// RegisterCursors installs both.
QCursor DrawnCursor(bool zoom)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (zoom) {
        // Magnifier, hot spot in the middle of the lens.
        p.setPen(QPen(Qt::white, 4));
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
        p.setPen(QPen(Qt::black, 2));
        // The lens is filled with half-transparent white.
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
        p.end();
        return QCursor(pm, 12, 12);
    }
    // Cross with a small frame: the cursor of every creating tool; hot spot at the centre.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Pass 0 draws the shape 3 pixels wide in white and pass 1 draws it 1 pixel wide in black on
    // top, which gives it a white outline; the arms leave a gap from 12 to 18 round the hot spot.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        p.drawLine(15, 2, 15, 12);
        p.drawLine(15, 18, 15, 28);
        p.drawLine(2, 15, 12, 15);
        p.drawLine(18, 15, 28, 15);
        p.setBrush(Qt::NoBrush);
        p.drawRect(19, 19, 9, 7);
    }
    p.end();
    // The hot spot is where the arms would meet, (15, 15).
    return QCursor(pm, 15, 15);
}

} // namespace

// Image list entries by index: only 0, 1, 5, 13 and CDDBImage have glyphs. Every other index gives
// an empty icon, which BuildToolbars turns into a transparent image so that the indices stay in
// place.
QIcon TMainFrame::ImageListIcon(int index)
{
    switch (index) {
    case 0: return Glyph(QStringLiteral("sheet"));
    case 1: return Glyph(QStringLiteral("folder"));
    case 5: return Glyph(QStringLiteral("paste"));
    case 13: return Glyph(QStringLiteral("maker"));
    case CDDBImage: return Glyph(QStringLiteral("cddb"));
    default: return QIcon();
    }
}

TMainFrame::TMainFrame(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_arguments(arguments)
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Korvane"));
    // Because closing deletes the window, the destructor runs after closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);   // close action: free
    setAcceptDrops(true);
    resize(800, 600);
    MainFrame = this;

    // The docking bars' texts come from the language library too.
    SetDockBarsStringLookup([](unsigned id) { return LoadLangStr(int(id)); });
    // Docks come first, because the tool bars and panels built next are put into CoolBar1, LDock
    // and RDock. The menus come before the recent list, which is anchored on the separator N4.
    BuildDocks();
    BuildMenus();
    BuildToolbars();
    BuildDocksAndStatus();
    ConnectCommands();

    scMRUFileList = new TscMRUFileList(this);
    scMRUFileList->setObjectName(QStringLiteral("scMRUFileList"));
    scMRUFileList->BeginLoading();
    scMRUFileList->RemoveOnClick = false;
    scMRUFileList->SetUseSubmenu(true);
    scMRUFileList->SetInsertSeparator(false);
    scMRUFileList->SetSubmenuName(QStringLiteral("Recent F&iles"));
    scMRUFileList->SetClearItemName(QStringLiteral("&Clear MRU List"));
    scMRUFileList->SetRemoveObsoleteName(QStringLiteral("&Remove Obsolete"));
    scMRUFileList->SetFileMenu(N4);
    // This name is replaced by ProductKey() in FormCreate before loading finishes.
    scMRUFileList->SetAutoSaveName(QStringLiteral("\\Software\\Tarnwick\\"));
    scMRUFileList->SetAutoSaveKey(QStringLiteral("History File List"));
    // A click on a recent entry goes through Application->Guard to scMRUFileListMRUItemClick.
    scMRUFileList->OnMRUItemClick = [this](QObject* sender, const QString& name) {
        Application->Guard([&] { scMRUFileListMRUItemClick(sender, name); });
    };
    // Loading is finished by FormCreate, once the product key is set.

    RegisterDocumentLink();
    // FormCreate runs last, once every control it touches exists.
    FormCreate();
}

TMainFrame::~TMainFrame()
{
    // A window deleted without closeEvent gets the same write batch that closeEvent would have
    // made.
    if (!m_closingWrites)
        m_closingWrites = std::make_unique<TRegWriteBatch>();
    // FormClose runs at most once; closeEvent may already have run it.
    if (!m_closed)
        FormClose();
    ReleaseDocuments();
    // The recent list saves itself while this window's menus still exist.
    delete scMRUFileList;
    scMRUFileList = nullptr;
    // The batch ends only after the recent list has saved.
    m_closingWrites.reset();
    // The catalogue is freed only when FormCreate loaded it.
    if (m_createdOk)
        FreePaperCatalogue();
    if (MainFrame == this)
        MainFrame = nullptr;
    if (Application && Application->MainForm == this)
        Application->MainForm = nullptr;
}

// Adds a named action to menu. With a handler, triggering it runs the handler inside
// Application->Guard; a null handler leaves the action unconnected here.
QAction* TMainFrame::Item(QMenu* menu, const char* name, const QString& caption, void (TMainFrame::*handler)())
{
    auto* action = new QAction(caption, this);
    // Actions are told apart by object name, which takes the name given.
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Application->Guard([&] { (this->*handler)(); }); });
    return action;
}

void TMainFrame::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    File1 = bar->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    FileNewItem = Item(File1, "FileNewItem", QStringLiteral("&New..."), &TMainFrame::FileNewItemClick);
    FileNewItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    FileOpenItem = Item(File1, "FileOpenItem", QStringLiteral("&Open..."), &TMainFrame::FileOpenItemClick);
    FileOpenItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    File1->addSeparator();
    FileSaveItem = Item(File1, "FileSaveItem", QStringLiteral("&Save"));
    FileSaveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FileSaveAsItem = Item(File1, "FileSaveAsItem", QStringLiteral("Save &As..."));
    FileCloseItem = Item(File1, "FileCloseItem", QStringLiteral("&Close"), &TMainFrame::FileCloseItemClick);
    File1->addSeparator();
    PageSetupItem = Item(File1, "PageSetupItem", QStringLiteral("Pa&ge Setup..."));
    PrintPreviewItem = Item(File1, "PrintPreviewItem", QStringLiteral("Print Pre&view"));
    PrintItem = Item(File1, "PrintItem", QStringLiteral("&Print..."));
    PrintItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    MultipleImagePrintWizardItem = Item(File1, "MultipleImagePrintWizardItem", QStringLiteral("Multiple Image Printing Wizard"));
    File1->addSeparator();
    ExportItem = Item(File1, "ExportItem", QStringLiteral("Expo&rt"));
    ImportMenu = File1->addMenu(QStringLiteral("&Import"));
    ImportItem = ImportMenu->menuAction();
    ImportItem->setObjectName(QStringLiteral("ImportItem"));
    TWAINMenu = ImportMenu->addMenu(QStringLiteral("TWAIN"));
    TWAINItem = TWAINMenu->menuAction();
    TWAINItem->setObjectName(QStringLiteral("TWAINItem"));
    SelectSourceItem = Item(TWAINMenu, "SelectSourceItem", QStringLiteral("&Select Source..."));
    AcquireItem = Item(TWAINMenu, "AcquireItem", QStringLiteral("&Acquire..."));
    // N4 sits just above Exit; the recent files list is placed at it.
    N4 = File1->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    FileExitItem = Item(File1, "FileExitItem", QStringLiteral("E&xit"), &TMainFrame::FileExitItemClick);

    Edit1 = bar->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    CutItem = Item(Edit1, "CutItem", QStringLiteral("Cu&t"));
    CopyItem = Item(Edit1, "CopyItem", QStringLiteral("&Copy"));
    PasteItem = Item(Edit1, "PasteItem", QStringLiteral("&Paste"));
    CleanClipboradItem = Item(Edit1, "CleanClipboradItem", QStringLiteral("Clean &up Clipborad"),
                              &TMainFrame::CleanClipboradItemClick);
    Edit1->addSeparator();
    PaperPropertiesItem = Item(Edit1, "PaperPropertiesItem", QStringLiteral("&Paper Properties..."));
    PropertiesItem = Item(Edit1, "PropertiesItem", QStringLiteral("P&roperties..."));
    PropertiesItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    SelectAllItem = Item(Edit1, "SelectAllItem", QStringLiteral("Select &All"));
    DeleteItem = Item(Edit1, "DeleteItem", QStringLiteral("&Delete"));
    DeleteItem->setShortcut(QKeySequence(Qt::Key_Delete));
    LockedItem = Item(Edit1, "LockedItem", QStringLiteral("&Locked"));
    LockedItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

    View1 = bar->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    ToolbarItem = Item(View1, "ToolbarItem", QStringLiteral("&Toolbar"), &TMainFrame::ToolbarItemClick);
    ToolbarItem->setCheckable(true);
    ToolbarItem->setChecked(true);
    GraphicsLibraryItem = Item(View1, "GraphicsLibraryItem", QStringLiteral("&Graphics Library"),
                               &TMainFrame::GraphicsLibraryItemClick);
    GraphicsLibraryItem->setCheckable(true);
    GraphicsLibraryItem->setChecked(true);
    OptionsItem = Item(View1, "OptionsItem", QStringLiteral("&Options..."));
    // Options stays hidden.
    OptionsItem->setVisible(false);

    Window1 = bar->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    WindowCascadeItem = Item(Window1, "WindowCascadeItem", QStringLiteral("&Cascade"), &TMainFrame::WindowCascadeItemClick);
    WindowTileHItem = Item(Window1, "WindowTileHItem", QStringLiteral("&Tile Horizontal"), &TMainFrame::WindowTileHItemClick);
    WindowTileVItem = Item(Window1, "WindowTileVItem", QStringLiteral("Tile &Vertical"), &TMainFrame::WindowTileVItemClick);
    WindowArrangeItem = Item(Window1, "WindowArrangeItem", QStringLiteral("&Arrange Icons"), &TMainFrame::WindowArrangeItemClick);
    WindowMinimizeItem = Item(Window1, "WindowMinimizeItem", QStringLiteral("&Minimize All"), &TMainFrame::WindowMinimizeItemClick);
    // The window list is filled each time the Window menu opens.
    connect(Window1, &QMenu::aboutToShow, this, &TMainFrame::FillWindowList);

    MemuLang = bar->addMenu(QStringLiteral("&Language"));
    MemuLang->setObjectName(QStringLiteral("MemuLang"));
    // This order is the order of LanguageItems, and both ProbeLanguageDlls' tag table and
    // ApplyLanguage's caption table are indexed by it; a change must be made in all three.
    static const struct { const char* name; const char* caption; } languages[] = {
        {"PopMemu_Tra", "&Traditional Chinese"}, {"PopMemu_Sim", "Simplified &Chinese"},
        {"PopMemu_Czech", "C&zech"}, {"PopMemu_Dutch", "&Dutch"}, {"PopMemu_EnuUs", "&English"},
        {"PopMemu_French", "&French"}, {"PopMemu_German", "&German"}, {"PopMemu_Hungarian", "&Hungarian"},
        {"PopMemu_Japanese", "&Japanese"}, {"PopMemu_Korean", "&Korean"}, {"PopMemu_Polish", "Po&lish"},
        {"PopMemu_Russian", "&Russian"}, {"PopMemu_Serbian", "Serbian"}, {"PopMemu_Spanish", "&Spanish"},
        {"PopMemu_Swedish", "Swedish"},
    };
    for (const auto& l : languages) {
        QAction* item = Item(MemuLang, l.name, QString::fromUtf8(l.caption));
        item->setCheckable(true);
        // Qt has already toggled the mark; the handler wants it as it was before the click.
        connect(item, &QAction::triggered, this, [this, item](bool checked) {
            item->setChecked(!checked);
            // Every language item goes to PopMemu_TraClick, which tells the items apart by the tag
            // in the action's data.
            Application->Guard([&] { PopMemu_TraClick(item); });
        });
        LanguageItems << item;
    }

    Help1 = bar->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    UsersMenuItem = Item(Help1, "UsersMenuItem", QStringLiteral("&User's Menu"), &TMainFrame::UsersMenuItemClick);
    Help1->addSeparator();
    OnlineSupportMenu = Help1->addMenu(QStringLiteral("&Online Support"));
    OnlineSupportItem = OnlineSupportMenu->menuAction();
    OnlineSupportItem->setObjectName(QStringLiteral("OnlineSupportItem"));
    WWWConnectItem = Item(OnlineSupportMenu, "WWWConnectItem", BuiltinString(WebSiteString));
    OnlineUpdateItem = Item(OnlineSupportMenu, "OnlineUpdateItem", QStringLiteral("&Online Update"));
    DownImageMenu = Help1->addMenu(QStringLiteral("&Download Images"));
    DownImageItem = DownImageMenu->menuAction();
    DownImageItem->setObjectName(QStringLiteral("DownImageItem"));
    LinksItem1 = Item(DownImageMenu, "LinksItem1", BuiltinString(ImageSiteString));
    Help1->addSeparator();
    HelpAboutItem = Item(Help1, "HelpAboutItem", QStringLiteral("&About..."));

    // F1 anywhere in the main window opens the manual.
    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("HelpKey"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(help);
    connect(help, &QAction::triggered, this, [this] { Application->Guard([this] { FormHelp(); }); });
}

void TMainFrame::BuildDocks()
{
    // Docks along the edges of the client area round the document windows, aligned as the
    // framework aligns a form's controls: top and bottom first, then left and right.
    FormClient = new QWidget(this);
    FormClient->setObjectName(QStringLiteral("FormClient"));
    auto* layout = new TAlignLayout(FormClient);
    // Makes a dock at position, adds it to the layout with align, and returns it.
    auto dock = [this, layout](const char* name, TDockPosition position, TAlignLayout::TAlign align) {
        auto* d = new TDockX(FormClient, position);
        d->setObjectName(QString::fromLatin1(name));
        layout->AddControl(d, align);
        return d;
    };
    CoolBar1 = dock("CoolBar1", dpTop, TAlignLayout::alTop);
    CoolBar1->SetAllowDrag(false);   // one fixed band
    DownDock = dock("DownDock", dpBottom, TAlignLayout::alBottom);
    LDock = dock("LDock", dpLeft, TAlignLayout::alLeft);
    LDock->SetBoundLines(blBottom | blLeft);
    RDock = dock("RDock", dpRight, TAlignLayout::alRight);
    RDock->SetBoundLines(blBottom | blLeft | blRight);

    // Added last with alClient, the document area takes what the four docks leave.
    MdiArea = new QMdiArea(FormClient);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setBackground(palette().brush(QPalette::Dark));   // the application workspace colour
    layout->AddControl(MdiArea, TAlignLayout::alClient);
    setCentralWidget(FormClient);
}

void TMainFrame::BuildToolbars()
{
    UpToolbar = new TToolbarX;
    UpToolbar->setObjectName(QStringLiteral("UpToolbar"));
    UpToolbar->SetCaption(QStringLiteral("ToolBar"));
    UpToolbar->SetFullSize(true);
    UpToolbar->SetCloseButton(false);
    // The standard bar is the fixed band on top: it neither floats nor goes to another dock.
    UpToolbar->DockableTo = DockableBit(dpTop);
    UpToolbar->DockMode = dmCannotFloatOrChangeDocks;

    // Makes a tool bar button with a 20-pixel glyph above its caption, 36 pixels high and as wide
    // as StandardButtonWidth allows; without a handler no click is connected here.
    auto button = [this](const char* name, const QString& caption, const char* glyph,
                         void (TMainFrame::*handler)()) {
        auto* b = new TToolbarButtonX(UpToolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->SetCaption(caption);
        b->SetGlyph(GlyphBitmap(QString::fromLatin1(glyph), 20));
        b->SetLayout(blGlyphTop);
        b->SetSpacing(1);
        // ApplyLanguage recomputes this width after translation.
        b->resize(StandardButtonWidth(b, caption), 36);
        if (handler)
            b->OnClick = [this, handler](TToolbarButtonX*) { Application->Guard([&] { (this->*handler)(); }); };
        return b;
    };
    // Separators are owned by the bar and not kept in members.
    auto separator = [this] { new TToolbarSepX(UpToolbar); };
    FileNewBtn = button("FileNewBtn", QStringLiteral("New"), "new", &TMainFrame::FileNewItemClick);
    FileOpenBtn = button("FileOpenBtn", QStringLiteral("Open"), "open", &TMainFrame::FileOpenItemClick);
    SaveBtn = button("SaveBtn", QStringLiteral("Save"), "save", nullptr);
    separator();
    AcquireBtn = button("AcquireBtn", QStringLiteral("Acquire"), "acquire", nullptr);
    separator();
    PrintBtn = button("PrintBtn", QStringLiteral("Print"), "print", nullptr);
    PrintPreviewBtn = button("PrintPreviewBtn", QStringLiteral("Preview"), "preview", nullptr);
    MultipleImagePrintWizardBtn = button("MultipleImagePrintWizardBtn", QStringLiteral("Print Wizard"), "wizard", nullptr);
    separator();
    CutBtn = button("CutBtn", QStringLiteral("Cut"), "cut", nullptr);
    CopyBtn = button("CopyBtn", QStringLiteral("Copy"), "copy", nullptr);
    PasteBtn = button("PasteBtn", QStringLiteral("Paste"), "paste", nullptr);
    // Docks the standard bar into the top band.
    UpToolbar->SetParent(CoolBar1);
    UpToolbar->show();

    PaintToolBar = new TToolbarX;
    PaintToolBar->setObjectName(QStringLiteral("PaintToolBar"));
    PaintToolBar->SetCaption(QStringLiteral("Paint Tools"));
    PaintToolBar->SetCloseButton(false);
    PaintToolBar->SetDragHandleStyle(dhNone);
    PaintToolBar->SetFullSize(true);
    PaintToolBar->DockableTo = DockableBit(dpLeft) | DockableBit(dpRight) | DockableBit(dpBottom);
    PaintToolBar->SetDefaultDock(LDock);
    ImageList = new TImageList(16, 16, this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    // Every index below ImageListCount gets an image, and an empty glyph becomes a transparent 16
    // by 16 one, so the image list's indices match ImageListIcon's.
    for (int i = 0; i < ImageListCount; ++i) {
        QImage image = ImageListIcon(i).pixmap(16, 16).toImage();
        if (image.isNull()) {
            image = QImage(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        ImageList->Add(image);
    }
    // A glyph of side pixels, or none for a button that takes its picture from the image list.
    auto tool = [this](const char* name, const char* glyph, int number, int side, bool oldStyle) {
        auto* b = new TToolbarButtonX(PaintToolBar);
        b->setObjectName(QString::fromLatin1(name));
        if (glyph)
            b->SetGlyph(GlyphBitmap(QString::fromLatin1(glyph), side));
        b->SetOldDisabledStyle(oldStyle);
        // All paint tools share group index 2; a click hands the tool's number to ToolBtnClick
        // inside Application->Guard.
        b->SetGroupIndex(2);
        b->OnClick = [this, number](TToolbarButtonX*) { Application->Guard([&] { ToolBtnClick(number); }); };
        return b;
    };
    ArrowBtn = tool("ArrowBtn", "arrow", 0, 18, false);
    LabelBtn = tool("LabelBtn", "label", 1, 18, false);
    ImageBtn = tool("ImageBtn", "image", 2, 18, false);
    RectBtn = tool("RectBtn", "rect", 3, 18, false);
    EllipseBtn = tool("EllipseBtn", "ellipse", 4, 18, false);
    // The bar code tool has a 24-pixel glyph and is hidden.
    BarCodeBtn = tool("BarCodeBtn", "barcode", 5, 24, true);
    BarCodeBtn->hide();
    PaintToolSep = new TToolbarSepX(PaintToolBar);
    PaintToolSep->setObjectName(QStringLiteral("PaintToolSep"));
    FileListBtn = tool("FileListBtn", "filelist", 6, 16, true);
    // No glyph: the CDDB button shows the image list's CDDBImage entry instead.
    CDDBListBtn = tool("CDDBListBtn", nullptr, 7, 0, true);
    CDDBListBtn->SetImages(ImageList);
    CDDBListBtn->SetImageIndex(CDDBImage);
    // The arrow tool starts pressed.
    ArrowBtn->SetDown(true);
    PaintToolBar->SetParent(LDock);
    PaintToolBar->show();
}

void TMainFrame::BuildDocksAndStatus()
{
    GraphicsLibraryBar = new TToolWindowX;
    GraphicsLibraryBar->setObjectName(QStringLiteral("GraphicsLibraryBar"));
    GraphicsLibraryBar->SetCaption(QStringLiteral("Graphics Library"));
    GraphicsLibraryBar->SetCloseButtonWhenDocked(true);
    GraphicsLibraryBar->SetFullSize(true);
    GraphicLibraryList = new QScrollArea(GraphicsLibraryBar);
    GraphicLibraryList->setObjectName(QStringLiteral("GraphicLibraryList"));
    GraphicLibraryList->setBackgroundRole(QPalette::Base);
    GraphicLibraryList->setFrameShape(QFrame::NoFrame);
    GraphicLibraryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GraphicLibraryList->verticalScrollBar()->setSingleStep(23);
    GraphicsLibraryBar->ClientLayout()->AddControl(GraphicLibraryList, TAlignLayout::alClient);
    // At its narrowest the panel still shows one whole tile beside the scroll bar.
    const int tileRoom = 65 + GraphicLibraryList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                         GraphicLibraryList->verticalScrollBar());
    // Example: with a 16-pixel scroll bar tileRoom is 81, which is both the least and the starting
    // client width; with a 10-pixel one the least is 75 and the start stays 78.
    GraphicsLibraryBar->MinClientWidth = std::max(65, tileRoom);
    GraphicsLibraryBar->SetClientAreaSize(std::max(78, tileRoom), 346);
    // Closing the panel goes to GraphicsLibraryBarClose inside Application->Guard.
    GraphicsLibraryBar->OnClose = [this](TCustomToolWindowX*) { Application->Guard([this] { GraphicsLibraryBarClose(); }); };
    GraphicsLibraryBar->SetParent(RDock);
    GraphicsLibraryBar->show();

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar"));
    // 350, 45 and 250 pixels, the hints' panel taking what the window has beyond; a window
    // narrower than the three shares its room among them, the zoom keeping room for "9999%".
    const int widths[3] = {350, 45, 250};
    // The width of "9999%" plus 4 pixels; the zoom panel's least room is that or its 45-pixel
    // width, whichever is smaller.
    const int zoomRoom = status->fontMetrics().horizontalAdvance(QStringLiteral("9999%")) + 4;
    const int least[3] = {40, std::min(zoomRoom, widths[1]), 40};
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new TStatusPanel(widths[i], least[i], status);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Only the zoom panel and the third panel get the sunken frame.
        if (i > 0)
            StatusPanel[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // Stretch 1 lets the hints panel take the window's spare width.
        status->addWidget(StatusPanel[i], i == 0 ? 1 : 0);
    }
    StatusPanel[0]->setText(QStringLiteral("Ready"));
    StatusPanel[1]->setAlignment(Qt::AlignCenter);
}

// Example: a caption 70 pixels wide gives 78, and one of 30 gives 64.
int TMainFrame::StandardButtonWidth(const QWidget* button, const QString& caption)
{
    // 64 pixels, or more where a caption needs it: a caption is never cut.
    return std::max(64, button->fontMetrics().horizontalAdvance(caption) + 8);
}

QString TMainFrame::ToolbarPositionsKey()
{
    // The bars' positions are stored under the product key followed by "Toolbars".
    return ProductKey() + QStringLiteral("Toolbars");
}

void TMainFrame::RegisterCursors()
{
    // The zoom and selection cursors are drawn at start, not loaded from files.
    Screen->SetCursor(crZoom, DrawnCursor(true));
    Screen->SetCursor(crSelection, DrawnCursor(false));
}

void TMainFrame::RegisterAppPaths()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // Under the local machine root an existing entry for the program's file name is never
    // rewritten; a missing one gets the full path as its default value and the folder as Path.
    TRegIniFile reg(AppPathsKey(), RootKey::LocalMachine);
    if (!reg.KeyExists(program.fileName())) {
        reg.WriteString(program.fileName(), QString(), program.absoluteFilePath());
        reg.WriteString(program.fileName(), QStringLiteral("Path"), program.absolutePath());
    }
    // Online Update shows only when an updater is registered.
    OnlineUpdateItem->setVisible(!RegisteredUpdater().isEmpty());
}

void TMainFrame::FormCreate()
{
    // FormShow and FormActivate read this flag: while it is true, the first activation may restore
    // the stored placement and open File, New.
    FirstActivation = true;
    m_hint = LoadLangStr(ReadyHintString);
    setWindowIcon(QApplication::windowIcon());

    // The screen's active-form change: any window or document window activated.
    m_activeFormChange << connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { UpdateMenuItems(); });
    // The connections are kept so that FormClose, or a start that fails, can disconnect them.
    m_activeFormChange << connect(MdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateMenuItems(); });

    RegisterCursors();
    // Every clipboard change runs WMDrawClipboard; this connection is dropped at the end of
    // FormClose.
    m_clipboardViewer = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                [this] { Application->Guard([this] { WMDrawClipboard(); }); });

    // The language items are tagged, and hidden or checked, before anything is relabelled.
    ProbeLanguageDlls();

    // A catalogue that does not load leaves m_createdOk false, which stops FormClose from storing
    // settings and the destructor from freeing the catalogue.
    if (!LoadPaperCatalogue()) {
        // Already reported; the program ends without its window.
        m_createdOk = false;
        scMRUFileList->AutoSave = false;   // its entries were never loaded
        // The active-window connections go too, so no later activation updates this window's
        // menus.
        for (const auto& c : m_activeFormChange)
            disconnect(c);
        m_activeFormChange.clear();
        return;
    }
    LoadPaperTranslations();
    // The paper trees of the dialogs are made now, a large catalogue's on a thread of their own,
    // so that File, New finds them.
    TPaperTrees::Instance()->Refresh();
    // Started before the panel's setting is read below, because that check looks for the panel's
    // first tile.
    StartGraphicsLibrary(this);
    WarnWhenSettingsAreNotKept();

    RegisterAppPaths();

    // Where the user left the bars; the View settings below decide which of them show.
    RegLoadToolbarPositions(this, ToolbarPositionsKey());
    {
        TRegIniFile reg(ProductKey());
        // Made here so its starting folder comes from the stored last folder; FormClose destroys
        // it.
        OpenDialog = std::make_unique<TOpenDialogEx>(this);
        // Open takes only a document that is there: any other name would become an empty
        // window under that name.
        OpenDialog->Options |= ofFileMustExist | ofPathMustExist;
        OpenDialog->InitialDir = LastDocumentFolder();
        // The Toolbar setting, on by default, drives both the menu check and the bar itself.
        ToolbarItem->setChecked(reg.ReadBool(BasicInfo(), QStringLiteral("Toolbar"), true));
        UpToolbar->setVisible(reg.ReadBool(BasicInfo(), QStringLiteral("Toolbar"), true));
        // The panel shows only when the folder holds a picture file: it has its first tile.
        auto* tiles = qobject_cast<TControlHost*>(GraphicLibraryList->widget());
        if (tiles && tiles->ControlCount() > 0) {
            const bool shown = reg.ReadBool(BasicInfo(), QStringLiteral("GraphicsLibrarybar"), true);
            GraphicsLibraryItem->setChecked(shown);
            GraphicsLibraryBar->setVisible(shown);
        } else {
            GraphicsLibraryItem->setChecked(false);
            GraphicsLibraryBar->hide();
        }
    }

    scMRUFileList->SetAutoSaveName(ProductKey());
    scMRUFileList->SetClearItemName(LoadLangStr(RecentClearItemString));
    scMRUFileList->SetRemoveObsoleteName(LoadLangStr(RecentRemoveObsoleteString));
    scMRUFileList->SetSubmenuName(LoadLangStr(RecentSubmenuString));
    // The names are set first, in the current language, and Loaded then completes the loading
    // begun in the constructor.
    scMRUFileList->Loaded();

    // Clean up starts enabled only when the clipboard holds something to paste.
    CleanClipboradItem->setEnabled(ClipboardOffersPaste(QGuiApplication::clipboard()->mimeData()));
    UpdateMenuItems();
}

// Returns wanted moved and shrunk so that the framed window fits the available area of the screen
// it mostly lies on.
QRect TMainFrame::KeptOnScreen(const QRect& wanted, const QMargins& frame)
{
    // The screen that shows most of the window, or the primary one when none shows any of it
    // (a monitor since unplugged, or nonsense in the settings).
    QScreen* screen = nullptr;
    qint64 shown = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->availableGeometry().intersected(wanted);
        // Areas are computed in 64 bits, so a huge stored size cannot overflow; on a tie the first
        // screen found is kept.
        const qint64 area = qint64(common.width()) * common.height();
        if (area > shown) {
            shown = area;
            screen = s;
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the rectangle comes back unchanged.
    if (!screen)
        return wanted;
    // The whole window, frame and title bar included, fits and lies on that screen.
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    // At least 1 by 1, and at most the size of the room.
    const QSize size = wanted.size().boundedTo(room.size()).expandedTo(QSize(1, 1));
    // Example: a room from 8 to 1911 across and a 600-wide window at left 1800 give left 1312, so
    // its right edge meets the room's. A window wider than the room starts at the room's left.
    const int left = std::clamp(wanted.left(), room.left(), std::max(room.right() + 1 - size.width(), room.left()));
    const int top = std::clamp(wanted.top(), room.top(), std::max(room.bottom() + 1 - size.height(), room.top()));
    return QRect(QPoint(left, top), size);
}

void TMainFrame::WarnWhenSettingsAreNotKept()
{
    // A settings file read only in part is never written back, lest the rest of it be lost.
    const TRegIniFile reg(ProductKey());
    // Only a settings file that cannot be written is reported, its name taking the place of %s.
    if (reg.HiveWritable())
        return;
    Application->MessageBox(LoadLangStr(SettingsNotSavedString).replace(QStringLiteral("%s"), reg.FileName()),
                            LoadLangStr(ProgramNameString), MB_OK | MB_ICONWARNING);
}

void TMainFrame::RestorePlacement()
{
    // Set first: with it, FormClose stores the state and bounds as they are at the end.
    m_placementRestored = true;
    TRegIniFile reg(ProductKey());
    const int state = reg.ReadInteger(BasicInfo(), QStringLiteral("WindowState"), wsNormal);
    // A window already maximised or minimised keeps its geometry; only the state below is applied
    // to it.
    if (WindowStateOf(this) == wsNormal) {
        // Stored and restored as the client area, which a window manager places exactly; the
        // frame around it is the window manager's and not known before the window is shown.
        const QRect now = geometry();
        // Each value falls back to the current geometry and is clamped to ±StoredCoordinateLimit,
        // sizes to at least 0.
        const auto read = [&](const char* name, int def, int low) {
            return std::clamp(reg.ReadInteger(BasicInfo(), QLatin1String(name), def), low,
                              StoredCoordinateLimit);
        };
        const int left = read("Left", now.x(), -StoredCoordinateLimit);
        const int top = read("Top", now.y(), -StoredCoordinateLimit);
        int w = read("Width", now.width(), 0);
        int h = read("Height", now.height(), 0);
        // A zero width or height brings back the current size, both sides together.
        if (w <= 0 || h <= 0) {
            w = now.width();
            h = now.height();
        }
        // The frame margins are the gaps between the client geometry and the frame geometry on
        // each side.
        QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
        if (frame.isNull()) {
            // Not framed yet: room for a title bar and borders of the usual size.
            const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
            // Example: a border of 4 and a title bar of 18 give margins 4, 22, 4 and 4.
            frame = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border);
        }
        // The window is moved only when at least one of the four values is stored; otherwise it
        // stays where it was placed.
        const bool stored = reg.ValueExists(BasicInfo(), QStringLiteral("Left")) ||
                            reg.ValueExists(BasicInfo(), QStringLiteral("Top")) ||
                            reg.ValueExists(BasicInfo(), QStringLiteral("Width")) ||
                            reg.ValueExists(BasicInfo(), QStringLiteral("Height"));
        if (stored)
            setGeometry(KeptOnScreen(QRect(left, top, w, h), frame));
    }
    // The stored state applies in every case, wsNormal when none is stored.
    SetWindowStateNumber(this, state);
}

void TMainFrame::FormShow()
{
    // Marks the current language and relabels everything once, before any document opens.
    CheckLanguageItems();
    RetranslateAll();

    // A ".kvo" name that is there opens (whether it is a plain file is for the opening to say);
    // one that is not is said.
    for (const QString& a : m_arguments) {
        if (IsDocumentArgument(a))
            OpenDocumentFile(a);
        else if (IsMissingDocumentArgument(a))
            ShowFileNotFound(a);
    }
    // A start whose arguments opened no document (none named one, or none could be read) goes
    // on as a start without them, rather than leaving an empty window.
    if (DocumentCount() > 0) {
        // With documents open, the first activation neither restores the placement nor opens File,
        // New.
        FirstActivation = false;
    } else if (FirstActivation) {
        bool startup;
        {
            TRegIniFile reg(ProductKey());
            startup = reg.ReadBool(BasicInfo(), QStringLiteral("Startup"), true);
        }
        // With Startup off the window is placed here and a blank document opens, named by the
        // start caption and the next number: "1" when none is open.
        if (!startup) {
            RestorePlacement();
            OpenDocumentFile(LoadLangStr(StartupCaptionString) + QString::number(DocumentCount() + 1));
        }
    }

    // The editing shortcuts are set only now that the window is shown.
    CutItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    SelectAllItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    StartKeptCopyNotices(this);
}

void TMainFrame::FormActivate()
{
    if (!m_activated) {
        // Placed and shown: from here on a change of place or state is the user's.
        m_activated = true;
        // The baseline FormClose compares with to tell whether the user moved or resized the
        // window.
        m_placedGeometry = geometry();
    }
    if (FirstActivation) {
        FirstActivation = false;
        bool startup;
        {
            TRegIniFile reg(ProductKey());
            startup = reg.ReadBool(BasicInfo(), QStringLiteral("Startup"), true);
        }
        // With Startup on, the default, the first activation restores the placement and opens
        // File, New; with it off, FormShow has already made its own start.
        if (startup) {
            RestorePlacement();
            // After the activation has been handled, so the dialog opens over a shown window.
            QMetaObject::invokeMethod(this, [this] { Application->Guard([this] { FileNewItemClick(); }); },
                                      Qt::QueuedConnection);
        }
    }
    // Cleared in every case, so only the first activation starts anything.
    FirstActivation = false;
}

void TMainFrame::FormClose()
{
    // Runs once, whether it is reached from closeEvent or from the destructor.
    if (m_closed)
        return;
    m_closed = true;
    StopGraphicsLibrary(this);

    for (const auto& c : m_activeFormChange)
        disconnect(c);
    m_activeFormChange.clear();

    // Settings are written only when the start completed.
    if (m_createdOk) {
        TRegIniFile reg(ProductKey());
        // A window closed while minimised (the session ending) comes back as it was shown.
        const int state = WindowStateOf(this) == wsMinimized ? m_shownState : WindowStateOf(this);
        // A window that did not start from the stored place (a start with documents) stores
        // only what the user changed in this session, so the next plain start keeps the rest.
        const bool stateDecided = m_placementRestored || !m_activated || m_stateChanged;
        // Example: a start with a document and a window never moved means activated, not restored
        // and geometry unchanged, so the stored bounds stay as they were.
        const bool boundsDecided = m_placementRestored || !m_activated || geometry() != m_placedGeometry;
        if (stateDecided)
            reg.WriteInteger(BasicInfo(), QStringLiteral("WindowState"), state);
        reg.WriteBool(BasicInfo(), QStringLiteral("Toolbar"), ToolbarItem->isChecked());
        reg.WriteBool(BasicInfo(), QStringLiteral("GraphicsLibrarybar"), GraphicsLibraryItem->isChecked());
        RegSaveToolbarPositions(this, ToolbarPositionsKey());
        // Bounds are stored only for a normal window, so closing while maximised keeps the last
        // normal bounds.
        if (state == wsNormal && boundsDecided) {
            const QRect client = geometry();
            reg.WriteInteger(BasicInfo(), QStringLiteral("Left"), client.x());
            reg.WriteInteger(BasicInfo(), QStringLiteral("Top"), client.y());
            reg.WriteInteger(BasicInfo(), QStringLiteral("Width"), client.width());
            reg.WriteInteger(BasicInfo(), QStringLiteral("Height"), client.height());
        }
    }

    QClipboard* clipboard = QGuiApplication::clipboard();
    // The transfer file the clipboard's objects still need, when they stay there.
    QString kept;
    // Only clipboard data that offers mixed objects is looked at.
    if (const QMimeData* data = clipboard->mimeData(); ClipboardOffersMixedObj(data)) {
        uint32_t count = 0;
        // The block names the transfer file; when it decodes, the file's absolute path is kept so
        // it can be compared with the files below.
        if (DecodeClipboardBlock(data->data(QString::fromLatin1(CF_MIXEDOBJ)), count, kept))
            kept = QFileInfo(kept).absoluteFilePath();
        // Objects another instance or a clipboard manager holds stay theirs. The program's own
        // go with it unless a clipboard manager takes them over: only where one runs is the
        // user offered to leave them there.
        if (ClipboardHoldsOwnObjects(data)) {
            bool stay = false;
            // Without a keeper the user is told and the objects go. With one, any answer but No
            // hands them over, waiting up to ClipboardHandOverMs.
            if (!ClipboardKeeperRunning()) {
                Application->MessageBox(LoadLangStr(NoClipboardManagerString), windowTitle(),
                                        MB_OK | MB_ICONINFORMATION);
            } else if (Application->MessageBox(LoadLangStr(LargeClipboardString), windowTitle(), MB_YESNO) !=
                       IDNO) {
                stay = HandClipboardToKeeper(ClipboardHandOverMs);
                if (!stay)
                    Application->MessageBox(LoadLangStr(ClipboardNotTakenString), windowTitle(),
                                            MB_OK | MB_ICONWARNING);
            }
            // Objects not taken over are cleared from the clipboard, and their transfer file is no
            // longer spared.
            if (!stay) {
                clipboard->clear();
                kept.clear();
            }
        }
    }
    // Transfer files nothing on the clipboard refers to any more go.
    for (const QString& file : FindFiles(TempDir(), QStringLiteral("KVO2K_*.clp")))
        if (kept.isEmpty() || QFileInfo(file).absoluteFilePath() != kept)
            QFile::remove(file);

    // The clipboard watch ends only after the clear above.
    disconnect(m_clipboardViewer);
    OpenDialog.reset();
}

void TMainFrame::FormHelp()
{
    UsersMenuItemClick();
}

// An empty hint brings back the ready text held in m_hint.
void TMainFrame::ApplicationHint(const QString& hint)
{
    // A menu item's caption may serve as its hint; the line shows it without its access key.
    StatusPanel[0]->setText(WithoutAccessKeys(hint.isEmpty() ? m_hint : hint));
}

void TMainFrame::showEvent(QShowEvent* event)
{
    // Only the first non-spontaneous show runs FormShow; a later show, such as a restore from the
    // window system, does not.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        Application->Guard([this] { FormShow(); });
    }
    QMainWindow::showEvent(event);
}

void TMainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Application->Guard([this] { FormActivate(); });
    // A change to minimised is not recorded, so m_shownState stays the last shown state, which
    // FormClose stores for a minimised window; a change after the first activation marks the state
    // as the user's.
    if (event->type() == QEvent::WindowStateChange && WindowStateOf(this) != wsMinimized) {
        if (m_activated && WindowStateOf(this) != m_shownState)
            m_stateChanged = true;
        m_shownState = WindowStateOf(this);
    }
    QMainWindow::changeEvent(event);
}

void TMainFrame::closeEvent(QCloseEvent* event)
{
    // The write batch lives across both CloseDocuments and FormClose.
    if (!m_closingWrites)
        m_closingWrites = std::make_unique<TRegWriteBatch>();
    bool canClose = true;
    Application->Guard([&] { canClose = CloseDocuments(); });
    // When a document refuses to close, the batch is dropped and the window stays open.
    if (!canClose) {
        m_closingWrites.reset();
        event->ignore();
        return;
    }
    Application->Guard([this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

bool TMainFrame::event(QEvent* event)
{
    // Status tips of menu items and buttons go to the hints panel instead of the status bar's
    // message.
    if (event->type() == QEvent::StatusTip) {
        ApplicationHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    if (const TMessageEvent* m = AsMessageEvent(event)) {
        // The WM_RELABEL message posted by RetranslateAll relabels this window.
        if (m->Msg == WM_RELABEL) {
            Application->Guard([this] { WMRetranslate(); });
            return true;
        }
    }
    return QMainWindow::event(event);
}

void TMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted; dropEvent sorts them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainFrame::dropEvent(QDropEvent* event)
{
    // Only local files are kept, and only document names among them open.
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    event->acceptProposedAction();
    Application->Guard([&] { WMDropFiles(names); });
}

void TMainFrame::WMCopyData(const COPYDATASTRUCT& data)
{
    if (!data.lpData || data.cbData == 0)
        return;
    // The text ends at the first NUL, and never beyond the block.
    const char* bytes = static_cast<const char*>(data.lpData);
    // Example: "a.kvo" followed by a NUL in a 10-byte block reads as "a.kvo"; a block with no NUL
    // is read for all 10 bytes.
    const size_t length = qstrnlen(bytes, data.cbData);
    const QString path = QString::fromUtf8(bytes, qsizetype(length));
    // Only a document name opens; anything else is ignored.
    if (IsDocumentArgument(path))
        OpenDocumentFile(path);
}

void TMainFrame::WMDropFiles(const QStringList& names)
{
    for (const QString& name : names)
        if (IsDocumentArgument(name))
            OpenDocumentFile(name);
}

void TMainFrame::WMDrawClipboard()
{
    const bool offers = ClipboardOffersPaste(QGuiApplication::clipboard()->mimeData());
    CleanClipboradItem->setEnabled(offers);
    // Paste needs both something to paste and an open document; the documents are told of the
    // offer either way.
    const bool paste = offers && DocumentCount() >= 1;
    PasteBtn->setEnabled(paste);
    PasteItem->setEnabled(paste);
    SetDocumentsPasteEnabled(offers);
}

void TMainFrame::ProbeLanguageDlls()
{
    // Tags in menu order; the library of each, as a built-in string number (0: none).
    static const struct { unsigned tag; unsigned library;
    } table[] = {
        {0x10004, TraditionalChineseLibraryString},
        {0x20004, SimplifiedChineseLibraryString},
        {5, CzechLibraryString},
        {0x10013, DutchLibraryString},
        {0x10009, 0},
        {0x1000C, FrenchLibraryString},
        {0x10007, GermanLibraryString},
        {14, HungarianLibraryString},
        {17, JapaneseLibraryString},
        {0x10012, KoreanLibraryString},
        {21, PolishLibraryString},
        {25, RussianLibraryString},
        {0x2001A, SerbianLibraryString},
        {10, SpanishLibraryString},
        {0x1001D, SwedishLibraryString},
    };
    // Rows pair with LanguageItems by index, so the table follows the menu order. Each library is
    // loaded only to see that it is there and is freed at once; one that does not load hides its
    // item. A row with library 0 is never probed, and its item stays visible.
    for (int i = 0; i < LanguageItems.size(); ++i) {
        QAction* item = LanguageItems.at(i);
        item->setData(table[i].tag);
        if (table[i].library == 0)
            continue;
        if (HINSTANCE library = LoadLibraryA(BuiltinString(table[i].library)))
            FreeLibrary(library);
        else
            item->setVisible(false);
    }

    // First match in this order; Spanish by its primary language.
    static const int order[] = {0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 1, 13, 14};
    // The first item in order whose tag matches the current language is checked; a match whose
    // item was hidden checks the fifth item instead. Index 4 is not in the order, and when nothing
    // matches no item is checked.
    const unsigned current = unsigned(CurrentLanguage);
    for (int index : order) {
        QAction* item = LanguageItems.at(index);
        const unsigned tag = item->data().toUInt();
        // Index 13 compares only the low ten bits of the current language with 10.
        const bool match = index == 13 ? (current & 0x3FF) == 10 : current == tag;
        if (match) {
            (item->isVisible() ? item : LanguageItems.at(4))->setChecked(true);
            break;
        }
    }
}

void TMainFrame::CheckLanguageItems()
{
    const unsigned current = unsigned(CurrentLanguage);
    // Checks the matching items and unchecks none; PopMemu_TraClick sets all the marks itself.
    for (QAction* item : LanguageItems)
        if (item->data().toUInt() == current)
            item->setChecked(true);
}

void TMainFrame::PopMemu_TraClick(QAction* sender)
{
    // A click on the checked item, the language already in use, does nothing; the triggered
    // handler has just put the mark back as it was.
    if (!sender || sender->isChecked())
        return;
    // A maximised document is shown normal during the relabel, and the active one is maximised
    // again afterwards.
    QPointer<QMdiSubWindow> maximised = MdiArea->activeSubWindow();
    if (maximised && maximised->isMaximized())
        maximised->showNormal();
    else
        maximised = nullptr;

    // The new language is stored in the options before its library is loaded and everything is
    // relabelled.
    CurrentLanguage = sender->data().toUInt();
    {
        TRegIniFile reg(ProductKey());
        reg.WriteInteger(OptionSection(), QStringLiteral("Language"), int(CurrentLanguage));
    }
    for (QAction* item : LanguageItems)
        item->setChecked(item->data().toUInt() == CurrentLanguage);
    LoadLanguageDll();
    RetranslateAll();

    // The document maximised again is the one active after the relabel.
    if (maximised)
        if (QMdiSubWindow* active = MdiArea->activeSubWindow())
            active->showMaximized();
}

void TMainFrame::RetranslateAll()
{
    m_hint = LoadLangStr(ReadyHintString);
    // The papers' texts first, so that the documents show their paper in the new language; the
    // paper trees follow them.
    LoadPaperTranslations();
    TPaperTrees::Instance()->Refresh();
    // A window may close while another relabels itself: each is held by a guarded pointer and
    // told only when it is still there. Only the relabel message of the window just told is
    // handled, so no other queued work (a dialog waiting to open) runs in the middle.
    QList<QPointer<TChildFrame>> documents;
    for (TChildFrame* doc : Documents())
        documents << doc;
    for (const QPointer<TChildFrame>& doc : documents) {
        if (!doc)
            continue;
        // sendPostedEvents, limited to the message event type, runs this relabel now, before the
        // next window is told.
        PostMessage(doc, WM_RELABEL, 0, 0);
        QCoreApplication::sendPostedEvents(doc, TMessageEvent::type());
    }
    // This window comes last, after every document.
    PostMessage(this, WM_RELABEL, 0, 0);
    QCoreApplication::sendPostedEvents(this, TMessageEvent::type());

    // Other open windows (dialogs, floating tool windows) relabel themselves on Qt's signal.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Every visible top-level window other than this one gets LanguageChange posted, to be handled
    // later.
    for (QWidget* w : windows)
        if (w != this && w->isVisible())
            QCoreApplication::postEvent(w, new QEvent(QEvent::LanguageChange));
}

void TMainFrame::WMRetranslate()
{
    ApplyLanguage();
}

void TMainFrame::ApplyLanguage()
{
    ApplyLanguageCharset(this);
    // The program name is also written to the settings as App Name.
    Application->Title = LoadLangStr(ProgramNameString);
    {
        TRegIniFile reg(ProductKey());
        reg.WriteString(BasicInfo(), QStringLiteral("App Name"), Application->Title);
    }
    setWindowTitle(LoadLangStr(ProgramNameString));

    const struct { TToolbarButtonX* button; int caption;
    } buttons[] = {
        {FileNewBtn, FileNewButtonString},
        {FileOpenBtn, FileOpenButtonString},
        {SaveBtn, SaveButtonString},
        {AcquireBtn, MainAcquireButtonString},
        {PrintBtn, PrintButtonString},
        {PrintPreviewBtn, MainPrintPreviewButtonString},
        {MultipleImagePrintWizardBtn, MultipleImagePrintWizardButtonString},
        {CutBtn, CutButtonString},
        {CopyBtn, CopyButtonString},
        {PasteBtn, MainPasteButtonString},
    };
    // Each button is widened for its new caption, and the bar is then rearranged.
    for (const auto& b : buttons) {
        b.button->SetCaption(LoadLangStr(b.caption));
        b.button->resize(StandardButtonWidth(b.button, b.button->Caption()), b.button->height());
    }
    UpToolbar->ArrangeControls();

    const struct { QAction* item; int caption; int hint; TToolbarButtonX* button;
    } items[] = {
        {File1->menuAction(), FileMenuString, FileMenuHintString, nullptr},
        {FileNewItem, FileNewItemString, FileNewHintString, FileNewBtn},
        {FileOpenItem, FileOpenItemString, FileOpenHintString, FileOpenBtn},
        {FileSaveItem, FileSaveItemString, FileSaveHintString, SaveBtn},
        {FileSaveAsItem, FileSaveAsItemString, FileSaveAsHintString, nullptr},
        {FileCloseItem, FileCloseItemString, FileCloseHintString, nullptr},
        {PrintItem, PrintItemString, PrintHintString, PrintBtn},
        {PageSetupItem, PageSetupItemString, PageSetupHintString, nullptr},
        {MultipleImagePrintWizardItem, MultipleImagePrintWizardItemString, MultipleImagePrintWizardHintString,
         MultipleImagePrintWizardBtn},
        {PrintPreviewItem, PrintPreviewItemString, PrintPreviewItemString, PrintPreviewBtn},
        {ExportItem, ExportItemString, ExportHintString, nullptr},
        {ImportItem, ImportItemString, ImportHintString, nullptr},
        {TWAINItem, TWAINItemString, TWAINHintString, nullptr},
        {SelectSourceItem, SelectSourceItemString, SelectSourceHintString, nullptr},
        {AcquireItem, AcquireItemString, AcquireHintString, AcquireBtn},
        {FileExitItem, FileExitItemString, FileExitHintString, nullptr},
        {Edit1->menuAction(), EditMenuString, EditMenuHintString, nullptr},
        {CutItem, CutItemString, CutHintString, CutBtn},
        {CopyItem, CopyItemString, CopyHintString, CopyBtn},
        {PasteItem, MainPasteItemString, MainPasteHintString, PasteBtn},
        {CleanClipboradItem, CleanClipboardItemString, CleanClipboardHintString, nullptr},
        {PaperPropertiesItem, PaperPropertiesItemString, PaperPropertiesHintString, nullptr},
        {PropertiesItem, PropertiesItemString, PropertiesHintString, nullptr},
        {SelectAllItem, MainSelectAllItemString, MainSelectAllHintString, nullptr},
        {DeleteItem, DeleteItemString, DeleteHintString, nullptr},
        {LockedItem, ObjectLockedItemString, LockedHintString, nullptr},
        {View1->menuAction(), ViewMenuString, ViewMenuHintString, nullptr},
        {ToolbarItem, ToolbarItemString, ToolbarHintString, nullptr},
        {GraphicsLibraryItem, GraphicsLibraryItemString, GraphicsLibraryHintString, nullptr},
        {OptionsItem, OptionsItemString, OptionsHintString, nullptr},
        {Window1->menuAction(), WindowMenuString, WindowMenuHintString, nullptr},
        {WindowCascadeItem, WindowCascadeItemString, WindowCascadeHintString, nullptr},
        {WindowTileVItem, WindowTileVItemString, WindowTileVHintString, nullptr},
        {WindowTileHItem, WindowTileHItemString, WindowTileHHintString, nullptr},
        {WindowArrangeItem, WindowArrangeItemString, WindowArrangeHintString, nullptr},
        {WindowMinimizeItem, WindowMinimizeItemString, WindowMinimizeHintString, nullptr},
    };
    // Each item gets its caption, and its hint as status tip; a button listed beside it gets the
    // hint as both tool tip and status tip.
    for (const auto& i : items) {
        i.item->setText(LoadLangStr(i.caption));
        i.item->setStatusTip(LoadLangStr(i.hint));
        if (i.button) {
            i.button->setToolTip(LoadLangStr(i.hint));
            i.button->setStatusTip(LoadLangStr(i.hint));
        }
    }
    GraphicsLibraryBar->SetCaption(LoadLangStr(GraphicsLibraryBarString));

    MemuLang->setTitle(LoadLangStr(LanguageMenuString));
    MemuLang->menuAction()->setStatusTip(LoadLangStr(LanguageMenuHintString));
    static const int languageCaptions[] = {
        TraditionalChineseLanguageItemString,
        SimplifiedChineseLanguageItemString,
        CzechLanguageItemString,
        DutchLanguageItemString,
        EnglishLanguageItemString,
        FrenchLanguageItemString,
        GermanLanguageItemString,
        HungarianLanguageItemString,
        JapaneseLanguageItemString,
        KoreanLanguageItemString,
        PolishLanguageItemString,
        RussianLanguageItemString,
        SerbianLanguageItemString,
        SpanishLanguageItemString,
        SwedishLanguageItemString,
    };
    // Captions go by index, in the menu order of BuildMenus.
    for (int i = 0; i < LanguageItems.size(); ++i)
        LanguageItems.at(i)->setText(LoadLangStr(languageCaptions[i]));

    UsersMenuItem->setText(LoadLangStr(UsersMenuString));
    OnlineSupportItem->setText(LoadLangStr(OnlineSupportMenuString));
    // The web site item keeps the built-in string, not a translated one.
    WWWConnectItem->setText(BuiltinString(WebSiteString));
    OnlineUpdateItem->setText(LoadLangStr(OnlineUpdateItemString));
    LinksItem1->setText(LoadLangStr(ImageSiteString));
    LinksItem1->setStatusTip(LoadLangStr(ImageSiteString));
    DownImageItem->setText(LoadLangStr(DownloadImagesItemString));
    DownImageItem->setStatusTip(LoadLangStr(DownloadImagesItemString));
    Help1->setTitle(LoadLangStr(HelpMenuString));
    Help1->menuAction()->setStatusTip(LoadLangStr(HelpMenuHintString));
    HelpAboutItem->setText(LoadLangStr(AboutItemString));

    UpToolbar->SetCaption(LoadLangStr(ToolBarCaptionString));
    UpToolbar->setToolTip(LoadLangStr(ToolBarHintString));
    PaintToolBar->SetCaption(LoadLangStr(PaintToolCaptionString));
    PaintToolBar->setToolTip(LoadLangStr(PaintToolHintString));

    const struct { TToolbarButtonX* button; int hint;
    } tools[] = {
        {ArrowBtn, ArrowToolHintString},       {LabelBtn, LabelToolHintString},
        {ImageBtn, ImageToolHintString},       {RectBtn, RectToolHintString},
        {EllipseBtn, EllipseToolHintString},   {BarCodeBtn, BarCodeToolHintString},
        {FileListBtn, FileListToolHintString}, {CDDBListBtn, CDDBListToolHintString},
    };
    for (const auto& t : tools) {
        t.button->setToolTip(LoadLangStr(t.hint));
        t.button->setStatusTip(LoadLangStr(t.hint));
    }

    scMRUFileList->SetSubmenuName(LoadLangStr(RecentFilesMenuString));
    // Only while the dialog exists, between FormCreate and FormClose.
    if (OpenDialog) {
        OpenDialog->Filter = LoadLangStr(LabelFileFilterString);
        OpenDialog->DefaultExt = LoadLangStr(LabelFileExtensionString);
    }
    // The hints panel shows the ready text in the new language.
    StatusPanel[0]->setText(m_hint);
    ArrowBtnClick();
}
