/*
 * Tests a registry emulation that keeps each root key in its own text hive file in the regedit
 * export format, used through TRegIniFile, whose sections are subkeys of the key it opens. A
 * fixture takes the per-test folder from an environment variable and can read or replace the hive
 * file directly, as another process would. The tests cover typed round trips, case-insensitive key
 * and value names, subkey paths, and how often a hive is parsed and written. They also cover hives
 * the reader cannot take whole, which stay readable but must never be rewritten. RegHive is tested
 * on its own as well: what it serializes it must parse back and serialize to the same bytes.
 */
#include <gtest/gtest.h>

#include "platform/lossless_text.h"
#include "platform/registry_testing.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>

namespace {

// Bytes of a literal, NULs included.
template <size_t N>
QByteArray Literal(const char (&s)[N])
{
    // N - 1 drops the literal's terminating NUL but keeps any embedded NULs; for example,
    // Literal("a\0b") gives 3 bytes.
    return QByteArray(s, N - 1);
}

// The key has leading and trailing backslashes. Other tests open the same key without them, so
// TRegIniFile must accept both spellings.
const QString kKey = QStringLiteral("\\Software\\Tarnwick\\Korvane\\2.0\\");

// Each test gets its own registry folder (the harness's).
class RegistryTest : public ::testing::Test {
protected:
    // dir is used to list the folder's files and to build a path that cannot be created.
    void SetUp() override { dir = qEnvironmentVariable("KORVANE_REGISTRY_DIR"); }
    QByteArray hiveText(RootKey root = RootKey::CurrentUser) const
    {
        QFile f(RegHiveFile(root));
        // A missing or unreadable hive reads as empty bytes, which the tests check with isEmpty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeHive(const QByteArray& data, RootKey root = RootKey::CurrentUser) const
    {
        QFile f(RegHiveFile(root));
        // WriteOnly truncates the file, so the hive is replaced whole, as if another process had
        // rewritten it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QString dir;
};

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheHiveFile)
{
    {
        TRegIniFile reg(kKey);
        // Quotes, a backslash and non-ASCII letters test the escaping and the UTF-8 bytes expected
        // in the file below.
        reg.WriteString(QStringLiteral("Settings"), QStringLiteral("Name"), QStringLiteral("Label \"A\" C:\\x ü €"));
        // Integers are stored as strings, not dwords: the file holds "Count"="-42".
        reg.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Count"), -42);
        reg.WriteBool(QStringLiteral("Settings"), QStringLiteral("Flag"), true);
        // ReadInteger returns the dword as a signed int with the same bits, and ReadString returns
        // its unsigned decimal, 3735928559.
        reg.WriteDWord(QStringLiteral("Settings"), QStringLiteral("Mask"), 0xDEADBEEF);
        reg.WriteBinary(QStringLiteral("Settings"), QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
        // A CR LF inside the text makes the writer use a hex(1) value, which reads back as the
        // same string.
        reg.WriteString(QStringLiteral("Settings"), QStringLiteral("Lines"), QStringLiteral("one\r\ntwo"));
        EXPECT_TRUE(reg.LastWriteOk());
    }
    const QByteArray text = hiveText();
    EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\n"));
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\Software\\Tarnwick\\Korvane\\2.0\\Settings]\n"));
    EXPECT_TRUE(text.contains("\"Name\"=\"Label \\\"A\\\" C:\\\\x \xC3\xBC \xE2\x82\xAC\"\n"));
    EXPECT_TRUE(text.contains("\"Count\"=\"-42\"\n"));
    EXPECT_TRUE(text.contains("\"Mask\"=dword:deadbeef\n"));
    EXPECT_TRUE(text.contains("\"Blob\"=hex:00,01,ff\n"));
    EXPECT_TRUE(text.contains("\"Lines\"=hex(1):"));

    TRegIniFile reg(kKey);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Settings"), QStringLiteral("Name"), QString()),
              QStringLiteral("Label \"A\" C:\\x ü €"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Count"), 0), -42);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Settings"), QStringLiteral("Flag"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Mask"), 0), int(0xDEADBEEF));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Settings"), QStringLiteral("Mask"), QString()), QStringLiteral("3735928559"));
    EXPECT_EQ(reg.ReadBinary(QStringLiteral("Settings"), QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Settings"), QStringLiteral("Lines"), QString()), QStringLiteral("one\r\ntwo"));
    // Wrong types and missing values give the default.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Name"), 7), 7);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Settings"), QStringLiteral("Blob"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Settings"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    // ReadBool on a missing section returns whichever default it is given.
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Nowhere"), QStringLiteral("Flag"), false));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Nowhere"), QStringLiteral("Flag"), true));
}

