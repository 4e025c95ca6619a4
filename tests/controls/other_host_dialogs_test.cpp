/*
 * Tests for dialog components that run hosted inside a form: the colour, font, page-setup,
 * printer-setup and folder dialogs, plus the helpers behind them for custom-colour lines, colour
 * edit texts, measurement units and folder options. A dialog test first sets properties and
 * events, then arms WhileHostedDialogRuns with a body that inspects and drives the live dialog by
 * its item identifiers. That body ends the run by clicking item 1 (OK) or 2 (Cancel). The test
 * then calls Execute and checks its result and the properties read back. Several tests change
 * process-wide state, such as Qt's custom colours, the interface language and the Printer()
 * choice, and restore it where later tests would see it.
 */
#include "controls/control_strings.h"
#include "controls/color_dialog.h"
#include "controls/folder_dialog.h"
#include "controls/font_dialog.h"
#include "controls/page_setup_dialog.h"
#include "controls/printer_setup_dialog.h"
#include "lang/string_ids.h"
#include "shellcontrols/shell_utils.h"
#include "platform/printer.h"
#include "support/dialog_test_support.h"
#include "support/hosted_dialog_test_support.h"
#include "support/print_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>

namespace {

using testsupport::ClickDialogItem;
using testsupport::WhileHostedDialogRuns;

// Lets the changes the dialog posted to itself arrive.
void settle()
{
    // One pass delivers the events already queued. Handlers run in that pass can post further
    // events, and the second pass delivers those. Without it, the checks after settle() would read
    // state that is one step behind.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A form that carries a dialog component and one control of its own. It is made before the
// component, which leaves it first.
struct OtherHostForm {
    // Held by value. Its children, extra and any dialog given to Carry, live as long as it does.
    QWidget form;
    // A non-owning pointer, because form deletes the label. Tests compare extra->window() with
    // form to see that the form is still its own window after a dialog ran inside it.
    QLabel* extra;
    OtherHostForm()
    {
        form.setWindowTitle(QStringLiteral("Host form"));
        // Large enough for the biggest fixed dialog size checked below (447 by 299), placed at (4,
        // 4), with the extra label at y 530 still inside.
        form.resize(760, 560);
        extra = new QLabel(QStringLiteral("extra"), &form);
        extra->setGeometry(10, 530, 100, 20);
    }
    // Makes form the dialog's parent so the dialog runs hosted in it. Call it before the dialog
    // runs.
    void Carry(TFormCommonDialog* dialog)
    {
        dialog->setParent(&form);
        dialog->move(4, 4);
    }
};

} // namespace

// Sixteen distinct colours go through WriteCustomColorValues, which names them ColorA to ColorP.
// Each value is 0x010203 times (i + 1): i 0 gives 010203 for A, i 2 gives 030609 for C, and i 15
// gives 0x102030 for P. The lower-case "colorc" line is matched regardless of case and rewritten
// in the same place. Lines of other names are left alone.
TEST(HostedCustomColors, LinesRoundTrip)
{
    std::array<TColor, 16> colors;
    for (int i = 0; i < 16; ++i)
        colors[size_t(i)] = TColor(0x010203 * (i + 1));
    QStringList lines{QStringLiteral("Other=kept"), QStringLiteral("colorc=ffffff")};
    WriteCustomColorValues(lines, colors);
    EXPECT_EQ(lines.at(0), QStringLiteral("Other=kept"));
    EXPECT_EQ(lines.at(1), QStringLiteral("ColorC=030609")); // replaced where it stood
    EXPECT_TRUE(lines.contains(QStringLiteral("ColorA=010203")));
    EXPECT_TRUE(lines.contains(QStringLiteral("ColorP=102030")));
    // The two starting lines plus fifteen appended names (every letter but C, which reused its
    // line) give 17.
    EXPECT_EQ(lines.size(), 17);
    // Reading the lines back yields the same array, so for values up to ffffff writing and reading
    // undo each other.
    EXPECT_EQ(ReadCustomColorValues(lines), colors);
}

// Each case gives one line and checks the slot its name refers to. The value is hexadecimal and
// may be padded with spaces, as in " 12 ", which gives 0x12. A sign, a "$", more than six digits'
// worth of value, an empty value or a missing "=" all give white. "ColorQ", "Color", "=000000" and
// "ColorBB" are not names, so the slot checked stays white.
TEST(HostedCustomColors, DamagedLinesGiveWhite)
{
    const struct {
        const char* line;
        int index;
        TColor expected;
    } cases[] = {
        {"ColorB=00ff00", 1, 0x00FF00},  {"colorb=00FF00", 1, 0x00FF00}, // names without regard to case
        {"ColorB= 12 ", 1, 0x12},        {"", 1, clWhite},               // missing: white, never -1
        {"ColorB=", 1, clWhite},         {"ColorB=zz", 1, clWhite},
        {"ColorB=1000000", 1, clWhite}, // above ffffff
        {"ColorB=ffffffff", 1, clWhite}, {"ColorB=123456789", 1, clWhite},
        {"ColorB=-1", 1, clWhite},       {"ColorB=+12", 1, clWhite},
        {"ColorB=$12", 1, clWhite},      {"ColorB", 1, clWhite},
        {"ColorQ=000000", 1, clWhite},   {"Color=000000", 0, clWhite},
        {"=000000", 0, clWhite},         {"ColorBB=000000", 1, clWhite},
    };
    // Each case reads a single-line list, so every slot it does not name must come back white as
    // well.
    for (const auto& c : cases) {
        const std::array<TColor, 16> colors = ReadCustomColorValues({QString::fromLatin1(c.line)});
        EXPECT_EQ(colors[size_t(c.index)], c.expected) << c.line;
        // Every slot, not only the one under test, stays within 24 bits.
        for (TColor color : colors)
            EXPECT_LE(color, 0xFFFFFFu) << c.line;
    }
    // The first line of a name counts, even when the value is damaged.
    EXPECT_EQ(ReadCustomColorValues({QStringLiteral("ColorA=zz"), QStringLiteral("ColorA=000001")})[0],
              clWhite);
    // With two valid lines of the same name, the first gives the value: 000002 wins over 000001.
    EXPECT_EQ(ReadCustomColorValues({QStringLiteral("ColorA=000002"), QStringLiteral("ColorA=000001")})[0],
              2u);
}

// ColorFromEditTexts reads three decimal texts as red, green and blue, each 0 to 255, and packs
// red into the low byte. For example "1", "2", "3" gives 0x030201, and " 7 " is trimmed to 7.
// Values out of range, empty or non-numeric texts, overflowing digits and fractions make it return
// false.
TEST(HostedCustomColors, EditTextsCheckedToByteRange)
{
    const struct {
        const char *r, *g, *b;
        bool ok;
        TColor color;
    } cases[] = {
        {"255", "0", "0", true, 0x0000FF}, {"0", "128", "0", true, 0x008000},
        {"1", "2", "3", true, 0x030201},   {" 7 ", "0", "0", true, 0x000007},
        {"256", "0", "0", false, 0},       {"0", "-1", "0", false, 0},
        {"0", "0", "1000", false, 0},      {"", "0", "0", false, 0},
        {"x", "0", "0", false, 0},         {"99999999999", "0", "0", false, 0},
        {"0", "0", "2.5", false, 0},
    };
    for (const auto& c : cases) {
        // A sentinel value. The output must be written only when the call succeeds and must keep
        // 0x123456 otherwise.
        TColor color = 0x123456;
        EXPECT_EQ(ColorFromEditTexts(QString::fromLatin1(c.r), QString::fromLatin1(c.g),
                                     QString::fromLatin1(c.b), color),
                  c.ok)
            << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(color, c.ok ? c.color : 0x123456u) << c.r << " " << c.g << " " << c.b;
    }
}

// Custom colour lines A and J are valid and C is damaged. The test checks that they reach Qt's
// colour dialog in the right slots, that spin-box edits and SetColor calls during the run reach
// Color() and fire OnColorChange, and that after OK all sixteen slots are written back as lines.
TEST(HostedColorDialog, CustomColoursRoundTripAndChangesFireLive)
{
    OtherHostForm host;
    TFormColorDialog d;
    host.Carry(&d);
    d.SetColor(RGB(10, 20, 30));
    d.CustomColors = {QStringLiteral("ColorA=0000ff"), QStringLiteral("ColorJ=00ff00"),
                      QStringLiteral("ColorC=nonsense")};
    std::vector<TColor> seen;
    // The handler records Color() as seen inside the event, so the last entry shows what the event
    // reported.
    d.OnColorChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &d);
        seen.push_back(d.Color());
    };
    WhileHostedDialogRuns(&d, [&] {
        // The custom colours reached the dialog, in their places; the damaged one is white.
        EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 0, 0)); // A: column 1, row 1
        EXPECT_EQ(QColorDialog::customColor(3), QColor(0, 255, 0)); // J: column 2, row 2
        // Slot 4 is C, whose line was damaged, so it shows white.
        EXPECT_EQ(QColorDialog::customColor(4), QColor(255, 255, 255));
        // Items 706 to 708 are taken as the red, green and blue spin boxes. The values 10 and 30
        // from RGB(10, 20, 30) confirm that order.
        auto* red = qobject_cast<QSpinBox*>(d.DialogItem(706));
        auto* green = qobject_cast<QSpinBox*>(d.DialogItem(707));
        auto* blue = qobject_cast<QSpinBox*>(d.DialogItem(708));
        ASSERT_TRUE(red && green && blue);
        EXPECT_EQ(red->value(), 10);
        EXPECT_EQ(blue->value(), 30);
        // A spin-box change must reach both Color() and OnColorChange, once the posted events are
        // delivered.
        red->setValue(200);
        settle();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), RGB(200, 20, 30));
        EXPECT_EQ(d.Color(), RGB(200, 20, 30));
        // Set by code while running: the dialog follows, and so does the event.
        d.SetColor(RGB(1, 2, 3));
        settle();
        EXPECT_EQ(red->value(), 1);
        EXPECT_EQ(seen.back(), RGB(1, 2, 3));
        // A custom colour set directly in Qt during the run. After OK it must appear as ColorP.
        // RGB(0x11, 0x22, 0x33) is 0x332211 because red sits in the low byte, hence the text
        // "332211".
        QColorDialog::setCustomColor(15, QColor(0x11, 0x22, 0x33)); // P: column 8, row 2
        ClickDialogItem(&d, 1);
    });
    // Ending with OK returns true. The colour is the last one set by code, and the custom colours
    // are read back from Qt into CustomColors.
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Color(), RGB(1, 2, 3));
    const std::array<TColor, 16> back = ReadCustomColorValues(d.CustomColors);
    EXPECT_EQ(back[0], 0x0000FFu);
    EXPECT_EQ(back[9], 0x00FF00u);
    // The damaged C line came back as white, and it is now written as a proper white line.
    EXPECT_EQ(back[2], clWhite);
    EXPECT_EQ(back[15], RGB(0x11, 0x22, 0x33));
    EXPECT_TRUE(d.CustomColors.contains(QStringLiteral("ColorP=332211")));
    // The form is given back.
    EXPECT_EQ(host.extra->window(), &host.form);
}

