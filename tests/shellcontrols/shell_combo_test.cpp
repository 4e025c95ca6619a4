// The shell combo box: the places, the chain down to the selected folder, choosing an entry,
// a drop-down that always shows a row, and its links to a tree or a list.
#include "shellcontrols/image_combo.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

namespace {

QStringList Entries(TNSShellCombo& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << QString(combo.ImageComboItem(i)->Indent(), QLatin1Char('>')) + combo.itemText(i);
    return out;
}

// A tree and a combo linked to it, in a window that is shown.
struct TreeWithCombo {
    QWidget window;
    TNSShellTree* tree = new TNSShellTree(&window);
    TNSShellCombo combo{&window};
    TreeWithCombo()
    {
        combo.SetShellTree(tree);
        window.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(ShellComboTest, ListsThePlacesAndTheChainToTheFolder)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo/deep/er"));
    TNSShellCombo combo;
    ASSERT_GE(combo.count(), 4);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(Entries(combo).mid(0, 2), QStringList({QStringLiteral("Desktop"), QStringLiteral(">Home")}));
    EXPECT_TRUE(Entries(combo).contains(QStringLiteral(">>/")));   // the root drive below Computer

    combo.SelectedFolder.SetPathName(dir);
    const int current = combo.currentIndex();
    ASSERT_GT(current, 0);
    EXPECT_EQ(combo.itemText(current), QStringLiteral("er"));
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(current)), dir);
    EXPECT_EQ(combo.itemText(current - 1), QStringLiteral("deep"));
    EXPECT_EQ(combo.ImageComboItem(current)->Indent(), combo.ImageComboItem(current - 1)->Indent() + 1);

    combo.GoUp(1);
    EXPECT_EQ(combo.SelectedFolder.PathName(), QFileInfo(dir).path());
}

TEST(ShellComboTest, DropDownShowsAtLeastOneRow)
{
    QWidget window;
    TNSShellCombo combo(&window);
    window.show();
    const QRect screen = combo.screen()->geometry();
    window.move(0, screen.bottom() - 2);
    QApplication::processEvents();
    EXPECT_GE(combo.DropDownRows(), 1);
    window.move(0, screen.bottom() + 400);
    QApplication::processEvents();
    EXPECT_EQ(combo.DropDownRows(), 1);
    window.move(0, 0);
    QApplication::processEvents();
    EXPECT_GT(combo.DropDownRows(), 1);
}

TEST(ShellComboTest, FollowsALinkedTree)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-tree"));
    TreeWithCombo linked;
    TNSShellTree* tree = linked.tree;
    TNSShellCombo& combo = linked.combo;
    tree->SetSelectedPathName(dir);
    QApplication::processEvents();
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir);
    // Choosing the desktop in the box moves the tree there.
    combo.setCurrentIndex(0);
    emit combo.activated(0);
    QApplication::processEvents();
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
}

TEST(ShellComboTest, LinksBothWaysAndAFreedPartnerUnlinksItself)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-partners/inner"));
    QWidget window;
    TNSShellCombo combo(&window);
    auto* tree = new TNSShellTree(&window);
    auto* list = new TNSShellList(&window);
    combo.SetShellTree(tree);
    EXPECT_EQ(tree->ShellCombo(), &combo);
    // One link at a time: a list is refused while the tree is linked, from either side.
    combo.SetShellList(list);
    EXPECT_EQ(combo.ShellList(), nullptr);
    list->SetShellCombo(&combo);
    EXPECT_EQ(list->ShellCombo(), nullptr);
    window.show();
    QApplication::processEvents();

    // The tree goes: the combo goes on alone.
    delete tree;
    EXPECT_EQ(combo.ShellTree(), nullptr);
    combo.SelectedFolder.SetPathName(dir);
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir);
    combo.GoUp(1);
    EXPECT_EQ(combo.SelectedFolder.PathName(), QFileInfo(dir).path());

    // Now the list, linked both ways; it goes too.
    combo.SetShellList(list);
    EXPECT_EQ(list->ShellCombo(), &combo);
    delete list;
    EXPECT_EQ(combo.ShellList(), nullptr);
    combo.SelectedFolder.SetPathName(dir);
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir);

    // The combo goes first: the tree hears of it.
    auto* other = new TNSShellTree(&window);
    {
        TNSShellCombo shortLived(&window);
        other->SetShellCombo(&shortLived);
        EXPECT_EQ(shortLived.ShellTree(), other);
    }
    EXPECT_EQ(other->ShellCombo(), nullptr);
    other->SetSelectedPathName(dir);
    QApplication::processEvents();
    EXPECT_EQ(other->GetSelectedPathName(), dir);
}

TEST(ShellComboTest, ARenameInTheTreeMovesTheCombo)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-rename"));
    QDir().mkpath(dir + QStringLiteral("/before"));
    TreeWithCombo linked;
    TNSShellTree* tree = linked.tree;
    TNSShellCombo& combo = linked.combo;
    tree->SetSelectedPathName(dir + QStringLiteral("/before"));
    QApplication::processEvents();
    ASSERT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())),
              dir + QStringLiteral("/before"));
    tree->setFocus();
    tree->StartEditing(tree->currentItem());
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("after"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(combo.SelectedFolder.PathName(), dir + QStringLiteral("/after"));
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir + QStringLiteral("/after"));
}
