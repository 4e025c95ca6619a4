// Paper definition, user and extension files: layout, round trips, the
// catalogue's load/save cycle and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QMap>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include "document/paper_catalogue.h"
#include "lang/builtin_strings.h"
#include "paper_test_support.h"
#include "platform/busy_repaint.h"
#include "platform/file_utils.h"
#include "platform/kept_copies.h"
#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"

using namespace papertest;

namespace {

// Reads a little-endian signed 32-bit value from the four bytes at offset. Nothing here checks the
// size, so the caller must keep offset + 4 within b. For example, the bytes 9A 0B 00 00 give
// 0x0B9A, which is 2970, the paper length checked below.
int32_t I32At(const QByteArray& b, int offset)
{
    // Bytes are read as unsigned, so a byte of 0x80 or more is not sign-extended before it is
    // shifted and combined.
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + offset);
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Overwrites the four bytes at offset with v in the little-endian order I32At reads. The tests use
// it to forge counts and sizes in otherwise well-formed files: -1 writes FF FF FF FF and
// 0x7FFFFFFF writes FF FF FF 7F.
void PutI32(QByteArray& b, int offset, int32_t v)
{
    // The cast to uint32_t before the shift keeps the right shift of a negative value well
    // defined. Byte i takes bits 8i to 8i+7.
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char(uint32_t(v) >> (8 * i) & 0xFF);
}

// Uses EXPECT rather than ASSERT on every field, so a round trip that changes several fields
// reports each of them by name in one run.
void ExpectSamePaper(const PaperType& a, const PaperType& b)
{
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Manufacturer, b.Manufacturer);
    EXPECT_EQ(a.Classification, b.Classification);
    EXPECT_EQ(a.Description, b.Description);
    EXPECT_EQ(a.UserDefined, b.UserDefined);
    EXPECT_EQ(a.HasPreview, b.HasPreview);
    EXPECT_EQ(a.HasShapeMask, b.HasShapeMask);
    EXPECT_EQ(a.PaperLength, b.PaperLength);
    EXPECT_EQ(a.PaperWidth, b.PaperWidth);
    EXPECT_EQ(a.ShapeCount, b.ShapeCount);
    EXPECT_EQ(a.ShapeStyle, b.ShapeStyle);
    EXPECT_EQ(a.ShapeHeight, b.ShapeHeight);
    EXPECT_EQ(a.ShapeWidth, b.ShapeWidth);
    EXPECT_EQ(a.CoreWidth, b.CoreWidth);
    EXPECT_EQ(a.Shapes, b.Shapes);
    EXPECT_EQ(a.ExtraLines, b.ExtraLines);
    EXPECT_EQ(a.OtherShapes, b.OtherShapes);
    EXPECT_EQ(a.AuxItems, b.AuxItems);
}

// The damage message, naming the file on its first line.
QString Damaged(const QString& path) { return FileMessageText(path, BuiltinString(PaperFileDamagedString)); }

}  // namespace

TEST(PaperFiles, DefinitionLayoutAndRoundTrip)
{
    auto a = Paper(1, 2);
    auto b = Paper(2, 0, 1);
    // The name is exactly 39 bytes, the longest a Name keeps uncut, as the next test shows. The
    // description's CR LF and comma must also come back unchanged.
    b->Name = QStringLiteral("A name of exactly thirty-nine bytes....");
    b->Description = QStringLiteral("line one\r\nline two, with a comma");
    const QByteArray data = DefFile({a.get(), b.get()});

    // Bytes of the tables that follow each 408-byte record. Paper a has two 12-byte shape entries
    // plus fixed tables of 16, 24 and 20 bytes, 84 in all. Paper b has no shapes, so only the
    // fixed 60.
    const int tablesA = 2 * 12 + 16 + 24 + 20, tablesB = 16 + 24 + 20;
    // A 104-byte header, then each record followed by its tables: 104 + 408 + 84 + 408 + 60 = 1064
    // bytes.
    ASSERT_EQ(data.size(), 104 + 408 + tablesA + 408 + tablesB);
    // The six compared bytes include the NUL after the five-character signature.
    EXPECT_EQ(QByteArray(data.constData(), 6), QByteArray("PAR_2", 6));
    // The header keeps the record count at offset 8.
    EXPECT_EQ(I32At(data, 8), 2);
    EXPECT_EQ(data.mid(16 + 104, 8), QByteArray("Paper 1\0", 8));   // Name at 16
    // Offsets inside a record are added to 104, where the first record starts.
    EXPECT_EQ(I32At(data, 104 + 368), 2970);                          // PaperLength
    EXPECT_EQ(I32At(data, 104 + 376), 2);                             // ShapeCount
    // The first shape table starts right after the first record, at 104 + 408 = 512. Each entry
    // opens with its Selected byte, and X follows four bytes later.
    EXPECT_EQ(uint8_t(data[104 + 408]), 1);                           // first shape's Selected
    EXPECT_EQ(I32At(data, 104 + 408 + 4), 465);                       // and its X

    std::vector<std::unique_ptr<PaperType>> papers;
    ASSERT_EQ(ReadPaperDefinitionData(data, papers), PaperFileResult::Ok);
    ASSERT_EQ(papers.size(), 2u);
    ExpectSamePaper(*papers[0], *a);
    ExpectSamePaper(*papers[1], *b);
    EXPECT_EQ(papers[1]->ShapeCount, 0);
    EXPECT_TRUE(papers[1]->Shapes.empty());
    // Writing back what was read must give the very same bytes, so reader and writer agree on
    // every field and on the bytes between them.
    EXPECT_EQ(WritePaperDefinitionData({papers[0].get(), papers[1].get()}), data);

    // Read for its numbers only, a record has no texts and everything else.
    ASSERT_EQ(ReadPaperDefinitionData(data, papers, false), PaperFileResult::Ok);
    ASSERT_EQ(papers.size(), 2u);
    EXPECT_TRUE(papers[0]->Name.isEmpty());
    EXPECT_TRUE(papers[0]->Description.isEmpty());
    // Copies the numbers-only paper and puts a's four texts back into it. ExpectSamePaper then
    // shows that only the texts were skipped and every number was read.
    PaperType withTexts = *papers[0];
    withTexts.Name = a->Name;
    withTexts.Manufacturer = a->Manufacturer;
    withTexts.Classification = a->Classification;
    withTexts.Description = a->Description;
    ExpectSamePaper(withTexts, *a);
}

// Texts longer than their fixed fields are cut to the field instead of failing the file: Name
// keeps 39 characters, Manufacturer 24 and Description 255.
TEST(PaperFiles, TooLongTextsAreCutToTheirFields)
{
    auto a = Paper(1);
    a->Name = QString(60, QLatin1Char('n'));
    a->Manufacturer = QString(30, QLatin1Char('m'));
    a->Description = QString(300, QLatin1Char('d'));
    std::vector<std::unique_ptr<PaperType>> papers;
    ASSERT_EQ(ReadPaperDefinitionData(DefFile({a.get()}), papers), PaperFileResult::Ok);
    EXPECT_EQ(papers[0]->Name, QString(39, QLatin1Char('n')));
    EXPECT_EQ(papers[0]->Manufacturer, QString(24, QLatin1Char('m')));
    EXPECT_EQ(papers[0]->Description, QString(255, QLatin1Char('d')));
}

