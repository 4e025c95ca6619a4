/*
 * Builds the picture property dialog with fixed geometry, routes every button through
 * Application->Guard, sets the translated texts and then widens controls to fit them. All picture
 * actions (load, paste, acquire, edit, clear) write into the one owned Picture, repaint PaintBox
 * and call SetPictureControls, so Edit, Save and the width and height boxes follow whether a
 * picture is present. Loading goes through TImageOpenFileDlg and takes the picture its preview
 * already decoded through LoadChosen. Edit3Exit keeps width and height in the picture's ratio
 * using RatioSide. RunImagePropertyDlg copies a request into the dialog, runs it and copies the
 * result back.
 */
#include "app/image_property_dlg.h"

#include "app/image_editor_frame.h"
#include "app/image_open_dlg.h"
#include "app/position_boxes.h"
#include "app/twain.h"
#include "document/clipboard.h"
#include "document/rounding.h"
#include "interface/context_help.h"
#include "interface/dialog_form.h"
#include "interface/file_dialogs.h"
#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/graphics.h"
#include "platform/message_box.h"
#include "platform/picture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

namespace {

// Hands painting and double clicks of the preview area to the dialog; only the double click is
// wrapped in Application->Guard.
class TImagePaintBox : public QWidget {
public:
    TImagePaintBox(TImagePropertyDlg* dlg, QWidget* parent) : QWidget(parent), m_dlg(dlg) {}

protected:
    void paintEvent(QPaintEvent*) override { m_dlg->PaintBoxPaint(); }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        Application->Guard([this] { m_dlg->PaintBoxDblClick(); });
    }

private:
    TImagePropertyDlg* m_dlg;
};

} // namespace

// A side of 0 or less gives 0, so an empty picture never divides by zero; the product is taken in
// 64 bits before the float division. Example: value 300, side 200, other 100 gives 100*300 =
// 30000, and 30000/200 = 150.
int RatioSide(int value, int side, int other)
{
    if (side <= 0)
        return 0;
    return RoundValue(float(int64_t(other) * value) / float(side));
}