TEST_F(RegistryTest, DefaultValueAndCreationOrder)
{
    {
        // The LocalMachine root has a hive file of its own, separate from the current user's.
        TRegIniFile reg(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"),
                        RootKey::LocalMachine);
        reg.WriteString(QStringLiteral("korvane"), QStringLiteral("Path"), QStringLiteral("/opt/korvane"));
        // An empty value name means the key's default value, written as "@=" in the hive.
        reg.WriteString(QStringLiteral("korvane"), QString(), QStringLiteral("/opt/korvane/korvane"));
        reg.WriteString(QStringLiteral("korvane"), QStringLiteral("Zeta"), QStringLiteral("z"));
        reg.WriteString(QStringLiteral("korvane"), QStringLiteral("Alpha"), QStringLiteral("a"));
        // "PATH" matches "Path" without case. The value keeps its place and its first spelling, as
        // ReadSection shows below.
        reg.WriteString(QStringLiteral("korvane"), QStringLiteral("PATH"),
                        QStringLiteral("/opt/k2")); // replaces in place
    }

    EXPECT_TRUE(hiveText(RootKey::LocalMachine).contains("@=\"/opt/korvane/korvane\"\n"));
    EXPECT_TRUE(hiveText().isEmpty()); // the other root's hive is untouched
    // The key is opened without leading or trailing backslashes to show that both spellings reach
    // the same key.
    TRegIniFile again(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"), RootKey::LocalMachine);
    EXPECT_EQ(again.ReadString(QStringLiteral("korvane"), QString(), QString()), QStringLiteral("/opt/korvane/korvane"));
    // Value names come in creation order, not sorted; the default value appears as an empty string
    // in the place where it was added.
    EXPECT_EQ(again.ReadSection(QStringLiteral("korvane")),
              (QStringList{QStringLiteral("Path"), QString(), QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    EXPECT_EQ(again.ReadString(QStringLiteral("korvane"), QStringLiteral("path"), QString()), QStringLiteral("/opt/k2"));
}

TEST_F(RegistryTest, KeysAndNamesMatchWithoutCase)
{
    {
        TRegIniFile reg(kKey);
        reg.WriteString(QStringLiteral("BasicInfo"), QStringLiteral("PaperID"), QStringLiteral("{X}"));
    }
    TRegIniFile other(QStringLiteral("\\SOFTWARE\\tarnwick\\KORVANE\\2.0"));
    EXPECT_EQ(other.ReadString(QStringLiteral("basicinfo"), QStringLiteral("paperid"), QString()), QStringLiteral("{X}"));
    EXPECT_TRUE(other.ValueExists(QStringLiteral("BASICINFO"), QStringLiteral("PAPERID")));
    EXPECT_TRUE(other.KeyExists(QStringLiteral("basicINFO")));
    // Writing through a differently cased section name adds to the existing key rather than
    // creating a second one.
    other.WriteString(QStringLiteral("basicinfo"), QStringLiteral("Other"), QStringLiteral("1"));
    // One key, spelt as first written.
    EXPECT_EQ(other.ReadSections(), QStringList{QStringLiteral("BasicInfo")});
    // The hive keeps only the first spelling: "BasicInfo]" appears once and no lower-case form
    // appears.
    EXPECT_EQ(hiveText().count("BasicInfo]"), 1);
    EXPECT_EQ(hiveText().count("asicinfo"), 0);
}

TEST_F(RegistryTest, SectionsWithBackslashesAreSubkeyPaths)
{
    TRegIniFile reg(kKey);
    // Backslashes in a section name create nested subkeys. ReadSections lists only the direct
    // children of the opened key, in creation order.
    reg.WriteInteger(QStringLiteral("Toolbars\\Standard"), QStringLiteral("Left"), 10);
    reg.WriteInteger(QStringLiteral("Toolbars\\Paint\\Docked"), QStringLiteral("Top"), 20);
    reg.WriteString(QStringLiteral("History File List"), QStringLiteral("File1"), QStringLiteral("/a.kvo"));

    EXPECT_EQ(reg.ReadSections(), (QStringList{QStringLiteral("Toolbars"), QStringLiteral("History File List")}));
    // kKey already ends in a backslash, so appending "Toolbars\" opens the subkey itself.
    TRegIniFile bars(kKey + QStringLiteral("Toolbars\\"));
    EXPECT_EQ(bars.ReadSections(), (QStringList{QStringLiteral("Standard"), QStringLiteral("Paint")}));
    EXPECT_EQ(bars.ReadInteger(QStringLiteral("Paint\\Docked"), QStringLiteral("Top"), 0), 20);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Toolbars\\Paint")));

    // EraseSection matches without case and removes the whole subtree below the section.
    reg.EraseSection(QStringLiteral("TOOLBARS"));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Toolbars")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Toolbars\\Paint\\Docked")));
    EXPECT_EQ(reg.ReadSections(), QStringList{QStringLiteral("History File List")});
    reg.EraseSection(QString()); // never erases the key itself
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("History File List")));

    // DeleteKey removes one value, matched without case, and leaves the key in place.
    reg.DeleteKey(QStringLiteral("History File List"), QStringLiteral("file1"));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("History File List"), QStringLiteral("File1")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("History File List")));
}

