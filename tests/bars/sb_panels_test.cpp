// Out header and the panels: button placement, fonts and charsets, the drop-down header panel,
// header panel layout, bordered client areas and splitting.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <functional>
#include <memory>

#include "bars/sb_mouse_manager.h"
#include "bars/sb_panel_draw.h"
#include "bars/sb_panels.h"
#include "interface/interface_language.h"
#include "platform/control_classes.h"
#include "platform/system_metrics.h"

namespace {

QRect QRectOf(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The box round the pixels of a painted widget inside area that pass test.
QRect PixelsWhere(const QImage& shot, const QRect& area, const std::function<bool(QRgb)>& test)
{
    // The box starts as a null QRect, and uniting it with each passing 1 x 1 rectangle grows it to
    // their bounding box. If no pixel passes, it stays null, and callers check that with
    // isValid().
    QRect box;
    // The bounds are inclusive because QRect's right() and bottom() name the last pixel inside.
    // The test runs once for each pixel of the area.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(shot.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool Ink(QRgb c)
{
    // A pixel counts as caption ink when its grey level is below 100 of 255, so dark text shows
    // against the light and grey backgrounds drawn here.
    return qGray(c) < 100;
}

bool Red(QRgb c)
{
    // Only a strong pure red passes. The red test glyphs are found, while button faces, silver and
    // grey gradients and dark caption text are not.
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

// A bitmap of one colour whose corner pixel, the colour left out, is another.
TBitmap Glyph(TColor color, int size)
{
    TBitmap b(size, size);
    b.Canvas()->Brush.Color = color;
    b.Canvas()->FillRect(TRect(0, 0, size, size));
    // The white corner leaves the other pixels red, and the red box still spans the whole bitmap.
    // For size 10, (9, 0) and (0, 9) are red, so the box found is 10 x 10 whichever way the corner
    // is drawn.
    b.Canvas()->SetPixel(0, 0, clWhite);
    return b;
}

} // namespace

TEST(SBOutHeaderLayout, StartSizeAndButtons)
{
    TSBOutHeader h;
    // A new header starts a quarter of the screen wide and 30 high, and the image button starts as
    // the right button.
    EXPECT_EQ(h.width(), GetSystemMetrics(SM_CXSCREEN) / 4);
    EXPECT_EQ(h.height(), 30);
    EXPECT_EQ(h.Color(), clBtnShadow);
    EXPECT_EQ(h.BorderColor(), clBtnFace);
    EXPECT_EQ(h.BorderSides(), AllBorderSides);
    EXPECT_EQ(h.ImageButton(), h.RightButton());
    EXPECT_EQ(ControlClassOf(&h), ControlClass::TSBOutHeader);
}

TEST(SBOutHeaderLayout, NarrowHeaderKeepsTheLeftButtonToAHundred)
{
    TSBOutHeader h;
    h.resize(400, 30);
    h.show();
    // Sixty W's ask for far more than 100 pixels. At width 400 there is still room for both
    // buttons, so the left one takes all the space the right one leaves.
    h.SetCaption(QString(60, QLatin1Char('W'))); // far wider than 100
    h.SetRightCaption(QStringLiteral("Right"));
    const int right = h.RightButton()->GetCalcWidth();
    // The left button reaches one pixel past the right button's left edge, so the two overlap by a
    // pixel: 400 - right + 1 wide against a right button starting at 400 - right.
    EXPECT_EQ(h.LeftButton()->geometry(), QRect(0, 0, 400 - right + 1, 30));
    EXPECT_EQ(h.RightButton()->geometry(), QRect(400 - right, 0, right, 30));
    h.resize(150, 30);
    h.SetRightCaption(QString(30, QLatin1Char('W'))); // both want more than there is
    // At width 150 both captions want more than there is, so the left button is held to 100 plus
    // the one-pixel overlap, which is 101.
    EXPECT_EQ(h.LeftButton()->width(), 150 - (150 - 100) + 1);
    EXPECT_EQ(h.RightButton()->geometry(), QRect(100, 0, 50, 30)) << "the right one gets the rest";
    // Border sides shrink the inner rectangle the buttons share.
    h.SetBorderSideSize(3);
    h.SetBorderSides(BorderSide(bdLeft) | BorderSide(bdBottom));
    // With side size 3 on the left and bottom only, the inner rectangle of the 150 x 30 header
    // loses 3 on those two sides: (3, 0)-(150, 27).
    EXPECT_EQ(h.InnerRect(), TRect(3, 0, 150, 27));
    EXPECT_EQ(h.LeftButton()->geometry().topLeft(), QPoint(3, 0));
}

// Controls placed on the out header follow their Align in its inner rectangle, as soon as the
// Align is set and whenever the header or its border changes; the two buttons keep their places.
TEST(SBOutHeaderLayout, ChildControlsFollowTheirAlignInTheInnerRectangle)
{
    TSBOutHeader h;
    h.resize(300, 40);
    h.SetBorderSideSize(4);
    h.show();
    auto* right = new QWidget(&h);
    right->resize(50, 10);
    auto* bottom = new QWidget(&h);
    bottom->resize(10, 6);
    auto* client = new QWidget(&h);
    right->show();
    bottom->show();
    client->show();
    SetControlAlign(right, TCustomPanel::alRight);
    SetControlAlign(bottom, TCustomPanel::alBottom);
    SetControlAlign(client, TCustomPanel::alClient);
    // The bottom control is placed first across the whole inner width. The right control is then
    // placed in the height left above it, and the client control fills what remains. With inner
    // (4, 4)-(296, 36): bottom is (4, 30, 292, 6), right is (246, 4, 50, 26) and client is (4, 4,
    // 242, 26).
    const auto expectPlaced = [&](const TRect& inner) {
        const QRect room(inner.Left, inner.Top, inner.Width(), inner.Height());
        EXPECT_EQ(bottom->geometry(), QRect(room.left(), room.bottom() - 5, room.width(), 6));
        EXPECT_EQ(right->geometry(), QRect(room.right() - 49, room.top(), 50, room.height() - 6));
        EXPECT_EQ(client->geometry(), QRect(room.left(), room.top(), room.width() - 50, room.height() - 6));
    };
    // Border side size 4 on all sides of the 300 x 40 header leaves (4, 4)-(296, 36).
    ASSERT_EQ(h.InnerRect(), TRect(4, 4, 296, 36));
    expectPlaced(h.InnerRect());
    h.resize(400, 50);
    expectPlaced(h.InnerRect());
    // Only the left and top sides are bordered from here on, so the inner rectangle reaches the
    // right and bottom edges and the aligned controls are placed again in it.
    h.SetBorderSides(BorderSide(bdLeft) | BorderSide(bdTop));
    expectPlaced(h.InnerRect());
    // The buttons stay where the header puts them.
    const int r = h.RightButton()->GetCalcWidth();
    // The right button starts 4 down, below the top border, and runs 46 to the bottom edge,
    // because the bottom side no longer has a border.
    EXPECT_EQ(h.RightButton()->geometry(), QRect(400 - r, 4, r, 46));
    // A control set to no Align stays where it is.
    SetControlAlign(client, TCustomPanel::alNone);
    // Once the Align is alNone, the control keeps geometry set by hand across a later resize of
    // the header.
    client->setGeometry(7, 8, 9, 10);
    h.resize(380, 50);
    EXPECT_EQ(client->geometry(), QRect(7, 8, 9, 10));
}

TEST(SBOutHeaderLayout, ImageMovesBetweenTheButtons)
{
    TSBOutHeader h;
    TImageList images(16, 16);
    h.SetImageList(&images);
    h.SetImageIndex(2);
    EXPECT_EQ(h.RightButton()->ImageList(), &images);
    // Moving the image to the left hands the list and index over to the left button and clears
    // them from the right one.
    h.SetImageAlignment(iaLeft);
    EXPECT_EQ(h.ImageButton(), h.LeftButton());
    EXPECT_EQ(h.LeftButton()->ImageList(), &images);
    EXPECT_EQ(h.LeftButton()->ImageIndex(), 2);
    EXPECT_EQ(h.RightButton()->ImageList(), nullptr);
    EXPECT_EQ(h.ImageList(), &images) << "the header answers for its image button";
    EXPECT_EQ(h.ImageIndex(), 2);
}

// The header's picture shows in its image button, on a plain and on a gradient background.
TEST(SBOutHeaderLayout, ThePictureShows)
{
    // Each background mode is drawn separately so the picture is checked both on a flat fill and
    // on a gradient.
    for (const TBackgroundPanelMode mode : {bkmNone, bkmGradientHorz}) {
        SCOPED_TRACE(int(mode));
        TSBOutHeader h;
        h.SetBackgroundMode(mode);
        h.SetGradientBeginColor(clSilver);
        h.SetGradientEndColor(clGray);
        h.SetCaption(QStringLiteral("Mail"));
        h.SetBitmap(Glyph(clRed, 10));
        h.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&h));
        // The red is looked for only inside the right button, which is the default image button.
        const QRect red = PixelsWhere(h.grab().toImage(), h.RightButton()->geometry(), Red);
        ASSERT_TRUE(red.isValid()) << "the picture does not show";
        EXPECT_EQ(red.size(), QSize(10, 10));
    }
}

TEST(SBOutHeaderFonts, CharsetReachesTheLeftButtonOnly)
{
    QWidget form;
    auto* h = new TSBOutHeader(&form);
    // ParentRightFont lets the right button follow the font of the header's parent; the later font
    // checks rely on it.
    h->SetParentRightFont(true);
    SetWidgetCharset(h, 128);
    // The charset set on the header reaches the left button, while the right button keeps
    // DEFAULT_CHARSET.
    EXPECT_EQ(WidgetCharset(h->LeftButton()), 128);
    EXPECT_EQ(WidgetCharset(h->RightButton()), DEFAULT_CHARSET);
    // The form-language routine finds the header by its class.
    const unsigned saved = CurrentLanguage;
    CurrentLanguage = 17; // Japanese
    ApplyLanguageCharset(&form);
    CurrentLanguage = saved;
    // ApplyLanguageCharset walks the form and still gives the nested header the charset.
    EXPECT_EQ(WidgetCharset(h), 128);
    // A font of the header's own reaches the left button; the right one keeps its font.
    const QFont rightBefore = h->RightButton()->font();
    QFont big = h->font();
    big.setPointSize(20);
    h->setFont(big);
    EXPECT_EQ(h->LeftButton()->font().pointSize(), 20);
    // Raising the header's own font to 20 points leaves the right button's font unchanged, because
    // that button follows the parent instead.
    EXPECT_EQ(h->RightButton()->font(), rightBefore);
    // With ParentRightFont the right button follows the header's parent.
    QFont formFont = form.font();
    formFont.setPointSize(14);
    form.setFont(formFont);
    // With ParentRightFont on, a 14-point form font reaches the right button.
    EXPECT_EQ(h->RightButton()->font().pointSize(), 14);
    h->SetRightCaptionFont(big);
    // Setting the right caption font directly turns ParentRightFont off.
    EXPECT_FALSE(h->ParentRightFont());
}

TEST(SBHeaderPanelLayout, HeaderStripAndPinCaption)
{
    TSBHeaderPanel p;
    p.resize(200, 120);
    p.show();
    EXPECT_EQ(p.BevelOuter(), bvLowered);
    EXPECT_EQ(p.ButtonType(), btStandard);
    // The internal header height is never below the pin glyph height plus 5. The pin and header
    // button are placed from it.
    const int ih = p.InternalHeaderHeight();
    EXPECT_GE(ih, GlyphHeight + 5);
    EXPECT_EQ(p.HeaderRect(), TRect(0, 0, 200, ih));
    // The pin is 16 x 15 and sits 1 from the right edge, centred in the strip and one pixel lower.
    // At width 200 it starts at x 183.
    EXPECT_EQ(p.PinButton()->geometry(), QRect(200 - 16 - 1, (ih - 15) / 2 + 1, 16, 15));
    // The header button runs from x 1 to 4 pixels short of the pin: 179 wide at width 200, from y
    // 2 to one pixel above the strip's bottom.
    EXPECT_EQ(p.HeaderButton()->geometry(), QRect(1, 2, 200 - 16 - 1 - 4, ih - 3));
    // The client area starts right under the strip: 1 plus ih minus 1, which is ih.
    EXPECT_EQ(p.ClientRect().Top, 1 + ih - 1);
    p.SetHeaderHeight(40);
    EXPECT_EQ(p.InternalHeaderHeight(), 40);
    p.SetHeaderHeight(3);
    // A height of 3 is below the pin's minimum, so the strip uses GlyphHeight + 5 instead.
    EXPECT_EQ(p.InternalHeaderHeight(), GlyphHeight + 5) << "never below the pin";
    p.SetCaption(QStringLiteral("Folders"));
    p.SetPinCaption(QStringLiteral("  Pinned  "));
    // The pin caption is stored without its leading and trailing spaces.
    EXPECT_EQ(p.PinCaption(), QStringLiteral("Pinned"));
    EXPECT_EQ(p.HeaderButton()->Caption(), QStringLiteral("Folders"));
    p.SetButtonType(btPin);
    EXPECT_EQ(p.HeaderButton()->Caption(), QStringLiteral("Pinned"));
    p.SetButtonType(btStandard);
    EXPECT_EQ(p.HeaderButton()->Caption(), QStringLiteral("Folders"));
    p.SetPinCaption(QString());
    p.SetButtonType(btPin);
    // An empty pin caption makes the pin type fall back to the panel's own caption.
    EXPECT_EQ(p.HeaderButton()->Caption(), QStringLiteral("Folders"));
}

// The header font is the header button's: the strip grows with it, the children move below it
// and the caption is drawn in it; the panel's own font stays.
TEST(SBHeaderPanelLayout, HeaderFontSizesTheStrip)
{
    TSBHeaderPanel p;
    p.resize(220, 160);
    p.SetCaption(QStringLiteral("Folders"));
    auto* content = new QWidget(&p);
    // The alClient child shows where the client area starts before and after the header font
    // changes.
    SetControlAlign(content, TCustomPanel::alClient);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const QFont panelFont = p.font();
    const int topBefore = content->y();
    const QRect inkBefore = PixelsWhere(p.grab().toImage(), p.HeaderButton()->geometry(), Ink);
    ASSERT_TRUE(inkBefore.isValid()) << "no caption drawn";
    QFont big = p.HeaderFont();
    big.setPixelSize(30);
    p.SetHeaderFont(big);
    // The strip height is the header font's line height plus 3.
    EXPECT_EQ(p.InternalHeaderHeight(), QFontMetrics(big).height() + 3);
    EXPECT_EQ(content->y(), p.ClientRect().Top);
    // A 30-pixel font moves the children down by more than 10 pixels, to the new client top.
    EXPECT_GT(content->y(), topBefore + 10);
    const QRect inkAfter = PixelsWhere(p.grab().toImage(), p.HeaderButton()->geometry(), Ink);
    // The caption ink in the header button gets more than 8 pixels taller, so the caption is drawn
    // in the new font.
    EXPECT_GT(inkAfter.height(), inkBefore.height() + 8) << "the caption is not drawn in the header font";
    // Changing the header font leaves the panel's own font as it was.
    EXPECT_EQ(p.font(), panelFont);
    EXPECT_EQ(p.HeaderFont().pixelSize(), 30);
}

// The picture and the pin's own glyphs set on the panel show in its header strip.
TEST(SBHeaderPanelLayout, PanelPicturesShowInTheHeader)
{
    TSBHeaderPanel p;
    p.resize(220, 120);
    p.SetCaption(QStringLiteral("Folders"));
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const QRect header = p.HeaderButton()->geometry();
    // Before a bitmap is set, nothing red shows in the header, so any red found later comes from
    // the bitmap.
    EXPECT_FALSE(PixelsWhere(p.grab().toImage(), header, Red).isValid());
    p.SetBitmap(Glyph(clRed, 10));
    ASSERT_EQ(p.ImageAlignment(), iaRight);
    QRect red = PixelsWhere(p.grab().toImage(), header, Red);
    ASSERT_TRUE(red.isValid()) << "the panel's bitmap does not show";
    // With the default right alignment the picture starts right of the header button's middle.
    // With iaLeft it ends left of it.
    EXPECT_GT(red.left(), header.center().x()) << "the picture stands right of the caption";
    p.SetImageAlignment(iaLeft);
    red = PixelsWhere(p.grab().toImage(), header, Red);
    ASSERT_TRUE(red.isValid());
    EXPECT_LT(red.right(), header.center().x());

    const QRect pin = p.PinButton()->geometry();
    p.SetButtonUpGlyph(Glyph(clRed, 12));
    // The panel's up glyph shows on the pin only once the button type is btCustom.
    p.SetButtonType(btCustom);
    EXPECT_TRUE(PixelsWhere(p.grab().toImage(), pin, Red).isValid()) << "the pin's own glyph does not show";
}

TEST(SBOutHeaderDropDown, HiddenPanelDropsBelowTheHeader)
{
    QWidget form;
    form.resize(400, 400);
    auto* h = new TSBOutHeader(&form);
    h->setGeometry(20, 10, 300, 30);
    auto* dock = new QWidget(&form);
    dock->setGeometry(0, 200, 300, 150);
    auto* panel = new TSBHeaderPanel(dock);
    panel->setGeometry(0, 0, 200, 120);
    // The panel is hidden when the header takes it, and that is what makes it a drop-down.
    panel->hide();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    h->SetHeaderPanel(panel);
    EXPECT_TRUE(h->ButtonInCaption()) << "a hidden panel makes the left button a toggle";
    EXPECT_TRUE(h->PanelDropped());
    // The dropped panel is moved onto the header's form and gets a border of 3. It also grows by
    // twice the border plus 2: 200 + 6 + 2 = 208.
    EXPECT_EQ(panel->parentWidget(), &form);
    EXPECT_EQ(panel->BorderWidth(), 3);
    EXPECT_EQ(panel->width(), 200 + 2 * 3 + 2);
    EXPECT_EQ(panel->ButtonType(), btPin);
    // The same state again does not widen it twice.
    h->UpdateStateByHeaderPanel(true);
    EXPECT_EQ(panel->width(), 208);
    h->SetButtonDown(true);
    EXPECT_TRUE(panel->isVisible());
    // The panel goes right under the header at y 10 + 30 = 40. Its x is 20 - 3 - 1 = 16, so the
    // border of 3 and one more pixel lie left of the header's edge and the interior lines up with
    // it.
    EXPECT_EQ(panel->pos(), QPoint(20 - 3 - 1, 10 + 30)) << "interior under the header's left edge";
    h->SetButtonDown(false);
    EXPECT_FALSE(panel->isVisible());
    // The pin docks it back where it was.
    h->SetButtonDown(true);
    // Clicking the pin docks the panel. It goes back to its first parent, its 200 x 120 geometry
    // at (0, 0), border 0 and btStandard, and it stays shown.
    panel->PinButton()->OnInternalClick(panel->PinButton());
    EXPECT_FALSE(h->PanelDropped());
    EXPECT_FALSE(h->ButtonInCaption());
    EXPECT_EQ(panel->parentWidget(), dock);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 200, 120));
    EXPECT_EQ(panel->BorderWidth(), 0);
    EXPECT_EQ(panel->ButtonType(), btStandard);
    EXPECT_TRUE(panel->isVisible());
    // Hidden by the user: a drop-down again.
    panel->hide();
    EXPECT_TRUE(h->PanelDropped());
    EXPECT_TRUE(h->ButtonInCaption());
    EXPECT_EQ(panel->width(), 208);
    // The mouse manager is freed while the form and its panels still exist.
    FreeMouseManager();
}

