/*
 * Checks the toolbar layout as plain calculations and then TToolbarX as a widget. Button and
 * Separator build 23×22 buttons and separators; LayoutToolbar turns them and a TToolbarLayoutInput
 * into item bounds, line separators and a client size; ToolbarPotentialSizes lists the sizes at
 * which wrapping changes, and TToolbarSizer snaps a dragged width to one of them. The widget
 * fixture puts three buttons and a separator on a bar over a form and checks ordering, wrapping,
 * and which children count as controls.
 */
#include "bars/toolbar.h"
#include "bars/toolbar_button.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A 23×22 button, the size the expected bounds below are worked from.
TToolbarItem Button()
{
    TToolbarItem i;
    i.Width = 23;
    i.Height = 22;
    return i;
}
// A blank separator still breaks a wrapped line but draws no line there.
TToolbarItem Separator(bool blank = false)
{
    TToolbarItem i;
    i.Separator = true;
    i.Blank = blank;
    return i;
}

TEST(ToolbarLayoutTest, Table)
{
    const std::vector<TToolbarItem> tools = {Button(), Button(), Separator(), Button()};
    const std::vector<TToolbarItem> blankBreak = {Button(), Button(), Separator(true), Button()};
    struct Case {
        const char* name;
        std::vector<TToolbarItem> items;
        TToolbarLayoutInput input;
        std::vector<TRect> bounds;
        std::vector<TToolbarLineSeparator> lines;
        QSize client;
    };
    // Docked left: the 30-wide cross size sets the width, and buttons 23 wide are centred at x = 3
    // while separators span all 30.
    TToolbarLayoutInput leftDock;
    leftDock.LeftRight = true;
    leftDock.BarSize = 23;
    leftDock.CrossSize = 30;
    // A floating bar adds margins: 4 on the left and right, 2 on top, 1 below.
    TToolbarLayoutInput floating;
    floating.Floating = true;
    floating.BarSize = floating.CrossSize = 22;
    TToolbarLayoutInput narrow = floating;
    narrow.FloatingWidth = 30; // below the widest button + 8
    TToolbarLayoutInput topDock;
    topDock.BarSize = topDock.CrossSize = 22;

    // Floating, one line: 4 + 23 + 23 + 6 + 23 + 4 = 83 wide and 2 + 22 + 1 = 25 high. At the
    // narrow width every button gets its own line; the separator at the break shrinks to width 0
    // and the next line starts at 24 + 22 + 6 = 52, giving 52 + 22 + 1 = 75. An empty floating bar
    // still reports 16×25.
    const Case cases[] = {
        {"left dock: stacked, centred across, no margins",
         tools,
         leftDock,
         {Bounds(3, 0, 23, 22), Bounds(3, 22, 23, 22), Bounds(0, 44, 30, 6), Bounds(3, 50, 23, 22)},
         {},
         QSize(23, 72)},
        {"top dock: one line",
         tools,
         topDock,
         {Bounds(0, 0, 23, 22), Bounds(23, 0, 23, 22), Bounds(46, 0, 6, 22), Bounds(52, 0, 23, 22)},
         {},
         QSize(75, 22)},
        {"floating, one line: margins 4, 2 and 1",
         tools,
         floating,
         {Bounds(4, 2, 23, 22), Bounds(27, 2, 23, 22), Bounds(50, 2, 6, 22), Bounds(56, 2, 23, 22)},
         {},
         QSize(83, 25)},
        {"floating, narrower than a button: widest + 8",
         tools,
         narrow,
         {Bounds(4, 2, 23, 22), Bounds(4, 24, 23, 22), Bounds(27, 24, 0, 22), Bounds(4, 52, 23, 22)},
         {{52, false}},
         QSize(31, 75)},
        {"blank separator breaks without a line",
         blankBreak,
         narrow,
         {Bounds(4, 2, 23, 22), Bounds(4, 24, 23, 22), Bounds(27, 24, 0, 22), Bounds(4, 52, 23, 22)},
         {{52, true}},
         QSize(31, 75)},
        {"no children", {}, floating, {}, {}, QSize(16, 25)},
    };
    for (const Case& c : cases) {
        const TToolbarLayout l = LayoutToolbar(c.items, c.input);
        EXPECT_EQ(l.ClientSize, c.client) << c.name;
        ASSERT_EQ(l.Bounds.size(), c.bounds.size()) << c.name;
        for (size_t i = 0; i < l.Bounds.size(); ++i)
            EXPECT_EQ(l.Bounds[i], c.bounds[i]) << c.name << " item " << i;
        ASSERT_EQ(l.LineSeparators.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(l.LineSeparators[i].Y, c.lines[i].Y) << c.name;
            EXPECT_EQ(l.LineSeparators[i].Blank, c.lines[i].Blank) << c.name;
        }
    }
}