// SetColor during the run followed by Cancel (item 2). Execute returns false, and CustomColors
// keeps its single line rather than being rewritten as sixteen.
TEST(HostedColorDialog, CancelKeepsColourAndLines)
{
    TFormColorDialog d;
    d.SetColor(clRed);
    d.CustomColors = {QStringLiteral("ColorA=0000ff")};
    WhileHostedDialogRuns(&d, [&] {
        d.SetColor(clBlue);
        ClickDialogItem(&d, 2);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.CustomColors, QStringList{QStringLiteral("ColorA=0000ff")});
}

// Needs DejaVu Sans installed and skips otherwise. The Apply button (item 1026) must call OnApply
// with the dialog as sender and the frame as window, and Font() read inside that call must already
// hold the current choice.
TEST(HostedFontDialog, ApplyFiresWithTheCurrentFont)
{
    const QString family = QStringLiteral("DejaVu Sans");
    if (!QFontDatabase::families().contains(family))
        GTEST_SKIP() << "no " << family.toStdString();
    OtherHostForm host;
    TFormFontDialog d;
    host.Carry(&d);
    TFont start;
    start.Name = QStringLiteral("Liberation Serif");
    start.SetSize(12);
    d.SetFont(start);
    d.SetSampleCaption(QStringLiteral("Sample"));
    // Counts OnFontChange calls. It is reset once the dialog is up, so changes made while opening
    // do not count.
    int changes = 0;
    std::vector<TFont> applied;
    QWidget* applyWindow = nullptr;
    d.OnFontChange = [&](QObject*) { ++changes; };
    d.OnApply = [&](QObject* sender, QWidget* window) {
        EXPECT_EQ(sender, &d);
        applied.push_back(d.Font());
        applyWindow = window;
    };
    WhileHostedDialogRuns(&d, [&] {
        // Item 1092 is the sample line edit. It must show the caption given by SetSampleCaption.
        auto* sample = qobject_cast<QLineEdit*>(d.DialogItem(1092));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->text(), QStringLiteral("Sample"));
        auto* fd = qobject_cast<QFontDialog*>(d.DialogHandle());
        ASSERT_NE(fd, nullptr);
        changes = 0;
        QFont f(family);
        f.setPointSize(20);
        f.setBold(true);
        // Setting the Qt dialog's current font must fire OnFontChange at least once and update
        // Font() by name.
        fd->setCurrentFont(f);
        settle();
        EXPECT_GE(changes, 1);
        EXPECT_EQ(d.Font().Name, family);
        ClickDialogItem(&d, 1026);
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].Name, family);
        EXPECT_EQ(applied[0].Size(), 20);
        EXPECT_TRUE(applied[0].Style & fsBold);
        // The window handed to OnApply is the dialog's frame, not the host form.
        EXPECT_EQ(applyWindow, d.FrameHandle());
        // Underline from the dialog's own box counts too.
        auto* underline = qobject_cast<QAbstractButton*>(d.DialogItem(1041));
        ASSERT_NE(underline, nullptr);
        // Ticking item 1041, the underline check box, and pressing Apply again must add
        // fsUnderline to the applied font.
        underline->click();
        ClickDialogItem(&d, 1026);
        ASSERT_EQ(applied.size(), 2u);
        EXPECT_TRUE(applied[1].Style & fsUnderline);
        ClickDialogItem(&d, 1);
    });
    // After OK the font keeps the family and size chosen, and its style combines bold from the
    // font with underline from the box.
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Font().Name, family);
    EXPECT_EQ(d.Font().Size(), 20);
    EXPECT_EQ(d.Font().Style, fsBold | fsUnderline);
}

// With effects on, a colour box sits in the dialog; the colour chosen there is the font's.
TEST(HostedFontDialog, ColourBoxWithEffects)
{
    // Runs once with fdEffects and once without. Each pass builds its own host and dialog, so
    // nothing carries over between passes.
    for (bool effects : {true, false}) {
        SCOPED_TRACE(effects);
        OtherHostForm host;
        TFormFontDialog d;
        host.Carry(&d);
        // The cast to unsigned gives both arms of the conditional the same type.
        d.Options = effects ? unsigned(fdEffects) : 0u;
        TFont start;
        start.Name = QStringLiteral("Liberation Serif");
        start.SetSize(12);
        start.Color = clNavy;
        d.SetFont(start);
        int changes = 0;
        d.OnFontChange = [&](QObject*) { ++changes; };
        WhileHostedDialogRuns(&d, [&] {
            // Item 1139 is the colour combo box, present only with effects. Its 16 entries carry
            // each TColor as a uint in their data, and the entry for clNavy must be current at the
            // start.
            auto* colors = qobject_cast<QComboBox*>(d.DialogItem(1139));
            if (!effects) {
                EXPECT_EQ(colors, nullptr);
                ClickDialogItem(&d, 1);
                return;
            }
            ASSERT_NE(colors, nullptr);
            EXPECT_TRUE(colors->isVisible());
            EXPECT_EQ(colors->count(), 16);
            EXPECT_EQ(TColor(colors->currentData().toUInt()), clNavy);
            changes = 0;
            // findData with clRed's uint value selects the red entry, as a user's choice would.
            colors->setCurrentIndex(colors->findData(QVariant::fromValue(uint(clRed))));
            settle();
            EXPECT_GE(changes, 1);
            EXPECT_EQ(d.Font().Color, clRed);
            ClickDialogItem(&d, 1);
        });
        ASSERT_TRUE(d.Execute());
        // Without effects no colour can be chosen, so the start colour clNavy comes back.
        EXPECT_EQ(d.Font().Color, effects ? clRed : clNavy);
    }
}

// The colour box's caption and names are in the interface language: German names in a German
// run, the built-in English ones without a language library.
TEST(HostedFontDialog, ColourNamesInTheInterfaceLanguage)
{
    const struct {
        bool german;
        const char* caption;
        const char* red;
        const char* navy;
        const char* custom;
    } cases[] = {
        {false, "Co&lor:", "Red", "Navy", "Custom"},
        {true, "&Farbe:", "Rot", "Marineblau", "Benutzerdefiniert"},
    };
    // The German case must load the language, and the English case must run with none loaded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.german);
        // Held in an optional so the language is loaded only for the German case and released at
        // the end of that iteration.
        std::optional<testsupport::GermanLanguage> german;
        if (c.german) {
            german.emplace();
            ASSERT_TRUE(german->Loaded());
        }
        OtherHostForm host;
        TFormFontDialog d;
        host.Carry(&d);
        d.Options = fdEffects;
        TFont start;
        // RGB(1, 2, 3) matches none of the 16 entries, so the combo box must show its custom item.
        // That item's text is checked in each language.
        start.Color = RGB(1, 2, 3); // a colour of no entry
        d.SetFont(start);
        WhileHostedDialogRuns(&d, [&] {
            auto* colors = qobject_cast<QComboBox*>(d.DialogItem(1139));
            ASSERT_NE(colors, nullptr);
            EXPECT_EQ(colors->itemText(colors->findData(QVariant::fromValue(uint(clRed)))),
                      QString::fromUtf8(c.red));
            EXPECT_EQ(colors->itemText(colors->findData(QVariant::fromValue(uint(clNavy)))),
                      QString::fromUtf8(c.navy));
            EXPECT_EQ(colors->currentText(), QString::fromUtf8(c.custom));
            QStringList captions;
            // The caption is found as the label whose buddy is the combo box. Exactly one such
            // label must exist, with the mnemonic in place.
            for (const QLabel* label : colors->parentWidget()->findChildren<QLabel*>())
                if (label->buddy() == colors)
                    captions << label->text();
            EXPECT_EQ(captions, QStringList{QString::fromUtf8(c.caption)});
            ClickDialogItem(&d, 2);
        });
        EXPECT_FALSE(d.Execute());
    }
}

