/*
 * Tests the INI reader and writer under ANSI code page 1252. It covers how sections, keys and
 * values are matched and parsed, how integers and booleans are read, and how writes are held in
 * memory until UpdateFile or the object's end. It also covers how a file name is found regardless
 * of case, and how ParseIni and SerializeIni handle damaged or very large input. Each test writes
 * its input into a fresh folder, opens a TIniFile or calls ParseIni on bytes, and compares the
 * results. The fixture sets the code page before each test and resets it after.
 */
#include <gtest/gtest.h>

#include "platform/codepage_testing.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// The length comes from the array size minus the terminating NUL, so embedded NULs are kept:
// RawBytes("a\0b") gives three bytes, where the plain char pointer constructor would stop after
// "a".
template <size_t N> QByteArray RawBytes(const char (&s)[N]) { return QByteArray(s, N - 1); }

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CodePage1252 : public ::testing::Test {
protected:
    void SetUp() override { SetAnsiCodePage(1252); }
    // Resetting to 0 keeps the 1252 setting from leaking into tests outside this fixture.
    void TearDown() override { SetAnsiCodePage(0); }
};

using IniRules = CodePage1252;

TEST_F(IniRules, ReadsWithWindowsRules)
{
    const QString dir = testsupport::freshDir(QStringLiteral("ini-rules"));
    const QString path = testsupport::writeFile(dir + QStringLiteral("/t.ini"),
        "stray=before any section\r\n"
        "[Main]\r\n"
        "  Key One  =  spaced value  \r\n"
        "list=a,b,,c\r\n"
        "eq=x=y\r\n"
        "quoted=\"  kept inside  \"\r\n"
        "single='q'\r\n"
        "half=\"open\r\n"
        ";comment=ignored\r\n"
        "bare line\r\n"
        "dup=first\r\n"
        "DUP=second\r\n"
        "empty=\r\n"
        "\r\n"
        "[/opt/korvane/Paper/Avery.def]\n"
        "{00000000-0000-0000-0000-000000000001}=\n"
        "[C:\\Program Files\\Korvane\\Paper\\x.def]\r"
        "k=v\r"
        "[main]\n"
        "late=hidden behind the first Main\n"
        "[Empty]\n");
    // The file is read here; every lookup below works on what was loaded.
    TIniFile ini(path);
    struct Case { const char* section; const char* key; const char* expected; };
    // Lookups ignore case in both section and key. The first of two same-named sections or keys
    // wins, so "late" and "DUP" are unreachable. A line before any section, and a line starting
    // with ';', give no key. A matched pair of quotes is stripped, but a lone opening quote stays.
    // CR-only and LF-only line ends work alike.
    const Case cases[] = {
        {"main", "key one", "spaced value"},
        {"MAIN", "LIST", "a,b,,c"},
        {"Main", "eq", "x=y"},
        {"Main", "quoted", "  kept inside  "},
        {"Main", "single", "q"},
        {"Main", "half", "\"open"},
        {"Main", ";comment", "<def>"},
        {"Main", "bare line", ""},
        {"Main", "dup", "first"},
        {"Main", "empty", ""},
        {"Main", "late", "<def>"},
        {"Main", "stray", "<def>"},
        {"/OPT/korvane/paper/avery.DEF", "{00000000-0000-0000-0000-000000000001}", ""},
        {"c:\\program files\\korvane\\paper\\X.DEF", "K", "v"},
        {"Nowhere", "k", "<def>"},
    };
    // The streamed section and key name the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<def>")),
                  QString::fromUtf8(c.expected))
            << c.section << " / " << c.key;

    // Keys come back in file order with their first spelling, each once; "DUP", ";comment",
    // "stray" and the hidden "late" are absent.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("main")),
              (QStringList{"Key One", "list", "eq", "quoted", "single", "half", "bare line", "dup", "empty"}));
    // The second [main] is not listed, while [Empty] is listed although it has no keys.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Main", "/opt/korvane/Paper/Avery.def",
                                               "C:\\Program Files\\Korvane\\Paper\\x.def", "Empty"}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("C:\\Program Files\\Korvane\\Paper\\x.def")), QStringList{"k=v"});
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("MAIN")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Empty")));   // no keys: as the framework answers
    // A key with an empty value still exists.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("main"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("main"), QStringLiteral("late")));
}

