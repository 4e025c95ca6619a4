// Paper texts in the interface language and the mask table's pictures.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <functional>

#include "document/paper_translations.h"
#include "interface/interface_language.h"
#include "paper_test_support.h"
#include "platform/bitmap.h"
#include "platform/guid.h"

using namespace papertest;

namespace {

// Restores the interface language on scope exit, so a test that sets CurrentLanguage leaves the
// next test the value it found, even when an ASSERT leaves early.
struct LanguageGuard {
    unsigned saved = CurrentLanguage;
    ~LanguageGuard() { CurrentLanguage = saved; }
};

// Writes a real BMP file of w by h pixels through QImage, so the tests can check that a loaded
// picture kept exactly these dimensions.
void WriteBlackBmp(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.save(path, "BMP");
}

}  // namespace

TEST(PaperTranslations, LanguageSections)
{
    struct Case {
        uint32_t code;
        const char* section;
    };
    // Pairs each language code with the section name PaperLanguageSection must return; an empty
    // name marks a code for which no section is looked up, 0 included.
    const std::vector<Case> cases = {
        {0x00010009, "ENGLISH"}, {0x00010004, "CHINESE_TRADITIONAL"}, {0x00020004, "CHINESE_SIMPLIFIED"},
        {0x00030004, ""}, {0x00000011, "JAPANESE"}, {0x00010007, "GERMAN"}, {0x0001000C, "FRENCH"},
        {0x0001000A, "SPANISH"}, {0x00000005, "CZECH"}, {0x0001001D, "SWEDISH"}, {0x00010013, ""},
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaperLanguageSection(c.code), QString::fromLatin1(c.section)) << std::hex << c.code;
}