TEST(SBBorderedPanel, ClientAreaShrinksOnChosenSides)
{
    TSBBorderedPanel p;
    p.resize(100, 80);
    // By default the inner bevel is lowered and there is no outer bevel. On a 100 x 80 panel with
    // all sides bordered, that leaves a client area inset by 2 on every edge.
    EXPECT_EQ(p.BevelInner(), bvLowered);
    EXPECT_EQ(p.BevelOuter(), bvNone);
    EXPECT_EQ(p.ClientRect(), TRect(2, 2, 98, 78));
    p.SetBorderSides(BorderSide(bdTop));
    // With only the top side chosen, the top keeps its inset of 2 and the other edges are inset by
    // 1: (1, 2)-(99, 79).
    EXPECT_EQ(p.ClientRect(), TRect(1, 2, 99, 79));
    p.SetBorderWidth(2);
    // Border width 2 moves every edge in by 2 more and the chosen top side by a further 2. Left
    // goes 1 to 3, right 99 to 97, bottom 79 to 77 and top 2 to 6.
    EXPECT_EQ(p.ClientRect(), TRect(3, 6, 97, 77));
}

// A caption placed on the left goes to the right when the panel reads right to left.
TEST(SBBorderedPanel, CaptionSidesChangeRightToLeft)
{
    TSBBorderedPanel p;
    p.resize(240, 40);
    p.SetAlignment(taLeftJustify);
    p.SetCaption(QStringLiteral("Wide"));
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const QRect inside = QRectOf(p.ClientRect());
    QRect ink = PixelsWhere(p.grab().toImage(), inside, Ink);
    ASSERT_TRUE(ink.isValid());
    // The panel is 240 wide, so 120 is its middle. Left-justified ink ends before it, and after
    // the switch to right to left the ink starts past it.
    EXPECT_LT(ink.right(), 120);
    p.setLayoutDirection(Qt::RightToLeft);
    ink = PixelsWhere(p.grab().toImage(), inside, Ink);
    ASSERT_TRUE(ink.isValid());
    EXPECT_GT(ink.left(), 120);
}

