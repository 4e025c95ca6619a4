/*
 * A fixed-size dialog for picking the paper type a new document starts from. It offers a tree of
 * papers grouped by maker or by class, a drawn sample and a description of the chosen paper, and
 * buttons to add, edit or delete user papers. PaperID is the shared state: tree changes set it,
 * and painting, deleting and OK read it. Settings are read from the registry in the constructor
 * and written back only on OK. The dialog ends with 1 for OK, 2 for Cancel or close, and 6 for
 * Open; adding and editing go through one process-wide editor function installed by
 * SetPaperEditor.
 */
#include "app/new_dlg.h"

#include "app/paper_tree.h"
#include "interface/dialog_form.h"
#include "platform/application.h"

#include "document/paper_catalogue.h"

#include "document/paper_sample.h"
#include "document/paper_type.h"
#include "interface/context_help.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "lang/builtin_strings.h"
#include "platform/graphics.h"
#include "platform/message_box.h"
#include "platform/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <memory>

namespace {

// A function-local static, so every dialog shares one editor; it stays empty until SetPaperEditor
// is called.
PaperEditorFunction& InstalledPaperEditor()
{
    static PaperEditorFunction editor;
    return editor;
}

constexpr int kSampleMargin = 20;


} // namespace

// Passing an empty function uninstalls the editor: adding then keeps the default record unedited,
// and editing does nothing.
void SetPaperEditor(PaperEditorFunction editor) { InstalledPaperEditor() = std::move(editor); }

// --- TSamplePaintBox ---------------------------------------------------------------

TSamplePaintBox::TSamplePaintBox(QWidget* parent) : QWidget(parent) {}

// A null paper draws nothing. PaintBoxPaint passes null when PaperID matches no catalogue entry.
void TSamplePaintBox::DrawPaper(TCanvas* canvas, const PaperType* paper) const
{
    if (paper)
        DrawPaperSample(canvas, paper, kSampleMargin, TRect(0, 0, width(), height()));
}

// Without an OnPaint handler the box paints nothing; the canvas is bound to this widget only for
// this call.
void TSamplePaintBox::paintEvent(QPaintEvent*)
{
    if (!OnPaint)
        return;
    TCanvas canvas(this);
    OnPaint(&canvas);
}

// --- TNewDlg -----------------------------------------------------------------------

