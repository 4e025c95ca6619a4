// The paper editor: which tabs and fields a paper gets, the three counts and their lists, what
// Apply, OK and a style change write where, and Default from a definition file on disk.
#include "app/dialog_text.h"
#include "app/paper_editor_dlg.h"
#include "app/shape_info_edit_dlg.h"
#include "document/paper_catalogue.h"
#include "document/paper_type.h"
#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/file_utils.h"
#include "platform/ini_file.h"
#include "platform/message_box_testing.h"
#include "support/test_support.h"
#include "tests/document/paper_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Each test gets a fresh program folder and two catalogue records: a shipped one and a user one.
// Every message box is recorded and answered IDOK, so none of them blocks.
class PaperEditorDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ++counter;
        dir = papertest::MakeProgramDir(QStringLiteral("editor-program-%1").arg(counter));
        auto shippedPaper = papertest::Paper(1, 2, 0);
        auto userPaper = papertest::Paper(2, 2, 1);
        // The raw pointers are taken before the unique_ptrs move into the catalogue, which owns
        // the records from then on.
        shipped = shippedPaper.get();
        user = userPaper.get();
        PaperCatalogue().push_back(std::move(shippedPaper));
        PaperCatalogue().push_back(std::move(userPaper));
        SetMessageBoxHandler([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
    }
    // An empty memo gives an empty list. Splitting an empty QString would give one empty string,
    // so a count of 0 would otherwise read as 1.
    static QStringList lines(const QPlainTextEdit* memo)
    {
        const QString t = memo->toPlainText();
        return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    }
    // The shipped paper's factory record in "factory.def", named by the index.
    void writeFactory(const QByteArray& data, bool indexed = true)
    {
        const QString def = dir + QStringLiteral("/Paper/factory.def");
        testsupport::writeFile(def, data);
        if (indexed) {
            TIniFile index(PaperIndexFileName());
            index.WriteString(def, GUIDToString(papertest::Id(9)), QString());
            index.WriteString(def, GUIDToString(shipped->ID), QString());
        }
    }

    static inline int counter = 0;
    QString dir;
    PaperType* shipped = nullptr;
    PaperType* user = nullptr;
    std::vector<MessageBoxCall> boxes;
};

TEST_F(PaperEditorDlgTest, UserPapersGetEveryTabShippedPapersOnlyThePositions)
{
    TPaperEditorDlg dlg;
    dlg.SetPaper(user);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(dlg.PageControl1->isTabVisible(i)) << i;
    EXPECT_FALSE(dlg.DefaultBtn->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.ShapeCountEdit->isEnabled());
    EXPECT_EQ(dlg.Edit2->text(), user->Name);
    EXPECT_EQ(dlg.Memo1->toPlainText(), QStringLiteral("Two discs,\nA4"));
    EXPECT_EQ(dlg.Edit6->text(), QStringLiteral("2970"));
    EXPECT_EQ(dlg.Edit7->text(), QStringLiteral("2100"));
    EXPECT_EQ(dlg.Edit11->text(), QStringLiteral("410"));
    // The dialog keeps the record it was opened on as its target, but edits a separate working
    // copy.
    EXPECT_EQ(dlg.TargetPaper, user);
    EXPECT_NE(dlg.WorkingPaper.get(), user);

    TPaperEditorDlg ship;
    ship.SetPaper(shipped);
    EXPECT_TRUE(ship.PageControl1->isTabVisible(1));
    for (int i : {0, 2, 3})
        EXPECT_FALSE(ship.PageControl1->isTabVisible(i)) << i;
    for (QWidget* w : std::initializer_list<QWidget*>{ship.ComboBox1, ship.ShapeCountEdit, ship.UpDown2, ship.Edit9,
                                                      ship.Edit10, ship.Edit11})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(ship.ShapeInfoEditBtn->isEnabled());
    EXPECT_TRUE(ship.DefaultBtn->isVisibleTo(&ship));

    // The page-setup callers restrict a user paper the same way, without Default.
    TPaperEditorDlg setup;
    setup.SetPaper(user);
    setup.ApplyPageSetupRestriction();
    EXPECT_FALSE(setup.PageControl1->isTabVisible(0));
    EXPECT_FALSE(setup.Edit9->isEnabled());
    EXPECT_FALSE(setup.DefaultBtn->isVisibleTo(&setup));
}

