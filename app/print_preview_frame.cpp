/*
 * Shows one recorded page at a chosen zoom inside a grey scrolling area, with Print, Setup and
 * Close on a tool bar. SetPage fixes the page's 100% size in screen pixels from its millimetre
 * size, and Execute takes that as the base size. Execute then hides the caller's window, restores
 * the saved zoom, runs modally, saves the zoom and gives the caller's window this window's
 * placement. Each zoom change or resize recomputes the page size, and PagePlace centres the page
 * or keeps a margin around it. Execute returns 1 for Print and 2 otherwise.
 */
#include "app/print_preview_frame.h"

#include "interface/dialog_form.h"

#include "app/new_dlg.h"
#include "app/program_icon.h"
#include "controls/printer_setup_dialog.h"
#include "document/rounding.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/cursors.h"
#include "platform/graphics.h"
#include "platform/registry.h"

#include <algorithm>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Combo indices of the two fitted zooms that FormCreate appends after the seven fixed percentages;
// Margin is the gap in pixels kept around the page.
constexpr int PageWidthItem = 7;
constexpr int FullPageItem = 8;
constexpr int Margin = 10;

} // namespace

// Maps the fixed zoom entries 0..6 (200% down to 10%) to scale factors; any other index, including
// the fitted entries 7 and 8, gives 0.
double PreviewZoomFactor(int index)
{
    static const double factors[] = {2.0, 1.5, 1.0, 0.75, 0.5, 0.25, 0.1};
    return index >= 0 && index < 7 ? factors[index] : 0.0;
}

TPrintPreviewFrame::TPrintPreviewFrame(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PrintPreviewFrame"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(12);
    setFont(formFont);
    resize(498, 385);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QWidget(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setFixedHeight(25);
    PrintBtn = new QPushButton(ToolBar);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    PrintBtn->setGeometry(0, 2, 75, 21);
    SetupBtn = new QPushButton(ToolBar);
    SetupBtn->setObjectName(QStringLiteral("SetupBtn"));
    SetupBtn->setGeometry(75, 2, 75, 21);
    ZoomSizeComboBox = new QComboBox(ToolBar);
    ZoomSizeComboBox->setObjectName(QStringLiteral("ZoomSizeComboBox"));
    ZoomSizeComboBox->setGeometry(150, 2, 119, 21);
    // The order of these seven entries must match the factors in PreviewZoomFactor.
    ZoomSizeComboBox->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                                QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"),
                                QStringLiteral("10%")});
    CloseBtn = new QPushButton(ToolBar);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setGeometry(269, 2, 75, 21);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // The sheet is sized by ZoomSizeComboBoxChange from PagePlace, so the scroll range follows the
    // zoomed page rather than the viewport.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    QPalette pal = ScrollBox->palette();
    pal.setColor(QPalette::Window, ColorToQColor(0x828282));
    ScrollBox->setPalette(pal);
    ScrollBox->setBackgroundRole(QPalette::Window);
    m_sheet = new QWidget;
    m_sheet->setAutoFillBackground(false);
    ScrollBox->setWidget(m_sheet);
    PaintBox = new TSamplePaintBox(m_sheet);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->OnPaint = [this](TCanvas* canvas) { PaintBoxPaint(canvas); };
    // Resizes of the viewport also refit the page, through eventFilter.
    ScrollBox->viewport()->installEventFilter(this);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(ToolBar);
    layout->addWidget(ScrollBox, 1);
    layout->addWidget(StatusBar1);

    // Execute maps any result other than 1 (Close's 2, or 0 from closing the window) to 2.
    connect(PrintBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(SetupBtn, &QPushButton::clicked, this, [this] { SetupBtnClick(); });
    connect(ZoomSizeComboBox, &QComboBox::currentIndexChanged, this, [this] { ZoomSizeComboBoxChange(); });
    FormCreate();
}

TPrintPreviewFrame::~TPrintPreviewFrame() = default;