TEST(SBSplitterPanel, SplitsAndKeepsMinSizes)
{
    TSBSplitterPanel p;
    p.resize(200, 100);
    // With no border sides and no inner bevel the client area is the whole panel, which keeps the
    // geometry numbers below exact.
    p.SetBorderSides(0);
    p.SetBevelInner(bvNone);
    auto* content = new QWidget(&p);
    SetControlAlign(content, TCustomPanel::alClient);
    auto* hidden = new QWidget(&p);
    hidden->hide();
    // Splitting side by side returns the new second panel. Controls already on the panel move to
    // the first one.
    TCustomSBSplitterPanel* second = p.SplitVert();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(p.GetPanelCount(), 2);
    TCustomSBSplitterPanel *first, *other;
    p.GetControls(first, other);
    EXPECT_EQ(other, second);
    EXPECT_EQ(content->parentWidget(), first) << "the first panel takes over the controls";
    EXPECT_FALSE(content->isHidden()) << "and shows them as they were";
    // A control that was hidden before the split stays hidden on the first panel.
    EXPECT_TRUE(hidden->isHidden());
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    EXPECT_EQ(content->geometry(), QRectOf(first->ClientRect())) << "where their Align puts them";
    EXPECT_TRUE(p.IsVerticalSplitter());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 100));
    // The 200-wide panel splits evenly. The first panel is 100 wide, the bar covers x 100 to 103
    // and the second panel the remaining 97.
    EXPECT_EQ(p.GetSplitterRect(), TRect(100, 0, 103, 100));
    EXPECT_EQ(second->geometry(), QRect(103, 0, 97, 100));
    // Dragging the bar, kept MinSize from both edges.
    p.MouseDown(Qt::LeftButton, 101, 50);
    ASSERT_TRUE(p.SplitterDragging());
    // Moving to x 5 would take the first panel under its minimum, so the drag line stops at 31.
    p.MouseMove(5, 50);
    EXPECT_EQ(p.DragLine(), 31) << "MinSize, bevel and border width from the edge";
    p.MouseMove(150, 50);
    p.MouseUp(Qt::LeftButton, 150, 50);
    // The expected 149 is 150 less the one pixel by which the press at 101 lay inside the bar
    // starting at 100.
    EXPECT_EQ(first->width(), 149);
    p.resize(200, 100);
    p.MouseDown(Qt::LeftButton, 150, 50);
    p.MouseMove(199, 50);
    p.MouseUp(Qt::LeftButton, 199, 50);
    // Dragging to the far edge at 199 still leaves the second panel at least MinSize wide.
    EXPECT_GE(second->width(), 30) << "the second keeps MinSize";
    // Splitting the only panel of a parent splits the parent.
    TSBSplitterPanel outer;
    outer.resize(200, 200);
    auto* only = new TSBSplitterPanel(&outer);
    only->show();
    EXPECT_EQ(outer.GetPanelCount(), 1);
    // Splitting the only splitter panel of a parent splits the parent, so the parent then has two
    // panels.
    only->SplitHorz();
    EXPECT_EQ(outer.GetPanelCount(), 2);
    EXPECT_FALSE(outer.Empty());
}