// With fdLimitSize, only the sizes from MinFontSize to MaxFontSize are offered and accepted;
// limits the wrong way round limit nothing.
TEST(HostedFontDialog, SizeLimits)
{
    // Worked cases: with limits 10 to 20, choosing 36 comes back as 20 and choosing 9 as 10, while
    // 14 passes unchanged. A start size of 8, below the limit, must be raised to at least 10 when
    // the dialog opens.
    const struct {
        int min, max;
        unsigned options;
        int start, chosen, result;
    } cases[] = {
        {10, 20, fdEffects | fdLimitSize, 12, 36, 20},
        {10, 20, fdEffects | fdLimitSize, 8, 9, 10},
        {10, 20, fdEffects | fdLimitSize, 12, 14, 14},
        {20, 10, fdEffects | fdLimitSize, 12, 36, 36}, // min above max: no limit
        {10, 20, fdEffects, 12, 36, 36},               // no fdLimitSize: no limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.min << ".." << c.max << " options " << c.options << " chose " << c.chosen);
        OtherHostForm host;
        TFormFontDialog d;
        host.Carry(&d);
        d.Options = c.options;
        d.MinFontSize = c.min;
        d.MaxFontSize = c.max;
        TFont start;
        start.Name = QStringLiteral("Liberation Serif");
        start.SetSize(c.start);
        d.SetFont(start);
        WhileHostedDialogRuns(&d, [&] {
            auto* fd = qobject_cast<QFontDialog*>(d.DialogHandle());
            ASSERT_NE(fd, nullptr);
            // Limits apply only with fdLimitSize and only when min does not exceed max.
            const bool limited = (c.options & fdLimitSize) && c.min <= c.max;
            if (limited) {
                EXPECT_GE(fd->currentFont().pointSize(), c.min);
            }
            // The size list shows only sizes in range.
            int offered = 0, outside = 0;
            // Walks every list view in the Qt font dialog. A row counts as an offered size when it
            // is visible and its text parses as an integer.
            for (QListView* list : fd->findChildren<QListView*>()) {
                for (int r = 0; r < list->model()->rowCount(); ++r) {
                    bool number = false;
                    const int size = list->model()->index(r, 0).data().toString().toInt(&number);
                    if (!number || list->isRowHidden(r))
                        continue;
                    ++offered;
                    if (size < c.min || size > c.max)
                        ++outside;
                }
            }
            EXPECT_GT(offered, 0);
            if (limited)
                EXPECT_EQ(outside, 0);
            else
                EXPECT_GT(outside, 0);
            QFont f = fd->currentFont();
            f.setPointSize(c.chosen);
            fd->setCurrentFont(f);
            settle();
            ClickDialogItem(&d, 1);
        });
        ASSERT_TRUE(d.Execute());
        EXPECT_EQ(d.Font().Size(), c.result);
    }
}

namespace {

// Every font family the machine has, by the names fontconfig gives each font (a font may carry
// several: "DejaVu Sans" and "DejaVu Sans Condensed").
QStringList InstalledFamilies()
{
    // Runs fc-list with a format that prints the family names of each font, comma-separated when a
    // font has several. If the process fails to finish within 30 seconds or exits non-zero, the
    // result is empty, and the caller then asserts on that.
    QProcess fcList;
    fcList.start(QStringLiteral("fc-list"), {QStringLiteral("--format=%{family}\\n")});
    if (!fcList.waitForFinished(30000) || fcList.exitCode() != 0)
        return {};
    QStringList families;
    // Splits into lines and then at commas, trims each name, drops empty names and duplicates, and
    // sorts the result.
    for (const QString& line : QString::fromUtf8(fcList.readAllStandardOutput()).split(QLatin1Char('\n')))
        for (const QString& name : line.split(QLatin1Char(',')))
            if (!name.trimmed().isEmpty() && !families.contains(name.trimmed()))
                families << name.trimmed();
    families.sort();
    return families;
}

// A family as the font database lists it, without the foundry it adds where several make it.
QString WithoutFoundry(const QString& family)
{
    // Strips a trailing " [...]" from the name: "Foo [Bar]" becomes "Foo". The expression is
    // static, so it is built only once.
    static const QRegularExpression foundry(QStringLiteral(" \\[[^\\]]*\\]$"));
    return QString(family).remove(foundry);
}

} // namespace

// OK on a font left as it came gives that font back, for every family the machine has: the
// name as it went (no foundry added, not another family), its slant and weight, its size.
TEST(HostedFontDialog, AnUntouchedFontComesBackAsItWent)
{
    // For every family fontconfig reports, in each of the four bold and italic combinations, OK on
    // an untouched dialog must return exactly the Name, Style and size 12 that went in.
    const QStringList families = InstalledFamilies();
    ASSERT_FALSE(families.isEmpty()) << "fc-list lists no font";
    const QStringList listedFamilies = QFontDatabase::families();
    for (const QString& family : families) {
        for (const TFontStyles style :
             {TFontStyles(0), TFontStyles(fsBold), TFontStyles(fsItalic), TFontStyles(fsBold | fsItalic)}) {
            SCOPED_TRACE(family.toStdString() + " " + std::to_string(style));
            TFormFontDialog d;
            TFont start;
            start.Name = family;
            start.SetSize(12);
            start.Style = style;
            d.SetFont(start);
            WhileHostedDialogRuns(&d, [&] {
                // The dialog shows the family where the machine lists it, also when it is listed
                // only under its foundries' names.
                auto* fd = qobject_cast<QFontDialog*>(d.DialogHandle());
                ASSERT_NE(fd, nullptr);
                // A family that QFontDatabase does not list, even under a foundry suffix, is not
                // checked for what the dialog shows, only for the round trip through Execute.
                const bool listed =
                    std::any_of(listedFamilies.begin(), listedFamilies.end(),
                                [&](const QString& f) { return WithoutFoundry(f) == family; });
                if (listed) {
                    EXPECT_EQ(WithoutFoundry(fd->currentFont().family()), family);
                }
                ClickDialogItem(&d, 1);
            });
            ASSERT_TRUE(d.Execute());
            EXPECT_EQ(d.Font().Name, start.Name);
            EXPECT_EQ(d.Font().Style, style);
            EXPECT_EQ(d.Font().Size(), 12);
        }
    }
}

// A face the user chooses comes back bold when its style is (demibold and heavier: a "Roman" or
// "Medium" face is not), slanted when it is, and by a name that shows the same family again.
TEST(HostedFontDialog, AChosenFaceComesBackByItsStyleAndShowsAgain)
{
    // A case-insensitive substring test over a list of words. For example "SemiBold Italic"
    // contains both "bold" and "italic", and "Demi" matches the demi-bold names. "Medium" contains
    // none of the bold words.
    const auto has = [](const QString& style, std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) {
            return style.contains(QLatin1String(w), Qt::CaseInsensitive);
        });
    };
    int faces = 0;
    for (const QString& family : QFontDatabase::families()) {
        // Private system families are skipped and not counted as faces.
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        for (const QString& style : QFontDatabase::styles(family)) {
            SCOPED_TRACE(family.toStdString() + " / " + style.toStdString());
            ++faces;
            TFormFontDialog d;
            WhileHostedDialogRuns(&d, [&] {
                auto* fd = qobject_cast<QFontDialog*>(d.DialogHandle());
                ASSERT_NE(fd, nullptr);
                // The face is chosen by family and style name at size 14, then OK is clicked.
                fd->setCurrentFont(QFontDatabase::font(family, style, 14));
                ClickDialogItem(&d, 1);
            });
            ASSERT_TRUE(d.Execute());
            const TFont chosen = d.Font();
            // Bold and italic in the result must follow the style name's words as tested by has().
            EXPECT_EQ(bool(chosen.Style & fsBold), has(style, {"bold", "demi", "black", "heavy"}));
            EXPECT_EQ(bool(chosen.Style & fsItalic), has(style, {"italic", "oblique"}));
            EXPECT_EQ(chosen.Size(), 14);
            // Given to the dialog again, it shows that family and comes back the same.
            TFormFontDialog again;
            again.SetFont(chosen);
            WhileHostedDialogRuns(&again, [&] {
                auto* fd = qobject_cast<QFontDialog*>(again.DialogHandle());
                ASSERT_NE(fd, nullptr);
                EXPECT_EQ(fd->currentFont().family(), family);
                ClickDialogItem(&again, 1);
            });
            ASSERT_TRUE(again.Execute());
            EXPECT_EQ(again.Font().Name, chosen.Name);
            EXPECT_EQ(again.Font().Style, chosen.Style);
        }
    }
    EXPECT_GT(faces, 0);
}