TEST_F(RegistryTest, OpeningCreatesTheKeyAndWritesLeaveNoTemporaryFiles)
{
    {
        TRegIniFile reg(QStringLiteral("\\Software\\New\\Key\\"));
        // Opening the key creates it, so it exists before any value is written.
        EXPECT_TRUE(reg.KeyExists(QString()));
        for (int i = 0; i < 5; ++i) reg.WriteInteger(QString(), QStringLiteral("V%1").arg(i), i);
    }
    // The key header is followed directly by the first value, in write order.
    EXPECT_TRUE(hiveText().contains("[HKEY_CURRENT_USER\\Software\\New\\Key]\n\"V0\"=\"0\"\n"));
    const QStringList left = QDir(dir).entryList(QDir::Files);
    for (const QString& f : left) EXPECT_FALSE(f.contains(QLatin1String(".tmp"))) << f.toStdString();
}

TEST_F(RegistryTest, UnwritableFolderIsReportedNotIgnored)
{
    const QString blocker = dir + QStringLiteral("/file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A regular file sits where the hive folder would have to be created. The variable changes
    // after SetUp, so the test relies on the folder being taken when the key is opened.
    qputenv("KORVANE_REGISTRY_DIR", QFile::encodeName(blocker + QStringLiteral("/sub")));
    TRegIniFile reg(kKey);
    reg.WriteString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("x"));
    EXPECT_FALSE(reg.LastWriteOk());
    // A failed write is not kept for reading here: the default comes back.
    EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("def")), QStringLiteral("def"));
}

