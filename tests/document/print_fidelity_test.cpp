// What prints is what was designed: a page comes out the same after any zoom history of its
// window, typed places print where they were typed, text prints at its points, and text shows
// with its whole ink on the screen and on the page, never cut by its box.
#include "child_frame_test_support.h"

#include "document/clipboard.h"
#include "document/label.h"
#include "document/page_renderer.h"
#include "document/picture_object.h"
#include "document/rectangle.h"
#include "document/rounding.h"
#include "platform/file_utils.h"
#include "platform/picture.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <random>

using namespace frametest;

namespace {

// A square 110 x 110 mm label: at 600 dpi its page (2598 pixels) stays under the size limit.
constexpr uint8_t SquarePaperNo = 9;
constexpr int32_t SquareSide = 1100;

// The bounding box of the pixels of img in area that differ from background.
QRect InkIn(const QImage& img, const QRect& area, QRgb background = 0xFFFFFFFF)
{
    const QRect a = area & img.rect();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = a.left(); x <= a.right(); ++x)
            if ((row[x] | 0xFF000000u) != (background | 0xFF000000u)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return left == INT_MAX ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The size of the ink of text in font at em pixels to the em, turned by angle degrees, from the
// glyphs' outlines: what a drawing that cuts nothing covers, give or take antialiasing.
QSizeF OutlineInk(TFont font, const QString& text, double em, int angle)
{
    font.Height = -1000;
    font.Orientation = 0;
    QPainterPath path;
    path.addText(0, 0, font.ToQFont(), text);
    QTransform t = QTransform::fromScale(em / 1000.0, em / 1000.0);
    if (angle >= 1 && angle <= 359)
        t = t * QTransform().rotate(-angle);
    return t.map(path).boundingRect().size();
}

// A picture of 6 x 4 pixels in several colours for p.
void GiveSmallPicture(CImage* p)
{
    auto b = std::make_unique<TBitmap>(6, 4, pf24bit);
    for (int i = 0; i < 6; ++i)
        b->image().setPixel(i, i % 4, qRgb(40 * i, 200 - 30 * i, 90));
    TPicture picture;
    picture.SetGraphic(std::move(b));
    p->SetImage(&picture);
}

class PrintFidelityTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        AddPaper(std::make_unique<PaperType>(testpaper::Rectangles(Id(SquarePaperNo), QStringLiteral("Square"),
                                                                   SquareSide, SquareSide, {{1, 500, 300}})));
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        ClearClipboardAndTransferFiles();
        FrameFixture::TearDown();
    }

    // A window on the square label at about zoom (as a fraction), in label mode (which goes
    // down to 92 %) or in full-page mode (the whole A4 sheet, down to 38 %).
    TChildFrame* Square(double zoom, bool fullPage = false)
    {
        TChildFrame* f = Make(SquarePaperNo, fullPage);
        f->SetCaption(QStringLiteral("Edit1"));
        SetZoom(f, zoom);
        return f;
    }

    // Sizes the window so that its zoom is about zoom; a sheet's window is tall enough for its
    // width to set the zoom.
    static void SetZoom(TChildFrame* f, double zoom)
    {
        const int side = RoundValue(zoom * f->BaseWidth * 0.5 / 0.475);
        f->SetClientSize(side, f->PageMode == PageModeFull ? side * 3 / 2 : side);
    }

    // The page as the print job renders it, at dpi.
    static QImage Page(TChildFrame* f, int dpi)
    {
        const TSize size = PagePixelSize(*f->Paper, f->PageMode, dpi);
        TBitmap b;
        f->RenderPage(&b, size.cx, size.cy, false, false, false);
        return b.ToImage().convertToFormat(QImage::Format_RGB32);
    }

    template <class T>
    T* Add(TChildFrame* f, int left, int top, int w, int h)
    {
        auto* o = new T(nullptr);
        o->SetName(f->MakeObjectNameSuffix().prepend(QStringLiteral("O")));
        o->SetParent(f);
        o->Zoom = f->ObjectZoom();
        o->SetBounds(left, top, w, h);
        o->SetSelected(false, false);
        return o;
    }

