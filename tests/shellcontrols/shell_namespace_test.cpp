// The namespace over the file system: paths and lists, enumeration, attributes, renaming, the
// trash, the mount table, new folders, the folder locator, copies that never read what is no
// file, every failure's own text, links, and the objects of items.
#include "shellcontrols/shell_controls.h"
#include "lang/string_ids.h"
#include "shellcontrols/shell_namespace.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Opens the file for writing, which empties any earlier contents, then writes the data. The ASSERT
// inside this void helper returns only from the helper, so a failed open is reported but the
// calling test goes on.
void Touch(const QString& path, const QByteArray& data = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// HOME, the desktop and the trash of a test in folders of its own.
class ShellHome {
public:
    // Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME into the test's own tree and unsets
    // XDG_DESKTOP_DIR, so that no outer value carries into the test. Nothing restores these
    // variables when the object goes away; each test sets them afresh through its own ShellHome.
    explicit ShellHome(const QString& name)
    {
        // Root comes from testsupport::freshDir with the test's name, and every other path in the
        // test is built under it.
        Root = testsupport::freshDir(name);
        Home = Root + QStringLiteral("/home");
        QDir().mkpath(Home + QStringLiteral("/Desktop"));
        QDir().mkpath(Home + QStringLiteral("/.local/share"));
        qputenv("HOME", QFile::encodeName(Home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Home + QStringLiteral("/.local/share")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home + QStringLiteral("/.config")));
        qunsetenv("XDG_DESKTOP_DIR");
    }
    // Root is the test's own tree. Home is Root plus "/home" and already holds Desktop and
    // .local/share.
    QString Root, Home;
};

QByteArray Bytes(PCItemIDList p)
{
    return IdListBytes(p);
}

// Lists the folder with the given flags and returns each entry's in-folder display name in the
// order the enumerator gives. A failed EnumObjects is only an EXPECT, so the while condition's
// null check lets the helper return an empty list.
QStringList Names(IShellFolder folder, uint32_t flags)
{
    std::unique_ptr<TEnumIDList> items;
    EXPECT_EQ(folder->EnumObjects(nullptr, flags, items), S_OK);
    QStringList names;
    PItemIDList p = nullptr;
    while (items && items->Next(p) == S_OK) {
        // The holder takes each entry the enumerator hands out, for the length of one loop pass.
        TPidlHolder hold(p);
        QString name;
        folder->GetDisplayNameOf(p, SHGDN_INFOLDER, name);
        names << name;
    }
    return names;
}

// Turns a path into an id list, then binds a folder to that list. Both steps use EXPECT, so a bad
// path gives an empty folder handle, and the failure message names the path.
IShellFolder FolderOf(const QString& path)
{
    PItemIDList p = nullptr;
    EXPECT_EQ(ShellGetIdListFromPath(path, p), S_OK) << path.toStdString();
    TPidlHolder hold(p);
    IShellFolder folder;
    EXPECT_EQ(ShellGetFolderFromIdList(p, folder), S_OK);
    return folder;
}

// The shell menu of an item of a folder, by its name.
std::unique_ptr<TContextMenu> ItemMenu(IShellFolder folder, const QString& name)
{
    // Parses the name in the folder and asks for a menu over that single item. On failure the
    // caller gets a null menu, which is why callers ASSERT_NE it.
    PItemIDList item = nullptr;
    EXPECT_EQ(folder->ParseDisplayName(nullptr, name, item), S_OK) << name.toStdString();
    TPidlHolder hold(item);
    std::unique_ptr<TContextMenu> menu;
    EXPECT_EQ(NSGetContextMenu(folder, {item}, nullptr, menu), S_OK);
    return menu;
}

} // namespace