// The hive is parsed once and kept; a change on disk by another process is seen at the next read.
TEST_F(RegistryTest, HiveIsParsedOnceAndFollowsChangesOnDisk)
{
    {
        TRegIniFile reg(kKey);
        reg.WriteString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("one"));
    }
    // RegHiveFileParses counts hive parses. Across 200 accesses that both read and write, the
    // count must not rise.
    const int before = RegHiveFileParses();
    for (int i = 0; i < 200; ++i) {
        TRegIniFile reg(kKey);
        EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("V"), QString()), QStringLiteral("one"));
        reg.WriteInteger(QStringLiteral("S"), QStringLiteral("N"), i);
    }
    EXPECT_EQ(RegHiveFileParses(), before);   // our own writes need no parse
    EXPECT_TRUE(hiveText().contains("\"N\"=\"199\""));

    // Another process rewrites the file: the next read sees it.
    QByteArray text = hiveText();
    text.replace("\"V\"=\"one\"", "\"V\"=\"two\"");
    // Another process's rewrite of the file is noticed at the next open, which parses it exactly
    // once.
    writeHive(text);
    TRegIniFile reg(kKey);
    EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("V"), QString()), QStringLiteral("two"));
    EXPECT_EQ(RegHiveFileParses(), before + 1);
    // And our next write keeps its change.
    reg.WriteString(QStringLiteral("S"), QStringLiteral("W"), QStringLiteral("w"));
    // The next write builds on the reparsed content, so the outside change to "two" survives it.
    EXPECT_TRUE(hiveText().contains("\"V\"=\"two\""));
}

// An access (one TRegIniFile) writes its hive once, when it ends, for all the values it set, and
// not at all when they are what the file holds; what another process wrote meanwhile stays.
TEST_F(RegistryTest, OneWritePerAccessAndNoneWhenNothingChanges)
{
    // setAll erases the list, then writes 20 numbered values and one flag. Calling it again with
    // the same base leaves the file unchanged, so the write count must not move.
    const auto setAll = [](int base) {
        TRegIniFile reg(kKey);
        reg.EraseSection(QStringLiteral("List"));
        for (int i = 0; i < 20; ++i)
            reg.WriteInteger(QStringLiteral("List"), QStringLiteral("F%1").arg(i), base + i);
        reg.WriteBool(QStringLiteral("S"), QStringLiteral("Toolbar"), true);
    };
    const int before = RegHiveFileWrites();
    setAll(0);
    EXPECT_EQ(RegHiveFileWrites(), before + 1);
    EXPECT_TRUE(hiveText().contains("\"F19\"=\"19\""));
    setAll(0);
    EXPECT_EQ(RegHiveFileWrites(), before + 1);
    // New values cost exactly one more write for all 21 of them.
    setAll(100);
    EXPECT_EQ(RegHiveFileWrites(), before + 2);
    EXPECT_TRUE(hiveText().contains("\"F19\"=\"119\""));
    {
        TRegIniFile reg(kKey);
        reg.WriteString(QStringLiteral("S"), QStringLiteral("Mine"), QStringLiteral("m"));
        EXPECT_TRUE(reg.LastWriteOk());
        // "Mine" is already in the file while the access is still open.
        EXPECT_TRUE(hiveText().contains("\"Mine\"=\"m\""));
        reg.WriteString(QStringLiteral("S"), QStringLiteral("Later"), QStringLiteral("l"));
        // Another process adds "Theirs" while "Later" is still pending. When the access ends, both
        // must be in the file, so the final write merges with what is on disk.
        QByteArray text = hiveText();
        text.replace("\"Toolbar\"=\"1\"", "\"Toolbar\"=\"1\"\n\"Theirs\"=\"t\"");
        writeHive(text);
    }
    const QByteArray text = hiveText();
    EXPECT_TRUE(text.contains("\"Theirs\"=\"t\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"Later\"=\"l\"")) << text.toStdString();
}