// Each row types into one count field and checks the clamped text, the memo line count and the
// list's Edit button. For example, ExtraLineCountEdit given "25" clamps to 20, and at two memo
// lines per extra line that is 40 lines. OtherShapeCountEdit given "101" clamps to 100, and at
// three lines per shape that is 300. An empty shape count becomes 1, while an empty extra-line or
// other-shape count becomes 0 and disables its Edit button.
TEST_F(PaperEditorDlgTest, CountsAreClampedAtBothEndsAndTheListsFollow)
{
    struct Case {
        const char* edit;
        const char* typed;
        const char* shown;
        int lines;
        bool editEnabled;
    } cases[] = {
        {"ShapeCountEdit", "150", "100", 100, true},
        {"ShapeCountEdit", "", "1", 1, true},
        {"ShapeCountEdit", "0", "1", 1, true},
        {"ShapeCountEdit", "3", "3", 3, true},
        {"ExtraLineCountEdit", "", "0", 0, false},
        {"ExtraLineCountEdit", "25", "20", 40, true},
        {"ExtraLineCountEdit", "2", "2", 4, true},
        {"OtherShapeCountEdit", "101", "100", 300, true},
        {"OtherShapeCountEdit", "", "0", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " <- '" + c.typed + "'");
        TPaperEditorDlg dlg;
        dlg.SetPaper(user);
        // The lookup is by objectName, so these widgets must keep exactly these object names.
        auto* edit = dlg.findChild<QLineEdit*>(QString::fromLatin1(c.edit));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        const QString name = QString::fromLatin1(c.edit);
        // Each row's memo and button are picked by the prefix of the edit's name, matching the
        // three count fields.
        QPlainTextEdit* memo = name.startsWith(QLatin1String("Shape")) ? dlg.ShapeInfoMemo
                               : name.startsWith(QLatin1String("Extra")) ? dlg.ExtraLineInfoMemo
                                                                        : dlg.OtherShapeInfoMemo;
        QPushButton* button = name.startsWith(QLatin1String("Shape")) ? dlg.ShapeInfoEditBtn
                              : name.startsWith(QLatin1String("Extra")) ? dlg.ExtraLineInfoEditBtn
                                                                       : dlg.OtherShapeInfoEditBtn;
        EXPECT_EQ(lines(memo).size(), c.lines);
        EXPECT_EQ(button->isEnabled(), c.editEnabled);
        // Every count says how long its table is, whatever was typed.
        const PaperType& w = *dlg.WorkingPaper;
        EXPECT_EQ(size_t(w.ShapeCount), w.Shapes.size());
        EXPECT_EQ(size_t(w.ExtraLineCount), w.ExtraLines.size());
        EXPECT_EQ(size_t(w.OtherShapeCount), w.OtherShapes.size());
        EXPECT_GE(w.ShapeCount, 1);
    }
}

