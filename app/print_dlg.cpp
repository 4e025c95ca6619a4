/*
 * Runs the print dialog for a document or for the multiple-image print wizard. It lays a
 * shape-selection group, resolution and colour-style lists, and page setup and preview buttons
 * over a printer dialog panel, with a small drawing of the paper's label positions and a full
 * print preview. Execute loads the settings, fixes them by page mode, and runs the printer dialog,
 * whose show handler PDShow lays the form out. On OK it stores the settings and, outside the
 * wizard, the label selection in the catalogue paper. m_selected mirrors the position check boxes;
 * the drawing and the preview read it, or the wizard's row lists.
 */
#include "app/print_dlg.h"

#include "app/new_dlg.h"
#include "app/paper_editor_dlg.h"
#include "app/print_preview_frame.h"
#include "app/print_wizard_dlg.h"
#include "controls/print_panel.h"
#include "document/child_frame.h"
#include "document/main_window_link.h"
#include "document/paper_sample.h"
#include "document/print_job.h"
#include "document/rounding.h"
#include "interface/context_help.h"
#include "interface/dialog_form.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

namespace {

constexpr TColor PlainBackColor = 0xE3E3E3;
constexpr TColor SelectedOutlineColor = 0x0000FF;
// Pixel density at which documents are rendered for the preview picture.
constexpr int PreviewDpi = 180;
// One layout preview pixel stands for 2.5 mm.
constexpr int LayoutScale = 25;

// Caption word of the position boxes: the shape word for no paper or a masked one, else circle or
// rectangle by the paper's shape style.
QString KindWord(const PaperType* paper)
{
    if (!paper)
        return LoadLangStr(ShapeString);
    if (paper->HasShapeMask)
        return LoadLangStr(ShapeString);
    return LoadLangStr(paper->ShapeStyle == ShapeCircle ? CircleString : RectangleString);
}

} // namespace