// An extension file is a 16-byte header, then per entry 20 bytes that begin with the entry's id
// and end with its shape count, then 12 bytes per shape. Here that is 16 + (20 + 2 * 12) + 20 = 80
// bytes.
TEST(PaperFiles, ExtensionLayoutAndRoundTrip)
{
    // The second entry has no shapes, so it is only its 20 fixed bytes. It must still read back as
    // an entry, with an empty table.
    const std::vector<PaperExtEntry> entries = {{Id(1), {{0, 1, 2}, {1, 3, 4}}}, {Id(2), {}}};
    const QByteArray data = WritePaperExtensionData(entries);
    ASSERT_EQ(data.size(), 16 + 20 + 24 + 20);
    // The ten compared bytes include the NUL after the nine-character signature.
    EXPECT_EQ(data.left(10), QByteArray("Paper Ext\0", 10));
    // Offset 12 holds 2. The damaged cases below treat any other value there as a file of another
    // kind (NotPaperFile), not as damage.
    EXPECT_EQ(I32At(data, 12), 2);
    // The first entry's shape count lies 16 bytes into the entry, which starts right after the
    // 16-byte header.
    EXPECT_EQ(I32At(data, 16 + 16), 2);
    std::vector<PaperExtEntry> back;
    ASSERT_EQ(ReadPaperExtensionData(data, back), PaperFileResult::Ok);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].ID, Id(1));
    EXPECT_EQ(back[0].Shapes, entries[0].Shapes);
    EXPECT_TRUE(back[1].Shapes.empty());
}

// One damaged extension file. bytes builds the file afresh on each call, so a case can be read
// directly and also written to disk.
struct DamagedCase {
    const char* name;
    std::function<QByteArray()> bytes;
    PaperFileResult expected;
};

// A damaged definition file: what it gives, and what its message adds to the damage line.
struct DamagedDefinitionCase {
    const char* name;
    std::function<QByteArray()> bytes;
    PaperFileResult expected;
    size_t papersRead; // records offered all the same
    QString detail;    // lines after the damage line
};

// The detail line for papers dropped for out-of-range values. names is either one name or an
// already comma-joined list.
QString LeftOut(const QString& names)
{
    return BuiltinString(PapersLeftOutString).arg(names);
}

// Each case is read twice. First it is read directly, for its result and for how many records are
// offered. Then it is read through the catalogue beside a good file, for its message and to prove
// the damaged file is left untouched.
TEST(PaperFiles, DamagedDefinitionFiles)
{
    // One paper with three shape entries, 104 + 408 + (3 * 12 + 60) = 608 bytes.
    const auto good = [] {
        auto a = Paper(1, 3);
        return DefFile({a.get()});
    };
    // Two papers, the second of the given width, so a case can cut inside the second record after
    // a whole first one. For example, two(2100) cut at 104 + 408 + 96 + 300 = 908 ends inside the
    // second record, which runs from 608 to 1016, so only the first is offered.
    const auto two = [](int32_t badWidth) {
        auto a = Paper(1, 3);
        auto b = Paper(2, 1);
        b->PaperWidth = badWidth;
        return DefFile({a.get(), b.get()});
    };
    const QString dataAfter = BuiltinString(PaperDataAfterLastString);
    const std::vector<DamagedDefinitionCase> cases = {
        {"empty file", [] { return QByteArray(); }, PaperFileResult::Damaged, 0, {}},
        {"truncated header", [&] { return good().left(50); }, PaperFileResult::Damaged, 0, {}},
        {"bad magic",
         [&] {
             QByteArray b = good();
             // Changes the signature's digit, so the file reads as another kind, not as a damaged
             // paper file, and gives no message.
             b[4] = '3';
             return b;
         },
         PaperFileResult::NotPaperFile,
         0,
         {}},
        {"truncated record", [&] { return good().left(104 + 200); }, PaperFileResult::Damaged, 0, {}},
        {"truncated table",
         [&] {
             QByteArray b = good();
             // Dropping the last five bytes leaves the record whole but its tables short. The
             // expected 0 shows that a record is offered only together with all its tables.
             return b.left(b.size() - 5);
         },
         PaperFileResult::Damaged,
         0,
         {}},
        // The records before the damage are offered.
        {"count larger than file",
         [&] {
             QByteArray b = good();
             // The count claims five records where only one is present. The one whole record is
             // still offered.
             PutI32(b, 8, 5);
             return b;
         },
         PaperFileResult::Damaged,
         1,
         {}},
        {"huge count",
         [&] {
             QByteArray b = good();
             // The largest positive count fails the same way as five: one paper offered, file
             // damaged.
             PutI32(b, 8, 0x7FFFFFFF);
             return b;
         },
         PaperFileResult::Damaged,
         1,
         {}},
        {"second record cut short",
         [&] { return two(2100).left(104 + 408 + 96 + 300); },
         PaperFileResult::Damaged,
         1,
         {}},
        {"negative count",
         [&] {
             QByteArray b = good();
             // A count below zero gives no records at all, unlike a count that is merely too
             // large.
             PutI32(b, 8, -1);
             return b;
         },
         PaperFileResult::Damaged,
         0,
         {}},
        {"huge shape count",
         [&] {
             QByteArray b = good();
             // Offset 376 of the record is ShapeCount.
             PutI32(b, 104 + 376, 0x7FFFFFFF);
             return b;
         },
         PaperFileResult::Damaged,
         0,
         {}},
        {"negative extra lines",
         [&] {
             QByteArray b = good();
             // Offset 396 is the count the case name calls extra lines. A negative value drops the
             // whole record.
             PutI32(b, 104 + 396, -3);
             return b;
         },
         PaperFileResult::Damaged,
         0,
         {}},
        // Sizes no printer takes: a width of 10 km, a length below zero, a label off the sheet.
        {"paper too wide",
         [&] {
             QByteArray b = good();
             // Offset 372 is PaperWidth, four bytes after PaperLength at 368. These range cases
             // drop only the bad paper and name it in the detail line.
             PutI32(b, 104 + 372, 99999999);
             return b;
         },
         PaperFileResult::Damaged, 0, LeftOut("Paper 1")},
        {"negative length",
         [&] {
             QByteArray b = good();
             PutI32(b, 104 + 368, -5);
             return b;
         },
         PaperFileResult::Damaged, 0, LeftOut("Paper 1")},
        {"shape of no height",
         [&] {
             QByteArray b = good();
             // Offset 384 is ShapeHeight, set here to zero.
             PutI32(b, 104 + 384, 0);
             return b;
         },
         PaperFileResult::Damaged, 0, LeftOut("Paper 1")},
        {"negative core",
         [&] {
             QByteArray b = good();
             // Offset 392 is CoreWidth.
             PutI32(b, 104 + 392, -1);
             return b;
         },
         PaperFileResult::Damaged, 0, LeftOut("Paper 1")},
        {"label off the sheet",
         [&] {
             QByteArray b = good();
             // The first label's X, four bytes into the first shape table. 10001 places it off the
             // sheet.
             PutI32(b, 104 + 408 + 4, 10001);
             return b;
         },
         PaperFileResult::Damaged, 0, LeftOut("Paper 1")},
        {"counts that overflow together",
         [&] {
             QByteArray b = good();
             // Sets four counts to 0x15555556. Times the 12-byte shape entry, that is 0x100000008,
             // which is 8 once cut to 32 bits. The file must still read as damaged, so the counts
             // cannot wrap into a size that seems to fit.
             for (int o : {376, 396, 400, 404})
                 PutI32(b, 104 + o, 0x15555556);
             return b;
         },
         PaperFileResult::Damaged,
         0,
         {}},
        // One bad paper leaves the good one before it and the one after it.
        {"one paper too wide among good ones",
         [&] {
             auto a = Paper(1, 3);
             auto b = Paper(2, 1);
             auto c = Paper(3, 2);
             // Only the middle paper is out of range. The expected 2 shows that reading goes on
             // past a paper dropped for its values, unlike a structural cut.
             b->PaperWidth = 20000;
             return DefFile({a.get(), b.get(), c.get()});
         },
         PaperFileResult::Damaged, 2, LeftOut("Paper 2")},
        {"a bad paper without a name",
         [&] {
             auto a = Paper(4, 1);
             // This paper has no name to show, so the detail line names it by its id string
             // instead.
             a->Name.clear();
             a->PaperLength = 0;
             return DefFile({a.get()});
         },
         PaperFileResult::Damaged, 0, LeftOut(GUIDToString(Id(4)))},
        // A count lower than the records, or bytes after them: the file is not whole.
        {"count lower than the records",
         [&] {
             QByteArray b = two(2100);
             // Two records follow, but the count says one. The first record is offered, and the
             // second is reported as data after the last.
             PutI32(b, 8, 1);
             return b;
         },
         PaperFileResult::Damaged, 1, dataAfter},
        {"bytes after the last record", [&] { return good() + QByteArray("tail"); }, PaperFileResult::Damaged,
         1, dataAfter},
    };
    for (const DamagedDefinitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<PaperType>> papers;
        EXPECT_EQ(ReadPaperDefinitionData(c.bytes(), papers), c.expected);
        EXPECT_EQ(papers.size(), c.papersRead);

        // Through the catalogue: the damaged file is reported and kept; what of it read is
        // offered, and the good file next to it still loads.
        const QString dir = MakeProgramDir(QStringLiteral("damaged-def"));
        // a_good.def holds paper 1 whole, so the catalogue holds one paper more than the damaged
        // file offers.
        testsupport::writeFile(dir + "/Paper/a_good.def", good());
        // The damaged bytes are built once and kept, so the file on disk can be compared with them
        // after the guard's scope ends.
        const QByteArray bad = c.bytes();
        testsupport::writeFile(dir + "/Paper/b_bad.def", bad);
        {
            CatalogueGuard guard;
            MessageRecorder messages;
            ASSERT_TRUE(LoadPaperCatalogue());
            ASSERT_EQ(PaperCatalogue().size(), 1u + c.papersRead);
            EXPECT_EQ(PaperCatalogue()[0]->ID, Id(1));
            // Only damage is reported. A file of another kind (NotPaperFile) is passed over
            // without a message.
            if (c.expected == PaperFileResult::Damaged) {
                // The damage line, then the case's detail line if it has one, all placed under the
                // file's name by FileMessageText.
                const QString text =
                    BuiltinString(PaperFileDamagedString) + (c.detail.isEmpty() ? "" : "\n" + c.detail);
                EXPECT_EQ(messages.texts, QStringList{FileMessageText(dir + "/Paper/b_bad.def", text)});
            } else {
                EXPECT_TRUE(messages.texts.isEmpty());
            }
        }
        // The catalogue stores its changes when the guard's scope ends, as later tests show. The
        // damaged file must come out of that byte for byte as it was written.
        EXPECT_EQ(ReadBytes(dir + "/Paper/b_bad.def"), bad);
    }
}