// Every panel a split made is counted by the All enumeration, shown or hidden; the plain one
// counts those that show. A splitter panel placed by hand is no split's.
TEST(SBSplitterPanel, AllPanelsCountHiddenOnes)
{
    TSBSplitterPanel p;
    p.resize(200, 100);
    TCustomSBSplitterPanel* second = p.SplitVert();
    TCustomSBSplitterPanel* first = p.GetPanel(0);
    ASSERT_NE(first, second);
    EXPECT_EQ(p.GetAllPanelCount(), 2);
    // Hiding the second panel drops it from the plain count but not from the All count. Its index
    // there stays 1.
    second->hide();
    EXPECT_EQ(p.GetPanelCount(), 1);
    EXPECT_EQ(p.GetAllPanelCount(), 2);
    EXPECT_EQ(p.GetAllPanel(0), first);
    EXPECT_EQ(p.GetAllPanel(1), second);
    // Indexes past the end or below zero give nullptr, not an error.
    EXPECT_EQ(p.GetAllPanel(2), nullptr);
    EXPECT_EQ(p.GetAllPanel(-1), nullptr);
    TSBSplitterPanel plain;
    // A splitter panel created straight on a parent counts as a panel, but no split made it, so
    // the All list stays empty.
    new TSBSplitterPanel(&plain);
    EXPECT_EQ(plain.GetPanelCount(), 1);
    EXPECT_EQ(plain.GetAllPanelCount(), 0);
    EXPECT_EQ(plain.GetAllPanel(0), nullptr);
}