TPagePrintDlg::TPagePrintDlg(QWidget* owner) : QDialog(owner)
{
    SetUpObjectDialog(this, "PagePrintDlg", 433, 358);
    // Any size limits are lifted here; PDShow later fixes the size to the printer panel's layout.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Of these two casts, one succeeds for a document or wizard owner, else neither; the wizard's
    // paper is used before the document's.
    m_document = qobject_cast<TChildFrame*>(owner);
    m_wizard = qobject_cast<TMultipleImagePrintWizardDlg*>(owner);

    PD = new TFormPrintCommDialog(this);
    PD->Options = poPageNums;
    // PDShow runs when the printer dialog shows, and moves this form's controls into place around
    // its panel.
    PD->OnShow = [this](QObject*) { PDShow(); };
    GroupBox = Named(new QGroupBox(this), "GroupBox");
    GroupBox->setGeometry(12, 148, 225, 183);
    PaintBox = Named(new TSamplePaintBox(GroupBox), "PaintBox");
    PaintBox->setGeometry(8, 17, 84, 118);
    PaintBox->OnPaint = [this](TCanvas* canvas) { PaintBoxPaint(canvas); };
    CheckBoxFull = Named(new QCheckBox(GroupBox), "CheckBoxFull");
    CheckBoxFull->setGeometry(100, 14, 85, 17);
    CheckBoxOutLine = Named(new QCheckBox(GroupBox), "CheckBoxOutLine");
    CheckBoxOutLine->setGeometry(8, 138, 210, 17);
    PageSetupBtn = Named(new QPushButton(this), "PageSetupBtn");
    PageSetupBtn->setGeometry(12, 317, 89, 25);
    ResolutionComboBox = Named(new QComboBox(this), "ResolutionComboBox");
    ResolutionComboBox->setGeometry(316, 260, 80, 21);
    Label1 = Named(new QLabel(this), "Label1");
    Label1->move(248, 264);
    Label1->setBuddy(ResolutionComboBox);
    Label2 = Named(new QLabel(this), "Label2");
    Label2->move(248, 288);
    PrintStyleComboBox = Named(new QComboBox(this), "PrintStyleComboBox");
    PrintStyleComboBox->setGeometry(316, 284, 80, 21);
    Label2->setBuddy(PrintStyleComboBox);
    PreviewBtn = Named(new QPushButton(this), "PreviewBtn");
    PreviewBtn->setGeometry(108, 317, 89, 25);
    ScrollBox1 = Named(new QScrollArea(GroupBox), "ScrollBox1");
    ScrollBox1->setGeometry(112, 32, 101, 105);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The box list is a plain widget that the scroll area does not resize; the constructor sizes
    // it to its boxes.
    ScrollBox1->setWidget(new QWidget);
    ScrollBox1->setWidgetResizable(false);
    CheckBoxMaskCore = Named(new QCheckBox(GroupBox), "CheckBoxMaskCore");
    CheckBoxMaskCore->setGeometry(8, 156, 210, 17);

    ApplyLanguageCharset(this);
    PD->SetOkButtonCaption(LoadLangStr(OKButtonString));
    PD->SetCancelButtonCaption(LoadLangStr(CancelButtonString));
    setWindowTitle(LoadLangStr(PrintCaptionString));
    PageSetupBtn->setText(LoadLangStr(PageSetupButtonString));
    PreviewBtn->setText(LoadLangStr(PrintPreviewButtonString));
    GroupBox->setTitle(LoadLangStr(PrintShapeSelectionString));
    CheckBoxMaskCore->setText(LoadLangStr(MaskCoreRegionString));
    CheckBoxOutLine->setText(LoadLangStr(DrawOutLineString));
    CheckBoxFull->setText(LoadLangStr(FullPageBoxString));
    Label1->setText(LoadLangStr(ResolutionLabelString));
    Label2->setText(LoadLangStr(PrintStyleLabelString));
    Label1->adjustSize();
    Label2->adjustSize();
    FitGroupFrame(GroupBox);
    // Translated captions get the room they need; the boxes follow their labels.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{CheckBoxFull, PageSetupBtn, PreviewBtn})
        GrowToCaption(b);
    // The lists start at x = 316, or 4 pixels past the longer of the two labels when that lies
    // further right.
    const int boxesX = std::max(316, std::max(Label1->x() + Label1->width(), Label2->x() + Label2->width()) + 4);
    ResolutionComboBox->move(boxesX, ResolutionComboBox->y());
    PrintStyleComboBox->move(boxesX, PrintStyleComboBox->y());
    SetHelpContexts({{CheckBoxFull, FullPageHelpString},
                     {CheckBoxOutLine, PrintOutLineHelpString},
                     {CheckBoxMaskCore, PrintMaskCoreHelpString},
                     {PageSetupBtn, PrintPageSetupHelpString},
                     {PreviewBtn, PrintPreviewHelpString},
                     {ResolutionComboBox, PrintResolutionHelpString},
                     {PrintStyleComboBox, PrintStyleHelpString}});
    ResolutionComboBox->addItems({LoadLangStr(ResolutionHighString), LoadLangStr(ResolutionMediumString),
                                  LoadLangStr(ResolutionLowString)});
    PrintStyleComboBox->addItems({LoadLangStr(PrintColorString), LoadLangStr(PrintGreyscaleString)});
    // Both lists as wide as the longer one needs.
    const int listWidth = std::max({ResolutionComboBox->width(), ResolutionComboBox->sizeHint().width(),
                                    PrintStyleComboBox->sizeHint().width()});
    ResolutionComboBox->resize(listWidth, ResolutionComboBox->height());
    PrintStyleComboBox->resize(listWidth, PrintStyleComboBox->height());

    TGUID id{};
    if (m_wizard)
        id = m_wizard->ChosenPaper();
    else if (m_document && m_document->Paper)
        id = m_document->Paper->ID;
    // A null CatalogPaper makes Execute refuse with the unknown paper message, and leaves the
    // position list empty.
    CatalogPaper = FindPaperType(id);

    if (CatalogPaper) {
        const QString word = KindWord(CatalogPaper);
        QWidget* boxes = ScrollBox1->widget();
        const int count = int(CatalogPaper->Shapes.size());
        int boxesWidth = 80;
        m_selected.resize(size_t(count));
        // One check box per label position, 16 pixels apart and named pC0, pC1 and so on, which
        // PositionBox looks up; m_selected starts from the catalogue's Selected flags.
        for (int i = 0; i < count; ++i) {
            auto* box = new QCheckBox(boxes);
            box->setObjectName(QStringLiteral("pC%1").arg(i));
            SetHelpContext(box, PrintLabelHelpString);
            box->setGeometry(3, 16 * i, 75, 17);
            // The first ten take their last digit as access key: "&1" to "&9" and "1&0", each its own.
            QString number = QString::number(i + 1);
            if (i < 10)
                number.insert(number.size() - 1, QLatin1Char('&'));
            box->setText(word + QLatin1Char(' ') + number);
            GrowToCaption(box);
            boxesWidth = std::max(boxesWidth, box->x() + box->width() + 2);
            box->setChecked(CatalogPaper->Shapes[size_t(i)].Selected != 0);
            m_selected[size_t(i)] = box->isChecked() ? 1 : 0;
            // Toggling any box refreshes m_selected from all the boxes and repaints the layout.
            connect(box, &QCheckBox::toggled, this, [this] { CheckBoxFullClick(); });
        }
        // The height is 16 per box plus one, and 1 for a paper with no positions.
        boxes->resize(boxesWidth, std::max(16 * count + 1, 1));
        // The boxes' translated captions show without a scroll bar across: the box list takes
        // the room up to the group's edge and, when that is not enough, nearer the preview.
        const int across =
            boxes->height() > ScrollBox1->height()
                ? ScrollBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox1)
                : 0;
        // need adds a vertical scroll bar's width only when the boxes are taller than the area.
        const int need = boxesWidth + across;
        if (need > ScrollBox1->width()) {
            // The area grows left, never nearer than 4 pixels to the paint box, never right of
            // where it was, and never past end. Example: x 112, width 101, paint box ending at 91,
            // need 130 and end 213 give left = max(96, min(112, 83)) = 96 and width min(130, 117)
            // = 117, so a scroll bar across may remain.
            const int end =
                std::max(GroupBox->contentsRect().right() + 1, ScrollBox1->geometry().right() + 1);
            const int left =
                std::max(PaintBox->geometry().right() + 1 + 4, std::min(ScrollBox1->x(), end - need));
            ScrollBox1->setGeometry(left, ScrollBox1->y(), std::min(need, end - left), ScrollBox1->height());
        }
    }
    // One answer to how the page prints: the style here and the printer's own colour mode.
    PD->OnJobOptionsChange = [this](bool properties) { JobOptionsChange(properties); };
    connect(PrintStyleComboBox, &QComboBox::activated, this, [this] { PrintStyleChange(); });
    connect(CheckBoxFull, &QCheckBox::toggled, this, [this] { CheckBoxFullClick(); });
    connect(CheckBoxOutLine, &QCheckBox::toggled, this, [this] { CheckBoxFullClick(); });
    connect(CheckBoxMaskCore, &QCheckBox::toggled, this, [this] { CheckBoxMaskCoreClick(); });
    connect(PageSetupBtn, &QPushButton::clicked, this, [this] { Application->Guard([this] { PageSetupBtnClick(); }); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { Application->Guard([this] { PreviewBtnClick(); }); });
    InstallContextHelp(this);
}

