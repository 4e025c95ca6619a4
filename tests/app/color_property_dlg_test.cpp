/*
 * Checks the colour properties dialog: its form and captions in English and German, the read-only
 * line-width box driven only by its up-down, the sample that shows colour and width at once, and
 * RunColorPropertyDlg. That call shows the dialog on a TColorPropertiesRequest, returns true and
 * writes the boxes back on an accepted OK, and returns false with the request untouched on Cancel.
 * Each run is scripted through WhenShown before the call. A refused OK raises a message box, which
 * the fixture's recorder catches, and leaves the dialog open on its position page.
 */
#include "app/color_property_dlg.h"
#include "controls/color_button.h"
#include "interface/context_help.h"
#include "lang/builtin_strings.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/up_down.h"

#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using testsupport::WhenShown;

class ColorDlgTest : public ::testing::Test {
protected:
    testsupport::MessageRecorder recorder;
    // The alias lets the dialog scripts, which capture this, compare the recorded message texts
    // directly.
    QStringList& boxes = recorder.texts;
};

// The baseline request is a black line of width 1 on white, at (10, 20), 265 by 159 tenths of a
// millimetre; each test changes a few fields and checks that the rest come back as they were.
TColorPropertiesRequest request()
{
    TColorPropertiesRequest r;
    r.LineColor = clBlack;
    r.CoreColor = clWhite;
    r.LineWidth = 1;
    r.Left = 10;
    r.Top = 20;
    r.Width = 265;
    r.Height = 159;
    return r;
}

} // namespace

TEST_F(ColorDlgTest, FormAndCaptions)
{
    TColorPropertyDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(323, 254));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Object Properties - Colors"));
    EXPECT_EQ(dlg.PageControl1->geometry(), QRect(5, 8, 313, 209));
    EXPECT_EQ(dlg.PageControl1->count(), 2);
    EXPECT_EQ(dlg.PageControl1->currentIndex(), 0);
    EXPECT_EQ(dlg.PageControl1->tabText(1), QStringLiteral("Position and Size"));
    // The controls keep their places to one another, all below the group's title and frame line.
    const int down = dlg.Label1->y() - 16;
    // down is the group's offset below the designed places, and the group's controls are checked
    // at their designed place plus down.
    EXPECT_GE(down, 0);
    EXPECT_EQ(dlg.TempShape->geometry(), QRect(16, 31 + down, 101, 107));
    EXPECT_EQ(dlg.OutLineBtn->geometry(), QRect(145, 38 + down, 45, 22));
    EXPECT_EQ(dlg.CoreBtn->Color(), clWhite);
    EXPECT_EQ(dlg.CoreBtn->OtherBtnCaption, QStringLiteral("&Other"));
    // Edit1 is checked at its designed place with no offset added.
    EXPECT_EQ(dlg.Edit1->geometry(), QRect(68, 28, 69, 21));
    EXPECT_EQ(dlg.Label8->text(), QStringLiteral("Unit : 0.1mm"));
    EXPECT_EQ(HelpContext(dlg.LineWidthEdit), 2072);
    // Every caption lies inside its group, whole and off the frame.
    for (QGroupBox* g : {dlg.GroupBox1, dlg.GroupBox2})
        testsupport::ExpectChildrenInside(g);
    // The dialog is shown and each page is made current in turn, so its widgets are laid out
    // before their texts are measured.
    dlg.show();
    for (QWidget* page : {dlg.TabSheet1, dlg.TabSheet2}) {
        dlg.PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
        testsupport::ExpectTextsFit(&dlg);
    }
}

TEST_F(ColorDlgTest, GermanCaptionsStayInsideTheirGroups)
{
    // The German strings apply only while this object lives, so the dialog has to be built after
    // it.
    const testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    TColorPropertyDlg dlg;
    EXPECT_EQ(dlg.Label8->text(), QString::fromUtf8("Einheit: 0,1 mm"));
    for (QGroupBox* g : {dlg.GroupBox1, dlg.GroupBox2})
        testsupport::ExpectChildrenInside(g);
    for (QPushButton* b : {dlg.OKBtn, dlg.CancelBtn}) {
        testsupport::ExpectCaptionFits(b);
        EXPECT_TRUE(dlg.rect().contains(b->geometry()));
    }
}

TEST_F(ColorDlgTest, LineWidthStaysWithinItsLimits)
{
    TColorPropertyDlg dlg;
    // Read-only, the box changes only through the up-down, which also sets the sample's pen width.
    EXPECT_TRUE(dlg.LineWidthEdit->isReadOnly());
    const struct {
        int start;
        int steps; // positive up, negative down
        int width;
    } cases[] = {{1, -1, 1}, {1, -5, 1}, {1, 1, 2}, {99, 1, 100}, {100, 3, 100}, {0, 0, 1}, {500, 0, 100}};
    for (const auto& c : cases) {
        dlg.UpDown->SetPosition(c.start);
        for (int i = 0; i < std::abs(c.steps); ++i)
            dlg.UpDown->Step(c.steps > 0);
        EXPECT_EQ(dlg.LineWidthEdit->text(), QString::number(c.width)) << c.start << " " << c.steps;
        EXPECT_EQ(dlg.TempShape->Pen.Width, c.width);
    }
    // Typing goes nowhere.
    dlg.UpDown->SetPosition(7);
    // The typed digits are dropped and the text stays "7", while the Up key still steps the sample
    // from 7 to 8.
    QTest::keyClicks(dlg.LineWidthEdit, QStringLiteral("99"));
    EXPECT_EQ(dlg.LineWidthEdit->text(), QStringLiteral("7"));
    QTest::keyClick(dlg.LineWidthEdit, Qt::Key_Up);
    EXPECT_EQ(dlg.TempShape->Pen.Width, 8);
}