    CLabel* AddLabel(TChildFrame* f, const QString& text, int points, const QString& font, TFontStyles style,
                     int angle, int left, int top)
    {
        auto* l = Add<CLabel>(f, left, top, 10, 10);
        l->Text = text;
        l->FontSize = points;
        l->Angle = angle;
        l->Canvas.Font.Name = font;
        l->Canvas.Font.Style = style;
        l->Canvas.Font.Color = clBlack;
        l->SetSize(100, 100);
        return l;
    }
};

TEST_F(PrintFidelityTest, PageIsTheSameAfterEveryZoomHistory)
{
    // zooms: saved at the first; loaded into a new window, then resized to the first, second and
    // third, back to its first size, cut and pasted, and resized to the fourth.
    const struct {
        bool fullPage;
        double zooms[4];
    } modes[] = {
        {true, {0.86, 1.98, 0.5, 2.0}},
        {false, {1.0, 1.98, 0.95, 2.0}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.fullPage ? "full page" : "label");
        // A document of every kind.
        TChildFrame* src = Square(m.zooms[0], m.fullPage);
        ASSERT_EQ(src->Zoom, RoundValue(m.zooms[0] * 100));
        const int x0 = src->PaperCentre.X - src->HalfWidth, y0 = src->PaperCentre.Y - src->HalfHeight;
        AddLabel(src, QStringLiteral("Hello world"), 14, QStringLiteral("Liberation Serif"), fsItalic, 0, x0 + 20, y0 + 30);
        AddLabel(src, QStringLiteral("Two lines\r\nof text"), 11, QStringLiteral("DejaVu Sans"), 0, 0, x0 + 40, y0 + 200);
        AddLabel(src, QStringLiteral("Turned"), 20, QStringLiteral("Liberation Sans"), fsBold, 30, x0 + 200, y0 + 120);
        AddLabel(src, QStringLiteral("Script"), 28, QStringLiteral("Z003"), 0, 0, x0 + 150, y0 + 260);
        auto* r = Add<CRectangle>(src, x0 + 60, y0 + 90, 101, 37);
        r->LineWidth = 3;
        r->LineColor = clBlue;
        r->CoreColor = clYellow;
        auto* e = Add<CEllipse>(src, x0 + 230, y0 + 40, 61, 45);
        e->LineColor = clGreen;
        auto* p = Add<CImage>(src, x0 + 180, y0 + 180, 33, 21);
        GiveSmallPicture(p);
        const QString path = testsupport::freshDir(QStringLiteral("fidelity")) + QStringLiteral("/doc.kvo");
        src->SaveDocument(path);

        // As loaded into a new window (at its first size).
        TChildFrame* f = Make(SquarePaperNo, m.fullPage);
        f->SetCaption(path);
        f->LoadDocument(path);
        ASSERT_EQ(f->ObjectCount(), 7);
        const QSize loadedSize(f->ClientWidth(), f->ClientHeight());
        const QImage loaded = Page(f, 360);
        ASSERT_FALSE(InkIn(loaded, loaded.rect()).isEmpty());

        struct Step {
            const char* what;
            std::function<void()> change;
        } steps[] = {
            {"resized", [&] { SetZoom(f, m.zooms[0]); }},
            {"resized again", [&] { SetZoom(f, m.zooms[1]); }},
            {"resized a third time", [&] { SetZoom(f, m.zooms[2]); }},
            {"resized back", [&] { f->SetClientSize(loadedSize.width(), loadedSize.height()); }},
            {"cut and pasted", [&] {
                 f->SelectAll();
                 f->CutSelection();
                 ASSERT_EQ(f->ObjectCount(), 0);
                 f->PasteClipboard();
             }},
            {"resized after the paste", [&] { SetZoom(f, m.zooms[3]); }},
        };
        for (const Step& s : steps) {
            s.change();
            ASSERT_EQ(f->ObjectCount(), 7) << s.what;
            EXPECT_TRUE(Page(f, 360) == loaded) << s.what << " to " << f->Zoom << " %";
        }

        // A window that opens the file at another zoom straight away prints it the same too.
        TChildFrame* g = Make(SquarePaperNo, m.fullPage);
        SetZoom(g, m.zooms[3]);
        g->SetCaption(path);
        g->LoadDocument(path);
        EXPECT_TRUE(Page(g, 360) == loaded) << "opened at " << g->Zoom << " %";
    }
}