TEST(ShellNamespaceTest, PathsRoundTripThroughLists)
{
    ShellHome home(QStringLiteral("ns-paths"));
    const QString tree = home.Root + QStringLiteral("/tree");
    // Spaces inside folder and file names must survive the trip from path to list and back.
    QDir().mkpath(tree + QStringLiteral("/a b/c"));
    Touch(tree + QStringLiteral("/a b/c/song 1.mp3"));
    QDir().mkpath(home.Home + QStringLiteral("/Music"));
    Touch(home.Home + QStringLiteral("/Desktop/note.txt"));
    // The name is made from raw bytes with ::mkdir because the trailing byte is not valid UTF-8
    // and cannot pass through a QString unchanged.
    const QByteArray latin1 = QFile::encodeName(tree) + "/caf\xe9";
    ASSERT_EQ(::mkdir(latin1.constData(), 0755), 0);

    const QString paths[] = {
        tree,
        tree + QStringLiteral("/a b"),
        tree + QStringLiteral("/a b/c/song 1.mp3"),
        home.Home,
        home.Home + QStringLiteral("/Music"),
        home.Home + QStringLiteral("/Desktop"),
        home.Home + QStringLiteral("/Desktop/note.txt"),
        QStringLiteral("/"),
    };
    // Each path must come back unchanged after conversion to a list. This covers the root, the
    // home folder, places under it, and plain folders and files.
    for (const QString& path : paths) {
        PItemIDList p = nullptr;
        ASSERT_EQ(ShellGetIdListFromPath(path, p), S_OK) << path.toStdString();
        TPidlHolder hold(p);
        EXPECT_EQ(ShellGetPathFromIdList(p), path) << path.toStdString();
    }
    // The desktop's own folder is the empty list; home is its Home item.
    PItemIDList desk = nullptr;
    ASSERT_EQ(ShellGetIdListFromPath(home.Home + QStringLiteral("/Desktop"), desk), S_OK);
    // ~/Desktop is two elements deep: the Home item, then Desktop under it.
    EXPECT_EQ(IdListLen(desk), 2u);
    ShellMemFree(desk);
    PItemIDList h = nullptr;
    // The doubled slash and the trailing "." are folded away, so the path comes back as
    // ".../Music".
    ASSERT_EQ(ShellGetIdListFromPath(home.Home + QStringLiteral("//Music/."), h), S_OK);
    EXPECT_EQ(ShellGetPathFromIdList(h), home.Home + QStringLiteral("/Music"));
    EXPECT_EQ(ShellGetFriendlyNameForLastIdListElement(h), QStringLiteral("Music"));
    ShellMemFree(h);
    // A name the locale cannot spell keeps its bytes in the list and in its path.
    IShellFolder treeFolder = FolderOf(tree);
    std::unique_ptr<TEnumIDList> items;
    // Only folders are asked for, so the listing holds "a b" and the byte-named folder but not
    // song files or anything deeper.
    ASSERT_EQ(treeFolder->EnumObjects(nullptr, SHCONTF_FOLDERS, items), S_OK);
    QList<QByteArray> raw;
    for (PItemIDList p = nullptr; items->Next(p) == S_OK;) {
        TPidlHolder hold(p);
        raw << ViewItem(p).Name;
        if (raw.last().startsWith("caf")) {
            // ItemPath gives the raw bytes that were passed to ::mkdir, not a QString round trip
            // of them.
            EXPECT_EQ(treeFolder->ItemPath(p), latin1);
        }
    }
    EXPECT_EQ(raw, QList<QByteArray>({"a b", "caf\xe9"}));
    ::rmdir(latin1.constData());

    PItemIDList missing = nullptr;
    // A missing path gives file-not-found, and the out pointer stays null.
    EXPECT_EQ(ShellGetIdListFromPath(tree + QStringLiteral("/nothing"), missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(missing, nullptr);
    // A path that does not start at the root is refused with a failure code and no list.
    EXPECT_EQ(ShellGetIdListFromPath(QStringLiteral("relative/path"), missing), HRESULT_FROM_WIN32(123));
    const QByteArray empty("\0\0", 2);
    EXPECT_EQ(ShellFindCSIDLFromIdList(reinterpret_cast<PCItemIDList>(empty.constData())), csidlDesktop);
    // A plain folder of the test tree maps to no special place.
    EXPECT_EQ(ShellFindCSIDLFromIdList(treeFolder->AbsoluteIdList()), csidlNone);
    PItemIDList computer = nullptr;
    ShellGetSpecialFolderIdList(csidlDrives, computer);
    EXPECT_EQ(ShellFindCSIDLFromIdList(computer), csidlDrives);
    // The Computer folder is virtual, so it has a list but no file-system path.
    EXPECT_EQ(ShellGetPathFromIdList(computer), QString());
    ShellMemFree(computer);
}

TEST(ShellNamespaceTest, SpecialFoldersAreTheUsersPlaces)
{
    ShellHome home(QStringLiteral("ns-special"));
    const QString config = home.Home + QStringLiteral("/.config");
    const QString data = home.Home + QStringLiteral("/.local/share");
    QDir().mkpath(config);
    {
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        // Pictures moved, templates switched off (set to the home folder).
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_TEMPLATES_DIR=\"$HOME/\"\n");
    }
    // Each case names a special place, the path expected for it, and whether the folder must first
    // be found missing and then created.
    const struct {
        TCSIDL csidl;
        QString path; // "" when the place is missing or off
        bool make;    // made by the test once its absence was seen
    } cases[] = {
        {csidlMyPictures, home.Home + QStringLiteral("/Bilder"), true},
        {csidlTemplates, QString(), false},
        {csidlAppData, config, false},
        {csidlLocalAppData, data, false},
        {csidlFonts, data + QStringLiteral("/fonts"), true},
        {csidlStartup, config + QStringLiteral("/autostart"), true},
    };
    for (const auto& c : cases) {
        PItemIDList p = nullptr;
        const HRESULT hr = ShellGetSpecialFolderIdList(c.csidl, p);
        TPidlHolder hold(p);
        // A place marked make is checked twice: first while absent, where both lookups fail, and
        // then after mkpath, when the code falls through to the shared checks below.
        if (c.make) {
            // Not there yet: no special folder.
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << int(c.csidl);
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(ShellGetSpecialFolderPath(c.csidl), QString()) << int(c.csidl);
            QDir().mkpath(c.path);
        } else if (c.path.isEmpty()) {
            // Templates point at the home folder itself, which the test expects to be treated as
            // switched off. Both calls must fail or come back empty.
            EXPECT_TRUE(FAILED(hr)) << int(c.csidl);
            EXPECT_EQ(ShellGetSpecialFolderPath(c.csidl), QString()) << int(c.csidl);
            continue;
        }
        // The places reached here are there: AppData's .config was made above, LocalAppData's
        // folder by ShellHome, and the make cases just now.
        EXPECT_EQ(ShellGetSpecialFolderPath(c.csidl), c.path) << int(c.csidl);
        PItemIDList found = nullptr;
        ASSERT_EQ(ShellGetIdListFromPath(c.path, found), S_OK);
        TPidlHolder holdFound(found);
        // The round trip the other way: the place's own path, as a list, must map back to the same
        // CSIDL.
        EXPECT_EQ(ShellFindCSIDLFromIdList(found), c.csidl) << c.path.toStdString();
    }
    // A file in a place's stead is no folder.
    QDir(home.Home + QStringLiteral("/Bilder")).removeRecursively();
    // A plain file now sits at the Pictures path, and the lookup must give an empty path rather
    // than a file.
    Touch(home.Home + QStringLiteral("/Bilder"));
    EXPECT_EQ(ShellGetSpecialFolderPath(csidlMyPictures), QString());
}

TEST(ShellNamespaceTest, PidlListComparesThroughItsFolder)
{
    ShellHome home(QStringLiteral("ns-pidl-compare"));
    const QString dir = home.Root + QStringLiteral("/sorted");
    QDir().mkpath(dir + QStringLiteral("/zzfolder"));
    Touch(dir + QStringLiteral("/a.txt"));
    Touch(dir + QStringLiteral("/B.txt"));
    IShellFolder folder = FolderOf(dir);
    std::unique_ptr<TEnumIDList> items;
    ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items), S_OK);
    std::vector<QByteArray> lists;
    // Each entry's bytes are kept in lists, and the entry itself is freed straight away.
    for (PItemIDList p = nullptr; items->Next(p) == S_OK;) {
        lists.push_back(IdListBytes(p));
        ShellMemFree(p);
    }
    ASSERT_EQ(lists.size(), 3u);
    // Reads each held list's raw name bytes as UTF-8, in the list's current order.
    auto names = [](const TNSPidlList& list) {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << QString::fromUtf8(ViewItem(list.PIDL(i)).Name);
        return out;
    };
    auto fill = [&](TNSPidlList& list) {
        for (const QByteArray& b : lists)
            list.Add(reinterpret_cast<PItemIDList>(const_cast<char*>(b.constData())));
    };
    // Byte by byte: the longer list last, upper case before lower case.
    TNSPidlList bytes;
    // Sorting is switched on before any Add, so every entry is placed as it arrives.
    bytes.SetSorted(true);
    fill(bytes);
    // Byte order here: 'B' is 0x42, 'a' is 0x61 and 'z' is 0x7A, so B.txt < a.txt < zzfolder.
    EXPECT_EQ(names(bytes),
              QStringList({QStringLiteral("B.txt"), QStringLiteral("a.txt"), QStringLiteral("zzfolder")}));
    // Through the folder: its own order, folders first and names without regard to case.
    const QByteArray folderList = lists[2];
    // The folder-ordered pass gets its input in another order than the byte pass did.
    lists = {lists[1], lists[2], lists[0]};
    TNSPidlList through;
    // CompareFolder is set before SetSorted and before any Add, so each insertion is compared
    // through the folder.
    through.CompareFolder = folder;
    through.SetSorted(true);
    fill(through);
    EXPECT_EQ(names(through),
              QStringList({QStringLiteral("zzfolder"), QStringLiteral("a.txt"), QStringLiteral("B.txt")}));
    // A search finds an equal list made apart from the entry.
    const QByteArray again = folderList;
    // IndexOf is given separate bytes equal to the folder entry. It must find index 0, since
    // zzfolder sorts first in folder order.
    EXPECT_EQ(through.IndexOf(reinterpret_cast<PCItemIDList>(again.constData())), 0);
    int index = -1;
    // LinearSearch reports a match and sets index. The next check confirms that the index names
    // the same item as the searched bytes.
    EXPECT_TRUE(through.LinearSearch(reinterpret_cast<PCItemIDList>(lists[0].constData()), index));
    EXPECT_EQ(names(through).at(index),
              QString::fromUtf8(ViewItem(reinterpret_cast<PCItemIDList>(lists[0].constData())).Name));
    through.Clear();
}