// Picture is created before any control, because SetPictureControls and the paint box both read
// it; it starts empty.
TImagePropertyDlg::TImagePropertyDlg(QWidget* owner) : QDialog(owner), Picture(std::make_unique<TPicture>())
{
    SetUpObjectDialog(this, "ImagePropertyDlg", 426, 332);

    OKBtn = new QPushButton(this);
    Named(OKBtn, "OKBtn")->setGeometry(254, 302, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    Named(CancelBtn, "CancelBtn")->setGeometry(338, 302, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, [this] { Application->Guard([this] { OKBtnClick(); }); });
    // Cancel ends with 2, the same result as reject; OK ends with 1 only through OKBtnClick.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    PageControl1 = new QTabWidget(this);
    Named(PageControl1, "PageControl1")->setGeometry(4, 5, 417, 289);
    // The tab pages are created without a parent; addTab gives them to the tab widget.
    TabSheet1 = new QWidget;
    Named(TabSheet1, "TabSheet1");
    TabSheet2 = new QWidget;
    Named(TabSheet2, "TabSheet2");
    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet2, QString());
    PageControl1->setCurrentIndex(0);

    GroupBox1 = new QGroupBox(TabSheet1);
    Named(GroupBox1, "GroupBox1")->setGeometry(3, 2, 403, 257);
    Panel = new QFrame(GroupBox1);
    Named(Panel, "Panel")->setGeometry(12, 27, 261, 218);
    Panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel->setLineWidth(1);
    Panel->setAutoFillBackground(true);
    Panel->setBackgroundRole(QPalette::Base);
    PaintBox = new TImagePaintBox(this, Panel);
    Named(PaintBox, "PaintBox")->setGeometry(2, 2, 255, 211);
    StretchInRatioChk = new QCheckBox(GroupBox1);
    Named(StretchInRatioChk, "StretchInRatioChk")->setGeometry(288, 28, 97, 17);
    // Each row gives the field that receives the button, its object name, its y position and the
    // handler the loop connects; every button is placed at x 300.
    const struct {
        QPushButton** button;
        const char* name;
        int y;
        void (TImagePropertyDlg::*handler)();
    } buttons[] = {{&LoadBtn, "LoadBtn", 59, &TImagePropertyDlg::LoadBtnClick},
                   {&ClearBtn, "ClearBtn", 87, &TImagePropertyDlg::ClearBtnClick},
                   {&PasteBtn, "PasteBtn", 115, &TImagePropertyDlg::PasteBtnClick},
                   {&EditBtn, "EditBtn", 143, &TImagePropertyDlg::EditBtnClick},
                   {&SavePicBtn, "SavePicBtn", 171, &TImagePropertyDlg::SavePicBtnClick},
                   {&AcquireBtn, "AcquireBtn", 215, &TImagePropertyDlg::AcquireBtnClick}};
    for (const auto& b : buttons) {
        *b.button = new QPushButton(GroupBox1);
        Named(*b.button, b.name)->setGeometry(300, b.y, 75, 25);
        // The handler is copied into the lambda because b refers into a local table that is gone
        // once the constructor returns.
        const auto handler = b.handler;
        connect(*b.button, &QPushButton::clicked, this,
                [this, handler] { Application->Guard([this, handler] { (this->*handler)(); }); });
    }
    for (QPushButton* b : {LoadBtn, ClearBtn, AcquireBtn}) {
        QFont f = b->font();
        f.setPixelSize(11);
        b->setFont(f);
    }

    GroupBox2 = new QGroupBox(TabSheet2);
    Named(GroupBox2, "GroupBox2")->setGeometry(3, 2, 298, 115);
    // Label1 to Label5 and Edit1 to Edit4 are aliases of the controls inside m_boxes, which
    // fitTexts, OKBtnClick and RunImagePropertyDlg work on as a group.
    m_boxes = MakePositionBoxes(GroupBox2, {"Label1", "Label2", "Label3", "Label4"},
                                {"Edit1", "Edit2", "Edit3", "Edit4"}, "Label5");
    Label1 = m_boxes.Labels[0];
    Label2 = m_boxes.Labels[1];
    Label3 = m_boxes.Labels[2];
    Label4 = m_boxes.Labels[3];
    Edit1 = m_boxes.Edits[0];
    Edit2 = m_boxes.Edits[1];
    Edit3 = m_boxes.Edits[2];
    Edit4 = m_boxes.Edits[3];
    Label5 = m_boxes.Unit;
    // By the RatioSide calls in Edit3Exit, Edit3 is the width box and Edit4 the height box; each
    // one passes itself as sender.
    connect(Edit3, &QLineEdit::editingFinished, this, [this] { Edit3Exit(Edit3); });
    connect(Edit4, &QLineEdit::editingFinished, this, [this] { Edit3Exit(Edit4); });

    // The Paste button follows the clipboard while the dialog is open.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { WMDrawClipboard(); });

    setWindowTitle(LoadLangStr(ImageDialogCaptionString));
    OKBtn->setText(LoadLangStr(OKButtonString));
    CancelBtn->setText(LoadLangStr(CancelButtonString));
    PasteBtn->setText(LoadLangStr(PasteButtonString));
    LoadBtn->setText(LoadLangStr(LoadButtonString));
    AcquireBtn->setText(LoadLangStr(AcquireButtonString));
    StretchInRatioChk->setText(LoadLangStr(StretchInRatioString));
    ClearBtn->setText(LoadLangStr(ClearButtonString));
    EditBtn->setText(LoadLangStr(EditButtonString));
    SavePicBtn->setText(LoadLangStr(SavePictureButtonString));
    PageControl1->setTabText(0, LoadLangStr(ImageObjectInfoString));
    GroupBox1->setTitle(LoadLangStr(ImageObjectInfoString));
    PageControl1->setTabText(1, LoadLangStr(PositionSizeString));
    GroupBox2->setTitle(LoadLangStr(PositionSizeString));
    SetHelpContexts({{StretchInRatioChk, PictureKeepRatioHelpString},
                     {LoadBtn, PictureLoadHelpString},
                     {ClearBtn, PictureClearHelpString},
                     {PasteBtn, PicturePasteHelpString},
                     {EditBtn, PictureEditHelpString},
                     {SavePicBtn, PictureSaveHelpString},
                     {AcquireBtn, PictureAcquireHelpString},
                     {OKBtn, OKButtonHelpString},
                     {CancelBtn, CancelButtonHelpString}});
    InstallContextHelp(this);
    ApplyLanguageCharset(this);
    fitTexts();
    // Paste is set here at start, then again on every activation and every clipboard change.
    PasteBtn->setEnabled(ClipboardOffersPicture(QApplication::clipboard()->mimeData()));
    // With Picture still empty this disables Edit, Save and the size boxes; RunImagePropertyDlg
    // calls it again once it has assigned a picture.
    SetPictureControls();
    CentreOnScreen(this, owner);
}

