// The file-list dialog: drops from its list, its settings, OK and Cancel.
#include "controls/color_button.h"
#include "controls/font_combo_box.h"
#include "discdata/select_file_list_dlg.h"
#include "interface/context_help.h"
#include "interface/settings_key.h"
#include "platform/registry.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SelectFileListDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = testsupport::freshDir(QStringLiteral("file-list-dlg"));
        QDir().mkpath(Dir + QStringLiteral("/Music/Album"));
        for (const char* n : {"01 Intro.mp3", "02 Song.mp3", "03 Outro.mp3", "cover.jpg"}) {
            QFile f(Dir + QStringLiteral("/Music/Album/") + QLatin1String(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TRegIniFile ini(ProductKey());
        ini.EraseSection(BasicInfo());
    }
    QString Dir;
};

// The tree fills from the event loop once the window is whole; then the list shows the folder
// selected in it.
bool Filled(TSelectFileListDlg& dlg)
{
    return QTest::qWaitFor(
        [&] {
            return dlg.NSShellTree->topLevelItemCount() > 0 && !dlg.NSShellList->Filling() &&
                   dlg.NSShellList->Folder.PathName() == dlg.NSShellTree->GetSelectedPathName();
        },
        10000);
}

} // namespace

TEST_F(SelectFileListDlgTest, DropAppendsOneLinePerSelectedItem)
{
    TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("FileListLastDir"), Dir + QStringLiteral("/Music/Album"));
    TSelectFileListDlg dlg;
    dlg.show();
    ASSERT_TRUE(Filled(dlg));
    TNSShellList* list = dlg.NSShellList;
    ASSERT_EQ(list->count(), 4);
    // The list in its list view style is a drag source.
    EXPECT_TRUE(list->dragEnabled());
    for (int i : {0, 1, 3})
        list->item(i)->setSelected(true);
    ASSERT_TRUE(dlg.MemoDragOver(list));
    dlg.MemoDragDrop(list);
    EXPECT_EQ(dlg.Memo->toPlainText(), QStringLiteral("01 Intro.mp3\n02 Song.mp3\ncover.jpg"));
    dlg.MemoDragDrop(list);
    EXPECT_EQ(dlg.Memo->toPlainText().split(QLatin1Char('\n')).size(), 6);
    // Only the shell list is a source.
    EXPECT_FALSE(dlg.MemoDragOver(dlg.NSShellTree));
    EXPECT_FALSE(dlg.MemoDragOver(nullptr));
    EXPECT_FALSE(dlg.MemoDragOver(dlg.Memo));
}

TEST_F(SelectFileListDlgTest, SettingsRoundTrip)
{
    const QString album = Dir + QStringLiteral("/Music/Album");
    {
        TRegIniFile ini(ProductKey());
        ini.WriteString(BasicInfo(), QStringLiteral("FileListLastDir"), album);
        ini.WriteInteger(BasicInfo(), QStringLiteral("FileList1Size"), 170);
        ini.WriteInteger(BasicInfo(), QStringLiteral("FileList2Size"), 90);
    }
    {
        TSelectFileListDlg dlg;
        dlg.show();
        ASSERT_TRUE(Filled(dlg));
        EXPECT_EQ(dlg.NSShellTree->GetSelectedPathName(), album);
        EXPECT_EQ(dlg.NSShellList->Folder.PathName(), album);
        EXPECT_EQ(dlg.TreeWidth(), 170);
        EXPECT_EQ(dlg.Panel2Height(), 90);
        dlg.Splitter2->setSizes({150, 230});
        dlg.Splitter1->setSizes({110, 120});
        dlg.OKBtnClick();
        EXPECT_EQ(dlg.result(), 1);
    }
    TRegIniFile ini(ProductKey());
    // The folder itself is kept, not its parent.
    EXPECT_EQ(ini.ReadString(BasicInfo(), QStringLiteral("FileListLastDir"), QString()), album);
    EXPECT_EQ(ini.ReadInteger(BasicInfo(), QStringLiteral("FileList1Size"), 0), 150);
    EXPECT_EQ(ini.ReadInteger(BasicInfo(), QStringLiteral("FileList2Size"), 0), 110);
    TSelectFileListDlg again;
    again.show();
    ASSERT_TRUE(Filled(again));
    EXPECT_EQ(again.NSShellTree->GetSelectedPathName(), album);
    EXPECT_EQ(again.TreeWidth(), 150);
}

