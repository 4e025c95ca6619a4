/*
 * Tests the file dialog components TFormOpenDialog and TFormSaveDialog, which run a Qt QFileDialog
 * inside a frame, map numeric item identifiers onto its children and can carry a designer form of
 * their own. Each test sets up a dialog and hands WhileHostedDialogRuns a callback that runs while
 * the dialog is shown. The callback inspects or drives the dialog, and most callbacks end it by
 * clicking item 1 or 2. Execute then returns whether a name was taken, and the test checks
 * FileName, Files and other results. testsupport helpers make fresh folders, type names, wait for
 * the file list and record message boxes, answering them with a preset reply.
 */
#include "controls/control_strings.h"
#include "controls/host_dialog_testing.h"
#include "lang/string_ids.h"
#include "platform/file_icons.h"
#include "platform/help_context.h"
#include "platform/picture.h"
#include "platform/translated_text.h"
#include "support/dialog_test_support.h"
#include "support/hosted_dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QLocale>
#include <QMimeDatabase>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

using testsupport::ClickDialogItem;
using testsupport::kHostedDialogWaitMs;
using testsupport::WhileHostedDialogRuns;

// Creates or truncates the file and writes one byte. A failed ASSERT returns from this helper
// only, and the calling test goes on.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

void typeName(TFormOpenDialog* d, const QString& text)
{
    // Checks first that item 1152 is the QFileDialog's "fileNameEdit", so the name is typed into
    // the same box that the item mapping names.
    ASSERT_EQ(d->DialogItem(1152), d->RunningDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
    testsupport::TypeFileName(d->RunningDialog(), text);
}

// A designer form carrying the dialog component and one control of its own.
struct HostForm {
    QWidget form;
    QLabel* extra;
    TFormOpenDialog* open;
    // After setParent, the form is the dialog's Qt parent, so tests pass a new object and never
    // delete it themselves. The dialog's spot (8, 6) is what OkGivesTheFileAndGivesTheFormBack
    // expects DialogHandle to keep while running.
    HostForm(TFormOpenDialog* dialog) : open(dialog)
    {
        form.setWindowTitle(QStringLiteral("Host form"));
        form.resize(700, 420);
        // The label sits below the standard controls, so tests can check that the form's own
        // controls stay visible in the frame and can move it in OnShow.
        extra = new QLabel(QStringLiteral("extra"), &form);
        extra->setGeometry(10, 380, 100, 20);
        open->setParent(&form);
        open->move(8, 6);
    }
};

} // namespace

// Each Windows identifier of the file dialogs reaches a Qt child of the expected class. A Qt that
// renames one of its file dialog's children fails here, naming the identifier.
TEST(HostDialogItems, EveryIdentifierReachesItsChild)
{
    // Each identifier is paired with the Qt class its child must inherit. The same table is
    // checked for Open and for Save.
    struct Expected {
        int id;
        const char* className;
    } const expected[] = {{1, "QPushButton"},  {2, "QPushButton"}, {1038, "QPushButton"}, {1040, "QCheckBox"},
                          {1089, "QLabel"},    {1090, "QLabel"},   {1091, "QLabel"},      {1136, "QComboBox"},
                          {1137, "QComboBox"}, {1152, "QLineEdit"}};
    const QString dir = testsupport::freshDir(QStringLiteral("items"));
    for (bool save : {false, true}) {
        // A save dialog is held through a TFormOpenDialog pointer, so one loop body drives both
        // kinds.
        std::unique_ptr<TFormOpenDialog> d(save ? new TFormSaveDialog : new TFormOpenDialog);
        d->SetInitialDir(dir);
        d->UseStandardCaptions();
        // dlg is captured by value so the callback reads the pointer it was given.
        WhileHostedDialogRuns(d.get(), [&, dlg = d.get()] {
            for (const Expected& e : expected) {
                QWidget* item = dlg->DialogItem(e.id);
                ASSERT_NE(item, nullptr) << "item " << e.id << (save ? " (save)" : " (open)");
                EXPECT_TRUE(item->inherits(e.className))
                    << "item " << e.id << " is " << item->metaObject()->className();
            }
            // OK is the accepting button of the kind.
            auto* fd = dlg->RunningDialog();
            auto* box = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(box, nullptr);
            // The check uses button roles rather than positions: item 1 must accept and item 2
            // must reject.
            EXPECT_EQ(box->buttonRole(qobject_cast<QAbstractButton*>(dlg->DialogItem(1))),
                      QDialogButtonBox::AcceptRole);
            EXPECT_EQ(box->buttonRole(qobject_cast<QAbstractButton*>(dlg->DialogItem(2))),
                      QDialogButtonBox::RejectRole);
            // Told to, the dialog keeps the standard captions of its kind.
            EXPECT_EQ(qobject_cast<QAbstractButton*>(dlg->DialogItem(1))->text().remove(QLatin1Char('&')),
                      save ? QStringLiteral("Save") : QStringLiteral("Open"));
            EXPECT_EQ(dlg->FrameHandle()->windowTitle(),
                      save ? QStringLiteral("Save As") : QStringLiteral("Open"));
            ClickDialogItem(dlg, 2);
        });
        // The callback ended with item 2, so Execute reports that nothing was taken.
        EXPECT_FALSE(d->Execute());
    }
}

TEST(HostDialogItems, VisibleControlsShowExactlyTheListedItems)
{
    const QString dir = testsupport::freshDir(QStringLiteral("visible"));
    TFormOpenDialog d;
    d.SetInitialDir(dir);
    // ofShowHelp is set, yet ccHelpButton is left out of the set, so the help button must stay
    // hidden: the visible set decides over the option.
    d.Options |= ofShowHelp;
    const unsigned shown = ccOkButton | ccCancelButton | ccFolderCombo | ccFileNameEdit | ccFileTypeComboBox |
                           ccLookInLabel | ccFileNameLabel | ccFileTypeLabel;
    d.SetVisibleControls(shown);
    WhileHostedDialogRuns(&d, [&] {
        for (TVisibleControls c :
             {ccOkButton, ccCancelButton, ccHelpButton, ccFolderCombo, ccFileNameEdit, ccFileTypeComboBox,
              ccReadOnlyCheckBox, ccLookInLabel, ccFileNameLabel, ccFileTypeLabel}) {
            // VisibleControlItem turns each flag into its item identifier; the identifier is also
            // streamed on failure.
            QWidget* item = d.DialogItem(VisibleControlItem(c));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->isVisible(), bool(shown & c)) << VisibleControlItem(c);
        }
        // Changed while running, the set applies at once.
        d.SetVisibleControls(shown | ccHelpButton);
        // Adding ccHelpButton shows item 1038 at once, with no reopening.
        EXPECT_TRUE(d.DialogItem(1038)->isVisible());
        ClickDialogItem(&d, 2);
    });
    d.Execute();
}

TEST(HostDialogRun, OkGivesTheFileAndGivesTheFormBack)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_ok"));
    Touch(dir + QStringLiteral("/a.png"));
    HostForm host(new TFormOpenDialog);
    TFormOpenDialog* d = host.open;
    d->SetInitialDir(dir);
    // The filter has two entries and FilterIndex picks the second. The test expects it reported
    // while running and unchanged after OK.
    d->Filter = QStringLiteral("Pictures|*.png|All|*.*");
    d->FilterIndex = 2;
    WhileHostedDialogRuns(d, [&] {
        // The form sits in the frame with the standard controls at the component's place.
        EXPECT_EQ(host.form.parentWidget(), d->FrameHandle());
        EXPECT_EQ(host.form.pos(), QPoint(0, 0));
        EXPECT_EQ(d->DialogHandle()->parentWidget(), &host.form);
        EXPECT_EQ(d->DialogHandle()->pos(), QPoint(8, 6));
        EXPECT_TRUE(host.extra->isVisible());
        EXPECT_EQ(d->FrameHandle()->windowTitle(), QStringLiteral("Host form"));
        EXPECT_EQ(d->GetFilterIndex(), 2);
        typeName(d, QStringLiteral("a.png"));
        ClickDialogItem(d, 1);
    });
    ASSERT_TRUE(d->Execute());
    // The typed short name comes back as a full path, both in FileName and as the single entry of
    // Files.
    EXPECT_EQ(d->FileName, dir + QStringLiteral("/a.png"));
    EXPECT_EQ(d->Files, QStringList{dir + QStringLiteral("/a.png")});
    EXPECT_EQ(d->FilterIndex, 2);
    // After Execute both handles are null and the form is a hidden top-level widget again.
    EXPECT_EQ(d->FrameHandle(), nullptr);
    EXPECT_EQ(d->DialogHandle(), nullptr);
    EXPECT_TRUE(host.form.isWindow());
    EXPECT_FALSE(host.form.isVisible());
    EXPECT_TRUE(d->GetFileName() == d->FileName);
}