// Thirteen papers of width 0 are all dropped. The detail names the first ten and then tells how
// many more there are, here 13 - 10 = 3.
TEST(PaperFiles, LongListOfPapersLeftOutIsCut)
{
    std::vector<std::unique_ptr<PaperType>> owned;
    std::vector<const PaperType*> view;
    for (int n = 1; n <= 13; ++n) {
        owned.push_back(Paper(uint8_t(n), 1));
        // A width of 0 is out of range, so every paper of b.def is left out. The load still
        // succeeds on a.def's paper 20.
        owned.back()->PaperWidth = 0;
        view.push_back(owned.back().get());
    }
    const QString dir = MakeProgramDir(QStringLiteral("left-out-list"));
    auto a = Paper(20);
    testsupport::writeFile(dir + "/Paper/a.def", DefFile({a.get()}));
    testsupport::writeFile(dir + "/Paper/b.def", DefFile(view));
    CatalogueGuard guard;
    MessageRecorder messages;
    ASSERT_TRUE(LoadPaperCatalogue());
    ASSERT_EQ(messages.texts.size(), 1);
    QStringList ten;
    for (int n = 1; n <= 10; ++n)
        ten << QStringLiteral("Paper %1").arg(n);
    // Only the end of the message is compared, because the file name and the damage line come
    // before the detail.
    EXPECT_TRUE(messages.texts[0].endsWith(
        LeftOut(ten.join(", ") + " " + BuiltinString(PapersLeftOutMoreString).arg(3))));
}

// An extension file is taken whole or not at all. Every case expects no entries, even the one
// whose first entry is good.
TEST(PaperFiles, DamagedExtensionFiles)
{
    // An extension file with no entries is just its 16-byte header.
    const auto header = [] { return WritePaperExtensionData({}); };
    // Builds one entry without the header. It writes shapesWritten shapes, then replaces the count
    // 16 bytes into the entry with n, so the count and the shapes that follow it can disagree.
    const auto entry = [](const TGUID& id, int32_t n, int shapesWritten) {
        std::vector<PaperShape> shapes(size_t(shapesWritten), PaperShape{0, 9, 9});
        QByteArray b = WritePaperExtensionData({{id, shapes}}).mid(16);
        PutI32(b, 16, n);
        return b;
    };
    const std::vector<DamagedCase> cases = {
        {"truncated header", [&] { return header().left(8); }, PaperFileResult::Damaged},
        {"bad magic", [&] { QByteArray b = header(); b[0] = 'p'; return b; }, PaperFileResult::NotPaperFile},
        {"bad version", [&] { QByteArray b = header(); PutI32(b, 12, 3); return b; }, PaperFileResult::NotPaperFile},
        {"truncated entry", [&] { return header() + entry(Id(1), 1, 1).left(10); }, PaperFileResult::Damaged},
        {"n larger than file", [&] { return header() + entry(Id(1), 4, 1); }, PaperFileResult::Damaged},
        {"huge n", [&] { return header() + entry(Id(1), 0x7FFFFFFF, 1); }, PaperFileResult::Damaged},
        {"negative n", [&] { return header() + entry(Id(1), -1, 0); }, PaperFileResult::Damaged},
        {"good entry, then a damaged one", [&] {
             // The first entry is whole. The second claims 2 shapes but holds 1, and the expected
             // empty result shows the good entry is not applied either.
             return header() + entry(Id(1), 1, 1) + entry(Id(1), 2, 1);
         }, PaperFileResult::Damaged},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PaperExtEntry> entries;
        EXPECT_EQ(ReadPaperExtensionData(c.bytes(), entries), c.expected);
        // For each case, nothing read is handed back.
        EXPECT_TRUE(entries.empty());

        // Nothing of a damaged file is applied, and it survives a save that
        // would otherwise rewrite it.
        const QString dir = MakeProgramDir(QStringLiteral("damaged-ext"));
        auto a = Paper(1, 2);
        testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
        const QByteArray bad = c.bytes();
        // The extension file lies beside maker.def under the same base name, as every extension
        // file in these tests does.
        testsupport::writeFile(dir + "/Paper/maker.EXT", bad);
        {
            CatalogueGuard guard;
            MessageRecorder messages;
            ASSERT_TRUE(LoadPaperCatalogue());
            // The paper keeps the shapes from its definition file, as if there were no extension
            // file.
            EXPECT_EQ(PaperCatalogue()[0]->Shapes, a->Shapes);
            if (c.expected == PaperFileResult::Damaged)
                EXPECT_EQ(messages.texts, QStringList{Damaged(dir + "/Paper/maker.EXT")});
            else
                EXPECT_TRUE(messages.texts.isEmpty());
            PaperCatalogue()[0]->Shapes[0].Selected = 0;  // a change a save would store
        }
        // Even with a change pending, the damaged extension file is not overwritten when the scope
        // ends.
        EXPECT_EQ(ReadBytes(dir + "/Paper/maker.EXT"), bad);
    }
}

// Two files hold the same id. Both papers are kept, and FindPaperType returns the catalogue's
// first one, a.def's "Paper 1".
TEST(PaperCatalogueFiles, DuplicateIdsKeepBothAndTheFirstWins)
{
    const QString dir = MakeProgramDir(QStringLiteral("duplicates"));
    auto a = Paper(1);
    auto b = Paper(1);
    b->Name = QStringLiteral("Second");
    testsupport::writeFile(dir + "/Paper/a.def", DefFile({a.get()}));
    testsupport::writeFile(dir + "/Paper/b.def", DefFile({b.get()}));
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    ASSERT_EQ(PaperCatalogue().size(), 2u);
    EXPECT_EQ(FindPaperType(Id(1)), PaperCatalogue()[0]);
    EXPECT_EQ(FindPaperType(Id(1))->Name, QStringLiteral("Paper 1"));
    // An id that no file holds gives nullptr.
    EXPECT_EQ(FindPaperType(Id(9)), nullptr);
}