TEST(ShellNamespaceTest, EnumeratesWithFlagsInNameOrder)
{
    ShellHome home(QStringLiteral("ns-enum"));
    const QString dir = home.Root + QStringLiteral("/list");
    QDir().mkpath(dir + QStringLiteral("/Zeta"));
    QDir().mkpath(dir + QStringLiteral("/.hidden"));
    Touch(dir + QStringLiteral("/file10.txt"));
    Touch(dir + QStringLiteral("/File9.txt"));
    Touch(dir + QStringLiteral("/.dot"));
    IShellFolder folder = FolderOf(dir);
    // Without SHCONTF_INCLUDEHIDDEN and without non-folders, only Zeta is listed; .hidden is left
    // out.
    EXPECT_EQ(Names(folder, SHCONTF_FOLDERS), QStringList({QStringLiteral("Zeta")}));
    // Five entries: Zeta, .hidden, file10.txt, File9.txt and .dot.
    QStringList all = Names(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN);
    EXPECT_EQ(all.size(), 5);

    // Folders first, then names in natural order without regard to case.
    std::vector<QByteArray> items;
    // Indices into items: 0 file10.txt, 1 Zeta, 2 File9.txt, 3 .hidden.
    for (const char* n : {"file10.txt", "Zeta", "File9.txt", ".hidden"}) {
        PItemIDList p = nullptr;
        ASSERT_EQ(folder->ParseDisplayName(nullptr, QString::fromLatin1(n), p), S_OK);
        items.push_back(Bytes(p));
        ShellMemFree(p);
    }
    auto cmp = [&](int a, int b) {
        const HRESULT hr = folder->CompareIDs(0, reinterpret_cast<PCItemIDList>(items[a].constData()),
                                              reinterpret_cast<PCItemIDList>(items[b].constData()));
        // CompareIDs carries the sign in the low 16 bits of the result. For example, a low word of
        // 0xFFFF becomes int16 -1 and 0x0001 becomes 1.
        return int(int16_t(uint16_t(hr & 0xFFFF)));
    };
    EXPECT_LT(cmp(1, 0), 0);   // Zeta before file10.txt
    // A plain string compare would put "file10" first, because '1' < '9'. Natural order compares 9
    // with 10 and puts File9 first.
    EXPECT_LT(cmp(2, 0), 0);   // File9 before file10
    EXPECT_LT(cmp(3, 1), 0);   // .hidden before Zeta
    EXPECT_EQ(cmp(0, 0), 0);

    IShellFolder desktop;
    ASSERT_EQ(ShellGetDesktopFolder(desktop), S_OK);
    const QStringList top = Names(desktop, SHCONTF_FOLDERS);
    ASSERT_GE(top.size(), 3);
    // The desktop's first three folders must be Home, Computer and Trash, in that order. Anything
    // after them is not checked.
    EXPECT_EQ(top.mid(0, 3), QStringList({QStringLiteral("Home"), QStringLiteral("Computer"), QStringLiteral("Trash")}));
    IShellFolder missing;
    PItemIDList p = nullptr;
    // The list is taken while the folder still exists, so that Bind can then be tried on a path
    // that has gone.
    ShellGetIdListFromPath(dir, p);
    TPidlHolder hold(p);
    QDir(dir).removeRecursively();
    std::unique_ptr<TEnumIDList> none;
    // Binding the removed path reports path-not-found, while enumerating through the folder bound
    // earlier reports file-not-found.
    EXPECT_EQ(TShellFolder::Bind(p, missing), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS, none), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// A folder's listing can be read a few entries at a time: each call reads only what it is asked
// for, and the listing that results is the one read at once, in its order.
TEST(ShellNamespaceTest, AListingIsReadAFewEntriesAtATime)
{
    ShellHome home(QStringLiteral("ns-read-ahead"));
    const QString dir = home.Root + QStringLiteral("/many");
    QDir().mkpath(dir + QStringLiteral("/folder"));
    for (int i = 0; i < 40; ++i)
        Touch(dir + QStringLiteral("/f%1.txt").arg((i * 17) % 40));
    IShellFolder folder = FolderOf(dir);
    const uint32_t flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
    const QStringList whole = Names(folder, flags);
    // 40 files and one folder.
    ASSERT_EQ(whole.size(), 41);

    std::unique_ptr<TEnumIDList> items;
    ASSERT_EQ(folder->EnumObjects(nullptr, flags, items), S_OK);
    // Starts at 1 because the call that finally returns true is counted too.
    int calls = 1;
    // With "." and ".." the folder has 43 entries: the eleventh call of four reads meets the end.
    while (!items->ReadAhead(4))
        ++calls;
    EXPECT_EQ(calls, 11);
    // Once the end has been met, a further ReadAhead still reports the end.
    EXPECT_TRUE(items->ReadAhead(4));
    QStringList names;
    for (PItemIDList p = nullptr; items->Next(p) == S_OK;) {
        TPidlHolder hold(p);
        QString name;
        folder->GetDisplayNameOf(p, SHGDN_INFOLDER, name);
        names << name;
    }
    // Reading in steps must give the same names, in the same order, as one full enumeration.
    EXPECT_EQ(names, whole);

    // A folder removed after its listing began ends the listing with what was read.
    std::unique_ptr<TEnumIDList> cut;
    ASSERT_EQ(folder->EnumObjects(nullptr, flags, cut), S_OK);
    // One entry is read first, and false here means the listing has not reached its end yet.
    ASSERT_FALSE(cut->ReadAhead(1));
    QDir(dir).removeRecursively();
    // After the folder is removed, the next read reports the end, however many entries were asked
    // for.
    EXPECT_TRUE(cut->ReadAhead(1000));
}

TEST(ShellNamespaceTest, AttributesComeFromTheFileSystem)
{
    ShellHome home(QStringLiteral("ns-attr"));
    const QString dir = home.Root + QStringLiteral("/attr");
    QDir().mkpath(dir + QStringLiteral("/sub/inner"));
    QDir().mkpath(dir + QStringLiteral("/leaf"));
    Touch(dir + QStringLiteral("/doc.txt"));
    // link.txt is a symbolic link to doc.txt in the same folder.
    ASSERT_EQ(QFile::link(dir + QStringLiteral("/doc.txt"), dir + QStringLiteral("/link.txt")), true);
    IShellFolder folder = FolderOf(dir);
    // The mask goes in as the attributes asked for and comes back as those that hold, and the
    // lambda returns it.
    auto attrs = [&](const char* name, uint32_t asked) {
        PItemIDList p = nullptr;
        EXPECT_EQ(folder->ParseDisplayName(nullptr, QString::fromLatin1(name), p), S_OK);
        TPidlHolder hold(p);
        PCItemIDList items[1] = {p};
        EXPECT_EQ(folder->GetAttributesOf(1, items, asked), S_OK);
        return asked;
    };
    // A broad mask plus the rename and delete bits; each check below looks only at the bits it
    // names.
    const uint32_t all = 0xF20B0000 | SFGAO_CANRENAME | SFGAO_CANDELETE;
    // sub holds inner, so it is a folder with subfolders in the file system.
    EXPECT_EQ(attrs("sub", all) & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM),
              SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM);
    // leaf is empty, so the subfolder bit is cleared.
    EXPECT_EQ(attrs("leaf", all) & SFGAO_HASSUBFOLDER, 0u);
    // A plain file is not a folder but can be renamed.
    EXPECT_EQ(attrs("doc.txt", all) & (SFGAO_FOLDER | SFGAO_CANRENAME), SFGAO_CANRENAME);
    EXPECT_TRUE(attrs("link.txt", all) & SFGAO_LINK);

    // A vanished item has no attributes to give.
    PItemIDList gone = nullptr;
    ASSERT_EQ(folder->ParseDisplayName(nullptr, QStringLiteral("doc.txt"), gone), S_OK);
    TPidlHolder hold(gone);
    // The file is removed after its list was parsed, so the list now names nothing.
    QFile::remove(dir + QStringLiteral("/doc.txt"));
    PCItemIDList items[1] = {gone};
    uint32_t asked = SFGAO_FOLDER;
    EXPECT_TRUE(FAILED(folder->GetAttributesOf(1, items, asked)));
}

TEST(ShellNamespaceTest, RenameNeverOverwrites)
{
    ShellHome home(QStringLiteral("ns-rename"));
    const QString dir = home.Root + QStringLiteral("/ren");
    QDir().mkpath(dir);
    Touch(dir + QStringLiteral("/a.txt"), "A");
    Touch(dir + QStringLiteral("/b.txt"), "B");
    IShellFolder folder = FolderOf(dir);
    PItemIDList a = nullptr;
    ASSERT_EQ(folder->ParseDisplayName(nullptr, QStringLiteral("a.txt"), a), S_OK);
    TPidlHolder hold(a);
    PItemIDList renamed = nullptr;
    // b.txt exists, so the rename is refused with already-exists. The out list stays null, and
    // b.txt still holds "B" below.
    EXPECT_EQ(folder->SetNameOf(nullptr, a, QStringLiteral("b.txt"), 0, &renamed), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(renamed, nullptr);
    QFile b(dir + QStringLiteral("/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("B"));
    // Each name is refused: empty, one that holds a slash, and the two dot entries.
    for (const char* bad : {"", "x/y", "..", "."})
        EXPECT_TRUE(FAILED(folder->SetNameOf(nullptr, a, QString::fromLatin1(bad), 0, &renamed))) << bad;
    // On success the out list names the new entry c.txt. The caller frees it, and the old name is
    // gone from disk.
    ASSERT_EQ(folder->SetNameOf(nullptr, a, QStringLiteral("c.txt"), 0, &renamed), S_OK);
    EXPECT_EQ(ViewItem(renamed).Name, QByteArray("c.txt"));
    ShellMemFree(renamed);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/c.txt")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/a.txt")));
}