TEST(HostDialogRun, CancelLeavesTheFileNameAndEmptiesFiles)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_cancel"));
    TFormOpenDialog d;
    d.SetInitialDir(dir);
    // Both fields start filled, so the test can tell what Cancel keeps (FileName) and what it
    // clears (Files).
    d.FileName = QStringLiteral("before.png");
    d.Files = QStringList{QStringLiteral("old")};
    WhileHostedDialogRuns(&d, [&] {
        typeName(&d, QStringLiteral("other.png"));
        ClickDialogItem(&d, 2);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.FileName, QStringLiteral("before.png"));
    EXPECT_TRUE(d.Files.isEmpty());
}

TEST(HostDialogRun, OnShowSeesRealGeometryAndTheFrameFollowsTheForm)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_show"));
    HostForm host(new TFormOpenDialog);
    TFormOpenDialog* d = host.open;
    d->SetInitialDir(dir);
    QRect okRect, typeLabelRect;
    int shows = 0;
    // OnShow runs once, with the dialog as sender, and item rectangles are real by then. The
    // handler places the extra label 10 pixels below item 1089 and sizes the form to reach 20
    // pixels past OK.
    d->OnShow = [&](QObject* sender) {
        ++shows;
        EXPECT_EQ(sender, d);
        okRect = d->DialogItemRect(1);
        typeLabelRect = d->DialogItemRect(1089);
        // The form lays itself out around the standard controls.
        host.extra->move(typeLabelRect.left(), typeLabelRect.bottom() + 10);
        host.form.resize(okRect.right() + 20, host.extra->geometry().bottom() + 30);
    };
    WhileHostedDialogRuns(d, [&] {
        // Both rectangles the handler read must lie inside GetStaticRect, and they must have real
        // sizes rather than empty ones.
        const QRect placed(d->GetStaticRect());
        EXPECT_TRUE(placed.contains(okRect)) << okRect.x() << "," << okRect.y();
        EXPECT_TRUE(placed.contains(typeLabelRect));
        EXPECT_GT(okRect.width(), 10);
        EXPECT_GT(typeLabelRect.height(), 5);
        EXPECT_EQ(d->FrameHandle()->size(), host.form.size());
        // GetClientWidth reports the width the handler gave the form: OK's right edge plus 20.
        EXPECT_EQ(d->GetClientWidth(), okRect.right() + 20);
        // Moving the form by code moves the frame; the form keeps its corner.
        host.form.move(123, 77);
        EXPECT_EQ(host.form.pos(), QPoint(0, 0));
        EXPECT_EQ(d->FrameHandle()->pos(), QPoint(123, 77));
        EXPECT_EQ(d->GetLeft(), 123);
        ClickDialogItem(d, 2);
    });
    d->Execute();
    EXPECT_EQ(shows, 1);
}

// Qt remembers the detail columns and the places' width from one file dialog to the next; one
// left too narrow for its heading, by the user or a dialog in another language, comes back whole.
TEST(HostDialogRun, ColumnsRememberedTooNarrowComeBackWhole)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_columns"));
    // The first pass shrinks every column and the places list to 4 pixels. The second pass opens a
    // new dialog, which picks up Qt's remembered state, and expects each visible column at least
    // as wide as its hint again.
    for (bool narrowed : {false, true}) {
        SCOPED_TRACE(narrowed ? "reopened" : "narrowed");
        TFormOpenDialog d;
        d.SetInitialDir(dir);
        WhileHostedDialogRuns(&d, [&] {
            auto* tree = d.FrameHandle()->findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* places = d.FrameHandle()->findChild<QListView*>(QStringLiteral("sidebar"));
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(places, nullptr);
            QHeaderView* header = tree->header();
            auto* splitter = d.FrameHandle()->findChild<QSplitter*>(QStringLiteral("splitter"));
            ASSERT_NE(splitter, nullptr);
            if (!narrowed) {
                for (int i = 0; i < header->count(); ++i)
                    header->resizeSection(i, 4);
                splitter->setSizes({4, splitter->width() - 4});
            } else {
                for (int i = 0; i < header->count(); ++i)
                    if (!header->isSectionHidden(i)) {
                        // Hidden sections are skipped, since their size is not shown.
                        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << i;
                    }
                EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0));
            }
            ClickDialogItem(&d, 2);
        });
        EXPECT_FALSE(d.Execute());
    }
}

// The detail columns show whole side by side within the list, the names cut first, in the
// language of the longest types; a wider dialog gives every column the room it needs.
TEST(HostDialogRun, ColumnsShareTheListsWidthAndAWiderDialogGivesThemRoom)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_share"));
    // The name is long enough that the name column cannot show it whole at the dialog's own size.
    const QString longName =
        QString::fromUtf8("Álbum de la semana con un nombre bastante largo para la lista de archivos.kvo");
    testsupport::writeFile(dir, longName, QByteArray("KVO_2"));
    testsupport::writeFile(dir, QStringLiteral("corto.kvo"), QByteArray("KVO_2"));
    testsupport::InterfaceLanguage spanish(0x1000Au);
    // The test stops if the language fails to load, rather than check widths in another language.
    ASSERT_TRUE(spanish.Loaded());
    TFormOpenDialog d;
    // The filter text comes from the loaded language, so the documents' type names are in that
    // language too.
    d.Filter = LoadLangStr(LabelFileFilterString);
    d.SetInitialDir(dir);
    WhileHostedDialogRuns(&d, [&] {
        auto* tree = d.FrameHandle()->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        QHeaderView* header = tree->header();
        const QAbstractItemModel* model = tree->model();
        // Listed, with the types and dates that come after.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return model->rowCount(tree->rootIndex()) == 2 &&
                       !model->index(0, 2, tree->rootIndex()).data().toString().isEmpty() &&
                       !model->index(1, 3, tree->rootIndex()).data().toString().isEmpty();
            },
            kHostedDialogWaitMs));
        // A column counts as whole when its section is at least as wide as the widest entry it
        // holds.
        auto whole = [&](int column) {
            return header->sectionSize(column) >=
                   static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(column);
        };
        // The header's total length must fit the viewport, so nothing is pushed past the right
        // edge.
        auto side = [&] { return header->length() <= tree->viewport()->width(); };
        // At the dialog's own size the columns share the list, each heading whole, the sizes
        // and dates whole, the long name cut.
        EXPECT_TRUE(QTest::qWaitFor([&] { return side() && whole(1) && whole(3); }, kHostedDialogWaitMs))
            << header->length() << " in " << tree->viewport()->width();
        // A zero scroll maximum confirms that the columns fit side by side.
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
        for (int i = 0; i < header->count(); ++i)
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << i;
        // Only the name column gives way: it must be narrower than the long name.
        EXPECT_FALSE(whole(0));
        // Wider, every column shows its entries whole, the names too, and the columns fill the
        // list.
        d.FrameHandle()->resize(1400, d.FrameHandle()->height());
        EXPECT_TRUE(QTest::qWaitFor([&] { return whole(0) && whole(1) && whole(2) && whole(3); },
                                    kHostedDialogWaitMs));
        EXPECT_EQ(header->length(), tree->viewport()->width());
        ClickDialogItem(&d, 2);
    });
    EXPECT_FALSE(d.Execute());
}