// A catalogue of many files loads in time linear in them: each paper file is opened and read once,
// whole, however many papers it holds; a damaged one may be looked at again for its kept copies.
TEST(PaperCatalogueFiles, EachFileIsReadOnce)
{
    const QString dir = MakeProgramDir(QStringLiteral("read-once"));
    QStringList names;
    for (int file = 0; file < 3; ++file) {
        std::vector<std::unique_ptr<PaperType>> papers;
        std::vector<const PaperType*> view;
        for (int n = 0; n < 20; ++n) {
            // Ids run from 0 to 59 across the three files, so no duplicate ids can hide a read.
            papers.push_back(Paper(uint8_t(file * 20 + n)));
            view.push_back(papers.back().get());
        }
        names << QStringLiteral("maker%1.def").arg(file);
        testsupport::writeFile(dir + QStringLiteral("/Paper/") + names.back(), DefFile(view));
    }
    // Non-blocking, so the drain loop below ends when no events are left instead of waiting for
    // more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes watched too: the system tells two opens in a row as one.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir + QStringLiteral("/Paper")).constData(),
                                  IN_OPEN | IN_CLOSE_NOWRITE),
              0);
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    EXPECT_EQ(PaperCatalogue().size(), 60u);
    QMap<QString, int> opened;
    // Aligned so that each event can be cast in place. Each event is its fixed header followed by
    // len bytes of name.
    alignas(inotify_event) char buffer[64 * 1024];
    // With nothing queued, read on the non-blocking descriptor returns -1, which ends the loop. A
    // full buffer is drained over several reads.
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (const char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // Events on the watched folder itself carry no name (len 0) and are skipped. Only
            // opens are counted.
            if (event->len > 0 && (event->mask & IN_OPEN))
                ++opened[QFile::decodeName(event->name)];
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    // value() gives 0 for a file never opened, so a skipped file fails just as a file opened twice
    // does.
    for (const QString& name : names)
        EXPECT_EQ(opened.value(name), 1) << name.toStdString();
}

// A catalogue loaded while a window asks the user to wait (the splash at start) lets that window
// repaint while the files are read.
TEST(PaperCatalogueFiles, AWaitingWindowRepaintsWhileTheCatalogueLoads)
{
    const QString dir = MakeProgramDir(QStringLiteral("repaint"));
    for (int file = 0; file < 4; ++file) {
        std::vector<std::unique_ptr<PaperType>> papers;
        std::vector<const PaperType*> view;
        for (int n = 0; n < 50; ++n) {
            papers.push_back(Paper(uint8_t(file * 50 + n)));
            view.push_back(papers.back().get());
        }
        testsupport::writeFile(dir + QStringLiteral("/Paper/maker%1.def").arg(file), DefFile(view));
    }
    // Counts paint events and draws nothing. The count is the test's only measure.
    struct TWindow : QWidget {
        int Paintings = 0;
        void paintEvent(QPaintEvent*) override { ++Paintings; }
    } window;
    ShowPainted(&window, 30000);
    CatalogueGuard guard;
    TRepaintWhileBusy busy;
    const int before = window.Paintings;
    // update only schedules a repaint, which is served when events are processed. Between here and
    // the check, that can happen only inside LoadPaperCatalogue.
    window.update();
    // Longer than the turns of such work are apart, so the load's first one turns.
    QThread::msleep(60);
    ASSERT_TRUE(LoadPaperCatalogue());
    EXPECT_EQ(PaperCatalogue().size(), 200u);
    EXPECT_GT(window.Paintings, before);
}

TEST(PaperCatalogueFiles, IndexListsShippedPapersAndGoesAtTheEnd)
{
    const QString dir = MakeProgramDir(QStringLiteral("index"));
    auto a = Paper(1);
    auto b = Paper(2);
    auto u = Paper(3, 1, 1);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get(), b.get()}));
    testsupport::writeFile(dir + "/Paper/user.def", DefFile({u.get()}));
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        EXPECT_EQ(PaperCatalogue().size(), 3u);
        TIniFile index(PaperIndexFileName());
        // The section name is the path under which FindFiles finds maker.def, taken from its first
        // result.
        const QString section = FindFiles(dir + "/Paper", "maker.def").value(0);
        // There is one section only. user.def, which holds paper 3 marked as the user's, gets
        // none.
        EXPECT_EQ(index.ReadSections(), QStringList{section});
        EXPECT_EQ(index.ReadSection(section), (QStringList{GUIDToString(Id(1)), GUIDToString(Id(2))}));
    }
    // The index file is removed when the guard's scope ends.
    EXPECT_FALSE(QFileInfo::exists(PaperIndexFileName()));
}

TEST(PaperCatalogueFiles, UserPapersRoundTrip)
{
    const QString dir = MakeProgramDir(QStringLiteral("user"));
    auto a = Paper(1);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    auto u1 = Paper(5, 3, 1);
    auto u2 = Paper(6, 0, 1);  // no label positions at all
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        // Copies go into the catalogue, and leaving the scope stores them in user.def in the
        // user's folder.
        PaperCatalogue().push_back(std::make_unique<PaperType>(*u1));
        PaperCatalogue().push_back(std::make_unique<PaperType>(*u2));
    }
    EXPECT_TRUE(QFileInfo::exists(UserPapers() + "user.def"));
    // There is no maker.EXT, because no shipped paper changed.
    EXPECT_FALSE(QFileInfo::exists(UserPapers() + "maker.EXT"));
    EXPECT_EQ(QDir(dir + "/Paper").entryList(QDir::Files), QStringList{"maker.def"});
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        ASSERT_EQ(PaperCatalogue().size(), 3u);
        ExpectSamePaper(*FindPaperType(Id(5)), *u1);
        // Paper 6 has no label positions and still reads back equal.
        ExpectSamePaper(*FindPaperType(Id(6)), *u2);
        // Deleting every user paper deletes the file at the end.
        auto& list = PaperCatalogue();
        // erase returns the element after the removed one, so the iterator moves forward by hand
        // only past papers that are kept.
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->UserDefined) {
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    // With no user paper left, storing removes user.def instead of writing an empty file.
    EXPECT_FALSE(QFileInfo::exists(UserPapers() + "user.def"));
}

