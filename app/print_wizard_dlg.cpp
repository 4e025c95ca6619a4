/*
 * Runs a two-page wizard that prints several open documents onto one sheet of labels. Page one
 * picks a paper type from the tree; TreeViewChange stores it in m_chosenPaper and rebuilds one
 * combo box per label position on page two, where the user assigns documents and PaintBox1Paint
 * draws the filled sheet from pages rendered once at construction. PrintSheet renders each
 * assigned document again at printer resolution, copies all the print needs into a WizardPrintJob,
 * hands it to a worker through RunPrintWorker and stores the chosen paper for the next start.
 */
#include "app/print_wizard_dlg.h"

#include "app/new_dlg.h"
#include "app/paper_tree.h"
#include "app/print_dlg.h"
#include "app/print_link.h"
#include "app/print_preview_image.h"
#include "document/child_frame.h"
#include "document/main_window_link.h"
#include "document/paper_sample.h"
#include "document/print_job.h"
#include "document/print_worker.h"
#include "document/rounding.h"
#include "interface/context_help.h"
#include "interface/dialog_form.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/window_message.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <cmath>

// Both the registry default for PrinterWizardPaperID and the text WizardPaperID falls back to when
// the stored text does not parse.
const char* const DefaultWizardPaperID = "{6E6690E2-B0E2-11D4-A7FC-004854125BCF}";

namespace {

constexpr TColor LabelFillColor = 0xF1F1F1;
// Fill of a circular label's core; rectangle cores take LabelFillColor.
constexpr TColor CoreFillColor = 0xF9F9F9;
// Pixels between neighbouring tiles in ScrollBox2, across and down.
constexpr int DocumentTileGap = 2;

// The file name part of a caption: the text after the last "\", "/" or ":".
QString FileNamePart(const QString& caption)
{
    // Stays -1 when no separator is found, so mid(0) returns the whole caption; for
    // "C:\labels\disc.lbl" the last separator is the second backslash and the result is
    // "disc.lbl".
    qsizetype at = -1;
    for (QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        at = std::max(at, caption.lastIndexOf(c));
    return caption.mid(at + 1);
}

struct WizardPosition {
    // Label position on the paper, copied from the paper's shape list.
    int32_t X, Y;
    int Page;             // index into the job's pages
    TColor OutlineColor;
};

// The block handed to the wizard's worker; filled before it starts.
struct WizardPrintJob : TPrintJobBlock {
    int ResolutionIndex = 1;
    // Pages are owned here; positions refer to them by index, and the worker takes raw pointers
    // into this vector.
    std::vector<std::unique_ptr<TBitmap>> Pages;
    std::vector<WizardPosition> Positions;   // the label positions with a document, in order
    bool MaskCore = false;
    bool OutLine = false;
};

int WizardPrintThreadProc(WizardPrintJob& job, TPrintWorker& worker, QObject* dialog)
{
    // These pointers into job.Pages stay valid while the job lives; the lambda in PrintSheet holds
    // the job by shared_ptr.
    std::vector<TSheetPosition> positions;
    for (const WizardPosition& p : job.Positions)
        positions.push_back({p.X, p.Y, job.Pages[size_t(p.Page)].get(), p.OutlineColor});
    PrintSheetCopies(
        job,
        [&](TPrintDocument& document) {
            return PrintComposedSheet(document, job.Paper, positions, job.MaskCore, job.OutLine, worker);
        },
        worker, dialog);
    return 0;
}

} // namespace

TGUID WizardPaperID(const QString& stored)
{
    TGUID id{};
    // Text that does not parse as a GUID falls back to DefaultWizardPaperID.
    if (!StringToGUID(stored, id))
        StringToGUID(QString::fromLatin1(DefaultWizardPaperID), id);
    return id;
}

int WizardPreviewDivisor(int paperWidth, int paperLength, int boxWidth, int boxHeight)
{
    // No box or a negative paper size gives 0, which PaintBox1Paint treats as nothing to draw.
    if (boxWidth <= 0 || boxHeight <= 0 || paperWidth < 0 || paperLength < 0)
        return 0;
    // RoundValue(v / d) <= n exactly when v / d <= n + 0.5.
    const double need = std::max(paperWidth / (boxWidth + 0.5), paperLength / (boxHeight + 0.5));
    // need is the smallest real divisor that fits both sides; it is rounded up, held at 7 or more
    // and capped at 1e9 before the int conversion. Example: a 2100 x 2970 sheet in a 201 x 283 box
    // gives need about 10.48, so d starts at 11, and 191 x 270 fits at once.
    int d = std::max(7, int(std::min(std::ceil(need), 1e9)));
    // Up to three checks, each adding 1 on failure, cover rounding that lands just past the box.
    for (int guard = 0; guard < 3; ++guard) {
        if (RoundValue(double(paperWidth) / d) <= boxWidth && RoundValue(double(paperLength) / d) <= boxHeight)
            break;
        ++d;
    }
    return d;
}

TMultipleImagePrintWizardDlg::TMultipleImagePrintWizardDlg(QWidget* owner, const QList<TChildFrame*>& documents)
    : QDialog(owner)
{
    SetUpFixedDialog(this, "MultipleImagePrintWizardDlg", 544, 366);
    // A QPointer turns null when its document window is destroyed; BuildAssignmentRows and
    // PrintSheet test for that.
    for (TChildFrame* doc : documents)
        m_documents << QPointer<TChildFrame>(doc);

    PageControl = Named(new QStackedWidget(this), "PageControl");
    PageControl->setGeometry(0, 0, 544, 325);
    BackBtn = Named(new QPushButton(this), "BackBtn");
    BackBtn->setGeometry(292, 335, 75, 25);
    // Back stays off on page one; Next stays off until TreeViewChange accepts a paper.
    BackBtn->setEnabled(false);
    NextBtn = Named(new QPushButton(this), "NextBtn");
    NextBtn->setGeometry(371, 335, 75, 25);
    NextBtn->setDefault(true);
    NextBtn->setEnabled(false);
    CancelBtn = Named(new QPushButton(this), "CancelBtn");
    CancelBtn->setGeometry(460, 335, 75, 25);
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, 325, 540, 2);