TPagePrintDlg::~TPagePrintDlg() = default;

// Looks the box up by its pC name among the list widget's direct children; null for an index with
// no box.
QCheckBox* TPagePrintDlg::PositionBox(int i) const
{
    return ScrollBox1->widget()->findChild<QCheckBox*>(QStringLiteral("pC%1").arg(i), Qt::FindDirectChildrenOnly);
}

bool TPagePrintDlg::Execute()
{
    if (!CatalogPaper) {
        MessageDlg(LoadLangStr(UnknownPaperString), mtInformation, mbOK);
        return false;
    }
    // Saved choices are kept by section. The defaults are full shape, outline and core mask on,
    // resolution index 1 and colour style.
    TRegIniFile reg(ProductKey());
    const QString section = BasicInfo();
    CheckBoxFull->setChecked(reg.ReadBool(section, QStringLiteral("FullShape"), true));
    CheckBoxOutLine->setChecked(reg.ReadBool(section, QStringLiteral("OutLine"), true));
    CheckBoxMaskCore->setChecked(reg.ReadBool(section, QStringLiteral("MaskCore"), true));
    ResolutionComboBox->setCurrentIndex(reg.ReadInteger(section, QStringLiteral("Res"), 1));
    PrintStyleComboBox->setCurrentIndex(reg.ReadInteger(section, QStringLiteral("Color"), 0));
    // Applies the saved full-shape choice to the position boxes and m_selected before the page
    // mode can override it.
    CheckBoxFullClick();

    // The wizard takes its positions from its own row lists, and full-page mode renders the whole
    // paper, so both hide the boxes. Each mode forces the choices it allows and disables them.
    const bool hideBoxes = m_wizard || PageMode == PageModeFull;
    if (m_wizard) {
        CheckBoxFull->setChecked(false);
        CheckBoxFull->setEnabled(false);
        CheckBoxMaskCore->setEnabled(true);
    } else if (PageMode == PageModeFull) {
        CheckBoxFull->setChecked(true);
        CheckBoxFull->setEnabled(false);
        CheckBoxMaskCore->setChecked(false);
        CheckBoxMaskCore->setEnabled(false);
    }
    if (hideBoxes)
        for (int i = 0; i < int(m_selected.size()); ++i)
            PositionBox(i)->setVisible(false);

    // PDShow runs while the printer dialog shows, and may force the core mask on for a masked
    // paper.
    const bool accepted = PD->Execute();
    if (accepted) {
        // In full-page mode the forced full-shape and core mask values are not saved, so the
        // user's own saved choices survive.
        if (PageMode != PageModeFull) {
            // The wizard's own use leaves the document print setting alone.
            if (!m_wizard)
                reg.WriteBool(section, QStringLiteral("FullShape"), CheckBoxFull->isChecked());
            reg.WriteBool(section, QStringLiteral("MaskCore"), CheckBoxMaskCore->isChecked());
        }
        reg.WriteBool(section, QStringLiteral("OutLine"), CheckBoxOutLine->isChecked());
        reg.WriteInteger(section, QStringLiteral("Res"), ResolutionComboBox->currentIndex());
        reg.WriteInteger(section, QStringLiteral("Color"), PrintStyleComboBox->currentIndex());
        // Only as many Selected flags are written as both the boxes and the catalogue paper have.
        if (!m_wizard)
            for (size_t i = 0; i < m_selected.size() && i < CatalogPaper->Shapes.size(); ++i)
                CatalogPaper->Shapes[i].Selected = m_selected[i];
    }
    return accepted;
}

