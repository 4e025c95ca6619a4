// The kept paper trees: a large catalogue's trees come from their own thread while the dialog shows
// what it has, every dialog shows the same kept tree, the view follows a tree made anew, and its
// groups open and close by their mark, a double click and the keys.
#include "app/new_dlg.h"
#include "app/paper_tree.h"
#include "document/paper_catalogue.h"
#include "document/paper_type.h"
#include "interface/settings_key.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "support/paper_tree_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace papertree;

namespace {

class PaperTreeTest : public ::testing::Test {
protected:
    void SetUp() override { TRegIniFile(ProductKey()).EraseSection(BasicInfo()); }
    // count papers, 20 to a maker, in three classifications.
    static void Fill(int count)
    {
        for (int n = 0; n < count; ++n) {
            auto p = std::make_unique<PaperType>();
            p->ID = NameGUID("paper-tree/" + QByteArray::number(n));
            p->Name = QStringLiteral("Paper %1").arg(n, 5, 10, QLatin1Char('0'));
            p->Manufacturer = QStringLiteral("Maker %1").arg(n / 20, 4, 10, QLatin1Char('0'));
            p->Classification = QStringLiteral("Class %1").arg(n % 3);
            p->PaperWidth = 2100;
            p->PaperLength = 2970;
            PaperCatalogue().push_back(std::move(p));
        }
    }
    static int Papers(const TPaperTreeView* view)
    {
        int papers = 0;
        for (const Node& node : AllNodes(view))
            papers += PaperNodeMarker(node) == 0;
        return papers;
    }
};

} // namespace

// A catalogue too large to sort on the window's thread: the dialog opens at once on the trees it
// has and says it is busy; the new trees come from their thread, the stored paper selected in
// them. A dialog opened later shows the same kept tree, made no more.
TEST_F(PaperTreeTest, ALargeCataloguesTreeComesFromItsThreadAndTheDialogFollowsIt)
{
    const int count = int(TPaperTrees::kBackgroundLimit) + 40;
    Fill(count);
    const TGUID last = NameGUID("paper-tree/" + QByteArray::number(count - 1));
    TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("PaperID"), GUIDToString(last));
    TPaperTrees* trees = TPaperTrees::Instance();

    TNewDlg dlg;
    EXPECT_FALSE(trees->Current());
    EXPECT_EQ(dlg.TreeView->viewport()->cursor().shape(), Qt::BusyCursor);
    trees->WaitForBuilds();
    ASSERT_TRUE(trees->Current());
    EXPECT_EQ(dlg.TreeView->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(Papers(dlg.TreeView), count);
    EXPECT_EQ(PaperNodeID(dlg.TreeView->currentIndex()), last);
    EXPECT_EQ(dlg.PaperID, last);
    EXPECT_TRUE(dlg.OKBtn->isEnabled());
    const std::shared_ptr<const TPaperTree> kept = trees->Tree(true, false);
    EXPECT_EQ(dlg.TreeView->Tree()->Tree(), kept);

    TNewDlg again;
    EXPECT_TRUE(trees->Current());
    EXPECT_EQ(again.TreeView->Tree()->Tree(), kept);
    EXPECT_EQ(CurrentItem(again.TreeView).text(), QStringLiteral("Paper %1").arg(count - 1, 5, 10, QLatin1Char('0')));
    // The other grouping is kept as well: switching shows it, and back.
    again.CBtn->click();
    EXPECT_EQ(again.TreeView->Tree()->Tree(), trees->Tree(false, false));
    EXPECT_EQ(TopLevelItem(again.TreeView, 0).text(), QStringLiteral("Class 0"));
    EXPECT_EQ(PaperNodeID(again.TreeView->currentIndex()), last);
    again.MBtn->click();
    EXPECT_EQ(again.TreeView->Tree()->Tree(), kept);
    EXPECT_FALSE(trees->Tree(true, false) != kept);
}

// Texts changed while the dialog is open (a switch of language): the tree made anew shows them,
// the same paper selected.
TEST_F(PaperTreeTest, TheViewFollowsATreeMadeAnew)
{
    Fill(60);
    TNewDlg dlg;
    PaperType* chosen = FindPaperType(NameGUID("paper-tree/41"));
    dlg.TreeView->SelectNode(FindPaperNode(dlg.TreeView, chosen->ID));
    chosen->Name = QStringLiteral("Papier 41");
    chosen->Manufacturer = QStringLiteral("Hersteller");
    PaperCatalogue().NoteChanged();
    TPaperTrees::Instance()->Refresh();
    EXPECT_EQ(CurrentItem(dlg.TreeView).text(), QStringLiteral("Papier 41"));
    EXPECT_EQ(CurrentItem(dlg.TreeView)->parent()->parent().text(), QStringLiteral("Hersteller"));
    EXPECT_EQ(dlg.PaperID, chosen->ID);
    EXPECT_TRUE(TopLevelItem(dlg.TreeView, 0).isExpanded());
}

// A view asked to show its tree shows it once, whether the trees were current or are made anew
// for it (a paper added or edited in the dialog): its dialog widens and selects once.
TEST_F(PaperTreeTest, ShowingATreeShowsItOnce)
{
    Fill(30);
    TPaperTreeView view;
    QSignalSpy shown(&view, &TPaperTreeView::Shown);
    const TGUID wanted = NameGUID("paper-tree/12");
    for (const bool changed : {true, false, true}) {
        SCOPED_TRACE(changed ? "catalogue changed" : "trees current");
        if (changed)
            PaperCatalogue().NoteChanged();
        shown.clear();
        view.ShowTree(true, {}, false, wanted, false);
        EXPECT_TRUE(TPaperTrees::Instance()->Current());
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(PaperNodeID(view.currentIndex()), wanted);
    }
}

