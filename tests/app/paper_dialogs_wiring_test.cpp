// The paper dialogs as the main window's documents and the new-document dialog reach them:
// Paper Properties, Page Setup, the unknown-paper question when a document opens, and the
// new-document dialog's Add and Edit.
#include "app/main_frame.h"

#include "app/new_dlg.h"
#include "app/paper_editor_dlg.h"
#include "app/paper_property_dlg.h"
#include "controls/color_button.h"
#include "document/child_frame.h"
#include "document/paper_catalogue.h"
#include "platform/file_utils.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "support/paper_tree_test_support.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"
#include "tests/document/paper_test_support.h"

#include <gtest/gtest.h>

#include "tests/support/test_papers.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <sys/stat.h>

namespace {

// The two papers each test's program folder ships with. The tests expect Edit1 to open on
// WiringPaper1 and Page Setup, Properties and Add to act on these records.
const TGUID WiringPaper1 = NameGUID("wiring-test-first");
const TGUID WiringPaper2 = NameGUID("wiring-test-second");

using testsupport::WhenShown;

// Each test gets its own program folder holding the two papers, the environment variable pointing
// at it, and a new main frame. Message boxes go to the recorder instead of the screen.
class PaperDialogsWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paper 1 is a disc sheet whose one label sits at X 465. The last test reads 465 back as
        // the shipped, unchanged position.
        const PaperType a = testpaper::WithCatalogueTexts(
            testpaper::Discs(WiringPaper1, QStringLiteral("First"), 1170, {{1, 465, 175}}));
        const PaperType b = testpaper::WithCatalogueTexts(
            testpaper::Rectangles(WiringPaper2, QStringLiteral("Second"), 900, 600, {{1, 100, 100}}));
        // The counter is incremented before use, so the first test gets wiring-program-1. A fresh
        // name per test keeps an earlier test's files out of this one.
        const QString program =
            testsupport::programWithPapers(QStringLiteral("wiring-program-%1").arg(++counter), {&a, &b});
        // This must be set before the frame below is created. The last test relies on creating a
        // new frame to load the catalogue again from this folder.
        qputenv("KORVANE_PROGRAM_DIR", program.toLocal8Bit());
        docs = testsupport::freshDir(QStringLiteral("wiring-docs-%1").arg(counter));
        frame = new TMainFrame;
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(frame->CreatedOk());
    }
    // frame is a QPointer, so it reads null once the frame is gone, and deleting null does
    // nothing. The last test deletes and replaces the frame itself.
    void TearDown() override { delete frame.data(); }
    // This can return null if the document did not open, which is why every caller asserts on the
    // result.
    TChildFrame* Open(const QString& path)
    {
        frame->OpenDocumentFile(path);
        return frame->ActiveDocument();
    }

    // The counter is shared by every test of this fixture in the process, so folder names do not
    // repeat within one run.
    static inline int counter = 0;
    QPointer<TMainFrame> frame;
    QString docs;
    testsupport::MessageRecorder recorder{IDNO};
    // An alias for the recorder's texts, in the order the boxes were raised. The member lives from
    // before SetUp until after TearDown.
    QStringList& boxes = recorder.texts;
};

TEST_F(PaperDialogsWiringTest, PaperPropertiesChangeTheDocumentsPaperAndColours)
{
    TChildFrame* doc = Open(QStringLiteral("Edit1"));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->Paper->ID, WiringPaper1);
    // The handler is registered before the call that opens the dialog, because that call stays
    // modal until the handler clicks OK or Cancel.
    WhenShown<TPaperPropertyDlg>([](TPaperPropertyDlg* dlg) {
        EXPECT_EQ(dlg->PaperID, WiringPaper1);
        EXPECT_EQ(dlg->TempShape->Shape, stCircle);
        // Choosing another paper's node changes the dialog's choice. The outline colour is changed
        // in the same visit, so both reach the document together on OK.
        dlg->TreeView->setCurrentIndex(FindPaperNode(dlg->TreeView, WiringPaper2));
        dlg->OutLineBtn->SetColor(TColor(255));
        dlg->OKBtn->click();
    });
    doc->PaperPropertiesItemClick();
    EXPECT_EQ(doc->Paper->ID, WiringPaper2);
    EXPECT_EQ(doc->Paper->ShapeStyle, ShapeRectangle);
    EXPECT_EQ(doc->OutlineColor, TColor(255));

    // Cancel changes nothing.
    WhenShown<TPaperPropertyDlg>([](TPaperPropertyDlg* dlg) {
        // The handler picks paper 1 before cancelling, so paper 1 showing up afterwards would mean
        // Cancel had carried the selection into the document.
        dlg->TreeView->setCurrentIndex(FindPaperNode(dlg->TreeView, WiringPaper1));
        dlg->CancelBtn->click();
    });
    doc->PaperPropertiesItemClick();
    EXPECT_EQ(doc->Paper->ID, WiringPaper2);
}

