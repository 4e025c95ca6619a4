// The page renderer: size cap, grey pass, clipping to the label and its centre hole, outlines,
// mask pictures, and damaged paper records.
#include "document/page_renderer.h"

#include "child_frame_test_support.h"
#include "document/rectangle.h"
#include "document/rounding.h"
#include "platform/file_utils.h"
#include "platform/guid.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstring>

using namespace frametest;

namespace {

// Checks the page renderer from outside: the size cap and the grey pass are called directly, and
// everything else goes through a window's RenderPage, whose bitmap is then probed pixel by pixel
// for the design colour, white or the outline silver. The fixture points the program directory
// variable at a fresh folder and adds papers 3 and 4 to the fixture's paper list. Each mask test
// writes its own table and pictures before building its window. FillObject stands in for any
// design object: it fills its page box and records the place and pen it was handed, so a test can
// check both the arguments and the pixels.
constexpr TColor kDesign = clRed;

// An object that fills its box in one colour and remembers how it was asked to draw.
class FillObject : public CDesignObject {
public:
    // The colour defaults to kDesign, so most tests compare pixels against kDesign without passing
    // a colour.
    explicit FillObject(QWidget* owner, TColor color = kDesign) : CDesignObject(owner), color(color) {}
    void Paint() override {}
    void EditProperties() override {}
    // The pen style is recorded before the brush is touched, so the call log shows the pen the
    // renderer prepared. Each edge is rounded on its own rather than the width, so the filled
    // pixels follow the renderer's box edges.
    void DrawOnPage(TCanvas& canvas, const TPagePlace& place) override
    {
        calls.push_back({place, canvas.Pen.Style});
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = color;
        const QRectF& b = place.Box;
        canvas.FillRect(TRect(RoundValue(b.left()), RoundValue(b.top()), RoundValue(b.left() + b.width()),
                              RoundValue(b.top() + b.height())));
    }
    // One entry per DrawOnPage call; tests assert the count to catch double drawing.
    struct Call {
        TPagePlace place;
        TPenStyle pen;
    };
    TColor color;
    std::vector<Call> calls;
};

// A 20 x 20 picture: white, with black (or colour) in the square [from, to) of both axes.
void WriteSquarePicture(const QString& path, TPixelFormat format, int from, int to, TColor color = clBlack)
{
    // The format is passed through so the same square can be saved as a 1-bit or a 24-bit picture,
    // which the mask tests compare.
    TBitmap b(20, 20, format);
    TCanvas* c = b.Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = clWhite;
    c->FillRect(TRect(0, 0, 20, 20));
    c->Brush.Color = color;
    // FillRect stops before its right and bottom edges, so from 5 to 15 colours picture pixels 5
    // to 14, the middle half of each axis.
    c->FillRect(TRect(from, from, to, to));
    b.SaveToFile(path);
}

// A 20 x 20 outline picture: white, with one horizontal line in row 10.
void WriteLinePicture(const QString& path, TPixelFormat format, TColor color)
{
    TBitmap b(20, 20, format);
    TCanvas* c = b.Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = clWhite;
    c->FillRect(TRect(0, 0, 20, 20));
    c->Brush.Color = color;
    // Only row 10 is coloured; at 1200 output pixels each of the 20 picture rows spans 60 pixels,
    // so this line lands on rows 600 to 659.
    c->FillRect(TRect(0, 10, 20, 11));
    b.SaveToFile(path);
}

// Each test gets its own program folder, so mask tables and pictures written by one test are not
// seen by another.
class PageRendererTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        program = testsupport::freshDir(QStringLiteral("render-program"));
        QDir(program).mkpath(QStringLiteral("paper/mask"));
        // The variable stays set for the whole test, and TearDown unsets it after the base fixture
        // has been torn down.
        qputenv("KORVANE_PROGRAM_DIR", program.toLocal8Bit());
        // 117 mm disc with a 15 mm hole.
        auto hole = DiscPaper(3);
        hole->ShapeWidth = hole->ShapeHeight = 1170;
        hole->CoreWidth = 150;
        AddPaper(std::move(hole));
        // A disc paper with mask pictures, one other shape and an extra line.
        auto masked = DiscPaper(4);
        // Paper 4 has an extra shape and an extra line, so tests can show these are left out once
        // mask pictures are in use.
        masked->HasShapeMask = 1;
        masked->OtherShapes = {{1, 100, 300, 0, 10, 10}};
        masked->OtherShapeCount = 1;
        masked->ExtraLines = {{0, 600, 1200, 600}};
        masked->ExtraLineCount = 1;
        AddPaper(std::move(masked));
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        qunsetenv("KORVANE_PROGRAM_DIR");
    }

    // Mask table entries: section -> picture name, for paper 4.
    void WriteMaskTable(const std::vector<std::pair<QString, QString>>& entries)
    {
        // Each entry gets its own section header followed by one CRLF-ended line keyed by paper
        // 4's GUID. Entries naming the same section produce repeated sections.
        QByteArray ini;
        for (const auto& [section, name] : entries)
            ini += "[" + section.toLatin1() + "]\r\n" + GUIDToString(Id(4)).toLatin1() + "=" + name.toLatin1() + "\r\n";
        QFile f(program + QStringLiteral("/paper/maskfile.ini"));
        // ASSERT_TRUE inside a void helper only leaves the helper, so a failed open still lets the
        // calling test carry on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    QString MaskPath(const QString& name) const { return program + QStringLiteral("/paper/mask/") + name; }

    // A label-mode window of 400 x 400 (paper area 380 x 380 at (10, 10)) with one object
    // covering the whole page.
    TChildFrame* LabelWindow(uint8_t paper, FillObject** cover = nullptr)
    {
        // A 400 x 400 window whose 380 x 380 paper area starts at (10, 10). The boolean false
        // makes it a label-mode window.
        TChildFrame* f = Make(paper, false, 400, 400);
        auto* o = new FillObject(f);
        // The object covers the whole client area, so any pixel inside the label that is not
        // kDesign was cut away by clipping, the hole or a mask.
        o->SetBounds(0, 0, f->ClientWidth(), f->ClientHeight());
        if (cover)
            *cover = o;
        return f;
    }

    QString program;
};