// Where a document's objects lie on the paper. A label's size is its text's at the zoom it is
// shown at, so only its place counts.
std::vector<std::array<double, 4>> PlacesOnPaper(const TChildFrame* f)
{
    std::vector<std::array<double, 4>> places;
    for (CDesignObject* o : f->Objects()) {
        EXPECT_TRUE(o->HasPaperBox()) << o->Name().toStdString();
        const TPaperBox& b = o->PaperBox();
        if (qobject_cast<CLabel*>(o))
            places.push_back({b.Left, b.Top, 0, 0});
        else
            places.push_back({b.Left, b.Top, b.Width, b.Height});
    }
    return places;
}

class ReopenTest : public PrintFidelityTest {
protected:
    TChildFrame* Reopen(const QString& path, const OpenedAs& how)
    {
        return OpenInArea(how, path, [&](TChildFrame* f) { f->LoadDocument(path); });
    }
};

// Opened, saved and opened again at any zoom, window size and state, and pasted into a window at
// another zoom, a document keeps every object where it lies on the paper, the values typed for
// it, and its printed page to the pixel.
TEST_F(ReopenTest, SaveReopenAndPasteAtAnyZoomMoveNothing)
{
    const struct {
        const char* what;
        uint8_t paper;
        bool fullPage;
    } documents[] = {
        {"square label", SquarePaperNo, false},
        {"disc label", 1, false},
        {"whole sheet", SquarePaperNo, true},
    };
    // Each cycle saves the window before and reads the file into a new one: a restored window
    // reads it at the size its paper lays it out at (86 % for the disc label) and is then sized
    // (946 x 946 is 198 % for the disc), a maximised one reads it at the area's size.
    const OpenedAs steps[] = {
        {{946, 946}, false}, {{1646, 1646}, false}, {{0, 0}, false},   {{1180, 920}, true},
        {{333, 333}, false}, {{517, 461}, true},    {{1400, 900}, false}, {{401, 1203}, true},
        {{700, 700}, false}, {{1024, 768}, true},
    };
    std::mt19937 random(5656);
    std::uniform_int_distribution<int> side(300, 1500);
    std::bernoulli_distribution maximised(0.5);
    std::vector<OpenedAs> cycles(std::begin(steps), std::end(steps));
    for (int i = 0; i < 60; ++i)
        cycles.push_back({QSize(side(random), side(random)), maximised(random)});

    const QString dir = testsupport::freshDir(QStringLiteral("reopen"));
    for (const auto& d : documents) {
        SCOPED_TRACE(d.what);
        link.nextPaper = Id(d.paper);
        link.nextFullPage = d.fullPage;
        const QString path = dir + QStringLiteral("/doc.kvo");
        // Typed at the zoom a new window opens at; every kind, one beyond the paper's corner.
        TChildFrame* f = OpenInArea({{0, 0}, false}, QStringLiteral("Edit1"));
        const int x0 = f->PaperCentre.X - f->HalfWidth, y0 = f->PaperCentre.Y - f->HalfHeight;
        AddLabel(f, QStringLiteral("Hello world"), 14, QStringLiteral("Liberation Serif"), fsItalic, 0, x0 + 21, y0 + 33);
        AddLabel(f, QStringLiteral("Turned"), 20, QStringLiteral("Liberation Sans"), fsBold, 30, x0 + 203, y0 + 121);
        auto* typed = Add<CRectangle>(f, x0 + 60, y0 + 90, 101, 37);
        typed->LineWidth = 3;
        typed->CoreColor = clYellow;
        const TObjectBoxes typedBoxes{803, 407, 301, 249};
        TypeIntoColorDialog(link, *typed, typedBoxes);
        ASSERT_EQ(ObjectBoxesOf(*typed), typedBoxes);
        Add<CEllipse>(f, x0 + 231, y0 + 41, 61, 45)->LineColor = clGreen;
        Add<CRectangle>(f, x0 - 7, y0 - 3, 29, 17)->CoreColor = clBlue;
        auto* p = Add<CImage>(f, x0 + 181, y0 + 179, 33, 21);
        GiveSmallPicture(p);
        p->SetStretchInRatio(true);
        const auto places = PlacesOnPaper(f);
        // At the resolution each mode prints at its finest: 360 dpi for a label, 200 for a sheet.
        const int dpi = d.fullPage ? 200 : 360;
        const QImage page = Page(f, dpi);
        const int typedIndex = 2;

        // Saved at each window and opened in the next.
        for (size_t i = 0; i < cycles.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "cycle " << i << ": saved at " << f->Zoom << " %, opened "
                                            << cycles[i]);
            f->SaveDocument(path);
            f = Reopen(path, cycles[i]);
            ASSERT_EQ(f->ObjectCount(), 6);
            ASSERT_EQ(PlacesOnPaper(f), places);
            ASSERT_EQ(ObjectBoxesOf(*f->Objects()[typedIndex]), typedBoxes);
            if (i + 1 == std::size(steps) || i + 1 == cycles.size()) {
                ASSERT_TRUE(Page(f, dpi) == page) << "at " << f->Zoom << " %";
            }
        }

        // Copied and pasted into another document's window at other zooms (the window copied
        // from goes, as another instance's may).
        f->SelectAll();
        f->CopySelection();
        const int copiedAt = f->Zoom;
        for (const OpenedAs& into : {OpenedAs{{980, 700}, true}, OpenedAs{{555, 555}, false}}) {
            SCOPED_TRACE(testing::Message() << "pasted from " << copiedAt << " % into a window " << into);
            TChildFrame* g = OpenInArea(into, QStringLiteral("Edit2"));
            g->PasteClipboard();
            ASSERT_EQ(g->ObjectCount(), 6);
            EXPECT_EQ(PlacesOnPaper(g), places);
            EXPECT_EQ(ObjectBoxesOf(*g->Objects()[typedIndex]), typedBoxes);
            EXPECT_TRUE(Page(g, dpi) == page) << "at " << g->Zoom << " %";
        }
        ClearClipboardAndTransferFiles();
    }
}

