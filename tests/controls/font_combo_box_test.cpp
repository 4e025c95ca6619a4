/*
 * Checks TscFontComboBox and the size box it drives, mostly against a fake font list and once
 * against the installed fonts. FakeFonts swaps the font enumerator for as long as it lives, so
 * every box built meanwhile lists the fake families; Boxes links a name box to a size box and
 * counts the name box's OnChange calls. The tests cover which families are listed and in what
 * order, how choosing a font rebuilds the size list and corrects the size text, when OnChange
 * fires, and how TidyFaceName strips blanks inside bracketed foundry names.
 */
#include "controls/font_combo_box_testing.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLineEdit>
#include <QTest>

namespace {

// Gathers every item text in order, so a whole list compares in one EXPECT_EQ.
QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

// A printer with one device font whose sizes come unordered, a raster font and two TrueType
// faces (one reported twice, as an enumeration does for each character set).
TFontEnumeration fakeFonts(bool printer)
{
    // HasPrinter decides whether the DEVICE_FONTTYPE family is listed: the first test expects
    // "Printer Gothic" with it set and without it cleared.
    TFontEnumeration e;
    e.HasPrinter = printer;
    // Only the device family carries sizes, with a duplicate 8 and 100 out of place. "Zeta Sans"
    // comes first with ANSI_CHARSET and again with RUSSIAN_CHARSET, so a test can see which report
    // survives.
    e.Families = {
        {QStringLiteral("Zeta Sans"), ANSI_CHARSET, TRUETYPE_FONTTYPE, {}},
        {QStringLiteral("Printer Gothic"), ANSI_CHARSET, DEVICE_FONTTYPE, {10, 8, 12, 100, 8, 9}},
        {QStringLiteral("Fixedsys"), ANSI_CHARSET, RASTER_FONTTYPE, {9}},
        {QStringLiteral("alpha Serif"), ANSI_CHARSET, TRUETYPE_FONTTYPE, {}},
        {QStringLiteral("Zeta Sans"), RUSSIAN_CHARSET, TRUETYPE_FONTTYPE, {}},
        {QStringLiteral("Symbolic"), SYMBOL_CHARSET, TRUETYPE_FONTTYPE, {}},
    };
    return e;
}

// Installs the fake enumerator on construction and clears it with nullptr on destruction, so later
// tests, such as the fontconfig one, enumerate real fonts again. Each test declares it before any
// box, so the boxes are built while the fake is active.
struct FakeFonts {
    explicit FakeFonts(bool printer)
    {
        // printer is captured by value because the lambda is called long after the constructor has
        // returned.
        SetFontEnumerator([printer] { return fakeFonts(printer); });
    }
    ~FakeFonts() { SetFontEnumerator(nullptr); }
};

struct Boxes {
    TscFontComboBox name;
    TscComboBox size;
    int changes = 0;
    Boxes()
    {
        name.SetShowSample(false);
        name.SetSizeComboBox(&size);
        // The counter lets tests tell which SetFontName calls fire OnChange.
        name.OnChange = [this](QObject*) { ++changes; };
    }
};

} // namespace

TEST(FontComboBox, ListsTrueTypeAndWithAPrinterDeviceFonts)
{
    {
        FakeFonts fonts(true);
        TscFontComboBox box;
        // The expected order is case-insensitive: "alpha Serif" sorts before "Printer Gothic",
        // where a plain ASCII order would put it last. The raster "Fixedsys" is missing and "Zeta
        // Sans" appears once.
        EXPECT_EQ(items(box), (QStringList{"alpha Serif", "Printer Gothic", "Symbolic", "Zeta Sans"}));
        // Item 3 is "Zeta Sans". Its record keeps ANSI_CHARSET, not the RUSSIAN_CHARSET of its
        // later report.
        EXPECT_EQ(box.ItemRecord(3)->Charset, ANSI_CHARSET); // the first report of a family wins
        // A freshly built box selects nothing, so its name is empty.
        EXPECT_EQ(box.GetFontName(), QString());
    }
    {
        FakeFonts fonts(false);
        TscFontComboBox box;
        EXPECT_EQ(items(box), (QStringList{"alpha Serif", "Symbolic", "Zeta Sans"}));
    }
}

TEST(FontComboBox, SizeListFollowsTheFont)
{
    FakeFonts fonts(true);
    Boxes b;
    // The size text is set before the font, so the test can see whether the rebuilt list keeps it.
    b.size.SetText(QStringLiteral("10"));
    b.name.SetFontName(QStringLiteral("Zeta Sans"));
    EXPECT_EQ(items(b.size), TscFontComboBox::TrueTypeSizes());
    EXPECT_EQ(TscFontComboBox::TrueTypeSizes().size(), 16);
    // After one SetFontName call the count is one.
    EXPECT_EQ(b.changes, 1);
    EXPECT_EQ(b.size.Text(), QStringLiteral("10"));

    // A device font's sizes in ascending numeric order, each once.
    b.name.SetFontName(QStringLiteral("Printer Gothic"));
    // {10, 8, 12, 100, 8, 9} becomes 8, 9, 10, 12, 100: the second 8 is dropped and 100 sorts last
    // because the sizes are compared as numbers.
    EXPECT_EQ(items(b.size), (QStringList{"8", "9", "10", "12", "100"}));
    EXPECT_EQ(b.size.Text(), QStringLiteral("10"));

    // An unknown name empties the name and leaves the sizes alone.
    b.name.SetFontName(QStringLiteral("Comic Sans MS"));
    EXPECT_EQ(b.name.GetFontName(), QString());
    EXPECT_EQ(b.name.currentText(), QString());
    EXPECT_EQ(items(b.size), (QStringList{"8", "9", "10", "12", "100"}));
    // The count reaches 2 over three SetFontName calls, so one of the last two calls fired no
    // OnChange.
    EXPECT_EQ(b.changes, 2);
}

