// The shell tree and list together, as the file-list dialog links them: folder changes seen
// from outside, keyboard and mouse selection, renaming, the trash, menus running while a
// change arrives, drives coming, right clicks and right-button drags, links, partners freed,
// custom draw and overlays.
#include "lang/string_ids.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"
#include "fake_mount_table.h"
#include "view_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes a single byte, so the file is never empty. QFile's WriteOnly truncates a file that is
// already there. An ASSERT failure here returns from this helper only, and the calling test goes
// on after it.
void MakeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A file made by its raw bytes.
void MakeRaw(const QByteArray& path, const QByteArray& data = "x")
{
    // The path reaches the system call as these exact bytes, with no QString in between, so names
    // that are not valid UTF-8 keep their bytes. O_TRUNC replaces an existing file. O_CLOEXEC
    // keeps the descriptor out of programs started later, such as the Send To launcher.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The path is streamed into the failure message, so a failed open names the file it could not
    // make.
    ASSERT_GE(fd, 0) << path.constData();
    // One write must take the whole buffer; a short write fails the assertion.
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}

// An unreadable or missing file gives an empty array, the same as an empty file. The tests always
// compare against non-empty contents, so a missing file still fails the comparison.
QByteArray ReadRaw(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    char buf[4096];
    // Reads until read returns 0 at the end of the file, or -1 on an error; after an error the
    // loop stops with what it has read so far.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        data.append(buf, n);
    ::close(fd);
    return data;
}

// lstat looks at the link itself, not its target, so a symbolic link counts as existing even when
// its target is gone.
bool ExistsRaw(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The list's item whose name has exactly these bytes.
QListWidgetItem* ItemNamed(TNSShellList* list, const QByteArray& name)
{
    // Matches the name bytes of each item's relative id list, not its caption, because two
    // different byte names can show the same caption. Items without shell data are skipped, the
    // first match wins, and nullptr means no item has these bytes.
    for (int i = 0; i < list->count(); ++i)
        if (TNSShListData* d = TNSCustomShellList::DataOf(list->item(i));
            d && ViewItem(d->RelativeIdList()).Name == name)
            return list->item(i);
    return nullptr;
}

// The selection is cleared first, so the item ends up as the only one selected. It is made current
// before it is selected, so key commands act on it. A null item fails the assertion and ends the
// helper.
void SelectOnly(TNSShellList* list, QListWidgetItem* item)
{
    ASSERT_NE(item, nullptr);
    list->clearSelection();
    list->setCurrentItem(item);
    item->setSelected(true);
}

// Captions in row order; the cast expects every item in the list to be a TShellListItem.
QStringList Captions(TNSShellList* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << static_cast<TShellListItem*>(list->item(i))->Caption();
    return names;
}

// What a view made of a drag that enters at a point, moves there and drops.
struct TreeListDrop {
    // entered and accepted are what the enter and move events reported; action is the drop action
    // the view set while it handled the drop.
    bool entered;
    bool accepted;
    Qt::DropAction action;
};

// A drag that enters a view at a point and is held there: whether the enter and the move were
// accepted.
std::pair<bool, bool> DragHeldAt(QWidget* viewport, QPoint at, const QMimeData* data, Qt::DropActions actions,
                                 Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                 Qt::MouseButtons buttons = Qt::LeftButton)
{
    // The enter and the move go to the same point, in the order Qt sends them. A view can accept
    // the enter and still refuse the move over a place that takes no drop, so both results are
    // reported.
    QDragEnterEvent enter(at, actions, data, buttons, modifiers);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent over(at, actions, data, buttons, modifiers);
    QApplication::sendEvent(viewport, &over);
    // isAccepted is read after sendEvent returns, so it holds what the view's handlers set.
    return {enter.isAccepted(), over.isAccepted()};
}

// Ends a held drag; the highlight test expects the drop colour to be gone after it.
void DragLeaves(QWidget* viewport)
{
    QDragLeaveEvent left;
    QApplication::sendEvent(viewport, &left);
}

TreeListDrop DragAndDropAt(QWidget* viewport, QPoint at, const QMimeData* data, Qt::DropActions actions,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                           Qt::MouseButtons buttons = Qt::LeftButton)
{
    // The drop lands on the same point that the enter and the move used.
    const auto [entered, accepted] = DragHeldAt(viewport, at, data, actions, modifiers, buttons);
    // The buttons are up when the drop comes.
    QDropEvent drop(QPointF(at), actions, data, Qt::NoButton, modifiers);
    QApplication::sendEvent(viewport, &drop);
    // The action the view chose, for example LinkAction when Ctrl and Shift are held, as the link
    // test expects.
    return {entered, accepted, drop.dropAction()};
}

// Another program's folders coming and going in dir, named to fall on both sides of the
// test's own, until Stop.
class TSiblingChurn {
public:
    // The thread starts in the initializer list. m_stop is declared before m_thread, so it is
    // already initialized when the thread first reads it; reordering the two members would break
    // that.
    explicit TSiblingChurn(const QString& dir)
        : m_thread([this, base = QFile::encodeName(dir)] {
              // Each pass makes all 40 folders or removes them, alternating. The stop flag is
              // checked only between passes, so Stop waits for up to one more pass of 40 calls.
              for (bool make = true; !m_stop; make = !make)
                  for (int i = 0; i < 40; ++i) {
                      // Odd i gives an "a" name and even i a "z" name, so the churning folders
                      // sort on both sides of the test's folders. For example, i = 3 gives base +
                      // "/a3" and i = 4 gives base + "/z4". Failures of mkdir and rmdir are
                      // ignored, because another pass may have left the folder as it is.
                      const QByteArray path = base + (i % 2 ? "/a" : "/z") + QByteArray::number(i);
                      if (make)
                          ::mkdir(path.constData(), 0755);
                      else
                          ::rmdir(path.constData());
                  }
          })
    {
    }
    // The destructor also stops the thread when a test ends early through a failed ASSERT; a
    // std::thread destroyed while still joinable calls std::terminate.
    ~TSiblingChurn() { Stop(); }
    // Folders that stay, among which the churning ones fall.
    static void MakeSteadyFolders(const QString& dir)
    {
        // Names are padded to two digits, stay00 to stay39; for example, i = 7 gives "stay07".
        for (int i = 0; i < 40; ++i)
            QDir().mkpath(dir + QStringLiteral("/stay%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    void Stop()
    {
        m_stop = true;
        // The joinable check makes a second call, such as the destructor's after an explicit Stop,
        // do nothing.
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Atomic because the test's thread writes it while the worker thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A tree and a list in one window, as the dialog places them, with HOME and the trash in a
// folder of the test's own.
class ShellTreeListTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder named after itself. HOME and XDG_DATA_HOME point into it
    // before the widgets are made, so the trash and the Send To folder the tests check are the
    // test's own.
    void SetUp() override
    {
        const QString name =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Root = testsupport::freshDir(name);
        Home = Root + QStringLiteral("/home");
        // The tests expect the trash at Home/.local/share/Trash, so the data folder is made up
        // front.
        QDir().mkpath(Home + QStringLiteral("/.local/share"));
        qputenv("HOME", QFile::encodeName(Home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Home + QStringLiteral("/.local/share")));
        Window = std::make_unique<QWidget>();
        Window->resize(600, 400);
        // The splitter is a child without a layout, so it does not follow the window's size and is
        // resized by hand.
        auto* splitter = new QSplitter(Window.get());
        splitter->resize(600, 400);
        Tree = new TNSShellTree(splitter);
        // Dynamic refresh lets outside changes reach the views, and show hidden lets the tree
        // reach a folder whose name starts with a dot, as one test needs.
        Tree->SetOptions(TreeOption(ptstoAutoFill) | TreeOption(ptstoVirtualFolders) |
                         TreeOption(ptstoDefaultKeyHandling) | TreeOption(ptstoDynamicRefresh) |
                         TreeOption(ptstoShowHidden));
        List = new TNSShellList(splitter);
        List->SetOptions(ListOption(ptsloAutoFill) | ListOption(ptsloNonFilesystemAncestors) |
                         ListOption(ptsloDefaultKeyHandling) | ListOption(ptsloDynamicRefresh) |
                         ListOption(ptsloShowHidden));
        // Most tests expect the list style; the tests that need a vertical scroll of rows switch
        // to vsReport themselves.
        List->SetViewStyle(vsList);
        // Extended selection allows Ctrl+A and the selections of several items that the delete,
        // paste and Send To tests use.
        List->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Links the two views: from here on, the tree's selection sets the list's folder, as the
        // first test checks.
        Tree->SetShellList(List);
        Window->show();
        // Lets the first fills that follow show run before the test body starts.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Deleting the window deletes the tree, the list and any splitter a test added. A test
        // that deleted the tree or the list itself has already set the pointer to null.
        Window.reset();
        // Each box shown during the test counts; a test that expects boxes raises ExpectedMessages
        // before it ends. The texts are joined with '|' into the failure message.
        EXPECT_EQ(Messages.texts.size(), ExpectedMessages) << Messages.texts.join(QLatin1Char('|')).toStdString();
    }
    void Select(const QString& path)
    {
        // The tree's selection moves the list, and processEvents lets the list's fill run before
        // the caller checks it.
        Tree->SetSelectedPathName(path);
        QApplication::processEvents();
    }
    // The list shows one of the namespace's own folders.
    void ShowSpecialFolder(TCSIDL csidl)
    {
        // The holder frees the id list when the function returns, after SetIdList has been called
        // with it.
        PItemIDList folder = nullptr;
        // ASSERT in a void helper returns from the helper only; the calling test goes on.
        ASSERT_EQ(ShellGetSpecialFolderIdList(csidl, folder), S_OK);
        TPidlHolder hold(folder);
        List->Folder.SetIdList(folder);
        QApplication::processEvents();
    }
    // A file made in the test's folder, as a drag of shell items carries it.
    std::unique_ptr<QMimeData> DraggedFile(const QString& name)
    {
        // The file is made in Root, outside the folders the drop tests show.
        MakeFile(Root + QStringLiteral("/") + name);
        PItemIDList item = nullptr;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function. The
        // item's id list comes from the full path, so no parent folder is passed to
        // MakeShellItemsData.
        EXPECT_EQ(ShellGetIdListFromPath(Root + QStringLiteral("/") + name, item), S_OK);
        TPidlHolder hold(item);
        return std::unique_ptr<QMimeData>(MakeShellItemsData(nullptr, {item}, false));
    }
    QTreeWidgetItem* NodeNamed(const QString& text)
    {
        // Only nodes already made are found, so tests expand a parent before they look for its
        // children. With several matches, the first in tree order is taken.
        const QList<QTreeWidgetItem*> found = Tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found[0];
    }

    QString Root, Home;
    // Every box is answered, so that none can stop a test; TearDown checks how many came.
    testsupport::MessageRecorder Messages;
    // Zero by default, so any box a test did not expect fails in TearDown.
    int ExpectedMessages = 0;
    std::unique_ptr<QWidget> Window;
    TNSShellTree* Tree = nullptr;
    TNSShellList* List = nullptr;
};

} // namespace

TEST_F(ShellTreeListTest, ListShowsTheTreesFolder)
{
    const QString dir = Home + QStringLiteral("/Music");
    QDir().mkpath(dir + QStringLiteral("/Albums"));
    // b.mp3 is made before a.mp3, so the order checked below comes from sorting and not from the
    // order of creation.
    MakeFile(dir + QStringLiteral("/b.mp3"));
    MakeFile(dir + QStringLiteral("/a.mp3"));
    Select(dir);
    EXPECT_EQ(Tree->GetSelectedPathName(), dir);
    EXPECT_EQ(List->Folder.PathName(), dir);
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("Albums"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    // The desktop's first items are the places.
    QTreeWidgetItem* root = Tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    // At least three children, so that child(2) below exists.
    ASSERT_GE(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Home"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Computer"));
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("Trash"));
    // A path that does not exist selects the first root node.
    Select(Root + QStringLiteral("/nothing/here"));
    EXPECT_EQ(Tree->currentItem(), root);
}

TEST_F(ShellTreeListTest, HiddenFolderNotYetFilledIsStillSelected)
{
    // Home is selected and filled before .secret exists, so the tree has no node for the hidden
    // folder when the deeper path is selected.
    Select(Home);
    QDir().mkpath(Home + QStringLiteral("/.secret/inner"));
    Select(Home + QStringLiteral("/.secret/inner"));
    EXPECT_EQ(Tree->GetSelectedPathName(), Home + QStringLiteral("/.secret/inner"));
}

TEST_F(ShellTreeListTest, FileCreatedOutsideAppearsAfterTheMergeDelay)
{
    const QString dir = Root + QStringLiteral("/watched");
    QDir().mkpath(dir);
    MakeFile(dir + QStringLiteral("/first.txt"));
    Select(dir);
    ASSERT_EQ(Captions(List), QStringList({QStringLiteral("first.txt")}));
    List->setFocus();
    QElapsedTimer t;
    t.start();
    MakeFile(dir + QStringLiteral("/second.txt"));
    MakeFile(dir + QStringLiteral("/third.txt"));
    // qWaitFor runs the event loop until the condition holds or 10 seconds pass, and returns false
    // on a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->count() == 3; }, 10000));
    // Both changes merge into one refresh that comes after the delay, new items at the end.
    EXPECT_GE(t.elapsed(), NSSH_CHANGE_NOTIFY_FASTDELAY - 50);
    // The refresh appends the new files after the first one rather than sorting them in.
    EXPECT_EQ(Captions(List).first(), QStringLiteral("first.txt"));
    // A removal from outside goes through the same path and must shrink the list.
    QFile::remove(dir + QStringLiteral("/first.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->count() == 2; }, 10000));
}

TEST_F(ShellTreeListTest, ARefreshTakesTheChangesThatWaitForTheirDelay)
{
    // As the refresh a big folder's fill ends with: it reads what a change waiting for its
    // delay would, and the change makes no second refresh.
    const QString dir = Root + QStringLiteral("/waiting");
    QDir().mkpath(dir);
    MakeFile(dir + QStringLiteral("/old.txt"));
    Select(dir);
    int refreshes = 0;
    // Set after Select, so the fill that Select caused is not counted; only the refresh below
    // should count.
    List->OnFillStart = [&](QObject*) { ++refreshes; };
    MakeFile(dir + QStringLiteral("/new.txt"));
    // Waits until the change notice has arrived and its timer is running, so RefreshItems competes
    // with a change that is already waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->ChangeTimer()->isActive(); }, 10000));
    List->RefreshItems();
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("old.txt"), QStringLiteral("new.txt")}));
    EXPECT_EQ(refreshes, 1);
    // The refresh stopped the waiting timer, so no second refresh follows it.
    EXPECT_FALSE(List->ChangeTimer()->isActive());
}

TEST_F(ShellTreeListTest, ArrowKeysNotifyTheListLaterAClickAtOnce)
{
    QDir().mkpath(Home + QStringLiteral("/A"));
    QDir().mkpath(Home + QStringLiteral("/B"));
    Select(Home + QStringLiteral("/A"));
    ASSERT_EQ(List->Folder.PathName(), Home + QStringLiteral("/A"));
    Tree->setFocus();
    QElapsedTimer t;
    t.start();
    // Down moves the tree's selection from A to the next sibling, B.
    QTest::keyClick(Tree, Qt::Key_Down);
    ASSERT_EQ(Tree->GetSelectedPathName(), Home + QStringLiteral("/B"));
    // Straight after the key the list still shows A; it follows only when the key delay has
    // passed.
    EXPECT_EQ(List->Folder.PathName(), Home + QStringLiteral("/A"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return List->Folder.PathName() == Home + QStringLiteral("/B"); }, 10000));
    // The move came no sooner than the key delay, allowing a 50 ms margin.
    EXPECT_GE(t.elapsed(), NSSH_TREE_KEY_UPDATE_DELAY - 50);

    QTreeWidgetItem* a = NodeNamed(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    const QPoint p = Tree->visualItemRect(a).center();
    // A click moves the list at once: it is checked with no events processed in between.
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(List->Folder.PathName(), Home + QStringLiteral("/A"));
    // The click leaves no key timer running that could later move the list again.
    EXPECT_FALSE(Tree->ChangeTimer()->isActive());
}

TEST_F(ShellTreeListTest, AFolderThatKeepsChangingIsStillRefreshed)
{
    // A download writing file after file: each change must not put the waiting refresh off again.
    const QString dir = Root + QStringLiteral("/busy");
    QDir().mkpath(dir);
    MakeFile(dir + QStringLiteral("/first.txt"));
    Select(dir);
    ASSERT_EQ(List->count(), 1);
    List->setFocus();
    bool refreshedMeanwhile = false;
    QElapsedTimer t;
    t.start();
    // Writes a file every quarter of the fast delay for at most six delays, and stops once a
    // refresh has shown more than the first file. If each change restarted the timer, the changes
    // would come four times per delay and the refresh would never be due, so the loop would end
    // with refreshedMeanwhile false.
    for (int i = 0; t.elapsed() < 6 * NSSH_CHANGE_NOTIFY_FASTDELAY && !refreshedMeanwhile; ++i) {
        MakeFile(dir + QStringLiteral("/part%1.txt").arg(i));
        QTest::qWait(NSSH_CHANGE_NOTIFY_FASTDELAY / 4);
        refreshedMeanwhile = List->count() > 1;
    }
    EXPECT_TRUE(refreshedMeanwhile);
}

TEST_F(ShellTreeListTest, AKeyMoveKeepsTheTreesWaitingRefresh)
{
    QDir().mkpath(Home + QStringLiteral("/A"));
    QDir().mkpath(Home + QStringLiteral("/B"));
    Select(Home + QStringLiteral("/A"));
    Tree->setFocus();
    // C appears while the tree's selection is on A; the wait makes sure the tree's refresh is
    // pending before the key comes.
    QDir().mkpath(Home + QStringLiteral("/C"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tree->ChangeTimer()->isActive(); }, 10000));
    // The key moves the selection while that refresh waits, and must not cancel it.
    QTest::keyClick(Tree, Qt::Key_Down);
    ASSERT_EQ(Tree->GetSelectedPathName(), Home + QStringLiteral("/B"));
    // Both come: the list follows the key, and the tree shows the new folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return NodeNamed(QStringLiteral("C")) != nullptr; }, 10000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return List->Folder.PathName() == Home + QStringLiteral("/B"); }, 10000));
}

TEST_F(ShellTreeListTest, RenameAndDeleteToTheTrash)
{
    const QString dir = Home + QStringLiteral("/Docs");
    QDir().mkpath(dir);
    MakeFile(dir + QStringLiteral("/old name.txt"));
    MakeFile(dir + QStringLiteral("/other.txt"));
    Select(dir);
    List->setFocus();
    // Row 0 is "old name.txt", which sorts before "other.txt".
    List->setCurrentRow(0);
    List->item(0)->setSelected(true);
    // F2 opens the inline editor, which the test finds as the list's QLineEdit child.
    QTest::keyClick(List, Qt::Key_F2);
    auto* editor = List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("new name.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // processEvents does not deliver deferred deletions, so this removes the closed editor;
    // without it, the next findChild could return the old editor instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/new name.txt")));
    // Row 0 is still the renamed file, as "new name.txt" sorts before "other.txt".
    EXPECT_EQ(static_cast<TShellListItem*>(List->item(0))->Caption(), QStringLiteral("new name.txt"));

    // Renaming onto a name in use fails, keeps the caption and lets the next change count.
    QTest::keyClick(List, Qt::Key_F2);
    editor = List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("other.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // One box, for the failed rename.
    EXPECT_EQ(Messages.texts.size(), 1);
    // Raised here so that TearDown's count agrees with the box just checked.
    ExpectedMessages = 1;
    EXPECT_EQ(static_cast<TShellListItem*>(List->item(0))->Caption(), QStringLiteral("new name.txt"));
    // A file made after the failed rename must appear; the failure must not have left the next
    // change notice ignored.
    MakeFile(dir + QStringLiteral("/third.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->count() == 3; }, 10000));

    // Selects every item but third.txt, which leaves the two older files.
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setSelected(static_cast<TShellListItem*>(List->item(i))->Caption() != QStringLiteral("third.txt"));
    // The recorder answers yes to the delete confirmation.
    Messages.answer = IDYES;
    QTest::keyClick(List, Qt::Key_Delete);
    QApplication::processEvents();
    // Two boxes by now: the failed rename and the delete confirmation.
    ExpectedMessages = 2;
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("third.txt")}));
    // The trash's files folder below XDG_DATA_HOME, as SetUp placed it.
    const QString trash = Home + QStringLiteral("/.local/share/Trash/files");
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/new name.txt")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/other.txt")));
}

