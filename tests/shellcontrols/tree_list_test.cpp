// The published tree and list views of their own: a right click on a node shows its menu and
// leaves the selection, blank space shows the background menu, and the list keeps its drags
// and drops in every view style; custom-draw handlers draw items, columns and the header
// themselves and say through their result what the control still draws.
#include "shellcontrols/tree_list.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <map>

TEST(TreeListViewTest, ARightClickShowsTheNodesMenuAndLeavesTheSelection)
{
    TNSTreeView tree;
    tree.resize(200, 200);
    auto* first = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("first")));
    auto* second = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("second")));
    tree.setCurrentItem(first);
    tree.show();
    QApplication::processEvents();
    QMenu menu;
    menu.addAction(QStringLiteral("Menu"));
    tree.PopupMenu = &menu;
    QList<QTreeWidgetItem*> nodes;
    tree.OnNodeContextMenu = [&](QObject*, QTreeWidgetItem* node, QPoint&, QMenu*&) { nodes << node; };
    MenuAnswerer answer;
    RightClick(tree.viewport(), tree.visualItemRect(second).center());
    QApplication::processEvents();
    EXPECT_EQ(nodes, QList<QTreeWidgetItem*>({second}));
    EXPECT_EQ(answer.Shown, 1);
    EXPECT_EQ(tree.currentItem(), first);
    // Blank space: the menu, and no node.
    RightClick(tree.viewport(), QPoint(5, tree.viewport()->height() - 5));
    QApplication::processEvents();
    EXPECT_EQ(answer.Shown, 2);
    EXPECT_EQ(nodes.size(), 1);
    // A handler may take the menu away.
    tree.OnNodeContextMenu = [](QObject*, QTreeWidgetItem*, QPoint&, QMenu*& m) { m = nullptr; };
    RightClick(tree.viewport(), tree.visualItemRect(second).center());
    QApplication::processEvents();
    EXPECT_EQ(answer.Shown, 2);
    tree.RightClickSelect = true;
    RightClick(tree.viewport(), tree.visualItemRect(second).center());
    EXPECT_EQ(tree.currentItem(), second);
}

TEST(TreeListViewTest, EveryViewStyleKeepsDragsAndDrops)
{
    for (const bool on : {true, false}) {
        TNSListView list;
        list.setDragEnabled(on);
        list.setAcceptDrops(on);
        list.viewport()->setAcceptDrops(on);
        for (const TViewStyle style : {vsList, vsReport, vsSmallIcon, vsIcon}) {
            list.SetViewStyle(style);
            EXPECT_EQ(list.dragEnabled(), on) << style;
            EXPECT_EQ(list.acceptDrops(), on) << style;
            EXPECT_EQ(list.viewport()->acceptDrops(), on) << style;
            EXPECT_EQ(list.movement(), QListView::Static) << style;
        }
    }
}

namespace {

// Whether every pixel of the area has the colour.
bool AllOf(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

bool AnyOf(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// A report view of two items under the columns Name and Size.
struct ReportList {
    ReportList()
    {
        list.Columns = {{QStringLiteral("Name"), 100, Qt::AlignLeft},
                        {QStringLiteral("Size"), 80, Qt::AlignRight}};
        list.SetViewStyle(vsReport);
        list.resize(300, 150);
        for (const char* name : {"alpha", "beta"})
            list.addItem(QString::fromLatin1(name));
        list.show();
        QApplication::processEvents();
    }
    QRect Row(int i) { return list.visualItemRect(list.item(i)); }
    // Column c of row i, in the viewport.
    QRect Cell(int i, int c)
    {
        const QRect r = Row(i);
        QHeaderView* h = list.HeaderHandle();
        return QRect(r.left() + h->sectionPosition(c), r.top(), h->sectionSize(c), r.height());
    }
    QImage Shot() { return list.viewport()->grab().toImage(); }
    TNSListView list;
};

} // namespace

TEST(TreeListViewTest, AHandlerDrawsItemsAndColumnsAndSaysWhatTheControlStillDoes)
{
    ReportList r;
    const QColor blue(0, 0, 255), green(0, 255, 0), yellow(255, 255, 0), red(255, 0, 0);
    // The control draws both rows itself.
    QImage shot = r.Shot();
    ASSERT_TRUE(Drawn(shot, r.Cell(0, 0)));
    ASSERT_TRUE(Drawn(shot, r.Cell(1, 0)));

    // The second row drawn by the handler through the canvas, the control told to skip it.
    r.list.OnNSCustomDraw = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item) {
        if (item == r.list.item(1) && cd->SubItem() < 0) {
            cd->Canvas().Brush.Color = clBlue;
            const QRect a = cd->Rect();
            cd->Canvas().FillRect(TRect(a.left(), a.top(), a.right() + 1, a.bottom() + 1));
            cd->SetResult(CDRF_SKIPDEFAULT);
        }
    };
    shot = r.Shot();
    EXPECT_TRUE(AllOf(shot, r.Row(1), blue));
    EXPECT_TRUE(Drawn(shot, r.Cell(0, 0)));

    // The first column of the first row (the name) as a stage of its own, drawn by the handler
    // through the painter; the other column keeps its default drawing.
    r.list.OnNSCustomDraw = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item) {
        if (item == r.list.item(0) && cd->SubItem() == 0) {
            EXPECT_EQ(cd->RawDrawStage(), 0x30001u);
            EXPECT_EQ(cd->Rect(), r.Cell(0, 0));
            cd->Handle()->fillRect(cd->Rect(), green);
            cd->SkipDefault = true;
        }
    };
    shot = r.Shot();
    EXPECT_TRUE(AllOf(shot, r.Cell(0, 0), green));
    EXPECT_FALSE(AnyOf(shot, r.Cell(0, 1), green));
    EXPECT_TRUE(Drawn(shot, r.Cell(1, 0)));