// The program's folder is only read: what a user adds and changes goes to the user's own folder,
// which takes over what an earlier installation left beside the shipped papers at its first
// write, and goes on overruling it when every paper is back as shipped. Another user sees none
// of it.
TEST(PaperCatalogueFiles, ChangesGoToTheUsersOwnFolder)
{
    const QString dir = MakeProgramDir(QStringLiteral("own-folder"));
    auto a = Paper(1, 2);
    auto b = Paper(2, 2);
    // The program folder holds two shipped papers, a user.def with paper 5, and a maker.EXT that
    // moves paper 1's first position to X 3.
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get(), b.get()}));
    auto u5 = Paper(5, 1, 1);
    testsupport::writeFile(dir + "/Paper/user.def", DefFile({u5.get()}));
    testsupport::writeFile(dir + "/Paper/maker.EXT", WritePaperExtensionData({{Id(1), {{0, 3, 3}}}}));
    // A snapshot of the program folder, compared after every step to prove that nothing there is
    // ever written.
    const auto program = FolderBytes(dir);

    // Each step's change, then what the next start reads: the user papers, paper 1's first
    // position and paper 2's, and the user's files.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<TGUID> users;
        int x1, x2;
        QStringList files;
    };
    // The steps run in order on the same folders, each starting from what the one before stored.
    const Step steps[] = {
        {"read as they are", [] {}, {Id(5)}, 3, 465, {}},
        {"a paper added, a position changed",
         [] {
             // The first write. The user's user.def takes over paper 5 from the program folder's
             // copy and adds 7. The user's maker.EXT keeps paper 1 at X 3 and adds paper 2 at 99.
             PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1)));
             FindPaperType(Id(2))->Shapes[0].X = 99;
         },
         {Id(5), Id(7)},
         3,
         99,
         {"maker.EXT", "user.def"}},
        {"everything back as shipped",
         [&] {
             // Removes every user paper and sets both papers' first positions back to the shipped
             // X 465. Both user files stay, and they still overrule the program folder's paper 5
             // and X 3.
             auto& list = PaperCatalogue();
             for (auto it = list.begin(); it != list.end();)
                 it = (*it)->UserDefined ? list.erase(it) : it + 1;
             FindPaperType(Id(1))->Shapes[0] = a->Shapes[0];
             FindPaperType(Id(2))->Shapes[0].X = 465;
         },
         {},
         465,
         465,
         {"maker.EXT", "user.def"}},
    };
    // Ids of the catalogue's user papers, in catalogue order.
    const auto userPapers = [] {
        std::vector<TGUID> ids;
        for (const PaperType* p : PaperCatalogue())
            if (p->UserDefined)
                ids.push_back(p->ID);
        return ids;
    };
    // Each step uses one load that makes the change and stores it as its scope ends, then a second
    // load that reads what the next start would.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        {
            CatalogueGuard guard;
            MessageRecorder messages;
            ASSERT_TRUE(LoadPaperCatalogue());
            step.change();
        }
        CatalogueGuard guard;
        MessageRecorder messages;
        ASSERT_TRUE(LoadPaperCatalogue());
        // No step may produce a message, not even the one where the user's folder takes over.
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
        EXPECT_EQ(userPapers(), step.users);
        EXPECT_EQ(FindPaperType(Id(1))->Shapes[0].X, step.x1);
        EXPECT_EQ(FindPaperType(Id(2))->Shapes[0].X, step.x2);
        EXPECT_EQ(QDir(UserPapers()).entryList(QDir::Files), step.files);
        // After every step, the program folder matches its first snapshot.
        EXPECT_EQ(FolderBytes(dir), program);
    }

    // Another user reads the program's folder as it is.
    qputenv("XDG_DATA_HOME", testsupport::freshDir(QStringLiteral("own-folder-second-user")).toLocal8Bit());
    // XDG_DATA_HOME now points at a new, empty folder, so the user's folder is a different, empty
    // one. This load sees only the program folder: paper 5, paper 1 at X 3 and paper 2 at 465.
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    EXPECT_EQ(userPapers(), std::vector<TGUID>{Id(5)});
    EXPECT_EQ(FindPaperType(Id(1))->Shapes[0].X, 3);
    EXPECT_EQ(FindPaperType(Id(2))->Shapes[0].X, 465);
}

// A save of "user.def" in place (it has a second hard link) that stops halfway, as a kill stops
// it, leaves the file damaged and its earlier contents kept: the next start reads the earlier
// papers whole and tells that it put them back and where what the file held is kept.
TEST(PaperCatalogueFiles, UserFileASaveLeftDamagedComesBackWhole)
{
    const QString dir = MakeProgramDir(QStringLiteral("user-interrupted"));
    auto a = Paper(1);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    auto u = Paper(5, 3, 1);
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        PaperCatalogue().push_back(std::make_unique<PaperType>(*u));
    }
    const QString user = UserPapers() + "user.def";
    const QString link = UserPapers() + "user-link";
    const QByteArray earlier = ReadBytes(user);
    ASSERT_FALSE(earlier.isEmpty());
    // With a second hard link the save writes the file in place. The link then shows whether the
    // put-back reaches that same file.
    ASSERT_EQ(::link(QFile::encodeName(user).constData(), QFile::encodeName(link).constData()), 0);
    // The hook is called at named steps of the write. Throwing at the half-written step leaves the
    // file half new, as a kill would.
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "in-place-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    // The new contents are 'x' bytes, half the earlier size. The hook's exception propagates out
    // of WriteFileAtomic.
    EXPECT_THROW(WriteFileAtomic(user, QByteArray(earlier.size() / 2, 'x')), std::runtime_error);
    // The hook is cleared before anything else is written.
    SetFileWriteStepHook(nullptr);
    ASSERT_NE(ReadBytes(user), earlier);

    const QByteArray damaged = ReadBytes(user);
    MessageRecorder messages;
    QList<std::pair<QString, QString>> notices;
    SetPutBackNotice([](const QString&, const QString&) {}); // those of earlier tests
    // Records each notice as the file's path and the name under which its damaged contents are
    // kept.
    SetPutBackNotice([&](const QString& path, const QString& keptAs) { notices.append({path, keptAs}); });
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    // The put-back is not reported as damage. The notice is its only report.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    ASSERT_NE(FindPaperType(Id(5)), nullptr);
    ExpectSamePaper(*FindPaperType(Id(5)), *u);
    EXPECT_EQ(ReadBytes(user), earlier);
    // The link shows the earlier bytes too, so they were put back into the same file, not into a
    // new one.
    EXPECT_EQ(ReadBytes(link), earlier);
    // Cleared before the assertions below. A failing ASSERT returns early, and this way no handler
    // is left holding references to this test's locals.
    SetPutBackNotice(nullptr);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].first, user);
    // The kept copy holds the half-written bytes as they were before the put-back.
    EXPECT_EQ(ReadBytes(notices[0].second), damaged);
}

// The kept copy of a damaged "user.def", named in its message.
QString KeptLine(const QString& name)
{
    // Fills the kept-copy text with the copy's file name, without its folder.
    return BuiltinString(PaperFileKeptString).arg(name);
}