TEST_F(PrintFidelityTest, TypedRectanglePrintsWithinATenthOfAMillimetreAtEveryZoom)
{
    // Typed as 80.0, 40.0, 30.0 and 25.0 mm from the paper's corner at one zoom, printed at
    // another: at 600 dpi on the label, as large as the page may be on the sheet.
    const struct {
        bool fullPage;
        double typedAt, printedAt;
        int dpi;
    } cases[] = {
        {false, 1.0, 1.98, 600}, {false, 1.98, 0.92, 600}, {false, 0.92, 0.92, 600},
        {true, 0.86, 1.98, 600}, {true, 0.5, 0.86, 600},   {true, 1.98, 0.5, 600},
    };
    for (const auto& c : cases) {
        TChildFrame* f = Square(c.typedAt, c.fullPage);
        auto* r = Add<CRectangle>(f, f->PaperCentre.X, f->PaperCentre.Y, 50, 50);
        r->CoreColor = clBlack;
        TypeIntoColorDialog(link, *r, {800, 400, 300, 250});
        SetZoom(f, c.printedAt);
        const QImage page = Page(f, c.dpi);
        const int paperWidth = c.fullPage ? f->Paper->PaperWidth : SquareSide;
        const double s = page.width() / double(paperWidth); // pixels per tenth of a millimetre
        if (!c.fullPage) {
            ASSERT_NEAR(s, 600 / 254.0, 0.001);
        }
        const QRect ink = InkIn(page, page.rect());
        // 0.1 mm; a sheet's page (below 600 dpi) also loses the pixel a figure leaves out at its
        // right and bottom edges.
        const double tenth = c.fullPage ? 1.0 + 1.0 / s : 1.0;
        SCOPED_TRACE(testing::Message() << (c.fullPage ? "sheet" : "label") << " typed at " << c.typedAt
                                        << ", printed at " << f->Zoom << " %");
        EXPECT_NEAR(ink.left() / s, 800, tenth);
        EXPECT_NEAR((ink.right() + 1) / s, 1100, tenth);
        EXPECT_NEAR(ink.top() / s, 400, tenth);
        EXPECT_NEAR((ink.bottom() + 1) / s, 650, tenth);
    }
}