    // The brush is the text's background, the item drawn on it.
    r.list.OnNSCustomDraw = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item) {
        if (item == r.list.item(0) && cd->SubItem() < 0)
            cd->Brush().Color = clYellow;
    };
    shot = r.Shot();
    EXPECT_TRUE(AllOf(shot, r.Cell(0, 1), yellow));
    EXPECT_TRUE(Drawn(shot, r.Cell(0, 0)));
    EXPECT_FALSE(AnyOf(shot, r.Row(1), yellow));

    // Post-paint asked for: what it draws lies over the control's drawing.
    int postPaints = 0;
    r.list.OnNSCustomDraw = nullptr;
    r.list.OnNSCustomDrawEx = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item) {
        if (item != r.list.item(0) || cd->SubItem() >= 0)
            return;
        if (cd->DrawStage() == ptcdsItemPrePaint)
            cd->SetResult(CDRF_NOTIFYPOSTPAINT);
        if (cd->DrawStage() == ptcdsItemPostPaint) {
            ++postPaints;
            cd->Handle()->fillRect(cd->Rect(), red);
        }
    };
    shot = r.Shot();
    EXPECT_EQ(postPaints, 1);
    EXPECT_TRUE(AllOf(shot, r.Row(0), red));

    // The control's pre-paint skipped: no item is drawn or asked about, the handler's drawing stays.
    int itemStages = 0;
    r.list.OnNSCustomDrawEx = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem*) {
        if (cd->IsItem())
            ++itemStages;
        if (cd->DrawStage() == ptcdsPrePaint) {
            cd->Handle()->fillRect(cd->Rect(), blue);
            cd->SetResult(CDRF_SKIPDEFAULT);
        }
    };
    shot = r.Shot();
    EXPECT_EQ(itemStages, 0);
    EXPECT_TRUE(AllOf(shot, r.Row(0), blue));
    EXPECT_TRUE(AllOf(shot, r.Row(1), blue));
}

TEST(TreeListViewTest, ATreeHandlerDrawsANodeItself)
{
    TNSTreeView tree;
    tree.resize(200, 150);
    auto* first = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("first")));
    auto* second = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("second")));
    tree.show();
    QApplication::processEvents();
    int prePaints = 0, postPaints = 0;
    tree.OnNSCustomDrawEx = [&](QObject*, TNSCustomDraw* cd, QTreeWidgetItem*) {
        prePaints += cd->DrawStage() == ptcdsPrePaint;
        postPaints += cd->DrawStage() == ptcdsPostPaint;
    };
    tree.OnNSCustomDraw = [&](QObject*, TNSCustomDraw* cd, QTreeWidgetItem* node) {
        if (node == second) {
            cd->Canvas().Brush.Color = clBlue;
            const QRect a = cd->Rect();
            cd->Canvas().FillRect(TRect(a.left(), a.top(), a.right() + 1, a.bottom() + 1));
            cd->SkipDefault = true;
        }
    };
    const QImage shot = tree.viewport()->grab().toImage();
    EXPECT_TRUE(AllOf(shot, tree.visualItemRect(second), QColor(0, 0, 255)));
    EXPECT_TRUE(Drawn(shot, tree.visualItemRect(first)));
    // Post-paint was not asked for.
    EXPECT_EQ(prePaints, 1);
    EXPECT_EQ(postPaints, 0);
}

