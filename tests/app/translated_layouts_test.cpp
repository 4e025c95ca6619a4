// Every window a user can open, in every shipped language: no caption or title is cut off,
// nothing leaves its form and nothing is left in English, on every page of the dialogs that
// have pages.
#include "app/about_dlg.h"
#include "app/color_property_dlg.h"
#include "app/image_editor_frame.h"
#include "app/image_open_dlg.h"
#include "app/image_property_dlg.h"
#include "app/label_property_dlg.h"
#include "app/main_frame.h"
#include "app/new_dlg.h"
#include "app/paper_editor_dlg.h"
#include "app/paper_property_dlg.h"
#include "app/print_dlg.h"
#include "app/print_preview_frame.h"
#include "app/print_progress_dlg.h"
#include "app/print_wizard_dlg.h"
#include "app/shape_info_edit_dlg.h"
#include "app/splash_dialog.h"
#include "app/web_links.h"
#include "platform/shell_execute_testing.h"
#include "discdata/cddb_list_dlg.h"
#include "app/twain.h"
#include "bars/toolbar.h"
#include "bars/toolbar_button.h"
#include "document/label.h"
#include "document/picture_object.h"
#include "document/rectangle.h"
#include "discdata/cddb_socket.h"
#include "support/sane_test_support.h"
#include "discdata/select_file_list_dlg.h"
#include "shellcontrols/shell_controls.h"
#include "shellcontrols/shell_namespace.h"
#include "shellcontrols/shell_tree.h"
#include "document/child_frame.h"
#include "document/paper_type.h"
#include "platform/printer.h"
#include "controls/color_button.h"
#include "controls/color_palette.h"
#include "controls/filter_edit.h"
#include "controls/host_dialog.h"
#include "controls/color_dialog.h"
#include "controls/folder_dialog.h"
#include "controls/font_dialog.h"
#include "controls/page_setup_dialog.h"
#include "controls/printer_setup_dialog.h"
#include "controls/print_panel.h"
#include "controls/recent_list.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "support/dialog_test_support.h"
#include "support/hosted_dialog_test_support.h"
#include "support/test_support.h"
#include "platform/application.h"

#include <gtest/gtest.h>

#include "tests/support/test_papers.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMenu>
#include <QStatusBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <memory>

namespace {

const TGUID LayoutPaper = NameGUID("translated-layouts");
const TGUID LayoutLabels = NameGUID("translated-layouts-labels");

// Push buttons stacked in a column (one parent, one right edge, each below the last) are one
// width: a long caption widens the whole column, never one button out of line.
void ExpectButtonColumnsEven(const QWidget* w)
{
    for (const QPushButton* b : w->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(w) || b->text().isEmpty())
            continue;
        for (const QPushButton* other :
             b->parentWidget()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect at = b->geometry(), below = other->geometry();
            if (other == b || !other->isVisibleTo(w) || other->text().isEmpty() ||
                std::abs(below.right() - at.right()) > 1 || below.top() <= at.bottom() ||
                below.top() - at.bottom() > 2 * at.height())
                continue;
            EXPECT_EQ(other->width(), b->width())
                << "'" << other->text().toStdString() << "' under '" << b->text().toStdString() << "' in "
                << w->objectName().toStdString();
        }
    }
}

// A window as it stands: its captions and the items of its lists whole and in the language, each
// access key its own, its title whole, no blank strip beside its controls.
void ExpectWindowSpeaksAndFits(QWidget* w)
{
    testsupport::ExpectTextsFit(w);
    testsupport::ExpectDistinctAccessKeys(w);
    testsupport::ExpectLabelsClearOfTheirBoxes(w);
    testsupport::ExpectItemsShowWhole(w);
    testsupport::ExpectNoEnglishLeft(w);
    testsupport::ExpectTitleFits(w->window());
    ExpectButtonColumnsEven(w);
    if (w->isWindow())
        testsupport::ExpectNoBlankStrip(w);
}

// A dialog the user does not size has a fixed size: the window manager draws no sizing frame
// under it.
void ExpectFixedSize(const QWidget* w)
{
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << w->objectName().toStdString();
}