TImagePropertyDlg::~TImagePropertyDlg() = default;

void TImagePropertyDlg::fitTexts()
{
    FitPositionBoxes(m_boxes);
    // The side buttons grow to the left for a long caption, the check box to its text.
    for (QPushButton* b : {LoadBtn, ClearBtn, PasteBtn, EditBtn, SavePicBtn, AcquireBtn}) {
        // Example: a 75-wide button at x 300 whose caption needs 90 moves to x 285 with width 90,
        // so its right edge stays at 375.
        const int need = CaptionWidth(b) + 12;
        if (need > b->width())
            b->setGeometry(b->x() + b->width() - need, b->y(), need, b->height());
    }
    // The check box grows to the right, then moves left towards the preview, never onto it.
    const int checkNeed = StretchInRatioChk->sizeHint().width();
    if (checkNeed > StretchInRatioChk->width()) {
        // Example: with GroupBox1 403 wide, right is 399, and the panel ends at 272, so left is at
        // least 279. A check box at 288 that needs 130 lands at 279 and is 120 wide, so a longer
        // text is cut.
        const int right = GroupBox1->width() - 4;
        const int left =
            std::max(Panel->geometry().right() + 1 + 6, std::min(StretchInRatioChk->x(), right - checkNeed));
        StretchInRatioChk->setGeometry(
            left, StretchInRatioChk->y(), std::min(checkNeed, right - left),
            std::max(StretchInRatioChk->height(), StretchInRatioChk->sizeHint().height()));
    }
    FitButtonRow({CancelBtn, OKBtn});
}

// FormActivate runs on every activation, before the base handling, and the event is always passed
// on.
bool TImagePropertyDlg::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Application->Guard([this] { FormActivate(); });
    return QDialog::event(e);
}

// Load, Clear, Acquire and Paste are left as they are; Paste depends on the clipboard instead.
void TImagePropertyDlg::SetPictureControls()
{
    const bool has = !Picture->Empty();
    for (QWidget* w : std::initializer_list<QWidget*>{EditBtn, SavePicBtn, Edit3, Edit4})
        w->setEnabled(has);
}

void TImagePropertyDlg::FormActivate()
{
    PasteBtn->setEnabled(ClipboardOffersPicture(QApplication::clipboard()->mimeData()));
    SetPictureControls();
}

void TImagePropertyDlg::WMDrawClipboard()
{
    // Only a picture can be pasted here, so text alone never enables Paste.
    PasteBtn->setEnabled(ClipboardOffersPicture(QApplication::clipboard()->mimeData()));
}

void TImagePropertyDlg::LoadBtnClick()
{
    // The QPointer turns null if the open dialog is destroyed during its modal run, for example
    // together with this dialog; it is then not touched again.
    QPointer<TImageOpenFileDlg> dlg = new TImageOpenFileDlg(this);
    dlg->OpenDialog->Filter = GraphicFilter();
    dlg->OpenDialog->SetDefaultExt(GraphicExtension(QStringLiteral("TGraphic")));
    // The dialog starts at the picture last loaded here, when it is still there.
    const QFileInfo last(FileName);
    // If no file was loaded before or the file has gone, the open dialog keeps its own starting
    // place.
    if (!FileName.isEmpty() && last.isFile())
        dlg->OpenDialog->FileName = last.absoluteFilePath();
    const bool ok = dlg->ExecuteImageOpen();
    if (!dlg)
        return;
    // The chosen name is copied before the dialog is deleted, because it lives in the dialog.
    const QString chosen = dlg->OpenDialog->FileName;
    // The picture the preview read is taken as it is, not read a second time.
    TPicture loaded;
    // LoadChosen is only called when the user chose a file; if it fails, Picture and FileName keep
    // their earlier values.
    const bool read = ok && dlg->LoadChosen(chosen, loaded);
    delete dlg.data();
    if (read) {
        FileName = chosen;
        Picture->Assign(&loaded);
        PaintBox->update();
    }
    SetPictureControls();
}