// The notification names the item, its column or its level; the colours a handler writes into
// it are those the control draws the text with.
TEST(TreeListViewTest, TheNotificationNamesTheItemAndTakesTheColoursWrittenIntoIt)
{
    ReportList r;
    const QColor yellow(255, 255, 0);
    int columnStages = 0;
    r.list.OnNSCustomDraw = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item) {
        auto* lv = dynamic_cast<TNSLvCustomDraw*>(cd);
        ASSERT_NE(lv, nullptr);
        TNSNMLvCustomDraw* n = lv->GetMpLvCd();
        EXPECT_EQ(n->dwItemSpec, uintptr_t(r.list.row(item)));
        EXPECT_EQ(n->hdc, cd->Handle());
        if (cd->SubItem() < 0)
            return;
        ++columnStages;
        EXPECT_EQ(n->iSubItem, cd->SubItem());
        EXPECT_EQ(cd->Rect(), r.Cell(r.list.row(item), n->iSubItem));
        if (item == r.list.item(0) && n->iSubItem == 1)
            n->clrTextBk = yellow;
    };
    const QImage shot = r.Shot();
    EXPECT_EQ(columnStages, 4);
    EXPECT_TRUE(AllOf(shot, r.Cell(0, 1), yellow));
    EXPECT_FALSE(AnyOf(shot, r.Cell(0, 0), yellow));
    EXPECT_FALSE(AnyOf(shot, r.Row(1), yellow));
    // A font made bold is the one the item's caption is drawn in.
    const auto inkWidth = [&](const QImage& image) {
        const auto [first, last] = DrawnColumns(image, r.Cell(0, 0));
        return last - first;
    };
    r.list.OnNSCustomDraw = nullptr;
    r.list.OnNSCustomDrawEx = [](QObject*, TNSCustomDraw*, QListWidgetItem*) {};
    const int plainWidth = inkWidth(r.Shot());
    r.list.OnNSCustomDrawEx = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item) {
        if (item == r.list.item(0) && cd->DrawStage() == ptcdsItemPrePaint)
            cd->Font().Style = fsBold;
    };
    EXPECT_GT(inkWidth(r.Shot()), plainWidth);

    TNSTreeView tree;
    tree.resize(200, 150);
    auto* top = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("top")));
    auto* middle = new QTreeWidgetItem(top, QStringList(QStringLiteral("middle")));
    auto* deep = new QTreeWidgetItem(middle, QStringList(QStringLiteral("deep")));
    tree.expandAll();
    tree.show();
    QApplication::processEvents();
    std::map<QTreeWidgetItem*, int> levels;
    tree.OnNSCustomDraw = [&](QObject*, TNSCustomDraw* cd, QTreeWidgetItem* node) {
        TNSNMTvCustomDraw* n = dynamic_cast<TNSTvCustomDraw&>(*cd).GetMpTvCd();
        EXPECT_EQ(n->dwItemSpec, reinterpret_cast<uintptr_t>(node));
        levels[node] = n->iLevel;
        if (node == deep)
            n->clrText = QColor(255, 0, 0);
    };
    const QImage treeShot = tree.viewport()->grab().toImage();
    EXPECT_EQ(levels, (std::map<QTreeWidgetItem*, int>{{top, 0}, {middle, 1}, {deep, 2}}));
    const auto reddish = [&](QTreeWidgetItem* node) {
        const QRect row = tree.visualItemRect(node);
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (const QColor c = treeShot.pixelColor(x, y);
                    c.red() > c.green() + 100 && c.red() > c.blue() + 100)
                    return true;
        return false;
    };
    EXPECT_TRUE(reddish(deep));
    EXPECT_FALSE(reddish(middle));
}

namespace {

// A stage whose font is made bold: what a descendant makes is the stage's font as made.
class BoldCustomDraw : public TNSLvCustomDraw {
public:
    using TNSLvCustomDraw::TNSLvCustomDraw;
    std::unique_ptr<TFont> CreateFont() override
    {
        std::unique_ptr<TFont> f = TNSLvCustomDraw::CreateFont();
        f->Style |= fsBold;
        return f;
    }
};

} // namespace