// The bar between the panels is the button face with the three-dimensional look, the panel's
// colour without it.
TEST(SBSplitterPanel, BarColourFollowsCtl3D)
{
    TSBSplitterPanel p;
    p.resize(200, 100);
    p.SetBorderSides(0);
    p.SetBevelInner(bvNone);
    p.SplitVert();
    p.SetColor(clRed);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const TRect bar = p.GetSplitterRect();
    // The pixel one into the 3-wide bar lies on the bar alone, not on either panel.
    const QPoint mid(bar.Left + 1, 50);
    EXPECT_EQ(p.grab().toImage().pixelColor(mid), ColorToQColor(clBtnFace));
    p.SetCtl3D(false);
    // With Ctl3D off, the bar takes the panel's own colour, which was set to red.
    EXPECT_EQ(p.grab().toImage().pixelColor(mid), QColor(Qt::red));
}

// The line of a drag shows where the bar will go over the child panels, which paint all their
// area: what lies under it inverted. It goes with the drag.
TEST(SBSplitterPanel, TheDragLineShowsOverTheChildPanels)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "side by side" : "one above the other");
        TSBSplitterPanel p;
        p.resize(200, 200);
        p.SetBorderSides(0);
        p.SetBevelInner(bvNone);
        TCustomSBSplitterPanel* second = vertical ? p.SplitVert() : p.SplitHorz();
        TCustomSBSplitterPanel *first, *other;
        p.GetControls(first, other);
        first->SetColor(clRed);
        second->SetColor(clLime);
        p.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
        const TRect bar = p.GetSplitterRect();
        // at swaps the two coordinates when the panels lie one above the other, so one set of
        // along and across checks serves both layouts.
        const auto at = [&](int along, int across) {
            return vertical ? QPoint(along, across) : QPoint(across, along);
        };
        // The press is one pixel into the bar, at the middle of the cross axis, which starts a
        // drag.
        const QPoint press = at(vertical ? bar.Left + 1 : bar.Top + 1, 100);
        p.MouseDown(Qt::LeftButton, press.x(), press.y());
        ASSERT_TRUE(p.SplitterDragging());
        const QPoint to = at(150, 100);
        p.MouseMove(to.x(), to.y());
        QImage shot = p.grab().toImage();
        const int line = p.DragLine();
        // Over the green panel the line is green inverted, across its whole length.
        for (int across : {5, 100, 194})
            for (int d = 0; d < 3; ++d) {
                const QPoint q = at(line + d, across);
                // Green (0, 255, 0) inverted is (255, 0, 255). The line is 3 pixels thick, like
                // the bar, and is checked near both ends and in the middle.
                EXPECT_EQ(shot.pixelColor(q), QColor(255, 0, 255)) << q.x() << "," << q.y();
            }
        // The pixels just before and just after the 3-pixel line keep the panel's green, so the
        // line is exactly 3 thick.
        EXPECT_EQ(shot.pixelColor(at(line - 1, 100)), QColor(0, 255, 0));
        EXPECT_EQ(shot.pixelColor(at(line + 3, 100)), QColor(0, 255, 0));
        // Moved over the red panel, it shows there and no longer over the green one.
        const QPoint back = at(60, 100);
        p.MouseMove(back.x(), back.y());
        shot = p.grab().toImage();
        // Over the red panel the line shows as red inverted, (0, 255, 255). The old line position
        // is plain green again.
        EXPECT_EQ(shot.pixelColor(at(p.DragLine() + 1, 100)), QColor(0, 255, 255));
        EXPECT_EQ(shot.pixelColor(at(line + 1, 100)), QColor(0, 255, 0));
        p.MouseUp(Qt::LeftButton, back.x(), back.y());
        shot = p.grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ASSERT_NE(shot.pixelColor(x, y), QColor(255, 0, 255)) << x << "," << y;
    }
}