// The larger side becomes 2800 and the other side is scaled by the same factor: 5600 x 4000 halves
// to 2800 x 2000. For 2801 x 10, 10 x 2800 / 2801 = 9.996 comes out as 10, which shows the result
// is rounded and not truncated. Sizes of 2800 or less are left as they are.
TEST(PageSize, LargerSideIsCappedAt2800InProportion)
{
    const struct {
        int w, h, ew, eh;
    } cases[] = {
        {5600, 4000, 2800, 2000}, {3000, 3000, 2800, 2800}, {2800, 2800, 2800, 2800},
        {4000, 5600, 2000, 2800}, {2801, 10, 2800, 10},     {945, 945, 945, 945},
    };
    for (const auto& c : cases) {
        int w = c.w, h = c.h;
        LimitPageSize(w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

// The label is 1200 tenths, or 4.724 inches; at 360 per inch that is 1700.8, which rounds to 1701.
// The A4 sheet is 210 x 297 mm, which at 200 per inch gives 1653.5 and 2338.6, rounding to 1654
// and 2339.
TEST(PageSize, PixelsAtAResolution)
{
    auto disc = DiscPaper(1);
    EXPECT_EQ(PagePixelSize(*disc, 0, 200), (TSize{945, 945}));    // 1200 x 0.7874 = 944.9
    EXPECT_EQ(PagePixelSize(*disc, 1, 200), (TSize{1654, 2339}));  // the A4 sheet
    EXPECT_EQ(PagePixelSize(*disc, 0, 360), (TSize{1701, 1701}));
}

// The grey value is sqrt((r² + g² + b²) / 3), rounded. Pure red gives sqrt(255² / 3) = 147.2, so
// 147. RGB(10, 20, 30) gives sqrt(1400 / 3) = 21.6, so 22.
TEST(GreyPass, TakesTheRootMeanSquareOfTheThreeChannels)
{
    const struct {
        TColor in;
        int grey;
    } cases[] = {
        {clWhite, 255}, {clBlack, 0}, {clRed, 147}, {clLime, 147}, {clBlue, 147}, {RGB(128, 128, 128), 128},
        {RGB(10, 20, 30), 22},
    };
    // One pixel per case along a single row. The 32-bit format puts four bytes per pixel, which
    // the index 4 * i relies on.
    TBitmap b(int(std::size(cases)), 1, pf32bit);
    for (size_t i = 0; i < std::size(cases); ++i)
        b.Canvas()->SetPixel(int(i), 0, cases[i].in);
    GreyPagePixels(b);
    ASSERT_EQ(b.PixelFormat(), pf32bit);
    const uint8_t* p = b.ScanLine(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(p[4 * i], cases[i].grey) << i;
        EXPECT_EQ(p[4 * i + 1], cases[i].grey) << i;
        EXPECT_EQ(p[4 * i + 2], cases[i].grey) << i;
        // The grey pass leaves the fourth byte of each pixel at zero.
        EXPECT_EQ(p[4 * i + 3], 0) << i;
    }
}

// RenderPage's flags, in order, are outline, grey and mask core. The grey flag alone decides the
// format: 32-bit for grey, 24-bit for colour.
TEST_F(PageRendererTest, OutputIsCappedAt2800Pixels)
{
    TChildFrame* f = LabelWindow(1);
    for (int mode = 0; mode < 2; ++mode) {
        f->PageMode = mode;
        TBitmap b;
        f->RenderPage(&b, 5600, 4000, true, true, true);
        EXPECT_EQ(b.Width(), 2800) << mode;
        EXPECT_EQ(b.Height(), 2000) << mode;
        EXPECT_EQ(b.PixelFormat(), pf32bit) << mode;
    }
    TBitmap colour;
    f->RenderPage(&colour, 300, 300, false, false, false);
    EXPECT_EQ(colour.PixelFormat(), pf24bit);
}

TEST_F(PageRendererTest, ObjectsDrawAtTheirPlaceOnThePaperWithoutAPen)
{
    TChildFrame* f = Make(1, false, 400, 400);
    // 190 is half of the 380-pixel paper area, which confirms the window geometry that the pixel
    // checks below depend on.
    ASSERT_EQ(f->HalfWidth, 190);
    auto* o = new FillObject(f);
    o->SetBounds(100, 120, 50, 40);
    TBitmap b;
    // 760 is twice the 380-pixel paper area, so each window pixel becomes two. The object's offset
    // from the paper corner is (90, 110), so it fills x 180 to 279 and y 220 to 299, which the
    // probes check from both sides.
    f->RenderPage(&b, 760, 760, false, false, false);
    ASSERT_EQ(o->calls.size(), 1u);
    // The object's place on the paper (tenths of a millimetre from the corner at (10, 10)) at
    // 760 pixels for the label's 1200 tenths; points and line widths at that scale.
    ASSERT_TRUE(o->HasPaperBox());
    const TPaperBox& p = o->PaperBox();
    const double s = 760.0 / 1200.0;
    const TPagePlace& place = o->calls[0].place;
    EXPECT_DOUBLE_EQ(place.Box.left(), p.Left * s);
    EXPECT_DOUBLE_EQ(place.Box.top(), p.Top * s);
    EXPECT_DOUBLE_EQ(place.Box.width(), p.Width * s);
    EXPECT_DOUBLE_EQ(place.Box.height(), p.Height * s);
    // Taken from the pixels to the step a file stores.
    EXPECT_EQ(p.Left, OnPaperBoxStep(90 / f->ObjectMapping().Scale));
    EXPECT_NEAR(p.Left, 90 / f->ObjectMapping().Scale, 0.5 / PaperBoxSteps);
    // A point is 1/72 inch and a base pixel 1/96 inch; 254 tenths of a millimetre make an inch.
    EXPECT_DOUBLE_EQ(place.PixelsPerPoint, s * 254 / 72);
    EXPECT_DOUBLE_EQ(place.PixelsPerBasePixel, s * 254 / 96);
    // The pen is cleared before objects draw, so plain fills carry no stray outline.
    EXPECT_EQ(o->calls[0].pen, psClear);
    TCanvas* c = b.Canvas();
    EXPECT_EQ(c->Pixel(200, 240), kDesign);
    EXPECT_EQ(c->Pixel(279, 299), kDesign);
    EXPECT_EQ(c->Pixel(180, 220), kDesign);
    EXPECT_EQ(c->Pixel(280, 240), clWhite);
    EXPECT_EQ(c->Pixel(179, 240), clWhite);
    EXPECT_EQ(c->Pixel(200, 219), clWhite);
}

TEST_F(PageRendererTest, CentreHoleIsWhiteToItsRimOnlyWhenMaskCoreIsAsked)
{
    TChildFrame* f = LabelWindow(3);
    for (bool maskCore : {true, false}) {
        TBitmap b;
        // 1170 pixels for 1170 tenths gives one pixel per tenth, so the hole's radius in pixels is
        // its size in tenths.
        f->RenderPage(&b, 1170, 1170, true, false, maskCore);
        ASSERT_EQ(b.Width(), 1170);
        TCanvas* c = b.Canvas();
        EXPECT_EQ(c->Pixel(585, 585), maskCore ? clWhite : kDesign);
        // r = RoundValue(1170 / ((1170 / 150) x 2)) = 75 around (585, 585): nothing of the design
        // shows inside, not even a rim; the hole's outline stays whole.
        int designInHole = 0, whiteAroundHole = 0;
        std::set<int> outlined;
        for (int y = 500; y < 670; ++y) {
            for (int x = 500; x < 670; ++x) {
                // The distance is measured from the pixel's centre, hence the 0.5.
                const double d = std::hypot(x + 0.5 - 585, y + 0.5 - 585);
                // 74.8 stays just inside the 75-pixel radius, so pixels on the rim itself are not
                // counted.
                if (d < 74.8 && c->Pixel(x, y) == kDesign)
                    ++designInHole;
                // Rim pixels that are neither white nor design belong to the outline. Their angle
                // is binned into 2-degree sectors 0 to 179, so a full set means the outline runs
                // all the way round.
                if (d > 73 && d < 77 && c->Pixel(x, y) != clWhite && c->Pixel(x, y) != kDesign)
                    outlined.insert(int(std::atan2(y + 0.5 - 585, x + 0.5 - 585) * 180 / M_PI + 180) / 2);
                // The ring just outside the outline must not be white, so the white hole never
                // reaches past its outline.
                if (d > 76.5 && d < 84 && c->Pixel(x, y) == clWhite)
                    ++whiteAroundHole;
            }
        }
        if (maskCore) {
            EXPECT_EQ(designInHole, 0);
        }
        EXPECT_GE(outlined.size(), 180u) << maskCore; // every 2 degrees
        EXPECT_EQ(whiteAroundHole, 0) << maskCore;
        EXPECT_EQ(c->Pixel(300, 585), kDesign);
        EXPECT_EQ(c->Pixel(3, 3), clWhite);      // outside the disc
    }
}

TEST_F(PageRendererTest, NoHoleWithoutACoreWidth)
{
    // The paper is changed before the window is made, and the next line checks the window picked
    // up the change.
    papers[0]->CoreWidth = 0;
    TChildFrame* f = LabelWindow(1);
    ASSERT_EQ(f->Paper->CoreWidth, 0);
    TBitmap b;
    f->RenderPage(&b, 600, 600, true, false, true);
    TCanvas* c = b.Canvas();
    // A short diagonal through the centre, where a hole would have been.
    for (int d = -3; d <= 3; ++d)
        EXPECT_EQ(c->Pixel(300 + d, 300 + d), kDesign) << d;
}

TEST_F(PageRendererTest, LabelIsClippedWithOrWithoutItsOutline)
{
    const struct {
        uint8_t paper;
        bool outline;
        TColor corner;   // the page's corner pixel
        TColor edgeTop;  // the middle of the top edge, 1 pixel in
    } cases[] = {
        {1, false, clWhite, kDesign},  // circle: the corner is outside
        {1, true, clWhite, clSilver},  // its outline is drawn over the design
        {2, false, kDesign, kDesign},  // rectangle: nothing is clipped
        {2, true, clSilver, clSilver},
    };
    for (const auto& t : cases) {
        TChildFrame* f = LabelWindow(t.paper);
        // Paper 2's page is three times as tall as it is wide; h / 3 lands inside it either way.
        const int w = 600, h = t.paper == 1 ? 600 : 1800;
        TBitmap b;
        f->RenderPage(&b, w, h, t.outline, false, false);
        TCanvas* c = b.Canvas();
        EXPECT_EQ(c->Pixel(1, 1), t.corner) << int(t.paper) << t.outline;
        EXPECT_EQ(c->Pixel(w / 2, 1), t.edgeTop) << int(t.paper) << t.outline;
        EXPECT_EQ(c->Pixel(w / 2, h / 3), kDesign) << int(t.paper) << t.outline;
    }
}

TEST_F(PageRendererTest, BarePaperWithoutObjects)
{
    TChildFrame* f = Make(1, false, 400, 400);
    // With no objects, the core colour alone fills the label. With mask core, the hole is still
    // white and the area outside the label stays white.
    f->CoreColor = clYellow;
    TBitmap b;
    f->RenderPage(&b, 400, 400, false, false, true);
    EXPECT_EQ(b.Canvas()->Pixel(200, 100), clYellow);
    EXPECT_EQ(b.Canvas()->Pixel(200, 200), clWhite);  // the hole
    EXPECT_EQ(b.Canvas()->Pixel(2, 2), clWhite);      // outside the label

    // In full mode nothing outside the label is cut away, and with mask core off the centre keeps
    // the core colour.
    f->PageMode = PageModeFull;
    f->RenderPage(&b, 400, 400, false, false, false);
    EXPECT_EQ(b.Canvas()->Pixel(2, 2), clYellow);
    EXPECT_EQ(b.Canvas()->Pixel(200, 200), clYellow);
}

TEST_F(PageRendererTest, ObjectsPartlyOutsideAreCutAtTheBitmap)
{
    // The boolean true gives a full-page window.
    TChildFrame* f = Make(2, true);
    auto* o = new FillObject(f);
    // The object starts 50 pixels above and left of the paper corner, so only its lower-right
    // quarter lies on the page.
    o->SetBounds(f->PaperCentre.X - f->HalfWidth - 50, f->PaperCentre.Y - f->HalfHeight - 50, 100, 100);
    TBitmap b;
    // The output is exactly the paper area in window pixels, so the page maps one to one: design
    // shows at 0 to 49 and white from 50 on.
    f->RenderPage(&b, 2 * f->HalfWidth, 2 * f->HalfHeight, false, false, false);
    EXPECT_EQ(b.Canvas()->Pixel(0, 0), kDesign);
    EXPECT_EQ(b.Canvas()->Pixel(49, 49), kDesign);
    EXPECT_EQ(b.Canvas()->Pixel(51, 51), clWhite);
}

TEST_F(PageRendererTest, FullPageDrawsEveryLabelOutlineAndTheOtherShapes)
{
    // The other shape's top at 2600 tenths becomes y 1300 at half a pixel per tenth.
    papers[0]->OtherShapes = {{1, 200, 400, 0, 100, 2600}};  // rectangle 40 x 20 mm at (10, 260) mm
    papers[0]->OtherShapeCount = 1;
    papers[0]->ExtraLines = {{0, 600, 1200, 600}};            // across each label's middle
    papers[0]->ExtraLineCount = 1;
    TChildFrame* f = Make(1, true);
    TBitmap b;
    // 0.5 pixels per tenth of a millimetre.
    f->RenderPage(&b, 1050, 1485, true, false, false);
    ASSERT_EQ(b.Height(), 1485);
    TCanvas* c = b.Canvas();
    // The probes search a short run of rows, so an outline shifted by a pixel or two still passes.
    auto columnHas = [&](int x, int y0, int y1, TColor colour) {
        for (int y = y0; y <= y1; ++y)
            if (c->Pixel(x, y) == colour)
                return true;
        return false;
    };
    // Label 1: ellipse (225, 100)-(825, 700), hole 205 wide around (525, 400).
    EXPECT_TRUE(columnHas(525, 97, 104, clSilver));
    EXPECT_TRUE(columnHas(525, 294, 301, clSilver));
    EXPECT_TRUE(columnHas(525, 746, 754, clSilver));    // label 2's top at 1500 x 0.5
    EXPECT_TRUE(columnHas(300, 397, 403, clSilver));    // the extra line of label 1
    EXPECT_TRUE(columnHas(70, 1296, 1303, clSilver));   // the other shape's top edge at y 1300
    EXPECT_EQ(c->Pixel(525, 200), clWhite);
    EXPECT_EQ(c->Pixel(10, 10), clWhite);
}

TEST_F(PageRendererTest, FullShapePictureClipsTheLabel)
{
    // Every colour but white counts as the label, as on a black-and-white bitmap.
    const struct {
        TPixelFormat format;
        TColor label;
    } cases[] = {{pf1bit, clBlack}, {pf24bit, clSilver}, {pf24bit, RGB(254, 255, 255)}};
    for (const auto& t : cases) {
        // At 1200 pixels each picture pixel spans 60, so the square 5 to 15 covers 300 to 899.
        // Pixel 301 is inside it and 298 is outside.
        WriteSquarePicture(MaskPath(QStringLiteral("full.bmp")), t.format, 5, 15, t.label);
        WriteMaskTable({{QStringLiteral("shape_mask_full"), QStringLiteral("full.bmp")}});
        TChildFrame* f = LabelWindow(4);
        TBitmap b;
        f->RenderPage(&b, 1200, 1200, false, false, false);
        TCanvas* c = b.Canvas();
        EXPECT_EQ(c->Pixel(600, 600), kDesign) << t.format;
        EXPECT_EQ(c->Pixel(301, 301), kDesign) << t.format;
        EXPECT_EQ(c->Pixel(600, 100), clWhite) << t.format;  // inside the circle, outside the picture's label
        EXPECT_EQ(c->Pixel(298, 600), clWhite) << t.format;
    }
}

TEST_F(PageRendererTest, MissingFullShapePictureFallsBackToTheShape)
{
    const struct {
        bool table;
        QString name;
    } cases[] = {
        {false, QString()},                       // no mask table
        {true, QString()},                        // no entry for the paper
        {true, QStringLiteral("missing.bmp")},    // entry, but no file
    };
    for (const auto& t : cases) {
        // The table is removed each time, so a table written for the previous case does not carry
        // over.
        QFile::remove(program + QStringLiteral("/paper/maskfile.ini"));
        if (t.table)
            WriteMaskTable(t.name.isEmpty() ? std::vector<std::pair<QString, QString>>{{QStringLiteral("other"), QStringLiteral("x.bmp")}}
                                            : std::vector<std::pair<QString, QString>>{{QStringLiteral("shape_mask_full"), t.name}});
        TChildFrame* f = LabelWindow(4);
        TBitmap b;
        f->RenderPage(&b, 1200, 1200, true, false, true);
        TCanvas* c = b.Canvas();
        // Without a usable picture, the disc's own shape and hole decide what is clipped.
        EXPECT_EQ(c->Pixel(600, 100), kDesign) << t.table << qPrintable(t.name);
        EXPECT_EQ(c->Pixel(3, 3), clWhite) << t.table << qPrintable(t.name);
        EXPECT_EQ(c->Pixel(600, 600), clWhite) << "hole " << t.table;
    }
}

TEST_F(PageRendererTest, OutlinePictureIsDrawnTransparentlyInLabelMode)
{
    const struct {
        TPixelFormat format;
        TColor line;
    } cases[] = {{pf1bit, clBlack}, {pf24bit, clBlue}};
    for (const auto& t : cases) {
        WriteLinePicture(MaskPath(QStringLiteral("outline.bmp")), t.format, t.line);
        WriteMaskTable({{QStringLiteral("shape_mask_full_out_line"), QStringLiteral("outline.bmp")}});
        TChildFrame* f = LabelWindow(4);
        TBitmap b;
        f->RenderPage(&b, 1200, 1200, true, false, false);
        TCanvas* c = b.Canvas();
        // With the outline flag set, the picture's coloured pixels are drawn over the design.
        EXPECT_EQ(c->Pixel(600, 630), t.line) << t.format;   // row 10 of 20 -> 600..659
        EXPECT_EQ(c->Pixel(600, 500), kDesign) << t.format;  // white of the picture is see-through
        // No geometric outline and no extra line with mask pictures.
        EXPECT_EQ(c->Pixel(600, 3), kDesign) << t.format;
        // With the outline flag off, the picture is not drawn at all.
        f->RenderPage(&b, 1200, 1200, false, false, false);
        EXPECT_EQ(b.Canvas()->Pixel(600, 630), kDesign) << t.format;
    }
}

TEST_F(PageRendererTest, FullPageWithMaskPicturesDrawsOnlyTheOutlinePicture)
{
    // The green square covers picture pixels 2 to 17 of each axis.
    WriteSquarePicture(MaskPath(QStringLiteral("outline.bmp")), pf24bit, 2, 18, clGreen);
    WriteMaskTable({{QStringLiteral("shape_mask_full_out_line"), QStringLiteral("outline.bmp")}});
    TChildFrame* f = Make(4, true);
    ASSERT_FALSE(f->MaskBitmap->Empty());
    TBitmap b;
    f->RenderPage(&b, 1050, 1485, true, false, false);
    TCanvas* c = b.Canvas();
    EXPECT_EQ(c->Pixel(525, 400), clGreen);   // label 1
    EXPECT_EQ(c->Pixel(525, 1050), clGreen);  // label 2
    EXPECT_EQ(c->Pixel(100, 400), clWhite);
    EXPECT_EQ(c->Pixel(80, 5), clWhite);      // the other shape (5, 5)-(155, 55) is not drawn
    EXPECT_EQ(c->Pixel(5, 30), clWhite);

    // Without the outline picture nothing is drawn over the labels.
    QFile::remove(MaskPath(QStringLiteral("outline.bmp")));
    // LoadPaperMask reads the table and folder again, so the removed picture leaves the mask
    // bitmap empty.
    f->LoadPaperMask();
    EXPECT_TRUE(f->MaskBitmap->Empty());
    f->RenderPage(&b, 1050, 1485, true, false, false);
    EXPECT_EQ(b.Canvas()->Pixel(525, 400), clWhite);
}

TEST_F(PageRendererTest, DamagedMaskPictureReachesTheCaller)
{
    QFile bad(MaskPath(QStringLiteral("full.bmp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The bytes start like a bitmap header but are not a valid picture.
    bad.write("BM this is not a bitmap");
    bad.close();
    WriteMaskTable({{QStringLiteral("shape_mask_full"), QStringLiteral("full.bmp")}});
    TChildFrame* f = LabelWindow(4);
    TBitmap b;
    // The picture's load error is expected to reach RenderPage's caller as EInvalidGraphic.
    EXPECT_THROW(f->RenderPage(&b, 100, 100, false, false, false), EInvalidGraphic);
}

TEST_F(PageRendererTest, GreyscalePageIsGreyEverywhere)
{
    TChildFrame* f = LabelWindow(1);
    TBitmap b;
    f->RenderPage(&b, 300, 300, true, true, true);
    ASSERT_EQ(b.PixelFormat(), pf32bit);
    // Red design greys to 147, as in the grey pass test, while white outside the disc stays 255
    // and so still reads as clWhite.
    EXPECT_EQ(b.Canvas()->Pixel(150, 60), RGB(147, 147, 147));
    EXPECT_EQ(b.Canvas()->Pixel(1, 1), clWhite);
    const uint8_t* row = b.ScanLine(60);
    EXPECT_EQ(row[150 * 4 + 3], 0);
}

// The grey label page is made in the same pass that cuts the design to the label: it must hold
// exactly what the colour page turned grey holds, at every pixel, in and around the shape.
TEST_F(PageRendererTest, GreyLabelPageIsTheColourPageTurnedGrey)
{
    TChildFrame* f = LabelWindow(3);
    const TColor colours[] = {RGB(10, 20, 30), clYellow, RGB(200, 100, 50), clNavy, RGB(128, 128, 128)};
    for (int i = 0; i < int(std::size(colours)); ++i)
        (new FillObject(f, colours[i]))->SetBounds(20 + 70 * i, 30 + 60 * i, 90, 120);
    for (bool maskCore : {true, false}) {
        TBitmap colour, grey;
        // 301 x 299 makes the two axes scale differently for the square label.
        f->RenderPage(&colour, 301, 299, true, false, maskCore);
        f->RenderPage(&grey, 301, 299, true, true, maskCore);
        ASSERT_EQ(colour.PixelFormat(), pf24bit);
        ASSERT_EQ(grey.PixelFormat(), pf32bit);
        TBitmap expected;
        expected.Assign(colour);
        GreyPagePixels(expected);
        ASSERT_EQ(grey.Width(), expected.Width());
        ASSERT_EQ(grey.Height(), expected.Height());
        int differ = 0;
        for (int y = 0; y < grey.Height(); ++y)
            differ += std::memcmp(grey.ScanLine(y), expected.ScanLine(y), size_t(grey.Width()) * 4) != 0;
        EXPECT_EQ(differ, 0) << maskCore;
        EXPECT_EQ(grey.Canvas()->Pixel(1, 1), clWhite);
        // Output pixel (50, 60) maps back to about (73, 86) in the window. That point is inside
        // the disc and covered only by the first object.
        EXPECT_EQ(colour.Canvas()->Pixel(50, 60), RGB(10, 20, 30));
    }
}

TEST_F(PageRendererTest, DamagedOrEmptyPaperValuesNeverDivideByZero)
{
    const struct {
        const char* what;
        void (*change)(PaperType&);
    } cases[] = {
        {"shape width 0", [](PaperType& p) { p.ShapeWidth = 0; }},
        {"all sizes 0", [](PaperType& p) { p.ShapeWidth = p.ShapeHeight = p.CoreWidth = p.PaperWidth = p.PaperLength = 0; }},
        {"core wider than shape", [](PaperType& p) { p.CoreWidth = 5000; }},
        {"negative sizes", [](PaperType& p) { p.ShapeWidth = -1200; p.CoreWidth = -1; p.PaperWidth = -5; }},
        {"far positions", [](PaperType& p) { p.Shapes = {{1, INT32_MIN, INT32_MAX}, {1, -1, -1}}; }},
        {"far lines", [](PaperType& p) { p.ExtraLines = {{INT32_MIN, 0, INT32_MAX, -1}}; }},
        {"far other shapes", [](PaperType& p) { p.OtherShapes = {{0, INT32_MAX, INT32_MIN, INT32_MAX, -7, 3}}; }},
        {"unknown style", [](PaperType& p) { p.ShapeStyle = 9; }},
    };
    for (const auto& t : cases) {
        TChildFrame* f = LabelWindow(1);
        t.change(*f->Paper);
        for (int mode = 0; mode < 2; ++mode) {
            f->PageMode = mode;
            TBitmap b;
            // Whatever the damage, the page comes back at the requested size in both modes.
            f->RenderPage(&b, 200, 150, true, true, true);
            EXPECT_EQ(b.Width(), 200) << t.what << mode;
            EXPECT_EQ(b.Height(), 150) << t.what << mode;
        }
    }
}

TEST_F(PageRendererTest, ZeroSizesAndAWindowWithoutPaperArea)
{
    TChildFrame* f = LabelWindow(1);
    TBitmap b;
    // Zero and negative sizes still give a 1 x 1 bitmap rather than an empty one.
    f->RenderPage(&b, 0, -5, true, true, true);
    EXPECT_EQ(b.Width(), 1);
    EXPECT_EQ(b.Height(), 1);
    // The objects print from their places on the paper, whatever the window's own area.
    f->HalfWidth = 0;
    f->RenderPage(&b, 100, 100, true, false, false);
    EXPECT_EQ(b.Width(), 100);
    // At 100 pixels the disc has radius 50 around (50, 50), so (50, 20) lies inside it.
    EXPECT_EQ(b.Canvas()->Pixel(50, 20), kDesign);
}

TEST_F(PageRendererTest, ShapeObjectsPrintWithoutThePensOutline)
{
    TChildFrame* f = Make(2, false, 400, 400);
    auto* r = new CRectangle(f);
    // The paper centre maps to (HalfWidth, HalfHeight) in the one-to-one output, so the square
    // spans HalfWidth - 50 to HalfWidth + 50.
    r->SetBounds(f->PaperCentre.X - 50, f->PaperCentre.Y - 50, 100, 100);
    r->LineWidth = 3;
    r->LineColor = clBlue;
    r->CoreColor = clYellow;
    TBitmap b;
    const int w = 2 * f->HalfWidth, h = 2 * f->HalfHeight;
    f->RenderPage(&b, w, h, false, false, false);
    TCanvas* c = b.Canvas();
    const int x0 = f->HalfWidth - 50, y0 = f->HalfHeight - 50;
    // The figure's edge is its line colour, never the black of a default pen.
    EXPECT_EQ(c->Pixel(x0, y0 + 50), clBlue);
    EXPECT_EQ(c->Pixel(x0 + 50, y0), clBlue);
    EXPECT_EQ(c->Pixel(x0 + 50, y0 + 50), clYellow);
    EXPECT_EQ(c->Pixel(x0 - 1, y0 + 50), clWhite);
}

} // namespace
