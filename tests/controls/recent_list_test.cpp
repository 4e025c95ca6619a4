/*
 * Tests for the recent-files list. They cover how names are ordered and matched, how the list is
 * cut to its maximum, and how it is stored as numbered values in the registry or an ini file. They
 * also cover the File-menu, submenu and popup items it builds, with their accelerators, and the
 * click and obsolete-entry handling. Each test clears the stored section first, because makeList
 * ends with Loaded, which fills the list from the store. The menu fixture gives the list a
 * separator to insert its items in front of.
 */
#include "controls/recent_list.h"
#include "platform/registry_testing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <memory>

#include "support/test_support.h"

namespace {

// This is the stored form of the key, with a backslash at each end. SetAutoSaveName adds these
// backslashes to a bare path, so a list given either form reads the same section.
const QString kKey = QStringLiteral("\\Software\\Tarnwick\\Korvane\\2.x\\");
// The section holds one value per entry, named F0, F1 and so on, with F0 being the first entry.
const QString kSection = QStringLiteral("History File List");

// A File menu as the main window has it: the list goes in front of the separator N4.
struct FileMenuFixture {
    // The menu owns all three actions. Only n4 is handed to the list, and the list's items and
    // submenu are placed just before it.
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("&Open..."));
    QAction* n4 = menu.addSeparator();
    QAction* exit = menu.addAction(QStringLiteral("E&xit"));
};

// All settings sit between BeginLoading and Loaded, and Loaded leaves the list holding what the
// store had. With RemoveOnClick off, a click keeps its entry unless a test turns removal back on.
// Without a menu action, no menu items are built.
std::unique_ptr<TscMRUFileList> makeList(QAction* fileMenu = nullptr)
{
    auto list = std::make_unique<TscMRUFileList>();
    list->BeginLoading();
    list->RemoveOnClick = false;
    list->SetAutoSaveName(kKey);
    list->SetAutoSaveKey(kSection);
    if (fileMenu)
        list->SetFileMenu(fileMenu);
    list->Loaded();
    return list;
}

// Separators become "-" so that a whole menu compares as one string list. Texts keep their "&"
// exactly as the menu holds them.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Must run before makeList in each test, or the list would load names left behind by an earlier
// test.
void clearStore()
{
    TRegIniFile reg(kKey);
    reg.EraseSection(kSection);
}

} // namespace

// Adding a name already present moves it instead of duplicating it. With AddToTop off, "a" moves
// from the front to the end, giving c, b, a, and then e is appended after it.
TEST(RecentList, AddMovesExistingToTopAndKeepsCount)
{
    clearStore();
    auto list = makeList();
    for (const char* n : {"/d/a.kvo", "/d/b.kvo", "/d/c.kvo"})
        list->AddItem(QString::fromUtf8(n));
    EXPECT_EQ(list->Items, QStringList({"/d/c.kvo", "/d/b.kvo", "/d/a.kvo"}));
    list->AddItem(QStringLiteral("/d/a.kvo"));
    EXPECT_EQ(list->Items, QStringList({"/d/a.kvo", "/d/c.kvo", "/d/b.kvo"}));

    list->AddToTop = false;
    list->AddItem(QStringLiteral("/d/a.kvo"));
    list->AddItem(QStringLiteral("/d/e.kvo"));
    EXPECT_EQ(list->Items, QStringList({"/d/c.kvo", "/d/b.kvo", "/d/a.kvo", "/d/e.kvo"}));
}

// Matching is exact, so "LABEL" finds neither entry and the two case variants stay two entries.
TEST(RecentList, NamesDifferingInCaseAreDifferentFiles)
{
    clearStore();
    auto list = makeList();
    list->AddItem(QStringLiteral("/d/Label.kvo"));
    list->AddItem(QStringLiteral("/d/label.kvo"));
    EXPECT_EQ(list->Items, QStringList({"/d/label.kvo", "/d/Label.kvo"}));
    list->ClearItem(QStringLiteral("/d/LABEL.kvo"));   // no such entry: nothing changes
    EXPECT_EQ(list->Items.size(), 2);
    list->ClearItem(QStringLiteral("/d/Label.kvo"));
    EXPECT_EQ(list->Items, QStringList({"/d/label.kvo"}));
}