// A user file that did not read whole offers what read and names the rest. It stays as it is while
// nothing is stored; before anything is written over it, it is kept beside it under the name its
// message gave, and a paper added later is never lost.
TEST(PaperCatalogueFiles, DamagedUserFileIsKeptBeforeItIsWritten)
{
    auto u = Paper(5, 2, 1);
    auto v = Paper(6, 1, 1);
    // Paper 5, with two positions, ends at 104 + 408 + (2 * 12 + 60) = 596 bytes, and paper 6 ends
    // at 1004. The truncated case's cut at 908 therefore falls inside paper 6, and only paper 5 is
    // offered.
    const QByteArray good = DefFile({u.get(), v.get()});
    const QString dataAfter = BuiltinString(PaperDataAfterLastString);
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
        const char* name;
        std::vector<TGUID> offered;
        QString detail;
    } cases[] = {
        {"truncated", [&] { return good.left(104 + 408 + 96 + 300); }, "user.def", {Id(5)}, {}},
        {"one damaged signature byte",
         [&] {
             QByteArray b = good;
             // A damaged signature byte. Unlike a shipped definition file of another kind, a user
             // file is still reported, and it is kept before being written over.
             b[0] = 'Q';
             return b;
         },
         "user.def",
         {},
         {}},
        {"signature of another version",
         [&] {
             QByteArray b = good;
             // The same signature case, under a name in different case, which must be found all
             // the same.
             b[4] = '3';
             return b;
         },
         "User.DEF",
         {},
         {}},
        {"empty", [] { return QByteArray(); }, "user.def", {}, {}},
        {"only text", [] { return QByteArray("my papers, please keep"); }, "user.def", {}, {}},
        // An earlier build wrote papers of sizes out of range: the good one is offered.
        {"one paper too wide",
         [&] {
             auto w = Paper(6, 1, 1);
             // 99999 is out of range for a width, so paper 6 is dropped and named, and paper 5 is
             // offered.
             w->PaperWidth = 99999;
             return DefFile({u.get(), w.get()});
         },
         "user.def",
         {Id(5)},
         LeftOut("Paper 6")},
        // "Good" but not whole: each of these would lose a paper at the next write.
        {"count 1 of 2 records",
         [&] {
             QByteArray b = good;
             // The count claims one record where two follow. The first is offered, and the rest is
             // reported as data after the last.
             PutI32(b, 8, 1);
             return b;
         },
         "user.def",
         {Id(5)},
         dataAfter},
        {"bytes after the last record",
         [&] { return good + QByteArray(7, 'x'); },
         "user.def",
         {Id(5), Id(6)},
         dataAfter},
        {"a record without the user mark",
         [&] {
             // A paper without the user mark in a user file is left out and named, just like one
             // with out-of-range values.
             auto shipped = Paper(6, 1, 0);
             return DefFile({u.get(), shipped.get()});
         },
         "user.def",
         {Id(5)},
         LeftOut("Paper 6")},
        {"no record with the user mark",
         [&] {
             auto shipped = Paper(6, 1, 0);
             // With the only record unmarked, nothing is offered, yet the file is still reported
             // with that paper named.
             return DefFile({shipped.get()});
         },
         "user.def",
         {},
         LeftOut("Paper 6")},
    };
    // Where the file lies: the user's own is kept before it is written over; one in the program's
    // folder is never written, and what of it read goes to the user's own file.
    for (const Case& c : cases) {
        // Each case is run with the damaged file in the user's folder and again with it in the
        // program folder.
        for (const bool own : {true, false}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(own ? "the user's own file" : "in the program's folder");
            const QString dir = MakeProgramDir(QStringLiteral("user-damaged"));
            auto a = Paper(1);
            testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
            const QString user = (own ? UserPapers() : dir + "/Paper/") + c.name;
            // The name the message gives for the kept copy: the file's name plus ".damaged".
            const QString kept = user + ".damaged";
            const QByteArray damaged = c.bytes();
            testsupport::writeFile(user, damaged);
            // The damage line, the case's detail, and a line naming the kept copy only for the
            // user's own file. A file in the program folder is never written over, so it is never
            // kept.
            const QString message = FileMessageText(
                user, BuiltinString(PaperFileDamagedString) + (c.detail.isEmpty() ? "" : "\n" + c.detail) +
                          (own ? "\n" + KeptLine(QFileInfo(kept).fileName()) : QString()));
            const auto program = FolderBytes(dir);
            {
                // Nothing changed: nothing is written, nothing kept, the file is left as it is.
                CatalogueGuard guard;
                MessageRecorder messages;
                ASSERT_TRUE(LoadPaperCatalogue());
                EXPECT_EQ(messages.texts, QStringList{message});
                // Only papers marked as the user's are compared. Paper 1 from maker.def is
                // shipped.
                std::vector<TGUID> offered;
                for (const PaperType* p : PaperCatalogue())
                    if (p->UserDefined)
                        offered.push_back(p->ID);
                EXPECT_EQ(offered, c.offered);
            }
            EXPECT_EQ(ReadBytes(user), damaged);
            // The user's folder holds only the damaged file itself when it lies there, and nothing
            // when it lies in the program folder. So nothing was kept or stored while nothing
            // changed.
            EXPECT_EQ(QDir(UserPapers()).entryList(QDir::Files).size(), own ? 1 : 0);
            {
                // A paper added is stored; a damaged file of the user's goes beside it first.
                CatalogueGuard guard;
                MessageRecorder messages;
                ASSERT_TRUE(LoadPaperCatalogue());
                // Adding paper 7 forces user.def to be stored when the scope ends.
                PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1)));
            }
            if (own) {
                // Before user.def is written over, its damaged bytes are kept under the name the
                // message gave.
                EXPECT_EQ(ReadBytes(kept), damaged);
            }
            EXPECT_EQ(FolderBytes(dir), program);
            // Two starts in a row. The stored file must read whole, with no message, giving the
            // offered papers followed by paper 7 both times.
            for (int start = 0; start < 2; ++start) {
                CatalogueGuard guard;
                MessageRecorder messages;
                ASSERT_TRUE(LoadPaperCatalogue());
                EXPECT_TRUE(messages.texts.isEmpty());
                std::vector<TGUID> users;
                for (const PaperType* p : PaperCatalogue())
                    if (p->UserDefined)
                        users.push_back(p->ID);
                std::vector<TGUID> expected = c.offered;
                expected.push_back(Id(7));
                EXPECT_EQ(users, expected);
            }
            if (own) {
                EXPECT_EQ(ReadBytes(kept), damaged);
            }
            EXPECT_EQ(FolderBytes(dir), program);
        }
    }
}

// A second kept copy never takes the name of the first.
TEST(PaperCatalogueFiles, KeptCopyTakesAFreeName)
{
    const QString dir = MakeProgramDir(QStringLiteral("user-kept-twice"));
    auto a = Paper(1);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    const QString user = UserPapers() + "user.def";
    // ".damaged" is taken by an older copy, so the new copy must take the next free name,
    // ".damaged-2".
    testsupport::writeFile(user + ".damaged", "an earlier copy");
    testsupport::writeFile(user, "not a paper file");
    {
        CatalogueGuard guard;
        MessageRecorder messages;
        ASSERT_TRUE(LoadPaperCatalogue());
        ASSERT_EQ(messages.texts.size(), 1);
        // The message already names that free name at load, before anything is kept.
        EXPECT_TRUE(messages.texts[0].endsWith(KeptLine("user.def.damaged-2")));
        PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1)));
    }
    // The older copy stays as it was, and the new copy holds what user.def held.
    EXPECT_EQ(ReadBytes(user + ".damaged"), "an earlier copy");
    EXPECT_EQ(ReadBytes(user + ".damaged-2"), "not a paper file");
}

// A paper accepted by the user is on disk at once, not only at the end of the run.
TEST(PaperCatalogueFiles, ChangesAreStoredWhenAccepted)
{
    const QString dir = MakeProgramDir(QStringLiteral("store-now"));
    auto a = Paper(1, 2);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    // Reads the user's user.def and lists its ids. The read's result is not checked here.
    auto stored = [&] {
        std::vector<std::unique_ptr<PaperType>> papers;
        ReadPaperDefinitionFile(UserPapers() + "user.def", papers);
        std::vector<TGUID> ids;
        for (const auto& p : papers)
            ids.push_back(p->ID);
        return ids;
    };

    PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1)));
    QString error;
    // SavePaperChange writes at once, without waiting for the guard's scope to end.
    ASSERT_TRUE(SavePaperChange(Id(7), &error)) << error.toStdString();
    EXPECT_EQ(stored(), std::vector<TGUID>{Id(7)});

    FindPaperType(Id(7))->Name = QStringLiteral("Renamed");
    // Saving the same id again replaces its record rather than adding a second one, so the file
    // still holds one paper.
    ASSERT_TRUE(SavePaperChange(Id(7), &error));
    std::vector<std::unique_ptr<PaperType>> papers;
    ReadPaperDefinitionFile(UserPapers() + "user.def", papers);
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0]->Name, "Renamed");

    // A shipped paper's change goes to its extension file.
    FindPaperType(Id(1))->Shapes[1].X = 77;
    // A shipped paper's change goes to maker.EXT in the user's folder, named after maker.def, as
    // one entry.
    ASSERT_TRUE(SavePaperChange(Id(1), &error));
    std::vector<PaperExtEntry> entries;
    ASSERT_EQ(ReadPaperExtensionData(ReadBytes(UserPapers() + "maker.EXT"), entries), PaperFileResult::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Shapes[1].X, 77);

    // Deleting the last user paper deletes the file.
    auto& list = PaperCatalogue();
    // The last element is paper 7, pushed last. Its id is still passed to SavePaperChange after
    // the paper is gone from the catalogue.
    list.erase(list.end() - 1);
    ASSERT_TRUE(SavePaperChange(Id(7), &error));
    EXPECT_FALSE(QFileInfo::exists(UserPapers() + "user.def"));
    // The program folder still holds only maker.def.
    EXPECT_EQ(QDir(dir + "/Paper").entryList(QDir::Files), QStringList{"maker.def"});
}