bool RunPagePrintDlg(QWidget* owner, int32_t pageMode, TPrintOptions& options)
{
    // The QPointer becomes null when the dialog is destroyed while Execute runs, as when its owner
    // goes with it. The result is then false and options are left as they were.
    QPointer<TPagePrintDlg> dialog = new TPagePrintDlg(owner);
    dialog->PageMode = pageMode;
    const bool accepted = dialog->Execute();
    if (!dialog)
        return false;
    if (accepted)
        options = dialog->Options();
    delete dialog.data();
    return accepted;
}

TPrintOptions TPagePrintDlg::Options() const
{
    // Copies, outline, resolution, style and core mask are returned; full shape and label
    // selection go to the settings and the catalogue in Execute.
    TPrintOptions o;
    o.Copies = PD->Copies;
    o.OutLine = CheckBoxOutLine->isChecked();
    o.ResolutionIndex = ResolutionComboBox->currentIndex();
    o.StyleIndex = PrintStyleComboBox->currentIndex();
    o.MaskCore = CheckBoxMaskCore->isChecked();
    return o;
}

void TPagePrintDlg::PDShow()
{
    // The page range controls are hidden, and the shape group takes the range group's place.
    for (int id : {PrintRangeGroupItem, PrintAllItem, PrintSelectionItem, PrintPagesItem, PrintFromLabelItem,
                   PrintToLabelItem, PrintFromEditItem, PrintToEditItem})
        if (QWidget* item = PD->DialogItem(id))
            item->hide();
    QWidget* panel = PD->DialogHandle();
    // The window system's frame lies outside the form: the form keeps the margin its controls
    // have at the left also at the right and at the foot.
    const int margin = PD->DialogItemRect(PrintPrinterGroupItem).x();
    int formWidth = PD->DialogItemRect(PrintPrinterGroupItem).right() + 1 + margin;
    GroupBox->move(PD->DialogItemRect(PrintRangeGroupItem).topLeft());
    // OK, Cancel, Page Setup and Preview share one row, 10 pixels below the shape group.
    const int below = GroupBox->y() + GroupBox->height() + 10;
    for (int id : {PrintOkItem, PrintCancelItem}) {
        QWidget* button = PD->DialogItem(id);
        button->move(button->x(), below);
    }
    PageSetupBtn->move(GroupBox->x(), below);
    PreviewBtn->move(PageSetupBtn->x() + PageSetupBtn->width() + 10, below);
    // Wide translated captions push OK and Cancel to the right, and the form and the panel's
    // groups grow with them.
    const int free = PreviewBtn->x() + PreviewBtn->width() + 10;
    QWidget* ok = PD->DialogItem(PrintOkItem);
    QWidget* cancel = PD->DialogItem(PrintCancelItem);
    // Example: Preview ending at 290 gives free = 300, so OK at 260 moves both buttons 40 to the
    // right.
    if (ok->x() < free) {
        const int shift = free - ok->x();
        ok->move(ok->x() + shift, ok->y());
        cancel->move(cancel->x() + shift, cancel->y());
    }
    formWidth = std::max({formWidth, cancel->x() + cancel->width() + margin,
                          PrintStyleComboBox->x() + PrintStyleComboBox->width() + margin});
    // The lists sit 5 pixels apart under the copies group, each label centred on its list: a
    // 21-pixel list and a 13-pixel label put the label 4 lower.
    const QRect copies = PD->DialogItemRect(PrintCopiesGroupItem);
    ResolutionComboBox->move(ResolutionComboBox->x(), copies.y() + copies.height() + 5);
    Label1->move(Label1->x(), ResolutionComboBox->y() + (ResolutionComboBox->height() - Label1->height()) / 2);
    PrintStyleComboBox->move(PrintStyleComboBox->x(), ResolutionComboBox->y() + ResolutionComboBox->height() + 5);
    Label2->move(Label2->x(), PrintStyleComboBox->y() + (PrintStyleComboBox->height() - Label2->height()) / 2);
    // The height ends one margin below the button row.
    const int formHeight = PageSetupBtn->y() + PageSetupBtn->height() + margin;
    setFixedSize(formWidth, formHeight);
    // The panel grows with the form and lies beneath the form's own controls.
    panel->resize(formWidth, formHeight);
    panel->lower();
    // For a masked paper the core mask box is checked and locked each time the dialog shows.
    if (CatalogPaper && CatalogPaper->HasShapeMask) {
        CheckBoxMaskCore->setChecked(true);
        CheckBoxMaskCore->setEnabled(false);
    }
    if (QDialog* frame = PD->FrameHandle())
        CentreOnScreen(frame, frame->parentWidget());
}