TEST(ShellNamespaceTest, DeleteGoesToTheTrashAndTrashListsIt)
{
    ShellHome home(QStringLiteral("ns-trash"));
    // The folder lies under the test's home, so deletion uses the trash under XDG_DATA_HOME.
    const QString dir = home.Home + QStringLiteral("/work");
    QDir().mkpath(dir);
    Touch(dir + QStringLiteral("/old.txt"), "keep me");
    std::unique_ptr<TContextMenu> menu = ItemMenu(FolderOf(dir), QStringLiteral("old.txt"));
    ASSERT_NE(menu, nullptr);
    // NSFindVerbOffset gives the menu offset of the "delete" verb, which must equal verbDelete.
    EXPECT_EQ(NSFindVerbOffset(menu.get(), QStringLiteral("delete")), int(verbDelete));
    // The recorder is built with IDYES, and the texts it gathers are checked after the verb runs.
    testsupport::MessageRecorder answers(IDYES);
    ASSERT_EQ(NSInvokeVerb(menu.get(), QStringLiteral("delete"), nullptr), S_OK);
    EXPECT_EQ(answers.texts, QStringList({QStringLiteral("Move \"old.txt\" to the Trash?")}));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/old.txt")));
    // The trash's files folder lies under XDG_DATA_HOME as set by ShellHome, and the moved file
    // keeps its contents.
    QFile trashed(home.Home + QStringLiteral("/.local/share/Trash/files/old.txt"));
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), QByteArray("keep me"));

    PItemIDList trash = nullptr;
    ShellGetSpecialFolderIdList(csidlBitBucket, trash);
    TPidlHolder holdTrash(trash);
    IShellFolder trashFolder;
    ASSERT_EQ(ShellGetFolderFromIdList(trash, trashFolder), S_OK);
    // The trash folder lists exactly the one item just deleted.
    EXPECT_EQ(Names(trashFolder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS), QStringList({QStringLiteral("old.txt")}));
    // The trash's items are read-only: they are neither renamed nor deleted again.
    PItemIDList inTrash = nullptr;
    ASSERT_EQ(trashFolder->ParseDisplayName(nullptr, QStringLiteral("old.txt"), inTrash), S_OK);
    TPidlHolder holdItem(inTrash);
    PCItemIDList items[1] = {inTrash};
    uint32_t attributes = SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_READONLY;
    ASSERT_EQ(trashFolder->GetAttributesOf(1, items, attributes), S_OK);
    // Of the three bits asked for, only READONLY holds for an item in the trash.
    EXPECT_EQ(attributes, SFGAO_READONLY);
    std::unique_ptr<TContextMenu> trashMenu;
    ASSERT_EQ(NSGetContextMenu(trashFolder, {inTrash}, nullptr, trashMenu), S_OK);
    // Deleting an item that is already in the trash fails.
    EXPECT_TRUE(FAILED(NSInvokeVerb(trashMenu.get(), QStringLiteral("delete"), nullptr)));
}

TEST(ShellNamespaceTest, CopyAndPasteThroughTheClipboard)
{
    ShellHome home(QStringLiteral("ns-paste"));
    const QString from = home.Root + QStringLiteral("/from"), to = home.Root + QStringLiteral("/to");
    QDir().mkpath(from + QStringLiteral("/folder"));
    QDir().mkpath(to);
    Touch(from + QStringLiteral("/folder/inside.txt"), "in");
    // A file named "folder" already sits in the target, so the pasted folder must take another
    // name.
    Touch(to + QStringLiteral("/folder"), "a file of that name");
    IShellFolder source = FolderOf(from);
    PItemIDList item = nullptr;
    ASSERT_EQ(source->ParseDisplayName(nullptr, QStringLiteral("folder"), item), S_OK);
    TPidlHolder hold(item);
    std::unique_ptr<TContextMenu> menu;
    ASSERT_EQ(NSGetContextMenu(source, {item}, nullptr, menu), S_OK);
    // The copy verb works on the selected item, in the source folder's menu.
    ASSERT_EQ(NSInvokeVerb(menu.get(), QStringLiteral("copy"), nullptr), S_OK);
    std::unique_ptr<TContextMenu> target;
    // An empty item list gives the menu of the folder itself, where paste puts the clipboard's
    // items.
    ASSERT_EQ(NSGetContextMenu(FolderOf(to), {}, nullptr, target), S_OK);
    ASSERT_EQ(NSInvokeVerb(target.get(), QStringLiteral("paste"), nullptr), S_OK);
    // The name in use is kept; the copy takes the next free one.
    EXPECT_TRUE(QFile::exists(to + QStringLiteral("/folder (2)/inside.txt")));
    // The source is still there, so paste copied rather than moved.
    EXPECT_TRUE(QFile::exists(from + QStringLiteral("/folder/inside.txt")));
}

TEST(ShellNamespaceTest, ItemsDataCarriesEveryPathWhole)
{
    ShellHome home(QStringLiteral("ns-data"));
    QString dir = home.Root;
    // Deeper than any fixed-size name buffer.
    for (int i = 0; i < 12; ++i)
        dir += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    QDir().mkpath(dir);
    Touch(dir + QStringLiteral("/last file.txt"));
    IShellFolder folder = FolderOf(dir);
    PItemIDList item = nullptr;
    ASSERT_EQ(folder->ParseDisplayName(nullptr, QStringLiteral("last file.txt"), item), S_OK);
    TPidlHolder hold(item);
    // The last argument marks the items as cut, and ShellItemsPaths reports that through cut
    // below.
    std::unique_ptr<QMimeData> data(MakeShellItemsData(folder->AbsoluteIdList(), {item}, true));
    bool cut = false;
    const QList<QByteArray> paths = ShellItemsPaths(data.get(), &cut);
    ASSERT_EQ(paths.size(), 1);
    EXPECT_GT(paths[0].size(), 300);
    EXPECT_EQ(paths[0], QFile::encodeName(dir + QStringLiteral("/last file.txt")));
    EXPECT_TRUE(cut);
    // Without the URL list the checked block gives the same path.
    QMimeData blockOnly;
    // Only the id-list block is kept, so the paths must come from it alone.
    blockOnly.setData(QString::fromLatin1(ShellIdListMimeType), data->data(QString::fromLatin1(ShellIdListMimeType)));
    EXPECT_EQ(ShellItemsPaths(&blockOnly), paths);
    // A damaged block gives no paths.
    blockOnly.setData(QString::fromLatin1(ShellIdListMimeType), QByteArray("\x01\x00\x00\x00\xff\xff", 6));
    EXPECT_TRUE(ShellItemsPaths(&blockOnly).isEmpty());
}

TEST(ShellNamespaceTest, MountTableGivesTheDrives)
{
    // One line per mount in mountinfo form. Fields after " - " give the file system type and
    // source, and "\040" is the octal escape for a space.
    const QByteArray table =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "23 22 0:5 / /proc rw - proc proc rw\n"
        "24 22 0:21 / /tmp rw - tmpfs tmpfs rw\n"
        "30 22 8:17 / /media/user/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
        "31 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
        "32 22 0:50 / /mnt/share rw - cifs //srv/share rw\n"
        "33 22 0:51 / /srv/nfs rw - nfs4 srv:/x rw\n"
        "garbage line\n"
        "34 22 8:17 / /media/user/USB\\040STICK rw - exfat /dev/sdb1 rw\n";
    const std::vector<TShellDrive> drives = ParseMountTable(table);
    // Five drives: "/", the USB stick, the CD-ROM, the cifs share and the nfs4 mount. proc, tmpfs
    // and the garbage line give none.
    ASSERT_EQ(drives.size(), 5u);
    EXPECT_EQ(drives[0].MountPoint, QByteArray("/"));
    EXPECT_EQ(drives[1].MountPoint, QByteArray("/media/user/USB STICK"));
    EXPECT_EQ(drives[1].Type, DRIVE_REMOVABLE);
    // The stick appears twice in the table. It yields one drive, and the later exfat line's type
    // is the one kept.
    EXPECT_EQ(drives[1].FsType, QStringLiteral("exfat"));
    EXPECT_EQ(drives[2].Type, DRIVE_CDROM);
    // drives[3] is the cifs mount on /mnt/share.
    EXPECT_EQ(drives[3].Type, DRIVE_REMOTE);
    EXPECT_EQ(drives[4].MountPoint, QByteArray("/srv/nfs"));
    // Without a line for "/" the root is still a drive.
    EXPECT_EQ(ParseMountTable(QByteArray()).size(), 1u);
}