TEST(SBSplitterPanel, SmoothHidingStepsAndEndsAtTheSavedSize)
{
    TSBSplitterPanel p;
    p.resize(200, 100);
    p.SetBorderSides(0);
    p.SetBevelInner(bvNone);
    // Smooth visibility with 4 steps makes hide and show animate the panel's size instead of
    // switching it at once.
    p.SetSmoothVisible(true);
    p.SetSmoothStepCount(4);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    TCustomSBSplitterPanel* second = p.SplitVert();
    TCustomSBSplitterPanel *first, *other;
    p.GetControls(first, other);
    first->resize(80, 100);
    // After the first panel is set to 80 wide, the controls are aligned again so the second panel
    // takes the remaining 120 before hiding starts.
    p.AlignControls();
    std::vector<std::pair<bool, int>> events;
    // Each call records the visibility it reports and the first panel's width at that moment.
    first->OnSmoothVisible = [&](QObject*, bool v) { events.push_back({v, first->width()}); };
    first->hide();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].first);
    // The hide event comes while the panel still has its full width of 80.
    EXPECT_EQ(events[0].second, 80) << "told before it shrinks";
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(first->width(), 80) << "its size is put back once hidden";
    // Once the first panel is hidden, the second spreads over the whole 200 x 100.
    EXPECT_EQ(second->geometry(), QRect(0, 0, 200, 100)) << "the other panel takes the room";
    first->show();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].first);
    EXPECT_EQ(events[1].second, 80) << "told after it has grown back";
    // Shown again, the first panel returns to its saved 80 width at the left.
    EXPECT_EQ(first->geometry(), QRect(0, 0, 80, 100));
}