namespace {

constexpr const char* ColourModeOption = "print-color-mode";

// Colour modes naming monochrome or bi-level count as grey; any other mode, colour among them,
// counts as colour.
bool GreyMode(const QByteArray& mode)
{
    return mode.contains("monochrome") || mode.contains("bi-level");
}

} // namespace

void TPagePrintDlg::JobOptionsChange(bool properties)
{
    const QByteArray mode = PD->JobOption(ColourModeOption);
    // A printer without a colour mode of its own prints as the style says.
    if (mode.isEmpty())
        return;
    // A colour mode chosen in Properties is the style; a printer just chosen takes the style,
    // unless it cannot print that way.
    const bool grey = PrintStyleComboBox->currentIndex() == 1;
    // Index 1 is greyscale, as the list was filled. When the printer refuses the mode, or
    // properties is set, the list is set from the printer's mode as it now stands.
    if (!properties &&
        (grey == GreyMode(mode) || PD->SetJobOption(ColourModeOption, grey ? "monochrome" : "color")))
        return;
    PrintStyleComboBox->setCurrentIndex(GreyMode(PD->JobOption(ColourModeOption)) ? 1 : 0);
}

void TPagePrintDlg::PrintStyleChange()
{
    const QByteArray mode = PD->JobOption(ColourModeOption);
    const bool grey = PrintStyleComboBox->currentIndex() == 1;
    // A printer without a colour mode, one already in the chosen mode, or one that takes the new
    // mode leaves the list as the user set it.
    if (mode.isEmpty() || GreyMode(mode) == grey ||
        PD->SetJobOption(ColourModeOption, grey ? "monochrome" : "color"))
        return;
    // The printer cannot print that way: the box says what it will print.
    PrintStyleComboBox->setCurrentIndex(GreyMode(mode) ? 1 : 0);
}