// Damaged mount-table lines are left out whole; the other lines still give their drives, and
// "/" is always one.
TEST(ShellNamespaceTest, DamagedMountTableLinesAreLeftOut)
{
    const struct {
        const char* what;
        QByteArray line;
        QByteArray mountPoint; // the drive the line gives besides "/", "" for none
    } cases[] = {
        {"cut before the separator", "30 22 8:17 / /media/u/a rw", ""},
        {"cut after the separator", "30 22 8:17 / /media/u/a rw -", ""},
        {"separator among the first fields", "30 22 - / /media/u/a rw - vfat /dev/sdb1 rw", ""},
        {"no fields", "", ""},
        {"blanks only", "      ", ""},
        {"empty mount point", "30 22 8:17 /  rw - vfat /dev/sdb1 rw", ""},
        {"relative mount point", "30 22 8:17 / media/u/a rw - vfat /dev/sdb1 rw", ""},
        {"zero byte in the mount point",
         QByteArray("30 22 8:17 / /media/u/a\0b rw - vfat /dev/sdb1 rw").replace("\\0", QByteArray(1, '\0')),
         ""},
        {"escaped zero byte", "30 22 8:17 / /media/u/a\\000b rw - vfat /dev/sdb1 rw", "/media/u/a\\000b"},
        {"escape cut short", "30 22 8:17 / /media/u/a\\04 rw - vfat /dev/sdb1 rw", "/media/u/a\\04"},
        {"escape of no octal digits", "30 22 8:17 / /media/u/a\\09x rw - vfat /dev/sdb1 rw",
         "/media/u/a\\09x"},
        {"escape with a sign", "30 22 8:17 / /media/u/a\\+12 rw - vfat /dev/sdb1 rw", "/media/u/a\\+12"},
        {"escape above a byte", "30 22 8:17 / /media/u/a\\777 rw - vfat /dev/sdb1 rw", "/media/u/a\\777"},
        {"line ending in a return", "30 22 8:17 / /media/u/a rw - vfat /dev/sdb1 rw\r", "/media/u/a"},
    };
    // Each case line is followed by a valid CD-ROM line. The expected list is always "/" first,
    // then the case's own drive if it has one, then /media/cdrom.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TShellDrive> drives =
            ParseMountTable(c.line + "\n31 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n");
        std::vector<QByteArray> points;
        for (const TShellDrive& d : drives)
            points.push_back(d.MountPoint);
        std::vector<QByteArray> expected{"/"};
        // Escapes that are not three octal digits making a byte, and the escape of a zero byte,
        // stay in the mount point as written.
        if (!c.mountPoint.isEmpty())
            expected.push_back(c.mountPoint);
        expected.push_back("/media/cdrom");
        EXPECT_EQ(points, expected);
    }
}

TEST(ShellNamespaceTest, NewFolderNamesAndFailures)
{
    ShellHome home(QStringLiteral("ns-newfolder"));
    const QString dir = home.Root + QStringLiteral("/nf");
    QDir().mkpath(dir);
    QString name;
    ASSERT_TRUE(NSShCreateNewFolder(dir, name));
    // The first free name is the plain one.
    EXPECT_EQ(name, QStringLiteral("New Folder"));
    ASSERT_TRUE(NSShCreateNewFolder(dir, name));
    // With "New Folder" taken, the number starts at 2.
    EXPECT_EQ(name, QStringLiteral("New Folder (2)"));
    // Every numbered name up to the attempt limit is taken, so the next call must switch to the
    // other naming scheme.
    for (int n = 3; n <= NSSH_MAX_FOLDER_ATTEMPTS; ++n)
        QDir().mkpath(dir + QStringLiteral("/New Folder (%1)").arg(n));
    ASSERT_TRUE(NSShCreateNewFolder(dir, name));
    EXPECT_EQ(name, QStringLiteral("fldr"));

    // A trailing slash on the folder is accepted, and the second scheme numbers on from the first:
    // fldr, then fldr2.
    ASSERT_TRUE(NSShCreateNewFolder(dir + QStringLiteral("/"), name));
    EXPECT_EQ(name, QStringLiteral("fldr2"));

    // No folder given: the current one.
    const QString current = home.Root + QStringLiteral("/current");
    QDir().mkpath(current);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current));
    const bool made = NSShCreateNewFolder(QString(), name);
    // The working folder is put back before any check, so a failure cannot leave it changed for
    // later tests.
    QDir::setCurrent(before);
    EXPECT_TRUE(made);
    EXPECT_TRUE(QFileInfo(current + QStringLiteral("/New Folder")).isDir());

    // Each scheme warns with the reason that stopped it, then a last warning says no name was
    // free.
    const QString locked = home.Root + QStringLiteral("/locked");
    QDir().mkpath(locked);
    // Tests that cannot lock a folder here are skipped rather than failed.
    testsupport::FolderLock lock(locked);
    if (!lock.Ok())
        GTEST_SKIP() << "no way to lock a folder here";
    testsupport::MessageRecorder messages;
    EXPECT_FALSE(NSShCreateNewFolder(locked, name));
    // Three messages: one for each of the two naming schemes, then the final no-free-name message.
    ASSERT_EQ(messages.texts.size(), 3);
    // The lock's own reason (denied, or not permitted for root), never "exists".
    const QString reason = messages.texts[0].section(QStringLiteral("\n\n"), 1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_NE(reason, SysErrorMessage(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(messages.texts[0],
              QStringLiteral("Unable to create the folder '%1/New Folder'\n\n%2").arg(locked, reason));
    EXPECT_EQ(messages.texts[1],
              QStringLiteral("Unable to create the folder '%1/fldr'\n\n%2").arg(locked, reason));
    // The final message names the plain "New Folder" without a folder and gives the already-exists
    // text.
    EXPECT_EQ(messages.texts[2], QStringLiteral("Unable to create the folder 'New Folder'\n\n") +
                                     SysErrorMessage(ERROR_ALREADY_EXISTS));
    // No attempt left anything behind in the locked folder.
    EXPECT_TRUE(QDir(locked).isEmpty());
}

TEST(ShellNamespaceTest, LocatorTellsOfChangesAndOfTheDesktopSetAgain)
{
    ShellHome home(QStringLiteral("ns-locator"));
    int changes = 0;
    TNSShellLocator locator;
    locator.OnChange = [&](TNSShellLocator*) { ++changes; };
    locator.SetPathName(home.Home);
    // Setting the same path a second time raises no change.
    locator.SetPathName(home.Home);
    EXPECT_EQ(changes, 1);
    // The desktop set on a locator that holds it already is told again.
    locator.SetIdList(nullptr);
    EXPECT_EQ(changes, 2);
    // Clear counts as a change even right after the desktop was set.
    locator.Clear();
    EXPECT_EQ(changes, 3);
    const uint8_t desktop[2] = {0, 0};
    locator.SetIdList(desktop);
    EXPECT_EQ(changes, 4);
    // Setting the empty list leaves the locator with a null IdList, the same as
    // SetIdList(nullptr).
    EXPECT_EQ(locator.IdList(), nullptr);
    locator.SetCSIDL(csidlFonts);
    TNSShellLocator other;
    other.SetCSIDL(csidlPrinters);
    int otherChanges = 0;
    // OnChange is attached after SetCSIDL, so that earlier change is not counted.
    other.OnChange = [&](TNSShellLocator*) { ++otherChanges; };
    // The first Assign copies a different place and raises one change. The second copies an equal
    // one and raises none.
    other.Assign(&locator);
    EXPECT_EQ(otherChanges, 1);
    other.Assign(&locator);
    EXPECT_EQ(otherChanges, 1);
    EXPECT_EQ(other.CSIDL(), csidlFonts);
}

TEST(ShellNamespaceTest, LocatorStreamIsCheckedWhenRead)
{
    ShellHome home(QStringLiteral("ns-stream"));
    TNSShellLocator locator;
    // A locator that holds nothing writes an empty stream.
    EXPECT_TRUE(locator.WriteData().isEmpty());
    locator.SetPathName(home.Home);
    const QByteArray data = locator.WriteData();
    TNSShellLocator back;
    // A stream written from a path reads back into an equal locator.
    ASSERT_TRUE(back.ReadData(data));
    EXPECT_TRUE(back.IsEqual(locator));
    TNSShellLocator desktop;
    ASSERT_TRUE(desktop.ReadData(QByteArray("\0\0\0\0\0", 5)));
    EXPECT_EQ(desktop.CSIDL(), csidlDesktop);

    QByteArray longLength = data;
    // An altered copy of a valid stream, which the test expects ReadData to refuse.
    longLength[1] = char(0x7F);
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\0\1", 2),
        longLength,
        data.left(data.size() - 1),
        QByteArray("\1", 1),
        QByteArray("\1\xff", 2),
        QByteArray("\0\4\0\0\0\1\0\0\0", 9),
    };
    // Each locator starts at the home path, so a refused read can be seen to leave it unchanged.
    for (const QByteArray& c : cases) {
        TNSShellLocator l;
        l.SetPathName(home.Home);
        // The hex form of the damaged input goes into the failure message.
        EXPECT_FALSE(l.ReadData(c)) << c.toHex().constData();
        EXPECT_EQ(l.PathName(), home.Home);
    }
}

TEST(ShellNamespaceTest, NamesKeepTheirBytesAndShowAsOneLine)
{
    const struct {
        QByteArray bytes;
        QString shown;
    } names[] = {
        {"plain.txt", QStringLiteral("plain.txt")},
        {"caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"bad\xff\xfe", QStringLiteral("bad\uFFFD\uFFFD")},
        {"bad\xef\xbf\xbd", QStringLiteral("bad\uFFFD")},
        {"two\nlines\r\t\x7f", QStringLiteral("two\u21B5lines\u21B5\uFFFD\uFFFD")},
        // Overlong, surrogate and cut-off sequences are no UTF-8.
        {"\xc0\xaf\xed\xa0\x80\xe2\x82", QString(7, QChar(0xFFFD))},
        {"\xf0\x9f\x8e\xb5.mp3", QStringLiteral("\U0001F3B5.mp3")},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.bytes.toHex().constData());
        // Decoding and encoding again must give back every byte, valid UTF-8 or not.
        EXPECT_EQ(EncodeNativeName(DecodeNativeName(n.bytes)), n.bytes);
        EXPECT_EQ(ShowNativeName(n.bytes), n.shown);
        // A setting keeps the bytes whole.
        const QString stored = StoredPathName(DecodeNativeName("/dir/" + n.bytes));
        // A stored path may be a file: URL or a plain string; either branch must give back the
        // original bytes.
        const QByteArray back = stored.startsWith(QLatin1String("file:"))
                                    ? NativePathOfFileUrl(stored.toLatin1())
                                    : EncodeNativeName(stored);
        EXPECT_EQ(back, "/dir/" + n.bytes);
    }
    // URLs from outside: only this machine's files, every escape a byte, nothing with a NUL.
    const struct {
        const char* url;
        QByteArray path;
    } urls[] = {
        {"file:///caf%E9/x%20y", "/caf\xe9/x y"},
        {"file://localhost/a", "/a"},
        {"file:/a", "/a"},
        {"file:///a#fragment", "/a"},
        {"file:///a%zz", "/a%zz"},
        {"file://elsewhere/a", ""},
        {"file://", ""},
        {"file:", ""},
        {"file:relative", ""},
        {"file:///a%00b", ""},
        {"http://host/a", ""},
        {"", ""},
    };
    for (const auto& u : urls)
        EXPECT_EQ(NativePathOfFileUrl(u.url), u.path) << u.url;
    // A literal % is written as %25, a space as %20, and the byte E9 as %E9.
    EXPECT_EQ(FileUrlOfNativePath("/caf\xe9/x y%"), QByteArray("file:///caf%E9/x%20y%25"));
}

TEST(ShellNamespaceTest, UriListsFromOutsideGiveTheirLocalFiles)
{
    const struct {
        QByteArray list;
        QList<QByteArray> paths;
    } cases[] = {
        {"file:///a\r\nfile:///b%FF\r\n", {"/a", "/b\xff"}},
        {"# comment\nfile:///a\n\nhttp://x/y\n", {"/a"}},
        {"\r\n\r\n", {}},
        {QByteArray(100000, 'f'), {}},
        {"file:///a%00\nfile://remote/b\n", {}},
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), c.list);
        EXPECT_EQ(ShellItemsPaths(&data), c.paths) << c.list.left(40).constData();
    }
}

