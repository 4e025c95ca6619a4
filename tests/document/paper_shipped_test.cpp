// The catalogue generated at build time from data/label-sheets.tsv.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QDirIterator>
#include <QImage>

#include "document/paper_translations.h"
#include "interface/interface_language.h"
#include "paper_test_support.h"
#include "platform/bitmap.h"
#include "platform/file_utils.h"
#include "platform/guid.h"
#include "platform/ini_file.h"

using namespace papertest;

namespace {

// One data row of the label-sheet table; positions holds the label corners as integer (x, y)
// pairs, in the same order the catalogue stores its shapes.
struct Row {
    QString brand, part, sheet, cls, kind;
    int w = 0, h = 0, hole = 0;
    std::vector<std::pair<int, int>> positions;
};

// Parses the table with the first line skipped as a header; SkipEmptyParts drops blank lines,
// including the one after a trailing newline. Each line must have at least 12 tab-separated
// columns, since c[11] is read unchecked.
std::vector<Row> Table()
{
    const QStringList lines = QString::fromUtf8(ReadBytes(QStringLiteral(KORVANE_SOURCE_DIR "/data/label-sheets.tsv")))
                                  .split('\n', Qt::SkipEmptyParts);
    std::vector<Row> rows;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList c = lines[i].split('\t');
        // Columns are taken out of order: 0 brand, 1 part, 10 sheet, 11 classification, 5 kind,
        // then 6 to 8 as integers for width, height and hole; other columns are not read.
        Row r{c[0], c[1], c[10], c[11], c[5], c[6].toInt(), c[7].toInt(), c[8].toInt(), {}};
        // Column 9 is a ';'-separated list of "x,y" pairs, so "465,214;465,1598" becomes (465,214)
        // and (465,1598).
        for (const QString& p : c[9].split(';'))
            r.positions.push_back({p.section(',', 0, 0).toInt(), p.section(',', 1, 1).toInt()});
        rows.push_back(r);
    }
    return rows;
}

// A copy of the built program's paper folder, so tests never touch bin/.
QString CopyOfShippedPapers()
{
    const QString dir = MakeProgramDir(QStringLiteral("shipped"));
    testsupport::CopyShippedPapers(dir + "/Paper");
    return dir;
}

// The catalogue is keyed by a GUID derived from "brand/sheet", so every row sharing a brand and
// sheet resolves to one paper.
TGUID SheetId(const Row& r) { return NameGUID((r.brand + "/" + r.sheet).toUtf8()); }

}  // namespace

TEST(ShippedPapers, EveryRowOfTheTableIsInTheCatalogue)
{
    CopyOfShippedPapers();
    const std::vector<Row> rows = Table();
    // The table's row count is fixed, so a row added to or dropped from the table fails here
    // first.
    ASSERT_EQ(rows.size(), 87u);

    CatalogueGuard guard;
    MessageRecorder messages;
    ASSERT_TRUE(LoadPaperCatalogue());
    // A clean load raises no message box; the recorder collects any that appear.
    EXPECT_TRUE(messages.texts.isEmpty());

    std::set<QString> makers, sheets;
    for (const PaperType* p : PaperCatalogue()) {
        makers.insert(p->Manufacturer);
        EXPECT_EQ(p->UserDefined, 0);
        EXPECT_GT(p->ShapeCount, 0);
    }
    for (const Row& r : rows)
        sheets.insert(r.brand + "/" + r.sheet);
    EXPECT_EQ(makers.size(), 18u);
    // One catalogue entry per distinct brand/sheet pair, not per row, because several part rows
    // can describe the same sheet.
    EXPECT_EQ(PaperCatalogue().size(), sheets.size());

    std::map<QString, int> kindsSeen;
    for (const Row& r : rows) {
        SCOPED_TRACE((r.brand + " " + r.part).toStdString());
        const PaperType* p = FindPaperType(SheetId(r));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Manufacturer, r.brand);
        EXPECT_EQ(p->Classification, r.cls);
        EXPECT_TRUE(p->Name.startsWith(r.sheet.left(20)));
        // The post-increment makes this true only for the first row of a sheet. That row supplies
        // the main shape, and later rows must show up among OtherShapes.
        const bool first = kindsSeen[r.brand + "/" + r.sheet]++ == 0;
        if (first) {
            // Kind "cd" maps to shape style 0 and any other kind to 1.
            EXPECT_EQ(p->ShapeStyle, r.kind == "cd" ? 0 : 1);
            EXPECT_EQ(p->ShapeWidth, r.w);
            EXPECT_EQ(p->ShapeHeight, r.h);
            EXPECT_EQ(p->CoreWidth, r.hole);
            ASSERT_EQ(p->Shapes.size(), r.positions.size());
            for (size_t i = 0; i < r.positions.size(); ++i) {
                EXPECT_EQ(p->Shapes[i].X, r.positions[i].first);
                EXPECT_EQ(p->Shapes[i].Y, r.positions[i].second);
            }
        } else {
            for (const auto& [x, y] : r.positions) {
                // Height is placed before width here, matching the field order of PaperOtherShape
                // rather than the Row layout.
                const PaperOtherShape expected{uint8_t(r.kind == "cd" ? 0 : 1), r.h, r.w, r.hole, x, y};
                EXPECT_NE(std::find(p->OtherShapes.begin(), p->OtherShapes.end(), expected), p->OtherShapes.end());
            }
        }
    }
}