void TPrintPreviewFrame::FormCreate()
{
    ApplyLanguageCharset(this);
    setWindowTitle(LoadLangStr(PreviewCaptionString));
    PrintBtn->setText(LoadLangStr(PreviewPrintButtonString));
    SetupBtn->setText(LoadLangStr(PreviewSetupButtonString));
    CloseBtn->setText(LoadLangStr(PreviewCloseButtonString));
    // Appended last so they land at indices 7 and 8, the values of PageWidthItem and FullPageItem.
    ZoomSizeComboBox->addItem(LoadLangStr(ZoomPageWidthString));
    ZoomSizeComboBox->addItem(LoadLangStr(ZoomFullPageString));
    // Translated captions and zoom names get their room; the bar's controls stay side by side.
    for (QPushButton* b : {PrintBtn, SetupBtn, CloseBtn})
        GrowToCaption(b);
    SetupBtn->move(PrintBtn->x() + PrintBtn->width(), SetupBtn->y());
    ZoomSizeComboBox->setGeometry(SetupBtn->x() + SetupBtn->width(), ZoomSizeComboBox->y(),
                                  std::max(ZoomSizeComboBox->width(), ZoomSizeComboBox->sizeHint().width()),
                                  ZoomSizeComboBox->height());
    CloseBtn->move(ZoomSizeComboBox->x() + ZoomSizeComboBox->width(), CloseBtn->y());
    setWindowIcon(ProgramIcon());
}

void TPrintPreviewFrame::SetPage(const QPicture& page, int mmWidth, int mmHeight)
{
    Metafile = page;
    MetafileMMWidth = mmWidth;
    MetafileMMHeight = mmHeight;
    const int ppi = Screen->PixelsPerInch;
    // 0.03937 inches per millimetre; a 210 mm wide page at 96 ppi gives 210 × 0.03937 × 96 ≈
    // 793.7, about 794 pixels.
    PaintBox->resize(RoundValue(mmWidth * 0.03937 * ppi), RoundValue(mmHeight * 0.03937 * ppi));
}

void TPrintPreviewFrame::TakeMainWindowPlacement(QWidget* mainWindow)
{
    if (!mainWindow)
        return;
    // A maximised main window is copied as maximised and a normal one by its geometry; any other
    // state leaves this window's own size.
    const TWindowState state = WindowStateOf(mainWindow);
    if (state == wsMaximized)
        setWindowState(Qt::WindowMaximized);
    else if (state == wsNormal)
        setGeometry(mainWindow->geometry());
}

int TPrintPreviewFrame::Execute()
{
    // The caller's top-level window is hidden while the preview runs, unless that window is this
    // dialog itself.
    QWidget* mainWindow = CallerForm ? CallerForm->window() : nullptr;
    if (mainWindow == this)
        mainWindow = nullptr;
    if (mainWindow)
        mainWindow->hide();
    // The base size is read here, so SetPage must come before Execute; every zoom scales from this
    // size.
    BaseHeight = PaintBox->height();
    BaseWidth = PaintBox->width();
    TRegIniFile reg(ProductKey());
    // Full page is the default when nothing is saved. The explicit call that follows is needed
    // because setting the same index again emits no change signal.
    ZoomSizeComboBox->setCurrentIndex(reg.ReadInteger(BasicInfo(), QStringLiteral("ZoomSize"), FullPageItem));
    ZoomSizeComboBoxChange();
    const int result = exec();
    // Saved after exec, so the next preview starts at the zoom last shown.
    reg.WriteInteger(BasicInfo(), QStringLiteral("ZoomSize"), ZoomSizeComboBox->currentIndex());
    if (mainWindow) {
        const TWindowState state = WindowStateOf(this);
        if (state == wsMaximized) {
            mainWindow->showMaximized();
        } else {
            mainWindow->setGeometry(geometry());
            mainWindow->showNormal();
        }
    }
    return result == 1 ? 1 : 2;
}

void TPrintPreviewFrame::ApplyZoom(float factor)
{
    // For example, a base of 800×1120 at 0.75 gives 600×840.
    PaintBox->resize(RoundValue(BaseWidth * double(factor)), RoundValue(BaseHeight * double(factor)));
    PaintBox->update();
}