    TabSheet1st = Named(new QWidget, "TabSheet1st");
    PageControl->addWidget(TabSheet1st);
    auto* image1 = new QLabel(TabSheet1st);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(0, 0, 164, 325);
    image1->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1c4f8c, stop:1 #9cc3e8);"));
    Label1 = Named(new QLabel(TabSheet1st), "Label1");
    Label1->move(176, 3);
    TreeView = Named(new TPaperTreeView(TabSheet1st), "TreeView");
    TreeView->setGeometry(176, 24, 225, 285);
    SetUpPaperTreeWidget(TreeView);
    GroupBox1 = Named(new QGroupBox(TabSheet1st), "GroupBox1");
    GroupBox1->setGeometry(412, 23, 125, 174);
    PaintBox = Named(new TSamplePaintBox(GroupBox1), "PaintBox");
    PaintBox->setGeometry(10, 17, 105, 148);
    PaintBox->OnPaint = [this](TCanvas* canvas) { PaintBoxPaint(canvas); };

    TabSheet2nd = Named(new QWidget, "TabSheet2nd");
    PageControl->addWidget(TabSheet2nd);
    ScrollBox1 = Named(new QScrollArea(TabSheet2nd), "ScrollBox1");
    ScrollBox1->setGeometry(12, 220, 269, 89);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // This widget holds the label rows that BuildAssignmentRows recreates for each paper.
    ScrollBox1->setWidget(new QWidget);
    ScrollBox1->setBackgroundRole(QPalette::Button);
    Label2 = Named(new QLabel(TabSheet2nd), "Label2");
    Label2->move(12, 200);
    Label3 = Named(new QLabel(TabSheet2nd), "Label3");
    Label3->move(12, 8);
    GroupBox2 = Named(new QGroupBox(TabSheet2nd), "GroupBox2");
    GroupBox2->setGeometry(304, 4, 225, 309);
    PaintBox1 = Named(new TSamplePaintBox(GroupBox2), "PaintBox1");
    PaintBox1->setGeometry(12, 17, 201, 283);
    PaintBox1->OnPaint = [this](TCanvas* canvas) { PaintBox1Paint(canvas); };
    ScrollBox2 = Named(new QScrollArea(TabSheet2nd), "ScrollBox2");
    ScrollBox2->setGeometry(12, 24, 277, 169);
    // ScrollBox2 does not size its TControlHost; ScrollBox2Resize does, after placing the tiles.
    ScrollBox2->setWidgetResizable(false);
    ScrollBox2->setBackgroundRole(QPalette::Base);
    ScrollBox2->setWidget(new TControlHost);
    ScrollBox2->widget()->setBackgroundRole(QPalette::Base);
    ScrollBox2->widget()->setAutoFillBackground(true);
    // Viewport resizes reach eventFilter, which lays the tiles out again.
    ScrollBox2->viewport()->installEventFilter(this);