TEST_F(IniRules, IntegersAndBooleans)
{
    const QString dir = testsupport::freshDir(QStringLiteral("ini-int"));
    const QString path = testsupport::writeFile(dir + QStringLiteral("/t.ini"),
        "[N]\nplain=12\nneg= -3 \nhex=0x1F\ndollar=$10\nallbits=$FFFFFFFF\ntrail=12abc\nhuge=99999999999\n"
        "empty=\nword=yes\nzero=0\n");
    TIniFile ini(path);
    struct Case { const char* key; int expected; };
    // Hex takes the 0x and $ forms, so 0x1F gives 31 and $10 gives 16. $FFFFFFFF wraps to -1 as a
    // 32-bit value. Trailing text, a value past the int range, an empty value and a word all give
    // the default 99. Surrounding spaces are trimmed, so " -3 " reads as -3.
    const Case cases[] = {{"plain", 12},  {"neg", -3},   {"hex", 31},    {"dollar", 16}, {"allbits", -1},
                          {"trail", 99},  {"huge", 99},  {"empty", 99},  {"word", 99},   {"missing", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("n"), QString::fromUtf8(c.key), 99), c.expected) << c.key;
    // Any non-zero integer reads as true, and 0 as false.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("plain"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("zero"), true));
    // "yes" is not an integer, so this default-true read only shows that the word does not come
    // back as false.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("word"), true));
}

TEST_F(IniRules, WritesAreCachedThenWrittenWholeInTheCodePage)
{
    const QString dir = testsupport::freshDir(QStringLiteral("ini-write"));
    const QString path = testsupport::writeFile(dir + QStringLiteral("/t.ini"), "[A]\r\nOne=1\r\nTwo=2\r\n[B]\r\nx=y\r\n");
    {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("a"), QStringLiteral("ONE"), QStringLiteral("uno"));   // in place, spelling kept
        // Stored in code page 1252, so ö, ß and € become the single bytes F6, DF and 80 seen
        // below.
        ini.WriteString(QStringLiteral("a"), QStringLiteral("Three"), QStringLiteral("Größe, €"));
        ini.WriteInteger(QStringLiteral("New"), QStringLiteral("n"), -5);
        ini.WriteBool(QStringLiteral("New"), QStringLiteral("b"), true);
        // The line break is written as a space, so the value cannot split into two lines.
        ini.WriteString(QStringLiteral("New"), QStringLiteral("multi"), QStringLiteral("line1\nline2"));
        ini.DeleteKey(QStringLiteral("A"), QStringLiteral("two"));
        // Erasing ignores case and removes [B] with its key, so no [B] appears in the bytes below.
        ini.EraseSection(QStringLiteral("b"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("one"), QString()), QStringLiteral("uno"));
        // Nothing reaches the disk before UpdateFile or the end of the object.
        EXPECT_EQ(ReadBytes(path), QByteArray("[A]\r\nOne=1\r\nTwo=2\r\n[B]\r\nx=y\r\n"));
        EXPECT_TRUE(ini.UpdateFile());
        // Lines end in CR LF and sections are separated by a blank line. The new section goes
        // last, and true is written as 1.
        EXPECT_EQ(ReadBytes(path), QByteArray("[A]\r\nOne=uno\r\nThree=Gr\xF6\xDF" "e, \x80\r\n\r\n"
                                             "[New]\r\nn=-5\r\nb=1\r\nmulti=line1 line2\r\n"));
        // Written after UpdateFile and never flushed by hand: the destructor at the end of this
        // block must save it, as the read at 131 checks.
        ini.WriteString(QStringLiteral("Late"), QStringLiteral("k"), QStringLiteral("v"));
    }
    TIniFile again(path);
    // Reading through the code page turns the stored bytes back into the original characters.
    EXPECT_EQ(again.ReadString(QStringLiteral("a"), QStringLiteral("three"), QString()), QStringLiteral("Größe, €"));
    EXPECT_EQ(again.ReadString(QStringLiteral("late"), QStringLiteral("K"), QString()), QStringLiteral("v"));
    EXPECT_EQ(again.ReadInteger(QStringLiteral("new"), QStringLiteral("N"), 0), -5);
    // Nothing left behind by the temporary-file-and-rename write.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("t.ini")});
}