// Hives that cannot be read whole are read as far as they can be and never written back: the
// changes of the run stay in memory. A key nested 20,000 deep is read without recursion.
TEST_F(RegistryTest, HiveThatCannotBeReadWholeIsNeverRewritten)
{
    const QByteArray head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"ok\"\n\n";
    // deep appends the given number of "\a" components to the key path. The key with "V" comes
    // before it and stays readable in every case.
    auto deep = [&](int levels) {
        QByteArray path = "HKEY_CURRENT_USER\\Software\\K";
        path.reserve(path.size() + 2 * levels);
        for (int i = 0; i < levels; ++i) path += "\\a";
        return head + "[" + path + "]\n\"D\"=\"deep\"\n";
    };
    // whole tells whether the hive can be read whole and so stays writable. The case at the bound
    // uses two fewer levels than RegMaxKeyDepth; RegMaxKeyDepth itself is past the bound.
    struct Case { const char* what; std::function<QByteArray()> data; bool whole; } cases[] = {
        {"key 20,000 levels deep", [&] { return deep(20000); }, false},
        {"key just past the depth bound", [&] { return deep(RegMaxKeyDepth); }, false},
        {"key at the depth bound", [&] { return deep(RegMaxKeyDepth - 2); }, true},
        {"larger than the cap", [&] {
             QByteArray big = head + "[HKEY_CURRENT_USER\\Software\\Big]\n";
             const QByteArray line = "\"" + QByteArray(200, 'n') + "\"=\"" + QByteArray(800, 'v') + "\"\n";
             while (big.size() <= 64 * 1024 * 1024) big += line;
             return big;
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray original = c.data();
        writeHive(original);
        TRegIniFile reg(QStringLiteral("Software\\K"));
        // Even a hive that cannot be read whole gives the value that comes before the part the
        // reader cannot take.
        EXPECT_EQ(reg.ReadString(QString(), QStringLiteral("V"), QString()), QStringLiteral("ok"));
        EXPECT_EQ(reg.HiveWritable(), c.whole);
        reg.WriteString(QString(), QStringLiteral("New"), QStringLiteral("n"));
        // For a partial hive the write fails, yet the new value can still be read within the same
        // access.
        EXPECT_EQ(reg.LastWriteOk(), c.whole);
        EXPECT_EQ(reg.ReadString(QString(), QStringLiteral("New"), QString()), QStringLiteral("n"));
        // Partial hives must stay byte for byte as they were; whole ones are rewritten and keep
        // the deep key.
        if (!c.whole)
            EXPECT_TRUE(hiveText() == original);
        else
            EXPECT_TRUE(hiveText().contains("\"D\"=\"deep\""));
    }
    // A file that exists but cannot be read is not replaced either.
    writeHive(head);
    const QByteArray file = QFile::encodeName(RegHiveFile(RootKey::CurrentUser));
    ::chmod(file.constData(), 0);
    testsupport::WithoutPrivileges([&] {
        QFile probe(RegHiveFile(RootKey::CurrentUser));
        ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "permissions do not stop this user";
        TRegIniFile reg(QStringLiteral("Software\\K"));
        reg.WriteString(QString(), QStringLiteral("New"), QStringLiteral("n"));
        EXPECT_FALSE(reg.LastWriteOk());
    });
    ::chmod(file.constData(), 0600);
    EXPECT_EQ(hiveText(), head);
}

// A hive with a line the reader cannot take is read as far as it parses and, like one too large
// or too deep, never written back: it stays byte for byte as it was after a run that wrote
// settings, and a key of another root is never taken into the user's key.
TEST_F(RegistryTest, LinesTheReaderCannotTakeLeaveTheHiveAsItIs)
{
    const QByteArray head =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"ok\"\n";
    // About 38 KB of plain text lines, with no header and no key.
    QByteArray noHive;
    for (int i = 0; noHive.size() < 38 * 1024; ++i)
        noHive += "Line " + QByteArray::number(i) + " of notes that are no settings at all\n";
    QString utf16 =
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\K]\r\n"
                       "\"V\"=\"ok\"\r\n\"L\"=\"x");
    // An unpaired high surrogate inside a string value makes the UTF-16 file impossible to decode
    // cleanly.
    utf16 += QChar(0xD800);
    utf16 += QStringLiteral("y\"\r\n");
    struct Case {
        const char* what;
        QByteArray data;
        const char* v; // what value "V" of Software\K reads, nullptr = absent
    };
    // Each case is read up to the line the reader cannot take, and v gives the expected "V". The
    // lower-case "v" case shows a repeated name overriding the earlier value. head.mid(38) drops
    // the 36-byte header line and its two newlines, so "X" comes before any key.
    const Case cases[] = {
        {"a qword value", head + "\"Q\"=qword:0000000000000001\n", "ok"},
        {"a comment line", head + "; the paths below are mine\n\"W\"=\"w\"\n", "ok"},
        {"two strings for one value", head + "\"S\"=\"a\" \"b\"\n", "ok"},
        {"a key header without its bracket", head + "[HKEY_CURRENT_USER\\Software\\K\\Sub\n\"S\"=\"s\"\n",
         "ok"},
        {"a key of another root",
         head + "[HKEY_LOCAL_MACHINE\\Software\\K]\n\"V\"=\"machine\"\n\"M\"=\"m\"\n", "ok"},
        {"another root only",
         QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\K]\n"
                    "\"V\"=\"machine\"\n"),
         nullptr},
        {"a deleted key", head + "[-HKEY_CURRENT_USER\\Software\\K\\Old]\n", "ok"},
        {"a deleted value", head + "\"Old\"=-\n", "ok"},
        {"a value named twice", head + "\"v\"=\"later\"\n", "later"},
        {"a value before any key", "Windows Registry Editor Version 5.00\n\n\"X\"=\"x\"\n" + head.mid(38),
         "ok"},
        {"a string with a NUL in it", head + Literal("\"N\"=\"a\0b\"\n"), "ok"},
        {"a wide string without its final NUL", head + "\"H\"=hex(1):6f,00,6b,00\n", "ok"},
        {"a wide string with data after its NUL", head + "\"H\"=hex(2):6f,00,00,00,6b,00,00,00\n", "ok"},
        {"a hex list cut short", head + "\"B\"=hex:01,0\n", "ok"},
        {"a file without the header line", head.mid(38), "ok"},
        {"38 KB that are no hive", noHive, nullptr},
        {"a UTF-16 file with a lone surrogate",
         QByteArray("\xFF\xFE", 2) +
             QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2),
         "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeHive(c.data);
        TRegIniFile reg(QStringLiteral("Software\\K"));
        EXPECT_EQ(reg.ReadString(QString(), QStringLiteral("V"), QStringLiteral("<absent>")),
                  QString::fromUtf8(c.v ? c.v : "<absent>"));
        // In every case the hive is marked not writable, even where "V" reads correctly.
        EXPECT_FALSE(reg.HiveWritable());
        reg.WriteString(QStringLiteral("Option"), QStringLiteral("New"), QStringLiteral("n"));
        EXPECT_FALSE(reg.LastWriteOk());
        EXPECT_EQ(reg.ReadString(QStringLiteral("Option"), QStringLiteral("New"), QString()),
                  QStringLiteral("n"));
        EXPECT_TRUE(hiveText() == c.data);
        // No other file, hidden ones included, is left in the folder after the failed write.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});
    }
    // The other root's keys are that root's own: the machine hive reads them.
    writeHive(head + "[HKEY_LOCAL_MACHINE\\Software\\K]\n\"M\"=\"m\"\n", RootKey::LocalMachine);
    TRegIniFile machine(QStringLiteral("Software\\K"), RootKey::LocalMachine);
    EXPECT_EQ(machine.ReadString(QString(), QStringLiteral("M"), QString()), QStringLiteral("m"));
    EXPECT_EQ(machine.ReadString(QString(), QStringLiteral("V"), QStringLiteral("<absent>")),
              QStringLiteral("<absent>"));
}