// A heading cut by its column ends in an ellipsis, drawn as the heading of that shorter text.
TEST(HostDialogRun, HeadingsCutByTheirColumnEndInAnEllipsis)
{
    const QString heading = QString::fromUtf8("Änderungsdatum");
    // Builds a two-column header with column 0 fixed at 60 pixels and no stretched last section,
    // so both headers compared below have the same geometry.
    auto headerOf = [](QTreeView& view, QStandardItemModel& model, const QString& text) {
        model.setHorizontalHeaderLabels({text, QStringLiteral("Name")});
        view.setModel(&model);
        view.header()->setStretchLastSection(false);
        view.header()->resizeSection(0, 60);
        view.resize(300, 80);
        return view.header();
    };
    QStandardItemModel cutModel(1, 2), shortModel(1, 2);
    QTreeView cutView, shortView;
    QHeaderView* cut = headerOf(cutView, cutModel, heading);
    ElideHeadings(cut);
    // Only the first 60 pixels are grabbed, the cut column, in header height.
    const QImage drawn = cut->grab(QRect(0, 0, 60, cut->sizeHint().height())).toImage();
    // The text the column has room for.
    QStyleOptionHeader option;
    // Works out the room the style gives a 60-pixel section's label, then elides the heading into
    // it the way the header should.
    option.initFrom(cut);
    option.rect = QRect(0, 0, 60, cut->sizeHint().height());
    option.section = 0;
    option.text = heading;
    const int room = cut->style()->subElementRect(QStyle::SE_HeaderLabel, &option, cut).width();
    const QString elided = cut->fontMetrics().elidedText(heading, Qt::ElideRight, room);
    // The heading must really be cut, or the pixel comparison below would prove nothing.
    ASSERT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
    QHeaderView* shorter = headerOf(shortView, shortModel, elided);
    // The elided header must be pixel-identical to a plain header whose text is already the
    // shortened one.
    EXPECT_EQ(drawn, shorter->grab(QRect(0, 0, 60, shorter->sizeHint().height())).toImage());
    // A heading that fits is drawn as it is.
    ElideHeadings(shorter);
    EXPECT_EQ(drawn, shorter->grab(QRect(0, 0, 60, shorter->sizeHint().height())).toImage());
}

TEST(HostDialogRun, SelectionChangeReportsTheSelectedFile)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_sel"));
    Touch(dir + QStringLiteral("/b.png"));
    TFormOpenDialog d;
    d.SetInitialDir(dir);
    QStringList seen;
    // The handler reads GetFileName at the moment of each change, so the last entry shows what the
    // selection reported.
    d.OnSelectionChange = [&](QObject*) { seen << d.GetFileName(); };
    WhileHostedDialogRuns(&d, [&] {
        testsupport::SelectInFileList(d.RunningDialog(), QStringLiteral("b.png"));
        // Selection changes arrive through events, so the test waits for the first one instead of
        // checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, kHostedDialogWaitMs));
        ClickDialogItem(&d, 2);
    });
    d.Execute();
    ASSERT_FALSE(seen.isEmpty());
    // The reported name is the full path, not the bare "b.png".
    EXPECT_EQ(seen.last(), dir + QStringLiteral("/b.png"));
}

// A program from Windows lists a file by its extension whatever the case: "PHOTO.JPG" under
// "*.jpg", on a file system that tells the cases apart.
TEST(HostDialogRun, FiltersMatchExtensionsWhateverTheirCase)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_case"));
    // Four names match "*.jpg;*.png" only when case is ignored or exact. "notes.txt" matches
    // "*.TXT", and "TXT.NOTES" matches neither type.
    for (const char* name : {"PHOTO.JPG", "Scan.Jpg", "small.jpg", "b.PNG", "notes.txt", "TXT.NOTES"})
        Touch(dir + QLatin1Char('/') + QLatin1String(name));
    for (bool save : {false, true}) {
        std::unique_ptr<TFormOpenDialog> d(save ? new TFormSaveDialog : new TFormOpenDialog);
        d->SetInitialDir(dir);
        d->Filter = QStringLiteral("Pictures|*.jpg;*.png|Text|*.TXT");
        QStringList pictures, texts;
        WhileHostedDialogRuns(d.get(), [&, dlg = d.get()] {
            QFileDialog* fd = dlg->RunningDialog();
            // QStringList::sort is case-sensitive, which is why the wanted order is PHOTO.JPG,
            // Scan.Jpg, b.PNG, small.jpg: upper-case letters come before lower-case ones.
            auto listed = [fd] {
                QStringList names = testsupport::ListedFileNames(fd);
                names.sort();
                return names;
            };
            const QStringList wantedPictures{"PHOTO.JPG", "Scan.Jpg", "b.PNG", "small.jpg"};
            EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == wantedPictures; }, kHostedDialogWaitMs));
            pictures = listed();
            // Switches to the second type, "Text".
            fd->selectNameFilter(fd->nameFilters().value(1));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return listed() == QStringList{"notes.txt"}; }, kHostedDialogWaitMs));
            texts = listed();
            // The save pass only checks the listing and cancels. The open pass goes on to pick a
            // file, so Execute should return !save.
            if (save) {
                ClickDialogItem(dlg, 2);
                return;
            }
            // Picked by its upper-case name under the lower-case pattern.
            fd->selectNameFilter(fd->nameFilters().value(0));
            testsupport::SelectInFileList(fd, QStringLiteral("PHOTO.JPG"));
            ClickDialogItem(dlg, 1);
        });
        EXPECT_EQ(d->Execute(), !save);
        EXPECT_EQ(pictures, (QStringList{"PHOTO.JPG", "Scan.Jpg", "b.PNG", "small.jpg"})) << save;
        EXPECT_EQ(texts, QStringList{"notes.txt"}) << save;
        if (!save) {
            EXPECT_EQ(d->FileName, dir + QStringLiteral("/PHOTO.JPG"));
        }
    }
}

TEST(HostDialogRun, FileOkThatRefusesKeepsTheDialogOpen)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_fileok"));
    Touch(dir + QStringLiteral("/c.png"));
    TFormOpenDialog d;
    d.SetInitialDir(dir);
    int asked = 0;
    // The first call refuses (1 > 1 is false) and the second accepts (2 > 1), so the first OK must
    // leave the frame visible.
    d.OnFileOK = [&](QObject*, bool& canClose) { canClose = ++asked > 1; };
    WhileHostedDialogRuns(&d, [&] {
        typeName(&d, QStringLiteral("c.png"));
        ClickDialogItem(&d, 1);
        EXPECT_TRUE(d.FrameHandle() && d.FrameHandle()->isVisible());
        ClickDialogItem(&d, 1);
    });
    EXPECT_TRUE(d.Execute());
    // Each click on OK asked once.
    EXPECT_EQ(asked, 2);
}

TEST(HostDialogRun, MultipleSelectionTakesEveryQuotedName)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_multi"));
    Touch(dir + QStringLiteral("/a"));
    Touch(dir + QStringLiteral("/bb.png"));
    TFormOpenDialog d;
    d.SetInitialDir(dir);
    // Without this option a quoted list would be one name, as TypedNamesAreTakenAsTheyStand shows.
    d.Options |= ofAllowMultiSelect;
    QStringList whileOpen;
    WhileHostedDialogRuns(&d, [&] {
        // Two quoted names, one of them a single character, are split into two full paths.
        // GetFiles gives them while the dialog still runs, and FileName is the first.
        typeName(&d, QStringLiteral("\"a\" \"bb.png\""));
        whileOpen = d.GetFiles();
        ClickDialogItem(&d, 1);
    });
    ASSERT_TRUE(d.Execute());
    const QStringList both{dir + QStringLiteral("/a"), dir + QStringLiteral("/bb.png")};
    EXPECT_EQ(whileOpen, both);
    EXPECT_EQ(d.Files, both);
    EXPECT_EQ(d.FileName, both.first());
}