    ApplyLanguageCharset(this);
    setWindowTitle(LoadLangStr(PrintWizardCaptionString));
    BackBtn->setText(LoadLangStr(BackButtonString));
    NextBtn->setText(LoadLangStr(NextButtonString));
    CancelBtn->setText(LoadLangStr(CancelButtonString));
    // Longer captions widen the buttons leftwards from Cancel's right edge, gaps kept.
    GrowToCaption(CancelBtn);
    GrowToCaption(NextBtn);
    GrowToCaption(BackBtn);
    CancelBtn->move(535 - CancelBtn->width(), CancelBtn->y());
    NextBtn->move(CancelBtn->x() - 14 - NextBtn->width(), NextBtn->y());
    BackBtn->move(NextBtn->x() - 4 - BackBtn->width(), BackBtn->y());
    Label1->setText(LoadLangStr(ProductDesignString));
    GroupBox1->setTitle(LoadLangStr(SampleGroupString));
    Label2->setText(LoadLangStr(PrintShapeSelectionString) + QStringLiteral(":"));
    Label3->setText(LoadLangStr(WindowsListString) + QStringLiteral(":"));
    GroupBox2->setTitle(LoadLangStr(PrintPreviewGroupString));
    for (QLabel* l : {Label1, Label2, Label3})
        l->adjustSize();
    Label1->setBuddy(TreeView);
    SetHelpContexts({{BackBtn, WizardBackHelpString},
                     {NextBtn, WizardNextHelpString},
                     {CancelBtn, CancelButtonHelpString},
                     {TreeView, PaperTreeHelpString},
                     {GroupBox1, PaperSampleHelpString},
                     {GroupBox2, PrintPreviewHelpString},
                     {ScrollBox2, WizardLabelListHelpString}});

    // Every document's page at 1.2 mm a pixel, rendered once.
    for (TChildFrame* doc : documents) {
        auto page = std::make_unique<TBitmap>();
        // These low-resolution pages serve the tiles and the page-two preview only; PrintSheet
        // renders its own at printer resolution.
        doc->RenderPage(page.get(), doc->Paper->ShapeWidth / 12, doc->Paper->ShapeHeight / 12, false, false, false);
        m_pages.push_back(std::move(page));
    }
    for (size_t k = 0; k < m_pages.size(); ++k) {
        // Tile k stands for documents[k] and m_pages[k], and so for combo index k + 1; it is
        // created on the host, where Tiles() finds it.
        auto* tile = new CPrintPreviewImage(static_cast<TControlHost*>(ScrollBox2->widget()));
        tile->FileName = FileNamePart(documents[qsizetype(k)]->Caption());
        tile->Picture.Assign(m_pages[k].get());
        tile->UpdateThumbRect();
    }
    ScrollBox2Resize();

