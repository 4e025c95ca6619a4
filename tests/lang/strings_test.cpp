/*
 * Tests the built-in English string table and the language libraries laid beside the program.
 * English texts come from BuiltinString by id, and BuiltinStringIds gives the ids in ascending
 * order. A library is loaded through LoadLibraryA with the program-directory variable pointing at
 * the build directory, and its texts are read with LoadStringA and checked as UTF-8.
 * FormatSpecifiers reduces a text to the arguments it expects, so a translation can be compared
 * with its English text for conversions, separators and access-key markers. The parameterised
 * suite repeats those checks for every library ShippedLibraries finds.
 */
#include "lang/builtin_strings.h"
#include "platform/language_library.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <set>

namespace {

class GermanLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the loader at the build directory, where the failure message below expects the
        // library's file; TearDown removes it again so later tests start without it.
        setenv("KORVANE_PROGRAM_DIR", KORVANE_BIN_DIR, 1);
        lib = LoadLibraryA(QStringLiteral("QNGerman.dll"));
        // The library is asked for by its .dll name while the file on disk ends in .so, the same
        // mapping ShippedLibraries makes.
        ASSERT_NE(lib, nullptr) << "QNGerman.so missing from " KORVANE_BIN_DIR;
    }
    void TearDown() override
    {
        FreeLibrary(lib);
        unsetenv("KORVANE_PROGRAM_DIR");
    }
    // The library's text, checked to be well-formed UTF-8.
    QString German(unsigned id)
    {
        char buf[2048];
        // n is the byte count LoadStringA reports; a fresh decoder for each text means hasError
        // speaks only of this text's bytes.
        const int n = LoadStringA(lib, id, buf, sizeof buf);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(QByteArrayView(buf, n));
        EXPECT_FALSE(utf8.hasError()) << "string " << id;
        return text;
    }
    HINSTANCE lib = nullptr;
};

TEST(BuiltinStrings, TableHoldsTheProgramTextsExactly)
{
    const struct {
        unsigned id;
        const char* text;
    } cases[] = {
        {10, "Korvane"},
        {12, "\\Software\\Tarnwick\\Korvane\\2.x\\"},
        {20, "BasicInfo"},
        {25, "Can't find the paper definition file!\nPlease reinstall the software."},
        {26, "Can't find the Help file!"},
        {310, "Ready"},
        {487, "Clean &up Clipborad"},
        {522, "Korvane Object File(*.kvo)|*.kvo"},
        {605, "QNGerman.dll"},
        {1451, " Sample "},
        {1452, "Product &Design : "},
        {1456, "&Manufacturer"},
        {1457, "&Classified"},
        {1503, "Version: "},
        // The shell controls' strings, the first and the last numbers included.
        {65392, "MS Sans Serif"},
        {65440, "Cannot create folder %2: %1"},
        {65452, "Original Location"},
        {65535, "Save &in:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuiltinString(c.id), QString::fromUtf8(c.text)) << "string " << c.id;
    // Ids outside the table give an empty text: 0, ids lying between present ones such as 477 and
    // 65404, and the largest unsigned value.
    for (unsigned absent : {0u, 1u, 477u, 2002u, 65404u, 0xFFFFFFFFu})
        EXPECT_TRUE(BuiltinString(absent).isEmpty()) << "string " << absent;
}

TEST(BuiltinStrings, IdsAscendAndEveryTextIsUsable)
{
    const std::vector<unsigned> ids = BuiltinStringIds();
    // More than 150 ids keeps an empty or cut-short table from passing the loops below.
    ASSERT_GT(ids.size(), 150u);
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]);
    for (unsigned id : ids) {
        const QString text = BuiltinString(id);
        EXPECT_FALSE(text.isEmpty()) << "string " << id;
        // A trailing '&' would mark an access key with no character after it.
        EXPECT_FALSE(text.endsWith(QLatin1Char('&'))) << "dangling access key in " << id;
    }
}