TEST(FontComboBox, SizeTextThatIsNoListedSize)
{
    FakeFonts fonts(true);
    struct Case {
        const char* font;
        const char* before;
        const char* after;
    } cases[] = {
        {"Zeta Sans", "13", "13"}, // between listed sizes: kept
        {"Zeta Sans", "200", "200"},
        {"Zeta Sans", "3", "8"},   // below the smallest: the first size
        {"Zeta Sans", "abc", "8"}, // no number: the first size, no error
        {"Zeta Sans", "", "8"},
        {"Printer Gothic", "11", "11"}, // compared as numbers: 11 > 8 although "11" < "8"
        {"Printer Gothic", "7", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " / " + c.before);
        // A fresh Boxes for each case, so no size text or list carries over from the case before.
        Boxes b;
        b.size.SetText(QString::fromLatin1(c.before));
        b.name.SetFontName(QString::fromLatin1(c.font));
        // The TrueType cases show that the first listed TrueType size is 8: "3", "abc" and "" all
        // come back as "8".
        EXPECT_EQ(b.size.Text(), QString::fromLatin1(c.after));
    }
}

// Only typing counts as a user change: SetText and setCurrentIndex from code fire nothing, while
// typing "24" fires once per key, two in all.
TEST(FontComboBox, OnChangeFiresForUserChangesOnly)
{
    FakeFonts fonts(true);
    TscComboBox size;
    int changes = 0;
    size.OnChange = [&](QObject*) { ++changes; };
    size.addItems({"8", "10"});
    size.SetText(QStringLiteral("10"));
    size.setCurrentIndex(0);
    EXPECT_EQ(changes, 0);
    // Empties the text first, so the typed keys are not appended to "10".
    size.SetText(QString());
    QTest::keyClicks(size.lineEdit(), QStringLiteral("24"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(size.Text(), QStringLiteral("24"));
}

// No FakeFonts here, so the real enumerator runs and the test relies on the machine having these
// families installed.
TEST(FontComboBox, InstalledFontsFromFontconfig)
{
    // The set-up installs the metric-compatible faces; documents name the Windows families.
    const TFontEnumeration e = EnumerateInstalledFonts();
    QStringList names;
    for (const TFontRecord& r : e.Families)
        names << r.FaceName;
    for (const char* n :
         {"Liberation Serif", "Liberation Sans", "DejaVu Sans", "Times New Roman", "Arial", "Courier New"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;

    TscFontComboBox name;
    TscComboBox size;
    name.SetSizeComboBox(&size);
    name.SetFontName(QStringLiteral("Times New Roman"));
    EXPECT_EQ(name.GetFontName(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(items(size), TscFontComboBox::TrueTypeSizes());
    // A family found by name reports ANSI_CHARSET through SelectedRecord.
    EXPECT_EQ(name.SelectedRecord()->Charset, ANSI_CHARSET);
}

TEST(FontComboBox, FoundryNamesLoseTheirBlanksAndStillFindTheirFace)
{
    // Blanks inside the brackets go and the case stays. A name with no closing bracket, or with no
    // bracket at all, is returned unchanged.
    const struct {
        const char *qt, *shown;
    } cases[] = {
        {"Nimbus Sans [URW ]", "Nimbus Sans [URW]"},
        {"D050000L [ URW  ]", "D050000L [URW]"},
        {"Nimbus Sans [urw]", "Nimbus Sans [urw]"},
        {"Liberation Sans", "Liberation Sans"},
        {"Odd [name", "Odd [name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TidyFaceName(QString::fromLatin1(c.qt)), QString::fromLatin1(c.shown)) << c.qt;

    // No listed name keeps a blank inside its bracket; a tidied one still gives its own face.
    for (const TFontRecord& r : EnumerateInstalledFonts().Families) {
        EXPECT_FALSE(r.FaceName.contains(QLatin1String("[ ")) || r.FaceName.contains(QLatin1String(" ]")))
            << r.FaceName.toStdString();
        if (r.FaceName.contains(QLatin1String(" ["))) {
            // Round trip: a font built from the listed name resolves to a family that tidies back
            // to the same name, compared without regard to case.
            EXPECT_EQ(TidyFaceName(QFontInfo(QFont(r.FaceName)).family()).toLower(), r.FaceName.toLower());
        }
    }
}