// The menus under w in the language, each item's access key its own in its menu.
void ExpectMenusSpeakAndReach(const QWidget* w)
{
    testsupport::ExpectMenusSpeak(w);
    testsupport::ExpectDistinctMenuKeys(w);
}

// A file dialog's lists: the columns side by side within the list, none cut at its edge, every
// column heading whole where the list holds them all, every place beside them whole, the type
// of a folder in the language.
void ExpectFileListsSpeakAndFit(QWidget* host)
{
    auto* tree = host->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    const QHeaderView* header = tree->header();
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->length() <= tree->viewport()->width(); }, 10000))
        << "columns " << header->length() << " px wide in a list of " << tree->viewport()->width();
    int headings = 0;
    for (int i = 0; i < header->count(); ++i)
        headings += header->isSectionHidden(i) ? 0 : header->sectionSizeHint(i);
    for (int i = 0; i < header->count() && headings <= tree->viewport()->width(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
            << "heading '" << header->model()->headerData(i, Qt::Horizontal).toString().toStdString() << "'";
    }
    auto* places = host->findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0));
    auto* model = host->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->iconProvider()->type(QFileInfo(QDir::tempPath())), LoadLangStr(FolderTypeString));
}

// The files of a file dialog's list with their details: the size, type and date of file show whole,
// or, in a list too narrow for that, the names are listed instead.
void ExpectFileDetailsShowOrNames(QWidget* host, const QString& file)
{
    auto* tree = host->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* names = host->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(tree && names);
    const QAbstractItemModel* model = tree->model();
    const QHeaderView* header = tree->header();
    const auto row = [&] {
        return model->match(model->index(0, 0, tree->rootIndex()), Qt::DisplayRole, file, 1, Qt::MatchExactly)
            .value(0);
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return row().isValid() && !row().siblingAtColumn(1).data().toString().isEmpty(); }, 10000))
        << file.toStdString() << " not listed with its size";
    // What a column's entries need (public on the view's base).
    const auto need = [&](int column) {
        return static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(column);
    };
    const auto detailsWhole = [&] {
        for (int column : {1, 2, 3})
            if (header->sectionSize(column) < need(column))
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return names->isVisible() || detailsWhole(); }, 3000))
        << "size " << header->sectionSize(1) << "/" << need(1) << ", type " << header->sectionSize(2) << "/"
        << need(2) << ", date " << header->sectionSize(3) << "/" << need(3);
    if (names->isVisible()) {
        const QModelIndex at = names->model()
                                   ->match(names->model()->index(0, 0, names->rootIndex()), Qt::DisplayRole,
                                           file, 1, Qt::MatchExactly)
                                   .value(0);
        ASSERT_TRUE(at.isValid());
        EXPECT_GE(names->visualRect(at).width(), names->sizeHintForIndex(at).width()) << file.toStdString();
    }
}

// Checks w on each page of each of its page controls, and as it stands.
void ExpectEveryPageFits(QWidget* w, const std::string& what)
{
    SCOPED_TRACE(what);
    w->show();
    QCoreApplication::processEvents();
    ExpectWindowSpeaksAndFits(w);
    // A window of its own (the picture editor, the preview) has menus of its own.
    ExpectMenusSpeakAndReach(w);
    for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            ExpectWindowSpeaksAndFits(w);
        }
    }
    w->hide();
}