TEST(HostDialogRun, SaveAddsTheDefaultExtensionAndTakesLongPaths)
{
    // Deeper than any fixed 260-character buffer.
    QString dir = testsupport::freshDir(QStringLiteral("run_save"));
    // Eight nested folders of about 35 characters each push the path past 300, which the next
    // ASSERT confirms.
    for (int i = 0; i < 8; ++i)
        dir += QStringLiteral("/a_rather_long_folder_name_number_%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_GT(dir.size(), 300);
    TFormSaveDialog d;
    // The initial folder is given with a trailing slash; GetDirectory reports it without one.
    d.SetInitialDir(dir + QLatin1Char('/'));
    d.SetDefaultExt(QStringLiteral("kvo"));
    WhileHostedDialogRuns(&d, [&] {
        EXPECT_EQ(d.GetDirectory(), dir);
        typeName(&d, QStringLiteral("new"));
        ClickDialogItem(&d, 1);
    });
    ASSERT_TRUE(d.Execute());
    // "new" gets the default extension and becomes "new.kvo". ofExtensionDifferent stays clear
    // because the extension is the default one.
    EXPECT_EQ(d.FileName, dir + QStringLiteral("/new.kvo"));
    EXPECT_FALSE(d.Options & ofExtensionDifferent);
}

TEST(HostDialogRun, CaptionsHelpAndHidingTheForm)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_captions"));
    HostForm host(new TFormOpenDialog);
    TFormOpenDialog* d = host.open;
    d->SetInitialDir(dir);
    // The captions are set before running, so the check below sees them applied at start.
    d->SetOkButtonCaption(QStringLiteral("&Take"));
    d->SetCancelButtonCaption(QStringLiteral("&Leave"));
    int helps = 0;
    d->OnHelp = [&](QObject*) { ++helps; };
    WhileHostedDialogRuns(d, [&] {
        EXPECT_EQ(qobject_cast<QAbstractButton*>(d->DialogItem(1))->text(), QStringLiteral("&Take"));
        EXPECT_EQ(qobject_cast<QAbstractButton*>(d->DialogItem(2))->text(), QStringLiteral("&Leave"));
        // A caption changed while the dialog runs shows at once.
        d->SetOkButtonCaption(QStringLiteral("&Now"));
        EXPECT_EQ(qobject_cast<QAbstractButton*>(d->DialogItem(1))->text(), QStringLiteral("&Now"));
        // This dialog has no ofShowHelp, so the help button is made visible through the visible
        // set before it is clicked.
        d->SetVisibleControls(AllVisibleControls);
        ClickDialogItem(d, 1038);
        EXPECT_EQ(helps, 1);
        // A form that hides itself closes the dialog.
        host.form.hide();
    });
    // Hiding the form ends the run with nothing taken and gives the form back as a window.
    EXPECT_FALSE(d->Execute());
    EXPECT_TRUE(host.form.isWindow());
}

// Help shows the dialog's help context through the application's help call, and fires OnHelp;
// without a context only OnHelp fires. F1 asks for the same help.
TEST(HostDialogRun, HelpShowsTheHelpContext)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_help"));
    QList<int> shown;
    // SetHelpContextHandler returns the handler it replaces; that handler is restored at the end,
    // so later tests see the program's own.
    const THelpContextHandler program = SetHelpContextHandler([&](int context, const QPoint&) { shown << context; });
    for (int context : {0, 2097}) {
        SCOPED_TRACE(context);
        shown.clear();
        TFormOpenDialog d;
        d.SetInitialDir(dir);
        d.Options |= ofShowHelp;
        d.HelpContext = context;
        int helps = 0;
        d.OnHelp = [&](QObject*) { ++helps; };
        WhileHostedDialogRuns(&d, [&] {
            ClickDialogItem(&d, 1038);
            // The help button fires OnHelp once; F1 is pressed only after this check.
            EXPECT_EQ(helps, 1);
            QTest::keyClick(d.FrameHandle(), Qt::Key_F1);
            ClickDialogItem(&d, 2);
        });
        d.Execute();
        // With context 0 the handler is never called. With a nonzero context it is called twice
        // with that context, once for the button and once for F1.
        EXPECT_EQ(shown, context ? QList<int>({context, context}) : QList<int>());
    }
    SetHelpContextHandler(program);
}

// The dialog's own tool buttons form one bar that can be hidden and clicked by index.
TEST(HostDialogRun, ToolBarButtonsShowHideAndClick)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_toolbar"));
    QDir(dir).mkdir(QStringLiteral("inner"));
    TFormOpenDialog d;
    // The dialog starts in a subfolder, so "up" has somewhere to go and must arrive at dir.
    d.SetInitialDir(dir + QStringLiteral("/inner"));
    // Outside a run there is no tool bar, and after it there is none again.
    EXPECT_EQ(d.GetToolBarHandle(), nullptr);
    WhileHostedDialogRuns(&d, [&] {
        QWidget* bar = d.GetToolBarHandle();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        // Six tool buttons, matching the indexes 1 to 6 that ToolBarButtonClick accepts here.
        EXPECT_EQ(bar->findChildren<QToolButton*>().size(), 6);
        d.ShowToolBar(false);
        EXPECT_FALSE(bar->isVisible());
        d.ShowToolBar(true);
        EXPECT_TRUE(bar->isVisible());
        // 3: up to the parent folder; 6: the detail view.
        d.ToolBarButtonClick(3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.GetDirectory() == dir; }, kHostedDialogWaitMs));
        d.ToolBarButtonClick(6);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.RunningDialog()->viewMode() == QFileDialog::Detail; },
                                    kHostedDialogWaitMs));
        // Index 7, like 0, is past the six buttons; the test only needs these calls not to disturb
        // the run.
        d.ToolBarButtonClick(0); // no such button: nothing
        d.ToolBarButtonClick(7);
        ClickDialogItem(&d, 2);
    });
    d.Execute();
    EXPECT_EQ(d.GetToolBarHandle(), nullptr);
}

// Typing or entering a folder leaves the accept button with the caption the form gave it.
TEST(HostDialogRun, OkKeepsItsCaptionOverFolders)
{
    const QString dir = testsupport::freshDir(QStringLiteral("run_ok_caption"));
    QDir(dir).mkdir(QStringLiteral("sub"));
    TFormOpenDialog d;
    d.SetInitialDir(dir);
    d.Options |= ofFileMustExist;
    d.SetOkButtonCaption(QStringLiteral("&OK"));
    WhileHostedDialogRuns(&d, [&] {
        auto* ok = qobject_cast<QAbstractButton*>(d.DialogItem(1));
        ASSERT_NE(ok, nullptr);
        // What Qt and the component queue for the change has run.
        const auto keeps = [&] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            return ok->text() == QStringLiteral("&OK");
        };
        // The caption is checked three ways: after typing a folder's name, after changing folder
        // by code, and after typing a whole folder path.
        typeName(&d, QStringLiteral("sub"));
        EXPECT_TRUE(keeps()) << ok->text().toStdString();
        d.RunningDialog()->setDirectory(dir + QStringLiteral("/sub"));
        EXPECT_TRUE(keeps()) << ok->text().toStdString();
        typeName(&d, dir);
        EXPECT_TRUE(keeps()) << ok->text().toStdString();
        ClickDialogItem(&d, 2);
    });
    d.Execute();
}