    connect(TreeView, &TPaperTreeView::CurrentNodeChanged, this,
            [this](const QModelIndex& node) { Application->Guard([&] { TreeViewChange(node); }); });
    // Paper names show whole: the tree grows, the sample and the buttons move over, the pages
    // widen and the lists of the second page take the room.
    connect(TreeView, &TPaperTreeView::Shown, this, [this] {
        if (const int grow = GrowToItems(TreeView)) {
            PushRight({GroupBox1, GroupBox2, BackBtn, NextBtn, CancelBtn},
                      {PageControl, findChild<QFrame*>(QStringLiteral("Bevel1")), ScrollBox1, ScrollBox2}, grow);
            setFixedSize(width() + grow, height());
        }
    });
    connect(NextBtn, &QPushButton::clicked, this, [this] { Application->Guard([this] { NextBtnClick(); }); });
    connect(BackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    TRegIniFile reg(ProductKey());
    // Read before ShowTree so the tree can open on the paper used last.
    m_chosenPaper = WizardPaperID(
        reg.ReadString(BasicInfo(), QStringLiteral("PrinterWizardPaperID"), QString::fromLatin1(DefaultWizardPaperID)));
    TreeView->ShowTree(true, [](int i) { return MainWindowLink()->ImageListIcon(i); }, true, m_chosenPaper, false);
    // With no current node, the invalid index keeps Next disabled and hides the sample.
    if (!TreeView->currentIndex().isValid())
        TreeViewChange(QModelIndex());
    InstallContextHelp(this);
    CentreOnScreen(this, owner);
}

TMultipleImagePrintWizardDlg::~TMultipleImagePrintWizardDlg() = default;

int TMultipleImagePrintWizardDlg::Execute()
{
    // Any result other than 1, including a dialog closed some other way, is reported as 2, as
    // Cancel gives.
    return exec() == 1 ? 1 : 2;
}

std::vector<CPrintPreviewImage*> TMultipleImagePrintWizardDlg::Tiles() const
{
    std::vector<CPrintPreviewImage*> tiles;
    // Only the host's children that are CPrintPreviewImage count, in the order Controls() gives.
    for (TGraphicControl* c : static_cast<TControlHost*>(ScrollBox2->widget())->Controls())
        if (auto* t = qobject_cast<CPrintPreviewImage*>(c))
            tiles.push_back(t);
    return tiles;
}

bool TMultipleImagePrintWizardDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBox2->viewport() && event->type() == QEvent::Resize)
        ScrollBox2Resize();
    return QDialog::eventFilter(watched, event);
}

void TMultipleImagePrintWizardDlg::ScrollBox2Resize()
{
    const std::vector<CPrintPreviewImage*> tiles = Tiles();
    if (tiles.empty())
        return;
    // Every tile is placed as if it had the first tile's size; a tile goes beside the previous one
    // while two tile widths, the current left and a gap fit in ScrollBox2's width, else it starts
    // a new row. Example: 120-pixel tiles in a 277-pixel box sit at left 0 and 122, then the third
    // starts a row at top 122.
    ScrollBox2->verticalScrollBar()->setValue(0);
    const int w0 = tiles[0]->width(), h0 = tiles[0]->height();
    int pl = 0, pt = 0;
    tiles[0]->move(0, 0);
    for (size_t i = 1; i < tiles.size(); ++i) {
        if (2 * w0 + pl + DocumentTileGap <= ScrollBox2->width()) {
            pl += w0 + DocumentTileGap;
        } else {
            pl = 0;
            pt += h0 + DocumentTileGap;
        }
        tiles[i]->move(pl, pt);
    }
    // The host is at least two tiles and a gap wide, and ends where the last row ends.
    ScrollBox2->widget()->resize(std::max(ScrollBox2->viewport()->width(), 2 * w0 + DocumentTileGap), pt + h0);
}