TEST_F(SelectFileListDlgTest, NamesThatAreNoUtf8ReachTheMemoAndTheSettingWhole)
{
    const QByteArray folder = EncodeNativeName(Dir) + "/caf\xe9";
    std::filesystem::remove_all(folder.constData());
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (const char* name : {"bad\xff.mp3", "two\nlines.mp3"}) {
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    {
        TSelectFileListDlg dlg;
        dlg.show();
        dlg.NSShellTree->SetSelectedPathName(DecodeNativeName(folder));
        ASSERT_TRUE(Filled(dlg));
        ASSERT_EQ(dlg.NSShellList->count(), 2);
        dlg.NSShellList->selectAll();
        dlg.MemoDragDrop(dlg.NSShellList);
        // One item, one line: the line break is shown as the list shows it.
        EXPECT_EQ(dlg.Memo->toPlainText(), QStringLiteral("bad\uFFFD.mp3\ntwo\u21B5lines.mp3"));
        dlg.OKBtnClick();
    }
    const QString stored =
        TRegIniFile(ProductKey()).ReadString(BasicInfo(), QStringLiteral("FileListLastDir"), QString());
    EXPECT_TRUE(stored.endsWith(QStringLiteral("/caf%E9"))) << stored.toStdString();
    TSelectFileListDlg again;
    again.show();
    ASSERT_TRUE(Filled(again));
    EXPECT_EQ(EncodeNativeName(again.NSShellTree->GetSelectedPathName()), folder);
    EXPECT_EQ(again.NSShellList->count(), 2);
    std::filesystem::remove_all(folder.constData());
}

TEST_F(SelectFileListDlgTest, DefaultsWithoutSettings)
{
    TSelectFileListDlg dlg;
    dlg.show();
    ASSERT_TRUE(Filled(dlg));
    EXPECT_EQ(dlg.TreeWidth(), TSelectFileListDlg::TreeDesignWidth);
    EXPECT_EQ(dlg.Panel2Height(), TSelectFileListDlg::Panel2DesignHeight);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("File List Selection"));
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("File List Selection"));
    EXPECT_TRUE(dlg.Memo->toPlainText().isEmpty());
    EXPECT_EQ(HelpContext(dlg.Memo), 2054);
    EXPECT_NE(dlg.NSShellTree->topLevelItem(0), nullptr);
}

TEST_F(SelectFileListDlgTest, CancelAsksOnlyWhenTheMemoHoldsLines)
{
    {
        TSelectFileListDlg dlg;
        testsupport::MessageRecorder none;
        dlg.CancelBtnClick();
        EXPECT_EQ(dlg.result(), 2);
        EXPECT_TRUE(none.texts.isEmpty());
    }
    TSelectFileListDlg dlg;
    dlg.setResult(0);
    dlg.Memo->setPlainText(QStringLiteral("a.mp3"));
    {
        testsupport::MessageRecorder no(IDNO);
        dlg.CancelBtnClick();
        ASSERT_EQ(no.texts.size(), 1);
        EXPECT_EQ(no.texts[0], QStringLiteral("File List Data will be lost!\nContinute exit?"));
        EXPECT_EQ(dlg.result(), 0);
    }
    testsupport::MessageRecorder yes(IDYES);
    dlg.CancelBtnClick();
    EXPECT_EQ(dlg.result(), 2);
}

TEST_F(SelectFileListDlgTest, RunHandsBackTheTextAndFont)
{
    TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("FileListLastDir"), Dir + QStringLiteral("/Music/Album"));
    testsupport::WhenShown<TSelectFileListDlg>([](TSelectFileListDlg* dlg) {
        if (!Filled(*dlg)) {
            ADD_FAILURE() << "the tree and the list were not filled";
            dlg->reject();
            return;
        }
        EXPECT_EQ(dlg->FontSize->Text(), QStringLiteral("10"));
        dlg->NSShellList->item(1)->setSelected(true);
        dlg->NSShellList->item(2)->setSelected(true);
        dlg->MemoDragDrop(dlg->NSShellList);
        dlg->FontColor->SetColor(0x0000FF);
        dlg->FontNameChange(dlg->FontColor);
        dlg->OKBtn->click();
    });
    const TDiscTextDialogResult r = RunSelectFileListDlg(nullptr);
    EXPECT_EQ(r.ModalResult, 1);
    EXPECT_EQ(r.Text, QStringLiteral("02 Song.mp3\r\n03 Outro.mp3\r\n"));
    EXPECT_EQ(r.FontSize, QStringLiteral("10"));
    EXPECT_EQ(r.FontColor, TColor(0x0000FF));
}