TEST(PaperTranslations, ValueSplitting)
{
    struct Case {
        const char* value;
        const char* name;
        const char* maker;
        const char* cls;
        const char* description;
    };
    // The first three commas end name, manufacturer and classification, and everything after them,
    // commas included, is the description. With fewer commas the last piece is still the
    // description, and the fields between stay empty. Each "^^" becomes "\r\n".
    const std::vector<Case> cases = {
        {"N,M,C,D", "N", "M", "C", "D"},
        {"N,M,C,one, two, three", "N", "M", "C", "one, two, three"},
        {"first^^second", "", "", "", "first\r\nsecond"},
        {"N,rest", "N", "", "", "rest"},
        {"N,M,,", "N", "M", "", ""},
        {",,,^^^^", "", "", "", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const PaperTexts t = SplitPaperTranslation(QString::fromLatin1(c.value));
        EXPECT_EQ(t.Name, QString::fromLatin1(c.name));
        EXPECT_EQ(t.Manufacturer, QString::fromLatin1(c.maker));
        EXPECT_EQ(t.Classification, QString::fromLatin1(c.cls));
        EXPECT_EQ(t.Description, QString::fromLatin1(c.description));
    }
    // Over-long fields are cut rather than rejected: 50 name characters keep 39, 30 manufacturer
    // characters keep 24, and 300 description characters keep 255.
    const PaperTexts longOnes = SplitPaperTranslation(QString(50, 'n') + "," + QString(30, 'm') + ",c,"
                                                      + QString(300, 'd'));
    EXPECT_EQ(longOnes.Name.size(), 39);
    EXPECT_EQ(longOnes.Manufacturer.size(), 24);
    EXPECT_EQ(longOnes.Description.size(), 255);
}

TEST(PaperTranslations, LanguagesApplyAndTheFileTextsReturn)
{
    LanguageGuard language;
    const QString dir = MakeProgramDir(QStringLiteral("translations"));
    auto a = Paper(1);
    auto b = Paper(2);
    // The paper written to user.def below, used to show that user papers keep their texts when a
    // language has no entry for them.
    auto u = Paper(3, 1, 1);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get(), b.get()}));
    testsupport::writeFile(dir + "/Paper/user.def", DefFile({u.get()}));
    const QString ida = GUIDToString(Id(1)), idb = GUIDToString(Id(2)), idu = GUIDToString(Id(3));
    // The GERMAN section covers four kinds of line: a full entry with "^^", a value without commas
    // that only sets idb's description, a key that is not a GUID and must be skipped, and an entry
    // for the user paper. FRENCH translates only paper A.
    testsupport::writeFile(dir + "/Paper/a.lng",
               ("[GERMAN]\r\n" + ida + "=Papier A,Hersteller,Etikett,Zwei Scheiben, A4^^zweite Zeile\r\n"
                + idb + "=nur Beschreibung\r\n" + "not-a-guid=x,y,z,w\r\n" + idu + "=Benutzer,U,U,U\r\n"
                + "[FRENCH]\r\n" + ida + "=Papier fr,Fabricant,Etiquette,Deux\r\n").toLatin1());
    // A second file for the same language, which also gives idb a name.
    testsupport::writeFile(dir + "/Paper/b.lng", ("[GERMAN]\r\n" + idb + "=Papier B,H,E,spaeter\r\n").toLatin1());

    CatalogueGuard guard;
    CurrentLanguage = 0x00010007;
    ASSERT_TRUE(LoadPaperCatalogue());
    // Translations go onto records the catalogue already holds, so this call comes after
    // LoadPaperCatalogue.
    LoadPaperTranslations();
    const PaperType* pa = FindPaperType(Id(1));
    EXPECT_EQ(pa->Name, QStringLiteral("Papier A"));
    EXPECT_EQ(pa->Manufacturer, QStringLiteral("Hersteller"));
    EXPECT_EQ(pa->Classification, QStringLiteral("Etikett"));
    EXPECT_EQ(pa->Description, QStringLiteral("Zwei Scheiben, A4\r\nzweite Zeile"));
    EXPECT_EQ(FindPaperType(Id(2))->Name, QStringLiteral("Papier B"));  // later file wins
    EXPECT_EQ(FindPaperType(Id(3))->Name, QStringLiteral("Benutzer"));

    CurrentLanguage = 0x0001000C;
    LoadPaperTranslations();
    // pa was taken before the switch and is still valid, so reapplying a language changes the
    // records in place rather than replacing them.
    EXPECT_EQ(pa->Name, QStringLiteral("Papier fr"));
    EXPECT_EQ(FindPaperType(Id(2))->Name, QStringLiteral("Paper 2"));  // back to its file's text

    // A language without a section: shipped papers show their files' texts;
    // user papers keep what they hold.
    CurrentLanguage = 0x00010013;
    LoadPaperTranslations();
    EXPECT_EQ(pa->Name, QStringLiteral("Paper 1"));
    // The description also returns to the def file's text, so every field is restored, not only
    // the name.
    EXPECT_EQ(pa->Description, a->Description);
    EXPECT_EQ(FindPaperType(Id(3))->Name, QStringLiteral("Benutzer"));
}