class TranslatedLayouts : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        ++counter;
        const PaperType paper = testpaper::WithCatalogueTexts(
            testpaper::Discs(LayoutPaper, QStringLiteral("Layout CD"), 1170, {{1, 465, 175}, {1, 465, 1500}}));
        std::vector<PaperShape> dozen;
        for (int i = 0; i < 12; ++i)
            dozen.push_back({1, 100 + 1000 * (i % 2), 100 + 230 * (i / 2)});
        const PaperType labels = testpaper::WithCatalogueTexts(
            testpaper::Rectangles(LayoutLabels, QStringLiteral("Layout labels"), 900, 200, dozen));
        const QString program =
            testsupport::programWithPapers(QStringLiteral("tl-program-%1").arg(counter), {&paper, &labels});
        // The shipped catalogue beside it, with its names in every language: the names the
        // paper trees must show whole.
        testsupport::CopyShippedPapers(program + QStringLiteral("/Paper"),
                                       {QStringLiteral("*.def"), QStringLiteral("*.lng")});
        qputenv("KORVANE_PROGRAM_DIR", program.toLocal8Bit());
        Printer()->SetPdfFile(testsupport::freshDir(QStringLiteral("tl-out-%1").arg(counter)) + QStringLiteral("/out.pdf"));
        qputenv("KORVANE_CD_DRIVES", QByteArray());   // no drive: the track list stays empty
        language = std::make_unique<testsupport::InterfaceLanguage>(GetParam());
        ASSERT_TRUE(language->Loaded());
        frame = new TMainFrame;
        ASSERT_TRUE(frame->CreatedOk());
        TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("PaperID"), GUIDToString(LayoutPaper));
        frame->OpenDocumentFile(QStringLiteral("Edit1"));
        document = frame->ActiveDocument();
        ASSERT_NE(document, nullptr);
        // The next document is on the sheet of rectangles.
        TRegIniFile(ProductKey())
            .WriteString(BasicInfo(), QStringLiteral("PaperID"), GUIDToString(LayoutLabels));
    }
    void TearDown() override
    {
        delete frame.data();
        language.reset();
        Printer()->SetPdfFile(QString());
        qunsetenv("KORVANE_PROGRAM_DIR");
        qunsetenv("KORVANE_CD_DRIVES");
    }

    static inline int counter = 0;
    std::unique_ptr<testsupport::InterfaceLanguage> language;
    QPointer<TMainFrame> frame;
    TChildFrame* document = nullptr;
    testsupport::MessageRecorder recorder{IDNO};
};

