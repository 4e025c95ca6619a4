// The CDDB tool of a document window in the program: the band opens the track-list dialog
// through the main window, and what the dialog holds on OK becomes the heading and body labels.
#include "app/main_frame.h"

#include "controls/font_combo_box.h"
#include "discdata/cddb_list_dlg.h"
#include "document/child_frame.h"
#include "document/label.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"
#include "tests/discdata/disc_images.h"
#include "tests/support/test_papers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// The fixture points the program at a folder holding one disc paper with catalogue texts and at CD
// drives holding a two-track disc, then builds the main window that the test drives.
class CDDBToolWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PaperType paper = testpaper::WithCatalogueTexts(
            testpaper::Discs(NameGUID("cddb-wiring-paper"), QStringLiteral("Disc"), 1170, {{1, 465, 175}}));
        qputenv(
            "KORVANE_PROGRAM_DIR",
            testsupport::programWithPapers(QStringLiteral("cddb-wiring-program"), {&paper}).toLocal8Bit());
        const QString discs = testsupport::freshDir(QStringLiteral("cddb-wiring-discs"));
        // Each track length is given in frames at 75 per second, so 180 * 75 and 240 * 75 are 3:00
        // and 4:00, which the dialog lists as [03:00] and [04:00].
        qputenv("KORVANE_CD_DRIVES",
                discimages::Make(discs, QStringLiteral("album"), {{true, 180 * 75}, {true, 240 * 75}})
                    .toLocal8Bit());
        frame = new TMainFrame;
        ASSERT_TRUE(frame->CreatedOk());
    }
    void TearDown() override
    {
        // The QPointer gives a null data() if the window has already gone, and deleting null does
        // nothing.
        delete frame.data();
        qunsetenv("KORVANE_CD_DRIVES");
    }

    QPointer<TMainFrame> frame;
    testsupport::MessageRecorder recorder{IDNO};
};

} // namespace

TEST_F(CDDBToolWiringTest, BandOpensTheDialogAndMakesHeadingAndBody)
{
    frame->OpenDocumentFile(QStringLiteral("Edit1"));
    TChildFrame* doc = frame->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    // The count is taken first so the two labels the tool adds can be found as the last two
    // objects.
    const int before = int(doc->Objects().size());
    // The dialog opens while the drag is handled, so its script has to be in place before the
    // mouse events are sent.
    testsupport::WhenShown<TCDDBListDlg>([](TCDDBListDlg* dlg) {
        EXPECT_EQ(dlg->FontSize->currentText(), QStringLiteral("10"));
        EXPECT_EQ(dlg->Memo->toPlainText(), QStringLiteral("01.  [03:00]\n02.  [04:00]"));
        dlg->Edit1->setText(QStringLiteral("Album"));
        dlg->Edit2->setText(QStringLiteral("Artist"));
        dlg->ShowAlbumNameChk->setChecked(true);
        dlg->ShowArtistNameChk->setChecked(true);
        dlg->OKBtn->click();
    });
    doc->Tool = ToolCDDBList;
    // The drag from (150, 150) to (250, 200) marks the area the tool fills.
    doc->FormMouseDown(doc->Page, mbLeft, 0, 150, 150);
    doc->FormMouseMove(doc->Page, ssLeft, 250, 200);
    doc->FormMouseUp(doc->Page, mbLeft, 0, 250, 200);
    const std::vector<CDesignObject*> objects = doc->Objects();
    ASSERT_EQ(int(objects.size()), before + 2);
    auto* heading = qobject_cast<CLabel*>(objects[objects.size() - 2]);
    auto* body = qobject_cast<CLabel*>(objects.back());
    ASSERT_TRUE(heading && body);
    // With both name boxes ticked, the heading holds album and artist on two CRLF-joined lines, at
    // 14 points against the body's 10 from the dialog's font box.
    EXPECT_EQ(heading->Text, QStringLiteral("Album\r\nArtist"));
    EXPECT_EQ(heading->FontSize, 14);
    // The memo's "\n" separators become CRLF, and the last line also ends with one.
    EXPECT_EQ(body->Text, QStringLiteral("01.  [03:00]\r\n02.  [04:00]\r\n"));
    EXPECT_EQ(body->FontSize, 10);
    // Once the labels are placed, the tool goes back to the arrow.
    EXPECT_EQ(doc->Tool, ToolArrow);
}