// The texts of the files and every language's translations are read once, with the catalogue: a
// switch of language after the files went or changed still puts the right texts in place, and a
// paper added since gets its language's texts at the next call.
TEST(PaperTranslations, ASwitchOfLanguageReadsNoFile)
{
    LanguageGuard language;
    const QString dir = MakeProgramDir(QStringLiteral("translations-kept"));
    auto a = Paper(1);
    auto b = Paper(2);
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get(), b.get()}));
    const QString ida = GUIDToString(Id(1)), idb = GUIDToString(Id(2)), idn = GUIDToString(Id(7));
    // Id(7) is not in the catalogue yet, but its German entry is read and kept for a paper added
    // later.
    testsupport::writeFile(dir + "/Paper/a.lng", ("[GERMAN]\r\n" + ida + "=Papier A,H,E,D\r\n" + idn + "=Neu,H,E,D\r\n" +
                                      "[FRENCH]\r\n" + ida + "=Papier fr,F,E,D\r\n" + idb + "=Papier B fr,F,E,D\r\n")
                                         .toLatin1());

    CatalogueGuard guard;
    CurrentLanguage = 0x00010007;
    ASSERT_TRUE(LoadPaperCatalogue());
    LoadPaperTranslations();
    PaperType* pa = FindPaperType(Id(1));
    PaperType* pb = FindPaperType(Id(2));
    EXPECT_EQ(pa->Name, QStringLiteral("Papier A"));

    // The files change and go while the program runs.
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({Paper(3).get()}));
    QFile::remove(dir + "/Paper/a.lng");
    testsupport::writeFile(dir + "/Paper/b.lng", ("[FRENCH]\r\n" + ida + "=autre,F,E,D\r\n").toLatin1());

    CurrentLanguage = 0x0001000C;
    LoadPaperTranslations();
    EXPECT_EQ(pa->Name, QStringLiteral("Papier fr"));
    EXPECT_EQ(pb->Name, QStringLiteral("Papier B fr"));
    EXPECT_EQ(pb->Manufacturer, QStringLiteral("F"));
    CurrentLanguage = 0x00010013;   // no section: the texts the files held at the start
    LoadPaperTranslations();
    EXPECT_EQ(pa->Name, QStringLiteral("Paper 1"));
    EXPECT_EQ(pb->Name, QStringLiteral("Paper 2"));
    // The restored manufacturer is compared with paper 1's, since Paper() gives papers 1 and 2 the
    // same manufacturer text.
    EXPECT_EQ(pb->Manufacturer, a->Manufacturer);

    CurrentLanguage = 0x00010007;
    LoadPaperTranslations();
    auto added = Paper(7, 1, 1);
    // The record is pushed straight into the list after German was applied. Only the next
    // LoadPaperTranslations gives it "Neu", taken from a.lng, which was deleted above.
    PaperCatalogue().push_back(std::move(added));
    LoadPaperTranslations();
    EXPECT_EQ(FindPaperType(Id(7))->Name, QStringLiteral("Neu"));
    EXPECT_EQ(pa->Name, QStringLiteral("Papier A"));
}

TEST(PaperBitmaps, MaskTableAttachesPicturesWhereFlagsAskForThem)
{
    const QString dir = MakeProgramDir(QStringLiteral("bitmaps"));
    // The four papers cover both flags set, no flags, a flag naming a missing file, and a flag
    // naming a damaged file.
    auto withBoth = Paper(1);
    withBoth->HasPreview = 1;
    withBoth->HasShapeMask = 1;
    auto flagsClear = Paper(2);
    auto missingFile = Paper(3);
    missingFile->HasPreview = 1;
    auto damagedFile = Paper(4);
    damagedFile->HasShapeMask = 1;
    testsupport::writeFile(dir + "/Paper/maker.def",
               DefFile({withBoth.get(), flagsClear.get(), missingFile.get(), damagedFile.get()}));
    QDir(dir).mkpath("Paper/mask");
    WriteBlackBmp(dir + "/Paper/mask/prev.bmp", 60, 40);
    WriteBlackBmp(dir + "/Paper/mask/Mask.BMP", 30, 30);
    // Starts with the "BM" signature but holds no real bitmap, so the load must fail quietly.
    testsupport::writeFile(dir + "/Paper/mask/bad.bmp", "BM not really");
    const QString id1 = GUIDToString(Id(1)), id2 = GUIDToString(Id(2)), id3 = GUIDToString(Id(3)),
                  id4 = GUIDToString(Id(4));
    // id2 is listed but its flag is clear, so it gets no picture. "{bad guid}" and Id(9), which is
    // not in the catalogue, must not disturb the other entries.
    testsupport::writeFile(dir + "/Paper/maskfile.ini",
               ("[paper_preview]\r\n" + id1 + "=prev.bmp\r\n" + id2 + "=prev.bmp\r\n" + id3 + "=gone.bmp\r\n"
                + "{bad guid}=prev.bmp\r\n" + GUIDToString(Id(9)) + "=prev.bmp\r\n"
                + "[shape_mask]\r\n" + id1 + "=mask.bmp\r\n" + id4 + "=bad.bmp\r\n").toLatin1());

    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());  // loads the pictures too
    const PaperType* p1 = FindPaperType(Id(1));
    ASSERT_NE(p1->PreviewBitmap, nullptr);
    EXPECT_EQ(p1->PreviewBitmap->Width(), 60);
    EXPECT_EQ(p1->PreviewBitmap->Height(), 40);
    ASSERT_NE(p1->ShapeMaskBitmap, nullptr);  // "mask.bmp" found as "Mask.BMP"
    EXPECT_EQ(p1->ShapeMaskBitmap->Width(), 30);
    EXPECT_EQ(FindPaperType(Id(2))->PreviewBitmap, nullptr);
    EXPECT_EQ(FindPaperType(Id(3))->PreviewBitmap, nullptr);
    EXPECT_EQ(FindPaperType(Id(4))->ShapeMaskBitmap, nullptr);

    // The copy holds the same shared picture as the catalogue record, not a duplicate.
    PaperType copy;
    ASSERT_TRUE(CopyPaperType(p1, &copy));
    EXPECT_EQ(copy.PreviewBitmap, p1->PreviewBitmap);
}