TEST_F(PaperEditorDlgTest, SignsAndLettersNeverReachACount)
{
    TPaperEditorDlg dlg;
    dlg.SetPaper(user);
    dlg.ShapeCountEdit->selectAll();
    // After selectAll, the typed "-5x" keeps only the digit. The sign and the letter are dropped
    // before the count is taken, leaving 5.
    QTest::keyClicks(dlg.ShapeCountEdit, QStringLiteral("-5x"));
    EXPECT_EQ(dlg.ShapeCountEdit->text(), QStringLiteral("5"));
    EXPECT_EQ(dlg.WorkingPaper->ShapeCount, 5);
    // The arrows stop at the limits.
    dlg.UpDown3->Step(false);
    EXPECT_EQ(dlg.ExtraLineCountEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(dlg.WorkingPaper->ExtraLineCount, 0);
    dlg.UpDown3->Step(true);
    EXPECT_EQ(dlg.WorkingPaper->ExtraLineCount, 1);
}

TEST_F(PaperEditorDlgTest, GrowingKeepsThePositionsAndSelectsEveryOne)
{
    // Clearing Selected on the first shape shows that growing selects the shapes that already
    // existed, not just the new ones.
    user->Shapes[0].Selected = 0;
    TPaperEditorDlg dlg;
    dlg.SetPaper(user);
    dlg.ShapeCountEdit->setText(QStringLiteral("4"));
    const auto& s = dlg.WorkingPaper->Shapes;
    ASSERT_EQ(s.size(), 4u);
    // In {1, 465, 214} the leading 1 is the selection flag. The two original positions are kept,
    // and the two added shapes start at 0, 0.
    EXPECT_EQ(s[0], (PaperShape{1, 465, 214}));
    EXPECT_EQ(s[1], (PaperShape{1, 465, 1598}));
    EXPECT_EQ(s[2], (PaperShape{1, 0, 0}));
    EXPECT_EQ(s[3], (PaperShape{1, 0, 0}));
    EXPECT_EQ(lines(dlg.ShapeInfoMemo),
              QStringList({"Circle1: X: 465 Y: 214", "Circle2: X: 465 Y: 1598", "Circle3: X: 0 Y: 0",
                           "Circle4: X: 0 Y: 0"}));

    // Down to one and up to three: nothing is read past the shorter table.
    dlg.ShapeCountEdit->setText(QStringLiteral("1"));
    // Going from 1 to 3 brings the second shape back at 0, 0, not at its old 1598. Shrinking
    // discards the dropped rows from the working copy.
    dlg.ShapeCountEdit->setText(QStringLiteral("3"));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], (PaperShape{1, 465, 214}));
    EXPECT_EQ(s[1], (PaperShape{1, 0, 0}));
    // The catalogue record is untouched until Apply.
    EXPECT_EQ(user->Shapes.size(), 2u);

    EXPECT_EQ(lines(dlg.ExtraLineInfoMemo), QStringList({"Line1: From:  X: 1 Y: 2", " To:  X: 3 Y: 4"}));
    EXPECT_EQ(lines(dlg.OtherShapeInfoMemo),
              QStringList({"Shape1: Style: Rectangle X: 70 Y: 80", " Width: 60 Height: 50", " Core Width: 0"}));
}