TEST_P(TranslatedLayouts, EveryCaptionOfEveryDialogShowsWhole)
{
    const struct {
        const char* what;
        std::function<QWidget*(TMainFrame*, TChildFrame*)> make;
    } dialogs[] = {
        {"about", [](TMainFrame* f, TChildFrame*) { return new TAboutDlg(f); }},
        {"new", [](TMainFrame* f, TChildFrame*) { return new TNewDlg(f); }},
        {"paper properties",
         [](TMainFrame* f, TChildFrame*) { return new TPaperPropertyDlg(f, LayoutPaper); }},
        {"paper editor",
         [](TMainFrame* f, TChildFrame* d) {
             auto* dlg = new TPaperEditorDlg(f);
             dlg->SetPaper(d->Paper.get());
             return dlg;
         }},
        {"paper editor, every tab",
         [](TMainFrame* f, TChildFrame* d) {
             // A user's own paper shows all four tabs.
             auto* dlg = new TPaperEditorDlg(f);
             dlg->SetPaper(d->Paper.get());
             for (int i = 0; i < dlg->PageControl1->count(); ++i)
                 dlg->PageControl1->setTabVisible(i, true);
             return dlg;
         }},
        {"shape positions",
         [](TMainFrame* f, TChildFrame* d) {
             auto* dlg = new TShapeInfoEditDlg(f);
             dlg->Setup(0, d->Paper.get());
             return dlg;
         }},
        {"label properties", [](TMainFrame* f, TChildFrame*) { return new TLabelPropertyDlg(f); }},
        {"colour properties", [](TMainFrame* f, TChildFrame*) { return new TColorPropertyDlg(f); }},
        {"picture properties", [](TMainFrame* f, TChildFrame*) { return new TImagePropertyDlg(f); }},
        {"picture editor", [](TMainFrame* f, TChildFrame*) { return new TImageEditorFrame(f); }},
        {"track list", [](TMainFrame* f, TChildFrame*) { return new TCDDBListDlg(f); }},
        {"file list", [](TMainFrame* f, TChildFrame*) { return new TSelectFileListDlg(f); }},
        {"print preview", [](TMainFrame* f, TChildFrame*) { return new TPrintPreviewFrame(f); }},
        {"print progress", [](TMainFrame* f, TChildFrame*) { return new TPrintProgressDlg(f); }},
        {"print wizard",
         [](TMainFrame* f, TChildFrame* d) {
             return new TMultipleImagePrintWizardDlg(f, QList<TChildFrame*>{d});
         }},
        {"cddb", [](TMainFrame*, TChildFrame* d) { return new TCDDBListDlg(d); }},
        {"splash", [](TMainFrame* f, TChildFrame*) { return new TSplashDialog(f); }},
        {"filter editor",
         [](TMainFrame* f, TChildFrame*) {
             auto* dlg = new TFilterPropsDlg(f);
             dlg->SetFilter(GraphicFilter());
             return dlg;
         }},
    };
    for (const auto& d : dialogs) {
        QWidget* dlg = d.make(frame, document);
        ExpectEveryPageFits(dlg, d.what);
        delete dlg;
    }

    // The file list's folder tree opens with the names of the places whole (the file system's
    // own names below them may scroll).
    {
        TSelectFileListDlg files(frame);
        files.show();
        QCoreApplication::processEvents();
        TNSShellTree* tree = files.NSShellTree;
        const QTreeWidgetItem* desktop = tree->topLevelItem(0);
        ASSERT_NE(desktop, nullptr);
        std::vector<const QTreeWidgetItem*> places{desktop};
        for (int i = 0; i < desktop->childCount(); ++i)
            places.push_back(desktop->child(i));
        for (const QTreeWidgetItem* place : places) {
            const QModelIndex index = tree->indexFromItem(place);
            EXPECT_LE(tree->visualRect(index).left() + tree->horizontalScrollBar()->value() +
                          tree->sizeHintForIndex(index).width(),
                      tree->viewport()->width())
                << "'" << place->text(0).toStdString() << "' cut in the folder tree";
        }
    }

    // The print dialog is arranged around its hosted panel once that shows.
    // On a sheet of discs and on one of a dozen rectangles, whose position boxes take the
    // language's longer word and scroll down.
    frame->OpenDocumentFile(QStringLiteral("Edit2"));
    TChildFrame* rectangles = frame->ActiveDocument();
    ASSERT_NE(rectangles, nullptr);
    bool shown = false;
    for (TChildFrame* printed : {document, rectangles}) {
        TPagePrintDlg print(printed);
        shown = false;
        QTimer::singleShot(0, [&] {
            QWidget* host = QApplication::activeModalWidget();
            ASSERT_NE(host, nullptr);
            auto* dlg = host->findChild<TPagePrintDlg*>();
            ASSERT_NE(dlg, nullptr);
            shown = true;
            SCOPED_TRACE("print");
            // Where the printer writes (a test path) is shortened to its room like any caption.
            testsupport::ExpectTextsFit(dlg);
            // The label positions' boxes show across without scrolling.
            EXPECT_EQ(dlg->ScrollBox1->horizontalScrollBar()->maximum(), 0);
            testsupport::ExpectChildrenInside(dlg);
            testsupport::ExpectNoBlankStrip(dlg);
            // A form widened for its own captions moves OK and Cancel with the groups' right edge,
            // as near it as they stand in the English form.
            const QRect copies = dlg->PD->DialogItemRect(PrintCopiesGroupItem);
            const QRect cancel = dlg->PD->DialogItemRect(PrintCancelItem);
            EXPECT_LE(copies.right() - cancel.right(), dlg->PD->DialogItemRect(PrintPrinterGroupItem).x())
                << "Cancel ends " << copies.right() - cancel.right() << " px left of the groups";
            testsupport::ExpectNoEnglishLeft(host);
            testsupport::ExpectDistinctAccessKeys(host);
            testsupport::ExpectTitleFits(host);
            static_cast<QPushButton*>(dlg->PD->DialogItem(2))->click();
        });
        print.Execute();
        EXPECT_TRUE(shown);
    }

    // Print Setup over the preview, and its printer's Properties sheet: every word in the
    // interface language, OK and Cancel too, and nothing cut, the titles neither.
    {
        TPrintPreviewFrame preview(frame);
        QString ok, cancel;
        bool sheetShown = false;
        QTimer::singleShot(0, [&] {
            auto* setup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            SCOPED_TRACE("print setup");
            testsupport::ExpectTextsFit(setup);
            testsupport::ExpectDistinctAccessKeys(setup);
            ExpectFixedSize(setup);
            EXPECT_GE(setup->width(), WindowTitleWidth(setup, setup->windowTitle()));
            auto* box = setup->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(box, nullptr);
            ok = box->button(QDialogButtonBox::Ok)->text();
            cancel = box->button(QDialogButtonBox::Cancel)->text();
            QTimer::singleShot(0, [&] {
                auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(sheet, nullptr);
                SCOPED_TRACE("printer properties");
                sheetShown = sheet->objectName() == QStringLiteral("PrinterProperties");
                testsupport::ExpectTextsFit(sheet);
                testsupport::ExpectDistinctAccessKeys(sheet);
                ExpectFixedSize(sheet);
                EXPECT_GE(sheet->width(), WindowTitleWidth(sheet, sheet->windowTitle()));
                sheet->reject();
            });
            setup->findChild<QPushButton*>(QStringLiteral("propertiesButton"))->click();
            setup->reject();
        });
        preview.SetupBtnClick();
        EXPECT_TRUE(sheetShown);
        EXPECT_EQ(ok, LoadLangStr(OKButtonString));
        EXPECT_EQ(cancel, LoadLangStr(CancelButtonString));
    }

    // So is the picture open dialog around its hosted file dialog, in a folder of pictures.
    const QString pictures = testsupport::freshDir(QStringLiteral("tl-pictures-%1").arg(counter));
    {
        TBitmap sample(40, 30);
        TPicture file;
        file.SetGraphic(&sample);
        file.SaveToFile(pictures + QStringLiteral("/Sunset over the bay.bmp"));
    }
    TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("ImageLastDir"), pictures);
    TImageOpenFileDlg open(frame);
    shown = false;
    QTimer::singleShot(0, [&] {
        QDialog* host = open.OpenDialog->FrameHandle();
        ASSERT_NE(host, nullptr);
        shown = true;
        SCOPED_TRACE("picture open");
        // As it shows a large picture's size.
        open.StaticText2->setText(QStringLiteral("(12000x9000)"));
        testsupport::ExpectTextsFit(&open);
        testsupport::ExpectNoBlankStrip(&open);
        testsupport::ExpectChildrenInside(&open);
        testsupport::ExpectNoEnglishLeft(host);
        testsupport::ExpectDistinctAccessKeys(host);
        testsupport::ExpectTitleFits(host);
        ExpectFileListsSpeakAndFit(host);
        ExpectFileDetailsShowOrNames(host, QStringLiteral("Sunset over the bay.bmp"));
        host->reject();
    });
    open.ExecuteImageOpen();
    EXPECT_TRUE(shown);

    // The plain open and save dialogs: a document, a picture saved as a bitmap.
    const struct {
        const char* what;
        bool save;
        int filter;
    } files[] = {{"open", false, LabelFileFilterString}, {"save bitmap", true, WindowsBitmapFilterString}};
    for (const auto& f : files) {
        std::unique_ptr<TOpenDialogEx> dialog =
            f.save ? std::make_unique<TSaveDialogEx>(frame) : std::make_unique<TOpenDialogEx>(frame);
        dialog->Filter = LoadLangStr(f.filter);
        shown = false;
        QTimer::singleShot(0, [&] {
            auto* host = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(host, nullptr);
            shown = true;
            SCOPED_TRACE(f.what);
            ExpectWindowSpeaksAndFits(host);
            ExpectFileListsSpeakAndFit(host);
            host->reject();
        });
        dialog->Execute();
        EXPECT_TRUE(shown) << f.what;
    }

    // The picture preview, for a picture far narrower than its title.
    TBitmap small(40, 30);
    TPicture picture;
    picture.SetGraphic(&small);
    TImageOpenFilePreviewDlg preview(frame);
    shown = false;
    QTimer::singleShot(0, [&] {
        shown = true;
        SCOPED_TRACE("picture preview");
        ExpectWindowSpeaksAndFits(&preview);
        preview.reject();
    });
    preview.ShowPreview(&picture);
    EXPECT_TRUE(shown);

    // The component dialogs, each in its own frame, with their Help buttons.
    const struct {
        const char* what;
        std::function<std::unique_ptr<TFormCommonDialog>()> make;
    } hosted[] = {
        {"colour",
         [] {
             auto d = std::make_unique<TFormColorDialog>();
             d->Options = cdShowHelp;
             return d;
         }},
        {"font",
         [] {
             auto d = std::make_unique<TFormFontDialog>();
             d->Options = fdEffects | fdShowHelp;
             return d;
         }},
        {"page setup", [] { return std::make_unique<TFormPageSetupDialog>(); }},
        {"printer setup", [] { return std::make_unique<TFormPrinterSetupDialog>(); }},
        {"folder", [] { return std::make_unique<TFormFolderDialog>(); }},
    };
    for (const auto& h : hosted) {
        const std::unique_ptr<TFormCommonDialog> d = h.make();
        shown = false;
        testsupport::WhileHostedDialogRuns(d.get(), [&] {
            shown = true;
            SCOPED_TRACE(h.what);
            QDialog* host = d->FrameHandle();
            ExpectWindowSpeaksAndFits(host);
            // A title of its own, not the program's name the window system would show.
            EXPECT_FALSE(host->windowTitle().isEmpty());
            EXPECT_NE(host->windowTitle(), QCoreApplication::applicationName());
            // The folder dialog is sized by the user, as the system's is; the others are not.
            if (h.what != std::string("folder"))
                ExpectFixedSize(host);
            testsupport::ExpectChildrenInside(host);
            host->reject();
        });
        d->Execute();
        EXPECT_TRUE(shown) << h.what;
    }
}