// Another run (a second instance on another display) writes the same files: what each changed
// is kept, whichever writes last.
TEST(PaperCatalogueFiles, AnotherRunsChangesAreMerged)
{
    auto u5 = Paper(5, 1, 1);
    auto u6 = Paper(6, 1, 1);
    auto u8 = Paper(8, 1, 1);
    auto renamed6 = Paper(6, 1, 1);
    renamed6->Name = QStringLiteral("Theirs");
    struct Case {
        const char* what;
        std::vector<const PaperType*> theirs;            // user.def as the other run wrote it
        std::function<void()> mine;                      // this run's change
        std::vector<std::pair<TGUID, QString>> expected; // user.def after this run stored it
    };
    // In each expected list, the papers of the other run's file come first in its order, then the
    // papers this run added. A rename by either run is kept, as is a delete by this run.
    const std::vector<Case> cases = {
        {"both add",
         {u5.get(), u6.get(), u8.get()},
         [] { PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1))); },
         {{Id(5), "Paper 5"}, {Id(6), "Paper 6"}, {Id(8), "Paper 8"}, {Id(7), "Paper 7"}}},
        {"they delete, we add",
         {u6.get()},
         [] { PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1))); },
         {{Id(6), "Paper 6"}, {Id(7), "Paper 7"}}},
        {"they rename one, we rename the other",
         {u5.get(), renamed6.get()},
         [] {
             PaperType* p = FindPaperType(Id(5));
             ASSERT_NE(p, nullptr);
             p->Name = "Mine";
         },
         {{Id(5), "Mine"}, {Id(6), "Theirs"}}},
        {"they add, we delete",
         {u5.get(), u6.get(), u8.get()},
         [] {
             auto& list = PaperCatalogue();
             // This run deletes paper 5, which the other run's file still holds. It is gone after
             // the save, while the other run's paper 8 stays.
             const auto it = std::find(list.begin(), list.end(), FindPaperType(Id(5)));
             ASSERT_NE(it, list.end());
             list.erase(it);
         },
         {{Id(6), "Paper 6"}, {Id(8), "Paper 8"}}},
    };
    // Both runs read the papers from the user's own file, or from one in the program's folder
    // that the other run took over.
    for (const Case& c : cases) {
        for (const bool own : {true, false}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(own ? "the user's own file" : "in the program's folder");
            const QString dir = MakeProgramDir(QStringLiteral("two-runs"));
            auto a = Paper(1, 2);
            testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
            // The starting user.def lies either in the user's folder or in the program folder. The
            // other run always writes the user's own path.
            testsupport::writeFile((own ? UserPapers() : dir + "/Paper/") + "user.def", DefFile({u5.get(), u6.get()}));
            const QString user = UserPapers() + "user.def";
            const auto program = FolderBytes(dir);
            CatalogueGuard guard;
            ASSERT_TRUE(LoadPaperCatalogue());
            // The other run writes as WriteFileAtomic does: a new file in the old one's place.
            ASSERT_TRUE(WriteFileAtomic(user, DefFile(c.theirs)));
            c.mine();
            QString error;
            ASSERT_TRUE(SaveUserPaperFile(&error)) << error.toStdString();
            std::vector<std::unique_ptr<PaperType>> papers;
            ASSERT_EQ(ReadPaperDefinitionFile(user, papers), PaperFileResult::Ok);
            std::vector<std::pair<TGUID, QString>> stored;
            for (const auto& p : papers)
                stored.emplace_back(p->ID, p->Name);
            EXPECT_EQ(stored, c.expected);
            // In both placements, the program folder is untouched.
            EXPECT_EQ(FolderBytes(dir), program);
        }
    }

    // Label positions of a shipped paper: their entry stays beside ours, also where the other run
    // took over the program folder's extension file.
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the user's own file" : "in the program's folder");
        const QString dir = MakeProgramDir(QStringLiteral("two-runs-ext"));
        auto a = Paper(1, 2);
        auto b = Paper(2, 2);
        testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get(), b.get()}));
        // In the program-folder case, the shipped extension already has an entry for paper 2 at X
        // 4. The other run's file in the user's folder replaces it with X 5.
        if (!own)
            testsupport::writeFile(dir + "/Paper/maker.EXT", WritePaperExtensionData({{Id(2), {{1, 4, 4}}}}));
        const auto program = FolderBytes(dir);
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        const QString ext = UserPapers() + "maker.EXT";
        // The other run wrote an entry for paper 2 alone. This run then changes only paper 1.
        ASSERT_TRUE(WriteFileAtomic(ext, WritePaperExtensionData({{Id(2), {{1, 5, 5}, {1, 6, 6}}}})));
        FindPaperType(Id(1))->Shapes[0].X = 11;
        ASSERT_TRUE(SavePaperChange(Id(1)));
        std::vector<PaperExtEntry> entries;
        ASSERT_EQ(ReadPaperExtensionData(ReadBytes(ext), entries), PaperFileResult::Ok);
        ASSERT_EQ(entries.size(), 2u);
        // The other run's entry comes first, and this run's follows it.
        EXPECT_EQ(entries[0].ID, Id(2));
        EXPECT_EQ(entries[0].Shapes[0].X, 5);
        EXPECT_EQ(entries[1].ID, Id(1));
        EXPECT_EQ(entries[1].Shapes[0].X, 11);
        EXPECT_EQ(FolderBytes(dir), program);
    }
}

// The user's papers cannot be stored: the caller is told which file and why.
TEST(PaperCatalogueFiles, PapersThatCannotBeStoredAreReported)
{
    const QString dir = MakeProgramDir(QStringLiteral("store-refused"));
    auto a = Paper(1, 2);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1)));
    QString error;
    {
        // While the lock is held, the save must fail, its error must name the full path of
        // user.def, and no file may appear.
        testsupport::FolderLock lock(UserPapers());
        ASSERT_TRUE(lock.Ok());
        EXPECT_FALSE(SavePaperChange(Id(7), &error));
        EXPECT_TRUE(error.contains(UserPapers() + "user.def")) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(UserPapers() + "user.def"));
    }
    // Once the folder takes files again the paper is stored.
    EXPECT_TRUE(SavePaperChange(Id(7), &error));
    EXPECT_TRUE(QFileInfo::exists(UserPapers() + "user.def"));
}

// Each scope stores its changes when it ends. The extension file holds one entry per shipped paper
// that differs from its definition, drops entries that match again, and is removed when none
// differ.
TEST(PaperCatalogueFiles, ExtensionKeepsChangesAndGoesWhenTheyAreUndone)
{
    const QString dir = MakeProgramDir(QStringLiteral("ext-cycle"));
    auto a = Paper(1, 2);
    auto b = Paper(2, 2);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get(), b.get()}));
    const QString ext = UserPapers() + "maker.EXT";
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        FindPaperType(Id(1))->Shapes[1].Selected = 0;
        FindPaperType(Id(2))->Shapes[0].X = 99;
    }
    std::vector<PaperExtEntry> entries;
    ASSERT_EQ(ReadPaperExtensionData(ReadBytes(ext), entries), PaperFileResult::Ok);
    ASSERT_EQ(entries.size(), 2u);
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        EXPECT_EQ(FindPaperType(Id(1))->Shapes[1].Selected, 0);
        EXPECT_EQ(FindPaperType(Id(2))->Shapes[0].X, 99);
        FindPaperType(Id(1))->Shapes[1].Selected = 1;  // back to factory values
    }
    // After paper 1 is put back, only paper 2's entry is left.
    ASSERT_EQ(ReadPaperExtensionData(ReadBytes(ext), entries), PaperFileResult::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].ID, Id(2));
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        EXPECT_EQ(FindPaperType(Id(1))->Shapes[1].Selected, 1);
        // Paper 2 back at its shipped X of 465 leaves no paper different, so the file goes.
        FindPaperType(Id(2))->Shapes[0].X = 465;
    }
    EXPECT_FALSE(QFileInfo::exists(ext));
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        EXPECT_EQ(FindPaperType(Id(2))->Shapes[0].X, 465);
    }
}