TEST_F(ShellTreeListTest, SelectAllGivesEveryCaption)
{
    const QString dir = Root + QStringLiteral("/many");
    QDir().mkpath(dir);
    // Numbers are padded to three digits; for example, i = 7 gives "file007.txt".
    for (int i = 0; i < 300; ++i)
        MakeFile(dir + QStringLiteral("/file%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    Select(dir);
    List->setFocus();
    // Ctrl+A selects all 300 items, most of them outside the visible area.
    QTest::keyClick(List, Qt::Key_A, Qt::ControlModifier);
    int selected = 0;
    // Walks the selection through the list's own Selected and GetNextSelected, not through Qt's
    // selection model.
    for (QListWidgetItem* item = List->Selected(); item; item = List->GetNextSelected(item)) {
        // Items never painted still give their names.
        EXPECT_FALSE(static_cast<TShellListItem*>(item)->Caption().isEmpty());
        ++selected;
    }
    EXPECT_EQ(selected, 300);
}

TEST_F(ShellTreeListTest, ChangeDuringAMenuIsKeptForItsEnd)
{
    const QString dir = Root + QStringLiteral("/menu");
    QDir().mkpath(dir + QStringLiteral("/old"));
    Select(dir);
    // Expanding the folder gives it a child node, so the refresh after the menu must add "sub"
    // beside "old".
    Tree->currentItem()->setExpanded(true);
    ASSERT_NE(NodeNamed(QStringLiteral("old")), nullptr);
    // Both views start a menu or drag; changes that come while it runs are held for its end.
    List->BeginMenuOrDrag();
    Tree->BeginMenuOrDrag();
    MakeFile(dir + QStringLiteral("/during.txt"));
    QDir().mkpath(dir + QStringLiteral("/sub"));
    // Waits until both views hold a refresh, rather than waiting a fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->RefreshPending() && Tree->RefreshPending(); }, 10000));
    // While the menu runs, the list still shows only "old".
    EXPECT_EQ(List->count(), 1);
    // The held refresh runs inside EndMenuOrDrag: the counts below are checked with no events
    // processed.
    List->EndMenuOrDrag();
    Tree->EndMenuOrDrag();
    EXPECT_EQ(List->count(), 3);
    EXPECT_NE(NodeNamed(QStringLiteral("sub")), nullptr);
}

TEST_F(ShellTreeListTest, FolderChangedDuringAMenuIsFilledAtItsEnd)
{
    // The tree moves the list on while the list's menu runs (its folder was deleted, a key
    // rested): the menu's end shows the new folder, not the old one read again.
    const QString dir = Root + QStringLiteral("/moved");
    QDir().mkpath(dir + QStringLiteral("/from"));
    QDir().mkpath(dir + QStringLiteral("/to"));
    MakeFile(dir + QStringLiteral("/from/old.txt"));
    MakeFile(dir + QStringLiteral("/to/a.txt"));
    MakeFile(dir + QStringLiteral("/to/b.txt"));
    Select(dir + QStringLiteral("/from"));
    ASSERT_EQ(Captions(List), QStringList({QStringLiteral("old.txt")}));
    // The list's menu starts before the tree moves it.
    List->BeginMenuOrDrag();
    Select(dir + QStringLiteral("/to"));
    // The list keeps the old folder's items while its menu runs, and a refresh waits.
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("old.txt")}));
    EXPECT_TRUE(List->RefreshPending());
    List->EndMenuOrDrag();
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // And the folder it shows is the one watched.
    List->setFocus();
    // The new file appears only if the watch moved to the new folder with the fill at the menu's
    // end.
    MakeFile(dir + QStringLiteral("/to/c.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->count() == 3; }, 10000));

    // The same for the tree's own base folder.
    Tree->BeginMenuOrDrag();
    // The base folder changes while the tree's own menu runs; the change waits for the menu's end
    // like the list's.
    Tree->BaseFolder.SetPathName(dir);
    EXPECT_TRUE(Tree->RefreshPending());
    Tree->EndMenuOrDrag();
    // After the menu ends, the changed base folder is the tree's only top node.
    ASSERT_EQ(Tree->topLevelItemCount(), 1);
    EXPECT_EQ(Tree->topLevelItem(0)->text(0), QStringLiteral("moved"));
}

TEST_F(ShellTreeListTest, RefreshKeepsOpenFoldersWhileSiblingsComeAndGo)
{
    // Folders of other programs come and go beside an open one while the tree reads its
    // parent again: the open folder stays as it is, its contents shown.
    const QString dir = Root + QStringLiteral("/busy");
    QDir().mkpath(dir + QStringLiteral("/open/inner"));
    // Forty steady folders, among which the churning "a" and "z" folders sort.
    TSiblingChurn::MakeSteadyFolders(dir);
    Select(dir + QStringLiteral("/open"));
    Tree->currentItem()->setExpanded(true);
    ASSERT_NE(NodeNamed(QStringLiteral("inner")), nullptr);
    int lost = 0;
    TSiblingChurn churn(dir);
    // Up to 200 refreshes while the siblings churn, stopping at the first one that loses the open
    // folder.
    for (int i = 0; i < 200 && lost == 0; ++i) {
        Tree->RefreshNodes();
        const QTreeWidgetItem* inner = NodeNamed(QStringLiteral("inner"));
        // A refresh counts as a loss when "inner" is gone or its parent, the open folder, is
        // closed.
        lost += !inner || !inner->parent()->isExpanded();
    }
    churn.Stop();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(Tree->GetSelectedPathName(), dir + QStringLiteral("/open"));
}

TEST_F(ShellTreeListTest, TrashRefreshKeepsItemsWhileOthersComeAndGo)
{
    // The same in a folder of the namespace's own: an item still there keeps its place.
    const QString files = Home + QStringLiteral("/.local/share/Trash/files");
    TSiblingChurn::MakeSteadyFolders(files);
    QDir().mkpath(files + QStringLiteral("/keep"));
    ShowSpecialFolder(csidlBitBucket);
    // The pointer is kept, so a refresh that replaced the item with a new one is caught, not just
    // one that lost it.
    QListWidgetItem* keep = ItemNamed(List, "keep");
    ASSERT_NE(keep, nullptr);
    int moved = 0;
    TSiblingChurn churn(files);
    for (int i = 0; i < 200 && moved == 0; ++i) {
        List->RefreshItems();
        // A different pointer, including nullptr, counts as a move.
        moved += ItemNamed(List, "keep") != keep;
    }
    churn.Stop();
    EXPECT_EQ(moved, 0);
}

TEST_F(ShellTreeListTest, FailedNewFolderClearsTheIgnoreFlag)
{
    const QString dir = Root + QStringLiteral("/locked");
    QDir().mkpath(dir);
    Select(dir);
    // Where this system cannot lock a folder, the test is skipped instead of failing.
    testsupport::FolderLock lock(dir);
    if (!lock.Ok())
        GTEST_SKIP() << "no way to lock a folder here";
    // New folder fails in the locked folder.
    EXPECT_FALSE(Tree->CreateNewFolder());
    // After the failure the tree's flag must be clear, so the next real change notice is not
    // dropped.
    EXPECT_FALSE(Tree->IgnoreNextNotification());
    EXPECT_FALSE(List->CreateNewFolder(false));
    // Each scheme's warning and the last one, for each.
    EXPECT_EQ(Messages.texts.size(), 6);
    ExpectedMessages = 6;
}

TEST_F(ShellTreeListTest, AVirtualFolderGetsNoNewFolderAnywhere)
{
    // Computer has no place for a folder; the program's current folder gets none either.
    const QString current = Root + QStringLiteral("/current");
    QDir().mkpath(current);
    const QString before = QDir::currentPath();
    // The program's current folder is switched to an empty folder of the test's own, to see that
    // nothing is made there instead.
    ASSERT_TRUE(QDir::setCurrent(current));
    // The tree selects Computer by its CSIDL, and the list follows.
    Tree->SelectedFolder.SetCSIDL(csidlDrives);
    QApplication::processEvents();
    const bool tree = Tree->CreateNewFolder();
    const bool list = List->CreateNewFolder(false);
    // Restored before the assertions, so a failure below leaves the process's current folder as it
    // was.
    QDir::setCurrent(before);
    // Checks that the list really shows Computer, so the failures below come from a virtual
    // folder.
    ASSERT_EQ(ShellFindCSIDLFromIdList(List->Folder.IdList()), csidlDrives);
    EXPECT_FALSE(tree);
    EXPECT_FALSE(list);
    // Neither call made a folder in the current folder either.
    EXPECT_TRUE(QDir(current).isEmpty());
}

TEST_F(ShellTreeListTest, MountChangeRefillsComputer)
{
    TFakeMountTable table(Root);
    ShowSpecialFolder(csidlDrives);
    // Before the write the table gives Computer a single drive, "/".
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("/")}));
    table.Write(QByteArray(TFakeMountTable::RootLine) + "2 1 8:17 / /media/disc rw - iso9660 /dev/sr0 ro\n");
    // The list is refilled with the new mount once Relay returns, with no events processed in
    // between.
    table.Relay();
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("/"), QStringLiteral("/media/disc")}));
}