// Answers the modal window that f opens with check(window) once it shows, then closes it; a
// window that never shows, or stays, fails the test rather than holding it.
void WithModal(const char* what, const std::function<void()>& open,
               const std::function<void(QWidget*)>& check)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr) << what;
        seen = true;
        SCOPED_TRACE(what);
        check(window);
        if (auto* box = qobject_cast<QMessageBox*>(window); box && !box->buttons().isEmpty())
            box->buttons().last()->click();
        else if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [what] {
        ADD_FAILURE() << what << " stayed open";
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    deadline.start(30000);
    open();
    EXPECT_TRUE(seen) << what;
}

// What the windows show besides their controls: message boxes and their buttons, the menus of
// the main window and of the objects on a page, a text box's own menu, and the small choosers:
// the CDDB album list, the track template box and the scanner list.
TEST_P(TranslatedLayouts, MessageBoxesMenusAndChoosersSpeakAndFit)
{
    // The real boxes, not the recorder's.
    SetMessageBoxHandler(nullptr);
    const QString damaged = QStringLiteral("/home/user/disc.kvo\nClass CFoooo not found");
    const struct {
        const char* what;
        std::function<void()> show;
    } boxes[] = {
        {"question", [] { MessageDlg(LoadLangStr(ListDataLostString), mtConfirmation, mbYes | mbNo); }},
        {"save question",
         [this] {
             Application->MessageBox(LoadLangStr(SaveJobQuestionString), document->Caption(),
                                     MB_YESNOCANCEL | MB_ICONQUESTION);
         }},
        {"error", [&] { Application->ShowException(std::runtime_error(damaged.toStdString())); }},
        {"notice", [] { ShowMessage(LoadLangStr(UnknownPaperString)); }},
        {"nothing to open a page",
         [] {
             SetShellOpenHandler([](const QUrl&) { return false; });
             OpenOutside(QUrl(QStringLiteral("http://www.tarnwick.com")));
             SetShellOpenHandler(nullptr);
         }},
        {"document read in part",
         [] {
             MessageDlg(FileMessageText(QStringLiteral("/home/user/disc.kvo"),
                                        LoadLangStr(PartlyReadDocumentString).arg(QStringLiteral("Edit2"))),
                        mtWarning, mbOK);
         }},
    };
    for (const auto& b : boxes)
        WithModal(b.what, b.show, [](QWidget* box) {
            ExpectWindowSpeaksAndFits(box);
            EXPECT_FALSE(box->windowTitle().isEmpty());
        });

    // The menus: the main window's, every kind of object's, a text box's.
    frame->FirstActivation = false;
    frame->show();
    emit frame->Window1->aboutToShow();
    // A document opened before: the File menu lists the recent files.
    frame->scMRUFileList->AddItem(QDir::temp().filePath(QStringLiteral("album.kvo")));
    ExpectMenusSpeakAndReach(frame);
    // So again once the window relabelled itself, as after a switch of language.
    frame->WMRetranslate();
    ExpectMenusSpeakAndReach(frame);
    auto* label = new CLabel(document);
    label->SetName(QStringLiteral("CLabel_1"));
    auto* picture = new CImage(document);
    picture->SetName(QStringLiteral("CImage_1"));
    auto* shape = new CRectangle(document);
    shape->SetName(QStringLiteral("CRect_1"));
    for (CDesignObject* o : std::initializer_list<CDesignObject*>{label, picture, shape}) {
        SCOPED_TRACE(o->Name().toStdString());
        o->PopupMenu();
        ExpectMenusSpeakAndReach(document);
    }
    QLineEdit edit;
    const std::unique_ptr<QMenu> textMenu(edit.createStandardContextMenu());
    ExpectMenusSpeakAndReach(textMenu.get());
    // The file views' menu of a file and of a folder, where every command of it shows.
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        testsupport::writeFile(dir.filePath(QStringLiteral("album.kvo")), "KVO");
        PItemIDList list = nullptr;
        ASSERT_EQ(ShellGetIdListFromPath(dir.path(), list), S_OK);
        TPidlHolder holdList(list);
        IShellFolder folder;
        ASSERT_EQ(ShellGetFolderFromIdList(list, folder), S_OK);
        for (const QString& name : {QStringLiteral("album.kvo"), QStringLiteral("folder")}) {
            SCOPED_TRACE(name.toStdString());
            PItemIDList item = nullptr;
            ASSERT_EQ(folder->ParseDisplayName(nullptr, name, item), S_OK);
            TPidlHolder holdItem(item);
            std::unique_ptr<TContextMenu> menu;
            ASSERT_EQ(NSGetContextMenu(folder, {item}, nullptr, menu), S_OK);
            QMenu popup;
            ASSERT_EQ(menu->QueryContextMenu(&popup, 1, 0x7FFF, CMF_EXPLORE | CMF_CANRENAME), S_OK);
            EXPECT_GE(popup.actions().size(), 8);
            ExpectMenusSpeakAndReach(&popup);
        }
    }
    // The menu a drop with the right button asks from, with every action allowed.
    {
        QMenu drop;
        NSFillDropMenu(drop, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        EXPECT_EQ(drop.actions().size(), 5);
        ExpectMenusSpeakAndReach(&drop);
    }

    // The CDDB album chooser, with two albums the server matched.
    TCDDBListDlg cddb(document);
    cddb.CDDBSocket->Matches = {
        QStringLiteral("rock 7a0b5c09 Pink Floyd / The Dark Side of the Moon (Remastered)"),
        QStringLiteral("misc 7a0b5c0a Pink Floyd / The Dark Side of the Moon")};
    int match = 0;
    WithModal(
        "album chooser", [&] { cddb.SelectMatch(match); },
        [](QWidget* chooser) { ExpectWindowSpeaksAndFits(chooser); });
    // The track template box.
    cddb.CustomizeTrackInfoChk->setChecked(true);
    WithModal(
        "track template", [&] { cddb.CustomizeTrackInfoChkClick(); },
        [](QWidget* box) { ExpectWindowSpeaksAndFits(box); });
    // The colour dialog a colour button's palette opens for other colours.
    {
        TLabelPropertyDlg properties(frame);
        properties.show();
        properties.FontColor->ButtonClick();
        QPointer<TSCColorButtonPalette> palette = properties.FontColor->Palette();
        ASSERT_NE(palette, nullptr);
        WithModal(
            "other colours", [&] { palette->btnOther->click(); },
            [](QWidget* colours) { ExpectWindowSpeaksAndFits(colours); });
        if (palette)
            palette->close();
    }
    // The scanner list, with SANE's test scanners.
    testsupport::SaneTestBackend scanners(QStringLiteral("tl-sane-%1").arg(counter));
    CTWAIN twain;
    WithModal(
        "scanner source", [&] { twain.SelectImageSource(frame); },
        [](QWidget* chooser) {
            ExpectWindowSpeaksAndFits(chooser);
            ExpectFixedSize(chooser);
        });
}