// A paper asking for a preview while no maskfile.ini exists gets no picture, and nothing is
// reported.
TEST(PaperBitmaps, NoMaskTableIsNoError)
{
    const QString dir = MakeProgramDir(QStringLiteral("bitmaps-none"));
    auto a = Paper(1);
    a->HasPreview = 1;
    testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
    CatalogueGuard guard;
    // Collects the messages produced while it lives; an empty list means the load reported
    // nothing.
    MessageRecorder messages;
    ASSERT_TRUE(LoadPaperCatalogue());
    EXPECT_EQ(FindPaperType(Id(1))->PreviewBitmap, nullptr);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST(PaperTranslations, DamagedTranslationFilesNeverStopTheOthers)
{
    LanguageGuard language;
    const QString id1 = GUIDToString(Id(1));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray garbage;
    // A fixed byte sequence, the same on every run, so a failure can be repeated.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919) % 256);
    // Each damaged a.lng must be dropped without a message, while b.lng in the same folder still
    // translates paper 2.
    const std::vector<Case> cases = {
        {"random bytes", garbage},
        {"UTF-16 mark with an odd length", QByteArray("\xFF\xFE[\0G\0", 7)},
        {"unclosed section line", ("[GERMAN\r\n" + id1 + "=x,y,z,w\r\n").toLatin1()},
        {"NUL bytes inside the line", QByteArray("[GERMAN]\r\n") + id1.toLatin1() + QByteArray("=a\0b,c\0,d,e\0", 12)},
        {"key without a value", ("[GERMAN]\r\n" + id1 + "\r\n=\r\n").toLatin1()},
        {"GUID text in lower case without braces", "[GERMAN]\r\n11110001-2222-3333-0102-030405060708=x,y,z,w\r\n"},
        {"carriage returns only", ("[GERMAN]\r" + id1 + "=x,y,z,w\r").toLatin1()},
        {"huge value", "[GERMAN]\r\n" + id1.toLatin1() + "=" + QByteArray(200000, 'n') + "," + QByteArray(100, 'm')
                           + ",c," + QByteArray(200000, 'd') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = MakeProgramDir(QStringLiteral("lng-damaged"));
        auto a = Paper(1);
        auto b = Paper(2);
        testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get(), b.get()}));
        testsupport::writeFile(dir + "/Paper/a.lng", c.bytes);
        // A good file beside the damaged one still applies.
        testsupport::writeFile(dir + "/Paper/b.lng", ("[GERMAN]\r\n" + GUIDToString(Id(2)) + "=Gut,H,E,D\r\n").toLatin1());

        CatalogueGuard guard;
        MessageRecorder messages;
        CurrentLanguage = 0x00010007;
        ASSERT_TRUE(LoadPaperCatalogue());
        LoadPaperTranslations();
        EXPECT_TRUE(messages.texts.isEmpty());
        EXPECT_EQ(FindPaperType(Id(2))->Name, QStringLiteral("Gut"));
        const PaperType* p = FindPaperType(Id(1));
        // Even the 200000-character case must leave every field strictly below its size constant.
        EXPECT_LT(p->Name.size(), PaperNameSize);
        EXPECT_LT(p->Manufacturer.size(), PaperManufacturerSize);
        EXPECT_LT(p->Classification.size(), PaperClassificationSize);
        EXPECT_LT(p->Description.size(), PaperDescriptionSize);
    }
}

