// Item identifier lists: arithmetic, walking, the sortable list, the "Shell IDList Array"
// block (with damaged blocks from outside), and the small text routines.
#include "shellcontrols/shell_controls.h"
#include "shellcontrols/shell_namespace.h"
#include "shellcontrols/shell_utils.h"
#include "platform/version.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstring>
#include <stdexcept>

namespace {

// A list from items given as (kind, name).
QByteArray List(std::initializer_list<std::pair<char, const char*>> items)
{
    QByteArray out;
    for (const auto& [kind, name] : items) {
        const QByteArray n(name);
        // The size counts its own two bytes, the kind byte and the name, stored low byte first.
        // {'F', "a"} gives 4, followed by 'F' and 'a'.
        const uint16_t cb = uint16_t(3 + n.size());
        out += char(cb & 0xFF);
        out += char(cb >> 8);
        out += kind;
        out += n;
    }
    // Two zero bytes end the list, so List({}) is the two-byte empty list and {'F', "a"} makes six
    // bytes.
    return out + QByteArray("\0\0", 2);
}

PCItemIDList P(const QByteArray& b)
{
    // Views the bytes in place, so the pointer is good only while the QByteArray lives and is
    // unchanged.
    return reinterpret_cast<PCItemIDList>(b.constData());
}

QByteArray Take(PItemIDList p)
{
    // The list each tested call returns is handed to TPidlHolder for the scope of Take, after its
    // bytes are copied out. A null result gives an empty array.
    TPidlHolder hold(p);
    return p ? IdListBytes(p) : QByteArray();
}

// Counts what it hands out and takes back.
class CountingMalloc : public IMalloc {
public:
    void* Alloc(size_t size) override
    {
        ++allocs;
        return std::malloc(size);
    }
    // Reallocation is passed through but not counted.
    void* Realloc(void* p, size_t size) override { return std::realloc(p, size); }
    void Free(void* p) override
    {
        ++frees;
        std::free(p);
    }
    int allocs = 0, frees = 0;
};

} // namespace