// With the default maximum of 5, the sixth add drops the oldest name at the far end. Lowering the
// maximum to 3 cuts 3 and 2 in the same way.
TEST(RecentList, TrimsToMaximumFromTheFarEnd)
{
    clearStore();
    auto list = makeList();
    ASSERT_EQ(list->Maximum(), 5);
    for (int i = 1; i <= 6; ++i)
        list->AddItem(QStringLiteral("/d/%1.kvo").arg(i));
    EXPECT_EQ(list->Items, QStringList({"/d/6.kvo", "/d/5.kvo", "/d/4.kvo", "/d/3.kvo", "/d/2.kvo"}));

    list->SetMaximum(3);
    EXPECT_EQ(list->Items, QStringList({"/d/6.kvo", "/d/5.kvo", "/d/4.kvo"}));

    list->AddToTop = false;   // appending drops from the front
    list->AddItem(QStringLiteral("/d/7.kvo"));
    EXPECT_EQ(list->Items, QStringList({"/d/5.kvo", "/d/4.kvo", "/d/7.kvo"}));
}

// Once the first list is gone, the store holds one numbered value per entry, with F0 as the
// newest. A name with spaces and "&" must come back unchanged, and a later Save rewrites the
// section so that no value beyond the current count remains.
TEST(RecentList, SavesNumberedValuesAndReloadsInOrder)
{
    clearStore();
    {
        auto list = makeList();
        list->AddItem(QStringLiteral("/d/old.kvo"));
        list->AddItem(QStringLiteral("/home/u/My & Co/x.kvo"));
        list->AddItem(QStringLiteral("/d/new.kvo"));
    }
    {
        TRegIniFile reg(kKey);
        EXPECT_EQ(reg.ReadSection(kSection), QStringList({"F0", "F1", "F2"}));
        EXPECT_EQ(reg.ReadString(kSection, "F0", ""), "/d/new.kvo");
        EXPECT_EQ(reg.ReadString(kSection, "F1", ""), "/home/u/My & Co/x.kvo");
        EXPECT_EQ(reg.ReadString(kSection, "F2", ""), "/d/old.kvo");
    }
    auto list = makeList();
    EXPECT_EQ(list->Items, QStringList({"/d/new.kvo", "/home/u/My & Co/x.kvo", "/d/old.kvo"}));

    // Fewer names leave no stale values behind.
    list->ClearItem(QStringLiteral("/d/new.kvo"));
    list->ClearItem(QStringLiteral("/d/old.kvo"));
    ASSERT_TRUE(list->Save());
    TRegIniFile reg(kKey);
    EXPECT_EQ(reg.ReadSection(kSection), QStringList({"F0"}));
    list->ClearAllItems();
    ASSERT_TRUE(list->Save());
    EXPECT_TRUE(reg.ReadSection(kSection).isEmpty());
}