void TPagePrintDlg::CheckBoxFullClick()
{
    // With full shape on, every box is checked with its signals blocked, so this handler is not
    // re-entered per box, and all are disabled. Turning it off enables the boxes as they stand,
    // not as they were before. m_selected is taken from the boxes either way. The outline box also
    // calls this, just for the repaint.
    const bool full = CheckBoxFull->isChecked();
    for (int i = 0; i < int(m_selected.size()); ++i) {
        QCheckBox* box = PositionBox(i);
        if (full) {
            const QSignalBlocker block(box);
            box->setChecked(true);
        }
        box->setEnabled(!full);
        m_selected[size_t(i)] = box->isChecked() ? 1 : 0;
    }
    PaintBox->update();
}

bool TPagePrintDlg::positionSelected(int i) const
{
    // In the wizard a position counts when its row list names a document (index above 0); the
    // index minus one is the document, as PreviewBtnClick reads it.
    if (m_wizard) {
        const auto& rows = m_wizard->RowComboBoxes();
        return i < int(rows.size()) && rows[size_t(i)]->currentIndex() > 0;
    }
    return i < int(m_selected.size()) && m_selected[size_t(i)] != 0;
}

void TPagePrintDlg::PaintBoxPaint(TCanvas* canvas)
{
    const PaperType* p = CatalogPaper;
    // Pen and brush are kept and put back on every exit.
    const TPen pen = canvas->Pen;
    const TBrush brush = canvas->Brush;
    const TRect client(0, 0, PaintBox->width(), PaintBox->height());
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = p && p->HasShapeMask ? clWhite : PlainBackColor;
    canvas->FillRect(client);
    canvas->Pen.Color = PaperOutlineColor;
    canvas->Pen.Width = 1;
    if (!p) {
        canvas->Pen = pen;
        canvas->Brush = brush;
        return;
    }
    // Catalogue units are divided by LayoutScale with integer division term by term: a label at X
    // 250 and 500 wide spans pixels 10 to 30.
    constexpr int d = LayoutScale;
    // Centres a core of the given width in the shape: a core of 200 in a 500 shape at 0 gives (20
    // - 8) / 2 = 6, so pixels 6 to 14.
    auto coreRect = [](int x, int y, int w, int h, int core) {
        return TRect(x / d + (w / d - core / d) / 2, y / d + (h / d - core / d) / 2,
                     x / d + (w / d + core / d) / 2, y / d + (h / d + core / d) / 2);
    };
    if (!p->HasShapeMask) {
        for (int i = 0; i < int(p->Shapes.size()); ++i) {
            const PaperShape& s = p->Shapes[size_t(i)];
            // Selected positions are filled in the label colour, and outlined in the selection
            // colour only while the outline box is checked.
            if (positionSelected(i)) {
                canvas->Brush.Color = PaperLabelColor;
                canvas->Pen.Color = CheckBoxOutLine->isChecked() ? SelectedOutlineColor : PaperLabelColor;
            } else {
                canvas->Brush.Color = clWhite;
                canvas->Pen.Color = PaperOutlineColor;
            }
            const TRect label(s.X / d, s.Y / d, s.X / d + p->ShapeWidth / d, s.Y / d + p->ShapeHeight / d);
            if (p->ShapeStyle == ShapeCircle) {
                canvas->Ellipse(label);
                // A circle's core is drawn white over it with a label-colour pen.
                canvas->Brush.Color = clWhite;
                canvas->Pen.Color = PaperLabelColor;
                canvas->Ellipse(coreRect(s.X, s.Y, p->ShapeWidth, p->ShapeHeight, p->CoreWidth));
            } else if (p->ShapeStyle == ShapeRectangle) {
                canvas->Rectangle(label);
            }
        }
    } else {
        drawMaskedPositions(canvas, *p);
    }
    // The paper's other shapes are drawn plain, whatever is selected.
    for (const PaperOtherShape& o : p->OtherShapes) {
        canvas->Pen.Color = PaperOutlineColor;
        canvas->Brush.Color = clWhite;
        if (o.Style == ShapeCircle) {
            canvas->Ellipse(o.X / d, o.Y / d, o.X / d + o.Width / d, o.Y / d + o.Height / d);
            canvas->Ellipse(coreRect(o.X, o.Y, o.Width, o.Height, o.CoreWidth));
        } else if (o.Style == ShapeRectangle) {
            canvas->Rectangle(o.X / d, o.Y / d, o.X / d + o.Width / d, o.Y / d + o.Height / d);
        }
    }
    if (p->HasShapeMask) {
        // Where the masks darkened the box it takes the selection colour; white stays white.
        TBitmap tint(PaintBox->width(), PaintBox->height(), pf24bit);
        tint.Canvas()->Brush.Color = PaperLabelColor;
        tint.Canvas()->FillRect(client);
        // ORing the colour onto the box leaves white as white and turns black into the label
        // colour.
        const TCopyMode mode = canvas->CopyMode;
        canvas->CopyMode = cmSrcPaint;
        canvas->CopyRect(client, tint.Canvas(), client);
        canvas->CopyMode = mode;
    }
    canvas->Pen = pen;
    canvas->Brush = brush;
}