TEST(SBPanelAlign, ClientChildFillsTheClientAreaOfEveryPanel)
{
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<TCustomPanel>()> make;
        // The header panel's client area depends on its font, so it has no fixed expected area
        // here. The null QRect skips the exact check for it, and the ClientRect check still
        // applies.
        QRect area; // of a 200 x 150 panel
    } cases[] = {
        {"header", [] { return std::make_unique<TSBHeaderPanel>(); }, QRect()},
        {"bordered", [] { return std::make_unique<TSBBorderedPanel>(); }, QRect(2, 2, 196, 146)},
        {"splitter, not split", [] { return std::make_unique<TSBSplitterPanel>(); }, QRect(2, 2, 196, 146)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<TCustomPanel> p = c.make();
        p->resize(200, 150);
        p->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
        auto* child = new QWidget(p.get());
        child->setGeometry(5, 5, 20, 20);
        child->show();
        // Setting the Align places the child at once, without waiting for a resize.
        SetControlAlign(child, TCustomPanel::alClient);
        EXPECT_EQ(ControlAlign(child), TCustomPanel::alClient);
        if (c.area.isValid()) {
            EXPECT_EQ(child->geometry(), c.area);
        }
        EXPECT_EQ(child->geometry(), QRectOf(p->ClientRect()));
        p->resize(260, 190);
        EXPECT_EQ(child->geometry(), QRectOf(p->ClientRect())) << "a resize re-aligns";
        p->SetBorderWidth(4);
        EXPECT_EQ(child->geometry(), QRectOf(p->ClientRect())) << "so does the border";
    }
}

TEST(SBPanelAlign, HeaderPanelChildrenStartBelowTheHeader)
{
    TSBHeaderPanel p;
    p.resize(200, 150);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    auto* child = new QWidget(&p);
    child->setGeometry(5, 5, 20, 20);
    child->show();
    SetControlAlign(child, TCustomPanel::alClient);
    const int ih = p.InternalHeaderHeight();
    // The child starts under the strip and is inset by 1 on the left, right and bottom: x 1, width
    // 198, last row 148.
    EXPECT_EQ(child->geometry(), QRect(1, ih, 198, 149 - ih));
    p.SetHeaderHeight(40);
    EXPECT_EQ(child->geometry(), QRect(1, 40, 198, 109));
    p.SetHeaderVisible(false);
    // With the header hidden, the child takes the whole area inside the 1-pixel inset: (1, 1, 198,
    // 148).
    EXPECT_EQ(child->geometry(), QRect(1, 1, 198, 148)) << "without the header the whole client area";
    p.SetHeaderVisible(true);
    p.SetHeaderHeight(0);
    // A header height of 0 gives back the height the strip had at first.
    EXPECT_EQ(child->y(), ih);
    // The header font sets the header's height, and with it the children's top.
    QFont big = p.HeaderButton()->font();
    big.setPixelSize(40);
    // A larger font set straight on the header button also makes the strip taller and moves the
    // child down. The child's bottom stays at 148.
    p.HeaderButton()->setFont(big);
    ASSERT_GT(p.InternalHeaderHeight(), ih);
    EXPECT_EQ(child->y(), p.InternalHeaderHeight());
    EXPECT_EQ(child->geometry().bottom(), 148);
}