TEST(ToolbarLayoutTest, PotentialSizesAreTheWidthsWhereWrappingChanges)
{
    const std::vector<TToolbarItem> tools = {Button(), Button(), Separator(), Button()};
    // 83 keeps one line; 54 = 4 + 23 + 23 + 4 fits two buttons, the third wrapping below the break
    // to 2 + 22 + 6 + 22 + 1 = 53; 31 puts one button on each line.
    const std::vector<QSize> sizes = ToolbarPotentialSizes(tools, 22);
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(83, 25), QSize(54, 53), QSize(31, 75)}));
}

TEST(ToolbarLayoutTest, ResizingSnapsToListedSizes)
{
    TToolbarSizer sizer;
    sizer.Sizes = {QSize(31, 75), QSize(83, 25), QSize(54, 53)};
    sizer.Current = QSize(54, 53);
    // Begin orders the sizes widest first and works out how far the width must move from the
    // current size before it snaps.
    sizer.Begin();
    EXPECT_EQ(sizer.Sizes.front(), QSize(83, 25));
    EXPECT_EQ(sizer.Threshold, 12);
    // 60 lies within 12 of the current 54, so the size stays.
    EXPECT_EQ(sizer.Track(60), QSize(54, 53)); // inside the band round the current size
    EXPECT_EQ(sizer.Track(70), QSize(83, 25)); // growing: the next larger size
    EXPECT_EQ(sizer.Track(50), QSize(31, 75)); // shrinking: the largest that fits
    EXPECT_EQ(sizer.Track(54), QSize(54, 53));
    EXPECT_EQ(sizer.Track(10), QSize(31, 75));  // nothing fits: the smallest
    EXPECT_EQ(sizer.Track(500), QSize(83, 25)); // nothing larger: the largest

    // Close neighbours narrow the band.
    TToolbarSizer close;
    // Here the neighbours of 45 are 5 and 15 away, and the band shrinks to 4.
    close.Sizes = {QSize(40, 10), QSize(45, 20), QSize(60, 30)};
    close.Current = QSize(45, 20);
    close.Begin();
    EXPECT_EQ(close.Threshold, 4);

    // A current size the list lacks stands for its nearest listed one.
    TToolbarSizer off;
    off.Sizes = {QSize(31, 75), QSize(83, 25), QSize(54, 53)};
    off.Current = QSize(60, 40);
    // 60×40 is not listed, so Begin replaces it with the nearest listed size, 54×53.
    off.Begin();
    EXPECT_EQ(off.Current, QSize(54, 53));
    EXPECT_EQ(off.Track(58), QSize(54, 53));
}

class ToolbarWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar = new TToolbarX;
        bar->setObjectName(QStringLiteral("Bar"));
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new TToolbarButtonX(bar);
            buttons[i]->setObjectName(QStringLiteral("B%1").arg(i));
        }
        sep = new TToolbarSepX(bar);
        sep->setObjectName(QStringLiteral("Sep"));
        form.resize(300, 300);
        bar->SetHideWhenInactive(false);
        bar->SetParent(&form);
        bar->show();
    }
    // Runs before the fixture's members are destroyed, so the bar goes while its form still
    // exists.
    void TearDown() override { delete bar; }
    QWidget form;
    TToolbarX* bar;
    TToolbarButtonX* buttons[3];
    TToolbarSepX* sep;
};