// In a window too narrow for the standard toolbar every button still shows whole or is offered
// by the bar's chevron, in the language; the menu's item runs the button's command.
TEST_P(TranslatedLayouts, NarrowWindowReachesEveryToolbarButton)
{
    frame->FirstActivation = false;
    frame->show();
    for (int width : {1000, 640, 480}) {
        SCOPED_TRACE(width);
        frame->resize(width, 500);
        QCoreApplication::processEvents();
        const QRect bar = frame->UpToolbar->rect();
        QToolButton* chevron = frame->UpToolbar->Chevron();
        const bool folded = chevron && chevron->isVisible();
        QStringList offered;
        if (folded) {
            emit frame->UpToolbar->ChevronMenu()->aboutToShow();
            for (QAction* a : frame->UpToolbar->ChevronMenu()->actions())
                offered << a->text();
            ExpectMenusSpeakAndReach(chevron);
        }
        for (TToolbarButtonX* b : frame->UpToolbar->findChildren<TToolbarButtonX*>()) {
            SCOPED_TRACE(b->objectName().toStdString());
            if (bar.contains(b->geometry()) && !(folded && chevron->geometry().intersects(b->geometry())))
                continue;
            EXPECT_FALSE(bar.intersects(b->geometry()));
            EXPECT_TRUE(offered.contains(b->Caption()));
        }
        if (width >= 1000) {
            EXPECT_FALSE(folded);
        }
        if (width <= 480) {
            EXPECT_TRUE(folded);
        }
    }
}