TEST_F(ShellTreeListTest, FilterListsMatchingFilesAndEveryFolder)
{
    const QString dir = Root + QStringLiteral("/filter");
    QDir().mkpath(dir + QStringLiteral("/Sub"));
    // "a.MP3" has an upper-case extension and "noext" has none, to check the filter's case and
    // names without a dot.
    for (const char* n : {"a.MP3", "b.wav", "c.txt", "noext"})
        MakeFile(dir + QLatin1Char('/') + QLatin1String(n));
    Select(dir);
    List->SetFileFilter(QStringLiteral("*.mp3;*.wav"));
    // The filter ignores case, so a.MP3 matches *.mp3. c.txt and noext are left out, while the
    // folder is listed although it matches no pattern.
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("Sub"), QStringLiteral("a.MP3"), QStringLiteral("b.wav")}));
    List->SetFileFilter(QStringLiteral("*.*"));
    // With *.*, all five are listed: noext matches although it has no dot.
    EXPECT_EQ(List->count(), 5);
}

TEST_F(ShellTreeListTest, ColumnClicksReverseAndChangeTheSort)
{
    Select(Root);
    // SortColumn is the column number plus one, its sign the direction. Column 0 sorts by default,
    // giving 1; a second click on column 0 gives -1; clicking it again gives 1; clicking column 1
    // gives 2.
    EXPECT_EQ(List->SortColumn(), 1);
    List->ColClick(0);
    EXPECT_EQ(List->SortColumn(), -1);
    List->ColClick(0);
    EXPECT_EQ(List->SortColumn(), 1);
    List->ColClick(1);
    EXPECT_EQ(List->SortColumn(), 2);
}

TEST_F(ShellTreeListTest, DropsCopyIntoTheFolderUnderTheMouse)
{
    // Drops and drags are off by default; the test turns them on for both views.
    Tree->SetOptions(Tree->Options() | TreeOption(ptstoOleDrop) | TreeOption(ptstoOleDrag));
    List->SetOptions(List->Options() | ListOption(ptsloOleDrop));
    const QString from = Root + QStringLiteral("/from"), to = Root + QStringLiteral("/to");
    QDir().mkpath(from);
    QDir().mkpath(to + QStringLiteral("/inner"));
    MakeFile(from + QStringLiteral("/song.mp3"));
    PItemIDList fromPidl = nullptr, item = nullptr;
    // The parent folder's id list, the folder object, and the item's id list relative to the
    // folder, which MakeShellItemsData takes together.
    ASSERT_EQ(ShellGetIdListFromPath(from, fromPidl), S_OK);
    TPidlHolder holdFrom(fromPidl);
    IShellFolder fromFolder;
    ASSERT_EQ(ShellGetFolderFromIdList(fromPidl, fromFolder), S_OK);
    ASSERT_EQ(fromFolder->ParseDisplayName(nullptr, QStringLiteral("song.mp3"), item), S_OK);
    TPidlHolder holdItem(item);
    std::unique_ptr<QMimeData> data(MakeShellItemsData(fromPidl, {item}, false));

    Select(to);
    Tree->currentItem()->setExpanded(true);
    QApplication::processEvents();
    QTreeWidgetItem* inner = NodeNamed(QStringLiteral("inner"));
    ASSERT_NE(inner, nullptr);
    // Only copying is offered, so a drop on the "inner" node copies into it.
    const TreeListDrop onTree =
        DragAndDropAt(Tree->viewport(), Tree->visualItemRect(inner).center(), data.get(), Qt::CopyAction);
    EXPECT_TRUE(onTree.entered);
    EXPECT_TRUE(onTree.accepted);
    EXPECT_TRUE(QFile::exists(to + QStringLiteral("/inner/song.mp3")));
    // The source file stays, as a copy should leave it.
    EXPECT_TRUE(QFile::exists(from + QStringLiteral("/song.mp3")));

    // The list takes a drop on its background into its own folder.
    ASSERT_EQ(List->Folder.PathName(), to);
    // Five pixels in from the bottom and right edges, expected to hit no item in this short list.
    const QPoint background(List->viewport()->width() - 5, List->viewport()->height() - 5);
    EXPECT_TRUE(DragAndDropAt(List->viewport(), background, data.get(), Qt::CopyAction).accepted);
    EXPECT_TRUE(QFile::exists(to + QStringLiteral("/song.mp3")));
    // The list shows the copied file at once, the folder sorted before it.
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("inner"), QStringLiteral("song.mp3")}));

    // The desktop node is never dragged: it has no parent folder to come from.
    EXPECT_EQ(Tree->GetDragDropAttributesForNode(Tree->topLevelItem(0)),
              Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    // Starting a drag on the desktop node must leave no held refresh behind, which would come if a
    // drag had begun.
    Tree->OleBeginDrag(Tree->topLevelItem(0));
    EXPECT_FALSE(Tree->RefreshPending());
}

// A drag held over a folder shows where the items would go: the folder's row in the drop
// colour, in the tree and in the list, until the drag leaves.
TEST_F(ShellTreeListTest, ADragOverAFolderShowsItInTheDropColour)
{
    Tree->SetOptions(Tree->Options() | TreeOption(ptstoOleDrop));
    List->SetOptions(List->Options() | ListOption(ptsloOleDrop));
    const QString to = Root + QStringLiteral("/to");
    QDir().mkpath(to + QStringLiteral("/inner"));
    // The file lies in Root, outside the folder the drag is held over.
    const std::unique_ptr<QMimeData> data = DraggedFile(QStringLiteral("song.mp3"));
    Select(to);
    Tree->currentItem()->setExpanded(true);
    QApplication::processEvents();
    QTreeWidgetItem* inner = NodeNamed(QStringLiteral("inner"));
    ASSERT_NE(inner, nullptr);
    // Scrolls the inner node into view, so the grab below contains its row.
    Tree->scrollToItem(inner);
    QApplication::processEvents();
    // The same colour is expected in the list's rows below.
    const QRgb drop = NSDropHighlightColor(Tree).rgb();
    // Much of the row's shown part in the drop colour.
    const auto shows = [&](QWidget* viewport, const QRect& row) {
        const QImage image = viewport->grab().toImage();
        const QRect in = row.intersected(image.rect());
        // The row must show at least 21 pixels across, so the count means something.
        EXPECT_GT(in.width(), 20);
        int n = 0;
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                n += image.pixel(x, y) == drop;
        return n > in.width();
    };
    const QRect node = Tree->visualItemRect(inner);
    // Before the drag the row is not in the drop colour, so a selection or hover colour cannot
    // pass the test.
    ASSERT_FALSE(shows(Tree->viewport(), node));
    EXPECT_TRUE(DragHeldAt(Tree->viewport(), node.center(), data.get(), Qt::CopyAction).second);
    EXPECT_TRUE(shows(Tree->viewport(), node));
    // The current node, the shown folder, is not coloured; only the folder under the drag is.
    EXPECT_FALSE(shows(Tree->viewport(), Tree->visualItemRect(Tree->currentItem())));
    DragLeaves(Tree->viewport());
    EXPECT_FALSE(shows(Tree->viewport(), node));

    QListWidgetItem* folder = ItemNamed(List, "inner");
    ASSERT_NE(folder, nullptr);
    const QRect row = List->visualItemRect(folder);
    ASSERT_FALSE(shows(List->viewport(), row));
    EXPECT_TRUE(DragHeldAt(List->viewport(), row.center(), data.get(), Qt::CopyAction).second);
    EXPECT_TRUE(shows(List->viewport(), row));
    DragLeaves(List->viewport());
    EXPECT_FALSE(shows(List->viewport(), row));
}

// A drag held near an edge scrolls a line towards it, at most every 100 ms and not before it
// stayed 100 ms; one that rests
// inside the 2 x 2 hover rectangle for longer than 400 ms asks to open what it rests on.
TEST(NSDropAutoscrollTest, ScrollsNearTheEdgesAndOpensAfterTheHoverTime)
{
    QScrollArea view;
    view.setWidget(new QWidget);
    // A 2000 by 2000 page in a 220 by 170 view, so that both bars can scroll both ways from 500.
    view.widget()->resize(2000, 2000);
    view.resize(220, 170);
    view.show();
    QApplication::processEvents();
    const QRect area = view.viewport()->rect();
    QScrollBar* h = view.horizontalScrollBar();
    QScrollBar* v = view.verticalScrollBar();
    // Both bars start at 500, so scrolling up and left is possible too.
    h->setValue(500);
    v->setValue(500);
    const QPoint middle = area.center();
    // dx and dy are the steps expected for each point. The rows place the bottom margin between 19
    // and 21 pixels and the side margins between 25 and 27.
    const struct {
        const char* where;
        QPoint point;
        int dx, dy;
    } edges[] = {
        {"middle", middle, 0, 0},
        {"19 px from the bottom", QPoint(middle.x(), area.bottom() - 19), 0, 1},
        {"21 px from the bottom", QPoint(middle.x(), area.bottom() - 21), 0, 0},
        {"19 px from the top", QPoint(middle.x(), area.top() + 19), 0, -1},
        {"25 px from the right", QPoint(area.right() - 25, middle.y()), 1, 0},
        {"27 px from the right", QPoint(area.right() - 27, middle.y()), 0, 0},
        {"25 px from the left", QPoint(area.left() + 25, middle.y()), -1, 0},
        {"top left corner", QPoint(area.left() + 1, area.top() + 1), -1, -1},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.where);
        // A fresh object for each row, so no wait carries over from the row before.
        TNSDropAutoscroll scroll;
        // Read anew for each row, since earlier rows have scrolled.
        const int x = h->value(), y = v->value();
        // The drag comes in: no scroll before it stayed 100 ms.
        scroll.Step(&view, e.point, 1000);
        scroll.Step(&view, e.point, 1099);
        EXPECT_EQ(h->value(), x);
        EXPECT_EQ(v->value(), y);
        scroll.Step(&view, e.point, 1100);
        // At 1100, exactly 100 ms after the start, each bar moves by dx or dy single steps; the
        // rows with no edge expect no change.
        EXPECT_EQ(h->value(), x + e.dx * h->singleStep());
        EXPECT_EQ(v->value(), y + e.dy * v->singleStep());
        // Not again within 100 ms, again after it.
        scroll.Step(&view, e.point, 1199);
        EXPECT_EQ(h->value(), x + e.dx * h->singleStep());
        EXPECT_EQ(v->value(), y + e.dy * v->singleStep());
        // 1200 is 100 ms after the scroll at 1100, so a second step comes.
        scroll.Step(&view, e.point, 1200);
        EXPECT_EQ(h->value(), x + 2 * e.dx * h->singleStep());
        EXPECT_EQ(v->value(), y + 2 * e.dy * v->singleStep());
    }

    TNSDropAutoscroll hover;
    // The first step starts the hover at the middle.
    EXPECT_FALSE(hover.Step(&view, middle, 0));
    // One pixel off in each direction stays in the rectangle, so the wait is not restarted; at 400
    // ms it is not yet longer than 400.
    EXPECT_FALSE(hover.Step(&view, middle + QPoint(1, -1), 400));
    // 401 ms after the start, so the hover opens.
    EXPECT_TRUE(hover.Step(&view, middle, 401));
    // It starts again: open once more only after another wait.
    EXPECT_FALSE(hover.Step(&view, middle, 800));
    EXPECT_TRUE(hover.Step(&view, middle + QPoint(-1, 1), 802));
    // Leaving the rectangle starts the hover at the new point.
    EXPECT_FALSE(hover.Step(&view, middle + QPoint(2, 0), 1000));
    EXPECT_FALSE(hover.Step(&view, middle + QPoint(2, 0), 1400));
    EXPECT_TRUE(hover.Step(&view, middle + QPoint(3, 0), 1401));
    // A new drag has no hover yet.
    hover.Restart();
    EXPECT_FALSE(hover.Step(&view, middle + QPoint(3, 0), 5000));
}