// The manual's table of settings names the values as the list writes them.
TEST(RecentList, TheManualNamesTheStoredValues)
{
    // The help page's table must pair the section name with the F0, F1 naming that the store uses.
    QFile manual(QStringLiteral(KORVANE_SOURCE_DIR "/data/kv_enu.html"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manual.readAll());
    const qsizetype row = text.indexOf(QStringLiteral("<td>History File List</td>"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(text.mid(row).startsWith(QStringLiteral("<td>History File List</td><td>F0, F1, ...</td>")));
}

// A list grown huge elsewhere loads as fast as a short one, keeps only its first entries and
// shrinks to them when saved.
TEST(RecentList, HugeStoredListIsCutToTheMaximum)
{
    // The test writes 20000 values straight into the hive file's text. The parse counter rising by
    // one shows the load reads the file a single time. Only F0 to F4 survive, and the save shrinks
    // the section to those five.
    clearStore();
    QByteArray text;
    {
        QFile f(RegHiveFile(RootKey::CurrentUser));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text = f.readAll();
    }
    // This header names the same path as kKey under the current-user root, so the list reads these
    // values.
    text += "\n[HKEY_CURRENT_USER\\Software\\Tarnwick\\Korvane\\2.x\\History File List]\n";
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("\"F%1\"=\"/d/%1.kvo\"\n").arg(i).toUtf8();
    {
        QFile f(RegHiveFile(RootKey::CurrentUser));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    const int parses = RegHiveFileParses();
    auto list = makeList();
    EXPECT_EQ(RegHiveFileParses(), parses + 1);
    EXPECT_EQ(list->Items, QStringList({"/d/0.kvo", "/d/1.kvo", "/d/2.kvo", "/d/3.kvo", "/d/4.kvo"}));
    ASSERT_TRUE(list->Save());
    EXPECT_EQ(TRegIniFile(kKey).ReadSection(kSection).size(), 5);
}

// Without BeginLoading, each setter acts at once. Setting the section alone loads nothing while
// the name is still the default, and setting the name then reloads and wraps it in backslashes.
TEST(RecentList, SettingTheKeyReloadsAndAddsBackslashes)
{
    clearStore();
    {
        TRegIniFile reg(kKey);
        reg.WriteString(kSection, "F0", "/d/one.kvo");
        reg.WriteString(kSection, "F1", "/d/two.kvo");
    }
    TscMRUFileList list;
    list.SetAutoSaveKey(kSection);
    EXPECT_TRUE(list.Items.isEmpty());   // still the component's default key
    list.SetAutoSaveName(QStringLiteral("Software\\Tarnwick\\Korvane\\2.x"));
    EXPECT_EQ(list.AutoSaveName(), kKey);
    EXPECT_EQ(list.Items, QStringList({"/d/one.kvo", "/d/two.kvo"}));
}

// With UseRegistry off, the name is a file path kept as given. The "=" inside a stored name must
// round-trip through the ini format.
TEST(RecentList, IniFileStorage)
{
    const QString path = testsupport::freshDir("mru-ini") + "/mru.ini";
    {
        TscMRUFileList list;
        list.UseRegistry = false;
        list.SetAutoSaveName(path);
        EXPECT_EQ(list.AutoSaveName(), path);   // no backslashes for a file name
        list.SetAutoSaveKey(kSection);
        list.AddItem("/d/a=b.kvo");
        list.AddItem("/d/c.kvo");
    }
    TscMRUFileList list;
    list.UseRegistry = false;
    list.SetAutoSaveName(path);
    list.SetAutoSaveKey(kSection);
    EXPECT_EQ(list.Items, QStringList({"/d/c.kvo", "/d/a=b.kvo"}));
}

// With InsertSeparator off, the submenu sits directly before n4 and exists only while the list has
// entries. Numbering starts at the newest entry. Each "&" in a path is doubled in the shown text,
// but FullCaption keeps it single.
TEST(RecentList, SubmenuAtTheSeparatorWithCommands)
{
    clearStore();
    FileMenuFixture f;
    auto list = makeList(f.n4);
    list->SetInsertSeparator(false);
    list->SetUseSubmenu(true);
    list->SetSubmenuName(QStringLiteral("Recent &Files"));
    list->SetMaxCaptionWidth(0);
    EXPECT_EQ(texts(&f.menu), QStringList({"&Open...", "-", "E&xit"}));   // empty list: no submenu

    list->AddItem(QStringLiteral("/d/a.kvo"));
    list->AddItem(QStringLiteral("/d/R&D/b.kvo"));
    ASSERT_EQ(texts(&f.menu), QStringList({"&Open...", "Recent &Files", "-", "E&xit"}));
    QMenu* sub = QMenu::menuInAction(f.menu.actions().at(1));
    ASSERT_NE(sub, nullptr);
    // The "&" of a folder name shows as itself; the accelerator stays.
    EXPECT_EQ(texts(sub), QStringList({"&1 /d/R&&D/b.kvo", "&2 /d/a.kvo", "-", "&Clear MRU List",
                                       "&Remove Obsolete"}));
    auto* first = qobject_cast<TMRUMenuItem*>(sub->actions().at(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ItemNumber, 1);
    EXPECT_EQ(first->FullCaption, "&1 /d/R&D/b.kvo");

    list->SetClearItemName(QStringLiteral("&Clear All List"));
    list->SetShowRemoveObsolete(false);
    sub = QMenu::menuInAction(f.menu.actions().at(1));
    EXPECT_EQ(texts(sub), QStringList({"&1 /d/R&&D/b.kvo", "&2 /d/a.kvo", "-", "&Clear All List"}));
    list->SetClearItemName(QString());   // empty caption: the component's own
    sub = QMenu::menuInAction(f.menu.actions().at(1));
    EXPECT_EQ(sub->actions().last()->text(), "&Clear MRU List");

    // Destroying the list takes its submenu out of the menu, leaving the fixture's three actions.
    list.reset();   // the list's items leave the menu with it
    EXPECT_EQ(texts(&f.menu), QStringList({"&Open...", "-", "E&xit"}));
}

// With AutoSave off, the stored F0 is neither loaded nor overwritten by the new name.
TEST(RecentList, WithoutAutoSaveNothingIsLoadedOrSaved)
{
    clearStore();
    TRegIniFile(kKey).WriteString(kSection, "F0", "/d/stored.kvo");
    {
        TscMRUFileList list;
        list.AutoSave = false;
        list.SetAutoSaveName(kKey);
        list.SetAutoSaveKey(kSection);
        EXPECT_TRUE(list.Items.isEmpty());
        list.AddItem("/d/new.kvo");
    }
    EXPECT_EQ(TRegIniFile(kKey).ReadString(kSection, "F0", ""), "/d/stored.kvo");
}

// The popup gets only the numbered items, with no separator or commands. In file-name-only
// display, "/d/b&c.kvo" shows as "b&&c" without its folder or extension.
TEST(RecentList, InlineItemsWithSeparatorAndPopup)
{
    clearStore();
    FileMenuFixture f;
    QMenu popup;
    auto list = makeList(f.n4);
    list->SetPopupMenu(&popup);
    list->SetShowClearItem(false);
    list->SetShowRemoveObsolete(false);
    list->SetMaxCaptionWidth(0);
    list->AddItem(QStringLiteral("/d/a.kvo"));
    EXPECT_EQ(texts(&f.menu), QStringList({"&Open...", "-", "&1 /d/a.kvo", "-", "E&xit"}));
    EXPECT_EQ(texts(&popup), QStringList({"&1 /d/a.kvo"}));

    list->SetMRUDisplay(mdFileNameOnly);   // reloads: nothing was saved yet
    EXPECT_TRUE(list->Items.isEmpty());
    list->AddItem(QStringLiteral("/d/a.kvo"));
    list->AddItem(QStringLiteral("/d/b&c.kvo"));
    EXPECT_EQ(texts(&popup), QStringList({"b&&c", "a"}));
}

// Accelerators run 1 to 9, then 0 for the tenth entry, then A to Z for entries 11 to 36. That
// makes 36 in all, so the 37th entry shows no "&".
TEST(RecentList, AcceleratorsRunOutAfterThirtySix)
{
    clearStore();
    QMenu popup;
    auto list = makeList();
    list->SetPopupMenu(&popup);
    list->SetMaxCaptionWidth(0);
    list->SetMaximum(40);
    list->AddToTop = false;
    for (int i = 1; i <= 38; ++i)
        list->AddItem(QStringLiteral("f%1").arg(i));
    const QList<QAction*> a = popup.actions();
    ASSERT_EQ(a.size(), 38);
    EXPECT_EQ(a.at(0)->text(), "&1 f1");
    EXPECT_EQ(a.at(9)->text(), "&0 f10");
    EXPECT_EQ(a.at(10)->text(), "&A f11");
    EXPECT_EQ(a.at(35)->text(), "&Z f36");
    EXPECT_EQ(a.at(36)->text(), "f37");
}

// The handler receives the full path, not the caption.
TEST(RecentList, ClickReportsTheNameAndKeepsOrRemovesIt)
{
    clearStore();
    FileMenuFixture f;
    auto list = makeList(f.n4);
    list->SetMaxCaptionWidth(0);
    QStringList clicked;
    list->OnMRUItemClick = [&](QObject*, const QString& name) { clicked << name; };
    list->AddItem(QStringLiteral("/d/a.kvo"));
    list->AddItem(QStringLiteral("/d/b.kvo"));
    auto findItem = [&](const QString& text) -> QAction* {
        for (QAction* a : f.menu.actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    ASSERT_NE(findItem("&2 /d/a.kvo"), nullptr);
    findItem("&2 /d/a.kvo")->trigger();
    EXPECT_EQ(clicked, QStringList({"/d/a.kvo"}));
    EXPECT_EQ(list->Items.size(), 2);

    list->RemoveOnClick = true;
    findItem("&1 /d/b.kvo")->trigger();
    // Flushing deferred deletions makes the items dropped by the click disappear before the menu
    // is inspected. The remaining entry is then renumbered to "&1".
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(clicked, QStringList({"/d/a.kvo", "/d/b.kvo"}));
    EXPECT_EQ(list->Items, QStringList({"/d/a.kvo"}));
    EXPECT_NE(findItem("&1 /d/a.kvo"), nullptr);

    // Clearing the list also removes its commands and separator, leaving only the fixture's
    // actions.
    findItem("&Clear MRU List")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list->Items.isEmpty());
    EXPECT_EQ(texts(&f.menu), QStringList({"&Open...", "-", "E&xit"}));
}

TEST(RecentList, RemoveObsoleteDropsMissingFiles)
{
    clearStore();
    // gone.kvo is never created, so only the name of the file that exists survives the first pass.
    const QString dir = testsupport::freshDir("mru-obsolete");
    const QString kept = dir + "/kept.kvo";
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto list = makeList();
    list->AddItem(dir + "/gone.kvo");
    list->AddItem(kept);
    list->RemoveObsoleteItems();
    EXPECT_EQ(list->Items, QStringList({kept}));

    // A handler that sets remove to true drops even an entry whose file exists.
    list->OnRemoveObsolete = [](QObject*, const QString&, bool& remove) { remove = true; };
    list->RemoveObsoleteItems();
    EXPECT_TRUE(list->Items.isEmpty());
}

// A path that fits is returned whole. A width exactly fitting "/.../summer/holiday.kvo" gives that
// form, replacing the leading folders. A width too small for anything but the file name gives the
// bare name.
TEST(RecentList, MinimizeNameReplacesLeadingFolders)
{
    const QFontMetrics fm(QApplication::font("QMenu"));
    const QString path = QStringLiteral("/home/someone/documents/labels/2024/summer/holiday.kvo");
    EXPECT_EQ(TscMRUFileList::MinimizeName(path, fm, 10000), path);
    const int width = fm.horizontalAdvance(QStringLiteral("/.../summer/holiday.kvo"));
    EXPECT_EQ(TscMRUFileList::MinimizeName(path, fm, width), "/.../summer/holiday.kvo");
    EXPECT_EQ(TscMRUFileList::MinimizeName(path, fm, 1), "holiday.kvo");
    // At a middle width, the result must fit within 200 pixels and still end with the file name.
    const QString shortened = TscMRUFileList::MinimizeName(path, fm, 200);
    EXPECT_LE(fm.horizontalAdvance(shortened), 200);
    EXPECT_TRUE(shortened.endsWith("/holiday.kvo"));
}