TEST_F(PaperEditorDlgTest, ApplyWritesTheTargetAndTheCatalogueRecordCancelKeepsTheRest)
{
    // The editor works on a document's own copy; the catalogue record of its ID follows.
    PaperType docCopy;
    // Page Setup hands the editor a document's own copy. Apply is expected to reach the catalogue
    // record with the same ID as well.
    ASSERT_TRUE(CopyPaperType(user, &docCopy));
    TPaperEditorDlg dlg;
    dlg.SetPaper(&docCopy);
    dlg.Edit9->setText(QStringLiteral("1200"));
    // A long name is cut to its field; a pair of UTF-16 units is never split.
    dlg.Edit2->setText(QString(38, QLatin1Char('n')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    dlg.ApplyBtn->click();
    EXPECT_EQ(docCopy.ShapeHeight, 1200);
    EXPECT_EQ(user->ShapeHeight, 1200);
    EXPECT_EQ(docCopy.Name, QString(38, QLatin1Char('n')));
    EXPECT_EQ(user->Name, docCopy.Name);

    // Unapplied edits go with Cancel.
    dlg.Edit10->setText(QStringLiteral("999"));
    dlg.CancelBtn->click();
    EXPECT_EQ(dlg.result(), 2);
    // The 999 typed into Edit10 before Cancel never reached the copy, which keeps its 1170.
    EXPECT_EQ(docCopy.ShapeWidth, 1170);

    // A style change is stored at once, and the list shows the new word.
    TPaperEditorDlg style;
    style.SetPaper(user);
    // Index 1 of the style box is the rectangle style. It lands on the record itself, without
    // Apply or OK.
    style.ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(user->ShapeStyle, ShapeRectangle);
    EXPECT_TRUE(lines(style.ShapeInfoMemo).first().startsWith(QLatin1String("Rectangle1:")));
}

TEST_F(PaperEditorDlgTest, ASizeNoPrinterTakesIsRefusedAndLeavesThePaperAsItWas)
{
    // Sizes and positions a printer can take: whole numbers, from 1 (0 for the core) up to a metre.
    using Edit = QLineEdit* TPaperEditorDlg::*;
    // Each row puts one bad value into one field. "21O0" contains a letter, 99999999 and 10001 are
    // above 10000, and -5, 0 and an empty field are below 1. The core width (Edit11) takes 0 but
    // not -1.
    const struct {
        Edit edit;
        const char* text;
        int least;
    } cases[] = {
        {&TPaperEditorDlg::Edit7, "21O0", 1},   {&TPaperEditorDlg::Edit7, "99999999", 1},
        {&TPaperEditorDlg::Edit6, "-5", 1},     {&TPaperEditorDlg::Edit6, "0", 1},
        {&TPaperEditorDlg::Edit10, "10001", 1}, {&TPaperEditorDlg::Edit9, "", 1},
        {&TPaperEditorDlg::Edit11, "-1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TPaperEditorDlg dlg;
        dlg.SetPaper(user);
        // This snapshot of the working copy is taken before any typing. The sizes are checked
        // against it on both the copy and the record.
        const PaperType before = *dlg.WorkingPaper;
        dlg.Edit2->setText(QStringLiteral("Renamed"));
        // Good values typed before and after the bad one are not taken either.
        dlg.Edit6->setText(QStringLiteral("2000"));
        dlg.Edit9->setText(QStringLiteral("1300"));
        (dlg.*c.edit)->setText(QString::fromLatin1(c.text));
        boxes.clear();
        dlg.OkBtn->click();
        // Exactly one box is raised, even though good values were typed into other fields.
        // Validation stops at the first refusal.
        ASSERT_EQ(boxes.size(), 1u);
        // Every box here holds a size.
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("Sizes must be whole numbers from %1 to 10000 tenths of a millimetre.")
                      .arg(c.least));
        // A result of 0 means the dialog stayed open and was not accepted.
        EXPECT_EQ(dlg.result(), 0);
        for (const PaperType* p :
             {static_cast<const PaperType*>(dlg.WorkingPaper.get()), static_cast<const PaperType*>(user)}) {
            EXPECT_EQ(p->PaperLength, before.PaperLength);
            EXPECT_EQ(p->PaperWidth, before.PaperWidth);
            EXPECT_EQ(p->ShapeHeight, before.ShapeHeight);
            EXPECT_EQ(p->ShapeWidth, before.ShapeWidth);
            EXPECT_EQ(p->CoreWidth, before.CoreWidth);
        }
        // The name typed in the same session is refused along with the sizes, so nothing from a
        // refused OK is stored.
        EXPECT_EQ(user->Name, QStringLiteral("Paper 2"));
    }

    // The largest sizes are taken.
    TPaperEditorDlg dlg;
    dlg.SetPaper(user);
    // The exact bounds 10000 and 0 are taken, so both limits are inclusive.
    dlg.Edit7->setText(QStringLiteral("10000"));
    dlg.Edit11->setText(QStringLiteral("0"));
    boxes.clear();
    dlg.OkBtn->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(user->PaperWidth, 10000);
    EXPECT_EQ(user->CoreWidth, 0);
}

// A sheet made smaller must still hold part of every label: the size is refused with the range
// that does.
TEST_F(PaperEditorDlgTest, ASheetTooSmallForItsLabelsIsRefused)
{
    using Edit = QLineEdit* TPaperEditorDlg::*;
    // The least size follows from the labels. A label at X 465 needs a width of at least 466, and
    // the second label at Y 1598 needs a length of at least 1599.
    const struct {
        Edit edit;
        const char* text;
        int least; // 0: taken
    } cases[] = {
        {&TPaperEditorDlg::Edit7, "465", 466}, // the labels start 465 from the left
        {&TPaperEditorDlg::Edit7, "466", 0},
        {&TPaperEditorDlg::Edit6, "1598", 1599}, // the second label 1598 from the top
        {&TPaperEditorDlg::Edit6, "1599", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TPaperEditorDlg dlg;
        dlg.SetPaper(user);
        const PaperType before = *user;
        (dlg.*c.edit)->setText(QString::fromLatin1(c.text));
        boxes.clear();
        dlg.ApplyBtn->click();
        // A least of 0 marks a size that is accepted, so no box is raised.
        if (c.least == 0) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("Sizes must be whole numbers from %1 to 10000 tenths of a millimetre.")
                      .arg(c.least));
        EXPECT_EQ(user->PaperWidth, before.PaperWidth);
        EXPECT_EQ(user->PaperLength, before.PaperLength);
    }
}

TEST_F(PaperEditorDlgTest, DefaultBringsBackTheFactoryPositionsAndKeepsTheTarget)
{
    // The factory record has three shapes and sits second in the file, after paper 9. It is found
    // by ID, not by position.
    auto factory = papertest::Paper(1, 3, 0);
    factory->Name = QStringLiteral("Factory name");
    writeFactory(WritePaperDefinitionData({papertest::Paper(9).get(), factory.get()}));
    // The factory file holds "Factory name", but Default keeps the working copy's current name.
    shipped->Name = QStringLiteral("Übersetzter Name");   // translated at start
    shipped->Shapes[1].X = 999;

    TPaperEditorDlg dlg;
    dlg.SetPaper(shipped);
    dlg.DefaultBtn->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(lines(dlg.ShapeInfoMemo).size(), 3);
    EXPECT_EQ(lines(dlg.ShapeInfoMemo)[1], QStringLiteral("Circle2: X: 465 Y: 1598"));
    EXPECT_EQ(dlg.WorkingPaper->Name, QStringLiteral("Übersetzter Name"));
    // Still restricted, still aimed at the record it was opened on.
    EXPECT_FALSE(dlg.Edit9->isEnabled());
    EXPECT_EQ(dlg.TargetPaper, shipped);
    // Default touches only the working copy. The record keeps 999 until OK.
    EXPECT_EQ(shipped->Shapes[1].X, 999);

    dlg.OkBtn->click();
    EXPECT_EQ(dlg.result(), 1);
    ASSERT_EQ(shipped->Shapes.size(), 3u);
    EXPECT_EQ(shipped->Shapes[1].X, 465);
    EXPECT_EQ(shipped->ShapeCount, 3);
    EXPECT_EQ(shipped->Name, QStringLiteral("Übersetzter Name"));
}

TEST_F(PaperEditorDlgTest, DefaultWithADamagedOrMissingFactoryFileChangesNothing)
{
    // Each case below is a copy of a good one-record file with a single change.
    const QByteArray good = WritePaperDefinitionData({papertest::Paper(1, 3, 0).get()});
    QByteArray hugeCount = good;
    hugeCount[8] = char(0xFF);
    hugeCount[9] = char(0xFF);
    hugeCount[10] = char(0xFF);
    hugeCount[11] = char(0x7F);
    QByteArray hugeShapes = good;
    hugeShapes[104 + 376 + 3] = char(0x7F);   // ShapeCount of the record
    QByteArray badMagic = good;
    badMagic[0] = 'X';
    const struct {
        const char* what;
        QByteArray data;
        bool indexed;
        bool message;
    } cases[] = {
        {"truncated record", good.left(300), true, true},
        {"truncated table", good.left(good.size() - 5), true, true},
        {"huge shape count", hugeShapes, true, true},
        {"not a paper file", badMagic, true, true},
        {"empty file", QByteArray(), true, true},
        {"paper not in the index", good, false, false},
        {"other papers only", WritePaperDefinitionData({papertest::Paper(9).get()}), true, false},
    };
    // The index is removed first in each case, so entries written for an earlier case cannot carry
    // over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(PaperIndexFileName());
        boxes.clear();
        writeFactory(c.data, c.indexed);
        shipped->Shapes[1].X = 999;
        TPaperEditorDlg dlg;
        dlg.SetPaper(shipped);
        dlg.DefaultBtn->click();
        EXPECT_EQ(dlg.WorkingPaper->Shapes.size(), 2u);
        EXPECT_EQ(dlg.WorkingPaper->Shapes[1].X, 999);
        // Only a damaged file raises a box. A paper missing from the index, or a file holding only
        // other papers, leaves the working copy as it was without any message.
        EXPECT_EQ(boxes.size(), c.message ? 1u : 0u);
        if (c.message && !boxes.empty()) {
            EXPECT_EQ(boxes[0].text, LoadLangStr(PaperFileDamagedString));
        }
    }
    // A count larger than the file: the record before the damage still gives the factory values.
    QFile::remove(PaperIndexFileName());
    boxes.clear();
    // This case comes after the loop and uses the default indexed=true, so the shipped paper is
    // listed for this file.
    writeFactory(hugeCount);
    {
        TPaperEditorDlg dlg;
        dlg.SetPaper(shipped);
        dlg.DefaultBtn->click();
        EXPECT_EQ(dlg.WorkingPaper->Shapes[1].X, 465);
        EXPECT_TRUE(boxes.empty());
    }
    // An index naming a file that is gone.
    QFile::remove(dir + QStringLiteral("/Paper/factory.def"));
    boxes.clear();
    TPaperEditorDlg dlg;
    dlg.SetPaper(shipped);
    dlg.DefaultBtn->click();
    // An index entry whose file is missing raises one box, and the positions stay as they were.
    EXPECT_EQ(dlg.WorkingPaper->Shapes[1].X, 999);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(PaperEditorDlgTest, EditButtonsOpenTheCoordinateEditorOnTheirTable)
{
    TPaperEditorDlg dlg;
    dlg.SetPaper(user);
    dlg.Edit2->setText(QStringLiteral("Typed, not applied"));
    int mode = -1;
    // A zero timer fires once the coordinate dialog's modal loop is running, so activeModalWidget
    // is that dialog. The failure of an ASSERT inside the lambda returns only from the lambda.
    QTimer::singleShot(0, [&] {
        auto* coords = qobject_cast<TShapeInfoEditDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(coords, nullptr);
        mode = coords->Mode;
        // The field named pEXTo0 is the end X of the first extra line. Setting it to 77 shows up
        // as the " To:" line of the memo.
        coords->Rows()->findChild<QLineEdit*>(QStringLiteral("pEXTo0"))->setText(QStringLiteral("77"));
        coords->OkBtn->click();
    });
    dlg.ExtraLineInfoEditBtn->click();
    EXPECT_EQ(mode, TShapeInfoEditDlg::ExtraLines);
    EXPECT_EQ(lines(dlg.ExtraLineInfoMemo)[1], QStringLiteral(" To:  X: 77 Y: 4"));
    // The record's XTo is still 3. The coordinate editor wrote only the working copy, and the
    // unapplied name in Edit2 survived the round trip.
    EXPECT_EQ(user->ExtraLines[0].XTo, 3);   // the working copy only, until Apply
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("Typed, not applied"));
}

// Only %s with text, %d with a number and %% are filled. A directive with no matching argument, or
// with an argument of the wrong kind, is left as written. For example, "%d %d" with one argument
// gives "1 %d".
TEST(DialogTextTest, FormatsFillOnlyWhatTheirArgumentsFit)
{
    const struct {
        const char* format;
        std::initializer_list<QVariant> args;
        const char* expected;
    } cases[] = {
        {"%s%d: X: %d Y: %d", {QStringLiteral("Circle"), 1, 120, -80}, "Circle1: X: 120 Y: -80"},
        {"%d%%", {50}, "50%"},
        {"%d %d", {1}, "1 %d"},                         // too few arguments
        {"%s", {7}, "%s"},                              // a number where text belongs
        {"%d", {QStringLiteral("x")}, "%d"},            // text where a number belongs
        {"%n%x%08d %s", {QStringLiteral("a")}, "%n%x%08d a"},  // nothing else is interpreted
        {"trailing %", {}, "trailing %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLangText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

TEST(DialogTextTest, StrToIntTakesDecimalIntegersOnly)
{
    // Surrounding spaces and a leading sign are accepted. 2147483647 is the largest int and is
    // taken, while 2147483648 overflows and throws like the other bad inputs.
    EXPECT_EQ(StrToInt(QStringLiteral(" -42 ")), -42);
    EXPECT_EQ(StrToInt(QStringLiteral("+7")), 7);
    EXPECT_EQ(StrToInt(QStringLiteral("2147483647")), 2147483647);
    for (const char* bad : {"", "-", "12a", "0x10", "2147483648", "1 2", "\xD9\xA3"})
        EXPECT_THROW(StrToInt(QString::fromUtf8(bad)), std::runtime_error) << bad;
}

} // namespace

// What the user accepts in the editor reaches the paper files at once: a user paper's "user.def",
// a shipped paper's extension file (Page Setup on a document's copy included).
TEST(PaperEditorStoreTest, AcceptedEditsReachTheFilesAtOnce)
{
    // One shipped paper in maker.def and one user paper in user.def are read through the real
    // loader, with the guard around the catalogue.
    const QString dir = papertest::MakeProgramDir(QStringLiteral("editor-store"));
    testsupport::writeFile(dir + "/Paper/maker.def", papertest::DefFile({papertest::Paper(1, 2, 0).get()}));
    testsupport::writeFile(dir + "/Paper/user.def", papertest::DefFile({papertest::Paper(2, 2, 1).get()}));
    papertest::CatalogueGuard guard;
    testsupport::MessageRecorder messages;
    ASSERT_TRUE(LoadPaperCatalogue());
    {
        TPaperEditorDlg dlg;
        dlg.SetPaper(FindPaperType(papertest::Id(2)));
        dlg.Edit2->setText(QStringLiteral("Renamed"));
        dlg.OkBtn->click();
    }
    std::vector<std::unique_ptr<PaperType>> papers;
    // The user paper's file is read back from the user's data folder. OK alone, without Apply,
    // wrote it there.
    ASSERT_EQ(ReadPaperDefinitionFile(UserPaperFolder() + "user.def", papers), PaperFileResult::Ok);
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0]->Name, "Renamed");

    PaperType copy;
    // The shipped paper is edited through a document's copy, as Page Setup would do.
    ASSERT_TRUE(CopyPaperType(FindPaperType(papertest::Id(1)), &copy));
    {
        TPaperEditorDlg dlg;
        dlg.SetPaper(&copy);
        dlg.WorkingPaper->Shapes[1].X = 55;
        dlg.ApplyBtn->click();
    }
    std::vector<PaperExtEntry> entries;
    // The shipped paper's change goes to maker.EXT in the user's folder as a single entry, not
    // into the shipped maker.def.
    ASSERT_EQ(ReadPaperExtensionData(papertest::ReadBytes(UserPaperFolder() + "maker.EXT"), entries),
              PaperFileResult::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Shapes[1].X, 55);
    // No message box is raised anywhere in the store test, so every write succeeded silently.
    EXPECT_TRUE(messages.texts.isEmpty());
}