void TPagePrintDlg::drawMaskedPositions(TCanvas* canvas, const PaperType& p)
{
    // The mask is scaled to the label size in layout pixels, rounded: a width of 630 gives 25.2,
    // so 25. A size that rounds to 0 draws nothing.
    const int w = RoundValue(p.ShapeWidth / double(LayoutScale));
    const int h = RoundValue(p.ShapeHeight / double(LayoutScale));
    if (w <= 0 || h <= 0)
        return;
    TBitmap mask(w, h, pf24bit);
    // Filling with white first means an empty mask bitmap leaves the canvas as it is under AND.
    mask.Canvas()->Brush.Color = clWhite;
    mask.Canvas()->FillRect(TRect(0, 0, w, h));
    if (p.ShapeMaskBitmap && !p.ShapeMaskBitmap->Empty())
        mask.Canvas()->StretchDraw(TRect(0, 0, w, h), p.ShapeMaskBitmap.get());
    const TCopyMode mode = canvas->CopyMode;
    // Under AND, the mask's white keeps the canvas and its dark parts darken it.
    canvas->CopyMode = cmSrcAnd;
    // With m_selected filled, a position is skipped only when its entry is 0, so positions past
    // its end are drawn. With it empty, the catalogue's Selected flags decide. The wizard's row
    // lists play no part here.
    for (int i = 0; i < int(p.Shapes.size()); ++i) {
        if (!m_selected.empty() && i < int(m_selected.size()) && m_selected[size_t(i)] == 0)
            continue;
        if (m_selected.empty() && p.Shapes[size_t(i)].Selected == 0)
            continue;
        const PaperShape& s = p.Shapes[size_t(i)];
        const int x = RoundValue(s.X / double(LayoutScale)), y = RoundValue(s.Y / double(LayoutScale));
        canvas->CopyRect(TRect(x, y, x + w, y + h), mask.Canvas(), TRect(0, 0, w, h));
    }
    canvas->CopyMode = mode;
}

void TPagePrintDlg::PageSetupBtnClick()
{
    if (!CatalogPaper)
        return;
    // The drawing is repainted when the editor returns 1; CheckBoxFullClick then resyncs
    // m_selected with the boxes and repaints in any case.
    if (RunPaperEditor(this, CatalogPaper, true) == 1)
        PaintBox->update();
    CheckBoxFullClick();
}