void TMultipleImagePrintWizardDlg::TreeViewChange(const QModelIndex& node)
{
    // Only nodes whose marker is 0 carry a paper; any other node disables Next and hides the
    // sample.
    PaperType* paper = node.isValid() && PaperNodeMarker(node) == 0 ? PaperNodePaper(node) : nullptr;
    if (!paper) {
        NextBtn->setEnabled(false);
        PaintBox->hide();
        return;
    }
    // A paper that FindPaperType does not know leaves the previous choice, Next and the rows as
    // they were.
    if (!FindPaperType(paper->ID))
        return;
    m_chosenPaper = paper->ID;
    NextBtn->setEnabled(true);
    PaintBox->show();
    PaintBox->update();
    // Rebuilding discards every assignment made for the previous paper.
    BuildAssignmentRows();
}

void TMultipleImagePrintWizardDlg::BuildAssignmentRows()
{
    // The vectors hold the deleted widgets until they are cleared below.
    for (QLabel* l : m_rowLabels)
        delete l;
    for (QComboBox* c : m_rowCombos)
        delete c;
    m_rowLabels.clear();
    m_rowCombos.clear();
    const PaperType* paper = FindPaperType(m_chosenPaper);
    if (!paper)
        return;
    QWidget* rows = ScrollBox1->widget();
    // Rows are named by the paper's kind: the shape word when it has a mask, else circle or
    // rectangle.
    const QString word = LoadLangStr(paper->HasShapeMask ? ShapeString
                                     : paper->ShapeStyle == ShapeCircle ? CircleString : RectangleString);
    // All combos share one left edge, measured on the circle word plus "100 :", so the rows line
    // up.
    const int comboLeft = fontMetrics().horizontalAdvance(LoadLangStr(CircleString) + QStringLiteral("100 :")) + 10;
    QStringList items{LoadLangStr(NoneGraphicsString)};
    for (const QPointer<TChildFrame>& doc : m_documents)
        items << (doc ? FileNamePart(doc->Caption()) : QString());
    const int count = int(paper->Shapes.size());
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(word + QString::number(i + 1) + QStringLiteral(" : "), rows);
        label->setObjectName(QStringLiteral("pL%1").arg(i + 1));
        label->adjustSize();
        // Rows are 24 pixels apart: with three shapes they sit at 5, 29 and 53, and the row widget
        // is 75 pixels tall.
        label->move(10, 24 * i + 5);
        label->show();
        auto* combo = new QComboBox(rows);
        combo->setObjectName(QStringLiteral("pCB%1").arg(i + 1));
        SetHelpContext(combo, WizardLabelPositionHelpString);
        combo->setGeometry(comboLeft, 24 * i + 3, 130, 21);
        combo->addItems(items);
        combo->view()->setMinimumWidth(200);
        combo->setCurrentIndex(0);
        combo->show();
        // A change only repaints the preview; painting and printing read the combos directly.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { AssignmentComboChange(); });
        m_rowLabels.push_back(label);
        m_rowCombos.push_back(combo);
    }
    rows->resize(comboLeft + 140, std::max(24 * count + 3, 1));
    ApplyLanguageCharset(ScrollBox1);
    PaintBox1->update();
}

void TMultipleImagePrintWizardDlg::AssignmentComboChange()
{
    PaintBox1->update();
}

void TMultipleImagePrintWizardDlg::NextBtnClick()
{
    // On page one Next switches pages; on page two it is the Print step.
    if (PageControl->currentWidget() == TabSheet1st) {
        PageControl->setCurrentWidget(TabSheet2nd);
        PageControlChange();
    } else {
        PrintSheet();
    }
}

void TMultipleImagePrintWizardDlg::BackBtnClick()
{
    if (PageControl->currentWidget() == TabSheet2nd) {
        PageControl->setCurrentWidget(TabSheet1st);
        PageControlChange();
    }
}

void TMultipleImagePrintWizardDlg::PageControlChange()
{
    if (PageControl->currentWidget() == TabSheet2nd) {
        BackBtn->setEnabled(true);
        NextBtn->setText(LoadLangStr(PreviewPrintButtonString));
        SetHelpContext(NextBtn, WizardPrintHelpString);
        NextBtn->setFocus();
    } else {
        NextBtn->setText(LoadLangStr(NextButtonString));
        SetHelpContext(NextBtn, WizardNextHelpString);
        BackBtn->setEnabled(false);
    }
}