// A font size the label cannot take is refused inside the dialog, which stays open with its
// text; the caller never sees it.
TEST_F(SelectFileListDlgTest, BadFontSizeIsRefusedAndTheTextKept)
{
    const QString range = QStringLiteral("The font size must be a whole number from 1 to 1638.");
    {
        testsupport::MessageRecorder boxes;
        TSelectFileListDlg dlg;
        dlg.show();
        dlg.Memo->setPlainText(QStringLiteral("a.mp3\nb.mp3"));
        const char* sizes[] = {"abc", "", "0", "-3", "12x", "1639", "99999999999"};
        for (const char* size : sizes) {
            dlg.setResult(0);
            dlg.FontSize->SetText(QString::fromLatin1(size));
            dlg.OKBtnClick();
            EXPECT_TRUE(dlg.isVisible()) << size;
            EXPECT_EQ(dlg.result(), 0) << size;
        }
        EXPECT_EQ(boxes.texts, QStringList(int(std::size(sizes)), range));
        EXPECT_EQ(dlg.Memo->toPlainText(), QStringLiteral("a.mp3\nb.mp3"));
    }
    // Run as the document window runs it: the size put right, the text comes back whole.
    testsupport::MessageRecorder boxes;
    testsupport::WhenShown<TSelectFileListDlg>([](TSelectFileListDlg* dlg) {
        dlg->Memo->setPlainText(QStringLiteral("a.mp3"));
        dlg->FontSize->SetText(QStringLiteral("abc"));
        dlg->OKBtn->click();
        EXPECT_TRUE(dlg->isVisible());
        dlg->FontSize->SetText(QStringLiteral(" 14 "));
        dlg->OKBtn->click();
    });
    const TDiscTextDialogResult r = RunSelectFileListDlg(nullptr);
    EXPECT_EQ(r.ModalResult, 1);
    EXPECT_EQ(r.Text, QStringLiteral("a.mp3\r\n"));
    EXPECT_EQ(r.FontSize.trimmed(), QStringLiteral("14"));
    EXPECT_EQ(boxes.texts, QStringList{range});
}

TEST_F(SelectFileListDlgTest, GermanCaptionsFit)
{
    testsupport::GermanLanguage german;
    if (!german.Loaded())
        GTEST_SKIP() << "no German library in this build";
    TSelectFileListDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Dateilisten-Auswahl"));
    testsupport::ExpectCaptionFits(dlg.OKBtn);
    testsupport::ExpectCaptionFits(dlg.CancelBtn);
    testsupport::ExpectChildrenInside(&dlg);
}

// Deep in the folder tree the selected row's name stays in view: the tree scrolls sideways to the
// row, its icon at the left edge, whether it was opened there, moved to by the keys or clicked,
// and when the tree reads its folders again.
TEST_F(SelectFileListDlgTest, TheSelectedFolderStaysInViewDeepInTheTree)
{
    QString deep = Dir;
    for (int i = 0; i < 9; ++i)
        deep += QStringLiteral("/Folder number %1").arg(i);
    QDir().mkpath(deep + QStringLiteral("/Last one"));
    TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("FileListLastDir"), deep);
    TSelectFileListDlg dlg;
    dlg.show();
    ASSERT_TRUE(Filled(dlg));
    TNSShellTree* tree = dlg.NSShellTree;
    // The icon and the start of the name are inside the view, and painted there: the row's band
    // holds the name's ink right of the icon.
    const auto nameShown = [&] {
        QTreeWidgetItem* row = tree->currentItem();
        const QRect r = tree->visualItemRect(row);
        const int room = tree->viewport()->width();
        if (!row || r.left() < 0 || r.left() + tree->iconSize().width() + 24 > room)
            return false;
        const QImage shown = tree->viewport()->grab().toImage();
        int ink = 0;
        const QColor base = tree->palette().color(QPalette::Base);
        for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), shown.height() - 1); ++y)
            for (int x = std::max(r.left() + tree->iconSize().width() + 4, 0);
                 x < std::min(room, shown.width()); ++x)
                ink += QColor(shown.pixel(x, y)) != base;
        return ink > 20;
    };
    const auto expectNameInView = [&](const char* when) {
        EXPECT_TRUE(QTest::qWaitFor(nameShown, 10000))
            << when << ": the row at " << tree->visualItemRect(tree->currentItem()).left() << " in "
            << tree->viewport()->width() << " pixels";
    };
    expectNameInView("opened deep");
    // Scrolled by hand until only the icon of the row above shows, a click on that icon.
    QTreeWidgetItem* above = tree->itemAbove(tree->currentItem());
    ASSERT_NE(above, nullptr);
    const int room = tree->viewport()->width();
    tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->value() +
                                          tree->visualItemRect(above).left() - (room - 25));
    ASSERT_EQ(tree->visualItemRect(above).left(), room - 25);
    // Later than a double click's interval after any click before it, so that it is a click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(above).topLeft() + QPoint(6, 6),
                      QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
    // The view scrolls to a clicked row once a double click can no longer come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->visualItemRect(above).left() < room - 25; }, 10000));
    EXPECT_EQ(tree->currentItem(), above);
    expectNameInView("clicked");
    // A folder made beside the path, sorted in before it, and the tree reads its folders again
    // (as it does after a change it is told of): the clicked row stays selected, open and in view.
    ASSERT_TRUE(QDir().mkdir(Dir + QStringLiteral("/A new folder")));
    tree->RefreshNodes();
    ASSERT_EQ(tree->findItems(QStringLiteral("A new folder"), Qt::MatchExactly | Qt::MatchRecursive).size(),
              1);
    EXPECT_EQ(tree->currentItem(), above);
    EXPECT_TRUE(above->isExpanded());
    expectNameInView("read again");
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Right);
    QTest::keyClick(tree, Qt::Key_Down);
    ASSERT_EQ(tree->currentItem()->text(0), QStringLiteral("Last one"));
    expectNameInView("one deeper by the keys");
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(tree, Qt::Key_Left);
    expectNameInView("back up by the keys");
}