void TImagePropertyDlg::ClearBtnClick()
{
    // After this Picture is empty, so the paint box shows the no-picture text and
    // SetPictureControls disables the picture controls.
    Picture->Assign(static_cast<const TPicture*>(nullptr));
    PaintBox->update();
    SetPictureControls();
}

void TImagePropertyDlg::PasteBtnClick()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QImage image = ClipboardPicture(data);
    // A clipboard that offers a picture which cannot be decoded gets a warning; a clipboard
    // without any picture leaves Picture unchanged without a message.
    if (!image.isNull()) {
        TBitmap bitmap;
        bitmap.SetImage(image);
        // A pasted picture is held as a bitmap, and FileName is not changed.
        Picture->Assign(&bitmap);
        PaintBox->update();
    } else if (ClipboardOffersPicture(data)) {
        MessageDlg(LoadLangStr(ClipboardPictureUnreadableString), mtWarning, mbOK);
    }
    SetPictureControls();
}

void TImagePropertyDlg::AcquireBtnClick()
{
    // When CheckTwainDll fails, Picture and the controls stay as they were.
    if (!CheckTwainDll())
        return;
    CTWAIN twain;
    twain.AcquireToPicture(this);
    // If nothing was acquired, the current picture is kept.
    if (!twain.Picture->Empty()) {
        Picture->Assign(twain.Picture.get());
        twain.Picture->Assign(static_cast<const TPicture*>(nullptr));
    }
    SetPictureControls();
    PaintBox->update();
}

void TImagePropertyDlg::EditBtnClick()
{
    if (Picture->Empty())
        return;
    // RunImageEditor replaces *Picture only when the editor reports a change; the repaint happens
    // either way.
    RunImageEditor(this, *Picture);
    PaintBox->update();
}

void TImagePropertyDlg::SavePicBtnClick()
{
    if (Picture->Empty())
        return;
    TSaveDialogEx dialog(this);
    dialog.Filter = LoadLangStr(WindowsBitmapFilterString);
    dialog.DefaultExt = QStringLiteral("bmp");
    // A file already there is only replaced when the user says so.
    dialog.Options |= ofOverwritePrompt;
    if (!dialog.Execute())
        return;
    // Width across, height down: the bitmap has the picture's own shape.
    TBitmap bitmap(Picture->Width(), Picture->Height());
    bitmap.Canvas()->Draw(0, 0, Picture->Graphic());
    bitmap.SaveToFile(dialog.FileName);
}

void TImagePropertyDlg::PaintBoxPaint()
{
    const int bw = PaintBox->width(), bh = PaintBox->height();
    if (Picture->Empty()) {
        // The text's baseline is placed at half the height, minus half the line height, plus the
        // ascent, so the whole line is centred in both directions.
        QPainter p(PaintBox);
        const QString text = LoadLangStr(NoPictureString);
        const QFontMetrics fm(font());
        p.setFont(font());
        p.drawText(bw / 2 - fm.horizontalAdvance(text) / 2, bh / 2 - fm.height() / 2 + fm.ascent(), text);
        return;
    }
    TCanvas canvas(PaintBox);
    const QRect r = PreviewRect(bw, bh, Picture->Width(), Picture->Height());
    // A picture that fits, such as 100x50 in the 255x211 box, gets a rect of its own size and is
    // drawn unscaled; anything else is stretched into the rect PreviewRect gives.
    if (r.size() == QSize(Picture->Width(), Picture->Height()))
        canvas.Draw(r.x(), r.y(), Picture->Graphic());
    else
        canvas.StretchDraw(TRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()), Picture->Graphic());
}