TEST_F(GermanLibrary, TranslatesWithUmlautsAndKeepsNamesThatAreNotTexts)
{
    EXPECT_EQ(German(31), QStringLiteral("&Abbrechen"));
    EXPECT_EQ(German(454), QStringLiteral("Ö&ffnen..."));
    EXPECT_EQ(German(461), QStringLiteral("Schließen"));
    EXPECT_EQ(German(26), QStringLiteral("Die Hilfedatei wurde nicht gefunden!"));
    // These ids hold names rather than prose, among them the program's name, a registry path and
    // the library's own file name, so German must keep them as the built-in table has them.
    for (unsigned same : {10u, 12u, 20u, 523u, 600u, 601u, 605u, 643u, 1503u})
        EXPECT_EQ(German(same), BuiltinString(same)) << "string " << same;
    // Most texts really are translated.
    int differing = 0;
    const std::vector<unsigned> ids = BuiltinStringIds();
    for (unsigned id : ids)
        differing += German(id) != BuiltinString(id);
    // Integer threshold: with 200 ids, 200 * 3 / 4 is 150, so at least 151 texts must differ from
    // English.
    EXPECT_GT(differing, int(ids.size()) * 3 / 4);
}

// What a format string asks of its arguments: the printf conversions in order ("%s", "%d",
// "%5.2f"), then the numbered Qt arguments ("%1") sorted, since a translation may reorder those.
QStringList FormatSpecifiers(const QString& text)
{
    // Optional flags, width, precision and length modifier, then the conversion letter, so "%5.2f"
    // and "%ld" each match as one piece.
    static const QRegularExpression printf(
        QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcsp]"));
    // Qt's numbered arguments %1 to %99; the first digit may not be 0.
    static const QRegularExpression numbered(QStringLiteral("%[1-9][0-9]?"));
    QStringList conversions, args;
    // Each pass starts at the next '%' from at, and every branch moves at forward, so the loop
    // ends at the text's end.
    for (qsizetype at = text.indexOf(QLatin1Char('%')); at >= 0; at = text.indexOf(QLatin1Char('%'), at)) {
        // "%%" is a literal percent sign and asks for nothing; skipping both characters keeps the
        // second '%' from starting a conversion, as "100%% sure %5.2f" shows.
        if (text.mid(at, 2) == QStringLiteral("%%")) {
            at += 2;
            continue;
        }
        // With AnchorAtOffsetMatchOption a match must begin exactly at this '%', not somewhere
        // later in the text.
        const auto anchored = QRegularExpression::NormalMatch;
        const auto option = QRegularExpression::AnchorAtOffsetMatchOption;
        // The printf form is tried first, so "%1d" counts as a conversion, not as the numbered
        // argument %1.
        if (const auto m = printf.match(text, at, anchored, option); m.hasMatch()) {
            conversions << m.captured();
            at = m.capturedEnd();
        } else if (const auto n = numbered.match(text, at, anchored, option); n.hasMatch()) {
            args << n.captured();
            at = n.capturedEnd();
        } else {
            // A '%' that starts neither form, such as one before a space, is passed over.
            ++at;
        }
    }
    // A translation may use %2 before %1, so only the set of numbered arguments is compared, not
    // their order.
    args.sort();
    // The "|" marker keeps conversions apart from numbered arguments: "from %2 down to %1" gives
    // "| %1 %2", and "no arguments" gives just "|".
    return conversions + QStringList{QStringLiteral("|")} + args;
}

// Every language library laid beside the program.
std::vector<std::string> ShippedLibraries()
{
    std::vector<std::string> names;
    const QDir bin(QStringLiteral(KORVANE_BIN_DIR));
    // Sorted by name; "QNGerman.so" loses ".so" and gains ".dll", giving the name the program
    // itself uses, as string 605 shows.
    for (const QString& file : bin.entryList({QStringLiteral("QN*.so")}, QDir::Files, QDir::Name))
        names.push_back(file.chopped(3).toStdString() + ".dll");
    return names;
}

