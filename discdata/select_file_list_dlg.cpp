/*
 * A file-list dialog: the user browses folders in a shell tree and list, drags files into a memo
 * and chooses the font of the text. The memo accepts or refuses each drag by asking the dialog,
 * which adds the captions of the selected items. The constructor restores the last folder and
 * splitter sizes from the registry, and OK writes them back. RunSelectFileListDlg runs the dialog
 * and hands the memo text and font settings to the caller.
 */
#include "discdata/select_file_list_dlg.h"

#include "controls/color_button.h"
#include "controls/font_combo_box.h"
#include "document/child_frame.h"
#include "document/font_row.h"
#include "interface/context_help.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "interface/dialog_form.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"
#include "platform/application.h"

#include <QDragEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

// ---- memo ----

TFileListMemo::TFileListMemo(TSelectFileListDlg* dialog, QWidget* parent) : QPlainTextEdit(parent), m_dialog(dialog)
{
    // The memo only takes the drop; MemoDragOver in the dialog decides which sources count.
    setAcceptDrops(true);
}

void TFileListMemo::dragEnterEvent(QDragEnterEvent* e)
{
    // Checked on entry and again on each move, so the drag cursor gives the same answer all the
    // way.
    if (m_dialog->MemoDragOver(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TFileListMemo::dragMoveEvent(QDragMoveEvent* e)
{
    if (m_dialog->MemoDragOver(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TFileListMemo::dropEvent(QDropEvent* e)
{
    // Checked once more at the drop itself. A source that is not a shell list is turned away
    // before the memo is touched.
    if (!m_dialog->MemoDragOver(e->source())) {
        e->ignore();
        return;
    }
    Application->Guard([&] { m_dialog->MemoDragDrop(e->source()); });
    e->acceptProposedAction();
}

// ---- dialog ----

TSelectFileListDlg::TSelectFileListDlg(QWidget* owner) : QDialog(owner)
{
    SetNSStringLoader(&LoadLangStr);
    setObjectName(QStringLiteral("SelectFileListDlg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    QFont formFont(QStringLiteral("Times New Roman"));
    formFont.setPixelSize(12);
    setFont(formFont);
    // The window keeps one size because the controls outside the panel are placed at fixed
    // coordinates that match it.
    setFixedSize(403, 376);

    Label1 = Named(new QLabel(this), "Label1");
    Label1->setGeometry(8, 6, 387, 16);

    Panel1 = Named(new QFrame(this), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 24, 387, 240);
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(1, 1, 1, 1);
    // The vertical splitter has the tree and list on top and the memo below. Neither pane can be
    // dragged shut, so both stay reachable.
    Splitter1 = Named(new QSplitter(Qt::Vertical, Panel1), "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    panel1Layout->addWidget(Splitter1);

    Panel2 = Named(new QFrame(Splitter1), "Panel2");
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = Named(new QSplitter(Qt::Horizontal, Panel2), "Splitter2");
    Splitter2->setChildrenCollapsible(false);
    panel2Layout->addWidget(Splitter2);

    NSShellTree = Named(new TNSShellTree(Splitter2), "NSShellTree");
    NSShellTree->SetOptions(TreeOption(ptstoAutoFill) | TreeOption(ptstoVirtualFolders) |
                            TreeOption(ptstoDefaultKeyHandling) | TreeOption(ptstoDynamicRefresh) |
                            TreeOption(ptstoShowHidden));
    NSShellTree->setIndentation(19);
    NSShellList = Named(new TNSShellList(Splitter2), "NSShellList");
    NSShellList->SetOptions(ListOption(ptsloAutoFill) | ListOption(ptsloNonFilesystemAncestors) |
                            ListOption(ptsloDefaultKeyHandling) | ListOption(ptsloDynamicRefresh) |
                            ListOption(ptsloShowHidden));
    NSShellList->SetViewStyle(vsList);
    // Several files can be selected at once, and MemoDragDrop adds every selected one.
    NSShellList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    NSShellTree->SetShellList(NSShellList);
    // When the splitter grows, the extra width goes to the list and the tree keeps its width.
    Splitter2->setStretchFactor(1, 1);

    Panel3 = Named(new QFrame(Splitter1), "Panel3");
    auto* panel3Layout = new QVBoxLayout(Panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);
    Memo = Named(new TFileListMemo(this, Panel3), "Memo");
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    panel3Layout->addWidget(Memo);
    // Likewise, extra height goes to the memo.
    Splitter1->setStretchFactor(1, 1);

    Label4 = Named(new QLabel(this), "Label4");
    Label4->move(8, 270);
    FontName = Named(new TscFontComboBox(this), "FontName");
    FontName->setGeometry(8, 286, 189, 22);
    FontName->SetShowSample(false);
    Label4->setBuddy(FontName);
    Label5 = Named(new QLabel(this), "Label5");
    Label5->move(206, 270);
    FontSize = Named(new TscComboBox(this), "FontSize");
    FontSize->setGeometry(206, 286, 49, 22);
    FontName->SetSizeComboBox(FontSize);
    Label5->setBuddy(FontSize);
    Label6 = Named(new QLabel(this), "Label6");
    Label6->move(264, 270);
    FontColor = Named(new TscColorButton(this), "FontColor");
    FontColor->setGeometry(264, 286, 45, 22);
    Label6->setBuddy(FontColor);
    FontBold = FontStyleButton(this, "FontBold", true);
    FontBold->setGeometry(318, 286, 23, 22);
    FontItalic = FontStyleButton(this, "FontItalic", false);
    FontItalic->setGeometry(341, 286, 23, 22);

    OKBtn = Named(new QPushButton(this), "OKBtn");
    OKBtn->setGeometry(236, 343, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = Named(new QPushButton(this), "CancelBtn");
    CancelBtn->setGeometry(320, 343, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, [this] { Application->Guard([&] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Application->Guard([&] { CancelBtnClick(); }); });

    auto change = [this](QObject* sender) { Application->Guard([&] { FontNameChange(sender); }); };
    // The name, size and colour controls share one handler, so a change in any of them redraws the
    // memo in the new font.
    FontName->OnChange = change;
    FontSize->OnChange = change;
    FontColor->OnColorChange = change;

    ApplyLanguageCharset(this);
    setWindowTitle(LoadLangStr(FileListCaptionString));
    Label1->setText(LoadLangStr(FileListCaptionString));
    Label4->setText(LoadLangStr(FontNameLabelString));
    Label5->setText(LoadLangStr(FontSizeLabelString));
    Label6->setText(LoadLangStr(FontColorLabelString));
    OKBtn->setText(LoadLangStr(OKButtonString));
    CancelBtn->setText(LoadLangStr(CancelButtonString));
    FontColor->OtherBtnCaption = LoadLangStr(OtherColorsButtonString);
    for (QLabel* l : {Label4, Label5, Label6})
        l->adjustSize();
    // Buttons grow leftwards when a translation needs more room.
    FitButtonRow({CancelBtn, OKBtn});

    // The form font's name and size seed the font boxes.
    FontSize->SetText(QString::number(QFontInfo(font()).pointSize()));
    FontName->SetFontName(font().family());
    SetHelpContexts({{Memo, FileListMemoHelpString},
                     {FontName, FontNameHelpString},
                     {FontSize, FontSizeHelpString},
                     {FontColor, FontColorHelpString},
                     {OKBtn, OKButtonHelpString},
                     {CancelBtn, CancelButtonHelpString}});
    InstallContextHelp(this);

    // The folder and sizes of the last time.
    TRegIniFile ini(ProductKey());
    // The folder of the last OK, or an empty name when none was stored.
    NSShellTree->SetSelectedPathName(ini.ReadString(BasicInfo(), QStringLiteral("FileListLastDir"), QString()));
    // -1 means no width was ever stored. It turns on the fitting in showEvent and falls back to
    // the design width.
    int treeWidth = ini.ReadInteger(BasicInfo(), QStringLiteral("FileList1Size"), -1);
    // Until the user sizes it, the tree shows the names it opens with whole once it has them.
    m_fitTree = treeWidth < 0;
    if (treeWidth < 0)
        treeWidth = TreeDesignWidth;
    // Stored sizes are kept at 20 pixels or more, so neither pane opens too small to grab.
    treeWidth = std::max(20, treeWidth);
    const int panelHeight =
        std::max(20, ini.ReadInteger(BasicInfo(), QStringLiteral("FileList2Size"), Panel2DesignHeight));
    // 385 is the panel's inner width: 387 less the 1-pixel margin on each side. The list gets what
    // the tree and the handle leave; with a tree of 150 and a 5-pixel handle, that is 230.
    Splitter2->setSizes({treeWidth, std::max(20, 385 - treeWidth - Splitter2->handleWidth())});
    // 238 is the inner height: 240 less the margins. The memo gets what remains below the top
    // pane.
    Splitter1->setSizes({panelHeight, std::max(20, 238 - panelHeight - Splitter1->handleWidth())});
    Memo->clear();

    CentreOnScreen(this, owner);
    NSShellTree->setFocus();
}

TSelectFileListDlg::~TSelectFileListDlg() = default;

void TSelectFileListDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_fitTree)
        return;
    // The flag is cleared so that a later show keeps whatever width the user has set.
    m_fitTree = false;
    // The tree fills itself once its window shows: the places' names (long in some languages)
    // take the room they need, as far as half the panel.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // This runs queued, after the show, when the tree has filled itself and its items can
            // be measured.
            const int need = WidthToShowItems(NSShellTree);
            const QList<int> sizes = Splitter2->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            // The tree never shrinks below its current width and never takes more than half the
            // panel. With panes of 150 and 230 (total 380), a need of 170 gives 170, a need of 250
            // gives 190 and a need of 100 keeps 150.
            const int tree = std::clamp(need, sizes.value(0), total / 2);
            Splitter2->setSizes({tree, total - tree});
        },
        Qt::QueuedConnection);
}

int TSelectFileListDlg::TreeWidth() const
{
    // Falls back to the design width when the splitter reports no sizes.
    return Splitter2->sizes().value(0, TreeDesignWidth);
}

int TSelectFileListDlg::Panel2Height() const
{
    return Splitter1->sizes().value(0, Panel2DesignHeight);
}

bool TSelectFileListDlg::MemoDragOver(QObject* source)
{
    // Only drags that start in a shell list of this program pass. A drag from another application
    // has no source object and is refused.
    return qobject_cast<TNSCustomShellList*>(source) != nullptr;
}

void TSelectFileListDlg::MemoDragDrop(QObject* source)
{
    auto* list = qobject_cast<TNSCustomShellList*>(source);
    if (!list)
        return;
    // From the list's selected item on, every selected item whose caption is not empty, added
    // to the memo in one insert.
    QStringList lines;
    QListWidgetItem* item = list->Selected();
    for (; item; item = list->GetNextSelected(item)) {
        auto* shellItem = dynamic_cast<TShellListItem*>(item);
        // A shell item gives its caption; any other item gives its plain text.
        const QString caption = shellItem ? shellItem->Caption() : item->text();
        if (!caption.isEmpty())
            lines << caption;
    }
    if (!lines.isEmpty())
        Memo->appendPlainText(lines.join(u'\n'));
}

void TSelectFileListDlg::FontNameChange(QObject*)
{
    // A size that is no whole number in range is told to the user when OK hands it over.
    ShowFontInMemo(Memo, FontName->GetFontName(), FontSize->Text(), FontColor->Color());
}

void TSelectFileListDlg::OKBtnClick()
{
    // A size the label cannot take is refused here, where the text is still open to edit.
    if (!FontSizeAccepted(FontSize))
        return;
    TRegIniFile ini(ProductKey());
    // The folder the user chose itself, so that the next opening shows it again.
    // A folder whose name is no UTF-8 is kept as a file URL of its bytes.
    ini.WriteString(BasicInfo(), QStringLiteral("FileListLastDir"),
                    StoredPathName(NSShellTree->GetSelectedPathName()));
    ini.WriteInteger(BasicInfo(), QStringLiteral("FileList1Size"), TreeWidth());
    ini.WriteInteger(BasicInfo(), QStringLiteral("FileList2Size"), Panel2Height());
    // Result 1 is the accepted close, reached only after the size check and the registry writes.
    done(1);
}

void TSelectFileListDlg::CancelBtnClick()
{
    // With nothing in the memo, the dialog closes without asking.
    if (Memo->document()->isEmpty() || Memo->toPlainText().isEmpty()) {
        done(2);
        return;
    }
    // Otherwise the user confirms that the list will be lost; answering No leaves the dialog open.
    if (MessageDlg(LoadLangStr(ListDataLostString), mtConfirmation, mbYes | mbNo) == mrYes)
        done(2);
}

void TSelectFileListDlg::reject()
{
    // Escape and the title-bar close both come through reject, so they ask the same question as
    // Cancel.
    CancelBtnClick();
}

bool TSelectFileListDlg::FormHelp(uint16_t command, int data, bool& callHelp)
{
    return HandleHelpCommand(command, data, callHelp);
}

TDiscTextDialogResult RunSelectFileListDlg(QWidget* owner)
{
    TDiscTextDialogResult r;
    QPointer<TSelectFileListDlg> dlg = new TSelectFileListDlg(owner);
    // Set after construction, so "10" replaces the size that the constructor took from the form
    // font.
    dlg->FontSize->SetText(QStringLiteral("10"));
    // The owner may go while the dialog runs; the dialog goes with it and that is a cancel.
    if (!RunOwnedDialog(dlg, [&r](TSelectFileListDlg& d) {
            // The lambda reads the controls into r. The memo's lines become the text, together
            // with the font name, size and colour.
            r.Text = MemoLinesText(d.Memo);
            r.FontName = d.FontName->GetFontName();
            r.FontSize = d.FontSize->Text();
            r.FontColor = d.FontColor->Color();
        }))
        return TDiscTextDialogResult();
    // ModalResult is 1 only here. When RunOwnedDialog returns false, a default result is handed
    // back instead.
    r.ModalResult = 1;
    return r;
}