// Every face the style list offers, picked by the user, comes back as that face: given to the
// dialog again it shows the same family and style. A face the font's name, bold and italic
// cannot name again (a condensed or light one under its family's name) is not offered there; a
// condensed face is offered under its own family.
TEST(HostedFontDialog, EveryFaceOfferedComesBackAsThatFace)
{
    // Collects the texts of the visible rows only, which is what a user could choose from.
    const auto rows = [](QListView* view) {
        QStringList shown;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (!view->isRowHidden(r))
                shown << view->model()->index(r, 0).data().toString();
        return shown;
    };
    // Makes each row whose text matches the current row. If several rows match, the last one stays
    // current.
    const auto pick = [](QListView* view, const QString& text) {
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, 0).data().toString() == text)
                view->setCurrentIndex(view->model()->index(r, 0));
    };
    QStringList families;
    {
        TFormFontDialog d;
        WhileHostedDialogRuns(&d, [&] {
            families = rows(d.DialogHandle()->findChild<QListView*>(QStringLiteral("familyList")));
            ClickDialogItem(&d, 2);
        });
        d.Execute();
    }
    ASSERT_FALSE(families.isEmpty());
    int faces = 0;
    bool condensedOffered = false;
    for (const QString& family : families) {
        QStringList styles;
        {
            TFormFontDialog d;
            WhileHostedDialogRuns(&d, [&] {
                QWidget* fd = d.DialogHandle();
                pick(fd->findChild<QListView*>(QStringLiteral("familyList")), family);
                styles = rows(fd->findChild<QListView*>(QStringLiteral("styleList")));
                ClickDialogItem(&d, 2);
            });
            d.Execute();
        }
        EXPECT_FALSE(styles.isEmpty()) << family.toStdString();
        for (const QString& style : styles) {
            SCOPED_TRACE(family.toStdString() + " / " + style.toStdString());
            ++faces;
            // Records whether any family with "Condensed" in its name was offered. This is only
            // checked at the end when DejaVu Sans Condensed is installed.
            condensedOffered = condensedOffered || family.contains(QLatin1String("Condensed"));
            TFormFontDialog d;
            WhileHostedDialogRuns(&d, [&] {
                QWidget* fd = d.DialogHandle();
                pick(fd->findChild<QListView*>(QStringLiteral("familyList")), family);
                pick(fd->findChild<QListView*>(QStringLiteral("styleList")), style);
                ClickDialogItem(&d, 1);
            });
            ASSERT_TRUE(d.Execute());
            // A fresh dialog given the chosen font must show the picked family and style as its
            // current rows.
            TFormFontDialog again;
            again.SetFont(d.Font());
            WhileHostedDialogRuns(&again, [&] {
                QWidget* fd = again.DialogHandle();
                const QModelIndex shownFamily =
                    fd->findChild<QListView*>(QStringLiteral("familyList"))->currentIndex();
                const QModelIndex shownStyle =
                    fd->findChild<QListView*>(QStringLiteral("styleList"))->currentIndex();
                EXPECT_EQ(shownFamily.data().toString(), family);
                EXPECT_EQ(shownStyle.data().toString(), style);
                ClickDialogItem(&again, 2);
            });
            again.Execute();
        }
    }
    EXPECT_GT(faces, 0);
    if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Condensed"))) {
        EXPECT_TRUE(condensedOffered);
    }
}

// Device and the options narrow the face list as they say; a face that is not installed shows
// in no case.
TEST(HostedFontDialog, DeviceAndOptionsNarrowTheFaces)
{
    // A face in a case's shown list is required only when it is installed, since machines differ.
    // The hidden list is checked regardless.
    const auto installed = [](const char* family) {
        return QFontDatabase::hasFamily(QString::fromLatin1(family));
    };
    const struct {
        TFontDialogDevice device;
        unsigned options;
        std::function<bool(const QString&)> every; // holds for every face listed
        // shown lists faces that must be listed when installed. hidden lists faces that must never
        // be listed.
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {fdScreen, 0, nullptr, {"DejaVu Sans", "DejaVu Sans Mono", "Standard Symbols PS", "C059"}, {}},
        {fdScreen,
         fdFixedPitchOnly,
         [](const QString& f) { return QFontDatabase::isFixedPitch(f); },
         {"DejaVu Sans Mono", "Liberation Mono"},
         {"DejaVu Sans", "Liberation Serif"}},
        {fdScreen, fdTrueTypeOnly, nullptr, {"DejaVu Sans", "Liberation Serif"}, {"C059", "Nimbus Roman"}},
        {fdScreen,
         fdAnsiOnly,
         [](const QString& f) { return !QFontDatabase::writingSystems(f).contains(QFontDatabase::Symbol); },
         {"DejaVu Sans"},
         {"Standard Symbols PS", "D050000L"}},
        {fdScreen,
         fdScalableOnly,
         [](const QString& f) { return QFontDatabase::isSmoothlyScalable(f); },
         {"DejaVu Sans"},
         {}},
        {fdPrinter,
         0,
         [](const QString& f) { return QFontDatabase::isSmoothlyScalable(f); },
         {"DejaVu Sans"},
         {}},
        {fdBoth,
         fdWysiwyg,
         [](const QString& f) { return QFontDatabase::isSmoothlyScalable(f); },
         {"DejaVu Sans"},
         {}},
    };
    // Each case opens a dialog with its device and options, collects the visible rows of item
    // 1136, the face list, and cancels.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.device) + " " + std::to_string(c.options));
        TFormFontDialog d;
        d.Device = c.device;
        d.Options = c.options;
        TFont start;
        // The start face is a fixed-pitch one, so the fixed-pitch case starts on a face it keeps.
        start.Name = QStringLiteral("DejaVu Sans Mono");
        d.SetFont(start);
        QStringList listed;
        WhileHostedDialogRuns(&d, [&] {
            auto* list = qobject_cast<QListView*>(d.DialogItem(1136));
            ASSERT_NE(list, nullptr);
            for (int r = 0; r < list->model()->rowCount(); ++r)
                if (!list->isRowHidden(r))
                    listed << list->model()->index(r, 0).data().toString();
            ClickDialogItem(&d, 2);
        });
        d.Execute();
        ASSERT_FALSE(listed.isEmpty());
        // Faces come as "Family" or "Family [foundry]".
        const auto lists = [&](const char* family) {
            const QString f = QString::fromLatin1(family);
            return std::any_of(listed.begin(), listed.end(), [&](const QString& l) {
                return l == f || l.startsWith(f + QLatin1String(" ["));
            });
        };
        for (const char* family : c.shown) {
            if (installed(family)) {
                EXPECT_TRUE(lists(family)) << family;
            }
        }
        for (const char* family : c.hidden)
            EXPECT_FALSE(lists(family)) << family;
        if (c.every) {
            for (const QString& family : listed)
                EXPECT_TRUE(c.every(family.section(QLatin1String(" ["), 0, 0))) << family.toStdString();
        }
    }
}