// A drag resting over the tree goes on scrolling it near an edge and opens the node it rests on,
// without the mouse moving; the list scrolls the same way.
TEST_F(ShellTreeListTest, ADragRestingOverTheViewsScrollsThemAndOpensTheNodeUnderIt)
{
    // No refresh comes from the folders made here to move the nodes under the resting mouse.
    Tree->SetOptions((Tree->Options() | TreeOption(ptstoOleDrop)) & ~TreeOption(ptstoDynamicRefresh));
    List->SetOptions((List->Options() | ListOption(ptsloOleDrop)) & ~ListOption(ptsloDynamicRefresh));
    const QString dir = Root + QStringLiteral("/many");
    // Sixty folders, f00 to f59, each with an inner folder, so the tree has more rows than fit,
    // and each node can be opened.
    for (int i = 0; i < 60; ++i)
        QDir().mkpath(dir + QStringLiteral("/f%1/inner").arg(i, 2, 10, QLatin1Char('0')));
    const std::unique_ptr<QMimeData> data = DraggedFile(QStringLiteral("song.mp3"));
    Select(dir);
    Tree->currentItem()->setExpanded(true);
    // The current node goes to the top, leaving room to scroll down.
    Tree->scrollToItem(Tree->currentItem(), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();

    const auto holdAt = [&](QWidget* viewport, QPoint at) {
        EXPECT_TRUE(DragHeldAt(viewport, at, data.get(), Qt::CopyAction).first);
    };
    const auto leave = DragLeaves;
    // 18 pixels above the bottom: within the tree's margin.
    QScrollBar* bar = Tree->verticalScrollBar();
    const int before = bar->value();
    // The drag is held once and the mouse never moves again, so only steps taken while it rests
    // can scroll the bar.
    holdAt(Tree->viewport(), QPoint(Tree->viewport()->width() / 2, Tree->viewport()->height() - 18));
    // At least three units more than before, within up to 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() >= before + 3; }, 20000)) << bar->value();
    leave(Tree->viewport());

    // f40 lies far from the top, so centring it scrolls the tree.
    QTreeWidgetItem* rest = NodeNamed(QStringLiteral("f40"));
    ASSERT_NE(rest, nullptr);
    Tree->scrollToItem(rest, QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    // Closed before the drag, so an expansion can only come from the hover.
    ASSERT_FALSE(rest->isExpanded());
    holdAt(Tree->viewport(), Tree->visualItemRect(rest).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rest->isExpanded(); }, 20000));
    leave(Tree->viewport());

    // Sets the selection back to the folder of sixty, so the list shows them.
    Select(dir);
    ASSERT_EQ(List->Folder.PathName(), dir);
    List->SetViewStyle(vsReport);
    QApplication::processEvents();
    QScrollBar* listBar = List->verticalScrollBar();
    // There must be room to scroll, or the wait below proves nothing.
    ASSERT_GT(listBar->maximum(), 0);
    listBar->setValue(0);
    holdAt(List->viewport(), QPoint(List->viewport()->width() / 2, List->viewport()->height() - 18));
    // At least three single steps down while the drag rests 18 pixels above the bottom.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listBar->value() >= 3 * listBar->singleStep(); }, 20000))
        << listBar->value();
    leave(List->viewport());
}

TEST_F(ShellTreeListTest, RenamingAFolderInTheTreeMovesTheList)
{
    QDir().mkpath(Home + QStringLiteral("/Before/inside"));
    Select(Home + QStringLiteral("/Before"));
    ASSERT_EQ(List->Folder.PathName(), Home + QStringLiteral("/Before"));
    Tree->setFocus();
    // F2 edits the tree's selected node, Before.
    QTest::keyClick(Tree, Qt::Key_F2);
    auto* editor = Tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("After"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The folder was renamed with its contents.
    EXPECT_TRUE(QFileInfo(Home + QStringLiteral("/After/inside")).isDir());
    EXPECT_EQ(Tree->GetSelectedPathName(), Home + QStringLiteral("/After"));
    // The list follows the renamed folder and shows its contents.
    EXPECT_EQ(List->Folder.PathName(), Home + QStringLiteral("/After"));
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("inside")}));
}

TEST_F(ShellTreeListTest, NamesThatAreNoUtf8ActOnExactlyTheItemSelected)
{
    const QByteArray dir = EncodeNativeName(Root) + "/bytes", other = EncodeNativeName(Root) + "/other",
                     third = EncodeNativeName(Root) + "/third";
    for (const QByteArray& d : {dir, other, third})
        ASSERT_EQ(::mkdir(d.constData(), 0755), 0);
    // The second name is what the first becomes when its bytes are read as UTF-8.
    const QByteArray a = "bad\xff\xfename.txt", b = "bad\xef\xbf\xbd\xef\xbf\xbdname.txt";
    // Two files whose names differ only in bytes, with different contents, so each check below can
    // tell which file was acted on.
    MakeRaw(dir + '/' + a, "A");
    MakeRaw(dir + '/' + b, "B");
    Select(DecodeNativeName(dir));
    ASSERT_EQ(List->count(), 2);
    // The two captions are equal, so only the name bytes tell the items apart; this is why
    // ItemNamed compares bytes.
    EXPECT_EQ(Captions(List)[0], Captions(List)[1]);
    // The item's path keeps the exact bytes of its name.
    EXPECT_EQ(EncodeNativeName(TNSCustomShellList::DataOf(ItemNamed(List, a))->PathName()), dir + '/' + a);
    List->setFocus();

    // Copy and paste.
    SelectOnly(List, ItemNamed(List, a));
    // Ctrl+C copies the selected item; the clipboard is the application's real one.
    QTest::keyClick(List, Qt::Key_C, Qt::ControlModifier);
    Select(DecodeNativeName(other));
    QTest::keyClick(List, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ReadRaw(other + '/' + a), "A");
    // The paste used a's bytes; no file with b's name was made.
    EXPECT_FALSE(ExistsRaw(other + '/' + b));

    // Del trashes the one selected.
    Select(DecodeNativeName(dir));
    Messages.answer = IDYES;
    SelectOnly(List, ItemNamed(List, a));
    QTest::keyClick(List, Qt::Key_Delete);
    // Only the selected file went; b is left with its own contents.
    EXPECT_FALSE(ExistsRaw(dir + '/' + a));
    EXPECT_EQ(ReadRaw(dir + '/' + b), "B");
    // The trash keeps the file under its byte name.
    EXPECT_EQ(ReadRaw(EncodeNativeName(Home) + "/.local/share/Trash/files/" + a), "A");

    // Cut and paste moves it.
    Select(DecodeNativeName(other));
    SelectOnly(List, ItemNamed(List, a));
    // Ctrl+X cuts, so the paste below moves the file.
    QTest::keyClick(List, Qt::Key_X, Qt::ControlModifier);
    Select(DecodeNativeName(third));
    QTest::keyClick(List, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ReadRaw(third + '/' + a), "A");
    EXPECT_FALSE(ExistsRaw(other + '/' + a));
    // The third folder now holds just the moved file.
    EXPECT_EQ(Captions(List).size(), 1);

    // Renaming renames it, and a name alone in its folder goes to the trash too.
    const QByteArray solo = "solo\xff.txt";
    MakeRaw(third + '/' + solo, "S");
    // FillItems reads the folder again at once, so solo is listed without waiting for a change
    // notice.
    List->FillItems();
    SelectOnly(List, ItemNamed(List, a));
    QTest::keyClick(List, Qt::Key_F2);
    auto* editor = List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The renamed file is the one that held a's contents.
    EXPECT_EQ(ReadRaw(third + "/renamed.txt"), "A");
    // Renaming did not touch the other byte name in the folder.
    EXPECT_EQ(ReadRaw(third + '/' + solo), "S");
    SelectOnly(List, ItemNamed(List, solo));
    QTest::keyClick(List, Qt::Key_Delete);
    EXPECT_FALSE(ExistsRaw(third + '/' + solo));
    // Two boxes, one for each Delete confirmation.
    EXPECT_EQ(Messages.texts.size(), 2);
    ExpectedMessages = 2;
}

TEST_F(ShellTreeListTest, DeleteAsksFirstAndMovesNothingOnNo)
{
    const QString dir = Home + QStringLiteral("/Work");
    QDir().mkpath(dir + QStringLiteral("/Sub"));
    MakeFile(dir + QStringLiteral("/one.txt"));
    MakeFile(dir + QStringLiteral("/two.txt"));
    Select(dir);
    List->setFocus();
    Messages.answer = IDNO;
    // Nothing selected: nothing happens and nothing is said.
    List->clearSelection();
    // With nothing selected, Delete shows no box.
    QTest::keyClick(List, Qt::Key_Delete);
    EXPECT_TRUE(Messages.texts.isEmpty());

    // value(0) gives null when no item matches, which SelectOnly's assertion then catches.
    SelectOnly(List, List->findItems(QStringLiteral("one.txt"), Qt::MatchExactly).value(0));
    // The recorder answers no: the box comes and nothing is moved.
    QTest::keyClick(List, Qt::Key_Delete);
    // Ctrl+A selects the three items, Sub and the two files, for a second question.
    QTest::keyClick(List, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(List, Qt::Key_Delete);
    // One item is named in the question; several are counted.
    EXPECT_EQ(Messages.texts, QStringList({QStringLiteral("Move \"one.txt\" to the Trash?"),
                                           QStringLiteral("Move these 3 items to the Trash?")}));
    EXPECT_EQ(List->count(), 3);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/one.txt")));

    // The tree's Del on its selected folder asks too.
    Tree->setFocus();
    // Still answered no, so the folder stays.
    QTest::keyClick(Tree, Qt::Key_Delete);
    EXPECT_EQ(Messages.texts.size(), 3);
    EXPECT_EQ(Messages.texts.last(), QStringLiteral("Move \"Work\" to the Trash?"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    Messages.answer = IDYES;
    // Now answered yes, so the folder goes to the trash.
    QTest::keyClick(Tree, Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(dir));
    // The folder went to the trash whole, with its subfolder.
    EXPECT_TRUE(QFileInfo(Home + QStringLiteral("/.local/share/Trash/files/Work/Sub")).isDir());
    // Four boxes: two from the list and two from the tree.
    ExpectedMessages = 4;
}

TEST_F(ShellTreeListTest, AFolderDeletedWhileShownMovesTheListToItsParent)
{
    const QString parent = Root + QStringLiteral("/parent"), gone = parent + QStringLiteral("/gone");
    QDir().mkpath(gone);
    MakeFile(parent + QStringLiteral("/stay.txt"));
    MakeFile(gone + QStringLiteral("/inside.txt"));
    Select(gone);
    ASSERT_EQ(Captions(List), QStringList({QStringLiteral("inside.txt")}));
    List->setFocus();
    // The folder shown is removed from outside the views.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return List->Folder.PathName() == parent && List->count() == 1; }, 10000));
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("stay.txt")}));
    EXPECT_EQ(Tree->GetSelectedPathName(), parent);
    // The parent is watched: what is made there appears.
    MakeFile(parent + QStringLiteral("/later.txt"));
    // A file made in the parent appears, so the watch followed the list to its new folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->count() == 2; }, 10000));
}

TEST_F(ShellTreeListTest, ANameWithALineBreakStaysOneLine)
{
    const QByteArray dir = EncodeNativeName(Root) + "/breaks";
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    // The name's bytes hold a line break, which a QString path could not pass so plainly.
    MakeRaw(dir + "/two\nlines.txt");
    Select(DecodeNativeName(dir));
    // The caption replaces the line break with the one character given, so it stays on one row.
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("two\u21B5lines.txt")}));
}

TEST_F(ShellTreeListTest, NewFolderOpensItsRenameBox)
{
    const QString dir = Home + QStringLiteral("/Projects");
    QDir().mkpath(dir);
    Select(dir);
    // true asks for the rename editor to open on the new folder.
    ASSERT_TRUE(List->CreateNewFolder(true));
    QApplication::processEvents();
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/New Folder")).isDir());
    auto* editor = List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The editor opens on the default name.
    EXPECT_EQ(editor->text(), QStringLiteral("New Folder"));
    editor->setText(QStringLiteral("Album"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/Album")).isDir());
    // The one folder was renamed; no second folder was left behind.
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("Album")}));

    // On the desktop too: the new folder is listed as soon as the call returns.
    QDir().mkpath(Home + QStringLiteral("/Desktop"));
    // The desktop maps to Home/Desktop, which is made first.
    ShowSpecialFolder(csidlDesktop);
    ASSERT_TRUE(List->CreateNewFolder(false));
    EXPECT_TRUE(QFileInfo(Home + QStringLiteral("/Desktop/New Folder")).isDir());
    // Checked right after the call returns, with no events processed, so the list added the folder
    // itself.
    EXPECT_TRUE(Captions(List).contains(QStringLiteral("New Folder")));
}

TEST_F(ShellTreeListTest, EnterAndDoubleClickOpen)
{
    const QString dir = Root + QStringLiteral("/open");
    QDir().mkpath(dir + QStringLiteral("/Sub"));
    MakeFile(dir + QStringLiteral("/file.txt"));
    Select(dir);
    int opened = 0;
    // Setting handled tells the list the file was opened, so nothing else opens it; the count
    // records each call.
    List->OnDblClickOpen = [&](QObject*, bool& handled) {
        handled = true;
        ++opened;
    };
    List->setFocus();
    SelectOnly(List, List->findItems(QStringLiteral("Sub"), Qt::MatchExactly).value(0));
    // Return on a folder enters it, and the tree's selection follows.
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_EQ(List->Folder.PathName(), dir + QStringLiteral("/Sub"));
    EXPECT_EQ(Tree->GetSelectedPathName(), dir + QStringLiteral("/Sub"));
    // Backspace goes back up to the parent.
    QTest::keyClick(List, Qt::Key_Backspace);
    ASSERT_EQ(List->Folder.PathName(), dir);

    // Enter on a file goes on to the form (a dialog's default button).
    SelectOnly(List, List->findItems(QStringLiteral("file.txt"), Qt::MatchExactly).value(0));
    // A raw event is sent so its accepted state can be read afterwards, which QTest::keyClick does
    // not give.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(List, &enter);
    // The list leaves the event unaccepted, so it goes on to the parent widget.
    EXPECT_FALSE(enter.isAccepted());
    // Return on a file does not call the open handler.
    EXPECT_EQ(opened, 0);
    // A double click opens a file by its handler, a folder by entering it.
    QListWidgetItem* file = List->findItems(QStringLiteral("file.txt"), Qt::MatchExactly).value(0);
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, List->visualItemRect(file).center());
    EXPECT_EQ(opened, 1);
    QListWidgetItem* sub = List->findItems(QStringLiteral("Sub"), Qt::MatchExactly).value(0);
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, List->visualItemRect(sub).center());
    EXPECT_EQ(List->Folder.PathName(), dir + QStringLiteral("/Sub"));
}