// A name typed in a Save dialog, or an Open dialog without multiple selection, is taken as it
// stands: quotes, blanks, ";", "$" and a leading dash are part of the name.
TEST(HostDialogNames, TypedNamesAreTakenAsTheyStand)
{
    const QString dir = testsupport::freshDir(QStringLiteral("typed_names"));
    // Each name holds something a shell or a name parser might treat specially. "\"a\" \"b\"" must
    // stay one name here, because multiple selection is off.
    const char* const names[] = {"Bild \"q\" 'x'.bmp", "\"quoted\".bmp", "\"a\" \"b\"", "two  blanks .bmp",
                                 "semi;colon.bmp",     "$HOME.bmp",      "-dash.bmp",   "\"open"};
    for (bool save : {true, false}) {
        for (const char* name : names) {
            const QString file = dir + QLatin1Char('/') + QString::fromUtf8(name);
            Touch(file);
            // Typed alone, and as a whole path.
            for (const QString& typed : {QString::fromUtf8(name), file}) {
                SCOPED_TRACE((save ? "save " : "open ") + typed.toStdString());
                // The recorder answers IDYES, so Save's replace question lets the existing file
                // through.
                testsupport::MessageRecorder recorder{IDYES};
                std::unique_ptr<TFormOpenDialog> d(save ? new TFormSaveDialog : new TFormOpenDialog);
                d->SetInitialDir(dir);
                // The file exists, so ofFileMustExist passes in Open, and ofOverwritePrompt asks
                // once in Save.
                d->Options |= save ? ofOverwritePrompt : ofFileMustExist;
                QString seen;
                WhileHostedDialogRuns(d.get(), [&, dlg = d.get()] {
                    typeName(dlg, typed);
                    seen = dlg->GetFileName();
                    ClickDialogItem(dlg, 1);
                });
                ASSERT_TRUE(d->Execute());
                EXPECT_EQ(d->FileName, file);
                EXPECT_EQ(d->Files, QStringList{file});
                // GetFileName called during the run already gives the full path of what was typed.
                EXPECT_EQ(seen, file);
                // Save asks before it replaces the file, by its whole name.
                EXPECT_EQ(recorder.texts.size(), save ? 1 : 0);
            }
        }
    }
}

// A file's type and icon come from its name: reading a FIFO, /proc/kmsg or a device to guess
// its type would hold the window until something writes into it.
TEST(HostDialogNames, FileTypesComeFromNamesNeverFromContents)
{
    const QString dir = testsupport::freshDir(QStringLiteral("types_by_name"));
    // The file holds a PNG signature but has no extension, so if its type matched PNG's, it would
    // have been read from the contents.
    const QString png =
        testsupport::writeFile(dir, QStringLiteral("picture"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // The first path NoPlainFiles gives is used as the FIFO.
    const QString fifo = testsupport::NoPlainFiles(dir, QString()).first();
    // With a writer held open, a reader of the FIFO would wait for data that never comes.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    const TFileIconProvider* provider = TFileIconProvider::Instance();
    const QMimeDatabase db;
    EXPECT_NE(provider->type(QFileInfo(png)), db.mimeTypeForName(QStringLiteral("image/png")).comment());
    // "notes.txt" is not created in this folder before this check, so its type can only come from
    // its name.
    EXPECT_EQ(provider->type(QFileInfo(dir + QStringLiteral("/notes.txt"))),
              db.mimeTypeForName(QStringLiteral("text/plain")).comment());
    // ResultUnlessHung gives no value when the call does not finish, so a value means neither icon
    // nor type read the FIFO.
    const std::optional<QString> asked = testsupport::ResultUnlessHung([provider, fifo] {
        provider->icon(QFileInfo(fifo));
        return provider->type(QFileInfo(fifo));
    });
    ASSERT_TRUE(asked.has_value()) << "the FIFO was read";
    ::close(writer);

    TFormOpenDialog d;
    d.SetInitialDir(dir);
    WhileHostedDialogRuns(&d, [&] {
        auto* fd = d.FrameHandle() ? d.FrameHandle()->findChild<QFileDialog*>() : nullptr;
        ASSERT_NE(fd, nullptr);
        // The running dialog uses this same provider instance, so what holds for the provider
        // holds for the list.
        EXPECT_EQ(fd->iconProvider(), provider);
        ClickDialogItem(&d, 2);
    });
    d.Execute();
}

// The file list speaks the interface language: sizes, dates and types as the language writes
// them, the program's documents by the program's name, no size for a FIFO; and every size, type
// and date shows whole in its column, also where the sizes arrive after the folder is listed.
TEST(HostDialogNames, FileDetailsShowInTheInterfaceLanguageAndWhole)
{
    // The dialog opens on a folder of folders, then goes into one with files.
    const QString top = testsupport::freshDir(QStringLiteral("file_details"));
    ASSERT_TRUE(QDir(top).mkdir(QStringLiteral("files")));
    const QString dir = top + QStringLiteral("/files");
    // 289 bytes and, below, 36,000,000 bytes give one small and one large formatted size to
    // compare with the locale's own formatting.
    const QString kvo = testsupport::writeFile(dir, QStringLiteral("small.kvo"), QByteArray(289, 'k'));
    testsupport::writeFile(dir, QStringLiteral("picture.bmp"), QByteArray("BM"));
    QFile big(dir + QStringLiteral("/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(36000000));
    big.close();
    // Mode 0600 makes a FIFO the test owner can read and write; TFileDetailsModel must show no
    // size for it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/pipe")).constData(), 0600), 0);
    // The English name of the plain-text type is read before German is loaded, so the later check
    // can show that it was translated.
    const QString englishText = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();

    testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    const QLocale locale(QLocale::German);

    ASSERT_EQ(QLocale().language(), QLocale::German);
    TFormOpenDialog d;
    d.SetInitialDir(top);
    WhileHostedDialogRuns(&d, [&] {
        auto* tree = d.FrameHandle()->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        auto* fd = d.FrameHandle()->findChild<QFileDialog*>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) >= 1; }, 20000))
            << "the first folder was never listed";
        // Gone into by its name, as a user types it.
        auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // A path with a trailing slash plus Return enters the folder, the way a user would type
        // it.
        name->setText(dir + QLatin1Char('/'));
        QTest::keyClick(name, Qt::Key_Return);
        const QAbstractItemModel* model = tree->model();
        // Returns -1 when a name is not listed, so cell gives an empty string and a missing row
        // waits the same as a missing detail.
        auto row = [&](const QString& name) {
            for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
                if (model->index(r, 0, tree->rootIndex()).data().toString() == name)
                    return r;
            return -1;
        };
        auto cell = [&](const QString& name, int column) {
            const int r = row(name);
            return r < 0 ? QString() : model->index(r, column, tree->rootIndex()).data().toString();
        };
        // The folder is listed and its details gathered in the background.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cell(QStringLiteral("big.bin"), 1).isEmpty(); }, 20000))
            << "the sizes never came";
        // A file that comes while the folder shows, of a type longer to name than those there:
        // its row with every detail, and the columns widened to what they show.
        testsupport::writeFile(dir, QStringLiteral("notes.txt"), QByteArray("t"));
        // Columns 1 to 3 hold size, type and date. Each cell's hint must fit its section.
        const auto everyCellWhole = [&] {
            for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
                for (int column = 1; column <= 3; ++column)
                    if (tree->sizeHintForIndex(model->index(r, column, tree->rootIndex())).width() >
                        tree->header()->sectionSize(column))
                        return false;
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int column = 1; column <= 3; ++column)
                    if (cell(QStringLiteral("notes.txt"), column).isEmpty())
                        return false;
                return everyCellWhole();
            },
            20000))
            << "the new file's details never came whole";

        // Sizes are written by the German locale's formattedDataSize, and 907 shows the English
        // "bytes" never appears.
        EXPECT_EQ(cell(QStringLiteral("big.bin"), 1), locale.formattedDataSize(36000000));
        EXPECT_EQ(cell(QStringLiteral("small.kvo"), 1), locale.formattedDataSize(289));
        EXPECT_FALSE(cell(QStringLiteral("small.kvo"), 1).contains(QLatin1String("bytes")));
        EXPECT_EQ(cell(QStringLiteral("small.kvo"), 3),
                  locale.toString(QFileInfo(kvo).lastModified(), QLocale::ShortFormat));
        // The document type name is the filter string's text before its first "(".
        EXPECT_EQ(cell(QStringLiteral("small.kvo"), 2),
                  LoadLangStr(LabelFileFilterString).section(QLatin1Char('('), 0, 0));
        // The bitmap type shows its translated description, which must differ from the
        // untranslated one.
        EXPECT_EQ(cell(QStringLiteral("picture.bmp"), 2),
                  TranslatedText(TPicture::FindFormat(QStringLiteral("bmp"))->Description));
        EXPECT_NE(cell(QStringLiteral("picture.bmp"), 2),
                  TPicture::FindFormat(QStringLiteral("bmp"))->Description);
        EXPECT_EQ(cell(QStringLiteral("notes.txt"), 2),
                  QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment());
        EXPECT_NE(cell(QStringLiteral("notes.txt"), 2), englishText);

        for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
            for (int column = 1; column <= 3; ++column) {
                const QModelIndex index = model->index(r, column, tree->rootIndex());
                EXPECT_LE(tree->sizeHintForIndex(index).width(), tree->header()->sectionSize(column))
                    << "'" << index.data().toString().toStdString() << "' cut";
            }
        // Sizes and dates come after their folder is listed, and change: the longest the
        // language writes shows whole too.
        const QModelIndex sized = model->index(row(QStringLiteral("big.bin")), 1, tree->rootIndex());
        // The margin is the cell's hint width minus its text width, that is, the padding the view
        // adds around the text.
        const int margin = tree->sizeHintForIndex(sized).width() -
                           tree->fontMetrics().horizontalAdvance(sized.data().toString());
        // These are the widest texts the columns may later need: 1,048,575 bytes, just under 1024
        // KiB, 999,999,999,999 bytes, and a date with a two-digit day and 23:59. A text with ":"
        // is checked against the date column 3, any other against the size column 1.
        for (const QString& text :
             {locale.formattedDataSize(1023 * 1024 + 1023), locale.formattedDataSize(999999999999),
              locale.toString(QDateTime(QDate(2030, 12, 28), QTime(23, 59)), QLocale::ShortFormat)})
            EXPECT_LE(tree->fontMetrics().horizontalAdvance(text) + margin,
                      tree->header()->sectionSize(text.contains(QLatin1Char(':')) ? 3 : 1))
                << text.toStdString();
        ClickDialogItem(&d, 2);
    });
    d.Execute();

    // A view that lists system files shows no size for a FIFO, whose size is unknown.
    QFileSystemModel files;
    // QDir::System lists the FIFO, which a plain file filter would leave out.
    files.setFilter(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const QModelIndex root = files.setRootPath(dir);
    TFileDetailsModel details;
    details.setSourceModel(&files);
    const QModelIndex pipe = files.index(dir + QStringLiteral("/pipe"), 1);
    // At least five rows: small.kvo, picture.bmp, big.bin, pipe and notes.txt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.rowCount(root) >= 5; }, 20000)) << "the folder was never listed";
    ASSERT_TRUE(pipe.isValid());
    EXPECT_EQ(details.mapFromSource(pipe).data().toString(), QString());
}