namespace {

// A FIFO, a socket and a device: things that are no files' contents.
struct SpecialFiles {
    // Makes a FIFO at dir/pipe and a Unix socket bound at dir/sock, and uses /dev/null as the
    // device.
    explicit SpecialFiles(const QByteArray& dir)
        : Fifo(dir + "/pipe"), Socket(dir + "/sock"), Device("/dev/null")
    {
        EXPECT_EQ(::mkfifo(Fifo.constData(), 0644), 0);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zero-filled and at most size-1 bytes are copied, so sun_path always ends
        // in a zero byte.
        std::strncpy(address.sun_path, Socket.constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Closing the socket leaves its file in the folder; the folder is the test's own.
    ~SpecialFiles() { ::close(m_socket); }
    QByteArray Fifo, Socket, Device;

private:
    int m_socket = -1;
};

// Writes into every FIFO that a reader opens until Stop, so that a copy that wrongly reads one
// ends instead of waiting forever; Opened tells whether any reader came.
class FifoFeeder {
public:
    // The thread keeps opening each FIFO for writing without blocking. Such an open fails when no
    // reader has the FIFO open, so m_opened is set only if some reader came.
    explicit FifoFeeder(QList<QByteArray> fifos)
        : m_thread([this, fifos] {
              // A reader that goes first is no reason to end the test.
              sigset_t pipe;
              sigemptyset(&pipe);
              sigaddset(&pipe, SIGPIPE);
              // SIGPIPE is blocked in this thread, so a reader that closes before the write makes
              // write fail instead of killing the process.
              pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
              while (!m_stop)
                  for (const QByteArray& f : fifos) {
                      // O_CLOEXEC keeps the descriptor from passing into any program started
                      // meanwhile.
                      const int fd = ::open(f.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd < 0)
                          continue;
                      m_opened = true;
                      (void)!::write(fd, "abc", 3);
                      ::close(fd);
                  }
          })
    {
    }
    ~FifoFeeder() { Stop(); }
    // Sets the flag and then joins. The joinable check makes a second call, such as the
    // destructor's after an explicit Stop, do nothing.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Opened() const { return m_opened; }

private:
    // Both flags are shared between the feeding thread and the test thread, hence atomics.
    std::atomic<bool> m_stop{false}, m_opened{false};
    std::thread m_thread;
};

// Uses lstat, so a dangling link, a FIFO or a socket counts as existing without being followed.
bool LExists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray LinkText(const QByteArray& path)
{
    QByteArray text(4096, '\0');
    // readlink does not add a terminator. n is the length, and a failure gives an empty array.
    const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
    return n < 0 ? QByteArray() : text.left(int(n));
}

} // namespace

TEST(ShellNamespaceTest, CopiesRefuseFifosSocketsAndDevicesWithoutOpeningThem)
{
    ShellHome home(QStringLiteral("ns-special"));
    const QByteArray from = QFile::encodeName(home.Root) + "/from", to = QFile::encodeName(home.Root) + "/to";
    ASSERT_EQ(::mkdir(from.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(to.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((from + "/folder").constData(), 0755), 0);
    Touch(QFile::decodeName(from + "/folder/inside.txt"), "in");
    Touch(QFile::decodeName(from + "/plain.txt"), "plain");
    SpecialFiles special(from);
    ASSERT_EQ(::mkfifo((from + "/folder/inner pipe").constData(), 0644), 0);
    // Both FIFOs are fed: the one at the top and the one inside the folder that gets copied.
    FifoFeeder feeder({special.Fifo, from + "/folder/inner pipe"});
    const QString refused = NSResString(SSpecialFileRefused);

    for (const QByteArray& path : {special.Fifo, special.Socket, special.Device}) {
        SCOPED_TRACE(path.constData());
        QString message;
        // Each special file alone is refused with ERROR_SPECIAL_FILE, and the message is built
        // from SCannotCopyItem with the refusal reason and the path.
        EXPECT_EQ(ShellTransferItems(to, {path}, tmCopy, &message), HRESULT_FROM_WIN32(ERROR_SPECIAL_FILE));
        EXPECT_EQ(message, FormatStrPos(NSResString(SCannotCopyItem), {refused, QString::fromUtf8(path)}));
        // to plus the part from the last slash names the copy's would-be path, for example
        // ".../to/pipe" or ".../to/null".
        EXPECT_FALSE(LExists(to + path.mid(path.lastIndexOf('/'))));
    }
    // The rest of a folder and of the items is copied; the first one refused is named.
    QString message;
    // The folder is handled before the top FIFO, so its inner pipe is the first refused item and
    // the one the message names.
    EXPECT_EQ(ShellTransferItems(to, {from + "/folder", special.Fifo, from + "/plain.txt"}, tmCopy, &message),
              HRESULT_FROM_WIN32(ERROR_SPECIAL_FILE));
    EXPECT_TRUE(message.contains(QString::fromUtf8(from + "/folder/inner pipe"))) << message.toStdString();
    EXPECT_TRUE(QFile::exists(QFile::decodeName(to + "/folder/inside.txt")));
    EXPECT_FALSE(LExists(to + "/folder/inner pipe"));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(to + "/plain.txt")));
    // A link opens nothing either: it is made.
    EXPECT_EQ(ShellTransferItems(to, {special.Fifo}, tmLink), S_OK);
    EXPECT_EQ(LinkText(to + "/pipe"), special.Fifo);

    // A URI list naming a device, pasted: refused with the device named.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), "file:///dev/null\r\n");
    QApplication::clipboard()->setMimeData(data);
    const QByteArray pasteDir = QFile::encodeName(home.Root) + "/paste";
    ASSERT_EQ(::mkdir(pasteDir.constData(), 0755), 0);
    std::unique_ptr<TContextMenu> menu;
    ASSERT_EQ(NSGetContextMenu(FolderOf(QFile::decodeName(pasteDir)), {}, nullptr, menu), S_OK);
    EXPECT_EQ(NSInvokeVerb(menu.get(), QStringLiteral("paste"), nullptr),
              HRESULT_FROM_WIN32(ERROR_SPECIAL_FILE));
    // The menu keeps the failure's text, and it names the device.
    EXPECT_TRUE(menu->ErrorText().contains(QStringLiteral("/dev/null")));
    EXPECT_FALSE(LExists(pasteDir + "/null"));
    QApplication::clipboard()->clear();
    // Stopped before Opened is read, so the flag can no longer change.
    feeder.Stop();
    // No copy or paste ever opened either FIFO for reading.
    EXPECT_FALSE(feeder.Opened());
}

TEST(ShellNamespaceTest, EveryFailureShowsItsOwnReason)
{
    // Each errno keeps its own text, also those no Win32 code of the namespace stands for.
    for (int e : {ENOENT, ENOTDIR,      EACCES, EPERM,   EEXIST, ENOTEMPTY, ENOSPC, EDQUOT,
                  EROFS,  ENAMETOOLONG, EINVAL, EXDEV,   EMFILE, ENFILE,    ENOMEM, ENOMEDIUM,
                  EIO,    EBUSY,        ELOOP,  ETXTBSY, EISDIR, EFBIG,     ESTALE, EOPNOTSUPP})
        EXPECT_EQ(HResultMessage(HResultFromErrno(e)), QString::fromLocal8Bit(std::strerror(e))) << e;
    // The codes the controls compare stay the same.
    EXPECT_EQ(Win32ErrorFromErrno(EEXIST), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    // Zero maps to zero, not to an error.
    EXPECT_EQ(Win32ErrorFromErrno(0), 0u);
    // A name that cannot be one says why.
    EXPECT_EQ(HResultMessage(HRESULT_FROM_WIN32(ERROR_INVALID_NAME)), NSResString(SInvalidItemName));
    EXPECT_FALSE(NSResString(SInvalidItemName).isEmpty());
}

TEST(ShellNamespaceTest, LinksAreSymbolicLinksToTheirTargets)
{
    ShellHome home(QStringLiteral("ns-links"));
    const QString dir = home.Root + QStringLiteral("/links");
    QDir().mkpath(dir + QStringLiteral("/sub"));
    Touch(dir + QStringLiteral("/target.txt"), "12345");
    const QString target = dir + QStringLiteral("/target.txt");
    const QByteArray link = QFile::encodeName(dir) + "/to target";

    ASSERT_EQ(CreateQuickShortcut(QFile::decodeName(link), target), S_OK);
    // The link's text is the target's absolute path.
    EXPECT_EQ(LinkText(link), QFile::encodeName(target));
    TLinkData data;
    ASSERT_EQ(ResolveShortcut(QFile::decodeName(link), data, true), S_OK);
    EXPECT_EQ(data.PathName, target);
    // The target path serves as the description, and WorkDir is the target's folder.
    EXPECT_EQ(data.Desc, target);
    EXPECT_EQ(data.WorkDir, dir);
    EXPECT_EQ(data.FindData.cFileName, QStringLiteral("target.txt"));
    // "12345" is five bytes, taken from the target, not from the link.
    EXPECT_EQ(data.FindData.nFileSize, 5);
    EXPECT_EQ(data.FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // A relative target is read from the link's folder; with resolve a chain is followed.
    ASSERT_EQ(::symlink("sub", (QFile::encodeName(dir) + "/rel").constData()), 0);
    ASSERT_EQ(ResolveShortcut(dir + QStringLiteral("/rel"), data, false), S_OK);
    EXPECT_EQ(data.PathName, dir + QStringLiteral("/sub"));
    EXPECT_EQ(data.FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_EQ(::symlink("to target", (QFile::encodeName(dir) + "/chain").constData()), 0);
    // Without resolve only the first link is followed: chain gives the path of "to target". With
    // resolve it goes on to target.txt.
    ASSERT_EQ(ResolveShortcut(dir + QStringLiteral("/chain"), data, false), S_OK);
    EXPECT_EQ(data.PathName, QFile::decodeName(link));
    ASSERT_EQ(ResolveShortcut(dir + QStringLiteral("/chain"), data, true), S_OK);
    EXPECT_EQ(data.PathName, target);

    // ".." of a relative target leads where the kernel goes: out of the folder the link lies in
    // as it is, also when the link was reached through a link to that folder.
    QDir().mkpath(dir + QStringLiteral("/real/inner"));
    Touch(dir + QStringLiteral("/real/target.txt"), "real");
    // via leads to real/inner, and up inside it points at ../target.txt, which the kernel reads
    // from real/inner and which so reaches real/target.txt.
    ASSERT_EQ(::symlink("real/inner", (QFile::encodeName(dir) + "/via").constData()), 0);
    ASSERT_EQ(::symlink("../target.txt", (QFile::encodeName(dir) + "/real/inner/up").constData()), 0);
    // The canonical path is the file the kernel actually opens through via/up.
    const QString opened = QFileInfo(dir + QStringLiteral("/via/up")).canonicalFilePath();
    ASSERT_EQ(opened, QFileInfo(dir + QStringLiteral("/real/target.txt")).canonicalFilePath());
    // Three routes to up, each with and without resolve, must all land on the same file, with
    // WorkDir as that file's folder.
    for (const QString& through :
         {QStringLiteral("/via/up"), QStringLiteral("/real/../via/up"), QStringLiteral("/real/inner/up")})
        for (const bool resolve : {false, true}) {
            SCOPED_TRACE(through.toStdString() + (resolve ? " resolved" : ""));
            ASSERT_EQ(ResolveShortcut(dir + through, data, resolve), S_OK);
            EXPECT_EQ(QFileInfo(data.PathName).canonicalFilePath(), opened);
            // "real" is four bytes.
            EXPECT_EQ(data.FindData.nFileSize, 4);
            EXPECT_EQ(QFileInfo(data.WorkDir).canonicalFilePath(), QFileInfo(opened).path());
        }
    // A link made there works out its folder the same way.
    ASSERT_EQ(CreateQuickShortcut(dir + QStringLiteral("/via/again"), QStringLiteral("../target.txt")), S_OK);
    ASSERT_EQ(ResolveShortcut(dir + QStringLiteral("/via/again"), data, false), S_OK);
    EXPECT_EQ(QFileInfo(data.PathName).canonicalFilePath(), opened);

    // A link whose target went resolves only without resolve; a file that is no link not at all.
    ASSERT_EQ(::symlink("gone", (QFile::encodeName(dir) + "/dangling").constData()), 0);
    // The target "gone" does not exist, so resolving fails with file-not-found.
    EXPECT_EQ(ResolveShortcut(dir + QStringLiteral("/dangling"), data, true),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(ResolveShortcut(dir + QStringLiteral("/dangling"), data, false), S_OK);
    // Without resolve the path is built from the link's folder, and no attributes are found.
    EXPECT_EQ(data.PathName, dir + QStringLiteral("/gone"));
    EXPECT_EQ(data.FindData.dwFileAttributes, 0u);
    // A regular file is not a link, so resolving it is refused as an invalid argument.
    EXPECT_EQ(ResolveShortcut(target, data, false), E_INVALIDARG);

    // What a link cannot keep is refused, and nothing is made; an option not asked for is no
    // reason to refuse.
    const struct {
        const char* name;
        TLinkDataOptions options;
        void (*fill)(TLinkData&);
        HRESULT result;
    } cases[] = {
        {"args", LinkOption(ldoUseArgs), [](TLinkData& d) { d.Args = QStringLiteral("-x"); }, E_INVALIDARG},
        {"icon", LinkOption(ldoUseIcon), [](TLinkData& d) { d.IconFile = QStringLiteral("/i.ico"); },
         E_INVALIDARG},
        {"hotkey", LinkOption(ldoUseHotKey), [](TLinkData& d) { d.HotKey = 0x441; }, E_INVALIDARG},
        {"show", LinkOption(ldoUseShowCmd), [](TLinkData& d) { d.ShowCmd = 3; }, E_INVALIDARG},
        {"desc", LinkOption(ldoUseDesc), [](TLinkData& d) { d.Desc = QStringLiteral("other words"); },
         E_INVALIDARG},
        {"workdir", LinkOption(ldoUseWorkDir), [](TLinkData& d) { d.WorkDir = QStringLiteral("/tmp"); },
         E_INVALIDARG},
        {"unasked", 0, [](TLinkData& d) { d.Args = QStringLiteral("-x"); }, S_OK},
        {"plain", LinkOption(ldoUseShowCmd), [](TLinkData&) {}, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkData d;
        d.PathName = target;
        d.Options = c.options;
        c.fill(d);
        const QString file = dir + QStringLiteral("/case ") + QLatin1String(c.name);
        EXPECT_EQ(CreateShortcut(file, d), c.result);
        // A link file exists exactly when CreateShortcut succeeded.
        EXPECT_EQ(LExists(QFile::encodeName(file)), c.result == S_OK);
    }
    // A folder linked into itself or below it would make a loop: refused, nothing made.
    const QByteArray sub = QFile::encodeName(dir + QStringLiteral("/sub"));
    // Linking sub into itself, and then its parent into it, must both fail.
    EXPECT_TRUE(FAILED(ShellTransferItems(sub, {sub}, tmLink)));
    EXPECT_TRUE(FAILED(ShellTransferItems(sub, {QFile::encodeName(dir)}, tmLink)));
    // System is included so that links and other entries that are not plain files or folders count
    // too.
    EXPECT_TRUE(
        QDir(dir + QStringLiteral("/sub")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    // A name in use is never replaced.
    EXPECT_EQ(CreateQuickShortcut(target, dir + QStringLiteral("/sub")),
              HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("12345"));
}

TEST(ShellNamespaceTest, TheLinkCommandMakesALinkBesideTheItem)
{
    ShellHome home(QStringLiteral("ns-link-verb"));
    const QString dir = home.Root + QStringLiteral("/music");
    QDir().mkpath(dir);
    Touch(dir + QStringLiteral("/song.mp3"));
    // The first link name is taken by a plain file.
    Touch(dir + QStringLiteral("/Link to song.mp3"), "taken");
    std::unique_ptr<TContextMenu> menu = ItemMenu(FolderOf(dir), QStringLiteral("song.mp3"));
    ASSERT_NE(menu, nullptr);
    QMenu popup;
    // Command ids start at 1000, so each action's data is 1000 plus its verb offset.
    ASSERT_EQ(menu->QueryContextMenu(&popup, 1000, 0x7FFF, CMF_EXPLORE), S_OK);
    QAction* linkAction = nullptr;
    for (QAction* a : popup.actions())
        if (a->data().toInt() == 1000 + verbLink)
            linkAction = a;
    ASSERT_NE(linkAction, nullptr);
    EXPECT_EQ(linkAction->text(), NSResString(SCreateLinkMenu));
    EXPECT_TRUE(linkAction->isEnabled());
    ASSERT_EQ(NSInvokeVerb(menu.get(), QStringLiteral("link"), nullptr), S_OK);
    // The name in use is kept; the link takes the next free one.
    EXPECT_EQ(LinkText(QFile::encodeName(dir) + "/Link to song (2).mp3"),
              QFile::encodeName(dir + QStringLiteral("/song.mp3")));

    // In the virtual Computer folder there is no place for a link: the failure names the item.
    PItemIDList computer = nullptr;
    ASSERT_EQ(ShellGetSpecialFolderIdList(csidlDrives, computer), S_OK);
    TPidlHolder holdComputer(computer);
    IShellFolder drives;
    ASSERT_EQ(ShellGetFolderFromIdList(computer, drives), S_OK);
    // The root drive is named "/" in the Computer folder.
    std::unique_ptr<TContextMenu> driveMenu = ItemMenu(drives, QStringLiteral("/"));
    ASSERT_NE(driveMenu, nullptr);
    EXPECT_TRUE(FAILED(NSInvokeVerb(driveMenu.get(), QStringLiteral("link"), nullptr)));
    // The error text starts with the item's name; the rest is printed if the check fails.
    EXPECT_TRUE(driveMenu->ErrorText().startsWith(QStringLiteral("Cannot make a link to '/'")))
        << driveMenu->ErrorText().toStdString();
}

TEST(ShellNamespaceTest, UIObjectsOfItems)
{
    ShellHome home(QStringLiteral("ns-ui-objects"));
    const QString dir = home.Root + QStringLiteral("/ui");
    QDir().mkpath(dir + QStringLiteral("/folder"));
    Touch(dir + QStringLiteral("/file.txt"));
    IShellFolder folder = FolderOf(dir);
    PItemIDList sub = nullptr, file = nullptr;
    ASSERT_EQ(folder->ParseDisplayName(nullptr, QStringLiteral("folder"), sub), S_OK);
    ASSERT_EQ(folder->ParseDisplayName(nullptr, QStringLiteral("file.txt"), file), S_OK);
    TPidlHolder holdSub(sub), holdFile(file);
    PCItemIDList both[2] = {sub, file};
    TShellUIObject object;
    // Both items together give a context menu.
    ASSERT_EQ(folder->GetUIObjectOf(nullptr, 2, both, IID_IContextMenu, object), S_OK);
    EXPECT_NE(object.ContextMenu, nullptr);
    // The same object is reused, and asking for a data object leaves its context menu null.
    ASSERT_EQ(folder->GetUIObjectOf(nullptr, 2, both, IID_IDataObject, object), S_OK);
    ASSERT_NE(object.DataObject, nullptr);
    EXPECT_EQ(object.ContextMenu, nullptr);
    // The data object carries both paths in the order the items were given.
    EXPECT_EQ(ShellItemsPaths(object.DataObject.get()),
              QList<QByteArray>({QFile::encodeName(dir + QStringLiteral("/folder")),
                                 QFile::encodeName(dir + QStringLiteral("/file.txt"))}));
    // A drop target is a folder's, one at a time.
    ASSERT_EQ(folder->GetUIObjectOf(nullptr, 1, both, IID_IDropTarget, object), S_OK);
    EXPECT_EQ(object.DropTarget->Folder(), QFile::encodeName(dir + QStringLiteral("/folder")));
    // A file gives no drop target.
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 1, both + 1, IID_IDropTarget, object), E_NOINTERFACE);
    // Two items at once are refused as an invalid argument.
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 2, both, IID_IDropTarget, object), E_INVALIDARG);
    // The failed call also clears the drop target left by the earlier one.
    EXPECT_EQ(object.DropTarget, nullptr);
}