TEST_F(PaperDialogsWiringTest, AnUnknownPaperAsksForANewOneWhenTheDocumentOpens)
{
    TChildFrame* doc = Open(QStringLiteral("Edit1"));
    ASSERT_NE(doc, nullptr);
    // The document is given an ID that no catalogue record has, so the saved file names a paper
    // the program does not know.
    doc->Paper->ID = NameGUID("wiring-test-gone");
    const QString path = docs + QStringLiteral("/gone.kvo");
    doc->SaveDocument(path);
    // processEvents lets the close finish before the same path is opened again, so the document
    // Open returns is the reopened one.
    doc->SubWindow()->close();
    QCoreApplication::processEvents();

    WhenShown<TPaperPropertyDlg>([](TPaperPropertyDlg* dlg) {
        // Nothing is selected, because the saved ID matches no node in the tree.
        EXPECT_FALSE(papertree::CurrentItem(dlg->TreeView));
        dlg->TreeView->setCurrentIndex(FindPaperNode(dlg->TreeView, WiringPaper2));
        dlg->OKBtn->click();
    });
    TChildFrame* reopened = Open(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_FALSE(boxes.isEmpty());
    // The unknown-paper box comes first. It is raised before the properties dialog that the
    // handler answers.
    EXPECT_EQ(boxes.first(), LoadLangStr(UnknownPaperString));
    EXPECT_EQ(reopened->Paper->ID, WiringPaper2);
}

TEST_F(PaperDialogsWiringTest, PageSetupEditsOnlyTheLabelPositions)
{
    TChildFrame* doc = Open(QStringLiteral("Edit1"));
    ASSERT_NE(doc, nullptr);
    WhenShown<TPaperEditorDlg>([](TPaperEditorDlg* dlg) {
        // Page Setup hides tab 0 and keeps tab 1, so only the label positions can be changed.
        EXPECT_FALSE(dlg->PageControl1->isTabVisible(0));
        EXPECT_TRUE(dlg->PageControl1->isTabVisible(1));
        EXPECT_FALSE(dlg->Edit9->isEnabled());
        // The test writes the working copy directly. The check that follows is that OK carries it
        // to both the document and the catalogue record.
        dlg->WorkingPaper->Shapes[0].X = 500;
        dlg->OkBtn->click();
    });
    doc->PageSetup();
    EXPECT_EQ(doc->Paper->Shapes[0].X, 500);
    // The catalogue record with the same ID changes as well, not just the document's own copy.
    EXPECT_EQ(FindPaperType(WiringPaper1)->Shapes[0].X, 500);
}

TEST_F(PaperDialogsWiringTest, AddAndEditOfTheNewDocumentDialogOpenTheEditor)
{
    // The size is taken before the dialog exists, so the count after Add is compared against the
    // catalogue as SetUp loaded it.
    const size_t before = PaperCatalogue().size();
    TNewDlg dlg(frame);
    WhenShown<TPaperEditorDlg>([](TPaperEditorDlg* ed) {
        EXPECT_TRUE(ed->PageControl1->isTabVisible(0));
        // A new paper starts with this default name. Replacing it with a name containing "&" shows
        // the name is stored as typed.
        EXPECT_EQ(ed->Edit2->text(), QStringLiteral("Customize Paper Style"));
        ed->Edit2->setText(QStringLiteral("Two & two"));
        ed->ShapeCountEdit->setText(QStringLiteral("2"));
        ed->OkBtn->click();
    });
    dlg.AddPaperTypeBtn->click();
    ASSERT_EQ(PaperCatalogue().size(), before + 1);
    PaperType* added = PaperCatalogue().back();
    EXPECT_EQ(added->Name, QStringLiteral("Two & two"));
    EXPECT_EQ(added->ShapeCount, 2);
    // After Add, the new record becomes the tree's current node, so Edit below acts on it without
    // any reselection.
    EXPECT_EQ(TNewDlg::NodePaper(papertree::CurrentItem(dlg.TreeView)), added);
    EXPECT_EQ(papertree::CurrentItem(dlg.TreeView)->text(0), QStringLiteral("Two & two"));

    WhenShown<TPaperEditorDlg>([](TPaperEditorDlg* ed) {
        EXPECT_EQ(ed->Edit2->text(), QStringLiteral("Two & two"));
        ed->Edit2->setText(QStringLiteral("Renamed"));
        ed->OkBtn->click();
    });
    dlg.EditPaperTypeBtn->click();
    EXPECT_EQ(added->Name, QStringLiteral("Renamed"));
    EXPECT_EQ(papertree::CurrentItem(dlg.TreeView)->text(0), QStringLiteral("Renamed"));

    // Cancelling Add leaves the catalogue as it was.
    WhenShown<TPaperEditorDlg>([](TPaperEditorDlg* ed) { ed->CancelBtn->click(); });
    // Cancelling an Add leaves the count at before + 1, the single paper that was accepted
    // earlier.
    dlg.AddPaperTypeBtn->click();
    EXPECT_EQ(PaperCatalogue().size(), before + 1);
}

// The folder and every file under it without their write bits while it lives, as an installed
// program's folder is to its users.
class ReadOnlyTree {
public:
    // Every path is gathered before any mode changes. The folder is first and its entries follow
    // in iteration order, and each original mode is kept at the same index.
    explicit ReadOnlyTree(const QString& dir)
    {
        m_paths << dir;
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            m_paths << it.next();
        for (const QString& path : m_paths) {
            // The mask 0222 clears the owner, group and other write bits and keeps every other
            // bit, including read and execute.
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            m_modes << st.st_mode;
            ::chmod(QFile::encodeName(path).constData(), st.st_mode & ~mode_t(0222));
        }
    }
    // Modes are restored in reverse order, entries before the folder. The mask 07777 passes the
    // permission and special bits to chmod and leaves out the file-type bits that st_mode also
    // holds.
    ~ReadOnlyTree()
    {
        for (qsizetype i = m_paths.size() - 1; i >= 0; --i)
            ::chmod(QFile::encodeName(m_paths[i]).constData(), m_modes[i] & 07777);
    }

private:
    QStringList m_paths;
    QList<mode_t> m_modes;
};

// A program folder no user may write: Add, the paper editor and Page Setup keep what the user
// accepts in the user's own data folder, the next start has it, and the program's folder is left
// as it was; another user starts with the shipped papers alone.
TEST_F(PaperDialogsWiringTest, PaperChangesLiveInTheUsersDataFolder)
{
    // This reads back the folder SetUp made, and snapshots its bytes before anything becomes
    // read-only. The final comparisons rely on that snapshot.
    const QString program = qEnvironmentVariable("KORVANE_PROGRAM_DIR");
    const auto shipped = papertest::FolderBytes(program);
    const size_t shippedCount = PaperCatalogue().size();
    ReadOnlyTree readOnly(program);
    testsupport::PrivilegesSetAside plainUser;

    TGUID added;
    {
        TNewDlg dlg(frame);
        WhenShown<TPaperEditorDlg>([](TPaperEditorDlg* ed) {
            ed->Edit2->setText(QStringLiteral("Mine"));
            ed->OkBtn->click();
        });
        dlg.AddPaperTypeBtn->click();
        ASSERT_EQ(PaperCatalogue().size(), shippedCount + 1);
        // Only the ID is kept. The record it points to is gone once the frame is deleted, and the
        // next start is looked up by this ID.
        added = PaperCatalogue().back()->ID;
        WhenShown<TPaperEditorDlg>([](TPaperEditorDlg* ed) {
            ed->Edit2->setText(QStringLiteral("Mine, renamed"));
            ed->OkBtn->click();
        });
        dlg.EditPaperTypeBtn->click();
    }
    TChildFrame* doc = Open(QStringLiteral("Edit1"));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->Paper->ID, WiringPaper1);
    WhenShown<TPaperEditorDlg>([](TPaperEditorDlg* dlg) {
        dlg->WorkingPaper->Shapes[0].X = 500;
        dlg->OkBtn->click();
    });
    doc->PageSetup();
    // A box here, such as one raised by a failed write, fails the test and its text is printed.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // The next start.
    delete frame.data();
    frame = new TMainFrame;
    ASSERT_TRUE(frame->CreatedOk());
    ASSERT_NE(FindPaperType(added), nullptr);
    EXPECT_EQ(FindPaperType(added)->Name, QStringLiteral("Mine, renamed"));
    EXPECT_EQ(FindPaperType(WiringPaper1)->Shapes[0].X, 500);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // The program folder is byte-for-byte what it shipped with, so nothing above wrote there.
    EXPECT_EQ(papertest::FolderBytes(program), shipped);

    // Another user.
    delete frame.data();
    // Pointing XDG_DATA_HOME at an empty folder gives the next frame a user with no data of their
    // own.
    qputenv("XDG_DATA_HOME",
            testsupport::freshDir(QStringLiteral("wiring-second-user-%1").arg(counter)).toLocal8Bit());
    frame = new TMainFrame;
    ASSERT_TRUE(frame->CreatedOk());
    EXPECT_EQ(PaperCatalogue().size(), shippedCount);
    EXPECT_EQ(FindPaperType(added), nullptr);
    // This user sees the shipped 465, not the 500 the first user accepted.
    EXPECT_EQ(FindPaperType(WiringPaper1)->Shapes[0].X, 465);
    EXPECT_EQ(papertest::FolderBytes(program), shipped);
}

} // namespace