// A node whose paper was deleted since its tree was made finds no paper: not the record of
// another paper made since at the same address either (the allocator hands a freed block of the
// size to the next record of the size, here tried until it does).
TEST_F(PaperTreeTest, ANodeOfADeletedPaperFindsNoOtherPaper)
{
    Fill(30);
    TPaperTreeView view;
    const TGUID goneId = NameGUID("paper-tree/12");
    view.ShowTree(true, {}, false, goneId, false);
    const QModelIndex node = view.currentIndex();
    ASSERT_EQ(PaperNodeID(node), goneId);
    const PaperType* gone = PaperNodePaper(node);
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(gone->ID, goneId);

    auto& catalogue = PaperCatalogue();
    catalogue.erase(std::find(catalogue.begin(), catalogue.end(), gone));
    for (int n = 0; n < 64 && catalogue.back() != gone; ++n) {
        auto other = std::make_unique<PaperType>();
        other->ID = NameGUID("paper-tree/other/" + QByteArray::number(n));
        other->Name = QStringLiteral("Other %1").arg(n);
        catalogue.push_back(std::move(other));
    }
    // The view still shows the tree it had: the node is the deleted paper's.
    ASSERT_EQ(PaperNodeID(node), goneId);
    const PaperType* found = PaperNodePaper(node);
    EXPECT_TRUE(!found || found->ID == goneId)
        << "the node of a deleted paper gives " << found->Name.toStdString()
        << (catalogue.back() == gone ? " (made at its address)" : "");
    EXPECT_EQ(found, nullptr);
}

// A change the user accepts in a paper editor reaches the kept trees: the next dialog shows it.
TEST_F(PaperTreeTest, AnAcceptedChangeReachesTheKeptTrees)
{
    Fill(30);
    {
        TNewDlg first;
        EXPECT_TRUE(TPaperTrees::Instance()->Current());
    }
    PaperType* edited = FindPaperType(NameGUID("paper-tree/7"));
    edited->Name = QStringLiteral("Renamed sheet");
    testsupport::MessageRecorder quiet;
    EXPECT_TRUE(StorePaperChange(nullptr, edited->ID));
    TNewDlg second;
    second.TreeView->SelectNode(FindPaperNode(second.TreeView, edited->ID));
    EXPECT_EQ(CurrentItem(second.TreeView).text(), QStringLiteral("Renamed sheet"));
}

// A group opens and closes by its mark, a double click and the keys; its children come and go
// from the rows, and the view paints the mark it shows.
TEST_F(PaperTreeTest, GroupsOpenAndCloseByTheirMarkADoubleClickAndTheKeys)
{
    Fill(60);
    TNewDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    TPaperTreeView* view = dlg.TreeView;
    view->scrollToTop();
    const int rows = view->Tree()->rowCount();
    const Node top = TopLevelItem(view, 0);
    ASSERT_TRUE(top.isExpanded());
    ASSERT_EQ(top.childCount(), 3);
    const QRect mark = view->Delegate()->MarkRect(view->visualRect(top), top);
    ASSERT_FALSE(mark.isEmpty());
    const QImage open = view->viewport()->grab(mark).toImage();
    ASSERT_FALSE(open.isNull());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, mark.center());
    const Node closed = TopLevelItem(view, 0);
    EXPECT_FALSE(closed.isExpanded());
    EXPECT_FALSE(closed.child(0));
    EXPECT_EQ(view->Tree()->rowCount(), rows - 3 - 20);
    EXPECT_NE(view->viewport()->grab(mark).toImage(), open);
    // The chosen paper went with its group: the group is chosen, as in the framework's tree.
    EXPECT_EQ(CurrentItem(view), closed);
    EXPECT_FALSE(dlg.OKBtn->isEnabled());

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(closed).center() + QPoint(20, 0));
    EXPECT_TRUE(TopLevelItem(view, 0).isExpanded());
    EXPECT_EQ(view->Tree()->rowCount(), rows);

    view->setFocus();
    view->setCurrentIndex(TopLevelItem(view, 0));
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_FALSE(TopLevelItem(view, 0).isExpanded());
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(TopLevelItem(view, 0).isExpanded());
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(CurrentItem(view), TopLevelItem(view, 0).child(0));
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(CurrentItem(view), TopLevelItem(view, 0));
    // Closed with a group closed below it: * opens both.
    view->Tree()->SetOpen(TopLevelItem(view, 0).child(1), false);
    QTest::keyClick(view, Qt::Key_Minus);
    QTest::keyClick(view, Qt::Key_Asterisk);
    EXPECT_TRUE(TopLevelItem(view, 0).child(1).isExpanded());
    EXPECT_EQ(view->Tree()->rowCount(), rows);

    // A paper asked for in a closed group opens it.
    view->Tree()->SetOpen(TopLevelItem(view, 1), false);
    const QModelIndex found = FindPaperNode(view, NameGUID("paper-tree/21"));
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(found.data().toString(), QStringLiteral("Paper 00021"));
    EXPECT_TRUE(TopLevelItem(view, 1).isExpanded());
}