TEST(SBPanelAlign, EdgesInTurnAndTheClientInWhatIsLeft)
{
    TSBBorderedPanel p;
    p.resize(120, 100);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const auto add = [&](TCustomPanel::TAlign align, QSize size) {
        auto* w = new QWidget(&p);
        w->resize(size);
        w->show();
        SetControlAlign(w, align);
        return w;
    };
    // Added in an order unlike the one they are placed in.
    QWidget* client = add(TCustomPanel::alClient, QSize(5, 5));
    QWidget* right = add(TCustomPanel::alRight, QSize(9, 5));
    QWidget* left = add(TCustomPanel::alLeft, QSize(15, 5));
    QWidget* bottom = add(TCustomPanel::alBottom, QSize(5, 7));
    QWidget* top = add(TCustomPanel::alTop, QSize(5, 10));
    QWidget* loose = new QWidget(&p);
    loose->setGeometry(40, 40, 6, 6);
    loose->show();
    // Client area (2, 2)-(118, 98).
    EXPECT_EQ(top->geometry(), QRect(2, 2, 116, 10));
    EXPECT_EQ(bottom->geometry(), QRect(2, 91, 116, 7));
    EXPECT_EQ(left->geometry(), QRect(2, 12, 15, 79));
    EXPECT_EQ(right->geometry(), QRect(109, 12, 9, 79));
    EXPECT_EQ(client->geometry(), QRect(17, 12, 92, 79));
    EXPECT_EQ(loose->geometry(), QRect(40, 40, 6, 6)) << "a control without Align stays where it is";
    // A hidden control leaves its room; shown again it takes it back.
    top->hide();
    // With top hidden, the sides and client start at y 2 and run 89 rows down to the bottom
    // control.
    EXPECT_EQ(client->geometry(), QRect(17, 2, 92, 89));
    top->show();
    EXPECT_EQ(client->geometry(), QRect(17, 12, 92, 79));
    // A side control keeps its new width; the border sides move them all.
    left->resize(30, left->height());
    // Left's new width of 30 holds, so the client starts at 2 + 30 = 32 and is 77 wide.
    EXPECT_EQ(client->geometry(), QRect(32, 12, 77, 79));
    p.SetBorderSides(BorderSide(bdTop));
    // Bordering only the top side gives a client area of (1, 2)-(119, 99), so the top control
    // widens to 118.
    EXPECT_EQ(top->geometry(), QRect(1, 2, 118, 10));
    delete right;
    // Deleting right gives its room to the client: x 31, width 119 - 31 = 88, and height 99 - 12 -
    // 7 = 80.
    EXPECT_EQ(client->geometry(), QRect(31, 12, 88, 80)) << "a control gone leaves its room";
}

TEST(SBSplitterPanel, EscapeOrAltTabEndsADragWhereverTheFocusIs)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(300, 200);
        auto* p = new TSBSplitterPanel(&form);
        p->setGeometry(0, 0, 200, 100);
        p->SetBorderSides(0);
        p->SetBevelInner(bvNone);
        auto* edit = new QLineEdit(&form);
        edit->setGeometry(0, 150, 100, 20);
        bool formShortcut = false;
        // A form shortcut on the same key shows whether the drag let the key through.
        auto* shortcut = new QShortcut(QKeySequence(c.key | c.mods), &form);
        QObject::connect(shortcut, &QShortcut::activated, [&] { formShortcut = true; });
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        p->SplitVert();
        TCustomSBSplitterPanel *first, *second;
        p->GetControls(first, second);
        ASSERT_EQ(first->width(), 100);
        // The focus is on a line edit outside the splitter panel, so the drag has to see the key
        // even though the panel does not have the focus.
        edit->setFocus();
        p->MouseDown(Qt::LeftButton, 101, 50);
        p->MouseMove(150, 50);
        ASSERT_TRUE(p->SplitterDragging());
        // Other keys reach the focused control as ever.
        QTest::keyClick(edit, Qt::Key_A);
        EXPECT_EQ(edit->text(), QStringLiteral("a"));
        EXPECT_TRUE(p->SplitterDragging());
        // The ending key stops the drag and is used up by it, so the form's shortcut does not
        // fire.
        QTest::keyClick(edit, c.key, c.mods);
        EXPECT_FALSE(p->SplitterDragging());
        EXPECT_FALSE(formShortcut) << "the drag takes the key";
        p->MouseUp(Qt::LeftButton, 150, 50);
        // A mouse release after the drag has been cancelled leaves the first panel at its width of
        // 100 from before.
        EXPECT_EQ(first->width(), 100) << "the bar stays where it was";
        // The keys are the form's again once the drag is over.
        QTest::keyClick(edit, c.key, c.mods);
        // With no drag running, the same key reaches the form's shortcut again.
        EXPECT_TRUE(formShortcut);
    }
}