TEST(PaperCatalogueFiles, ReadOnlyExtensionIsLeftAlone)
{
    const QString dir = MakeProgramDir(QStringLiteral("ext-readonly"));
    auto a = Paper(1, 2);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    const QString ext = UserPapers() + "maker.EXT";
    const QByteArray old = WritePaperExtensionData({{Id(1), {{0, 1, 1}}}});
    testsupport::writeFile(ext, old);
    // Read-only for everyone. The changes below differ from both the file and the definition, yet
    // the file must be left exactly as it was.
    QFile::setPermissions(ext, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        FindPaperType(Id(1))->Shapes[0] = a->Shapes[0];
        FindPaperType(Id(1))->Shapes[1].X = 5;
    }
    EXPECT_EQ(ReadBytes(ext), old);
    // Gives the owner write access back after the check.
    QFile::setPermissions(ext, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(PaperCatalogueFiles, ExtensionEntriesForUnknownIdsAndLongTables)
{
    const QString dir = MakeProgramDir(QStringLiteral("ext-entries"));
    auto a = Paper(1, 2);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    const std::vector<PaperShape> five = {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}, {0, 5, 5}};
    // One entry for id 9, which no definition holds, and one with five positions for paper 1,
    // which has two.
    testsupport::writeFile(dir + "/Paper/maker.EXT",
               WritePaperExtensionData({{Id(9), {{0, 7, 7}, {0, 7, 7}, {0, 7, 7}}}, {Id(1), five}}));
    CatalogueGuard guard;
    MessageRecorder messages;
    ASSERT_TRUE(LoadPaperCatalogue());
    // Neither case is reported as damage.
    EXPECT_TRUE(messages.texts.isEmpty());
    const PaperType* p = FindPaperType(Id(1));
    EXPECT_EQ(p->ShapeCount, 2);
    // Only the first two of the five positions are taken, and ShapeCount stays 2.
    EXPECT_EQ(p->Shapes, (std::vector<PaperShape>{five[0], five[1]}));
}

// PaperShapesDiffer compares a table given first with a current one. A change of flag or position
// differs. A current table shorter than the first one, even an empty one, differs. A longer one
// whose start equals the first one does not, so entries past the first table's length are never
// compared.
TEST(PaperCatalogueFiles, ShapeTablesCompareWithinTheShorterOne)
{
    const std::vector<PaperShape> two = {{1, 1, 1}, {1, 2, 2}};
    struct Case {
        const char* name;
        std::vector<PaperShape> current;
        bool differs;
    };
    const std::vector<Case> cases = {
        {"equal", two, false},
        {"selected flag", {{0, 1, 1}, {1, 2, 2}}, true},
        {"position", {{1, 1, 1}, {1, 2, 3}}, true},
        {"shorter", {{1, 1, 1}}, true},
        {"empty", {}, true},
        {"longer, same start", {{1, 1, 1}, {1, 2, 2}, {1, 9, 9}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaperShapesDiffer(two, c.current), c.differs);
    }
}

TEST(PaperCatalogueFiles, ShrunkShapeTableIsSavedWithoutReadingPastIt)
{
    const QString dir = MakeProgramDir(QStringLiteral("ext-shrunk"));
    auto a = Paper(1, 3);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        PaperType* p = FindPaperType(Id(1));
        // The paper now has one position instead of three. Storing it must write an entry sized to
        // the table as it now is.
        p->Shapes.resize(1);
        p->ShapeCount = 1;
    }
    std::vector<PaperExtEntry> entries;
    ASSERT_EQ(ReadPaperExtensionData(ReadBytes(UserPapers() + "maker.EXT"), entries), PaperFileResult::Ok);
    ASSERT_EQ(entries.size(), 1u);
    // The stored entry has one shape, not the three the definition holds.
    EXPECT_EQ(entries[0].Shapes.size(), 1u);
}

TEST(PaperCatalogueFiles, NamesAreFoundWithoutCase)
{
    // A folder made by hand, with the paper folder spelled "paper" in lower case.
    const QString dir = testsupport::freshDir(QStringLiteral("nocase"));
    QDir(dir).mkpath(QStringLiteral("paper"));
    // The rest of the test relies on the program folder being taken from this variable.
    qputenv("KORVANE_PROGRAM_DIR", dir.toLocal8Bit());
    auto a = Paper(1, 2);
    testsupport::writeFile(dir + "/paper/MAKER.DEF", DefFile({a.get()}));
    // The user's own extension file overrules the program folder's of the same name in any case.
    testsupport::writeFile(dir + "/paper/Maker.Ext", WritePaperExtensionData({{Id(1), {{0, 3, 3}}}}));
    // The user's maker.ext (X 8) and the program folder's Maker.Ext (X 3) differ only in case. The
    // user's X 8 is expected to win.
    testsupport::writeFile(UserPapers() + "maker.ext", WritePaperExtensionData({{Id(1), {{0, 8, 8}}}}));
    auto u = Paper(5, 1, 1);
    testsupport::writeFile(UserPapers() + "User.Def", DefFile({u.get()}));
    const auto program = FolderBytes(dir);
    {
        CatalogueGuard guard;
        ASSERT_TRUE(LoadPaperCatalogue());
        EXPECT_EQ(FindPaperType(Id(1))->Shapes[0], (PaperShape{0, 8, 8}));
        ASSERT_NE(FindPaperType(Id(5)), nullptr);
        FindPaperType(Id(1))->Shapes[0].X = 9;
        PaperCatalogue().push_back(std::make_unique<PaperType>(*Paper(7, 1, 1)));
    }
    // The user's files are rewritten under their own names.
    EXPECT_EQ(QDir(UserPapers()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
              (QStringList{"maker.ext", "User.Def"}));
    EXPECT_EQ(FolderBytes(dir), program);
    std::vector<PaperExtEntry> entries;
    ASSERT_EQ(ReadPaperExtensionData(ReadBytes(UserPapers() + "maker.ext"), entries), PaperFileResult::Ok);
    EXPECT_EQ(entries.at(0).Shapes.at(0).X, 9);
    std::vector<std::unique_ptr<PaperType>> papers;
    ASSERT_EQ(ReadPaperDefinitionFile(UserPapers() + "User.Def", papers), PaperFileResult::Ok);
    // User.Def holds paper 5 and the added paper 7.
    EXPECT_EQ(papers.size(), 2u);
}

TEST(PaperCatalogueFiles, NoPaperDefinitionEndsTheProgram)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> setUp;
        QStringList messages;
    };
    const QString noDef = BuiltinString(NoPaperDefinitionString);
    // "PAR_2" alone is five bytes, far short of the 104-byte header, so it is damaged and the load
    // reports it before the no-definition message. Its expected path uses freshDir with the same
    // name MakeProgramDir is given, and must match the folder that call makes.
    const std::vector<Case> cases = {
        {"empty paper folder", [](const QString&) {}, {noDef}},
        {"no paper folder", [](const QString& dir) { QDir(dir + "/Paper").removeRecursively(); }, {noDef}},
        {"only a damaged file", [](const QString& dir) { testsupport::writeFile(dir + "/Paper/x.def", "PAR_2"); },
         {Damaged(testsupport::freshDir(QStringLiteral("nodef")) + "/Paper/x.def"), noDef}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = MakeProgramDir(QStringLiteral("nodef"));
        c.setUp(dir);
        CatalogueGuard guard;
        MessageRecorder messages;
        // When no file gives a paper, the load fails and the catalogue stays empty.
        EXPECT_FALSE(LoadPaperCatalogue());
        EXPECT_TRUE(PaperCatalogue().empty());
        EXPECT_EQ(messages.texts, c.messages);
    }
}