TEST(ItemIdListTest, ArithmeticTable)
{
    const QByteArray empty = List({});
    const QByteArray one = List({{'F', "a"}});
    const QByteArray two = List({{'F', "bb"}, {'F', "ccc"}});
    EXPECT_EQ(IdListLen(nullptr), 0u);
    EXPECT_EQ(IdListLen(P(empty)), 2u);
    EXPECT_EQ(IdListLen(P(one)), 6u);
    // "bb" makes a 5-byte item, "ccc" a 6-byte one, plus the 2-byte terminator: 13.
    EXPECT_EQ(IdListLen(P(two)), 5u + 6u + 2u);
    EXPECT_EQ(IdListCount(P(two)), 2);

    struct Case {
        const char* what;
        PCItemIDList first, second;
        QByteArray joined;
    } cases[] = {
        {"nil and a list", nullptr, P(one), one},
        {"list and nil", P(one), nullptr, one},
        {"two empty lists", P(empty), P(empty), empty},
        {"nil and nil", nullptr, nullptr, empty},
        {"two lists", P(one), P(two), List({{'F', "a"}, {'F', "bb"}, {'F', "ccc"}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Take(ConcatIdLists(nullptr, c.first, c.second)), c.joined) << c.what;
    // Copying nil also yields the empty list, not null.
    EXPECT_EQ(Take(CopyIdList(nullptr, nullptr)), empty);
    EXPECT_EQ(Take(CopyIdList(nullptr, P(two))), two);

    CountingMalloc counting;
    PItemIDList mine = CopyIdList(&counting, P(two));
    // Given an allocator, the copy comes from it in exactly one allocation, so it is returned
    // through the same allocator.
    EXPECT_EQ(counting.allocs, 1);
    counting.Free(mine);

    EXPECT_EQ(CompareAbsIdLists(nullptr, nullptr), 0);
    // The empty list compares below nil, and below any list that has items.
    EXPECT_EQ(CompareAbsIdLists(P(empty), nullptr), -1);
    EXPECT_EQ(CompareAbsIdLists(P(empty), P(empty)), 0);
    EXPECT_EQ(CompareAbsIdLists(P(empty), P(one)), -1);
}

TEST(ItemIdListTest, WalkingAList)
{
    const QByteArray three = List({{'H', ""}, {'F', "docs"}, {'F', "cd"}});
    TNSIdListArray a(P(three));
    EXPECT_EQ(a.GetCount(), 3);
    // GetItem returns item i alone as a one-item list with its own terminator. Index 3 of a
    // three-item list, and -1, give null.
    EXPECT_EQ(IdListBytes(a.GetItem(1)), List({{'F', "docs"}}));
    EXPECT_EQ(a.GetItem(3), nullptr);
    EXPECT_EQ(a.GetItem(-1), nullptr);
    EXPECT_EQ(IdListBytes(a.GoUp(1)), List({{'H', ""}, {'F', "docs"}}));
    // GoUp(n) drops the last n items: GoUp(3) of three items leaves the empty list, and GoUp(4)
    // gives null.
    EXPECT_EQ(IdListBytes(a.GoUp(3)), List({}));
    EXPECT_EQ(a.GoUp(4), nullptr);
    TNSIdListArray none(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
    // A nil list gives null for everything, even GoUp(0).
    EXPECT_EQ(none.GoUp(0), nullptr);
    EXPECT_EQ(none.GetItem(0), nullptr);
    // The empty list (the desktop) has no items: any item of it is the empty list again.
    const QByteArray desktop = List({});
    TNSIdListArray empty(P(desktop));
    EXPECT_EQ(empty.GetCount(), 0);
    // Any non-negative index of the empty list returns the empty list itself. A negative index is
    // still refused, as the check below shows.
    for (int i : {0, 2}) {
        PCItemIDList item = empty.GetItem(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(IdListLen(item), 2u) << i;
    }
    EXPECT_EQ(empty.GetItem(-1), nullptr);
}

TEST(ItemIdListTest, SortedListRejectsADuplicateAndKeepsItsContents)
{
    const QByteArray a = List({{'F', "a"}}), b = List({{'F', "b"}}), c = List({{'F', "c"}});
    TNSPidlList list;
    // A sorted list keeps items in compare order, and Add returns the index an item landed at: b
    // goes between a and c, at 1.
    list.SetSorted(true);
    list.Add(const_cast<PItemIDList>(P(c)));
    list.Add(const_cast<PItemIDList>(P(a)));
    EXPECT_EQ(list.Add(const_cast<PItemIDList>(P(b))), 1);
    const QByteArray again = List({{'F', "b"}});
    try {
        // By default a duplicate by content throws a runtime_error with this text, and the list
        // keeps its three entries.
        list.Add(const_cast<PItemIDList>(P(again)));
        FAIL() << "a duplicate was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TNSPidlList: Duplicate PIDL");
    }
    ASSERT_EQ(list.Count(), 3);
    // The list holds the pointers it was given, not copies.
    EXPECT_EQ(list.PIDL(0), P(a));
    EXPECT_EQ(list.PIDL(2), P(c));
    // IndexOf matches by content: again is a separate buffer equal to b.
    EXPECT_EQ(list.IndexOf(P(again)), 1);
    list.Duplicates = dupIgnore;
    // dupIgnore returns the existing index and adds nothing, whereas dupAccept below adds the
    // duplicate.
    EXPECT_EQ(list.Add(const_cast<PItemIDList>(P(again))), 1);
    EXPECT_EQ(list.Count(), 3);
    list.Duplicates = dupAccept;
    list.Add(const_cast<PItemIDList>(P(again)));
    EXPECT_EQ(list.Count(), 4);
}

TEST(ItemIdListTest, OwningListFreesWithItsAllocator)
{
    CountingMalloc counting;
    {
        TNSPidlList list;
        // With Allocator set, the list releases its entries through it: Delete frees one at once,
        // and the list's end frees the rest.
        list.Allocator = &counting;
        const QByteArray a = List({{'F', "a"}});
        list.Add(CopyIdList(&counting, P(a)));
        list.Add(CopyIdList(&counting, P(a)));
        list.Delete(0);
        EXPECT_EQ(counting.frees, 1);
    }
    EXPECT_EQ(counting.frees, 2);
}

TEST(ItemIdListTest, IdListArrayBlockRoundTrips)
{
    const QByteArray parent = List({{'H', ""}, {'F', "music"}});
    const QByteArray x = List({{'F', "one.mp3"}}), y = List({{'F', "two.mp3"}});
    const QByteArray block = MakeIdListArray(P(parent), {P(x), P(y)});
    // The block opens with a 4-byte count and one 4-byte offset per list (the parent and two
    // items), 16 bytes in all. The three lists follow in full.
    EXPECT_EQ(block.size(), 4 * 2 + 8 + parent.size() + x.size() + y.size());
    QByteArray readParent;
    std::vector<QByteArray> items;
    ASSERT_TRUE(ReadIdListArray(block, readParent, items));
    EXPECT_EQ(readParent, parent);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], y);
    // A nil parent is the desktop.
    ASSERT_TRUE(ReadIdListArray(MakeIdListArray(nullptr, {P(x)}), readParent, items));
    // A nil parent is stored and read back as the empty list.
    EXPECT_EQ(readParent, List({}));
}

TEST(ItemIdListTest, DamagedIdListArrayBlocksAreRefused)
{
    const QByteArray parent = List({{'H', ""}});
    const QByteArray x = List({{'F', "a"}});
    const QByteArray good = MakeIdListArray(P(parent), {P(x)});
    // Overwrites the 32-bit word at a byte offset in a copy of the good block. The count sits at
    // 0, the parent's offset at 4 and the item's offset at 8.
    auto withWord = [&](int at, uint32_t value) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    auto withShort = [&](int at, uint16_t value) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &value, 2);
        return b;
    };
    // The single item is written last, so it starts that many bytes before the end.
    const int xAt = int(good.size() - x.size());
    struct Case {
        const char* what;
        QByteArray block;
    } cases[] = {
        {"empty", QByteArray()},
        {"count only", good.left(4)},
        {"huge count", withWord(0, 0x40000000)},
        {"count past the offsets", withWord(0, 3)},
        {"offset past the end", withWord(8, uint32_t(good.size()))},
        {"offset into the offsets", withWord(4, 2)},
        {"cut inside a list", good.left(good.size() - 1)},
        {"item longer than the block", withShort(xAt, 0x7FFF)},
        {"item too short for a kind", withShort(xAt, 2)},
        {"no terminator", good.left(good.size() - 2) + "\x05"},
    };
    for (const Case& c : cases) {
        // The outputs start as "keep", so every refused block must be shown to leave both
        // untouched.
        QByteArray p = "keep";
        std::vector<QByteArray> items{QByteArray("keep")};
        EXPECT_FALSE(ReadIdListArray(c.block, p, items)) << c.what;
        EXPECT_EQ(p, "keep") << c.what;
        EXPECT_EQ(items.size(), 1u) << c.what;
    }
}