void TImagePropertyDlg::PaintBoxDblClick()
{
    if (Picture->Empty())
        return;
    // The QPointer covers the preview being destroyed during its modal run, in which case deleting
    // its null data does nothing.
    QPointer<TImageOpenFilePreviewDlg> dlg = new TImageOpenFilePreviewDlg(this);
    dlg->ShowPreview(Picture.get());
    delete dlg.data();
}

void TImagePropertyDlg::Edit3Exit(QLineEdit* sender)
{
    // Without ratio mode or without a picture the other box is left alone.
    if (!StretchInRatioChk->isChecked() || Picture->Empty())
        return;
    // A box that does not hold a whole number is left for OK to point out.
    int value = 0;
    if (!PositionBoxValue(sender, value))
        return;
    QLineEdit* other = sender == Edit3 ? Edit4 : Edit3;
    // Example: for a 400x300 picture, typing 200 in Edit3 gives RatioSide(200, 400, 300) =
    // 300*200/400 = 150 for Edit4.
    const int result = sender == Edit3 ? RatioSide(value, Picture->Width(), Picture->Height())
                                       : RatioSide(value, Picture->Height(), Picture->Width());
    int shown = 0;
    // The other box is only rewritten when it does not already hold the result, so an equal value
    // stays as the user typed it; a box that is not a number is overwritten.
    if (!PositionBoxValue(other, shown) || shown != result)
        other->setText(QString::number(result));
}

void TImagePropertyDlg::OKBtnClick()
{
    // The boxes are checked with the page control and the position page; the dialog stays open
    // when the check fails.
    if (CheckPositionBoxes(m_boxes, PageControl1, TabSheet2))
        done(1);
}

// Escape and closing the window give the same result, 2, as Cancel.
void TImagePropertyDlg::reject()
{
    done(2);
}

bool TImagePropertyDlg::FormHelp(uint16_t command, int data, bool& callHelp)
{
    return HandleHelpCommand(command, data, callHelp);
}

bool RunImagePropertyDlg(QWidget* owner, TImagePropertiesRequest& request)
{
    // The owner may go while the dialog runs; the dialog goes with it.
    QPointer<TImagePropertyDlg> dlg = new TImagePropertyDlg(owner);
    // Controls are filled from the request after construction, so SetPictureControls has to run
    // again for the assigned picture.
    dlg->Picture->Assign(&request.Picture);
    dlg->StretchInRatioChk->setChecked(request.StretchInRatio);
    WritePositionBoxes(dlg->PositionBoxes(), request.Left, request.Top, request.Width, request.Height,
                       request.PageWidth, request.PageHeight);
    dlg->SetPictureControls();
    return RunOwnedDialog(dlg, [&request](TImagePropertyDlg& d) {
        request.Picture.Assign(d.Picture.get());
        request.StretchInRatio = d.StretchInRatioChk->isChecked();
        // Only left, top, width and height come back; the page size is an input only.
        ReadPositionBoxes(d.PositionBoxes(), request.Left, request.Top, request.Width, request.Height);
    });
}

bool RunImageEditor(QWidget* owner, TPicture& picture)
{
    // If the editor is destroyed during exec, for example with its owner, the function returns
    // false and picture is not touched.
    QPointer<TImageEditorFrame> editor = new TImageEditorFrame(owner);
    // The editor opens where the main window is, in its state.
    if (QWidget* main = Application ? Application->MainForm : nullptr) {
        if (main->isMaximized())
            editor->setWindowState(Qt::WindowMaximized);
        else
            editor->setGeometry(main->geometry());
    }
    editor->SetPicture(&picture);
    editor->exec();
    if (!editor)
        return false;
    const bool modified = editor->Modified;
    // Only a modified result is copied back; an unmodified run leaves picture exactly as it was
    // passed in.
    if (modified)
        picture.Assign(editor->Picture.get());
    delete editor.data();
    return modified;
}
