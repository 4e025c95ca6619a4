/*
 * Checks the context-help layer: help commands that place and open popups, the wrapping of popup
 * text to a width, F1 on a control inside a form prepared with InstallContextHelp, and the lookup
 * of the manual's file. The HelpPopups fixture installs a popup handler that records each text and
 * point passed to it. TearDown removes that handler, so later tests get none. The position set by
 * one command is kept as shared state and used by the next context popup, so the commands in the
 * first test must run in the order shown.
 */
#include "interface/context_help_testing.h"
#include "interface/settings_key.h"
#include "lang/builtin_strings.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Fixture for tests that watch popups: while it runs, the popups handed to the handler land in
// shown as text and point, in call order.
class HelpPopups : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetHelpPopupHandler([this](const QString& text, const QPoint& pos) { shown.push_back({text, pos}); });
    }
    // Clears the handler because the lambda captures this, which is gone once the fixture is
    // destroyed.
    void TearDown() override { SetHelpPopupHandler(nullptr); }
    std::vector<std::pair<QString, QPoint>> shown;
};

TEST_F(HelpPopups, PositionCommandPlacesTheNextContextPopup)
{
    bool callHelp = true;
    // The parameter packs the point as two 16-bit halves, y high and x low: (200 << 16) | 100
    // gives QPoint(100, 200). Placing the popup shows nothing yet.
    EXPECT_TRUE(HandleHelpCommand(HELP_SETPOPUP_POS, (200 << 16) | 100, callHelp));
    // callHelp is cleared for a command taken here.
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(HelpPopupPosition(), QPoint(100, 200));
    ASSERT_TRUE(shown.empty());

    callHelp = true;
    EXPECT_TRUE(HandleHelpCommand(HELP_CONTEXTPOPUP, 26, callHelp));
    EXPECT_FALSE(callHelp);
    ASSERT_EQ(shown.size(), 1u);
    // The context's text arrives with a blank added at its end, as in the F1 test below.
    EXPECT_EQ(shown[0].first, QStringLiteral("Can't find the Help file! "));
    // The popup opens at the point stored by the previous command.
    EXPECT_EQ(shown[0].second, QPoint(100, 200));

    // Both halves are unsigned.
    EXPECT_TRUE(HandleHelpCommand(HELP_SETPOPUP_POS, -1, callHelp));
    // -1 has all 32 bits set, so each half reads 0xFFFF, that is 65535, and neither coordinate
    // goes negative.
    EXPECT_EQ(HelpPopupPosition(), QPoint(65535, 65535));

    // A context without text still opens, empty; other commands are refused.
    EXPECT_TRUE(HandleHelpCommand(HELP_CONTEXTPOPUP, 477, callHelp));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, QString());
    callHelp = true;
    // Command 1 is refused with false, yet callHelp is still cleared, and no popup is recorded.
    EXPECT_FALSE(HandleHelpCommand(1, 26, callHelp));
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(shown.size(), 2u);
}