TNewDlg::TNewDlg(QWidget* owner, ImageListFunction images) : QDialog(owner), m_images(std::move(images))
{
    setObjectName(QStringLiteral("New"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    // Base size only: fitTexts and the Shown handler widen it by as much as they push the right
    // column over, and the height never changes.
    setFixedSize(494, 429);

    Label1 = new QLabel(this);
    Named(Label1, "Label1")->setGeometry(8, 8, 240, 16);
    TreeView = new TPaperTreeView(this);
    Named(TreeView, "TreeView")->setGeometry(8, 26, 240, 300);
    SetUpPaperTreeWidget(TreeView);
    TreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The buddy makes the label's mnemonic move focus to the tree.
    Label1->setBuddy(TreeView);

    Label2 = new QLabel(this);
    Named(Label2, "Label2")->setGeometry(8, 336, 56, 18);
    MBtn = new QRadioButton(this);
    Named(MBtn, "MBtn")->setGeometry(64, 335, 104, 20);
    CBtn = new QRadioButton(this);
    Named(CBtn, "CBtn")->setGeometry(168, 335, 80, 20);

    AddPaperTypeBtn = new QPushButton(this);
    Named(AddPaperTypeBtn, "AddPaperTypeBtn")->setGeometry(8, 364, 76, 25);
    EditPaperTypeBtn = new QPushButton(this);
    Named(EditPaperTypeBtn, "EditPaperTypeBtn")->setGeometry(90, 364, 76, 25);
    DeletePaperTypeBtn = new QPushButton(this);
    Named(DeletePaperTypeBtn, "DeletePaperTypeBtn")->setGeometry(172, 364, 76, 25);
    StartupChk = new QCheckBox(this);
    Named(StartupChk, "StartupChk")->setGeometry(8, 400, 240, 20);

    GroupBox1 = new QGroupBox(this);
    Named(GroupBox1, "GroupBox1")->setGeometry(256, 4, 230, 208);
    PaintBox = new TSamplePaintBox(GroupBox1);
    Named(PaintBox, "PaintBox")->setGeometry(8, 20, 214, 180);

    StaticText1 = new QLabel(this);
    Named(StaticText1, "StaticText1")->setGeometry(256, 218, 230, 16);
    InfoLabel = new QPlainTextEdit(this);
    Named(InfoLabel, "InfoLabel")->setGeometry(256, 236, 230, 90);
    InfoLabel->setReadOnly(true);
    StaticText1->setBuddy(InfoLabel);

    FullPageChk = new QCheckBox(this);
    Named(FullPageChk, "FullPageChk")->setGeometry(256, 366, 230, 20);

    OKBtn = new QPushButton(this);
    Named(OKBtn, "OKBtn")->setGeometry(256, 396, 74, 25);
    // Enter triggers OK wherever focus is, unless another button takes it.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    Named(CancelBtn, "CancelBtn")->setGeometry(334, 396, 74, 25);
    OpenBtn = new QPushButton(this);
    Named(OpenBtn, "OpenBtn")->setGeometry(412, 396, 74, 25);

    // Captions, help contexts and the language's character set.
    setWindowTitle(LoadLangStr(ProgramNameString) + QStringLiteral(" - ") + LoadLangStr(NewDialogCaptionString));
    Label1->setText(LoadLangStr(ProductDesignString));
    Label2->setText(LoadLangStr(SortByString));
    MBtn->setText(LoadLangStr(SortByMakerString));
    CBtn->setText(LoadLangStr(SortByClassString));
    GroupBox1->setTitle(LoadLangStr(SampleGroupString));
    StaticText1->setText(LoadLangStr(DescriptionString));
    FullPageChk->setText(LoadLangStr(FullPageModeString));
    StartupChk->setText(LoadLangStr(ShowAtStartupString));
    OKBtn->setText(LoadLangStr(OKButtonString));
    CancelBtn->setText(LoadLangStr(CancelButtonString));
    OpenBtn->setText(LoadLangStr(OpenButtonString));
    AddPaperTypeBtn->setText(LoadLangStr(AddPaperButtonString));
    DeletePaperTypeBtn->setText(LoadLangStr(DeletePaperButtonString));
    EditPaperTypeBtn->setText(LoadLangStr(EditButtonString));
    SetHelpContexts({{TreeView, PaperTreeHelpString},
                     {MBtn, NewByManufacturerHelpString},
                     {CBtn, NewByClassificationHelpString},
                     {GroupBox1, PaperSampleHelpString},
                     {InfoLabel, NewPaperInfoHelpString},
                     {FullPageChk, FullPageHelpString},
                     {StartupChk, NewAtStartupHelpString},
                     {OKBtn, NewCreateHelpString},
                     {CancelBtn, CancelButtonHelpString},
                     {OpenBtn, NewOpenHelpString},
                     {AddPaperTypeBtn, NewAddPaperHelpString},
                     {DeletePaperTypeBtn, NewDeletePaperHelpString},
                     {EditPaperTypeBtn, NewEditPaperHelpString}});
    InstallContextHelp(this);
    ApplyLanguageCharset(this);
    // Runs after all captions are set, because it measures them.
    fitTexts();

    // Settings.
    {
        TRegIniFile reg(ProductKey());
        const QString section = BasicInfo();
        // The default is a fresh GUID, so a missing key, like an unparsable one below, leaves
        // PaperID naming no paper.
        const QString stored = reg.ReadString(section, QStringLiteral("PaperID"), GUIDToString(CreateGUID()));
        if (!StringToGUID(stored, PaperID))
            PaperID = CreateGUID();   // matches no paper
        StartupChk->setChecked(reg.ReadBool(section, QStringLiteral("Startup"), true));
        const bool byMaker = reg.ReadBool(section, QStringLiteral("SortByManufacturer"), true);
        const bool byClass = reg.ReadBool(section, QStringLiteral("SortByClassfied"), false);
        // Set in turn, as the form does: the later one wins when both are stored true.
        MBtn->setChecked(byMaker);
        if (byClass)
            CBtn->setChecked(true);
        FullPageChk->setChecked(reg.ReadBool(section, QStringLiteral("FullPageMode"), false));
    }

    // Either radio regroups the tree, keeping the selected paper when one was selected.
    connect(MBtn, &QRadioButton::clicked, this, [this] { RefillPaperTreeKeepSelection(); });
    connect(CBtn, &QRadioButton::clicked, this, [this] { RefillPaperTreeKeepSelection(); });
    connect(TreeView, &TPaperTreeView::CurrentNodeChanged, this,
            [this](const QModelIndex& current) { Application->Guard([&] { TreeViewChange(current); }); });
    // Paper names show whole: the tree grows, the right column moves over.
    connect(TreeView, &TPaperTreeView::Shown, this, [this] {
        // A nonzero result is taken as the width the tree gained; the right column and the form
        // grow by the same amount.
        if (const int grow = GrowToItems(TreeView)) {
            PushRight({GroupBox1, StaticText1, InfoLabel, FullPageChk, OKBtn, CancelBtn, OpenBtn}, {}, grow);
            setFixedSize(width() + grow, height());
        }
    });
    connect(TreeView, &QTreeView::doubleClicked, this, [this] { TreeViewDblClick(); });
    PaintBox->OnPaint = [this](TCanvas* canvas) { PaintBoxPaint(canvas); };
    connect(OKBtn, &QPushButton::clicked, this, [this] { Application->Guard([&] { OKBtnClick(); }); });
    // Cancel and reject both give 2, so Escape, the close button and Cancel look alike to the
    // caller.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { done(6); });
    connect(AddPaperTypeBtn, &QPushButton::clicked, this,
            [this] { Application->Guard([&] { AddPaperTypeBtnClick(); }); });
    connect(DeletePaperTypeBtn, &QPushButton::clicked, this,
            [this] { Application->Guard([&] { DeletePaperTypeBtnClick(); }); });
    connect(EditPaperTypeBtn, &QPushButton::clicked, this,
            [this] { Application->Guard([&] { EditPaperTypeBtnClick(); }); });

    // The stored paper, else the first one of the tree.
    ShowPaperTree(PaperID, true);

    // Centred on the owner's screen, else the primary one; with no screen the dialog keeps Qt's
    // placement.
    if (QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TNewDlg::~TNewDlg() = default;

// Controls whose text no longer fits (substituted fonts, translations) grow; rows of
// controls move along so that none covers its neighbour.
void TNewDlg::fitTexts()
{
    // Push buttons need their caption width plus 16 pixels of padding; other widgets need their
    // size hint.
    auto needed = [](QWidget* w) {
        if (auto* b = qobject_cast<QPushButton*>(w))
            return CaptionWidth(b) + 16;
        return w->sizeHint().width();
    };
    // Widgets only ever widen here, never shrink.
    auto grow = [&](QWidget* w) { w->resize(std::max(w->width(), needed(w)), w->height()); };
    // Each widget grows, then is pushed right if it starts before the previous right edge plus
    // gap. E.g. MBtn at x 70, width 104 ends at 173, so CBtn at 168 moves to 180.
    auto row = [&](std::initializer_list<QWidget*> widgets, int gap) {
        int x = -1;
        for (QWidget* w : widgets) {
            grow(w);
            if (x >= 0 && w->x() < x)
                w->move(x, w->y());
            x = w->geometry().right() + 1 + gap;
        }
    };
    // The dialog buttons keep to the right edge.
    auto rowFromRight = [&](std::initializer_list<QWidget*> widgets, int gap) {
        int right = -1;
        for (auto it = std::rbegin(widgets); it != std::rend(widgets); ++it) {
            QWidget* w = *it;
            const int oldRight = w->geometry().right() + 1;
            grow(w);
            const int r = right < 0 ? oldRight : std::min(oldRight, right);
            w->move(r - w->width(), w->y());
            right = w->x() - gap;
        }
    };
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, StaticText1, FullPageChk, StartupChk})
        grow(w);
    // Unlike grow, this sets the exact hint, possibly shrinking, so the radios can sit 6 pixels
    // after the caption.
    Label2->resize(Label2->sizeHint().width(), Label2->height());
    MBtn->move(Label2->geometry().right() + 1 + 6, MBtn->y());
    row({Label2, MBtn, CBtn}, 6);
    row({AddPaperTypeBtn, EditPaperTypeBtn, DeletePaperTypeBtn}, 6);
    rowFromRight({OKBtn, CancelBtn, OpenBtn}, 4);

    // When the left column has grown into the right one, the right column moves over and
    // the form widens by as much, so that no control covers another.
    const std::initializer_list<QWidget*> left = {Label1, TreeView, Label2, MBtn, CBtn, AddPaperTypeBtn,
                                                  EditPaperTypeBtn, DeletePaperTypeBtn, StartupChk};
    const std::initializer_list<QWidget*> right = {GroupBox1, StaticText1, InfoLabel, FullPageChk,
                                                   OKBtn, CancelBtn, OpenBtn};
    // QRect right() is inclusive, hence the +1, and 4 is the minimum spacing. E.g. Label1 grown to
    // width 260 at x 8 ends at 267; 267+1+4-256 gives a shift of 16 against GroupBox1, whose rows
    // overlap it.
    int shift = 0;
    for (QWidget* l : left)
        for (QWidget* r : right) {
            const QRect a = l->geometry(), b = r->geometry();
            if (a.top() <= b.bottom() && b.top() <= a.bottom())
                shift = std::max(shift, a.right() + 1 + 4 - b.left());
        }
    if (shift > 0) {
        for (QWidget* w : right)
            w->move(w->x() + shift, w->y());
        setFixedSize(width() + shift, height());
    }
}

// Without an image function, index 0 gets the file icon and any other index gets the folder icon.
QIcon TNewDlg::image(int index) const
{
    if (m_images)
        return m_images(index);
    return style()->standardIcon(index == 0 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
}

PaperType* TNewDlg::NodePaper(const QModelIndex& node) { return PaperNodePaper(node); }

int TNewDlg::NodeMarker(const QModelIndex& node) { return PaperNodeMarker(node); }

QModelIndex TNewDlg::FindPaperNode(const TGUID& id) const { return ::FindPaperNode(TreeView, id); }

void TNewDlg::ShowPaperTree(const TGUID& select, bool firstWhenMissing)
{
    // The tree is grouped by maker when MBtn is checked, else by class.
    TreeView->ShowTree(MBtn->isChecked(), [this](int index) { return image(index); }, false, select,
                       firstWhenMissing);
    // Nothing selected: the buttons and the preview say so.
    if (!TreeView->currentIndex().isValid())
        TreeViewChange(QModelIndex());
}

void TNewDlg::RefillPaperTreeKeepSelection()
{
    const QModelIndex current = TreeView->currentIndex();
    // Only paper nodes, whose marker is 0, are remembered. A group node yields an empty GUID,
    // which with firstWhenMissing false asks for no selection.
    const bool remembered = current.isValid() && NodeMarker(current) == 0;
    const TGUID id = remembered ? PaperNodeID(current) : TGUID{};
    ShowPaperTree(id, false);
    if (remembered)
        TreeView->setFocus();
}

void TNewDlg::TreeViewChange(const QModelIndex& node)
{
    // A nonzero marker marks a grouping node, which has no paper.
    if (!node.isValid() || NodeMarker(node) != 0) {
        PaintBox->hide();
        OKBtn->setEnabled(false);
        DeletePaperTypeBtn->setEnabled(false);
        EditPaperTypeBtn->setEnabled(false);
        InfoLabel->clear();
        return;
    }
    const PaperType* p = FindPaperType(PaperNodeID(node));
    // An ID missing from the catalogue leaves PaperID and the controls as they were.
    if (!p)
        return;
    PaperID = p->ID;
    QString text = p->Description;
    // Descriptions stored with CR LF show single line breaks in the text box.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    InfoLabel->setPlainText(text);
    OKBtn->setEnabled(true);
    EditPaperTypeBtn->setEnabled(true);
    // Only user-defined papers can be deleted; shipped ones can still be edited.
    DeletePaperTypeBtn->setEnabled(p->UserDefined != 0);
    PaintBox->show();
    // Repaints the sample from the PaperID set above.
    PaintBox->update();
}

void TNewDlg::TreeViewDblClick()
{
    // OK is enabled only while a paper node is shown, so double-clicking a group node does nothing
    // here.
    if (OKBtn->isEnabled())
        OKBtnClick();
}

void TNewDlg::PaintBoxPaint(TCanvas* canvas)
{
    PaintBox->DrawPaper(canvas, FindPaperType(PaperID));
}

void TNewDlg::OKBtnClick()
{
    {
        TRegIniFile reg(ProductKey());
        const QString section = BasicInfo();
        // The key names must match those read in the constructor, spelling included, or the next
        // start falls back to the defaults.
        reg.WriteString(section, QStringLiteral("PaperID"), GUIDToString(PaperID));
        reg.WriteBool(section, QStringLiteral("Startup"), StartupChk->isChecked());
        reg.WriteBool(section, QStringLiteral("SortByManufacturer"), MBtn->isChecked());
        reg.WriteBool(section, QStringLiteral("SortByClassfied"), CBtn->isChecked());
        reg.WriteBool(section, QStringLiteral("FullPageMode"), FullPageChk->isChecked());
    }
    // FullPage is left for the caller to read after the dialog returns 1.
    FullPage = FullPageChk->isChecked() ? 1 : 0;
    done(1);
}

void TNewDlg::AddPaperTypeBtnClick()
{
    auto paper = std::make_unique<PaperType>();
    paper->ID = CreateGUID();
    paper->Name = QStringLiteral("Customize Paper Style");
    paper->Description = QStringLiteral("Customize Paper Style");
    paper->Manufacturer = QStringLiteral("User Customize");
    paper->Classification = QStringLiteral("User Customize");
    paper->PaperLength = 2970;
    paper->PaperWidth = 2100;
    paper->ShapeStyle = ShapeCircle;
    paper->ShapeHeight = 1150;
    paper->ShapeWidth = 1150;
    paper->CoreWidth = 440;
    paper->Shapes.push_back(PaperShape{1, 40, 50});
    paper->ShapeCount = 1;
    paper->UserDefined = 1;
    paper->HasPreview = 0;
    paper->HasShapeMask = 0;

    // With no editor installed, the result counts as 1 and the default record is added as is; any
    // result other than 1 discards it.
    const int result = InstalledPaperEditor() ? InstalledPaperEditor()(this, paper.get()) : 1;
    if (result != 1)
        return;   // the record goes with the unique_ptr
    const TGUID id = paper->ID;
    TPaperCatalogue& cat = PaperCatalogue();
    cat.push_back(std::move(paper));
    // A paper that cannot be stored is not added: a document made on it would name a paper the
    // next start does not have.
    if (!StorePaperChange(this, id, true)) {
        // The record pushed just above is last, so erasing end()-1 removes exactly it.
        cat.erase(cat.end() - 1);
        return;
    }
    // Selects the new paper, which also updates PaperID, the preview and the buttons.
    ShowPaperTree(id, false);
    TreeView->setFocus();
}

void TNewDlg::DeletePaperTypeBtnClick()
{
    // Anything but Yes, including closing the box, keeps the paper.
    if (MessageBox(this, LoadLangStr(DeletePaperQuestionString), windowTitle(), MB_YESNO) != IDYES)
        return;
    TPaperCatalogue& cat = PaperCatalogue();
    // Looks the paper up by PaperID, not by the current node; TreeViewChange keeps the two in
    // step.
    auto it = std::find_if(cat.begin(), cat.end(), [this](const PaperType* p) { return p->ID == PaperID; });
    // Shipped papers stay, whatever enabled the button.
    if (it == cat.end() || !(*it)->UserDefined)
        return;
    const TGUID id = (*it)->ID;
    cat.erase(it);
    StorePaperChange(this, id);
    // The empty GUID asks for no selection, so nothing stays selected after a delete.
    ShowPaperTree(TGUID{}, false);
}

void TNewDlg::EditPaperTypeBtnClick()
{
    const QModelIndex node = TreeView->currentIndex();
    if (!node.isValid() || NodeMarker(node) != 0)
        return;
    // Taken from the node rather than trusted from PaperID, which an unfound ID could have left
    // stale.
    PaperID = PaperNodeID(node);
    PaperType* p = FindPaperType(PaperID);
    if (!p || !InstalledPaperEditor())
        return;
    if (InstalledPaperEditor()(this, p) == 1) {
        // The editor changed the record in place.
        PaperCatalogue().NoteChanged();
        // A changed name, maker or class can move the paper's node, so the tree is rebuilt around
        // the same ID.
        RefillPaperTreeKeepSelection();
        TreeView->setFocus();
        PaintBox->update();
    }
}

bool TNewDlg::FormHelp(uint16_t command, int data, bool& callHelp)
{
    // Help commands go to the shared handler; callHelp is passed through by reference for it to
    // set.
    return HandleHelpCommand(command, data, callHelp);
}

void TNewDlg::reject()
{
    // Overrides QDialog's 0 for Rejected, so Escape and the close button return 2, the same as
    // Cancel.
    done(2);
}