void TPagePrintDlg::PreviewBtnClick()
{
    const PaperType* p = CatalogPaper;
    if (!p)
        return;
    // The preview is recorded as a picture in the paper's coordinates, with labels at their X and
    // Y at the shape size, and its bounds the paper's width and length.
    QPicture picture;
    QPainter painter(&picture);
    // Images are combined with what is already drawn by AND.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    auto labelRect = [p](const PaperShape& s) { return QRect(s.X, s.Y, p->ShapeWidth, p->ShapeHeight); };
    if (m_wizard) {
        const auto& docs = m_wizard->Documents();
        const auto& rows = m_wizard->RowComboBoxes();
        // One page per wizard document, rendered once however many rows name it. It is rendered at
        // label size without outline, greyscale or core mask; mask and outline are added per
        // position below.
        std::vector<std::unique_ptr<TBitmap>> pages(size_t(docs.size()));
        for (QComboBox* row : rows) {
            // A row's list index minus one is the document; 0 and indexes past the list are
            // skipped.
            const int j = row->currentIndex() - 1;
            if (j < 0 || j >= int(docs.size()) || pages[size_t(j)] || !docs[j])
                continue;
            pages[size_t(j)] = std::make_unique<TBitmap>();
            TChildFrame* doc = docs[j];
            docs[j]->RenderPage(pages[size_t(j)].get(), PrintPixels(doc->Paper->ShapeWidth, PreviewDpi),
                                PrintPixels(doc->Paper->ShapeHeight, PreviewDpi), false, false, false);
        }
        // Rows beyond the paper's positions, and positions beyond the rows, are not drawn.
        for (size_t k = 0; k < p->Shapes.size() && k < rows.size(); ++k) {
            const int j = rows[k]->currentIndex() - 1;
            if (j < 0 || j >= int(pages.size()) || !pages[size_t(j)])
                continue;
            const QRect r = labelRect(p->Shapes[k]);
            painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            painter.drawImage(r, pages[size_t(j)]->image());
            // The core mask and the outlines are drawn over the image normally; the outline takes
            // the colour of that row's document.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const QRectF core(r.center().x() - p->CoreWidth / 2.0, r.center().y() - p->CoreWidth / 2.0,
                              p->CoreWidth, p->CoreWidth);
            if (CheckBoxMaskCore->isChecked() && p->CoreWidth > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                painter.drawEllipse(core);
            }
            if (CheckBoxOutLine->isChecked() && docs[j]) {
                painter.setPen(QPen(ColorToQColor(docs[j]->OutlineColor), 0));
                painter.setBrush(Qt::NoBrush);
                if (p->ShapeStyle == ShapeCircle) {
                    painter.drawEllipse(r);
                    painter.drawEllipse(core);
                } else if (p->ShapeStyle == ShapeRectangle) {
                    painter.drawRect(r);
                }
            }
        }
    } else if (m_document) {
        const bool grey = PrintStyleComboBox->currentIndex() != 0;
        TBitmap page;
        // Label mode renders the document once at label size and places it at every selected
        // position. Full-page mode renders it at paper size. Any other mode leaves the picture
        // empty.
        if (PageMode == PageModeLabel) {
            m_document->RenderPage(&page, PrintPixels(m_document->Paper->ShapeWidth, PreviewDpi),
                                   PrintPixels(m_document->Paper->ShapeHeight, PreviewDpi),
                                   CheckBoxOutLine->isChecked(), grey, CheckBoxMaskCore->isChecked());
            for (size_t i = 0; i < p->Shapes.size(); ++i)
                if (positionSelected(int(i)))
                    painter.drawImage(labelRect(p->Shapes[i]), page.image());
        } else if (PageMode == PageModeFull) {
            m_document->RenderPage(&page, PrintPixels(p->PaperWidth, PreviewDpi), PrintPixels(p->PaperLength, PreviewDpi),
                                   CheckBoxOutLine->isChecked(), grey, false);
            painter.drawImage(QRect(0, 0, p->PaperWidth, p->PaperLength), page.image());
        }
    }
    painter.end();
    picture.setBoundingRect(QRect(0, 0, p->PaperWidth, p->PaperLength));

    TPrintPreviewFrame preview(this);
    preview.PrintBtn->hide();
    // The print button is hidden, and the controls to its right move left by its width to close
    // the gap.
    const int gap = preview.PrintBtn->width();
    for (QWidget* w : {static_cast<QWidget*>(preview.SetupBtn), static_cast<QWidget*>(preview.ZoomSizeComboBox),
                       static_cast<QWidget*>(preview.CloseBtn)})
        w->move(w->x() - gap, w->y());
    preview.TakeMainWindowPlacement(MainWindowLink()->MainWindow());
    preview.SetPage(picture, RoundValue(p->PaperWidth * 0.1), RoundValue(p->PaperLength * 0.1));
    preview.Execute();
}