TEST_F(ShellTreeListTest, AMoveDropMovesTheFiles)
{
    List->SetOptions(List->Options() | ListOption(ptsloOleDrop));
    const QString from = Root + QStringLiteral("/from"), to = Root + QStringLiteral("/to");
    QDir().mkpath(from + QStringLiteral("/folder"));
    QDir().mkpath(to);
    MakeFile(from + QStringLiteral("/song.mp3"));
    MakeFile(from + QStringLiteral("/folder/inside.txt"));
    PItemIDList fromPidl = nullptr;
    ASSERT_EQ(ShellGetIdListFromPath(from, fromPidl), S_OK);
    TPidlHolder holdFrom(fromPidl);
    IShellFolder fromFolder;
    ASSERT_EQ(ShellGetFolderFromIdList(fromPidl, fromFolder), S_OK);
    PItemIDList song = nullptr, folder = nullptr;
    ASSERT_EQ(fromFolder->ParseDisplayName(nullptr, QStringLiteral("song.mp3"), song), S_OK);
    TPidlHolder holdSong(song);
    ASSERT_EQ(fromFolder->ParseDisplayName(nullptr, QStringLiteral("folder"), folder), S_OK);
    TPidlHolder holdFolder(folder);
    // A file and a folder with its contents, from the same parent, in one drag.
    std::unique_ptr<QMimeData> data(MakeShellItemsData(fromPidl, {song, folder}, false));

    Select(to);
    const QPoint background(List->viewport()->width() - 5, List->viewport()->height() - 5);
    // Only moving is offered, with Shift held.
    const TreeListDrop moved =
        DragAndDropAt(List->viewport(), background, data.get(), Qt::MoveAction, Qt::ShiftModifier);
    ASSERT_TRUE(moved.accepted);
    EXPECT_EQ(moved.action, Qt::MoveAction);
    EXPECT_TRUE(QFile::exists(to + QStringLiteral("/song.mp3")));
    EXPECT_TRUE(QFile::exists(to + QStringLiteral("/folder/inside.txt")));
    EXPECT_FALSE(QFile::exists(from + QStringLiteral("/song.mp3")));
    // The folder itself is gone from the source, not just emptied.
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral("/folder")));
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("folder"), QStringLiteral("song.mp3")}));
}

// A big folder is laid out without the view starting over: reading an item's caption or size
// tells the view of no change. Each item is as wide as the style makes an item of its caption
// and icon, a name with a line break too. Leaving the folder empties the list at once.
TEST_F(ShellTreeListTest, ABigFolderIsLaidOutAsTheStyleLaysItsItemsOut)
{
    const QByteArray dir = EncodeNativeName(Root) + "/many";
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    const int files = 2500; // more than the list fills at once
    for (int i = 0; i < files; ++i)
        MakeRaw(dir + "/" + QByteArray(1 + i % 40, char('a' + i % 26)) + QByteArray::number(i) +
                (i % 3 ? ".txt" : ".mp3"));
    // A name with a line break, among the items whose size is checked.
    MakeRaw(dir + "/two\nlines.txt");
    PItemIDList pidl = nullptr;
    ASSERT_EQ(ShellGetIdListFromPath(DecodeNativeName(dir), pidl), S_OK);
    TPidlHolder hold(pidl);
    List->Folder.SetIdList(pidl);
    // The fill may take many turns of the event loop; the test allows up to 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !List->Filling(); }, 60000));
    ASSERT_EQ(List->count(), files + 1);

    int changes = 0;
    const QMetaObject::Connection counted =
        QObject::connect(List->model(), &QAbstractItemModel::dataChanged, List, [&] { ++changes; });
    // A plain list with the same style and font; its items are each laid out by the style.
    TNSCustomListView plain;
    plain.SetViewStyle(vsList);
    plain.setFont(List->font());
    for (int i = 0; i < List->count(); ++i) {
        QListWidgetItem* item = List->item(i);
        const QModelIndex index = List->model()->index(i, 0);
        // The size hint is read for every item, so every item's reading counts for the signal
        // check, while only every 97th item and the last are compared.
        const QSize size = List->sizeHintForIndex(index);
        if (i % 97 != 0 && i != List->count() - 1)
            continue;
        // The same caption and icon in a list whose items are each laid out by the style.
        auto* same = new QListWidgetItem(item->icon(), item->text(), &plain);
        EXPECT_EQ(size, plain.sizeHintForIndex(plain.indexFromItem(same))) << item->text().toStdString();
    }
    EXPECT_EQ(changes, 0);
    QObject::disconnect(counted);

    PItemIDList root = nullptr;
    ASSERT_EQ(ShellGetIdListFromPath(Root, root), S_OK);
    TPidlHolder holdRoot(root);
    // Root holds only "home" and "many", so the list should show two items.
    List->Folder.SetIdList(root);
    // No fill is left running after the folder changes.
    EXPECT_FALSE(List->Filling());
    EXPECT_EQ(List->count(), 2);
}

TEST_F(ShellTreeListTest, ABigFolderFillsFromTheEventLoop)
{
    const QByteArray dir = EncodeNativeName(Root) + "/big";
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    const int files = 5000;
    // Made from the highest number down, so the order the names were made in does not match the
    // order checked below.
    for (int i = files; i > 0; --i)
        MakeRaw(dir + "/file " + QByteArray::number(i) + ".txt");
    int started = 0, completed = 0;
    List->OnFillStart = [&](QObject*) { ++started; };
    List->OnFillComplete = [&](QObject*) { ++completed; };
    PItemIDList pidl = nullptr;
    ASSERT_EQ(ShellGetIdListFromPath(DecodeNativeName(dir), pidl), S_OK);
    TPidlHolder hold(pidl);
    List->Folder.SetIdList(pidl);
    // The call comes back before the folder is listed; the event loop fills it.
    EXPECT_TRUE(List->Filling());
    EXPECT_LT(List->count(), files);
    // A refresh asked for meanwhile runs when the fill ends.
    MakeRaw(dir + "/zz added.txt");
    // A refresh asked for during the fill is held rather than started.
    List->RefreshItems();
    EXPECT_TRUE(List->RefreshPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !List->Filling(); }, 60000));
    ASSERT_EQ(List->count(), files + 1);
    EXPECT_FALSE(List->RefreshPending());
    // The fill and the refresh after it.
    EXPECT_EQ(started, 2);
    EXPECT_EQ(completed, 2);
    // In the natural order of the names.
    for (int i = 0; i < files; i += 997)
        EXPECT_EQ(static_cast<TShellListItem*>(List->item(i))->Caption(),
                  QStringLiteral("file %1.txt").arg(i + 1));

    // Escape stops a fill with what it shows; a new fill ends the one running.
    List->FillItems();
    ASSERT_TRUE(List->Filling());
    List->setFocus();
    // Escape stops the running fill.
    QTest::keyClick(List, Qt::Key_Escape);
    EXPECT_FALSE(List->Filling());
    EXPECT_LT(List->count(), files);
    // The stopped fill still fires its completion: three starts and three completions so far.
    EXPECT_EQ(completed, 3);
    List->FillItems();
    // The second call ends the first fill. Both start and complete, which brings each count from 3
    // to 5.
    List->FillItems();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !List->Filling(); }, 60000));
    EXPECT_EQ(List->count(), files + 1);
    EXPECT_EQ(started, 5);
    EXPECT_EQ(completed, 5);
}

TEST_F(ShellTreeListTest, ColumnClicksSortBySizeTypeAndDate)
{
    const QString dir = Root + QStringLiteral("/sorted");
    QDir().mkpath(dir + QStringLiteral("/zfolder"));
    const struct {
        const char* name;
        int size;
        qint64 age;
    } files[] = {{"b.wav", 3000, 100}, {"a.txt", 5000, 300}, {"c.mp3", 1000, 200}};
    for (const auto& f : files) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(f.name);
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(f.size, 'x'));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Dates in the past, ages apart by at least 100 seconds, so the date order is not left to
        // chance.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-f.age),
                                     QFileDevice::FileModificationTime));
    }
    Select(dir);
    const struct {
        int click;
        QStringList order;
    } steps[] = {
        {1, {"zfolder", "c.mp3", "b.wav", "a.txt"}}, {1, {"a.txt", "b.wav", "c.mp3", "zfolder"}},
        {2, {"zfolder", "c.mp3", "a.txt", "b.wav"}}, {3, {"zfolder", "a.txt", "c.mp3", "b.wav"}},
        {0, {"zfolder", "a.txt", "b.wav", "c.mp3"}},
    };
    for (const auto& step : steps) {
        List->ColClick(step.click);
        EXPECT_EQ(Captions(List), step.order) << step.click;
    }
}

namespace {

// The drag data of some items of a folder, as a shell view of another window would make it.
std::unique_ptr<QMimeData> ItemsOf(const QString& dir, const QStringList& names)
{
    // EXPECT rather than ASSERT, because the function returns a value.
    PItemIDList folderPidl = nullptr;
    EXPECT_EQ(ShellGetIdListFromPath(dir, folderPidl), S_OK);
    TPidlHolder holdFolder(folderPidl);
    IShellFolder folder;
    EXPECT_EQ(ShellGetFolderFromIdList(folderPidl, folder), S_OK);
    // The holders keep each item's id list alive until MakeShellItemsData has used it, and free
    // them on return.
    std::vector<TPidlHolder> held;
    std::vector<PCItemIDList> items;
    for (const QString& name : names) {
        PItemIDList item = nullptr;
        EXPECT_EQ(folder->ParseDisplayName(nullptr, name, item), S_OK) << name.toStdString();
        held.emplace_back(item);
        items.push_back(item);
    }
    return std::unique_ptr<QMimeData>(MakeShellItemsData(folderPidl, items, false));
}

QByteArray LinkTarget(const QString& path)
{
    // An empty array for anything that is not a link, so a copy in place of a link fails the
    // comparison.
    return QFileInfo(path).isSymLink() ? QFile::encodeName(QFileInfo(path).symLinkTarget()) : QByteArray();
}

// A tree and a list that tell which button their drags start with.
class TDragTree : public TNSShellTree {
public:
    using TNSShellTree::TNSShellTree;
    // The buttons of the drags started, in order.
    QList<Qt::MouseButton> Drags;
    // Records the button and then hands over to the base class, so the drag still runs as it
    // would.
    QDrag* CreateIDropSource(Qt::MouseButton button, QMimeData* dataObject) override
    {
        Drags << button;
        return TNSShellTree::CreateIDropSource(button, dataObject);
    }
};

class TDragList : public TNSShellList {
public:
    using TNSShellList::TNSShellList;
    QList<Qt::MouseButton> Drags;
    QDrag* CreateIDropSource(Qt::MouseButton button, QMimeData* dataObject) override
    {
        Drags << button;
        return TNSShellList::CreateIDropSource(button, dataObject);
    }
};

} // namespace

TEST_F(ShellTreeListTest, ANameThatIsNoUtf8IsEditedFromItsBytes)
{
    const QByteArray dir = EncodeNativeName(Root) + "/edit", name = "bad\xff\xfename.txt", folder = "dir\xfe";
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + '/' + folder).constData(), 0755), 0);
    MakeRaw(dir + '/' + name, "A");
    Select(DecodeNativeName(dir));
    List->setFocus();
    SelectOnly(List, ItemNamed(List, name));
    QTest::keyClick(List, Qt::Key_F2);
    auto* editor = List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The editor starts from the name's bytes: its text encodes back to them exactly, not to the
    // caption.
    EXPECT_EQ(EncodeNativeName(editor->text()), name);
    // End and then X appends to the original name.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("X"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ReadRaw(dir + '/' + name + 'X'), "A");
    // No file was made under the name built from the caption's characters.
    EXPECT_FALSE(ExistsRaw(dir + "/bad\xef\xbf\xbd\xef\xbf\xbdname.txtX"));
    QListWidgetItem* renamed = ItemNamed(List, name + 'X');
    ASSERT_NE(renamed, nullptr);
    // The caption shows the replaced characters followed by the appended X.
    EXPECT_EQ(static_cast<TShellListItem*>(renamed)->Caption(), QStringLiteral("bad\uFFFD\uFFFDname.txtX"));

    // The tree's nodes the same way.
    Tree->currentItem()->setExpanded(true);
    // The tree's node for the folder shows its caption the same way as the list.
    QTreeWidgetItem* node = NodeNamed(QStringLiteral("dir\uFFFD"));
    ASSERT_NE(node, nullptr);
    Tree->setCurrentItem(node);
    QApplication::processEvents();
    Tree->setFocus();
    QTest::keyClick(Tree, Qt::Key_F2);
    editor = Tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("Y"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(ExistsRaw(dir + '/' + folder + 'Y'));
    EXPECT_EQ(node->text(0), QStringLiteral("dir\uFFFDY"));
    // The list follows the renamed folder, with the exact bytes of its new name.
    EXPECT_EQ(EncodeNativeName(List->Folder.PathName()), dir + '/' + folder + 'Y');
}