// A stage's font and brush come from the painter's colours and count as changed only once a
// handler changes them; Reset takes another notification and result and makes them anew. At an
// item's pre-paint only a font that draws otherwise than the control's is a new font.
TEST(TreeListViewTest, AStagesFontAndBrushComeFromThePainterAndResetStartsAnew)
{
    const QFont controlFont(QStringLiteral("DejaVu Sans"), 9);
    TNSNMLvCustomDraw first;
    first.dwDrawStage = CDDS_ITEMPREPAINT;
    first.TextColor = first.clrText = QColor(0, 0, 255);
    first.BkColor = first.clrTextBk = QColor(255, 255, 0);
    uint32_t firstResult = 0x7f;
    TNSLvCustomDraw cd(&first, firstResult, controlFont);
    EXPECT_EQ(cd.Font().Color, clBlue);
    EXPECT_EQ(cd.Font().Name, TFontOf(controlFont).Name);
    EXPECT_EQ(cd.Brush().Color, clYellow);
    EXPECT_EQ(cd.Brush().Style, bsSolid);
    EXPECT_FALSE(cd.FontChanged());
    EXPECT_FALSE(cd.BrushChanged());
    // Only the colour changed: the text takes it, the font stays the painter's.
    cd.Font().Color = clRed;
    cd.Brush().Color = clLime;
    cd.Apply();
    EXPECT_EQ(firstResult, CDRF_DODEFAULT);
    EXPECT_EQ(first.clrText, QColor(255, 0, 0));
    EXPECT_EQ(first.clrTextBk, QColor(0, 255, 0));
    cd.Font().Style = fsItalic;
    cd.Apply();
    EXPECT_EQ(firstResult, CDRF_NEWFONT);
    cd.SetResult(CDRF_NOTIFYPOSTPAINT);
    EXPECT_TRUE(cd.ResultSet());
    EXPECT_EQ(firstResult, CDRF_NOTIFYPOSTPAINT);

    TNSNMLvCustomDraw second;
    second.dwDrawStage = CDDS_ITEMPOSTPAINT;
    second.TextColor = QColor(0, 128, 0);
    second.BkColor = QColor(255, 255, 255);
    uint32_t secondResult = 0;
    cd.Reset(&second, secondResult);
    EXPECT_FALSE(cd.ResultSet());
    EXPECT_EQ(cd.Notification(), &second);
    EXPECT_EQ(cd.DrawStage(), ptcdsItemPostPaint);
    EXPECT_FALSE(cd.FontChanged());
    EXPECT_EQ(cd.Font().Color, clGreen);
    EXPECT_EQ(cd.Font().Style, 0u);
    EXPECT_EQ(cd.Brush().Color, clWhite);
    cd.SetResult(CDRF_SKIPDEFAULT);
    EXPECT_EQ(secondResult, CDRF_SKIPDEFAULT);
    EXPECT_EQ(firstResult, CDRF_NOTIFYPOSTPAINT);

    // A descendant's font is the stage's as made: bold, and no change.
    uint32_t boldResult = 0;
    BoldCustomDraw bold(&first, boldResult, controlFont);
    EXPECT_EQ(bold.Font().Style, fsBold);
    EXPECT_FALSE(bold.FontChanged());
}

namespace {

// A list that marks the second column's header through the header canvas.
class MarkedHeaderList : public TNSListView {
public:
    using TNSListView::TNSListView;
    void DrawHeader(int index, QRect rect) override
    {
        TNSListView::DrawHeader(index, rect);
        if (index == 1) {
            HeaderCanvas().Brush.Color = clLime;
            HeaderCanvas().FillRect(
                TRect(rect.left() + 2, rect.top() + 2, rect.left() + 12, rect.bottom() - 1));
        }
    }
};

} // namespace

TEST(TreeListViewTest, TheHeaderIsDrawnThroughItsCanvas)
{
    MarkedHeaderList list;
    list.Columns = {{QStringLiteral("Name"), 100, Qt::AlignLeft},
                    {QStringLiteral("Size"), 80, Qt::AlignRight}};
    list.SetViewStyle(vsReport);
    list.SetHeaderSortDisplayMode(ptlvLeftAlign);
    list.resize(300, 150);
    list.show();
    QApplication::processEvents();
    ASSERT_TRUE(list.HeaderOwnerDraw());
    QHeaderView* header = list.HeaderHandle();
    auto section = [&](int i) {
        return QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
    };
    const QColor lime(0, 255, 0);
    for (const bool defaultDrawing : {true, false}) {
        list.HeaderDefaultDrawing = defaultDrawing;
        const QImage shot = header->viewport()->grab().toImage();
        EXPECT_TRUE(AnyOf(shot, section(1), lime)) << defaultDrawing;
        EXPECT_FALSE(AnyOf(shot, section(0), lime)) << defaultDrawing;
        // The caption only by default.
        EXPECT_EQ(Drawn(shot, section(0).adjusted(4, 3, -4, -3)), defaultDrawing);
    }
}