TEST(ShippedLanguages, GermanFrenchAndSpanishAreBesideTheProgram)
{
    const std::vector<std::string> shipped = ShippedLibraries();
    // Ids 604 to 606 hold library file names, 605 being "QNGerman.dll"; each must be found among
    // the files beside the program.
    for (unsigned id : {604u, 605u, 606u}) {
        const std::string name = BuiltinString(id).toStdString();
        EXPECT_NE(std::find(shipped.begin(), shipped.end(), name), shipped.end()) << name;
    }
}

TEST(ShippedLanguages, FormatSpecifiersAreReadInOrderAndNumberedOnesInAnyOrder)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%s%d: X: %d Y: %d", "%s %d %d %d |"},
        {"100%% sure %5.2f", "%5.2f |"},
        {"from %2 down to %1", "| %1 %2"},
        {"no arguments", "|"},
        {"%ld and %-3s", "%ld %-3s |"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSpecifiers(QString::fromUtf8(c.text)).join(QLatin1Char(' ')).toStdString(), c.expected)
            << c.text;
}

class ShippedLanguage : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedLanguage, HoldsEveryNumberedStringWithTheEnglishArguments)
{
    setenv("KORVANE_PROGRAM_DIR", KORVANE_BIN_DIR, 1);
    HINSTANCE lib = LoadLibraryA(QString::fromStdString(GetParam()));
    // Removed straight after the load and before any assertion can end the test, so the variable
    // never outlives this test.
    unsetenv("KORVANE_PROGRAM_DIR");
    ASSERT_NE(lib, nullptr);
    int differing = 0;
    const std::vector<unsigned> ids = BuiltinStringIds();
    for (unsigned id : ids) {
        char buf[2048];
        const int n = LoadStringA(lib, id, buf, sizeof buf);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(QByteArrayView(buf, n));
        const QString english = BuiltinString(id);
        EXPECT_FALSE(utf8.hasError()) << "string " << id;
        EXPECT_FALSE(text.isEmpty()) << "string " << id << " missing";
        EXPECT_FALSE(text.endsWith(QLatin1Char('&'))) << "dangling access key in " << id;
        // One access key at most; texts with "&" markers the program fills (the track-line
        // template) keep every one of them.
        if (english.count(QLatin1Char('&')) <= 1)
            EXPECT_LE(text.count(QLatin1Char('&')), 1) << "string " << id;
        else
            EXPECT_EQ(text.count(QLatin1Char('&')), english.count(QLatin1Char('&'))) << "string " << id;
        // Parts the program splits or fills must survive translation.
        EXPECT_EQ(text.count(QLatin1Char('|')), english.count(QLatin1Char('|'))) << "string " << id;
        EXPECT_EQ(text.count(QLatin1Char('\n')), english.count(QLatin1Char('\n'))) << "string " << id;
        // Comparing the joined lists means printf conversions must match in order and kind, while
        // numbered arguments need only match as a set.
        EXPECT_EQ(FormatSpecifiers(text).join(QLatin1Char(' ')).toStdString(),
                  FormatSpecifiers(english).join(QLatin1Char(' ')).toStdString())
            << "string " << id;
        differing += text != english;
    }
    // Most texts really are translated.
    EXPECT_GT(differing, int(ids.size()) * 3 / 4);
    // Reached only when the ASSERT above passed; EXPECT failures in the loop do not stop it.
    FreeLibrary(lib);
}

// One test for each library file found when the tests start; the name drops the last four
// characters, ".dll", so the German instance is named "QNGerman".
INSTANTIATE_TEST_SUITE_P(Libraries, ShippedLanguage, ::testing::ValuesIn(ShippedLibraries()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.size() - 4);
                         });

} // namespace