TEST(HelpPopupText, BreaksAtSpacesAndCutsOnlyAWordWiderThanThePopup)
{
    // Widths are measured with the application font, so the cases hold whatever font the machine
    // has.
    const QFontMetrics fm(QApplication::font());
    const QString sentence = QStringLiteral("Choose the paper type of the new label ");
    const QString word = QStringLiteral("Unbreakablewordwithoutanyspacesatall");
    const struct {
        const char* name;
        QString text;
        int width;
        QString firstLine;
        QString joiner;   // rebuilds the text from the lines; empty for a cut word
    } cases[] = {
        // Just too narrow for "type": the whole word goes to the next line.
        {"WordToNextLine", sentence, fm.horizontalAdvance(QStringLiteral("Choose the paper typ")),
         QStringLiteral("Choose the paper"), QStringLiteral(" ")},
        {"FitsOnOneLine", sentence, fm.horizontalAdvance(sentence.trimmed()), sentence, QStringLiteral(" ")},
        {"LinesOfTheTextKept", QStringLiteral("First\nSecond"), 300, QStringLiteral("First"), QStringLiteral("\n")},
        {"LongWordCut", QStringLiteral("a ") + word, fm.horizontalAdvance(word.left(10)), QStringLiteral("a"), QString()},
    };
    // Each case checks the first line, the text rebuilt from the lines when a joiner is given, and
    // every line's width against the limit.
    for (const auto& c : cases) {
        const QStringList lines = WrapHelpText(c.text, fm, c.width);
        ASSERT_FALSE(lines.isEmpty()) << c.name;
        EXPECT_EQ(lines.first(), c.firstLine) << c.name;
        // A cut word has no joiner, since its pieces join with nothing.
        if (!c.joiner.isEmpty()) {
            EXPECT_EQ(lines.join(c.joiner), c.text) << c.name;
        }
        // Trimming lets a line keep the blank it broke at while only its visible width counts
        // against the limit.
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line.trimmed()), c.width) << c.name << ": " << line.toStdString();
    }
    // The long word alone is cut, and nothing of it is lost.
    const QStringList cut = WrapHelpText(QStringLiteral("a ") + word, fm, fm.horizontalAdvance(word.left(10)));
    // The 36-character word is cut to the width of its first ten characters. So together with "a"
    // the list has at least four lines.
    ASSERT_GE(cut.size(), 4);
    EXPECT_EQ(cut.first(), QStringLiteral("a"));
    // Joining the pieces with nothing gives the word back, so the cut neither drops nor adds a
    // character.
    EXPECT_EQ(cut.mid(1).join(QString()), word);
}

TEST_F(HelpPopups, F1OnAControlShowsItsContextBelowIt)
{
    QWidget form;
    form.setGeometry(50, 60, 300, 200);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(10, 20, 100, 24);
    // Only edit gets a context; bare and the form get none.
    SetHelpContext(edit, 2003);
    auto* bare = new QLineEdit(&form);
    bare->setGeometry(10, 60, 100, 24);
    // Installs F1 handling on the form, so key presses sent to its child controls reach the help
    // layer.
    InstallContextHelp(&form);
    form.show();

    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent delivers at once, so the popup is already recorded when the next line checks it.
    QApplication::sendEvent(edit, &f1);
    ASSERT_EQ(shown.size(), 1u);
    // The text is the built-in string for the control's context 2003, plus a trailing blank.
    EXPECT_EQ(shown[0].first, BuiltinString(2003) + QLatin1Char(' '));
    // The point (0, 24) is the edit's lower-left corner, 24 being its height, mapped to the
    // screen. So the popup opens just under the control.
    EXPECT_EQ(shown[0].second, edit->mapToGlobal(QPoint(0, 24)));

    // A control without a context of its own (nor on the form) shows nothing.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(bare, &again);
    EXPECT_EQ(shown.size(), 1u);
}

TEST(HelpFile, ManualMustExistWhetherStoredOrDefault)
{
    const QString dir = testsupport::freshDir(QStringLiteral("help-program"));
    // Points the program directory at an empty folder, where the default manual name kv_enu.html
    // is looked for.
    qputenv("KORVANE_PROGRAM_DIR", dir.toLocal8Bit());
    TRegIniFile reg(ProductKey());
    // Removes any stored Help value so the default name applies.
    reg.DeleteKey(QStringLiteral("Help"), QString());

    // With nothing stored and no kv_enu.html yet, the result is empty.
    EXPECT_EQ(GetHelpFileName(), QString());
    QFile manual(dir + QStringLiteral("/kv_enu.html"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    // Once the default file exists, its full path comes back.
    EXPECT_EQ(GetHelpFileName(), dir + QStringLiteral("/kv_enu.html"));

    const QString other = dir + QStringLiteral("/elsewhere.html");
    // A stored name takes the place of the default, even though kv_enu.html exists.
    reg.WriteString(QStringLiteral("Help"), QString(), other);
    EXPECT_EQ(GetHelpFileName(), QString());  // the stored file is missing
    // Creating the file is enough; it stays empty.
    QFile(other).open(QIODevice::WriteOnly);
    EXPECT_EQ(GetHelpFileName(), other);
    reg.WriteString(QStringLiteral("Help"), QString(), QString());
    // An empty stored value gives no manual either, with no fall-back to kv_enu.html.
    EXPECT_EQ(GetHelpFileName(), QString());
    // Removes the value so other tests start with none stored.
    reg.DeleteKey(QStringLiteral("Help"), QString());
}

} // namespace