void TMultipleImagePrintWizardDlg::PaintBoxPaint(TCanvas* canvas)
{
    if (const PaperType* paper = FindPaperType(m_chosenPaper))
        DrawPaperSample(canvas, paper, 20, TRect(0, 0, PaintBox->width(), PaintBox->height()));
}

void TMultipleImagePrintWizardDlg::PaintBox1Paint(TCanvas* canvas)
{
    const PaperType* p = FindPaperType(m_chosenPaper);
    const int cw = PaintBox1->width(), ch = PaintBox1->height();
    // R turns a paper length into preview pixels by rounded division by d.
    const int d = p ? WizardPreviewDivisor(p->PaperWidth, p->PaperLength, cw, ch) : 0;
    if (!p || d <= 0)
        return;
    auto R = [d](double v) { return RoundValue(v / d); };
    const int w = R(p->PaperWidth), h = R(p->PaperLength);
    // The sheet is centred in the box; its shadow is a 4-pixel band along the right and bottom
    // edges, shifted 4 pixels down.
    const int L = (cw - w) / 2, T = (ch - h) / 2;
    const TRect sheetRect(L, T, L + w, T + h);

    const TPen savedPen = canvas->Pen;
    const TBrush savedBrush = canvas->Brush;
    canvas->Brush.Color = PaperShadowColor;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(TRect(sheetRect.Right, T + 4, sheetRect.Right + 4, sheetRect.Bottom + 4));
    canvas->FillRect(TRect(L + 4, sheetRect.Bottom, sheetRect.Right + 4, sheetRect.Bottom + 4));

    // The sheet is drawn off-screen first, and only sheetRect of it is copied to the canvas at the
    // end.
    TBitmap off(cw, ch, pf24bit);
    TCanvas* c = off.Canvas();
    c->Pen.Style = psClear;
    c->Brush.Color = PaperSheetColor;
    c->Rectangle(sheetRect);
    // labelRect scales a shape's position and size; coreRect centres a square of side R(k) in it.
    // Example: at d 10 a 1200-wide label with core 150 is 120 pixels wide, with a 15-pixel core
    // starting 52 pixels in.
    auto labelRect = [&](int x, int y, int lw, int lh) { return TRect(R(x) + L, R(y) + T, R(x) + L + R(lw), R(y) + T + R(lh)); };
    auto coreRect = [&](int x, int y, int lw, int lh, int k) {
        return TRect(R(x) + L + (R(lw) - R(k)) / 2, R(y) + T + (R(lh) - R(k)) / 2, R(x) + L + (R(lw) + R(k)) / 2,
                     R(y) + T + (R(lh) + R(k)) / 2);
    };
    // The other shapes in the pen and brush set; a rectangle's core only in the vector drawing.
    auto drawOtherShapes = [&](bool rectangleCores) {
        for (const PaperOtherShape& o : p->OtherShapes) {
            if (o.Style == ShapeCircle) {
                c->Ellipse(labelRect(o.X, o.Y, o.Width, o.Height));
                c->Ellipse(coreRect(o.X, o.Y, o.Width, o.Height, o.CoreWidth));
            } else if (o.Style == ShapeRectangle) {
                c->Rectangle(labelRect(o.X, o.Y, o.Width, o.Height));
                if (rectangleCores && o.CoreWidth != 0)
                    c->Ellipse(coreRect(o.X, o.Y, o.Width, o.Height, o.CoreWidth));
            }
        }
    };
    // Without a mask the labels are outlined vector shapes with any extra lines; a rectangle's
    // core is drawn only when CoreWidth is not 0.
    if (!p->HasShapeMask) {
        c->Brush.Style = bsSolid;
        c->Pen.Style = psSolid;
        c->Pen.Color = PaperOutlineColor;
        c->Pen.Width = 1;
        for (const PaperShape& s : p->Shapes) {
            c->Brush.Color = LabelFillColor;
            if (p->ShapeStyle == ShapeCircle) {
                c->Ellipse(labelRect(s.X, s.Y, p->ShapeWidth, p->ShapeHeight));
                c->Brush.Color = CoreFillColor;
                c->Ellipse(coreRect(s.X, s.Y, p->ShapeWidth, p->ShapeHeight, p->CoreWidth));
            } else if (p->ShapeStyle == ShapeRectangle) {
                c->Rectangle(labelRect(s.X, s.Y, p->ShapeWidth, p->ShapeHeight));
                if (p->CoreWidth != 0) {
                    c->Brush.Color = LabelFillColor;
                    c->Ellipse(coreRect(s.X, s.Y, p->ShapeWidth, p->ShapeHeight, p->CoreWidth));
                }
            }
            for (const PaperExtraLine& e : p->ExtraLines) {
                c->MoveTo(int(double(s.X + e.XFrom) / d + L), int(double(s.Y + e.YFrom) / d + T));
                c->LineTo(int(double(s.X + e.XTo) / d + L), int(double(s.Y + e.YTo) / d + T));
            }
        }
        c->Brush.Style = bsClear;
        drawOtherShapes(true);
        c->Brush.Style = bsSolid;
    } else {
        // The mask is stretched to one label's pixel size, at least 1 by 1, and ANDed into each
        // label rectangle, so only its dark parts mark the sheet.
        const int mw = std::max(R(p->ShapeWidth), 1), mh = std::max(R(p->ShapeHeight), 1);
        TBitmap mask(mw, mh, pf24bit);
        mask.Canvas()->Brush.Color = clWhite;
        mask.Canvas()->FillRect(TRect(0, 0, mw, mh));
        if (p->ShapeMaskBitmap && !p->ShapeMaskBitmap->Empty())
            mask.Canvas()->StretchDraw(TRect(0, 0, mw, mh), p->ShapeMaskBitmap.get());
        c->CopyMode = cmSrcAnd;
        for (const PaperShape& s : p->Shapes)
            c->CopyRect(labelRect(s.X, s.Y, p->ShapeWidth, p->ShapeHeight), mask.Canvas(), TRect(0, 0, mw, mh));
        TBitmap fill(cw, ch, pf24bit);
        fill.Canvas()->Brush.Color = LabelFillColor;
        fill.Canvas()->FillRect(sheetRect);
        // ORing LabelFillColor over the sheet turns black left by the mask into that fill.
        c->CopyMode = cmSrcPaint;
        c->CopyRect(sheetRect, fill.Canvas(), sheetRect);
        c->CopyMode = cmSrcCopy;
        c->Brush.Style = bsClear;
        c->Pen.Style = psSolid;
        c->Pen.Color = LabelFillColor;
        drawOtherShapes(false);
    }
    c->Pen.Style = psSolid;
    c->Pen.Color = clBlack;
    c->Brush.Style = bsClear;
    c->Rectangle(sheetRect);
    // Each assigned page is ANDed into its label rectangle, so its white lets the label drawing
    // show through; combo j belongs to Shapes[j] and index k picks m_pages[k - 1].
    c->CopyMode = cmSrcAnd;
    for (size_t j = 0; j < m_rowCombos.size() && j < p->Shapes.size(); ++j) {
        const int k = m_rowCombos[j]->currentIndex();
        if (k >= 1 && size_t(k - 1) < m_pages.size())
            c->StretchDraw(labelRect(p->Shapes[j].X, p->Shapes[j].Y, p->ShapeWidth, p->ShapeHeight),
                           m_pages[size_t(k - 1)].get());
    }
    c->CopyMode = cmSrcCopy;
    canvas->CopyMode = cmSrcCopy;
    canvas->CopyRect(sheetRect, c, sheetRect);
    canvas->Pen = savedPen;
    canvas->Brush = savedBrush;
}