TEST_F(PrintFidelityTest, LabelTextPrintsAtItsPointsAtEveryZoom)
{
    // The text's ink on the page against the typeface's own outline at 14 points, and the
    // screen's box for it against the page's.
    const QString text = QStringLiteral("Hjelmslev gy");
    const struct {
        bool fullPage;
        double zoom;
        int dpi;
    } cases[] = {
        {false, 0.92, 600}, {false, 1.0, 600}, {false, 2.0, 600},
        {true, 0.5, 200},   {true, 0.86, 200}, {true, 2.0, 200},
    };
    QSize first[2];
    for (const auto& c : cases) {
        TChildFrame* f = Square(c.zoom, c.fullPage);
        SCOPED_TRACE(testing::Message() << (c.fullPage ? "sheet" : "label") << " at " << f->Zoom << " %");
        CLabel* l = AddLabel(f, text, 14, QStringLiteral("Liberation Serif"), 0, 0, f->PaperCentre.X - 40,
                             f->PaperCentre.Y);
        const QImage page = Page(f, c.dpi);
        const int paperWidth = c.fullPage ? f->Paper->PaperWidth : SquareSide;
        const double s = page.width() / double(paperWidth); // pixels per tenth of a millimetre
        const QRect ink = InkIn(page, page.rect());
        const QSizeF outline = OutlineInk(l->Canvas.Font, text, 14 * s * TenthsPerPoint, 0);
        EXPECT_NEAR(ink.height(), outline.height(), std::max(outline.height() * 0.01, 1.0));
        EXPECT_NEAR(ink.width(), outline.width(), std::max(outline.width() * 0.01, 1.0));
        // The screen shows the same text at its zoom: its box is the page's, scaled, within a
        // pixel of the screen.
        const double pagePerScreen = s / f->ObjectMapping().Scale;
        EXPECT_NEAR(l->Width() * pagePerScreen, outline.width(), pagePerScreen * 1.5);
        // Placed a part of a pixel apart at each zoom, the ink is the same size but for the
        // antialiasing of its edges.
        QSize& same = first[c.fullPage];
        if (same.isEmpty())
            same = ink.size();
        EXPECT_NEAR(ink.width(), same.width(), 1);
        EXPECT_NEAR(ink.height(), same.height(), 1);
    }
}

// The fonts, sizes, styles and angles of the ink table.
struct InkCase {
    const char* font;
    TFontStyles style;
};
const InkCase InkFonts[] = {
    {"Liberation Serif", fsItalic},
    {"DejaVu Sans", fsItalic | fsBold},
    {"Z003", 0}, // a script face: its strokes reach far past each letter
    {"Liberation Sans", 0},
};
const int InkSizes[] = {8, 14, 28};
const int InkAngles[] = {0, 30, 90, 200, 315};
// Letters that reach past their advance on both sides in slanted and script faces.
const QString InkText = QStringLiteral("jHello world f");