TEST_F(IniRules, FileNameFoundWithoutCaseAndNoFileUntilWritten)
{
    const QString dir = testsupport::freshDir(QStringLiteral("ini-case"));
    QDir(dir).mkpath(QStringLiteral("paper"));
    testsupport::writeFile(dir + QStringLiteral("/paper/maskfile.ini"), "[shape_mask]\nk=mask.bmp\n");
    // Both the folder and the file name differ in case from what is on disk, yet the file is
    // found.
    TIniFile ini(dir + QStringLiteral("/Paper/MaskFile.INI"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SHAPE_MASK"), QStringLiteral("K"), QString()), QStringLiteral("mask.bmp"));

    {
        TIniFile none(dir + QStringLiteral("/absent.ini"));
        EXPECT_TRUE(none.ReadSections().isEmpty());
    }
    // Reading alone never creates the file.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/absent.ini")));
}

TEST_F(IniRules, DamagedInputsNeverBreakTheReader)
{
    struct Case { const char* what; QByteArray data; QStringList sections; };
    // A 300,000-byte line with no '=' must come through as a single key, as checked at 180.
    const QByteArray longLine(300000, 'x');
    // A lone '[' gives a section named with the empty string. NULs are dropped from names, and
    // each high byte here reads as the character of the same number. An FF FE mark makes the data
    // read as little-endian UTF-16, and an odd trailing byte is ignored.
    const Case cases[] = {
        {"empty", QByteArray(), {}},
        {"lone bracket", "[", {""}},
        {"unclosed section", "[abc\nk=v\n", {"abc"}},
        {"NULs", RawBytes("[a\0b]\n\0k=v\0\n"), {"ab"}},
        {"high bytes", RawBytes("[\x81\x8d\xff]\nk=\x90\n"), {QString::fromUtf8("\u0081\u008d\u00ff")}},
        {"one huge line", "[s]\n" + longLine, {"s"}},
        {"only separators", "=\n==\n[]\n=\n", {""}},
        {"CR only", "[a]\rk=v\r[b]\r", {"a", "b"}},
        {"UTF-16 with mark", RawBytes("\xFF\xFE[\0u\0]\0\n\0k\0=\0v\0"), {"u"}},
        {"UTF-16 odd length", RawBytes("\xFF\xFE[\0u\0]\0\n\0k"), {"u"}},
    };
    for (const Case& c : cases) {
        std::vector<IniSection> parsed = ParseIni(c.data);
        QStringList names;
        for (const IniSection& s : parsed) names << s.name;
        EXPECT_EQ(names, c.sections) << c.what;
        // Whatever was read writes back and reads the same again.
        const QByteArray again = SerializeIni(parsed);
        EXPECT_EQ(SerializeIni(ParseIni(again)), again) << c.what;
    }
    std::vector<IniSection> big = ParseIni("[s]\n" + longLine);
    ASSERT_EQ(big.size(), 1u);
    ASSERT_EQ(big[0].entries.size(), 1u);
    EXPECT_EQ(big[0].entries[0].key.size(), longLine.size());
}

TEST_F(IniRules, ManyKeysParseInOnePass)
{
    QByteArray data = "[s]\n";
    // 100,000 lines name only 50,000 keys, each twice. The first value is kept, so k49999 holds
    // 49999 rather than 99999.
    for (int i = 0; i < 100000; ++i) data += "k" + QByteArray::number(i % 50000) + "=" + QByteArray::number(i) + "\n";
    const std::vector<IniSection> parsed = ParseIni(data);
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0].entries.size(), 50000u);
    EXPECT_EQ(parsed[0].entries[49999].value, QStringLiteral("49999"));
}

} // namespace

namespace {

TEST_F(IniRules, ManyWritesThenEraseKeepLookupsRight)
{
    const QString dir = testsupport::freshDir(QStringLiteral("ini-many"));
    // The file does not exist yet; it is created when the first object goes away.
    const QString path = dir + QStringLiteral("/MvexFile.ini");
    {
        TIniFile ini(path);
        for (int i = 0; i < 20000; ++i)
            ini.WriteString(QStringLiteral("/opt/Paper/%1.def").arg(i % 4), QStringLiteral("K%1").arg(i), QString());
        // The section and key differ in case from those written above, so this replaces K1's value
        // rather than adding a key.
        ini.WriteString(QStringLiteral("/OPT/paper/1.DEF"), QStringLiteral("k1"), QStringLiteral("again"));
        ini.EraseSection(QStringLiteral("/opt/Paper/0.def"));
        ini.DeleteKey(QStringLiteral("/opt/Paper/2.def"), QStringLiteral("k2"));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("/opt/Paper/0.def"), QStringLiteral("K0")));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("/opt/Paper/2.def"), QStringLiteral("K2")));
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("/opt/Paper/2.def"), QStringLiteral("K6")));
        // A section written again after being erased is added at the end, which is why 0.def comes
        // last at 214.
        ini.WriteString(QStringLiteral("/opt/Paper/0.def"), QStringLiteral("new"), QStringLiteral("v"));
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"/opt/Paper/1.def", "/opt/Paper/2.def", "/opt/Paper/3.def", "/opt/Paper/0.def"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("/opt/paper/1.def"), QStringLiteral("K1"), QString()), QStringLiteral("again"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("/opt/Paper/3.def")).size(), 5000);
    // 5,000 keys minus the deleted K2.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("/opt/Paper/2.def")).size(), 4999);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("/opt/Paper/0.def")), QStringList{QStringLiteral("new")});
}

} // namespace