// The main window's status panels share what a narrow window has: the longest menu hint never
// reaches over the zoom and paper panels, the zoom shows whole, and with room enough the panels
// have their own widths.
TEST_P(TranslatedLayouts, StatusPanelsShareANarrowWindow)
{
    // No new-document dialog on the first activation.
    frame->FirstActivation = false;
    frame->show();
    const QString hint = frame->Window1->menuAction()->statusTip();
    ASSERT_FALSE(hint.isEmpty());
    for (int width : {1000, 700, 640, 560, 480}) {
        SCOPED_TRACE(width);
        frame->resize(width, 500);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame->width(), width);
        frame->ApplicationHint(hint);
        QCoreApplication::processEvents();
        QLabel* const* panels = frame->StatusPanel;
        const QRect bar = frame->statusBar()->contentsRect();
        EXPECT_EQ(panels[0]->text(), hint);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(bar.contains(panels[i]->geometry())) << i;
        EXPECT_LT(panels[0]->geometry().right(), panels[1]->geometry().left());
        EXPECT_LT(panels[1]->geometry().right(), panels[2]->geometry().left());
        EXPECT_LE(panels[1]->fontMetrics().horizontalAdvance(panels[1]->text()),
                  panels[1]->contentsRect().width());
        if (width >= 1000) {
            EXPECT_EQ(panels[1]->width(), 45);
            EXPECT_EQ(panels[2]->width(), 250);
            EXPECT_GE(panels[0]->width(), 350);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedLayouts, ::testing::Values(0x10007u, 0x1000Cu, 0x1000Au),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param == 0x10007u ? "German" : info.param == 0x1000Cu ? "French" : "Spanish";
                         });

} // namespace
