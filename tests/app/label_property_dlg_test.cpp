/*
 * Tests the label properties dialog: SampleTextOrigin, which places rotated sample text, plus the
 * dialog's layout and captions, the checks on its font-size and angle boxes, its sample text, and
 * the round trip of a TLabelPropertiesRequest through RunLabelPropertyDlg. The fixture records
 * every message box text in boxes and clears the font enumerator after each test. Tests that run
 * the dialog modally register a WhenShown callback to work inside it. They then read what
 * RunLabelPropertyDlg returned and what it wrote back into the request.
 */
#include "app/label_property_dlg.h"
#include "controls/color_button.h"
#include "controls/font_combo_box_testing.h"
#include "document/child_frame.h"
#include "interface/context_help.h"
#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/up_down.h"

#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

using testsupport::WhenShown;

class LabelDlgTest : public ::testing::Test {
protected:
    // Clears any fake font list installed by a test, such as the one in SampleTextAndAngle, so it
    // cannot reach later tests.
    void TearDown() override { SetFontEnumerator(nullptr); }
    // ASSERT_GE leaves only this helper on a missing name, and the calling test goes on. Emitting
    // activated by hand makes the dialog react as to a user's choice, because setCurrentIndex
    // alone does not emit activated in Qt.
    static void pickFont(TLabelPropertyDlg* dlg, const QString& name)
    {
        const int i = dlg->FontName->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        dlg->FontName->setCurrentIndex(i);
        emit dlg->FontName->activated(i);
    }
    // Collects the text of each message box shown while the test runs, so tests can clear it and
    // compare it.
    testsupport::MessageRecorder recorder;
    QStringList& boxes = recorder.texts;
};

// A request with the given text and a black 10-point Times New Roman sample font; every other
// field keeps its default.
TLabelPropertiesRequest labelRequest(const char* text = "")
{
    TLabelPropertiesRequest r;
    r.Text = QString::fromLatin1(text);
    r.SampleFont.Name = QStringLiteral("Times New Roman");
    r.SampleFont.SetSize(10);
    r.SampleFont.Color = clBlack;
    return r;
}

} // namespace

// The sample's reference point puts the rotated text box in the middle of the sample box.
TEST(LabelSample, ReferencePointByAngle)
{
    // Each row gives SampleTextOrigin(angle, 100, 20, 355, 59). Level text gives (127, 19), which
    // is (355 - 100) / 2 and (59 - 20) / 2 with the halves dropped. -5 gives the level result
    // rather than the one for 355, which lies near the 359 row's (128, 18), so negative angles are
    // not wrapped round.
    const struct {
        int angle;
        QPoint origin;
    } cases[] = {
        {0, {127, 19}},    {360, {127, 19}},  {-5, {127, 19}},  // level, centred
        {1, {127, 20}},    {45, {135, 58}},                     // box 85 x 85
        {90, {167, 79}},                                        // box 21 x 101, upward from the left
        {91, {168, 80}},   {135, {206, 73}},  {180, {227, 40}}, // upside down from the right
        {181, {228, 38}},  {270, {187, -20}},                   // downward from the top right
        {271, {186, -20}}, {300, {161, -19}}, {359, {128, 18}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleTextOrigin(c.angle, 100, 20, 355, 59), c.origin) << "angle " << c.angle;
}

// Pins the English layout in pixels and the captions. The name combo shares the dialog's own size
// box, the angle box takes at most three characters, its spinner stops at 360, and the memo and
// angle box carry help contexts 2084 and 2085.
TEST_F(LabelDlgTest, FormAndCaptions)
{
    TLabelPropertyDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(409, 306));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Object Properties - Font"));
    EXPECT_EQ(dlg.GroupBox1->geometry(), QRect(7, 0, 394, 265));
    EXPECT_EQ(dlg.FontName->geometry().topLeft(), QPoint(13, 136));
    EXPECT_EQ(dlg.FontColor->geometry(), QRect(280, 136, 45, 22));
    EXPECT_EQ(dlg.Edit->geometry(), QRect(13, 182, 249, 71));
    EXPECT_EQ(dlg.FontColor->OtherBtnCaption, QStringLiteral("&Other"));
    EXPECT_FALSE(dlg.FontName->ShowSample());
    EXPECT_EQ(dlg.FontName->FontSize(), dlg.FontSize);
    EXPECT_EQ(dlg.Angle->maxLength(), 3);
    EXPECT_EQ(dlg.AngleUpDown->Max(), 360);
    EXPECT_EQ(HelpContext(dlg.Edit), 2084);
    EXPECT_EQ(HelpContext(dlg.Angle), 2085);
}