TEST(ItemIdListTest, TextRoutines)
{
    struct Split {
        QByteArray line;
        QList<QByteArray> args;
    } splits[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"\"\" x", {"x"}},
        {"ab\"cd\"", {"ab", "cd"}},
        {"  \t", {}},
        {"x  ", {"x"}},
        {"\"unterminated arg", {"unterminated arg"}},
    };
    for (const Split& s : splits) {
        QList<QByteArray> args;
        // Blanks split arguments and quotes group them. An empty quoted argument is dropped, a
        // quote also starts a new argument ("ab\"cd\"" gives ab and cd), and an unclosed quote
        // runs to the end of the line.
        ParametizeCmdLineDB(s.line, args);
        EXPECT_EQ(args, s.args) << s.line.constData();
    }
    EXPECT_EQ(EnsureTrailingCharDB(QStringLiteral("C:"), QLatin1Char('\\')), QStringLiteral("C:\\"));
    EXPECT_EQ(EnsureTrailingCharDB(QStringLiteral("C:\\"), QLatin1Char('\\')), QStringLiteral("C:\\"));
    // The character is added only when missing, and an empty string stays empty.
    EXPECT_EQ(EnsureTrailingCharDB(QString(), QLatin1Char('/')), QString());
    EXPECT_EQ(TrimRightDB("ab \t\r\n"), QByteArray("ab"));
    EXPECT_EQ(FormatStrPos(QStringLiteral("%2-%1"), {QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("b-a"));
    EXPECT_EQ(FormatStrPos(QString(), {QStringLiteral("a")}), QString());
    // Arguments are placed by number, and a number with no argument expands to nothing. A list of
    // 51 arguments is refused with a runtime_error.
    EXPECT_EQ(FormatStrPos(QStringLiteral("%3|%1"), {QStringLiteral("a")}), QStringLiteral("|a"));
    QStringList many;
    for (int i = 0; i < 51; ++i)
        many << QString::number(i);
    EXPECT_THROW(FormatStrPos(QStringLiteral("%1"), many), std::runtime_error);
    TNSModuleVersion v{7, 9};
    EXPECT_FALSE(GetModuleVersion(QStringLiteral("/bin/sh"), v));
    // A file with no version gives false and leaves v untouched. The first brace value is
    // dwFileVersionLS.
    EXPECT_EQ(v.dwFileVersionLS, 7u);
    int pos = 0;
    QByteArray dest;
    // The whole two-byte UTF-8 sequence at pos is copied, not only its first byte, and pos moves
    // past it to 2.
    CopyCharDB(pos, QByteArray("\xc3\xa4x"), dest);
    EXPECT_EQ(dest, QByteArray("\xc3\xa4"));
    EXPECT_EQ(pos, 2);
}

TEST(ItemIdListTest, ShortcutTexts)
{
    // Names are read without regard to case, and ^ stands for Ctrl. Keys map to the numbers shown,
    // such as Del to 46 and F10 to 121, and an unknown name gives 0.
    EXPECT_EQ(TextToShortCut(QStringLiteral("ctrl+a")), TShortCut(scCtrl | 'A'));
    EXPECT_EQ(TextToShortCut(QStringLiteral("^V")), TShortCut(scCtrl | 'V'));
    EXPECT_EQ(TextToShortCut(QStringLiteral("Del")), TShortCut(46));
    EXPECT_EQ(TextToShortCut(QStringLiteral("Shift+F10")), TShortCut(scShift | 121));
    EXPECT_EQ(TextToShortCut(QStringLiteral("NoSuchKey")), TShortCut(0));
    // Shift is written before Ctrl. A key with no name is written as # and its number.
    EXPECT_EQ(ShortCutToText(TShortCut(scCtrl | scShift | 116)), QStringLiteral("Shift+Ctrl+F5"));
    EXPECT_EQ(ShortCutToText(TShortCut(scAlt | 37)), QStringLiteral("Alt+Left"));
    EXPECT_EQ(ShortCutToText(TShortCut(200)), QStringLiteral("#200"));
    EXPECT_EQ(ShellKey(skRefresh), TShortCut(116));
    EXPECT_EQ(ShellKey(skSelectAll), TShortCut(scCtrl | 'A'));
}

TEST(ItemIdListTest, TheSystemIsTheProgramsOwn)
{
    // The program answers as an NT 5.1 system: the NT shell's paths run.
    EXPECT_FALSE(nsshell::IsWin95());
    EXPECT_FALSE(nsshell::IsOSR2OrGreater());
    EXPECT_TRUE(nsshell::IsWinNT());
    EXPECT_TRUE(nsshell::IsWin2000());
    EXPECT_TRUE(nsshell::HasWin95Shell());
    // No file type names a COM class.
    QUuid clsid;
    // With no class for the type, the result is false and clsid stays null.
    EXPECT_FALSE(NSClsidFromFileType(QStringLiteral(".txt"), clsid));
    EXPECT_TRUE(clsid.isNull());
}

// The program's executable and its own libraries carry the program's version (major.minor in
// the high part, release.build in the low); a library beside the program is found by its bare
// name. Files of others carry none: false, the version left as it was.
TEST(ItemIdListTest, TheProgramAndItsLibrariesCarryItsVersion)
{
    const QStringList parts = QStringLiteral(KORVANE_VERSION_TEXT).split(QLatin1Char('.'));
    // The high word is major shifted up 16 bits OR minor, and the low word is the release shifted
    // up 16 bits. A version text 2.3.4 gives 0x00020003 and 0x00040000.
    const uint32_t high = (parts.value(0).toUInt() << 16) | parts.value(1).toUInt();
    const uint32_t low = parts.value(2).toUInt() << 16;
    const QString bin = QStringLiteral(KORVANE_BIN_DIR);
    ASSERT_TRUE(QFileInfo::exists(bin + QStringLiteral("/QNGerman.so")) &&
                QFileInfo::exists(bin + QStringLiteral("/korvane")))
        << "the program and its language libraries are built";
    // Bare library names such as QNFrench.so are looked up in this directory.
    qputenv("KORVANE_PROGRAM_DIR", QFile::encodeName(bin));
    const struct {
        QString file;
        bool versioned;
    } cases[] = {
        {QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), true},
        {bin + QStringLiteral("/korvane"), true},
        {bin + QStringLiteral("/QNGerman.so"), true},
        {QStringLiteral("QNFrench.so"), true},
        {bin + QStringLiteral("/kv_enu.html"), false},
        {QStringLiteral("comctl32.dll"), false},
        {QStringLiteral("/bin/sh"), false},
        {bin + QStringLiteral("/no such library.so"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // v starts as {7, 9}, so a file with no version must leave dwFileVersionMS at 9 and
        // dwFileVersionLS at 7.
        TNSModuleVersion v{7, 9};
        EXPECT_EQ(GetModuleVersion(c.file, v), c.versioned);
        EXPECT_EQ(v.dwFileVersionMS, c.versioned ? high : 9u);
        EXPECT_EQ(v.dwFileVersionLS, c.versioned ? low : 7u);
    }
}