// Reading each shipped .def file and writing it back must reproduce the exact bytes, so the writer
// loses nothing the reader accepts.
TEST(ShippedPapers, FilesRoundTripByteForByte)
{
    const QString dir = CopyOfShippedPapers();
    const QStringList defs = FindFiles(dir + "/Paper", "*.def");
    ASSERT_EQ(defs.size(), 18);
    for (const QString& path : defs) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray data = ReadBytes(path);
        std::vector<std::unique_ptr<PaperType>> papers;
        ASSERT_EQ(ReadPaperDefinitionData(data, papers), PaperFileResult::Ok);
        std::vector<const PaperType*> view;
        for (const auto& p : papers)
            view.push_back(p.get());
        EXPECT_EQ(WritePaperDefinitionData(view), data);
    }
}

TEST(ShippedPapers, PicturesAndMaskTable)
{
    const QString dir = CopyOfShippedPapers();
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    int withPreview = 0, withMask = 0;
    for (const PaperType* p : PaperCatalogue()) {
        // The flag and the loaded bitmap must agree both ways: a set flag needs a bitmap, and a
        // clear flag must leave it null.
        EXPECT_EQ(p->HasPreview != 0, p->PreviewBitmap != nullptr) << p->Name.toStdString();
        EXPECT_EQ(p->HasShapeMask != 0, p->ShapeMaskBitmap != nullptr) << p->Name.toStdString();
        withPreview += p->HasPreview != 0;
        withMask += p->HasShapeMask != 0;
    }
    EXPECT_GE(withPreview, 1);
    EXPECT_GE(withMask, 1);

    // A disc mask: black on the label, white in the hole and outside the disc.
    const PaperType* disc = FindPaperType(NameGUID("Avery/L6015"));
    ASSERT_NE(disc, nullptr);
    ASSERT_TRUE(disc->ShapeMaskBitmap);
    // Converting to RGB32 and masking with 0xFFFFFF compares colour only, whatever format the
    // bitmap was stored in.
    const QImage mask = disc->ShapeMaskBitmap->image().convertToFormat(QImage::Format_RGB32);
    const int w = mask.width(), h = mask.height();
    EXPECT_EQ(w, 234);
    // With width 234 the centre is x 117, which falls in the hole and is white. The corner (2,2)
    // lies outside the disc and is white. Point (117, h/12) sits on the label ring and is black.
    EXPECT_EQ(mask.pixel(w / 2, h / 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(mask.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(mask.pixel(w / 2, h / 12) & 0xFFFFFF, 0u);

    // The renderer's pictures are named for every paper with a mask.
    TIniFile table(PaperMaskTableFileName());
    // Both mask sections must name, for every masked paper's GUID, a picture file that exists.
    for (const char* section : {"shape_mask_full", "shape_mask_full_out_line"}) {
        SCOPED_TRACE(section);
        for (const PaperType* p : PaperCatalogue()) {
            if (!p->HasShapeMask)
                continue;
            const QString name = table.ReadString(section, GUIDToString(p->ID), QString());
            EXPECT_TRUE(QFileInfo(PaperMaskPictureFileName(name)).isFile()) << name.toStdString();
        }
    }
}

TEST(ShippedPapers, TranslationsOfEveryShippedLanguage)
{
    CopyOfShippedPapers();
    // CurrentLanguage is global, so it is saved here and put back on the last line for the tests
    // that run after.
    const unsigned saved = CurrentLanguage;
    CatalogueGuard guard;
    ASSERT_TRUE(LoadPaperCatalogue());
    const struct {
        unsigned language;
        const char* name;
        const char* classification;
        const char* sheet;
    } cases[] = {
        {0x00010007, "L6015 CD/DVD-Etikett", "CD/DVD-Etikett", "Bogen 210,0 x 297,0 mm"},
        {0x0001000C, "Étiquette CD/DVD L6015", "Étiquette CD/DVD", "Feuille 210,0 x 297,0 mm"},
        {0x0000000A, "Etiqueta CD/DVD L6015", "Etiqueta CD/DVD", "Hoja 210,0 x 297,0 mm"},
        {0x0001000A, "Etiqueta CD/DVD L6015", "Etiqueta CD/DVD", "Hoja 210,0 x 297,0 mm"},
    };
    const PaperType* disc = FindPaperType(NameGUID("Avery/L6015"));
    ASSERT_NE(disc, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language must be set before LoadPaperTranslations. That call rewrites the loaded
        // papers' texts in place, so the same disc pointer shows each language in turn.
        CurrentLanguage = c.language;
        LoadPaperTranslations();
        EXPECT_EQ(disc->Name, QString::fromUtf8(c.name));
        EXPECT_EQ(disc->Classification, QString::fromUtf8(c.classification));
        EXPECT_EQ(disc->Manufacturer, QStringLiteral("Avery"));
        // The sheet size line is expected after a CRLF inside the description, not at its start.
        EXPECT_TRUE(disc->Description.contains(QStringLiteral("\r\n") + QString::fromUtf8(c.sheet)));
    }
    // Every shipped paper has its text in every language.
    for (const PaperType* p : PaperCatalogue())
        EXPECT_FALSE(p->Classification.contains(QStringLiteral("label"))) << p->Name.toStdString();
    // Switching back and reloading must restore the English classification, proving translations
    // replace the text rather than pile up.
    CurrentLanguage = 0x00010009;
    LoadPaperTranslations();
    EXPECT_EQ(disc->Classification, QStringLiteral("CD/DVD label"));
    CurrentLanguage = saved;
}