TEST_F(ShellTreeListTest, FailuresNameTheirRealReason)
{
    const QString dir = Root + QStringLiteral("/why");
    QDir().mkpath(dir);
    MakeFile(dir + QStringLiteral("/name.txt"));
    Select(dir);
    List->setFocus();
    SelectOnly(List, List->item(0));
    QTest::keyClick(List, Qt::Key_F2);
    auto* editor = List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // A name holding a slash is refused with the invalid-name message, and the file keeps its
    // name.
    editor->setText(QStringLiteral("a/b.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Messages.texts.size(), 1);
    EXPECT_EQ(Messages.texts[0], NSResString(SInvalidItemName));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/name.txt")));

    // A device pasted from the clipboard is never read: it is named, and nothing is made.
    auto* data = new QMimeData;
    // A text/uri-list naming a device, each line ending in CR LF.
    data->setData(QStringLiteral("text/uri-list"), "file:///dev/null\r\n");
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(List, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Messages.texts.size(), 2);
    // The message is built from the copy failure text, with the reason and the path filled in.
    EXPECT_EQ(Messages.texts[1], FormatStrPos(NSResString(SCannotCopyItem), {NSResString(SSpecialFileRefused),
                                                                             QStringLiteral("/dev/null")}));
    EXPECT_FALSE(ExistsRaw(QFile::encodeName(dir) + "/null"));
    // Cleared so that later tests do not find this data on the clipboard.
    QApplication::clipboard()->clear();
    ExpectedMessages = 2;
}

TEST_F(ShellTreeListTest, AFreedPartnerUnlinksItself)
{
    const QString dir = Root + QStringLiteral("/partners");
    QDir().mkpath(dir + QStringLiteral("/sub/deeper"));
    MakeFile(dir + QStringLiteral("/sub/file.txt"));
    Select(dir + QStringLiteral("/sub"));
    // The tree goes first: the list goes on alone, moving by itself.
    delete Tree;
    // The member is set to null, so the fixture holds no pointer to the freed tree.
    Tree = nullptr;
    EXPECT_EQ(List->ShellTree(), nullptr);
    // With no tree, setting the list's folder works directly.
    List->Folder.SetPathName(dir);
    EXPECT_EQ(Captions(List), QStringList({QStringLiteral("sub")}));
    List->setFocus();
    SelectOnly(List, List->item(0));
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_EQ(List->Folder.PathName(), dir + QStringLiteral("/sub"));
    QTest::keyClick(List, Qt::Key_Backspace);
    EXPECT_EQ(List->Folder.PathName(), dir);
    // GoUp(1) climbs one level.
    List->GoUp(1);
    EXPECT_EQ(List->Folder.PathName(), Root);

    // A new tree, and the list goes first: the tree goes on alone.
    auto* tree = new TNSShellTree(Window.get());
    tree->SetShellList(List);
    EXPECT_EQ(List->ShellTree(), tree);
    delete List;
    List = nullptr;
    // The deleted list unlinked itself from the tree.
    EXPECT_EQ(tree->ShellList(), nullptr);
    QApplication::processEvents();
    tree->SetSelectedPathName(dir + QStringLiteral("/sub"));
    QApplication::processEvents();
    EXPECT_EQ(tree->GetSelectedPathName(), dir + QStringLiteral("/sub"));
    tree->GoUp(1);
    QApplication::processEvents();
    EXPECT_EQ(tree->GetSelectedPathName(), dir);
}

TEST_F(ShellTreeListTest, ARightClickShowsTheNodesMenuAndLeavesTheSelection)
{
    const QString dir = Root + QStringLiteral("/right");
    QDir().mkpath(dir + QStringLiteral("/one"));
    QDir().mkpath(dir + QStringLiteral("/two"));
    MakeFile(dir + QStringLiteral("/one/in one.txt"));
    // A tree of this folder alone, with room below its nodes.
    Tree->BaseFolder.SetPathName(dir);
    Select(dir + QStringLiteral("/one"));
    QTreeWidgetItem* one = Tree->currentItem();
    QTreeWidgetItem* two = NodeNamed(QStringLiteral("two"));
    ASSERT_NE(two, nullptr);
    QTreeWidgetItem* menuNode = nullptr;
    int nodeMenus = 0;
    // The handler records the node but leaves the menu as it is, so the background menu below is
    // what appears.
    Tree->OnNodeContextMenu = [&](QObject*, QTreeWidgetItem* node, QPoint&, QMenu*&) {
        menuNode = node;
        ++nodeMenus;
    };
    QMenu background;
    background.addAction(QStringLiteral("Background"));
    Tree->PopupMenu = &background;
    MenuAnswerer answer;
    // A right click on "two" calls the handler with that node and shows the background menu.
    RightClick(Tree->viewport(), Tree->visualItemRect(two).center());
    EXPECT_EQ(menuNode, two);
    EXPECT_EQ(answer.Texts, QStringList({QStringLiteral("Background")}));
    // The click does not move the selection, and the list stays on "one".
    EXPECT_EQ(Tree->currentItem(), one);
    QApplication::processEvents();
    EXPECT_EQ(List->Folder.PathName(), dir + QStringLiteral("/one"));

    // Blank space: the background menu alone.
    const QPoint blank(5, Tree->viewport()->height() - 3);
    // The point must hit no node.
    ASSERT_EQ(Tree->itemAt(blank), nullptr);
    const int shown = answer.Shown;
    RightClick(Tree->viewport(), blank);
    QApplication::processEvents();
    EXPECT_EQ(answer.Shown, shown + 1);
    // The handler was not called for the blank click.
    EXPECT_EQ(nodeMenus, 1);
    // Cleared, since the background menu is a local, and the shell menu is tested next.
    Tree->PopupMenu = nullptr;

    // The shell menu of the node, with rename unless the tree is read-only.
    Tree->OnNodeContextMenu = nullptr;
    Tree->SetOptions(Tree->Options() | TreeOption(ptstoContextMenus));
    RightClick(Tree->viewport(), Tree->visualItemRect(two).center());
    EXPECT_TRUE(answer.Texts.contains(NSResString(SRenameMenu)));
    EXPECT_TRUE(answer.Texts.contains(NSResString(SCreateLinkMenu)));
    EXPECT_EQ(Tree->currentItem(), one);
    // Read-only still gives a menu, but without Rename.
    Tree->ReadOnly = true;
    RightClick(Tree->viewport(), Tree->visualItemRect(two).center());
    EXPECT_FALSE(answer.Texts.isEmpty());
    EXPECT_FALSE(answer.Texts.contains(NSResString(SRenameMenu)));
    // With RightClickSelect the click selects too.
    Tree->ReadOnly = false;
    Tree->RightClickSelect = true;
    RightClick(Tree->viewport(), Tree->visualItemRect(two).center());
    // The click moved the selection to "two".
    EXPECT_EQ(Tree->currentItem(), two);
}

namespace {

// The user's Send To folder ("SendTo" in the program's folder of the user's data) with a link to
// a folder and a launcher whose program writes the paths it is given, one a line, to a file;
// beside them what is no entry: a hidden launcher, a folder, a plain file, a launcher without a
// command.
struct TSendToFolder {
    QString folder, backup, recorded;
    explicit TSendToFolder(const QString& root)
    {
        folder = QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/korvane/SendTo");
        backup = root + QStringLiteral("/backup");
        recorded = root + QStringLiteral("/recorded.txt");
        QDir().mkpath(folder + QStringLiteral("/A folder"));
        QDir().mkpath(backup);
        // Backup is a symbolic link to a folder outside Send To.
        EXPECT_TRUE(QFile::link(backup, folder + QStringLiteral("/Backup")));
        const QString script = root + QStringLiteral("/record.sh");
        // The script writes to a .part file and then renames it, so when the recorded file exists,
        // it is complete.
        Write(script,
              QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.part\"\n"
                             "mv \"%1.part\" \"%1\"\n")
                  .arg(recorded));
        // Only the owner may run the script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto launcher = [&](const QString& exec) {
            return QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1\n").arg(exec);
        };
        // %F hands the chosen files to the program as separate arguments.
        Write(folder + QStringLiteral("/Recorder.desktop"),
              launcher(QStringLiteral("\"%1\" %F").arg(script)));
        // A hidden launcher, a launcher without Exec, a plain file and a folder: none of them
        // should appear in the submenu.
        Write(folder + QStringLiteral("/.Hidden.desktop"), launcher(QStringLiteral("\"%1\" %F").arg(script)));
        Write(folder + QStringLiteral("/Broken.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\n"));
        Write(folder + QStringLiteral("/notes.txt"), QStringLiteral("notes"));
    }
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // The paths the launcher's program was given, once it has written them.
    QStringList Recorded() const
    {
        // Waits up to 20 seconds and returns an empty list when the file never comes.
        if (!QTest::qWaitFor([&] { return QFile::exists(recorded); }, 20000))
            return {};
        QFile f(recorded);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // One path per line; SkipEmptyParts drops the empty part after the last newline.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

// The shell menu's Send To lists what the user's Send To folder holds that takes a drop (a link
// to a folder, a launcher), by name; the items chosen are copied into the linked folder, or handed
// to the launcher's program, and the originals stay.
TEST_F(ShellTreeListTest, SendToCopiesIntoALinkedFolderOrHandsTheItemsToALauncher)
{
    const TSendToFolder sendTo(Root);
    const QString dir = Root + QStringLiteral("/items");
    QDir().mkpath(dir + QStringLiteral("/album"));
    MakeFile(dir + QStringLiteral("/a.txt"));
    MakeFile(dir + QStringLiteral("/b.txt"));
    List->SetOptions(List->Options() | ListOption(ptsloContextMenus));
    Select(dir);
    List->setFocus();
    List->clearSelection();
    for (const char* name : {"a.txt", "b.txt"})
        List->findItems(QString::fromLatin1(name), Qt::MatchExactly).value(0)->setSelected(true);
    MenuAnswerer answer;
    // Chooses the Send To submenu and then Backup in it.
    answer.Choose(QStringList{NSResString(SSendToMenu), QStringLiteral("Backup")});
    List->ProcessMenuForAllSelected(QPoint(5, 5));
    // The submenu shows the link by its name and the launcher by its Name entry; the hidden,
    // broken, plain and folder items are left out.
    EXPECT_EQ(answer.Texts, QStringList({QStringLiteral("Backup"), QStringLiteral("Recorder")}));
    // The list of entries keeps the entries' file names.
    EXPECT_EQ(List->SendToList().Names(),
              QStringList({QStringLiteral("Backup"), QStringLiteral("Recorder.desktop")}));
    // Both selected files were copied into the linked folder, and the originals stay.
    EXPECT_EQ(QDir(sendTo.backup).entryList(QDir::Files),
              QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/a.txt")));

    answer.Choose(QStringList{NSResString(SSendToMenu), QStringLiteral("Recorder")});
    List->ProcessMenuForAllSelected(QPoint(5, 5));
    // The program got each selected path, in the order of the selection.
    EXPECT_EQ(sendTo.Recorded(),
              QStringList({dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/b.txt")}));

    // The tree sends its node's folder, whole.
    Tree->SetOptions(Tree->Options() | TreeOption(ptstoContextMenus));
    Select(dir + QStringLiteral("/album"));
    // Entry 0 is Backup, the first name in the list above.
    Tree->ProcessSendTo(Tree->currentItem(), 0);
    EXPECT_TRUE(QFileInfo(sendTo.backup + QStringLiteral("/album")).isDir());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/album")).isDir());
}

// Without a Send To folder of the user's the submenu offers nothing.
TEST_F(ShellTreeListTest, WithoutASendToFolderTheSubmenuIsOff)
{
    const QString dir = Root + QStringLiteral("/nothing");
    QDir().mkpath(dir);
    MakeFile(dir + QStringLiteral("/a.txt"));
    Select(dir);
    SelectOnly(List, List->findItems(QStringLiteral("a.txt"), Qt::MatchExactly).value(0));
    MenuAnswerer answer;
    answer.Choose(NSResString(SSendToMenu));
    // Opens the menu for the current item and chooses Send To.
    List->ProcessMenu(List->currentItem(), QPoint(5, 5));
    EXPECT_TRUE(answer.Texts.contains(NSResString(SSendToMenu)));
    // Only the main menu was shown; the empty submenu did not open.
    EXPECT_EQ(answer.Shown, 1) << "the submenu did not open";
    EXPECT_TRUE(List->SendToList().Names().isEmpty());
}

// A folder on a network mount (as the mount table has it) is a network share: a command on its
// items refreshes the list, as no change notice comes from there.
TEST_F(ShellTreeListTest, ANetworkShareIsRefreshedAfterACommand)
{
    const QString share = Root + QStringLiteral("/share"), local = Root + QStringLiteral("/local");
    QDir().mkpath(share);
    QDir().mkpath(local);
    MakeFile(share + QStringLiteral("/a.txt"));
    TFakeMountTable table(Root);
    // Marks the share folder as an NFS mount.
    table.Write(QByteArray(TFakeMountTable::RootLine) + "2 1 0:50 / " + QFile::encodeName(share) +
                " rw - nfs4 server:/export rw\n");
    // A path inside the mount counts too; an empty path does not.
    EXPECT_TRUE(IsFolderNetworkShare(QFile::encodeName(share)));
    EXPECT_TRUE(IsFolderNetworkShare(QFile::encodeName(share + QStringLiteral("/a.txt"))));
    EXPECT_FALSE(IsFolderNetworkShare(QFile::encodeName(local)));
    EXPECT_FALSE(IsFolderNetworkShare(QByteArray()));
    // Without dynamic refresh, only the refresh after the command can show the new item.
    List->SetOptions(List->Options() & ~ListOption(ptsloDynamicRefresh));
    Select(local);
    EXPECT_FALSE(List->IsFolderNetworkShare());
    Select(share);
    EXPECT_TRUE(List->IsFolderNetworkShare());
    SelectOnly(List, List->findItems(QStringLiteral("a.txt"), Qt::MatchExactly).value(0));
    // The link command makes a link beside the file; the list must show it without a change
    // notice.
    List->DoCommandForAllSelected(QStringLiteral("link"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Captions(List).size() == 2; }, 10000));
    // QDir::System also counts a link whose target is missing.
    EXPECT_EQ(QDir(share).entryList(QDir::Files | QDir::System).size(), 2);
}

TEST_F(ShellTreeListTest, ReadOnlyStopsRenamingAndOnEditedMayChangeTheName)
{
    const QString dir = Home + QStringLiteral("/ro");
    QDir().mkpath(dir + QStringLiteral("/folder"));
    MakeFile(dir + QStringLiteral("/file.txt"));
    Select(dir);
    List->ReadOnly = true;
    List->setFocus();
    SelectOnly(List, List->findItems(QStringLiteral("file.txt"), Qt::MatchExactly).value(0));
    QTest::keyClick(List, Qt::Key_F2);
    // In read-only mode F2 opens no editor.
    EXPECT_EQ(List->findChild<QLineEdit*>(), nullptr);
    MenuAnswerer answer;
    List->ProcessMenu(List->currentItem(), QPoint(5, 5));
    // The menu still offers Copy, but not Rename.
    EXPECT_TRUE(answer.Texts.contains(NSResString(SEditCopyMenu)));
    EXPECT_FALSE(answer.Texts.contains(NSResString(SRenameMenu)));
    Tree->ReadOnly = true;
    Tree->setFocus();
    QTest::keyClick(Tree, Qt::Key_F2);
    EXPECT_EQ(Tree->findChild<QLineEdit*>(), nullptr);

    List->ReadOnly = false;
    // The handler changes the name before the rename is made, here to upper case.
    List->OnEdited = [](QObject*, QListWidgetItem*, QString& text) { text = text.toUpper(); };
    // The menu's Rename starts the edit.
    answer.Choose(NSResString(SRenameMenu));
    List->ProcessMenu(List->currentItem(), QPoint(5, 5));
    auto* editor = List->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The file on disk took the changed name, not the typed one.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/RENAMED.TXT")));
    EXPECT_TRUE(Captions(List).contains(QStringLiteral("RENAMED.TXT")));
}

TEST_F(ShellTreeListTest, TreeCustomDrawGetsEachNodesData)
{
    const QString dir = Root + QStringLiteral("/drawn");
    QDir().mkpath(dir + QStringLiteral("/a"));
    Tree->BaseFolder.SetPathName(dir);
    Select(dir + QStringLiteral("/a"));
    struct Call {
        TNSCustomDrawStage stage;
        QTreeWidgetItem* node;
        // The node and the data the handler was given, for the checks below.
        TNSShTreeData* data;
    };
    QList<Call> ex, plain;
    Tree->OnCustomDrawShEx = [&](QObject*, TNSCustomDraw* cd, QTreeWidgetItem* node, TNSShTreeData* data) {
        ex << Call{cd->DrawStage(), node, data};
        // The stages after painting, asked for.
        if (cd->RawDrawStage() & 1)
            cd->SetResult(CDRF_NOTIFYPOSTPAINT);
    };
    Tree->OnCustomDrawSh = [&](QObject*, TNSCustomDraw* cd, QTreeWidgetItem* node, TNSShTreeData* data) {
        plain << Call{cd->DrawStage(), node, data};
        if (node == Tree->currentItem())
            cd->Font().Color = clRed;
    };
    // Grabbing paints the viewport at once, so both handlers run during this call.
    const QImage image = Tree->viewport()->grab().toImage();
    ASSERT_FALSE(plain.isEmpty());
    for (const Call& c : plain) {
        EXPECT_EQ(c.stage, ptcdsItemPrePaint);
        // The shell data each handler got is the data of its node.
        EXPECT_EQ(c.data, TNSCustomShellTree::GetDataFromNode(c.node));
    }
    auto stages = [&](TNSCustomDrawStage stage) {
        return std::count_if(ex.begin(), ex.end(), [&](const Call& c) { return c.stage == stage; });
    };
    // One pre-paint and one post-paint for the whole view, and one item post-paint for each item
    // pre-paint.
    EXPECT_EQ(stages(ptcdsPrePaint), 1);
    EXPECT_EQ(stages(ptcdsPostPaint), 1);
    EXPECT_EQ(stages(ptcdsItemPrePaint), plain.size());
    EXPECT_EQ(stages(ptcdsItemPostPaint), plain.size());
    // The colour set for the selected node reaches its text (smoothed at its edges).
    const QRect row = Tree->visualItemRect(Tree->currentItem());
    bool red = false;
    // A pixel counts as red when red exceeds green by 100 and blue by 50. For example, (200, 60,
    // 40) counts, but (200, 150, 40) does not.
    for (int x = row.left(); x <= row.right() && !red; ++x)
        for (int y = row.top(); y <= row.bottom() && !red; ++y)
            red = image.pixelColor(x, y).red() > image.pixelColor(x, y).green() + 100 &&
                  image.pixelColor(x, y).red() > image.pixelColor(x, y).blue() + 50;
    EXPECT_TRUE(red);
}

TEST_F(ShellTreeListTest, LinksShowTheirOverlayAndTheSelectedNodeAnOpenFolder)
{
    const QString dir = Root + QStringLiteral("/marks");
    QDir().mkpath(dir + QStringLiteral("/real"));
    // "linked" is a symbolic link to "real".
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/real"), dir + QStringLiteral("/linked")));
    Select(dir);
    Tree->currentItem()->setExpanded(true);
    QApplication::processEvents();
    QTreeWidgetItem* real = NodeNamed(QStringLiteral("real"));
    QTreeWidgetItem* linked = NodeNamed(QStringLiteral("linked"));
    ASSERT_NE(real, nullptr);
    ASSERT_NE(linked, nullptr);
    // Overlay 1 marks the link; the real folder has no overlay.
    EXPECT_EQ(linked->data(0, TNSOverlayRole).toInt(), 1);
    EXPECT_FALSE(real->data(0, TNSOverlayRole).isValid());
    // The overlay is drawn over the link's icon: the two icons, alike otherwise, differ.
    const QImage image = Tree->viewport()->grab().toImage();
    const int height = Tree->visualItemRect(real).height();
    auto iconArea = [&](QTreeWidgetItem* node) {
        const QRect r = Tree->visualItemRect(node);
        // A square of the row's height at the row's left, 4 pixels wider to take in the whole
        // icon.
        return image.copy(QRect(r.left(), r.top(), height + 4, height));
    };
    EXPECT_NE(iconArea(real), iconArea(linked));
    // A selected folder shows as open.
    auto* node = static_cast<TShellTreeNode*>(real);
    // The results are dropped; the calls are made for the indices they leave in ImageIndex and
    // SelectedIndex.
    node->data(0, Qt::DecorationRole);
    node->data(0, TNSSelectedIconRole);
    EXPECT_EQ(node->ImageIndex, ShellGetIconIndex(node->Data->AbsPidl(), SHGFI_SMALLICON));
    EXPECT_EQ(node->SelectedIndex,
              ShellGetIconIndex(node->Data->AbsPidl(), SHGFI_SMALLICON | SHGFI_OPENICON));
    // The open icon differs from the closed one.
    EXPECT_NE(node->ImageIndex, node->SelectedIndex);
}

TEST_F(ShellTreeListTest, ListItemsShowTheLinksAndTheSharesOverlay)
{
    const QString dir = Root + QStringLiteral("/overlays");
    QDir().mkpath(dir + QStringLiteral("/real"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/real"), dir + QStringLiteral("/linked")));
    // /proc, on a device of its own as every mount point is, stands for a network mount.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), dir + QStringLiteral("/net")));
    TFakeMountTable table(Root);
    // Marks /proc as an NFS mount.
    table.Write(QByteArray(TFakeMountTable::RootLine) + "2 1 0:5 / /proc rw - nfs server:/export rw\n");
    Select(dir);
    QListWidgetItem* real = ItemNamed(List, "real");
    QListWidgetItem* linked = ItemNamed(List, "linked");
    QListWidgetItem* net = ItemNamed(List, "net");
    ASSERT_NE(real, nullptr);
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(net, nullptr);
    EXPECT_FALSE(real->data(TNSOverlayRole).isValid());
    EXPECT_EQ(linked->data(TNSOverlayRole).toInt(), 1);
    // A share's overlay goes before a link's.
    EXPECT_EQ(net->data(TNSOverlayRole).toInt(), 0);
    // The overlays are drawn over the icons: three folder icons, alike otherwise, differ.
    const QImage image = List->viewport()->grab().toImage();
    auto iconArea = [&](QListWidgetItem* item) {
        const QRect r = List->visualItemRect(item);
        // A square of the row's height at the item's left, where its icon is drawn.
        return image.copy(QRect(r.left(), r.top(), r.height(), r.height()));
    };
    EXPECT_NE(iconArea(real), iconArea(linked));
    EXPECT_NE(iconArea(real), iconArea(net));
    EXPECT_NE(iconArea(linked), iconArea(net));
    // The same mount as a drive of Computer.
    ShowSpecialFolder(csidlDrives);
    QListWidgetItem* root = ItemNamed(List, "/");
    QListWidgetItem* proc = ItemNamed(List, "/proc");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(proc, nullptr);
    // The root drive gets no overlay; the /proc drive gets the share's.
    EXPECT_FALSE(root->data(TNSOverlayRole).isValid());
    EXPECT_EQ(proc->data(TNSOverlayRole).toInt(), 0);
    // Not in the table, the same link is a link only.
    table.Write(TFakeMountTable::RootLine);
    Select(dir);
    net = ItemNamed(List, "net");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->data(TNSOverlayRole).toInt(), 1);
}

TEST_F(ShellTreeListTest, GetImageIndexChoosesAnItemsIcon)
{
    const QString dir = Root + QStringLiteral("/images");
    QDir().mkpath(dir + QStringLiteral("/folder"));
    MakeFile(dir + QStringLiteral("/note.txt"));
    Select(dir);
    auto* folder = static_cast<TShellListItem*>(ItemNamed(List, "folder"));
    auto* note = static_cast<TShellListItem*>(ItemNamed(List, "note.txt"));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(note, nullptr);
    const int folderIcon = ShellGetIconIndex(folder->Data->AbsoluteIdList(), SHGFI_SMALLICON);
    const int noteIcon = ShellGetIconIndex(note->Data->AbsoluteIdList(), SHGFI_SMALLICON);
    // The two items' own icons must differ for the swap below to show.
    ASSERT_NE(folderIcon, noteIcon);
    // The item whose own icon comes first takes the other's, whose index is at least 1.
    TShellListItem* changed = folderIcon < noteIcon ? folder : note;
    TShellListItem* other = changed == folder ? note : folder;
    const int otherIcon = std::max(folderIcon, noteIcon);
    auto iconImage = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage otherImage = iconImage(TSystemImageList::Instance().Icon(otherIcon));
    const QImage ownImage = iconImage(TSystemImageList::Instance().Icon(std::min(folderIcon, noteIcon)));
    // Different images, so the comparisons below can tell the icons apart.
    ASSERT_NE(otherImage, ownImage);
    auto shown = [&](QListWidgetItem* item) {
        return iconImage(item->data(Qt::DecorationRole).value<QIcon>());
    };
    // Each time an icon is shown the event is asked.
    QList<QListWidgetItem*> asked;
    int chosen = otherIcon;
    // The handler records each item it is asked about and gives the changed item the index chosen.
    List->OnGetImageIndex = [&](QObject* sender, TShellListItem* item) {
        EXPECT_EQ(sender, List);
        asked << item;
        if (item == changed)
            item->ImageIndex = chosen;
    };
    // Reading the changed item's icon asks the handler and shows the other item's image.
    EXPECT_EQ(shown(changed), otherImage);
    // Only the changed item has been asked about so far.
    EXPECT_EQ(asked, QList<QListWidgetItem*>({changed}));
    EXPECT_EQ(shown(other), otherImage);
    // Painting the viewport asks about the other item too.
    List->viewport()->grab();
    EXPECT_TRUE(asked.contains(other));
    // Index 0 or below: the item's own system icon.
    for (const int index : {0, -1}) {
        chosen = index;
        // An index of 0 or below gives the item's own system icon.
        EXPECT_EQ(shown(changed), ownImage) << index;
    }
}

TEST_F(ShellTreeListTest, ShellDataByTheNodesAbsoluteIndex)
{
    const QString dir = Root + QStringLiteral("/indexed");
    QDir().mkpath(dir + QStringLiteral("/a/inner"));
    QDir().mkpath(dir + QStringLiteral("/b"));
    Select(dir + QStringLiteral("/a"));
    QList<QTreeWidgetItem*> order;
    // A depth-first walk, each node before its children, which is the order GetShTreeData counts
    // in.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        order << n;
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        walk(Tree->topLevelItem(i));
    // Closed nodes' children count too.
    NodeNamed(QStringLiteral("b"))->parent()->setExpanded(false);
    ASSERT_GT(order.size(), 5);
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(Tree->GetShTreeData(i), TNSCustomShellTree::GetDataFromNode(order[i])) << i;
    // One past the last index and -1 both give nullptr.
    EXPECT_EQ(Tree->GetShTreeData(int(order.size())), nullptr);
    EXPECT_EQ(Tree->GetShTreeData(-1), nullptr);
}

TEST_F(ShellTreeListTest, LinkDropsMakeLinks)
{
    Tree->SetOptions(Tree->Options() | TreeOption(ptstoOleDrop));
    List->SetOptions(List->Options() | ListOption(ptsloOleDrop));
    const QString from = Root + QStringLiteral("/from"), to = Root + QStringLiteral("/to");
    QDir().mkpath(from + QStringLiteral("/folder/deep"));
    QDir().mkpath(to + QStringLiteral("/inner"));
    MakeFile(from + QStringLiteral("/song.mp3"));
    auto data = ItemsOf(from, {QStringLiteral("song.mp3"), QStringLiteral("folder")});
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    Select(to);
    // Ctrl and Shift together: links, on the list's background and on a node of the tree.
    const QPoint background(List->viewport()->width() - 5, List->viewport()->height() - 5);
    const TreeListDrop onList =
        DragAndDropAt(List->viewport(), background, data.get(), all, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(onList.action, Qt::LinkAction);
    EXPECT_EQ(LinkTarget(to + QStringLiteral("/song.mp3")),
              QFile::encodeName(from + QStringLiteral("/song.mp3")));
    EXPECT_EQ(LinkTarget(to + QStringLiteral("/folder")),
              QFile::encodeName(from + QStringLiteral("/folder")));
    // Fails only if "deep" exists under "to" while "folder" is not a link, that is, if the folder
    // was copied.
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/folder/deep")) &&
                 !QFileInfo(to + QStringLiteral("/folder")).isSymLink());
    Tree->currentItem()->setExpanded(true);
    QApplication::processEvents();
    QTreeWidgetItem* inner = NodeNamed(QStringLiteral("inner"));
    ASSERT_NE(inner, nullptr);
    const TreeListDrop onTree = DragAndDropAt(Tree->viewport(), Tree->visualItemRect(inner).center(),
                                              data.get(), all, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(onTree.action, Qt::LinkAction);
    EXPECT_EQ(LinkTarget(to + QStringLiteral("/inner/song.mp3")),
              QFile::encodeName(from + QStringLiteral("/song.mp3")));
    // The originals stay where they are.
    EXPECT_TRUE(QFileInfo(from + QStringLiteral("/folder/deep")).isDir());
    EXPECT_FALSE(QFileInfo(from + QStringLiteral("/song.mp3")).isSymLink());
}

TEST_F(ShellTreeListTest, ARightButtonDropAsksWhatToMake)
{
    Tree->SetOptions(Tree->Options() | TreeOption(ptstoOleDrop));
    List->SetOptions(List->Options() | ListOption(ptsloOleDrop));
    const QString from = Root + QStringLiteral("/from"), to = Root + QStringLiteral("/to");
    QDir().mkpath(from);
    QDir().mkpath(to + QStringLiteral("/inner"));
    MakeFile(from + QStringLiteral("/a.txt"));
    auto data = ItemsOf(from, {QStringLiteral("a.txt")});
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    Select(to);
    const QPoint background(List->viewport()->width() - 5, List->viewport()->height() - 5);
    // The menu will be answered with Link Here.
    MenuAnswerer answer(NSResString(SLinkHereMenu));
    const TreeListDrop linked =
        DragAndDropAt(List->viewport(), background, data.get(), all, Qt::NoModifier, Qt::RightButton);
    // The right-button drop offers Copy, Move, Link and Cancel, in that order.
    EXPECT_EQ(answer.Texts, QStringList({NSResString(SCopyHereMenu), NSResString(SMoveHereMenu),
                                         NSResString(SLinkHereMenu), NSResString(CancelButtonString)}));
    EXPECT_EQ(linked.action, Qt::LinkAction);
    EXPECT_EQ(LinkTarget(to + QStringLiteral("/a.txt")), QFile::encodeName(from + QStringLiteral("/a.txt")));

    // Cancel makes nothing; a drag that allows copying alone offers that alone.
    answer.Choose(NSResString(CancelButtonString));
    DragAndDropAt(List->viewport(), background, data.get(), all, Qt::NoModifier, Qt::RightButton);
    // Cancel made no second copy beside the first link.
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/a (2).txt")));
    answer.Choose(NSResString(SMoveHereMenu));
    Tree->currentItem()->setExpanded(true);
    QApplication::processEvents();
    const QPoint inner = Tree->visualItemRect(NodeNamed(QStringLiteral("inner"))).center();
    // Only copying is offered, so the menu lacks Move. The Move choice finds nothing to pick, and
    // nothing is made.
    DragAndDropAt(Tree->viewport(), inner, data.get(), Qt::CopyAction, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(answer.Texts, QStringList({NSResString(SCopyHereMenu), NSResString(CancelButtonString)}));
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/inner/a.txt")));
    answer.Choose(NSResString(SMoveHereMenu));
    // With all actions offered, Move Here moves the file into "inner".
    DragAndDropAt(Tree->viewport(), inner, data.get(), all, Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(QFileInfo::exists(to + QStringLiteral("/inner/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral("/a.txt")));
}

TEST_F(ShellTreeListTest, RightButtonDragsStartFromTreeAndList)
{
    const QString dir = Root + QStringLiteral("/rdrag");
    QDir().mkpath(dir + QStringLiteral("/folder"));
    MakeFile(dir + QStringLiteral("/file.txt"));
    // A splitter of its own with the recording tree and list, so their drags are recorded.
    auto* splitter = new QSplitter(Window.get());
    auto* tree = new TDragTree(splitter);
    auto* list = new TDragList(splitter);
    tree->SetOptions(tree->Options() | TreeOption(ptstoOleDrag) | TreeOption(ptstoContextMenus));
    list->SetOptions(list->Options() | ListOption(ptsloOleDrag) | ListOption(ptsloContextMenus));
    list->SetViewStyle(vsReport);
    tree->SetShellList(list);
    splitter->resize(600, 400);
    splitter->show();
    tree->SetSelectedPathName(dir);
    QApplication::processEvents();
    tree->currentItem()->setExpanded(true);
    QApplication::processEvents();
    QTreeWidgetItem* folder =
        tree->findItems(QStringLiteral("folder"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(folder, nullptr);
    MenuAnswerer answer;
    // A right press that moves is a drag with that button, and no menu comes.
    const QPoint at = tree->visualItemRect(folder).center();
    // A right press released farther than the drag distance away starts a drag with the right
    // button.
    RightClick(tree->viewport(), at, at + QPoint(0, 3 * QApplication::startDragDistance()));
    EXPECT_EQ(tree->Drags, QList<Qt::MouseButton>({Qt::RightButton}));
    EXPECT_EQ(answer.Shown, 0);
    // One that does not move shows the menu at the release.
    RightClick(tree->viewport(), at);
    EXPECT_EQ(answer.Shown, 1);
    // The still click started no second drag.
    EXPECT_EQ(tree->Drags.size(), 1);

    QListWidgetItem* file = list->findItems(QStringLiteral("file.txt"), Qt::MatchExactly).value(0);
    ASSERT_NE(file, nullptr);
    const QPoint onFile = list->visualItemRect(file).center();
    RightClick(list->viewport(), onFile, onFile + QPoint(3 * QApplication::startDragDistance(), 0));
    EXPECT_EQ(list->Drags, QList<Qt::MouseButton>({Qt::RightButton}));
    EXPECT_EQ(answer.Shown, 1);
    RightClick(list->viewport(), onFile);
    EXPECT_EQ(answer.Shown, 2);
    EXPECT_TRUE(answer.Texts.contains(NSResString(SRenameMenu)));
}

TEST_F(ShellTreeListTest, TheListsObjectsAndDropEffectsOfItems)
{
    const QString dir = Home + QStringLiteral("/objects");
    QDir().mkpath(dir + QStringLiteral("/folder"));
    MakeFile(dir + QStringLiteral("/file.txt"));
    Select(dir);
    // The list keeps taking drags and drops in every view style.
    EXPECT_TRUE(List->dragEnabled());
    QListWidgetItem* folder = List->findItems(QStringLiteral("folder"), Qt::MatchExactly).value(0);
    QListWidgetItem* file = List->findItems(QStringLiteral("file.txt"), Qt::MatchExactly).value(0);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(file, nullptr);
    TShellUIObject object;
    // A null item gives E_INVALIDARG.
    EXPECT_EQ(List->GetUIObjectForItem(nullptr, IID_IContextMenu, object), E_INVALIDARG);
    List->clearSelection();
    // With nothing selected there is no data object, and no drop effect.
    EXPECT_EQ(List->GetUIObjectForAllSelected(IID_IDataObject, object), E_FAIL);
    EXPECT_EQ(List->GetDragDropAttributesForAllSelected(), Qt::DropActions(Qt::IgnoreAction));
    ASSERT_EQ(List->GetUIObjectForItem(folder, IID_IDropTarget, object), S_OK);
    // A folder item is a drop target for its own path.
    EXPECT_EQ(object.DropTarget->Folder(), QFile::encodeName(dir + QStringLiteral("/folder")));
    // A file item is no drop target.
    EXPECT_EQ(List->GetUIObjectForItem(file, IID_IDropTarget, object), E_NOINTERFACE);
    file->setSelected(true);
    folder->setSelected(true);
    ASSERT_EQ(List->GetUIObjectForAllSelected(IID_IDataObject, object), S_OK);
    // The data object carries both selected items.
    EXPECT_EQ(ShellItemsPaths(object.DataObject.get()).size(), 2);
    EXPECT_EQ(List->GetDragDropAttributesForItem(file), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    EXPECT_EQ(List->GetDragDropAttributesForItem(nullptr), Qt::DropActions(Qt::IgnoreAction));

    // An item in the trash is only copied.
    Messages.answer = IDYES;
    List->setFocus();
    SelectOnly(List, file);
    // The file goes to the trash, which is then shown.
    QTest::keyClick(List, Qt::Key_Delete);
    ExpectedMessages = 1;
    ShowSpecialFolder(csidlBitBucket);
    ASSERT_EQ(List->count(), 1);
    // In the trash, the item offers only copying.
    EXPECT_EQ(List->GetDragDropAttributesForItem(List->item(0)), Qt::DropActions(Qt::CopyAction));
}

namespace {

// A tree and a list that take each new node or item in a descendant's override.
class TInsertTree : public TNSShellTree {
public:
    using TNSShellTree::TNSShellTree;
    QStringList Seen;
    // Records a node only if it is already in this tree with its shell data, and then calls the
    // base, which fires OnInsertItem.
    void DoOnInsertItem(QTreeWidgetItem* node) override
    {
        // Made whole before it is announced: in the tree, with its shell data.
        if (node->treeWidget() == this && NodeHasData(node))
            Seen << node->text(0);
        TNSShellTree::DoOnInsertItem(node);
    }
};

class TInsertList : public TNSShellList {
public:
    using TNSShellList::TNSShellList;
    QStringList Seen;
    // Records an item only if it is already in this list with its data, and then calls the base,
    // which fires OnInsert.
    void InsertItem(QListWidgetItem* item) override
    {
        if (item->listWidget() == this && DataOf(item))
            Seen << static_cast<TShellListItem*>(item)->Caption();
        TNSShellList::InsertItem(item);
    }
};

} // namespace

// Each node the tree makes, on a fill, an expansion or the selection's walk to a folder the last
// fill did not have, passes through DoOnInsertItem, which fires OnInsertItem.
TEST_F(ShellTreeListTest, ADescendantTakesEveryNewNode)
{
    const QString dir = Home + QStringLiteral("/Pictures");
    QDir().mkpath(dir + QStringLiteral("/Holidays"));
    QDir().mkpath(dir + QStringLiteral("/Family"));
    TInsertTree tree(Window.get());
    // Without dynamic refresh, only the fills, expansions and walks below make nodes.
    tree.SetOptions(TreeOption(ptstoAutoFill) | TreeOption(ptstoVirtualFolders));
    QStringList fired;
    tree.OnInsertItem = [&](QObject* sender, QTreeWidgetItem* node) {
        EXPECT_EQ(sender, &tree);
        fired << node->text(0);
    };
    tree.show();
    // The default wait of qWaitFor is 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.topLevelItemCount() > 0; }));
    ASSERT_FALSE(tree.Seen.isEmpty());
    EXPECT_EQ(tree.Seen.first(), tree.topLevelItem(0)->text(0)) << "the root first";
    EXPECT_TRUE(tree.Seen.contains(QStringLiteral("Home")));
    tree.SetSelectedPathName(dir);
    QTreeWidgetItem* pictures = tree.currentItem();
    ASSERT_NE(pictures, nullptr);
    pictures->setExpanded(true);
    EXPECT_TRUE(tree.Seen.contains(QStringLiteral("Holidays")));
    EXPECT_TRUE(tree.Seen.contains(QStringLiteral("Family")));
    // A folder made since its parent was filled is added by the walk, through the override.
    QDir().mkpath(dir + QStringLiteral("/Later"));
    // Later was made after Pictures was filled, so the walk to it must add its node.
    tree.SetSelectedPathName(dir + QStringLiteral("/Later"));
    EXPECT_EQ(tree.GetSelectedPathName(), dir + QStringLiteral("/Later"));
    EXPECT_EQ(tree.Seen.last(), QStringLiteral("Later"));
    // Each pass through the override fired the event once, in the same order.
    EXPECT_EQ(fired, tree.Seen);
}

// Each item that comes into the list, by a fill or a refresh, reaches InsertItem with its data,
// which fires OnInsert.
TEST_F(ShellTreeListTest, ADescendantTakesEveryNewItem)
{
    const QString dir = Root + QStringLiteral("/inserted");
    QDir().mkpath(dir + QStringLiteral("/sub"));
    MakeFile(dir + QStringLiteral("/a.txt"));
    MakeFile(dir + QStringLiteral("/b.txt"));
    TInsertList list(Window.get());
    QStringList fired;
    list.OnInsert = [&](QObject* sender, QListWidgetItem* item) {
        EXPECT_EQ(sender, &list);
        fired << static_cast<TShellListItem*>(item)->Caption();
    };
    // The folder is set before the list is shown.
    list.Folder.SetPathName(dir);
    list.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.Filling() && list.count() == 3; }));
    // Sorted, as the fill's order is not what is checked here.
    QStringList seen = list.Seen;
    seen.sort();
    EXPECT_EQ(seen, QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("sub")}));
    MakeFile(dir + QStringLiteral("/c.txt"));
    list.RefreshItems();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.Filling() && list.count() == 4; }));
    // The refresh passed only the new item; the three already listed were not inserted again.
    EXPECT_EQ(list.Seen.size(), 4);
    EXPECT_EQ(list.Seen.last(), QStringLiteral("c.txt"));
    EXPECT_EQ(fired, list.Seen);
}