// The checks the options ask for before a name is accepted; a refused name keeps the dialog
// open. Links lead to what they point at unless ofNoDereferenceLinks.
TEST(HostDialogNames, OptionsCheckTheNameBeforeItIsTaken)
{
    const QString dir = testsupport::freshDir(QStringLiteral("option_checks"));
    Touch(dir + QStringLiteral("/there.kvo"));
    // link.kvo points at there.kvo, chain.kvo points at link.kvo, and dangling.kvo points at a
    // file that does not exist.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/there.kvo"), dir + QStringLiteral("/link.kvo")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/link.kvo"), dir + QStringLiteral("/chain.kvo")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/gone.kvo"), dir + QStringLiteral("/dangling.kvo")));
    const QString there = dir + QStringLiteral("/there.kvo");
    Touch(dir + QStringLiteral("/ro.kvo"));
    // Mode 0444 makes ro.kvo read-only, and 0555 below makes the folder "shut" take no new files
    // while its in.kvo can still be read.
    ASSERT_EQ(::chmod(QFile::encodeName(dir + QStringLiteral("/ro.kvo")).constData(), 0444), 0);
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("shut")));
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("open")));
    Touch(dir + QStringLiteral("/open/in.kvo"));
    Touch(dir + QStringLiteral("/shut/in.kvo"));
    const QByteArray shut = QFile::encodeName(dir + QStringLiteral("/shut"));
    ASSERT_EQ(::chmod(shut.constData(), 0555), 0);
    const struct {
        bool save;
        unsigned options;
        const char* typed;
        int answer;
        // said is a string identifier; the expected message is ControlString(said) with "%s"
        // replaced by the full path.
        int said;          // the message shown, 0 for none
        // An empty taken means the dialog must still be open after OK.
        const char* taken; // "" when the dialog stays open
    } cases[] = {
        {false, 0, "missing.kvo", IDYES, 0, "missing.kvo"},
        {false, ofFileMustExist, "missing.kvo", IDOK, FileNotFoundPromptString, ""},
        {false, ofFileMustExist, "there.kvo", IDOK, 0, "there.kvo"},
        {false, 0, "no folder/x.kvo", IDOK, 0, "no folder/x.kvo"},
        {false, ofPathMustExist, "no folder/x.kvo", IDOK, PathNotFoundString, ""},
        {true, ofPathMustExist, "no folder/x.kvo", IDOK, PathNotFoundString, ""},
        {false, ofPathMustExist, "missing.kvo", IDOK, 0, "missing.kvo"},
        {false, ofCreatePrompt, "new.kvo", IDNO, FileCreatePromptString, ""},
        {false, ofCreatePrompt, "new.kvo", IDYES, FileCreatePromptString, "new.kvo"},
        {true, ofCreatePrompt, "new.kvo", IDYES, FileCreatePromptString, "new.kvo"},
        {false, ofCreatePrompt | ofFileMustExist, "new.kvo", IDYES, FileCreatePromptString, "new.kvo"},
        {false, ofCreatePrompt, "there.kvo", IDNO, 0, "there.kvo"},
        {false, ofCreatePrompt, "no folder/x.kvo", IDYES, PathNotFoundString, ""},
        {true, ofOverwritePrompt, "there.kvo", IDNO, FileReplacePromptString, ""},
        {true, 0, "there.kvo", IDNO, 0, "there.kvo"},
        {false, 0, "link.kvo", IDOK, 0, "there.kvo"},
        {false, 0, "chain.kvo", IDOK, 0, "there.kvo"},
        {true, 0, "chain.kvo", IDOK, 0, "there.kvo"},
        {false, ofNoDereferenceLinks, "chain.kvo", IDOK, 0, "chain.kvo"},
        {true, ofNoDereferenceLinks, "link.kvo", IDOK, 0, "link.kvo"},
        {false, 0, "dangling.kvo", IDOK, 0, "dangling.kvo"},
        {false, ofFileMustExist, "dangling.kvo", IDOK, FileNotFoundPromptString, ""},
        {true, 0, "open/new.kvo", IDOK, 0, "open/new.kvo"},
        {false, 0, "open/in.kvo", IDOK, 0, "open/in.kvo"},
        {true, 0, "shut/new.kvo", IDOK, FolderTakesNoFileString, ""},
        {true, ofNoTestFileCreate, "shut/new.kvo", IDOK, 0, "shut/new.kvo"},
        {true, 0, "shut/in.kvo", IDOK, 0, "shut/in.kvo"},
        {false, 0, "ro.kvo", IDOK, 0, "ro.kvo"},
        {false, ofNoReadOnlyReturn, "ro.kvo", IDOK, FileReadOnlyString, ""},
        {true, ofNoReadOnlyReturn, "ro.kvo", IDOK, FileReadOnlyString, ""},
        {false, ofNoReadOnlyReturn, "shut/in.kvo", IDOK, FolderTakesNoFileString, ""},
        {false, ofNoReadOnlyReturn, "there.kvo", IDOK, 0, "there.kvo"},
    };
    // The permission checks must stop root as they stop a user.
    std::optional<testsupport::PrivilegesSetAside> plain(std::in_place);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.save ? "save " : "open ") + c.typed + " options " +
                     std::to_string(c.options));
        testsupport::MessageRecorder recorder{c.answer};
        std::unique_ptr<TFormOpenDialog> d(c.save ? new TFormSaveDialog : new TFormOpenDialog);
        d->SetInitialDir(dir);
        // Options are assigned rather than OR-ed, so each case sees only its own flags.
        d->Options = c.options;
        bool stayed = false;
        WhileHostedDialogRuns(d.get(), [&, dlg = d.get()] {
            typeName(dlg, QString::fromUtf8(c.typed));
            ClickDialogItem(dlg, 1);
            // Read right after OK: a dialog that refused the name is still visible and is then
            // cancelled.
            stayed = dlg->FrameHandle() && dlg->FrameHandle()->isVisible();
            if (stayed)
                ClickDialogItem(dlg, 2);
        });
        const bool taken = d->Execute();
        // A non-empty taken means Execute must succeed. For example, chain.kvo with no options
        // follows two links to there.kvo, while ofNoDereferenceLinks keeps chain.kvo.
        EXPECT_EQ(taken, *c.taken != 0);
        EXPECT_EQ(stayed, !taken);
        if (taken) {
            EXPECT_EQ(d->FileName, dir + QLatin1Char('/') + QString::fromUtf8(c.taken));
        }
        const QString typed = dir + QLatin1Char('/') + QString::fromUtf8(c.typed);
        // Exactly one message when said is set, none otherwise. For example, save "shut/new.kvo"
        // shows FolderTakesNoFileString, while ofNoTestFileCreate lets it through silently.
        EXPECT_EQ(recorder.texts,
                  c.said ? QStringList{ControlString(c.said).replace(
                               QLatin1String("%s"), c.said == FileReplacePromptString ? there : typed)}
                         : QStringList());
    }
    // The privileges come back before "shut" is made writable again with 0755.
    plain.reset();
    ::chmod(shut.constData(), 0755);
}