TEST_F(ColorDlgTest, ColoursShowOnTheSampleAtOnce)
{
    TColorPropertyDlg dlg;
    dlg.OutLineBtn->SetColor(clBlue);
    EXPECT_EQ(dlg.TempShape->Pen.Color, clBlue);
    dlg.CoreBtn->SetColor(clYellow);
    EXPECT_EQ(dlg.TempShape->Brush.Color, clYellow);

    // Drawn: a 5-pixel blue ring round a yellow fill.
    dlg.UpDown->SetPosition(5);
    const QImage img = dlg.TempShape->grab().toImage();
    // With a pen width of 5, x = 3 lies in the blue ring, while x = 8 and the centre lie in the
    // yellow fill.
    EXPECT_EQ(img.pixelColor(3, 50), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(50, 50), QColor(255, 255, 0));
    EXPECT_EQ(img.pixelColor(8, 50), QColor(255, 255, 0));
}

TEST_F(ColorDlgTest, OkHandsBackSampleAndBoxes)
{
    TColorPropertiesRequest r = request();
    r.Ellipse = true;
    WhenShown<TColorPropertyDlg>([](TColorPropertyDlg* dlg) {
        // The request's Ellipse flag makes the sample an ellipse, and Edit3 shows the request's
        // width of 265.
        EXPECT_EQ(dlg->TempShape->Shape, stEllipse);
        EXPECT_EQ(dlg->Edit3->text(), QStringLiteral("265"));
        dlg->OutLineBtn->SetColor(clBlue);
        dlg->CoreBtn->SetColor(clYellow);
        // Seven clicks on the up-down's upper half at y = 2 step the line width from 1 to 8.
        for (int i = 0; i < 7; ++i)
            QTest::mouseClick(dlg->UpDown, Qt::LeftButton, {}, QPoint(5, 2));
        dlg->Edit3->setText(QStringLiteral("200"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(RunColorPropertyDlg(nullptr, r));
    EXPECT_EQ(r.LineColor, clBlue);
    EXPECT_EQ(r.CoreColor, clYellow);
    EXPECT_EQ(r.LineWidth, 8);
    EXPECT_EQ(r.Width, 200);
    // Left and Height were never edited, so they come back as 10 and 159.
    EXPECT_EQ(r.Left, 10);
    EXPECT_EQ(r.Height, 159);
}

TEST_F(ColorDlgTest, BoxWithoutANumberKeepsTheDialogOpen)
{
    TColorPropertiesRequest r = request();
    WhenShown<TColorPropertyDlg>([this](TColorPropertyDlg* dlg) {
        dlg->OutLineBtn->SetColor(clRed);
        // "-" is not a number: OK is refused with one message, and the dialog stays open and
        // switches to the position page.
        dlg->Edit2->setText(QStringLiteral("-"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(boxes, QStringList{QStringLiteral(
                             "Position and size must be whole numbers of tenths of a millimetre.")});
        EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet2);
        // Cancel then leaves everything as it was.
        QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    });
    // Cancel returns false, and the red line colour chosen before it is not written back.
    EXPECT_FALSE(RunColorPropertyDlg(nullptr, r));
    EXPECT_EQ(r.LineColor, clBlack);
    EXPECT_EQ(r.Top, 20);
}

TEST_F(ColorDlgTest, SizesTooSmallToSeeAreRefusedAndWhatTheBoxesShowIsTakenBack)
{
    // A size too small to see or click is refused with the sizes' range; a place beyond the
    // positions' range with theirs.
    const char* const sizes = "Sizes must be whole numbers from 10 to 99999 tenths of a millimetre.";
    // Each case names a dialog box through a member pointer, the text typed into it, and the
    // message expected. Sizes 0 and 9 fall below 10, and a position of 100000 lies past 99999.
    const struct {
        QLineEdit* TColorPropertyDlg::*edit;
        const char* text;
        const char* message;
    } cases[] = {
        {&TColorPropertyDlg::Edit4, "0", sizes},
        {&TColorPropertyDlg::Edit4, "9", sizes},
        {&TColorPropertyDlg::Edit2, "100000",
         "Positions must be whole numbers from -99999 to 99999 tenths of a "
         "millimetre."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TColorPropertiesRequest r = request();
        // The recorded texts are cleared for each case, so only that case's message is compared.
        boxes.clear();
        WhenShown<TColorPropertyDlg>([&](TColorPropertyDlg* dlg) {
            (dlg->*c.edit)->setText(QString::fromLatin1(c.text));
            QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(boxes, QStringList{QString::fromLatin1(c.message)});
            QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        });
        EXPECT_FALSE(RunColorPropertyDlg(nullptr, r));
        EXPECT_EQ(r.Height, 159);
    }

    // An object whose size lies beyond the boxes' range shows the nearest size they take, and
    // OK on the untouched page is never refused; a size box takes no sign.
    TColorPropertiesRequest r = request();
    // A width of 100000 is shown as 99999 and a height of 3 as 10.
    r.Width = 100000;
    r.Height = 3;
    boxes.clear();
    WhenShown<TColorPropertyDlg>([](TColorPropertyDlg* dlg) {
        EXPECT_EQ(dlg->Edit3->text(), QStringLiteral("99999"));
        EXPECT_EQ(dlg->Edit4->text(), QStringLiteral("10"));
        dlg->Edit4->clear();
        QTest::keyClicks(dlg->Edit4, QStringLiteral("-25"));
        // The size box drops the minus sign, so "-25" becomes 25 and OK is taken without a
        // message.
        EXPECT_EQ(dlg->Edit4->text(), QStringLiteral("25"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(RunColorPropertyDlg(nullptr, r));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    // The shown values are written back, so the width of 100000 returns as 99999.
    EXPECT_EQ(r.Width, 99999);
    EXPECT_EQ(r.Height, 25);
}

// On a page of known size a typed place that leaves nothing of the object on it is refused with
// the range that keeps part of it there; an object already off its page may stay so.
TEST_F(ColorDlgTest, PlacesThatLeaveNothingOnThePageAreRefused)
{
    // off builds the expected message from the least and the most place allowed.
    const auto off = [](int least, int most) {
        return BuiltinString(SheetPositionOffString).arg(least).arg(most);
    };
    const struct {
        const char* what;
        std::vector<std::pair<QLineEdit * TColorPropertyDlg::*, const char*>> typed;
        int pageWidth, pageHeight;
        QString message;                    // empty: taken
        // A member pointer to the refused box lets the check find its selected text; it is null in
        // the cases where OK is taken.
        QLineEdit* TColorPropertyDlg::*box; // the box refused
    } cases[] = {
        {"left at the far edge",
         {{&TColorPropertyDlg::Edit1, "1200"}},
         1200,
         1200,
         off(-264, 1199),
         &TColorPropertyDlg::Edit1},
        {"left one tenth inside", {{&TColorPropertyDlg::Edit1, "1199"}}, 1200, 1200, {}, nullptr},
        {"right edge at the near edge",
         {{&TColorPropertyDlg::Edit1, "-265"}},
         1200,
         1200,
         off(-264, 1199),
         &TColorPropertyDlg::Edit1},
        {"right edge one tenth inside", {{&TColorPropertyDlg::Edit1, "-264"}}, 1200, 1200, {}, nullptr},
        {"top below the sheet",
         {{&TColorPropertyDlg::Edit2, "9000"}},
         2159,
         2794,
         off(-158, 2793),
         &TColorPropertyDlg::Edit2},
        {"a narrower object off the left",
         {{&TColorPropertyDlg::Edit1, "-200"}, {&TColorPropertyDlg::Edit3, "150"}},
         1200,
         1200,
         off(-149, 1199),
         &TColorPropertyDlg::Edit1},
        {"a page not known", {{&TColorPropertyDlg::Edit1, "9000"}}, 0, 0, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TColorPropertiesRequest r = request();
        r.PageWidth = c.pageWidth;
        r.PageHeight = c.pageHeight;
        boxes.clear();
        bool refused = false;
        WhenShown<TColorPropertyDlg>([&](TColorPropertyDlg* dlg) {
            for (const auto& [edit, text] : c.typed)
                (dlg->*edit)->setText(QString::fromLatin1(text));
            QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
            // A dialog that has closed was accepted; otherwise the refusal is noted and checked.
            if (!dlg->isVisible())
                return;
            refused = true;
            EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet2);
            if (c.box) {
                // The refused box comes back with its text selected.
                EXPECT_TRUE((dlg->*c.box)->hasSelectedText());
            }
            QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        });
        const bool ok = RunColorPropertyDlg(nullptr, r);
        // The call succeeds exactly when no message is expected.
        EXPECT_EQ(ok, c.message.isEmpty());
        EXPECT_EQ(refused, !c.message.isEmpty());
        EXPECT_EQ(boxes, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }

    // Already off its page and left as it is: OK is taken.
    TColorPropertiesRequest r = request();
    r.Left = 5000;
    r.PageWidth = r.PageHeight = 1200;
    boxes.clear();
    WhenShown<TColorPropertyDlg>(
        [](TColorPropertyDlg* dlg) { QTest::mouseClick(dlg->OKBtn, Qt::LeftButton); });
    EXPECT_TRUE(RunColorPropertyDlg(nullptr, r));
    EXPECT_TRUE(boxes.isEmpty());
    // The untouched left of 5000 is returned as it was.
    EXPECT_EQ(r.Left, 5000);
}
