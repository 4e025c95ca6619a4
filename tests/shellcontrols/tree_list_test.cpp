// The published tree and list views of their own: a right click on a node shows its menu and
// leaves the selection, blank space shows the background menu, and the list keeps its drags
// and drops in every view style.
#include "shellcontrols/tree_list.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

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
