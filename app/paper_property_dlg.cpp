/*
 * Lets the user pick a paper from the catalogue tree and choose outline and core colours, shown on
 * a sample shape. Selecting a paper node stores its ID in PaperID, enables OK, shows the paper's
 * sample and sets the shape to the paper's style; selecting a group node disables OK and hides the
 * sample. The colour buttons set TempShape's pen and brush colours. PaintBoxPaint looks the paper
 * up in the catalogue by PaperID each time the sample is painted.
 */
#include "app/paper_property_dlg.h"

#include "app/new_dlg.h"
#include "controls/color_button.h"
#include "controls/color_palette.h"
#include "document/paper_sample.h"
#include "document/paper_type.h"
#include "interface/context_help.h"
#include "interface/dialog_form.h"
#include "interface/interface_language.h"
#include "platform/application.h"
#include "platform/message_box.h"

#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

// --- TPaperPropertyDlg -------------------------------------------------------------

TPaperPropertyDlg::TPaperPropertyDlg(QWidget* owner, const TGUID& paperID, ImageListFunction images)
    : QDialog(owner), PaperID(paperID), m_images(std::move(images))
{
    SetUpFixedDialog(this, "PaperPropertyDlg", 393, 310);

    GroupBox1 = new QGroupBox(this);
    Named(GroupBox1, "GroupBox1")->setGeometry(8, 4, 377, 84);
    // The sample shape is a circle until a paper node sets its style.
    TempShape = new TShape(GroupBox1);
    Named(TempShape, "TempShape")->setGeometry(16, 24, 53, 49);
    TempShape->SetShape(stCircle);
    Label1 = new QLabel(GroupBox1);
    Named(Label1, "Label1")->move(88, 26);
    Label2 = new QLabel(GroupBox1);
    Named(Label2, "Label2")->move(88, 56);
    OutLineBtn = new TscColorButton(GroupBox1);
    Named(OutLineBtn, "OutLineBtn")->setGeometry(232, 20, 120, 25);
    CoreBtn = new TscColorButton(GroupBox1);
    Named(CoreBtn, "CoreBtn")->setGeometry(232, 50, 120, 25);
    Label1->setBuddy(OutLineBtn);
    Label2->setBuddy(CoreBtn);

    GroupBox2 = new QGroupBox(this);
    Named(GroupBox2, "GroupBox2")->setGeometry(8, 92, 377, 184);
    TreeView = new TPaperTreeView(GroupBox2);
    Named(TreeView, "TreeView")->setGeometry(10, 20, 236, 156);
    SetUpPaperTreeWidget(TreeView);
    Label3 = new QLabel(GroupBox2);
    Named(Label3, "Label3")->move(256, 18);
    PaintBox = new TSamplePaintBox(GroupBox2);
    Named(PaintBox, "PaintBox")->setGeometry(256, 32, 105, 148);
    PaintBox->OnPaint = [this](TCanvas* canvas) { PaintBoxPaint(canvas); };

    OKBtn = new QPushButton(this);
    Named(OKBtn, "OKBtn")->setGeometry(230, 280, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    Named(CancelBtn, "CancelBtn")->setGeometry(310, 280, 75, 25);

    for (TscColorButton* b : {OutLineBtn, CoreBtn}) {
        // Both buttons get the default palette and a block of 8 by 2 custom colours, all white.
        // The custom colours are numbered from 1 to Count().
        TColorArrayClass palette, custom(8, 2);
        SetDefaultPaletteColors(palette);
        for (int i = 1; i <= custom.Count(); ++i)
            custom.SetSingleColor(i, clWhite);
        b->SetPaletteColors(palette);
        b->SetCustomColors(custom);
        b->OtherBtnCaption = LoadLangStr(OtherColorsButtonString);
    }
    // The core starts white; the outline keeps the button's own initial colour.
    CoreBtn->SetColor(clWhite);

    // Captions, help contexts and the language's character set.
    setWindowTitle(LoadLangStr(PaperPropertiesCaptionString));
    GroupBox1->setTitle(LoadLangStr(ColorObjectInfoString));
    Label1->setText(LoadLangStr(OutlineColorString));
    Label2->setText(LoadLangStr(CoreColorString));
    GroupBox2->setTitle(LoadLangStr(ProductDesignString));
    Label3->setText(LoadLangStr(SampleLabelString));
    OKBtn->setText(LoadLangStr(OKButtonString));
    CancelBtn->setText(LoadLangStr(CancelButtonString));
    for (QLabel* l : {Label1, Label2, Label3})
        l->adjustSize();
    SetHelpContexts({{OutLineBtn, OutLineColorHelpString},
                     {CoreBtn, CoreColorHelpString},
                     {TreeView, PaperTreeHelpString},
                     {OKBtn, OKButtonHelpString},
                     {CancelBtn, CancelButtonHelpString}});
    InstallContextHelp(this);
    ApplyLanguageCharset(this);
    for (QGroupBox* g : {GroupBox1, GroupBox2})
        FitGroupFrame(g);
    // A long label pushes the colour buttons right; the buttons keep inside the group.
    const int labelRight = std::max(Label1->geometry().right(), Label2->geometry().right()) + 8;
    for (TscColorButton* b : {OutLineBtn, CoreBtn})
        if (b->x() < labelRight)
            b->setGeometry(labelRight, b->y(), std::max(60, GroupBox1->width() - 10 - labelRight), b->height());

    OutLineBtn->OnColorChange = [this](QObject*) { OutLineBtnColorChange(); };
    CoreBtn->OnColorChange = [this](QObject*) { CoreBtnColorChange(); };
    connect(TreeView, &TPaperTreeView::CurrentNodeChanged, this,
            [this](const QModelIndex& current) { Application->Guard([&] { TreeViewChange(current); }); });
    // Paper names show whole: the tree grows, the sample and the buttons move over, the groups
    // and the colour buttons widen.
    connect(TreeView, &TPaperTreeView::Shown, this, [this] {
        // GrowToItems returns how much the tree grew; with zero nothing moves.
        if (const int grow = GrowToItems(TreeView)) {
            PushRight({Label3, PaintBox, OKBtn, CancelBtn}, {GroupBox1, GroupBox2, OutLineBtn, CoreBtn}, grow);
            setFixedSize(width() + grow, height());
        }
    });
    connect(TreeView, &QTreeView::doubleClicked, this, [this] { TreeViewDblClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    // A paper the catalogue lacks selects nothing; OK then keeps it.
    TreeView->ShowTree(true, m_images ? m_images : ImageListFunction([this](int index) {
        // Without a caller's image list, index 0 gets the file icon and every other index the
        // folder icon.
        return style()->standardIcon(index == 0 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
    }), false, PaperID, false);

}

TPaperPropertyDlg::~TPaperPropertyDlg() = default;

void TPaperPropertyDlg::OutLineBtnColorChange()
{
    TempShape->Pen.Color = OutLineBtn->Color();
    TempShape->update();
}

void TPaperPropertyDlg::CoreBtnColorChange()
{
    TempShape->Brush.Color = CoreBtn->Color();
    TempShape->update();
}

void TPaperPropertyDlg::TreeViewChange(const QModelIndex& node)
{
    // A group node has no paper, so OK is disabled and the sample is hidden.
    const PaperType* p = PaperNodePaper(node);
    if (!p) {
        OKBtn->setEnabled(false);
        PaintBox->hide();
        return;
    }
    // PaperID follows the last paper node selected; it is the value read after OK.
    PaperID = p->ID;
    OKBtn->setEnabled(true);
    PaintBox->show();
    PaintBox->update();
    TempShape->SetShape(p->ShapeStyle == ShapeCircle ? stCircle : stRectangle);
}

// Only a paper node accepts the dialog: a double-click on a group opens or closes it.
void TPaperPropertyDlg::TreeViewDblClick()
{
    if (PaperNodePaper(TreeView->currentIndex()))
        done(1);
}

void TPaperPropertyDlg::PaintBoxPaint(TCanvas* canvas)
{
    // The sample is drawn from the catalogue record with PaperID, so a paper the catalogue lacks
    // gets no sample.
    PaintBox->DrawPaper(canvas, FindPaperType(PaperID));
}

bool TPaperPropertyDlg::FormHelp(uint16_t command, int data, bool& callHelp)
{
    return HandleHelpCommand(command, data, callHelp);
}