// A pattern in the name box filters the list, as users of file dialogs expect, in Open and in
// Save whatever the options: the dialog stays open and takes no name, the box keeps the pattern,
// and choosing a type shows that type again. A name that is there is that file, whatever its
// characters.
TEST(HostDialogNames, APatternTypedFiltersTheListAndIsNeverAName)
{
    const QString dir = testsupport::freshDir(QStringLiteral("typed_patterns"));
    for (const char* name : {"a.kvo", "B.KVO", "pic.bmp", "abc", "adc", "x[1].kvo", "lit*.kvo"})
        Touch(dir + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("sub")));
    Touch(dir + QStringLiteral("/sub/in.bmp"));
    Touch(dir + QStringLiteral("/sub/in.kvo"));
    // Listings are case-sensitively sorted, and the folder "sub" shows under every pattern.
    const QStringList documents{"B.KVO", "a.kvo", "lit*.kvo", "sub", "x[1].kvo"};
    const QStringList everything{"B.KVO", "a.kvo", "abc", "adc", "lit*.kvo", "pic.bmp", "sub", "x[1].kvo"};
    const struct {
        QString typed;
        const char* folder; // where the dialog is afterwards, below dir
        QStringList listed; // folders are always listed
        const char* box;    // the name box afterwards
        // A table of typed patterns: " *.bmp ; a?c" shows that patterns split at ";" with blanks
        // ignored, and "x[1]*" lists "x[1].kvo", so brackets are matched literally.
        int said;           // the message shown, 0 for none
    } cases[] = {
        {QStringLiteral("*"), "", everything, "*", 0},
        {QStringLiteral("*.KVO"), "", documents, "*.KVO", 0},
        {QStringLiteral("a?c"), "", {"abc", "adc", "sub"}, "a?c", 0},
        {QStringLiteral(" *.bmp ; a?c"), "", {"abc", "adc", "pic.bmp", "sub"}, " *.bmp ; a?c", 0},
        {QStringLiteral("x[1]*"), "", {"sub", "x[1].kvo"}, "x[1]*", 0},
        {QStringLiteral("sub/*.bmp"), "/sub", {"in.bmp"}, "*.bmp", 0},
        {dir + QStringLiteral("/sub/in.*"), "/sub", {"in.bmp", "in.kvo"}, "in.*", 0},
        {dir + QStringLiteral("/a?c"), "", {"abc", "adc", "sub"}, "a?c", 0},
        {QStringLiteral("none/*.kvo"), "", documents, "none/*.kvo", PathNotFoundString},
    };
    for (bool save : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((save ? "save " : "open ") + c.typed.toStdString());
            testsupport::MessageRecorder recorder{IDYES};
            std::unique_ptr<TFormOpenDialog> d(save ? new TFormSaveDialog : new TFormOpenDialog);
            d->SetInitialDir(dir);
            d->Filter = QStringLiteral("Documents|*.kvo|Everything|*");
            d->SetDefaultExt(QStringLiteral("kvo"));
            // Each kind gets its strictest checks, to show that a pattern is still never treated
            // as a name.
            d->Options |= save ? ofOverwritePrompt : ofFileMustExist | ofPathMustExist;
            QStringList listed, retyped;
            QString box, folder;
            bool stayed = false;
            WhileHostedDialogRuns(d.get(), [&, dlg = d.get()] {
                QFileDialog* fd = dlg->RunningDialog();
                // Before typing, the list is the first type's documents plus "sub".
                ASSERT_EQ(testsupport::ListedOnceShown(fd, documents), documents);
                typeName(dlg, c.typed);
                ClickDialogItem(dlg, 1);
                stayed = dlg->FrameHandle() && dlg->FrameHandle()->isVisible();
                if (!stayed)
                    return;
                // ListedOnceShown waits for the expected list, so a slow refresh is not mistaken
                // for a wrong one.
                listed = testsupport::ListedOnceShown(fd, c.listed);
                box = qobject_cast<QLineEdit*>(dlg->DialogItem(1152))->text();
                folder = dlg->GetDirectory();
                // Another type, then the first again: the types' own patterns.
                fd->selectNameFilter(fd->nameFilters().value(1));
                fd->selectNameFilter(fd->nameFilters().value(0));
                retyped = testsupport::ListedOnceShown(fd, *c.folder ? QStringList{"in.kvo"} : documents);
                ClickDialogItem(dlg, 2);
            });
            EXPECT_FALSE(d->Execute()) << d->FileName.toStdString();
            EXPECT_TRUE(stayed);
            EXPECT_EQ(listed, c.listed);
            EXPECT_EQ(box, QString::fromLatin1(c.box));
            EXPECT_EQ(retyped, *c.folder ? QStringList{"in.kvo"} : documents);
            EXPECT_EQ(folder, dir + QLatin1String(c.folder));
            // FileName stays empty: no pattern was taken as a name.
            EXPECT_TRUE(d->FileName.isEmpty());
            EXPECT_EQ(recorder.texts, c.said ? QStringList{ControlString(c.said).replace(
                                                   QLatin1String("%s"), dir + QLatin1Char('/') + c.typed)}
                                             : QStringList());
        }
        // No file came of any of it.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 8);
        EXPECT_EQ(QDir(dir + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    // Typed whole, the name of a file that is there is taken.
    for (bool save : {false, true}) {
        testsupport::MessageRecorder recorder{IDYES};
        std::unique_ptr<TFormOpenDialog> d(save ? new TFormSaveDialog : new TFormOpenDialog);
        d->SetInitialDir(dir);
        d->Options |= save ? ofOverwritePrompt : ofFileMustExist;
        WhileHostedDialogRuns(d.get(), [&, dlg = d.get()] {
            // "lit*.kvo" exists, so typed whole it names that file rather than filtering.
            typeName(dlg, QStringLiteral("lit*.kvo"));
            ClickDialogItem(dlg, 1);
        });
        EXPECT_TRUE(d->Execute()) << save;
        EXPECT_EQ(d->FileName, dir + QStringLiteral("/lit*.kvo")) << save;
    }
}

TEST(HostDialogUnits, RescaleFactorsTable)
{
    // The expected factors are written as the fractions they come from. With scaled set,
    // horizontal keeps only the 1.1 or 0.9 factor and vertical is 1.0.
    struct Case {
        int design, current;
        bool scaled;
        double h, v;
    } const cases[] = {
        {0x00100008, 0x00100008, false, 1.0, 1.0},
        {0x00100008, 0x00140010, false, 16.0 / 8 * 1.1, 20.0 / 16},
        {0x00140010, 0x00100008, false, 8.0 / 16 * 0.9, 16.0 / 20},
        {0x00100008, 0x00140010, true, 1.1, 1.0},
        {0x00140010, 0x00100008, true, 0.9, 1.0},
    };
    for (const Case& c : cases) {
        const TRescaleFactors f = RescaleFactors(c.design, c.current, c.scaled);
        EXPECT_DOUBLE_EQ(f.Horizontal, c.h) << std::hex << c.design << " " << c.current;
        EXPECT_DOUBLE_EQ(f.Vertical, c.v) << std::hex << c.design << " " << c.current;
    }
}

TEST(HostDialogUnits, FileDialogSizeFollowsTheBaseUnits)
{
    TFormOpenDialog d;
    EXPECT_EQ(d.FixedSize(), QSize(410, 280));
    // The base units are global; they are set back to 0 at the end so later tests get the default
    // size of 410 by 280 again.
    SetDialogBaseUnits(0x00140010);
    // The expected size is 894 by 350: qRound(2 * 1.09 * 410) is 894 and 20 / 16 * 280 is 350.
    EXPECT_EQ(d.FixedSize(), QSize(qRound(2 * 1.09 * 410), qRound(20.0 / 16 * 280)));
    SetDialogBaseUnits(0);
}

TEST(HostDialogNames, QuotedNamesAndInitialDirTables)
{
    struct NamesCase {
        const char* text;
        QStringList names;
    } const names[] = {
        {"", {}},
        {"x", {"x"}}, // one character, unquoted
        {"picture.png", {"picture.png"}},
        {"\"a\" \"b\"", {"a", "b"}}, // one-character names are names
        {"\"one two.png\" \"b.tif\"", {"one two.png", "b.tif"}},
        {"\"/abs/p.png\" \"rel.png\"", {"/abs/p.png", "rel.png"}},
        {"\"open", {"open"}},  // unclosed last quote
        {"\"\" \"c\"", {"c"}}, // empty pair skipped
    };
    // Names come back without quotes. The tail of an unclosed quote becomes a name, and an empty
    // pair gives none.
    for (const NamesCase& c : names)
        EXPECT_EQ(QuotedNames(QString::fromUtf8(c.text)), c.names) << c.text;

    struct DirCase {
        const char* in;
        const char* out;
    } const dirs[] = {{"/", "/"},
                      {"\\", "\\"},
                      {"/home/u/", "/home/u"},
                      {"C:\\", "C:\\"},
                      {"C:\\work\\", "C:\\work"},
                      {"/home/u", "/home/u"},
                      {"", ""}};
    // A trailing separator is trimmed, except where the folder is a root: "/", "\\" and "C:\\"
    // stay as they are.
    for (const DirCase& c : dirs)
        EXPECT_EQ(TrimInitialDir(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The component's own captions (OK, Cancel, Help and the read-only box) speak the interface
// language until the form gives others; in English they are the component's own words.
TEST(HostDialogLanguage, OwnCaptionsSpeakTheInterfaceLanguage)
{
    const QString dir = testsupport::freshDir(QStringLiteral("language_captions"));
    const struct {
        unsigned language;
        const char* ok;
        const char* cancel;
        const char* help;
        const char* readOnly;
    } cases[] = {
        {0, "&Open", "Cancel", "&Help", "Open as &read-only"},
        {0x10007, "Ö&ffnen", "Abbrechen", "&Hilfe", "&Schreibgeschützt öffnen"},
        {0x1000A, "&Abrir", "Cancelar", "Ay&uda", "Abrir como solo &lectura"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language object lives for one case only; code 0 keeps the default captions.
        std::unique_ptr<testsupport::InterfaceLanguage> language;
        if (c.language) {
            language = std::make_unique<testsupport::InterfaceLanguage>(c.language);
            ASSERT_TRUE(language->Loaded());
        }
        TFormOpenDialog d;
        d.SetInitialDir(dir);
        // ofShowHelp makes the help button exist with a caption. The read-only box must be visible
        // within the frame too.
        d.Options = ofShowHelp;
        bool ran = false;
        WhileHostedDialogRuns(&d, [&] {
            ran = true;
            const auto text = [&](int id) {
                auto* b = qobject_cast<QAbstractButton*>(d.DialogItem(id));
                // An item that is not a button gives an empty caption, so the comparison fails
                // instead of crashing.
                return b ? b->text() : QString();
            };
            EXPECT_EQ(text(1), QString::fromUtf8(c.ok));
            EXPECT_EQ(text(2), QString::fromUtf8(c.cancel));
            EXPECT_EQ(text(1038), QString::fromUtf8(c.help));
            EXPECT_EQ(text(1040), QString::fromUtf8(c.readOnly));
            EXPECT_TRUE(d.DialogItem(1040)->isVisibleTo(d.FrameHandle()));
            ClickDialogItem(&d, 2);
        });
        d.Execute();
        EXPECT_TRUE(ran);
    }
}

// A folder typed key by key and taken with Enter while the name box offers it is entered with
// nothing of the name box's offer left over the dialog: the box of file types stays in view.
TEST(HostDialogNames, AFolderTypedIsEnteredWithNothingLeftOverTheDialog)
{
    const QString dir = testsupport::freshDir(QStringLiteral("typed_folders"));
    // "album.kvo" is a folder whose name matches the documents' pattern, so it must still be
    // entered as a folder rather than taken as a file.
    for (const char* sub : {"plain", "album.kvo"}) {
        ASSERT_TRUE(QDir(dir).mkdir(QString::fromLatin1(sub)));
        Touch(dir + QLatin1Char('/') + QLatin1String(sub) + QStringLiteral("/in.kvo"));
    }
    for (bool save : {false, true}) {
        for (const char* sub : {"plain", "album.kvo"}) {
            SCOPED_TRACE(std::string(save ? "save " : "open ") + sub);
            std::unique_ptr<TFormOpenDialog> d(save ? new TFormSaveDialog : new TFormOpenDialog);
            d->SetInitialDir(dir);
            d->Filter = QStringLiteral("Documents|*.kvo|Everything|*");
            d->SetDefaultExt(QStringLiteral("kvo"));
            bool offered = false, offerLeft = true;
            QStringList listed;
            QString folder, type;
            WhileHostedDialogRuns(d.get(), [&, dlg = d.get()] {
                QFileDialog* fd = dlg->RunningDialog();
                ASSERT_EQ(testsupport::ListedOnceShown(fd, {"album.kvo", "plain"}),
                          (QStringList{"album.kvo", "plain"}));
                // Typing an empty name clears the box, so the keys below type the folder name from
                // the start.
                typeName(dlg, QString());
                auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_TRUE(edit && edit->completer());
                QWidget* popup = edit->completer()->popup();
                QTest::keyClicks(edit, QString::fromLatin1(sub));
                // The completer's popup must appear; otherwise the test would not cover Return
                // pressed while an offer is shown.
                offered = QTest::qWaitFor([&] { return popup->isVisible(); }, kHostedDialogWaitMs);
                // Return goes to whatever has focus, which may be the popup, as it would when a
                // user presses the key.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                listed = testsupport::ListedOnceShown(fd, {"in.kvo"});
                folder = dlg->GetDirectory();
                // The popup must be gone and the type box must still read "Documents (*.kvo)"
                // after the folder is entered.
                offerLeft = popup->isVisible();
                auto* combo = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                type = combo ? combo->currentText() : QString();
                ClickDialogItem(dlg, 2);
            });
            EXPECT_FALSE(d->Execute());
            EXPECT_TRUE(offered);
            EXPECT_EQ(folder, dir + QLatin1Char('/') + QLatin1String(sub));
            EXPECT_EQ(listed, QStringList{"in.kvo"});
            EXPECT_FALSE(offerLeft);
            EXPECT_EQ(type, QStringLiteral("Documents (*.kvo)"));
        }
    }
}