TEST(PaperBitmaps, DamagedMaskTablesAndPicturesAreSkipped)
{
    struct Case {
        const char* name;
        QByteArray table;                  // maskfile.ini
        std::function<void(const QString& dir)> pictures;
    };
    const QByteArray id = GUIDToString(Id(1)).toLatin1();
    // Builds a BMP header whose width and height come from the arguments, followed by only 16
    // bytes of pixel data, so the header claims more pixels than the file holds.
    auto bmpHeader = [](int32_t w, int32_t h) {
        QByteArray b("BM", 2);
        // Appends v as four bytes, low byte first.
        auto i32 = [&b](int32_t v) { for (int k = 0; k < 4; ++k) b += char(uint32_t(v) >> (8 * k) & 0xFF); };
        i32(54 + 16); i32(0); i32(54); i32(40); i32(w); i32(h);
        b += QByteArray("\x01\x00\x18\x00", 4);
        i32(0); i32(0); i32(3780); i32(3780); i32(0); i32(0);
        return b + QByteArray(16, '\0');
    };
    // Each case must end with no preview and no message: a path out of the mask folder, a folder
    // instead of a file, an empty name, and pictures whose header lies about their size.
    const std::vector<Case> cases = {
        {"random bytes", QByteArray(3000, '\x9B'), [](const QString&) {}},
        {"name leading out of the mask folder", "[paper_preview]\r\n" + id + "=../../outside.bmp\r\n",
         [](const QString& dir) { WriteBlackBmp(dir + "/outside.bmp", 8, 8); }},
        {"name of a folder", "[paper_preview]\r\n" + id + "=sub\r\n",
         [](const QString& dir) { QDir(dir).mkpath("Paper/mask/sub"); }},
        {"empty name", "[paper_preview]\r\n" + id + "=\r\n", [](const QString&) {}},
        {"truncated picture", "[paper_preview]\r\n" + id + "=cut.bmp\r\n",
         [&](const QString& dir) { testsupport::writeFile(dir + "/Paper/mask/cut.bmp", bmpHeader(40, 40)); }},
        {"picture of absurd size", "[paper_preview]\r\n" + id + "=huge.bmp\r\n",
         [&](const QString& dir) {
             // The width and height are so large that no real data can match them.
             testsupport::writeFile(dir + "/Paper/mask/huge.bmp", bmpHeader(0x7FFFFFF, 0x7FFFFFF));
         }},
        {"negative size", "[paper_preview]\r\n" + id + "=neg.bmp\r\n",
         [&](const QString& dir) { testsupport::writeFile(dir + "/Paper/mask/neg.bmp", bmpHeader(-5, 7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = MakeProgramDir(QStringLiteral("mask-damaged"));
        QDir(dir).mkpath("Paper/mask");
        auto a = Paper(1);
        a->HasPreview = 1;
        testsupport::writeFile(dir + "/Paper/maker.def", DefFile({a.get()}));
        testsupport::writeFile(dir + "/Paper/maskfile.ini", c.table);
        c.pictures(dir);

        CatalogueGuard guard;
        MessageRecorder messages;
        ASSERT_TRUE(LoadPaperCatalogue());
        EXPECT_TRUE(messages.texts.isEmpty());
        EXPECT_EQ(FindPaperType(Id(1))->PreviewBitmap, nullptr);
    }
}