// fdNoFaceSel, fdNoStyleSel and fdNoSizeSel start those lists without a choice: a part left
// so keeps the font's own (a text of several faces keeps each). fdForceFontExist refuses a face
// that is not installed until one is chosen.
TEST(HostedFontDialog, UnchosenPartsKeepTheFontsOwnAndAMissingFaceIsRefused)
{
    // Needs DejaVu Sans, the face chosen after the refusal, and skips otherwise.
    if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
        GTEST_SKIP() << "no DejaVu Sans";
    // Captures the message texts shown during the test, so the refusal's message can be checked.
    testsupport::MessageRecorder recorder;
    TFormFontDialog d;
    d.Options = fdNoFaceSel | fdNoStyleSel | fdNoSizeSel | fdForceFontExist;
    TFont start;
    // A face name that no installed family carries, so fdForceFontExist has something to refuse.
    start.Name = QStringLiteral("No Such Face");
    start.SetSize(13);
    start.Style = fsBold;
    d.SetFont(start);
    bool stayed = false;
    WhileHostedDialogRuns(&d, [&] {
        // Items 1136, 1137 and 1138 are the face, style and size lists. With the three "no
        // selection" options, none has a current row.
        for (int id : {1136, 1137, 1138}) {
            auto* list = qobject_cast<QListView*>(d.DialogItem(id));
            ASSERT_NE(list, nullptr) << id;
            EXPECT_FALSE(list->currentIndex().isValid()) << id;
        }
        // OK with a face that does not exist must not close the dialog. stayed records that the
        // frame was still visible afterwards.
        ClickDialogItem(&d, 1);
        stayed = d.FrameHandle()->isVisible();
        auto* faces = qobject_cast<QListView*>(d.DialogItem(1136));
        // Finds the exact "DejaVu Sans" row, taking the first match only, and makes it current as
        // the user's choice.
        const QModelIndexList found = faces->model()->match(
            faces->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("DejaVu Sans"), 1, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        faces->setCurrentIndex(found.first());
        settle();
        // Choosing a face chooses its style too; the size stays unchosen.
        EXPECT_FALSE(qobject_cast<QListView*>(d.DialogItem(1138))->currentIndex().isValid());
        ClickDialogItem(&d, 1);
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_TRUE(stayed);
    // Exactly one message, the font-not-found text, came from the refused OK.
    EXPECT_EQ(recorder.texts, QStringList{ControlString(FontNotFoundString)});
    EXPECT_EQ(d.Font().Name, QStringLiteral("DejaVu Sans"));
    // The size list was never chosen, so the font's own size 13 survives.
    EXPECT_EQ(d.Font().Size(), 13);

    // Without the check, an untouched dialog gives the font back whole, face and all.
    recorder.texts.clear();
    // The same start font without fdForceFontExist: no message is shown, and even the missing face
    // name comes back unchanged.
    d.Options = fdNoFaceSel | fdNoStyleSel | fdNoSizeSel;
    d.SetFont(start);
    WhileHostedDialogRuns(&d, [&] { ClickDialogItem(&d, 1); });
    ASSERT_TRUE(d.Execute());
    EXPECT_TRUE(recorder.texts.isEmpty());
    EXPECT_EQ(d.Font().Name, start.Name);
    EXPECT_EQ(d.Font().Style, fsBold);
    EXPECT_EQ(d.Font().Size(), 13);
}

// The font and colour dialogs show Help only when asked to, and it calls OnHelp.
TEST(HostedFontDialog, HelpButtonOnlyWithShowHelp)
{
    // Each entry builds its dialog behind the common base pointer, so one loop can drive both
    // kinds.
    const struct {
        const char* what;
        std::function<std::unique_ptr<TFormCommonDialog>(bool help)> make;
    } dialogs[] = {
        {"font",
         [](bool help) {
             auto d = std::make_unique<TFormFontDialog>();
             // Effects are switched on for the font dialog, and the help option is added only when
             // asked.
             d->Options = fdEffects | (help ? unsigned(fdShowHelp) : 0u);
             return std::unique_ptr<TFormCommonDialog>(std::move(d));
         }},
        {"colour",
         [](bool help) {
             auto d = std::make_unique<TFormColorDialog>();
             d->Options = help ? unsigned(cdShowHelp) : 0u;
             return std::unique_ptr<TFormCommonDialog>(std::move(d));
         }},
    };
    for (const auto& dialog : dialogs)
        for (bool help : {false, true}) {
            SCOPED_TRACE(std::string(dialog.what) + (help ? " with help" : ""));
            const std::unique_ptr<TFormCommonDialog> d = dialog.make(help);
            int helped = 0;
            d->OnHelp = [&](QObject*) { ++helped; };
            WhileHostedDialogRuns(d.get(), [&] {
                // Item 1038 is Help. Without the option it is either missing or hidden.
                QWidget* button = d->DialogItem(1038);
                EXPECT_EQ(button != nullptr && button->isVisible(), help);
                if (button)
                    ClickDialogItem(d.get(), 1038);
                ClickDialogItem(d.get(), 2);
            });
            d->Execute();
            // Clicking Help once must call OnHelp once, and without the option OnHelp is never
            // called.
            EXPECT_EQ(helped, help ? 1 : 0);
        }
}

// OnPaintPage gets each part of the sample page with its rectangle, the page first; what it
// paints shows, and a part it answers for is left to it.
TEST(HostedPageSetup, PaintPageHookPaintsTheSample)
{
    // A printer is installed: the dialog has nothing to warn of.
    testsupport::PdfPrinterOnly printer;
    OtherHostForm host;
    TFormPageSetupDialog d;
    host.Carry(&d);
    d.Measurements = pmMillimeters;
    // Sizes are held in hundredths of a millimetre here: 21000 by 29700 is an A4 sheet of 210 by
    // 297 mm, and the margins of 2000 are 20 mm each.
    d.PaperSize = QSize(21000, 29700);
    d.Margins = {2000, 2000, 2000, 2000};
    QList<TPageSetupPaintPart> parts;
    TRect page, margin;
    // The hook records every part it is called for. It paints the margin rectangle red and returns
    // true to keep the dialog from painting it. For any other part it returns false, leaving it to
    // the dialog.
    d.OnPaintPage = [&](QObject* sender, TCanvas* canvas, const TRect& r, TPageSetupPaintPart part) {
        EXPECT_EQ(sender, &d);
        parts << part;
        if (part == ppFullPage)
            page = r;
        if (part == ppMarginRect) {
            margin = r;
            canvas->Brush.Color = clRed;
            canvas->FillRect(r);
            return true;
        }
        return false;
    };
    WhileHostedDialogRuns(&d, [&] {
        auto* sample = d.DialogHandle()->findChild<QWidget*>(QStringLiteral("pageSample"));
        ASSERT_NE(sample, nullptr);
        // Grabbing the sample makes it paint, and that paint is what calls the hook.
        const QImage shot = sample->grab().toImage();
        EXPECT_EQ(parts.mid(0, 4),
                  (QList<TPageSetupPaintPart>{ppFullPage, ppMinMarginRect, ppMarginRect, ppGreekText}));
        // An A4 page in its proportions, the margins inside it.
        ASSERT_GT(page.Width(), 0);
        // The page rectangle must keep A4's proportions, 297 / 210 ≈ 1.414, within 0.03.
        EXPECT_NEAR(double(page.Height()) / page.Width(), 297.0 / 210.0, 0.03);
        EXPECT_GT(margin.Left, page.Left);
        EXPECT_LT(margin.Right, page.Right);
        const QPoint middle((margin.Left + margin.Right) / 2, (margin.Top + margin.Bottom) / 2);
        // The middle of the margin rectangle shows the hook's red, so what the hook paints is not
        // painted over.
        EXPECT_EQ(QRgbToColor(shot.pixel(middle)), clRed);
        // The page itself is the dialog's: white between its edge and the margins.
        EXPECT_EQ(QRgbToColor(shot.pixel(page.Left + 2, page.Top + 2)), clWhite);
        // Changing a margin paints the sample again.
        parts.clear();
        // Item 1155 is the left margin, set to 40 mm. The next grab must call the hook again.
        qobject_cast<QDoubleSpinBox*>(d.DialogItem(1155))->setValue(40.0);
        sample->grab();
        EXPECT_FALSE(parts.isEmpty());
        ClickDialogItem(&d, 2);
    });
    d.Execute();
}

TEST(HostedPageSetup, MarginsRoundTripInInchesAndMillimetres)
{
    // A printer is installed: the dialog has nothing to warn of.
    testsupport::PdfPrinterOnly printer;
    // shownLeft is the left margin's text. Inches show three decimals (1000 gives "1.000", 1234
    // gives "1.234") and millimetres two (2540 gives "25.40", 1 gives "0.01"). Margins, paper and
    // units must all come back exactly after OK.
    const struct {
        TPageMeasureUnits units;
        TPageMargins margins;
        QSize paper;
        const char* shownLeft;
    } cases[] = {
        {pmInches, {1000, 500, 750, 1250}, QSize(8500, 11000), "1.000"},         // Letter
        {pmInches, {1234, 1, 999, 0}, QSize(11000, 8500), "1.234"},              // Letter, landscape
        {pmMillimeters, {2540, 1000, 1505, 2000}, QSize(21000, 29700), "25.40"}, // A4
        {pmMillimeters, {1, 2, 3, 4}, QSize(12345, 23456), "0.01"},              // no listed paper
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownLeft);
        OtherHostForm host;
        TFormPageSetupDialog d;
        host.Carry(&d);
        d.Measurements = c.units;
        d.Margins = c.margins;
        d.PaperSize = c.paper;
        WhileHostedDialogRuns(&d, [&] {
            auto* left = qobject_cast<QDoubleSpinBox*>(d.DialogItem(1155));
            ASSERT_NE(left, nullptr);
            EXPECT_EQ(left->text(), QString::fromLatin1(c.shownLeft));
            ClickDialogItem(&d, 1);
        });
        ASSERT_TRUE(d.Execute());
        EXPECT_EQ(d.Margins, c.margins);
        EXPECT_EQ(d.PaperSize, c.paper);
        EXPECT_EQ(d.Measurements, c.units);
    }
}

// A first run edits margins and orientation and ends with OK, a second run edits and cancels. The
// values from the first run must survive the second.
TEST(HostedPageSetup, EditedMarginsAndCancel)
{
    // A printer is installed: the dialog has nothing to warn of.
    testsupport::PdfPrinterOnly printer;
    TFormPageSetupDialog d;
    d.Measurements = pmMillimeters;
    d.PaperSize = QSize(21000, 29700);
    d.Margins = {1000, 1000, 1000, 1000};
    WhileHostedDialogRuns(&d, [&] {
        // 12.5 mm is stored as 1250 in Margins' second field.
        qobject_cast<QDoubleSpinBox*>(d.DialogItem(1156))->setValue(12.5);
        // Item 1057 is Landscape. After OK the paper's sides are swapped, 21000 by 29700 becoming
        // 29700 by 21000.
        qobject_cast<QRadioButton*>(d.DialogItem(1057))->setChecked(true);
        // A margin never passes the paper.
        auto* right = qobject_cast<QDoubleSpinBox*>(d.DialogItem(1157));
        right->setValue(100000);
        // A value of 100000 mm is cut to 297.0, the paper's 297 mm side.
        EXPECT_EQ(right->value(), 297.0);
        right->setValue(20);
        ClickDialogItem(&d, 1);
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Margins, (TPageMargins{1000, 1250, 2000, 1000}));
    EXPECT_EQ(d.PaperSize, QSize(29700, 21000));

    // The left margin changed to 50 mm, but the run is cancelled, so Margins keeps the values from
    // the first run.
    WhileHostedDialogRuns(&d, [&] {
        qobject_cast<QDoubleSpinBox*>(d.DialogItem(1155))->setValue(50);
        ClickDialogItem(&d, 2);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.Margins, (TPageMargins{1000, 1250, 2000, 1000}));
}

// The dialog's own captions, which Qt has no translation for, come in the interface language,
// each whole in its place; the margins' unit is named in it too.
TEST(HostedPageSetup, CaptionsSpeakTheInterfaceLanguageAndFit)
{
    // A printer is installed: the dialog has nothing to warn of.
    testsupport::PdfPrinterOnly printer;
    // German stays loaded for the whole test, so both cases see it.
    const testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    const struct {
        TPageMeasureUnits units;
        const char* margins;
    } cases[] = {{pmMillimeters, "Ränder (Millimeter)"}, {pmInches, "Ränder (Zoll)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margins);
        OtherHostForm host;
        TFormPageSetupDialog d;
        host.Carry(&d);
        d.Measurements = c.units;
        // A paper no list holds shows as the custom size.
        d.PaperSize = QSize(12345, 23456);
        bool ran = false;
        WhileHostedDialogRuns(&d, [&] {
            ran = true;
            QWidget* panel = d.DialogHandle();
            ASSERT_NE(panel, nullptr);
            QStringList titles, labels;
            for (const QGroupBox* g : panel->findChildren<QGroupBox*>())
                titles << g->title();
            for (const QLabel* l : panel->findChildren<QLabel*>())
                labels << l->text();
            // The group titles and all labels are checked as complete lists in order, so an extra
            // or missing caption also fails.
            EXPECT_EQ(titles, (QStringList{QStringLiteral("Papier"), QStringLiteral("Ausrichtung"),
                                           QString::fromUtf8(c.margins)}));
            EXPECT_EQ(labels, (QStringList{QString::fromUtf8("&Größe:"), QStringLiteral("&Links:"),
                                           QStringLiteral("&Rechts:"), QStringLiteral("O&ben:"),
                                           QStringLiteral("&Unten:")}));
            // Items 1056 and 1057, the orientation buttons, carry German captions with their
            // mnemonics.
            EXPECT_EQ(qobject_cast<QRadioButton*>(d.DialogItem(1056))->text(), QStringLiteral("Hoch&format"));
            EXPECT_EQ(qobject_cast<QRadioButton*>(d.DialogItem(1057))->text(), QStringLiteral("&Querformat"));
            EXPECT_EQ(qobject_cast<QComboBox*>(d.DialogItem(1137))->currentText(),
                      QStringLiteral("Benutzerdefiniert"));
            // Layout checks from the test support, run on the host form and on the dialog in
            // German, whose captions are longer.
            testsupport::ExpectTextsFit(&host.form);
            testsupport::ExpectChildrenInside(&d);
            ClickDialogItem(&d, 2);
        });
        EXPECT_FALSE(d.Execute());
        // ran proves the body was reached. Without it, a run that never started would pass with no
        // check made.
        EXPECT_TRUE(ran);
    }
}

// The Printer button opens the printer-setup dialog unless OnPrinter says no; what is chosen
// there becomes the printer object's only when the page setup ends with OK. Help and the
// warning when no printer is installed follow the options.
TEST(HostedPageSetup, PrinterButtonHelpAndTheNoPrinterWarning)
{
    // Records message texts across both halves of the test: with a printer, and with none
    // installed.
    testsupport::MessageRecorder recorder;
    {
        // This scope has the PDF printer installed. The block below it runs with no printer at
        // all.
        testsupport::PdfPrinterOnly pdf;
        const struct {
            bool allow, pageSetupOk;
        } cases[] = {{true, false}, {false, true}, {true, true}};
        for (const auto& c : cases) {
            const bool allow = c.allow, pageSetupOk = c.pageSetupOk;
            SCOPED_TRACE(std::to_string(allow) + std::to_string(pageSetupOk));
            // Starts from a printer name that a change can be detected against.
            Printer()->SetPrinter(QStringLiteral("Elsewhere"));
            TFormPageSetupDialog d;
            int asked = 0, helped = 0;
            d.OnPrinter = [&](QObject*) {
                ++asked;
                return allow;
            };
            d.OnHelp = [&](QObject*) { ++helped; };
            QString nestedTitle;
            WhileHostedDialogRuns(&d, [&] {
                ClickDialogItem(&d, 1038);
                // The printer-setup dialog runs over the page setup: answered once it shows.
                QTimer::singleShot(0, [&] {
                    auto* nested = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    // When OnPrinter refused, no second dialog opened, so the active modal widget
                    // is the page setup itself or none, and nothing is answered.
                    if (!nested || nested == d.FrameHandle())
                        return;
                    nestedTitle = nested->windowTitle();
                    auto* box = nested->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                    ASSERT_NE(box, nullptr);
                    box->button(QDialogButtonBox::Ok)->click();
                });
                ClickDialogItem(&d, 1026);
                // Nothing changes before the page setup's own OK.
                EXPECT_EQ(Printer()->Device(), QStringLiteral("Elsewhere"));
                // The case's choice decides whether the printer picked in the nested dialog is
                // kept.
                ClickDialogItem(&d, pageSetupOk ? 1 : 2);
            });
            EXPECT_EQ(d.Execute(), pageSetupOk);
            EXPECT_EQ(asked, 1);
            // Help (item 1038) is clicked once per case, and OnHelp must count exactly one call.
            EXPECT_EQ(helped, 1);
            EXPECT_EQ(nestedTitle, allow ? QStringLiteral("Print Setup") : QString());
            // Only an allowed printer dialog followed by the page setup's OK changes the current
            // printer, here to the PDF printer.
            EXPECT_EQ(Printer()->Device(),
                      allow && pageSetupOk ? TPrinter::PdfPrinterName() : QStringLiteral("Elsewhere"));
        }
        // With a printer installed, none of the cases showed a message.
        EXPECT_TRUE(recorder.texts.isEmpty());
        TFormPageSetupDialog d;
        // With poDisablePrinter, the Printer button is disabled and Help is not shown.
        d.Options = poDisablePrinter;
        WhileHostedDialogRuns(&d, [&] {
            EXPECT_FALSE(d.DialogItem(1026)->isEnabled());
            EXPECT_FALSE(d.DialogItem(1038)->isVisible());
            ClickDialogItem(&d, 2);
        });
        d.Execute();
    }
    // From here on no printer queue is available, as the assertion that follows requires.
    testsupport::NoScheduler noQueues;
    ASSERT_TRUE(Printer()->Printers().isEmpty());
    for (bool warn : {true, false}) {
        recorder.texts.clear();
        TFormPageSetupDialog d;
        // Without poNoWarning, opening the page setup with no printer shows exactly one message,
        // the no-printer text. With it, no message is shown.
        d.Options = warn ? 0u : unsigned(poNoWarning);
        WhileHostedDialogRuns(&d, [&] { ClickDialogItem(&d, 2); });
        d.Execute();
        EXPECT_EQ(recorder.texts,
                  warn ? QStringList{ControlString(NoPrinterInstalledString)} : QStringList());
    }
    // Clears the printer choice so later tests do not inherit it.
    Printer()->SetPrinter(QString());
}

TEST(HostedPageSetup, UnitConversions)
{
    // Inches are held in thousandths and millimetres in hundredths: 1000 is 1.0 inch and 2540 is
    // 25.4 mm. 0.0005 inch is half a thousandth and rounds up to 1. One inch, 1000, converts to
    // 2540 hundredths of a millimetre and back, and converting to the same unit changes nothing.
    EXPECT_EQ(MeasureToDisplay(1000, pmInches), 1.0);
    EXPECT_EQ(MeasureToDisplay(2540, pmMillimeters), 25.4);
    EXPECT_EQ(DisplayToMeasure(0.0005, pmInches), 1);
    EXPECT_EQ(ConvertMeasure(1000, pmInches, pmMillimeters), 2540);
    EXPECT_EQ(ConvertMeasure(2540, pmMillimeters, pmInches), 1000);
    EXPECT_EQ(ConvertMeasure(777, pmInches, pmInches), 777);
}

TEST(HostedPrinterSetup, OkChoosesThePrinter)
{
    // A fresh folder for the PDF output. Once SetPdfFile is called, the PDF printer must appear in
    // Printers().
    const QString pdf = testsupport::freshDir(QStringLiteral("printer-setup")) + QStringLiteral("/out.pdf");
    Printer()->SetPdfFile(pdf);
    const int pdfIndex = int(Printer()->Printers().indexOf(TPrinter::PdfPrinterName()));
    ASSERT_GE(pdfIndex, 0);
    TFormPrinterSetupDialog d;
    WhileHostedDialogRuns(&d, [&] {
        auto* name = qobject_cast<QComboBox*>(d.DialogItem(1139));
        ASSERT_NE(name, nullptr);
        // The name combo box, item 1139, lists the printers in the order of Printers(), so the
        // same index selects the PDF printer.
        name->setCurrentIndex(pdfIndex);
        auto* where = qobject_cast<QLabel*>(d.DialogItem(1097));
        ASSERT_NE(where, nullptr);
        // Item 1097 must show the chosen printer's location as Printer() reports it.
        EXPECT_EQ(where->text(), Printer()->Location(TPrinter::PdfPrinterName()));
        ClickDialogItem(&d, 1);
    });
    EXPECT_TRUE(d.Execute());
    // OK makes the chosen printer the current one.
    EXPECT_EQ(Printer()->PrinterIndex(), pdfIndex);
    // Clears the PDF file so later tests start without it.
    Printer()->SetPdfFile(QString());
}

TEST(HostedPrinterSetup, TitledAndLaidOutAsThePrinterSetupDialog)
{
    const QString pdf =
        testsupport::freshDir(QStringLiteral("printer-setup-layout")) + QStringLiteral("/out.pdf");
    Printer()->SetPdfFile(pdf);
    TFormPrinterSetupDialog d;
    WhileHostedDialogRuns(&d, [&] {
        // During the run, the active modal widget is the dialog's frame, which carries the title
        // checked next.
        QWidget* frame = QApplication::activeModalWidget();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Print Setup"));
        // The printer's group, its Properties button and the paper's group fill the dialog.
        auto* status = qobject_cast<QLabel*>(d.DialogItem(1093));
        ASSERT_NE(status, nullptr);
        EXPECT_FALSE(status->text().isEmpty());
        EXPECT_NE(frame->findChild<QPushButton*>(QStringLiteral("propertiesButton")), nullptr);
        EXPECT_NE(frame->findChild<QComboBox*>(QStringLiteral("paperSizeCombo")), nullptr);
        int lowest = 0;
        // Finds the lowest bottom edge of any group box, in the frame's coordinates.
        for (QGroupBox* g : frame->findChildren<QGroupBox*>())
            lowest = std::max(lowest, g->mapTo(frame, QPoint(0, g->height())).y());
        auto* buttons = frame->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        // No empty band between the groups and the buttons.
        EXPECT_LT(buttons->mapTo(frame, QPoint(0, 0)).y() - lowest, 40);
        ClickDialogItem(&d, 2);
    });
    EXPECT_FALSE(d.Execute());
    Printer()->SetPdfFile(QString());
}

namespace {

// A fresh folder with two folders in it, "first" (holding "inner") and "second".
struct TFolderDialogFolders {
    // Makes a fresh folder named by the caller and creates first/inner and second in it. Failure
    // shows as a test failure but does not stop construction.
    explicit TFolderDialogFolders(const QString& name)
        : base(testsupport::freshDir(name)), first(base + QStringLiteral("/first")),
          second(base + QStringLiteral("/second"))
    {
        EXPECT_TRUE(QDir(base).mkpath(QStringLiteral("first/inner")));
        EXPECT_TRUE(QDir(base).mkpath(QStringLiteral("second")));
    }
    // Declared in this order because members are initialised in declaration order, and first and
    // second are built from base.
    const QString base, first, second;
};

} // namespace

TEST(HostedFolderDialog, ReturnsTheSubfolder)
{
    const TFolderDialogFolders folders(QStringLiteral("folder-dialog"));
    const QString &first = folders.first, &second = folders.second;

    OtherHostForm host;
    TFormFolderDialog d;
    host.Carry(&d);
    d.SetTitle(QStringLiteral("Pick a folder"));
    // A folder set before the run is selected as the dialog opens.
    d.SetDirectory(first);
    QStringList changes;
    d.OnChange = [&](QObject*) { changes << d.GetDirectory(); };
    WhileHostedDialogRuns(&d, [&] {
        // The folder set before the run is selected as the dialog opens.
        EXPECT_EQ(d.GetDirectory(), first);
        // Item 14146 shows the title and item 14147 the selected path.
        EXPECT_EQ(qobject_cast<QLabel*>(d.DialogItem(14146))->text(), QStringLiteral("Pick a folder"));
        EXPECT_EQ(qobject_cast<QLabel*>(d.DialogItem(14147))->text(), first); // path in the status area
        changes.clear();
        // Selecting by path during the run changes GetDirectory and fires OnChange once with the
        // new folder.
        d.SetSelectionPath(second);
        EXPECT_EQ(d.GetDirectory(), second);
        EXPECT_EQ(changes, QStringList{second});
        EXPECT_TRUE(d.DialogItem(1)->isEnabled());
        ClickDialogItem(&d, 1);
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.GetDirectory(), second);
    // The display name is the last part of the chosen path.
    EXPECT_EQ(d.DisplayName(), QStringLiteral("second"));
    EXPECT_EQ(d.Title, QStringLiteral("Pick a folder"));

    // Cancelled: the folder chosen before stays.
    WhileHostedDialogRuns(&d, [&] {
        EXPECT_EQ(d.GetDirectory(), second);
        // A folder changed during a run that is then cancelled does not survive: GetDirectory
        // stays at second.
        d.SetDirectory(first);
        ClickDialogItem(&d, 2);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.GetDirectory(), second);
}

// A folder named by its item identifier list is selected as by its path; a list with no folder
// of the file system (the computer), a file's, or one given while no dialog runs selects nothing,
// and without the program's way from lists to paths nothing is selected either.
TEST(HostedFolderDialog, SelectsAFolderByItsIdList)
{
    const TFolderDialogFolders folders(QStringLiteral("folder-dialog-pidl"));
    const QString &first = folders.first, &second = folders.second;
    QFile file(folders.base + QStringLiteral("/note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Converts a path to an item identifier list and hands it to a TPidlHolder, which owns it from
    // then on. The conversion must succeed.
    const auto idList = [](const QString& path) {
        PItemIDList pidl = nullptr;
        EXPECT_EQ(ShellGetIdListFromPath(path, pidl), S_OK) << path.toStdString();
        return TPidlHolder(pidl);
    };
    const TPidlHolder secondList = idList(second), fileList = idList(file.fileName());
    PItemIDList computer = nullptr;
    // The identifier list of the computer, which has no file-system folder.
    ASSERT_EQ(ShellGetSpecialFolderIdList(csidlDrives, computer), S_OK);
    const TPidlHolder computerList(computer);

    OtherHostForm host;
    TFormFolderDialog d;
    host.Carry(&d);
    d.SetDirectory(first);
    // Given while no dialog runs, this selects nothing: the run still opens on first.
    d.SetSelectionPIDL(secondList.get());
    // Removes the program's way from lists to paths. The previous one is kept and restored after
    // Execute.
    const TFolderIdListPath saved = SetFolderIdListPath(nullptr);
    WhileHostedDialogRuns(&d, [&] {
        d.SetSelectionPIDL(secondList.get());
        // Without that way, the list selects nothing.
        EXPECT_EQ(d.GetDirectory(), first) << "selected without a way to the path";
        // The way from lists to paths is restored, so the same list now selects second and fires
        // OnChange once.
        SetFolderIdListPath(&ShellGetPathFromIdList);
        QStringList changes;
        d.OnChange = [&](QObject*) { changes << d.GetDirectory(); };
        d.SetSelectionPIDL(secondList.get());
        EXPECT_EQ(d.GetDirectory(), second);
        EXPECT_EQ(changes, QStringList{second});
        EXPECT_EQ(qobject_cast<QLabel*>(d.DialogItem(14147))->text(), second);
        // The computer, a file and a null list each leave the selection unchanged and fire no
        // event.
        for (const uint8_t* other :
             std::initializer_list<const uint8_t*>{computerList.get(), fileList.get(), nullptr})
            d.SetSelectionPIDL(other);
        // A file's path selects nothing either.
        d.SetSelectionPath(file.fileName());
        EXPECT_EQ(d.GetDirectory(), second);
        EXPECT_EQ(changes, QStringList{second});
        // changes lives in this body and OnChange holds a reference to it, so the handler is
        // cleared before the body returns and the run ends.
        d.OnChange = nullptr;
        ClickDialogItem(&d, 1);
    });
    const bool chosen = d.Execute();
    // Restored before the assertion, so a failed run still leaves the way in place for later
    // tests.
    SetFolderIdListPath(saved);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(d.GetDirectory(), second);
}

TEST(HostedFolderDialog, OptionRules)
{
    // FolderDialogOptions(old, value) gives the options kept when value is set over old. Setting
    // bfShowPathInStatusArea alone also sets bfStatusText. Setting bfBrowseForComputer or
    // bfBrowseForPrinter over 0x45 keeps only that flag with bfStatusText and
    // bfShowPathInStatusArea. When old already had bfBrowseForComputer, the new value is kept
    // whole.
    const struct {
        unsigned old, value, kept;
    } cases[] = {
        {0x45, 0x45, 0x45},
        {0, bfShowPathInStatusArea, bfShowPathInStatusArea | bfStatusText},
        {0x45, 0x45 | bfBrowseForComputer | bfFileSysAncestors,
         bfStatusText | bfShowPathInStatusArea | bfBrowseForComputer},
        {0x45, 0x45 | bfBrowseForPrinter | bfDontGoBelowDomain,
         bfStatusText | bfShowPathInStatusArea | bfBrowseForPrinter},
        // Already set, nothing is taken away.
        {bfBrowseForComputer, bfBrowseForComputer | bfFileSysDirsOnly,
         bfBrowseForComputer | bfFileSysDirsOnly},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderDialogOptions(c.old, c.value), c.kept) << c.old << " " << c.value;

    TFormFolderDialog d;
    // A new dialog starts with options 0x45.
    EXPECT_EQ(d.Options(), 0x45u);
    d.SetOptions(d.Options() | bfBrowseForComputer);
    // Adding bfBrowseForComputer also moves the root folder to sfoNetwork.
    EXPECT_EQ(d.RootFolder(), sfoNetwork);
}

TEST(HostedDialogSizes, FixedSizesOfEachKind)
{
    // Each kind keeps a fixed size. A change to any dialog's layout must be matched here.
    EXPECT_EQ(TFormColorDialog().FixedSize(), QSize(447, 299));
    EXPECT_EQ(TFormFontDialog().FixedSize(), QSize(395, 319));
    EXPECT_EQ(TFormPageSetupDialog().FixedSize(), QSize(360, 390));
    EXPECT_EQ(TFormPrinterSetupDialog().FixedSize(), QSize(432, 289));
    EXPECT_EQ(TFormFolderDialog().FixedSize(), QSize(318, 306));
}

// Every Windows identifier of each kind reaches a child of the expected class. Qt names few of
// the children of its colour and font dialogs; a Qt that reorders them fails here.
TEST(HostedDialogItemTables, EveryIdentifierReachesItsChild)
{
    // One item a dialog must have: its identifier, a class it must inherit, and for buttons the
    // caption.
    struct Expected {
        int id;
        const char* className;
        const char* text; // the caption it must carry, mnemonic aside ("" for any)
    };
    // Runs the dialog once. Every identifier must give a widget of the expected class, and a
    // button's caption, with "&" removed, must match when one is given. The run is cancelled, so
    // Execute must return false.
    auto check = [](TFormCommonDialog* d, std::vector<Expected> expected) {
        WhileHostedDialogRuns(d, [d, expected] {
            for (const Expected& e : expected) {
                QWidget* item = d->DialogItem(e.id);
                ASSERT_NE(item, nullptr) << "item " << e.id;
                EXPECT_TRUE(item->inherits(e.className))
                    << "item " << e.id << " is " << item->metaObject()->className();
                // An empty text means any caption is accepted.
                if (auto* b = qobject_cast<QAbstractButton*>(item); b && *e.text) {
                    EXPECT_EQ(b->text().remove(QLatin1Char('&')), QString::fromUtf8(e.text)) << e.id;
                }
            }
            ClickDialogItem(d, 2);
        });
        EXPECT_FALSE(d->Execute());
    };
    {
        TFormColorDialog d;
        check(&d, {{1, "QPushButton", "Ok"},
                   {2, "QPushButton", "Cancel"},
                   {703, "QSpinBox", ""},
                   {704, "QSpinBox", ""},
                   {705, "QSpinBox", ""},
                   {706, "QSpinBox", ""},
                   {707, "QSpinBox", ""},
                   {708, "QSpinBox", ""},
                   {712, "QPushButton", "Add to Custom Colors"}});
        // The button is found by its caption, in the interface language too.
        {
            // With German loaded, item 712 is still found, now by its German caption.
            const testsupport::GermanLanguage german;
            ASSERT_TRUE(german.Loaded());
            check(&d, {{712, "QPushButton", "Zu benutzerdefinierten Farben hinzufügen"}});
        }
        // Hue runs to 359, the others to 255: the edits are told apart by order alone.
        WhileHostedDialogRuns(&d, [&] {
            // Item 703's maximum of 359 marks it as hue. After SetColor(RGB(1, 2, 3)), items 706,
            // 707 and 708 hold 1, 2 and 3.
            EXPECT_EQ(qobject_cast<QSpinBox*>(d.DialogItem(703))->maximum(), 359);
            d.SetColor(RGB(1, 2, 3));
            EXPECT_EQ(qobject_cast<QSpinBox*>(d.DialogItem(706))->value(), 1);
            EXPECT_EQ(qobject_cast<QSpinBox*>(d.DialogItem(707))->value(), 2);
            EXPECT_EQ(qobject_cast<QSpinBox*>(d.DialogItem(708))->value(), 3);
            ClickDialogItem(&d, 2);
        });
        EXPECT_FALSE(d.Execute());
    }
    {
        TFormFontDialog d;
        check(&d, {{1, "QPushButton", "Ok"},
                   {2, "QPushButton", "Cancel"},
                   {1026, "QPushButton", ""},
                   {1040, "QCheckBox", "Strikeout"},
                   {1041, "QCheckBox", "Underline"},
                   {1092, "QLineEdit", ""},
                   {1136, "QListView", ""},
                   {1137, "QListView", ""},
                   {1138, "QListView", ""}});
        // The three lists are told apart by order alone: faces, styles, sizes.
        WhileHostedDialogRuns(&d, [&] {
            // Returns the text of row 0 of the list view with the given identifier.
            const auto first = [&](int id) {
                return qobject_cast<QListView*>(d.DialogItem(id))->model()->index(0, 0).data().toString();
            };
            bool number = false;
            // Row 0 of 1138 parses as a number, so that list holds sizes. Row 0 of 1136 is an
            // installed family, and row 0 of 1137 is a style of the current face.
            first(1138).toInt(&number);
            EXPECT_TRUE(number) << first(1138).toStdString();
            EXPECT_TRUE(QFontDatabase::hasFamily(first(1136))) << first(1136).toStdString();
            const QString face =
                qobject_cast<QListView*>(d.DialogItem(1136))->currentIndex().data().toString();
            EXPECT_TRUE(QFontDatabase::styles(face).contains(first(1137))) << first(1137).toStdString();
            ClickDialogItem(&d, 2);
        });
        d.Execute();
    }
    {
        // The page setup needs an installed printer, so the run shows no no-printer message.
        testsupport::PdfPrinterOnly printer;
        TFormPageSetupDialog d;
        check(&d, {{1, "QPushButton", "Ok"},
                   {2, "QPushButton", "Cancel"},
                   {1026, "QPushButton", "Printer..."},
                   {1038, "QPushButton", "Help"},
                   {1056, "QRadioButton", "Portrait"},
                   {1057, "QRadioButton", "Landscape"},
                   {1073, "QGroupBox", ""},
                   {1137, "QComboBox", ""},
                   {1155, "QDoubleSpinBox", ""},
                   {1156, "QDoubleSpinBox", ""},
                   {1157, "QDoubleSpinBox", ""},
                   {1158, "QDoubleSpinBox", ""}});
    }
    {
        TFormPrinterSetupDialog d;
        check(&d, {{1, "QPushButton", "Ok"},
                   {2, "QPushButton", "Cancel"},
                   {1093, "QLabel", ""},
                   {1095, "QLabel", ""},
                   {1097, "QLabel", ""},
                   {1099, "QLabel", ""},
                   {1139, "QComboBox", ""}});
    }
    {
        TFormFolderDialog d;
        // Pointed at the temporary folder so the tree, item 14145, has a folder to show.
        d.SetDirectory(QDir::tempPath());
        check(&d, {{1, "QPushButton", "Ok"},
                   {2, "QPushButton", "Cancel"},
                   {14145, "QTreeView", ""},
                   {14146, "QLabel", ""},
                   {14147, "QLabel", ""}});
    }
}