// Names, texts and key names that are not UTF-8 (a path in Latin-1 bytes) are read and written back
// byte for byte; forms the writer spells differently are still read whole.
TEST_F(RegistryTest, BytesThatAreNotUtf8SurviveAWrite)
{
    // Bytes that are not valid UTF-8 appear in a value, in a value name and in a key name. Another
    // value mixes valid sequences with stray and cut-short bytes.
    const QByteArray latin1 = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software]\n\n"
                              "[HKEY_CURRENT_USER\\Software\\K]\n"
                              "\"LastDir\"=\"/home/j\xF6rg/B\xFC"
                              "cher\"\n"
                              "\"Gr\xFC\xDF"
                              "e\"=\"caf\xE9\"\n"
                              "\"Mixed\"=\"\xC3\xA9 \xE9 \xE2\x82 \xF0\x9F\x8E\xB5\"\n\n"
                              "[HKEY_CURRENT_USER\\Software\\K\\Ordner \xE4\xF6\xFC]\n"
                              "\"X\"=dword:00000001\n\n";
    writeHive(latin1);
    {
        TRegIniFile reg(QStringLiteral("Software\\K"));
        EXPECT_TRUE(reg.HiveWritable());
        const QString dirValue = reg.ReadString(QString(), QStringLiteral("LastDir"), QString());
        // EncodeLosslessUtf8 turns the string back into the exact bytes of the file, which shows
        // that ReadString decoded them without loss.
        EXPECT_EQ(EncodeLosslessUtf8(dirValue), QByteArray("/home/j\xF6rg/B\xFC"
                                                           "cher"));
        EXPECT_EQ(reg.ReadSections(), QStringList{DecodeLosslessUtf8("Ordner \xE4\xF6\xFC")});
        reg.WriteString(QStringLiteral("Option"), QStringLiteral("New"), QStringLiteral("n"));
        EXPECT_TRUE(reg.LastWriteOk());
    }
    const QByteArray written = hiveText();
    // The written file still starts with every original byte; the new value is added after them.
    EXPECT_TRUE(written.startsWith(latin1)) << written.toStdString();
    EXPECT_TRUE(written.contains("\"New\"=\"n\""));

    // What the writer spells its own way reads whole and keeps its data.
    struct Case {
        const char* what;
        QByteArray data;
        const char* value;
    };
    const QByteArray key = "[HKEY_CURRENT_USER\\Software\\K]\r\n";
    // Each case is a form the writer spells its own way: an older header with CR LF, a byte-order
    // mark, a hex(1) string, a key spelt twice, and an empty file. Each must stay writable.
    const Case cases[] = {
        {"old header, CR LF", "REGEDIT4\r\n\r\n" + key + "\"V\"=\"ok\"\r\n", "ok"},
        {"byte order mark", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n" + key + "\"V\"=\"ok\"\n",
         "ok"},
        {"wide string", "Windows Registry Editor Version 5.00\n" + key + "\"V\"=hex(1):6f,00,6b,00,00,00\n",
         "ok"},
        {"key spelt twice",
         "Windows Registry Editor Version 5.00\n" + key +
             "\"A\"=\"a\"\n[HKEY_CURRENT_USER\\SOFTWARE\\k]\n\"V\"=\"ok\"\n",
         "ok"},
        {"an empty file", QByteArray(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeHive(c.data);
        TRegIniFile reg(QStringLiteral("Software\\K"));
        EXPECT_TRUE(reg.HiveWritable());
        reg.WriteString(QStringLiteral("Option"), QStringLiteral("New"), QStringLiteral("n"));
        EXPECT_TRUE(reg.LastWriteOk());
        // A second access reads the rewritten file, so the value must survive the rewrite.
        TRegIniFile again(QStringLiteral("Software\\K"));
        EXPECT_EQ(again.ReadString(QString(), QStringLiteral("V"), QStringLiteral("<absent>")),
                  QString::fromUtf8(c.value ? c.value : "<absent>"));
        EXPECT_TRUE(hiveText().contains("\"New\"=\"n\""));
    }
}

// A damaged hive is read as far as it parses; what follows a bad line still counts.
TEST_F(RegistryTest, DamagedHivesReadAsFarAsTheyParse)
{
    struct Case {
        const char* what;
        QByteArray data;
        const char* value;     // value "V" of key Software\K
        const char* expected;  // nullptr = absent
    };
    const QByteArray head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\K]\n";
    // Rejected lines drop only their own value. A dword of nine digits, single-digit hex bytes and
    // text after a closing quote each leave "V" absent. A value before any key, or below an
    // unclosed or deleted key header, belongs to no key. A hex list continued with a trailing
    // backslash is read as one value.
    const Case cases[] = {
        {"plain", head + "\"V\"=\"ok\"\n", "V", "ok"},
        {"truncated string", head + "\"V\"=\"unterminated", "V", nullptr},
        {"truncated name", head + "\"V", "V", nullptr},
        {"bad line then good", head + "garbage here\n\"W\"=dword:zz\n\"V\"=\"ok\"\n", "V", "ok"},
        {"dword too long", head + "\"V\"=dword:123456789\n", "V", nullptr},
        {"odd hex", head + "\"V\"=hex:0,1\n", "V", nullptr},
        {"hex continues", head + "\"V\"=hex(1):6f,00,\\\n  6b,00,00,00\n", "V", "ok"},
        {"value before any key", QByteArray("\"V\"=\"x\"\n[HKEY_CURRENT_USER\\Software\\K]\n"), "V", nullptr},
        {"unclosed key header", QByteArray("[HKEY_CURRENT_USER\\Software\\K\n\"V\"=\"x\"\n"), "V", nullptr},
        {"deleted key header", QByteArray("[-HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"x\"\n"), "V", nullptr},
        {"NUL literal and CR line ends", Literal("[HKEY_CURRENT_USER\\Software\\K]\r\0\0\r\"V\"=\"ok\"\r"),
         "V", "ok"},
        {"key spelt twice merges", head + "\"V\"=\"a\"\n[HKEY_CURRENT_USER\\SOFTWARE\\k]\n\"v\"=\"b\"\n", "V",
         "b"},
        {"trailing text after string", head + "\"V\"=\"ok\" junk\n", "V", nullptr},
        {"binary noise", Literal("\x01\xff[\\\\]\"=\x80\x00"), "V", nullptr},
    };
    for (const Case& c : cases) {
        writeHive(c.data);
        TRegIniFile reg(QStringLiteral("Software\\K"));
        // The name is built with fromLatin1 from the case's plain ASCII field.
        const QString got = reg.ReadString(QString(), QString::fromLatin1(c.value), QStringLiteral("<absent>"));
        EXPECT_EQ(got, c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<absent>")) << c.what;
    }

    // A real UTF-16 file (what regedit writes) is read too.
    QString utf16 = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\K]\r\n\"V\"=\"ok\"\r\n");
    // The FF FE mark comes before the string's UTF-16 code units, copied as they lie in memory.
    writeHive(QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2));
    EXPECT_EQ(TRegIniFile(QStringLiteral("Software\\K")).ReadString(QString(), QStringLiteral("V"), QString()),
              QStringLiteral("ok"));
}