TEST_F(ToolbarWidgetTest, OrderFollowsInsertionAndIndexesClamp)
{
    // Order follows creation; SetOrderIndex clamps -5 to 0 and 99 to 3, the last of four controls.
    EXPECT_EQ(bar->OrderedControls(), (QList<QWidget*>{buttons[0], buttons[1], buttons[2], sep}));
    bar->SetOrderIndex(sep, -5);
    EXPECT_EQ(bar->GetOrderIndex(sep), 0);
    bar->SetOrderIndex(sep, 99);
    EXPECT_EQ(bar->GetOrderIndex(sep), 3);
    QWidget stranger;
    // A widget not on the bar has no index and raises.
    EXPECT_THROW(bar->GetOrderIndex(&stranger), EInvalidOperation);
    // A toolbar separator refuses a parent that is not a toolbar.
    EXPECT_THROW(sep->SetParent(&form), EInvalidOperation);
}

TEST_F(ToolbarWidgetTest, FloatingToolbarWrapsAtItsWidth)
{
    // With the separator at index 2 the items match the layout table's list, so the floating sizes
    // are the table's 83×25 and 31×75.
    bar->SetOrderIndex(sep, 2);
    const QMargins nc = bar->NonClient();
    EXPECT_EQ(bar->ClientRect().size(), QSize(83, 25));
    // Child positions add the non-client margins to the layout's bounds.
    EXPECT_EQ(buttons[2]->pos(), QPoint(nc.left() + 56, nc.top() + 2));
    bar->SetFloatingWidth(30);
    EXPECT_EQ(bar->ClientRect().size(), QSize(31, 75));
    EXPECT_EQ(sep->width(), 0);
    ASSERT_EQ(bar->LineSeparators().size(), 1u);
    EXPECT_EQ(bar->LineSeparators()[0].Y, 52);
    EXPECT_EQ(buttons[2]->pos(), QPoint(nc.left() + 4, nc.top() + 52));
}

TEST_F(ToolbarWidgetTest, ItsHintsTooltipAndChildrenThatWentAreNoControls)
{
    // The tooltip of the bar's hint is a window the bar owns while it shows; laid out as a
    // control it would be moved and would widen the bar.
    bar->SetOrderIndex(sep, 1);
    const QSize size = bar->size();
    QToolTip::showText(bar->mapToGlobal(QPoint(2, 2)), QStringLiteral("Paint tools"), bar);
    // Tooltip windows show up as direct children of the bar; their places are recorded before
    // arranging.
    QList<QPointer<QWidget>> tips;
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow())
            tips << w;
    const QList<QPoint> tipPlaces = [&] {
        QList<QPoint> places;
        for (const QPointer<QWidget>& tip : tips)
            places << tip->pos();
        return places;
    }();
    bar->ArrangeControls();
    EXPECT_EQ(bar->OrderedControls(), (QList<QWidget*>{buttons[0], sep, buttons[1], buttons[2]}));
    // Arranging must neither move the tooltips nor change the bar's size.
    EXPECT_EQ(bar->size(), size);
    for (qsizetype i = 0; i < tips.size(); ++i)
        EXPECT_EQ(tips[i]->pos(), tipPlaces[i]);
    // Gone (the tooltip once hidden, a button at once, another later, one of a pair of slaves), a
    // child leaves the controls: the bar lays out and measures what is left.
    QToolTip::hideText();
    // A pair of slave controls, one for top or bottom docking and one for left or right; deleting
    // one leaves the other on the bar.
    auto* topBottom = new QWidget(bar);
    auto* leftRight = new QWidget(bar);
    bar->SetSlaveControl(topBottom, leftRight);
    delete leftRight;
    delete buttons[1];
    QPointer<TToolbarButtonX> later = buttons[2];
    later->deleteLater();
    // Waits up to ten seconds for the deferred deletion to run and for every tooltip window to be
    // gone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !later && std::all_of(tips.begin(), tips.end(), [](const auto& t) { return t.isNull(); });
        },
        10000));
    bar->ArrangeControls();
    EXPECT_EQ(bar->OrderedControls(), (QList<QWidget*>{buttons[0], sep, topBottom}));
    int across = 0;
    // Across a top or bottom dock the bar is as tall as its tallest remaining control, and at
    // least 8.
    bar->GetBarSize(across, dtTopBottom);
    EXPECT_EQ(across, std::max({8, buttons[0]->height(), topBottom->height()}));
}

} // namespace