void TPrintPreviewFrame::ZoomSizeComboBoxChange()
{
    const int index = ZoomSizeComboBox->currentIndex();
    const QSize client = ScrollBox->viewport()->size();
    // Without a base size the zoom is left alone, which also avoids dividing by zero; the page is
    // still re-placed.
    if (BaseWidth > 0 && BaseHeight > 0) {
        if (index >= 0 && index < PageWidthItem) {
            ApplyZoom(float(PreviewZoomFactor(index)));
        } else if (index == PageWidthItem) {
            // Page width fills the viewport less both margins and keeps the aspect ratio: a
            // 500-wide viewport and an 800×1120 base give 480×672. The minimum of 1 keeps the size
            // positive in a tiny window.
            const int w = std::max(client.width() - 2 * Margin, 1);
            PaintBox->resize(w, RoundValue(double(w) / BaseWidth * BaseHeight));
        } else if (index == FullPageItem || index == -1) {
            const int h = std::max(client.height() - 2 * Margin, 1);
            PaintBox->resize(RoundValue(double(h) / BaseHeight * BaseWidth), h);
        }
    }
    const QRect place = PagePlace();
    m_sheet->resize(place.size());
    PaintBox->move(place.topLeft());
    // The view returns to the top left on every change, window resizes included.
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
    PaintBox->update();
}

// Returns the page's top-left within the sheet together with the sheet's size. On each axis, when
// the page and both margins fit, the page is centred and the sheet equals the viewport, so nothing
// scrolls; otherwise the page sits at Margin and the sheet is the page plus two margins. For
// example, a viewport 400 high and a page 300 high give 380 > 300, so top = 50 and the range is
// 400.
QRect TPrintPreviewFrame::PagePlace() const
{
    const QSize client = ScrollBox->viewport()->size();
    int left, top, rangeW, rangeH;
    if (client.height() - 2 * Margin > PaintBox->height()) {
        top = (client.height() - PaintBox->height()) / 2;
        rangeH = client.height();
    } else {
        top = Margin;
        rangeH = PaintBox->height() + 2 * Margin;
    }
    if (client.width() - 2 * Margin > PaintBox->width()) {
        left = (client.width() - PaintBox->width()) / 2;
        rangeW = client.width();
    } else {
        left = Margin;
        rangeW = PaintBox->width() + 2 * Margin;
    }
    return QRect(left, top, rangeW, rangeH);
}

void TPrintPreviewFrame::FormResize()
{
    ZoomSizeComboBoxChange();
}

void TPrintPreviewFrame::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

bool TPrintPreviewFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The scrolling area takes its size from the window's layout after the window's own resize.
    if (watched == ScrollBox->viewport() && event->type() == QEvent::Resize)
        FormResize();
    return QDialog::eventFilter(watched, event);
}

// The white sheet is always drawn; the picture is drawn only when both millimetre sizes are
// positive.
void TPrintPreviewFrame::PaintBoxPaint(TCanvas* canvas)
{
    canvas->Brush.Color = clWhite;
    canvas->Brush.Style = bsSolid;
    const TRect r(0, 0, PaintBox->width(), PaintBox->height());
    canvas->FillRect(r);
    if (MetafileMMWidth <= 0 || MetafileMMHeight <= 0)
        return;
    QPainter painter(PaintBox);
    // Maps MetafileMMWidth × 10 picture units (tenths of a millimetre) across the box's width, and
    // likewise for the height; a 210 mm page spans 2100 units.
    painter.scale(double(PaintBox->width()) / (MetafileMMWidth * 10.0),
                  double(PaintBox->height()) / (MetafileMMHeight * 10.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPicture(0, 0, Metafile);
}

void TPrintPreviewFrame::SetupBtnClick()
{
    // The printer setup dialog alone in its frame, over this window.
    TFormPrinterSetupDialog dialog;
    dialog.OwnerWindow = this;
    dialog.SetOkButtonCaption(LoadLangStr(OKButtonString));
    dialog.SetCancelButtonCaption(LoadLangStr(CancelButtonString));
    // Its result is not used here; the page shown stays as SetPage gave it.
    dialog.Execute();
}