// The rows run in order on one dialog, so each starts from what the row before left. 0 and -5 are
// raised to 1 and 99999 is lowered to 1638, each with one message. "abc" also gives a message but
// leaves 1638 from the row before.
TEST_F(LabelDlgTest, SizeBoxChecksWhatIsTyped)
{
    TLabelPropertyDlg dlg;
    dlg.FontName->SetFontName(QStringLiteral("Liberation Serif"));
    const struct {
        const char* typed;
        bool message;
        const char* shown;
        int size;
    } cases[] = {
        {"", false, "18", 18}, // an empty box is refilled
        {"24", false, "24", 24},       {"0", true, "1", 1},         {"-5", true, "1", 1},
        {"99999", true, "1638", 1638}, {"abc", true, "1638", 1638}, // no number: the sample keeps its size
        {"12", false, "12", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        // FontNameChange is called with the size box as sender, as the dialog does when that box
        // changes.
        dlg.FontSize->SetText(QString::fromLatin1(c.typed));
        dlg.FontNameChange(dlg.FontSize);
        EXPECT_EQ(dlg.FontSize->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(dlg.SampleFont->Size(), c.size);
        // An ASSERT, so a missing message stops the row before boxes.first() is read on an empty
        // list.
        ASSERT_EQ(boxes.size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(boxes.first(), QStringLiteral("The font size must be a whole number from 1 to 1638."));
        }
    }
}

TEST_F(LabelDlgTest, SampleTextAndAngle)
{
    // Three fake families with ANSI, symbol and Big5 character sets, so the sample text can be
    // checked per character set.
    SetFontEnumerator([] {
        TFontEnumeration e;
        e.Families = {{QStringLiteral("DejaVu Sans"), ANSI_CHARSET, TRUETYPE_FONTTYPE, {}},
                      {QStringLiteral("Sym"), SYMBOL_CHARSET, TRUETYPE_FONTTYPE, {}},
                      {QStringLiteral("Ming"), CHINESEBIG5_CHARSET, TRUETYPE_FONTTYPE, {}}};
        return e;
    });
    TLabelPropertyDlg dlg;
    // Calls the change handler with the dialog itself as sender and renders the paint box
    // offscreen before SampleText is read.
    auto sample = [&] {
        dlg.FontNameChange(&dlg);
        dlg.PaintBox->grab();
        return dlg.SampleText();
    };
    dlg.FontName->SetFontName(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(sample(), QStringLiteral("AaBbYyZz"));
    dlg.FontName->SetFontName(QStringLiteral("Sym"));
    EXPECT_EQ(sample(), QStringLiteral("Symbol"));
    dlg.FontName->SetFontName(QStringLiteral("Ming"));
    EXPECT_EQ(sample(), QString::fromUtf8("中文字形範例"));
    // Memo text replaces the character-set sample. Only its first line is used, and "&" stays as
    // typed rather than becoming a mnemonic.
    dlg.Edit->setPlainText(QStringLiteral("A&B\nsecond\nthird"));
    EXPECT_EQ(sample(), QStringLiteral("A&B")); // the first line, "&" as it is

    const struct {
        const char* angle;
        int orientation;
    } angles[] = {{"90", 900}, {"360", 0}, {"0", 0}, {"30", 300}, {"999", 300}};
    for (const auto& a : angles) {
        dlg.Angle->setText(QString::fromLatin1(a.angle));
        EXPECT_EQ(dlg.SampleFont->Orientation, a.orientation) << a.angle;
    }
    dlg.Angle->setText(QStringLiteral("90"));
    dlg.PaintBox->grab();
    // tw is the width of "A&B" in the sample font. At 90 degrees the text runs upward, so its
    // origin lies below the middle by about half that width, with 2 pixels of slack.
    const int tw = QFontMetrics(dlg.SampleFont->ToQFont()).horizontalAdvance(QStringLiteral("A&B"));
    EXPECT_LT(dlg.SampleOrigin().x(), dlg.PaintBox->width() / 2); // runs upward from the left
    EXPECT_GT(dlg.SampleOrigin().y(), dlg.PaintBox->height() / 2 - tw / 2 - 2);
}

// Escape pressed inside the memo closes the dialog as Cancel: the call returns false and the
// edited text never reaches the request.
TEST_F(LabelDlgTest, EscapeInTheMemoCancels)
{
    TLabelPropertiesRequest r = labelRequest("keep");
    WhenShown<TLabelPropertyDlg>([](TLabelPropertyDlg* dlg) {
        dlg->Edit->setPlainText(QStringLiteral("changed"));
        QTest::keyClick(dlg->Edit, Qt::Key_Escape);
    });
    EXPECT_FALSE(RunLabelPropertyDlg(nullptr, r));
    EXPECT_EQ(r.Text, QStringLiteral("keep"));
}

// The request brings italic in, and clicking Bold adds bold on top of it. A Return typed in the
// memo comes back as "\r\n". The angle comes back in r.Angle while the font's orientation stays 0.
TEST_F(LabelDlgTest, OkHandsBackTextFontColourAndAngle)
{
    TLabelPropertiesRequest r = labelRequest("Old");
    r.SampleFont.Style = fsItalic;
    r.Angle = 0;
    WhenShown<TLabelPropertyDlg>([](TLabelPropertyDlg* dlg) {
        // Filled from the request.
        EXPECT_EQ(dlg->Edit->toPlainText(), QStringLiteral("Old"));
        EXPECT_EQ(dlg->FontName->GetFontName(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(dlg->FontSize->Text(), QStringLiteral("10"));
        EXPECT_TRUE(dlg->FontItalic->isChecked());
        EXPECT_FALSE(dlg->FontBold->isChecked());

        dlg->Edit->selectAll();
        QTest::keyClicks(dlg->Edit, QStringLiteral("Two"));
        QTest::keyClick(dlg->Edit, Qt::Key_Return);
        QTest::keyClicks(dlg->Edit, QStringLiteral("lines"));
        pickFont(dlg, QStringLiteral("Liberation Sans"));
        // Clearing first makes the typed keys the whole size, so the box holds 24 and not "1024".
        dlg->FontSize->SetText(QString());
        QTest::keyClicks(dlg->FontSize->lineEdit(), QStringLiteral("24"));
        dlg->FontColor->SetColor(clRed);
        QTest::mouseClick(dlg->FontBold, Qt::LeftButton);
        dlg->Angle->selectAll();
        QTest::keyClicks(dlg->Angle, QStringLiteral("30"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(RunLabelPropertyDlg(nullptr, r));
    // Valid input throughout, so no message box may appear.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(r.Text, QStringLiteral("Two\r\nlines"));
    EXPECT_EQ(r.Angle, 30);
    EXPECT_EQ(r.SampleFont.Name, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(r.SampleFont.Size(), 24);
    EXPECT_EQ(r.SampleFont.Color, clRed);
    EXPECT_EQ(r.SampleFont.Orientation, 0); // the label turns the text itself
    EXPECT_TRUE(r.Bold);
    EXPECT_TRUE(r.Italic);
}

// "99" is a valid angle typed on the way to "999", so OK must judge the final text. OK leaves the
// dialog open and shows one range message. Cancel then returns false and the request keeps 45.
TEST_F(LabelDlgTest, AnAngleOutOfRangeIsRefusedNotQuietlyReplaced)
{
    for (const char* typed : {"999", "-1", "x"}) {
        SCOPED_TRACE(typed);
        TLabelPropertiesRequest r = labelRequest("Text");
        r.Angle = 45;
        boxes.clear();
        // Captured by reference so the lambda sees the current typed value.
        WhenShown<TLabelPropertyDlg>([&](TLabelPropertyDlg* dlg) {
            // "99" is on its way to "999": valid on the way, then not.
            dlg->Angle->setText(QStringLiteral("99"));
            dlg->Angle->setText(QString::fromLatin1(typed));
            QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(
                boxes,
                QStringList{LoadLangStr(AngleRangeString).arg(QStringLiteral("0"), QStringLiteral("360"))});
            QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        });
        EXPECT_FALSE(RunLabelPropertyDlg(nullptr, r));
        EXPECT_EQ(r.Angle, 45);
    }
}

// A name missing from the list shows as an empty combo, yet OK hands the original name back. A
// size of 5000 is shown and returned as MaxLabelFontSize without a message.
TEST_F(LabelDlgTest, FontsTheListLacksKeepTheirName)
{
    TLabelPropertiesRequest r = labelRequest("x");
    r.SampleFont.Name = QStringLiteral("No Such Font 123");
    r.SampleFont.SetSize(5000); // from a damaged document
    WhenShown<TLabelPropertyDlg>([](TLabelPropertyDlg* dlg) {
        EXPECT_EQ(dlg->FontName->GetFontName(), QString());
        EXPECT_EQ(dlg->FontSize->Text(), QString::number(MaxLabelFontSize));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(RunLabelPropertyDlg(nullptr, r));
    EXPECT_EQ(r.SampleFont.Name, QStringLiteral("No Such Font 123"));
    EXPECT_EQ(r.SampleFont.Size(), MaxLabelFontSize);
    EXPECT_TRUE(boxes.isEmpty());
}

// With German loaded, checks the translated captions, that the group box's children lie inside it,
// and that OK and Cancel fit their captions, sit inside the dialog and do not overlap.
TEST_F(LabelDlgTest, GermanCaptionsFit)
{
    const testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    TLabelPropertyDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Objekteigenschaften - Schrift"));
    EXPECT_EQ(dlg.FontColor->OtherBtnCaption, QStringLiteral("&Andere"));
    testsupport::ExpectChildrenInside(dlg.GroupBox1);
    for (QPushButton* b : {dlg.OKBtn, dlg.CancelBtn}) {
        testsupport::ExpectCaptionFits(b);
        EXPECT_TRUE(dlg.rect().contains(b->geometry()));
    }
    EXPECT_FALSE(dlg.OKBtn->geometry().intersects(dlg.CancelBtn->geometry()));
}