namespace {

// A file that already holds every value written is left as it is: not written again, so a
// catalogue's index read at each start costs no write of the whole file.
TEST_F(IniRules, ValuesTheFileHoldsAreNotWrittenAgain)
{
    const QString dir = testsupport::freshDir(QStringLiteral("ini-same"));
    const QString path = testsupport::writeFile(dir + QStringLiteral("/t.ini"), "[A]\r\nOne=1\r\nEmpty=\r\n");
    const auto inode = [&] {
        struct stat st {};
        // Gives 0 when stat fails, so a missing file does not match a real inode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto before = inode();
    {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("a"), QStringLiteral("one"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("A"), QStringLiteral("Empty"), QString());
        EXPECT_TRUE(ini.UpdateFile());
    }
    // Same inode: the file was left untouched, because every value written already matched.
    EXPECT_EQ(inode(), before);
    {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("A"), QStringLiteral("One"), QStringLiteral("2"));
    }
    // A changed value is saved through a temporary file and a rename, so the path now names a new
    // inode.
    EXPECT_NE(inode(), before);
    EXPECT_EQ(ReadBytes(path), QByteArray("[A]\r\nOne=2\r\nEmpty=\r\n"));
}

// A section's keys with their values come as ReadSection and ReadString give them, in every
// kind of file: line ends of each kind, NULs, quotes, keys and sections named twice, the
// encodings a file may be in.
TEST_F(IniRules, SectionPairsAreWhatTheKeysRead)
{
    // Includes junk before the first section, a CR-only line end, a duplicate key, a second [sec]
    // hidden behind the first, a NUL inside a value, a bare key and a comment line.
    const QByteArray ansi = RawBytes("junk\r\n[Sec]\r\nA=1\rb = \"two\" \nA=again\r\n[Other]\nx=y\n[sec]\nC=3\n"
                                  "D=\xE9t\xE9\0z\r\nNoValue\r\n;comment=1\r\n");
    const QByteArray utf8 = "\xEF\xBB\xBF[Sec]\nA=\xC3\xA9\nB=2\r\n";
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : QStringLiteral("[Sec]\r\nA=\u00E9\r\nb=\"q\"\r\n"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QString dir = testsupport::freshDir(QStringLiteral("ini-pairs"));
    int n = 0;
    for (const QByteArray& data : {ansi, utf8, utf16}) {
        SCOPED_TRACE(n);
        const TIniFile ini(testsupport::writeFile(dir + QStringLiteral("/%1.ini").arg(n++), data));
        for (const QString& section :
             {QStringLiteral("SEC"), QStringLiteral("other"), QStringLiteral("none")}) {
            QStringList pairs, expected;
            // The callback runs once per key and must give what ReadSection and ReadString give.
            // For "none", both lists stay empty.
            ini.ReadSectionPairs(
                section, [&](const QString& key, const QString& value) { pairs << key + u'=' + value; });
            for (const QString& key : ini.ReadSection(section))
                expected << key + u'=' + ini.ReadString(section, key, QStringLiteral("-"));
            EXPECT_EQ(pairs, expected) << section.toStdString();
        }
    }
    const TIniFile first(dir + QStringLiteral("/0.ini"));
    QStringList pairs;
    first.ReadSectionPairs(QStringLiteral("sec"),
                           [&](const QString& key, const QString& value) { pairs << key + u'=' + value; });
    // "A" keeps its first value, and b's spaces and quotes are stripped. C and D sit in the second
    // [sec], so they never appear.
    EXPECT_EQ(pairs, (QStringList{"A=1", "b=two"}));
}

} // namespace