TEST(RegHive, SerializeThenParseIsStable)
{
    RegHive h;
    // createKey on "A\B" also creates the parent "A", which is why the parsed hive holds two keys.
    RegKey& k = h.createKey(QStringLiteral("A\\B"));
    RegValue s;
    // The name holds a quote and a backslash, and the text holds a tab, so the serializer's
    // escaping is exercised in both.
    s.name = QStringLiteral("quote\"back\\slash");
    s.text = QStringLiteral("tab\there");
    k.values.push_back(s);
    RegValue b;
    b.kind = RegValue::Binary;
    // The raw type number must come through serialize and parse unchanged, alongside bytes with an
    // embedded NUL.
    b.rawType = 7;
    b.bytes = QByteArray("a\0b", 3);
    k.values.push_back(b);
    const QByteArray once = h.serialize(QStringLiteral("HKEY_CURRENT_USER"));
    const RegHive back = RegHive::parse(once, QStringLiteral("HKEY_CURRENT_USER"));
    ASSERT_EQ(back.keys.size(), 2u); // the parent is created too
    // subKeys and findKey match without case, and subKeys returns the spelling used at creation.
    EXPECT_EQ(back.subKeys(QStringLiteral("a")), QStringList{QStringLiteral("B")});
    const RegKey* bk = back.findKey(QStringLiteral("a\\b"));
    ASSERT_NE(bk, nullptr);
    ASSERT_EQ(bk->values.size(), 2u);
    EXPECT_EQ(bk->values[0].name, s.name);
    EXPECT_EQ(bk->values[0].text, s.text);
    EXPECT_EQ(bk->values[1].rawType, 7u);
    EXPECT_EQ(bk->values[1].bytes, b.bytes);
    // Serializing the parsed hive again gives the same bytes, so a read and write cycle does not
    // change the format.
    EXPECT_EQ(back.serialize(QStringLiteral("HKEY_CURRENT_USER")), once);
}

} // namespace