void TMultipleImagePrintWizardDlg::PrintSheet()
{
    // Printing needs a row with a document, an installed printer, a known paper, a confirmed page
    // print dialog and a printer that takes jobs; each failure returns before anything is stored.
    bool any = false;
    for (QComboBox* row : m_rowCombos)
        any = any || row->currentIndex() > 0;
    if (!any) {
        Application->MessageBox(LoadLangStr(NoImageChosenString), windowTitle(), MB_OK);
        return;
    }
    if (Printer()->Printers().isEmpty()) {
        MessageDlg(LoadLangStr(NoPrinterString), mtInformation, mbOK);
        return;
    }
    const PaperType* paper = FindPaperType(m_chosenPaper);
    if (!paper)
        return;
    TPrintOptions options;
    if (!RunPagePrintDlg(this, PageModeLabel, options))
        return;

    auto job = std::make_shared<WizardPrintJob>();
    if (!CopyPaperType(paper, &job->Paper))
        return;
    job->Paper.ID = m_chosenPaper;
    job->Copies = options.Copies;
    job->ResolutionIndex = options.ResolutionIndex;
    job->MaskCore = options.MaskCore;
    job->OutLine = options.OutLine;
    job->Target = Printer()->Target();
    job->Title = LoadLangStr(PrintWizardCaptionString) + QStringLiteral(" - ") + LoadLangStr(ProgramNameString);
    if (!PrinterTakesJobs(job->Target))
        return;
    const int dpi = PrintResolutionDpi(options.ResolutionIndex);
    // Each used document is rendered once at printer resolution, however many rows name it; pageOf
    // maps a document index to its page in the job, or -1. Example: rows choosing C, none, C, A of
    // documents A, B, C give A page 0 and C page 1, so pageOf is 0, -1, 1.
    std::vector<int> pageOf(size_t(m_documents.size()), -1);
    for (int c = 0; c < int(m_documents.size()); ++c) {
        TChildFrame* doc = m_documents[c];
        bool used = false;
        for (QComboBox* row : m_rowCombos)
            used = used || row->currentIndex() - 1 == c;
        // A document closed since construction is skipped, and its rows with it.
        if (!used || !doc)
            continue;
        auto page = std::make_unique<TBitmap>();
        doc->RenderPage(page.get(), PrintPixels(doc->Paper->ShapeWidth, dpi), PrintPixels(doc->Paper->ShapeHeight, dpi),
                        false, options.StyleIndex != 0, false);
        pageOf[size_t(c)] = int(job->Pages.size());
        job->Pages.push_back(std::move(page));
    }
    // The row choices and outline colours are copied now: the worker reads no widget.
    for (size_t i = 0; i < m_rowCombos.size() && i < job->Paper.Shapes.size(); ++i) {
        // Positions follow row order, and rows with none or an unrendered document add nothing; in
        // the example above they are pages 1, 1 and 0.
        const int c = m_rowCombos[i]->currentIndex() - 1;
        if (c < 0 || c >= int(pageOf.size()) || pageOf[size_t(c)] < 0)
            continue;
        job->Positions.push_back({job->Paper.Shapes[i].X, job->Paper.Shapes[i].Y, pageOf[size_t(c)],
                                  m_documents[c]->OutlineColor});
    }

    TPrintWorker worker;
    // The lambda holds job by shared_ptr, keeping the pages and positions alive for the worker.
    RunPrintWorker(this, PrintProgressText(LoadLangStr(PrintWizardCaptionString)), worker,
                   [job](TPrintWorker& w, QObject* progress) { WizardPrintThreadProc(*job, w, progress); });

    TRegIniFile reg(ProductKey());
    // Reached only when every check passed, so a cancelled dialog leaves the stored paper
    // unchanged.
    reg.WriteString(BasicInfo(), QStringLiteral("PrinterWizardPaperID"), GUIDToString(m_chosenPaper));
    ReportPrintOutcome(*job);
    done(1);
}