TEST_F(PrintFidelityTest, TextShowsWithItsWholeInkAtEveryZoom)
{
    // On the screen a label paints what its box and the room it asks for beyond hold: the ink
    // must leave the last row and column of that area free (ink there is ink cut off) and be as
    // large as the typeface's outline makes it.
    for (double zoom : {0.92, 1.37, 2.0}) {
        TChildFrame* f = Square(zoom);
        const double em0 = double(f->ObjectZoom()) * ScreenPixelsPerInch() / 72.0;
        for (const InkCase& font : InkFonts)
            for (int points : InkSizes)
                for (int angle : InkAngles) {
                    SCOPED_TRACE(testing::Message() << font.font << " " << points << " pt, style " << font.style
                                                    << ", " << angle << " degrees at " << f->Zoom << " %");
                    CLabel* l = AddLabel(f, InkText, points, QString::fromLatin1(font.font), font.style, angle, 0, 0);
                    l->move(f->PaperCentre.X - l->Width() / 2, f->PaperCentre.Y - l->Height() / 2);
                    const QImage shown = f->Page->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    const QRect painted = l->PaintedGeometry();
                    const QRect ink = InkIn(shown, painted.adjusted(-20, -20, 20, 20));
                    ASSERT_FALSE(ink.isEmpty());
                    EXPECT_GT(ink.left(), painted.left());
                    EXPECT_GT(ink.top(), painted.top());
                    EXPECT_LT(ink.right(), painted.right());
                    EXPECT_LT(ink.bottom(), painted.bottom());
                    const QSizeF outline = OutlineInk(l->Canvas.Font, InkText, points * em0, angle);
                    EXPECT_GE(ink.width(), outline.width() - 1);
                    EXPECT_GE(ink.height(), outline.height() - 1);
                    delete l;
                }
    }
}

TEST_F(PrintFidelityTest, TextPrintsWithItsWholeInk)
{
    // On the page nothing holds the text in: its ink is as large as the typeface's outline
    // makes it, also past the box the screen shows it in.
    TChildFrame* f = Square(1.0);
    for (const InkCase& font : InkFonts)
        for (int points : InkSizes)
            for (int angle : InkAngles) {
                SCOPED_TRACE(testing::Message() << font.font << " " << points << " pt, style " << font.style << ", "
                                                << angle << " degrees");
                CLabel* l = AddLabel(f, InkText, points, QString::fromLatin1(font.font), font.style, angle, 0, 0);
                l->move(f->PaperCentre.X - l->Width() / 2, f->PaperCentre.Y - l->Height() / 2);
                const QImage page = Page(f, 200);
                const double s = page.width() / double(SquareSide);
                const QRect ink = InkIn(page, page.rect());
                ASSERT_FALSE(ink.isEmpty());
                const QSizeF outline = OutlineInk(l->Canvas.Font, InkText, points * s * TenthsPerPoint, angle);
                EXPECT_GE(ink.width(), outline.width() - 1);
                EXPECT_GE(ink.height(), outline.height() - 1);
                delete l;
            }
}

TEST_F(PrintFidelityTest, PicturePlaceholderShowsWholeInAnySmallBox)
{
    // What the page shows of a picture object without a picture is its whole drawing, as drawn
    // where nothing cuts it: one line in the middle where it fits, broken into lines where not,
    // reaching past a box too small for a word.
    TChildFrame* f = Square(1.0);
    const QSize sizes[] = {{300, 60}, {120, 60}, {60, 40}, {20, 20}, {260, 8}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        auto* p = Add<CImage>(f, 0, 0, size.width(), size.height());
        p->move(f->PaperCentre.X - size.width() / 2, f->PaperCentre.Y - size.height() / 2);
        const QImage shown = f->Page->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // The page without the object, and the object's own drawing on it, unclipped.
        p->hide();
        QImage alone = f->Page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        p->show();
        {
            QPainter painter(&alone);
            painter.translate(p->pos());
            p->Canvas.Attach(&painter);
            p->Paint();
            p->Canvas.Detach();
        }
        const QRect around = p->geometry().adjusted(-150, -60, 150, 60);
        EXPECT_EQ(InkIn(shown, around), InkIn(alone, around));
        EXPECT_TRUE(shown == alone);
        if (size.width() == 300) {
            // It fits: one line, as it always stood.
            EXPECT_EQ(p->PaintMargins(), QMargins());
        }
        if (size.height() >= 40) {
            // High enough for its lines: they stay inside the frame's height.
            const QRect ink = InkIn(shown, p->geometry().adjusted(0, -60, 0, 60));
            EXPECT_GE(ink.top(), p->Top());
            EXPECT_LE(ink.bottom(), p->Top() + p->Height() - 1);
        }
        delete p;
    }
}

} // namespace
