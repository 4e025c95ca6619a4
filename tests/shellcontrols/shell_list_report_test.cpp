// The shell list's report view: the header's columns with their texts, widths and alignment,
// the column widths Explorer keeps and those the lists of the process share, column clicks with
// their sort marks, the sort glyphs, and custom draw at every stage, with the items' shell data.
#include "platform/graphics.h"
#include "platform/registry.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/trash.h"
#include "support/test_support.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

namespace {

class ShellListReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = testsupport::freshDir(QStringLiteral("shell-list-report"));
        QDir().mkpath(Dir + QStringLiteral("/files/Folder"));
        for (const auto& [name, size] : {std::pair{"small.txt", 10}, std::pair{"big.wav", 5000}}) {
            QFile f(Dir + QStringLiteral("/files/") + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
    }

    std::unique_ptr<TNSShellList> MakeList()
    {
        auto list = std::make_unique<TNSShellList>();
        list->SetOptions(ListOption(ptsloAutoFill) | ListOption(ptsloNonFilesystemAncestors) |
                         ListOption(ptsloDefaultKeyHandling));
        list->SetViewStyle(vsReport);
        list->resize(600, 300);
        list->Folder.SetPathName(Dir + QStringLiteral("/files"));
        list->show();
        QApplication::processEvents();
        return list;
    }
    static QStringList Captions(TNSShellList* list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->ColumnText(list->item(i), 0);
        return names;
    }
    // What the report view paints, as the user sees it: in every column of every item the
    // column's text where it has one (right-aligned ones at the right of their cell), nothing
    // where it has none.
    static void ExpectColumnsPainted(TNSShellList* list)
    {
        list->clearSelection();
        list->setCurrentItem(nullptr);
        QApplication::processEvents();
        const QImage shot = list->viewport()->grab().toImage();
        QHeaderView* header = list->HeaderHandle();
        ASSERT_NE(header, nullptr);
        int texts = 0;
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualItemRect(list->item(i));
            for (int c = 1; c < header->count(); ++c) {
                const QRect cell(row.left() + header->sectionPosition(c) + 2, row.top() + 1,
                                 header->sectionSize(c) - 4, row.height() - 2);
                const QString text = list->ColumnText(list->item(i), c);
                SCOPED_TRACE(Captions(list).at(i).toStdString() + " column " + std::to_string(c) + " \"" +
                             text.toStdString() + "\"");
                EXPECT_EQ(Drawn(shot, cell), !text.isEmpty());
                if (text.isEmpty())
                    continue;
                ++texts;
                const auto [first, last] = DrawnColumns(shot, cell);
                if (list->Columns[size_t(c)].Alignment & Qt::AlignRight)
                    EXPECT_GT(last, cell.center().x());
                else
                    EXPECT_LT(first, cell.center().x());
            }
        }
        EXPECT_GT(texts, 0);
    }
    static void WriteDirectoryCols(const QByteArray& value)
    {
        TRegIniFile(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion"))
            .WriteBinary(QStringLiteral("Explorer"), QStringLiteral("DirectoryCols"), value);
    }
    QString Dir;
};

} // namespace

TEST_F(ShellListReportTest, HeaderShowsTheFourColumnsAndEachItemsTexts)
{
    auto list = MakeList();
    QHeaderView* header = list->HeaderHandle();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    ASSERT_EQ(header->count(), 4);
    const struct {
        const char* caption;
        int width;
        Qt::Alignment alignment;
    } columns[] = {{"Name", 200, Qt::AlignLeft},
                   {"Size", 60, Qt::AlignRight},
                   {"Type", 100, Qt::AlignLeft},
                   {"Modified", 120, Qt::AlignLeft}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(header->model()->headerData(i, Qt::Horizontal).toString(),
                  QLatin1String(columns[i].caption));
        EXPECT_EQ(header->sectionSize(i), columns[i].width);
        EXPECT_EQ(list->Columns[size_t(i)].Alignment, columns[i].alignment);
    }
    // The header sits above the rows, which are as wide as the columns together.
    EXPECT_LE(header->geometry().bottom(), list->viewport()->geometry().top());
    ASSERT_EQ(Captions(list.get()), QStringList({QStringLiteral("Folder"), QStringLiteral("big.wav"),
                                                 QStringLiteral("small.txt")}));
    EXPECT_GE(list->visualItemRect(list->item(0)).width(), 480);
    // Wider columns than the window: the rows scroll sideways with the header.
    list->HeaderHandle()->resizeSection(0, 900);
    QApplication::processEvents();
    EXPECT_GE(list->visualItemRect(list->item(0)).width(), 1180);
    EXPECT_TRUE(list->horizontalScrollBar()->maximum() > 0);
    list->horizontalScrollBar()->setValue(100);
    EXPECT_EQ(list->HeaderHandle()->offset(), 100);
    EXPECT_EQ(list->ColumnText(list->item(1), 1), QStringLiteral("5KB"));
    EXPECT_EQ(list->ColumnText(list->item(2), 1), QStringLiteral("1KB"));
    EXPECT_TRUE(list->ColumnText(list->item(0), 1).isEmpty());
    EXPECT_FALSE(list->ColumnText(list->item(1), 2).isEmpty());
    EXPECT_FALSE(list->ColumnText(list->item(1), 3).isEmpty());
    list->horizontalScrollBar()->setValue(0);
    list->HeaderHandle()->resizeSection(0, 200);
    QApplication::processEvents();
    // No custom-draw handler is set: the control paints every column itself.
    ExpectColumnsPainted(list.get());
    // Other view styles have no header.
    list->SetViewStyle(vsList);
    EXPECT_EQ(list->HeaderHandle(), nullptr);
    EXPECT_EQ(list->viewport()->geometry().top(), list->frameWidth());
}

TEST_F(ShellListReportTest, HeaderClicksSortAndToggleTheDirection)
{
    auto list = MakeList();
    QHeaderView* header = list->HeaderHandle();
    ASSERT_NE(header, nullptr);
    auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                 header->height() / 2));
    };
    const struct {
        int section, sortColumn, markColumn;
        TNSLvSortDirection mark;
        QStringList order;
    } steps[] = {
        {0, -1, 0, ptsdAsc, {"small.txt", "big.wav", "Folder"}},
        {0, 1, 0, ptsdDesc, {"Folder", "big.wav", "small.txt"}},
        {1, 2, 1, ptsdDesc, {"Folder", "small.txt", "big.wav"}},
        {1, -2, 1, ptsdAsc, {"big.wav", "small.txt", "Folder"}},
    };
    for (const auto& s : steps) {
        click(s.section);
        EXPECT_EQ(list->SortColumn(), s.sortColumn);
        EXPECT_EQ(list->HeaderSortColumn(), s.markColumn);
        EXPECT_EQ(list->HeaderSortDirection(), s.mark);
        EXPECT_EQ(Captions(list.get()), s.order) << s.section;
    }
    // The style's marks beside the caption; the list's own arrows when placed elsewhere.
    EXPECT_FALSE(list->HeaderOwnerDraw());
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    list->SetHeaderSortDisplayMode(ptlvLeftAlign);
    EXPECT_TRUE(list->HeaderOwnerDraw());
    EXPECT_FALSE(header->isSortIndicatorShown());
    list->SetHeaderSortDisplayMode(ptlvNone);
    EXPECT_FALSE(list->HeaderOwnerDraw());
}

TEST_F(ShellListReportTest, ColumnWidthsFromDirectoryColsAndSharedBetweenLists)
{
    // Four bytes set the Name and Size widths only.
    WriteDirectoryCols(QByteArray("\x2c\x01\x50\x00", 4));
    {
        auto list = MakeList();
        const int widths[] = {300, 80, 100, 120};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list->HeaderHandle()->sectionSize(i), widths[i]) << i;
        list->HeaderHandle()->resizeSection(2, 140);
        EXPECT_EQ(list->Columns[2].Width, 140);
    }
    // The next list takes the widths the last one had.
    {
        auto list = MakeList();
        EXPECT_EQ(list->HeaderHandle()->sectionSize(2), 140);
        EXPECT_EQ(list->HeaderHandle()->sectionSize(0), 300);
    }
    // A value read anew replaces them; one longer than 22 bytes is not taken.
    WriteDirectoryCols(QByteArray("\x64\x00\x32\x00\x46\x00\x5a\x00", 8));
    {
        auto list = MakeList();
        const int widths[] = {100, 50, 70, 90};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list->HeaderHandle()->sectionSize(i), widths[i]) << i;
    }
    WriteDirectoryCols(QByteArray(23, '\x01'));
    {
        auto list = MakeList();
        const int widths[] = {200, 60, 100, 120};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list->HeaderHandle()->sectionSize(i), widths[i]) << i;
    }
}

TEST_F(ShellListReportTest, TheTrashShowsWhereItsItemsWereAndWhenTheyWentThere)
{
    const QString home = Dir + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    // Two files from two folders, and one whose info file is damaged.
    for (const char* folder : {"zoo", "attic"}) {
        const QString dir = Dir + QStringLiteral("/") + QLatin1String(folder);
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/") + QLatin1String(folder) + QStringLiteral(".txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
        f.close();
        ASSERT_EQ(MoveToTrash(QFile::encodeName(f.fileName())), 0);
    }
    const QString trash = home + QStringLiteral("/.local/share/Trash");
    QFile(Dir + QStringLiteral("/files/small.txt")).copy(trash + QStringLiteral("/files/stray.txt"));
    {
        QFile info(trash + QStringLiteral("/info/stray.txt.trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write("[Trash Info]\nPath\n");
    }

    auto list = MakeList();
    list->Folder.SetCSIDL(csidlBitBucket);
    QApplication::processEvents();
    ASSERT_EQ(list->ColumnSet(), TNSCustomShellList::lcsShellDetails);
    // The trash's own columns; the date of the last change, hidden by default, is not shown.
    QHeaderView* header = list->HeaderHandle();
    ASSERT_NE(header, nullptr);
    QStringList captions;
    for (int i = 0; i < header->count(); ++i)
        captions << header->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(captions,
              QStringList({QStringLiteral("Name"), QStringLiteral("Original Location"),
                           QStringLiteral("Date Deleted"), QStringLiteral("Size"), QStringLiteral("Type")}));
    EXPECT_EQ(list->Columns[3].Alignment, Qt::AlignRight);
    EXPECT_EQ(list->Columns[1].Width, 7 * 30);
    ASSERT_EQ(Captions(list.get()), QStringList({QStringLiteral("attic.txt"), QStringLiteral("stray.txt"),
                                                 QStringLiteral("zoo.txt")}));
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    const struct {
        int row;
        QString location;
        bool dated;
    } rows[] = {{0, Dir + QStringLiteral("/attic"), true},
                {1, QString(), false},
                {2, Dir + QStringLiteral("/zoo"), true}};
    for (const auto& r : rows) {
        EXPECT_EQ(list->ColumnText(list->item(r.row), 1), r.location) << r.row;
        EXPECT_EQ(list->ColumnText(list->item(r.row), 2).startsWith(today), r.dated) << r.row;
        EXPECT_EQ(list->ColumnText(list->item(r.row), 3),
                  r.row == 1 ? QStringLiteral("1KB") : QStringLiteral("3KB"));
    }
    EXPECT_TRUE(list->ColumnText(list->item(0), 5).isEmpty());
    // Sorted by the original location: the damaged item (no location) first, then attic, zoo.
    list->SetSortColumn(2);
    EXPECT_EQ(Captions(list.get()), QStringList({QStringLiteral("stray.txt"), QStringLiteral("attic.txt"),
                                                 QStringLiteral("zoo.txt")}));
    list->SetSortColumn(-2);
    EXPECT_EQ(Captions(list.get()), QStringList({QStringLiteral("zoo.txt"), QStringLiteral("attic.txt"),
                                                 QStringLiteral("stray.txt")}));
    // The places and dates are painted where the user reads them.
    ExpectColumnsPainted(list.get());

    // A folder of the file system has no details: the default four come back.
    list->Folder.SetPathName(Dir + QStringLiteral("/files"));
    QApplication::processEvents();
    EXPECT_EQ(list->ColumnSet(), TNSCustomShellList::lcsDefault);
    EXPECT_EQ(list->HeaderHandle()->count(), 4);
}

TEST(ShellDetailsAdapterTest, OnlyTheColumnsShownByDefaultPass)
{
    PItemIDList p = nullptr;
    ASSERT_EQ(ShellGetSpecialFolderIdList(csidlBitBucket, p), S_OK);
    TPidlHolder hold(p);
    IShellFolder trash;
    ASSERT_EQ(ShellGetFolderFromIdList(p, trash), S_OK);
    const std::shared_ptr<IShellDetails> details = NSFolderDetails(trash);
    ASSERT_NE(details, nullptr);
    TShellDetails d;
    // The folder has six columns; the sixth is hidden by default and so never reaches a list.
    ASSERT_EQ(trash->GetDetailsOf(nullptr, 5, d), S_OK);
    EXPECT_EQ(d.str, QStringLiteral("Modified"));
    uint32_t state = SHCOLSTATE_ONBYDEFAULT;
    ASSERT_EQ(trash->GetDefaultColumnState(5, state), S_OK);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(details->GetDetailsOf(nullptr, 5, d), E_INVALIDARG);
    ASSERT_EQ(details->GetDetailsOf(nullptr, 4, d), S_OK);
    EXPECT_EQ(d.str, QStringLiteral("Type"));
    EXPECT_EQ(trash->GetDetailsOf(nullptr, 6, d), E_INVALIDARG);
    EXPECT_EQ(details->ColumnClick(0), E_NOTIMPL);
    // Folders without details of their own get none.
    IShellFolder desktop;
    ASSERT_EQ(ShellGetDesktopFolder(desktop), S_OK);
    EXPECT_EQ(desktop->GetDetailsOf(nullptr, 0, d), E_NOTIMPL);
    EXPECT_EQ(NSFolderDetails(desktop), nullptr);
    EXPECT_EQ(NSFolderDetails(nullptr), nullptr);
}

TEST(ShellListHeaderGlyphTest, ArrowsDrawTheirShadowAndHighlightLines)
{
    // A 10-pixel-high rectangle: h = 9, w = 10.
    const QRect rect(2, 2, 12, 10);
    const TColor face = clWhite, highlight = clRed, shadow = clBlue;
    const struct {
        bool up;
        std::vector<std::pair<QPoint, TColor>> pixels;
    } cases[] = {
        // Down: shadow along the top and down the left diagonal; highlight down the right one.
        {false,
         {{{2, 2}, shadow},
          {{6, 2}, shadow},
          {{2, 3}, shadow},
          {{5, 9}, shadow},
          {{10, 3}, highlight},
          {{11, 6}, face}}},
        // Up: shadow down the left diagonal; highlight up the right one.
        {true, {{{6, 2}, shadow}, {{5, 3}, shadow}, {{2, 9}, shadow}, {{8, 3}, highlight}, {{6, 6}, face}}},
    };
    for (const auto& c : cases) {
        QImage image(20, 16, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            TCanvas canvas(&painter);
            if (c.up)
                DrawUpArrow(canvas, rect, face, highlight, shadow);
            else
                DrawDownArrow(canvas, rect, face, highlight, shadow);
        }
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(image.pixelColor(at), ColorToQColor(colour)) << c.up << " " << at.x() << "," << at.y();
        // Nothing outside the w x h area and the highlight's end.
        EXPECT_EQ(image.pixelColor(13, 13), QColor(Qt::black));
    }
    // clNone leaves the face alone.
    QImage image(20, 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        TCanvas canvas(&painter);
        DrawDownArrow(canvas, rect, clNone, highlight, shadow);
    }
    EXPECT_EQ(image.pixelColor(8, 4), QColor(Qt::black));
}

TEST_F(ShellListReportTest, CustomDrawFiresAtEveryStage)
{
    auto list = MakeList();
    std::vector<uint32_t> ex, plain;
    std::vector<int> subItems;
    bool askPostPaint = true;
    list->OnNSCustomDrawEx = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item) {
        ex.push_back(cd->RawDrawStage());
        if (cd->SubItem() >= 0)
            subItems.push_back(cd->SubItem());
        // The control's stages come without an item, every other with its item.
        EXPECT_EQ(item == nullptr, !cd->IsItem());
        // The stages after painting come only when asked for.
        if (askPostPaint && (cd->RawDrawStage() & 1))
            cd->SetResult(CDRF_NOTIFYPOSTPAINT);
    };
    list->OnNSCustomDraw = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem*) {
        plain.push_back(cd->RawDrawStage());
        // A column painted in red.
        if (cd->SubItem() == 1)
            cd->Font().Color = clRed;
    };
    const QImage shot = list->grab().toImage();
    auto count = [](const std::vector<uint32_t>& v, uint32_t stage) {
        return std::count(v.begin(), v.end(), stage);
    };
    EXPECT_EQ(count(ex, 0x1), 1);      // pre-paint
    EXPECT_EQ(count(ex, 0x2), 1);      // post-paint
    EXPECT_EQ(count(ex, 0x10001), 3);  // each item before
    EXPECT_EQ(count(ex, 0x10002), 3);  // and after
    EXPECT_EQ(count(ex, 0x30001), 12); // each column of each item, the name's too
    EXPECT_EQ(count(ex, 0x30002), 12);
    EXPECT_EQ(ex.front(), 0x1u);
    EXPECT_EQ(ex.back(), 0x2u);
    EXPECT_EQ(std::count(subItems.begin(), subItems.end(), 0), 6);
    EXPECT_EQ(std::count(subItems.begin(), subItems.end(), 3), 6);
    EXPECT_EQ(count(plain, 0x10001) + count(plain, 0x30001), int(plain.size()));
    EXPECT_EQ(plain.size(), 15u);
    // The size column's text took the colour.
    const QRect size = list->visualItemRect(list->item(1)).translated(list->viewport()->pos());
    bool red = false;
    for (int x = size.left() + 200; x < size.left() + 260 && !red; ++x)
        for (int y = size.top(); y <= size.bottom() && !red; ++y)
            red = shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 80;
    EXPECT_TRUE(red);
    // Not asked for, no stage after painting comes.
    askPostPaint = false;
    ex.clear();
    list->grab();
    EXPECT_EQ(count(ex, 0x1), 1);
    EXPECT_EQ(count(ex, 0x30001), 12);
    EXPECT_EQ(count(ex, 0x2) + count(ex, 0x10002) + count(ex, 0x30002), 0);
}

TEST_F(ShellListReportTest, ShellCustomDrawGetsEachItemsDataAndDrawsTheName)
{
    auto list = MakeList();
    struct Call {
        uint32_t stage;
        QListWidgetItem* item;
        TNSShListData* data;
    };
    std::vector<Call> ex, plain;
    QListWidgetItem* big = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->ColumnText(list->item(i), 0) == QStringLiteral("big.wav"))
            big = list->item(i);
    ASSERT_NE(big, nullptr);
    list->OnCustomDrawShEx = [&](QObject* sender, TNSCustomDraw* cd, QListWidgetItem* item,
                                 TNSShListData* data) {
        EXPECT_EQ(sender, list.get());
        ex.push_back({cd->RawDrawStage(), item, data});
    };
    // The name of one item drawn by the handler, through the canvas, in place of the control.
    list->OnCustomDrawSh = [&](QObject*, TNSCustomDraw* cd, QListWidgetItem* item, TNSShListData* data) {
        plain.push_back({cd->RawDrawStage(), item, data});
        if (item == big && cd->SubItem() == 0) {
            cd->Canvas().Brush.Color = clLime;
            const QRect r = cd->Rect();
            cd->Canvas().FillRect(TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
            cd->SkipDefault = true;
        }
    };
    const QImage shot = list->viewport()->grab().toImage();
    ASSERT_FALSE(ex.empty());
    for (const Call& c : ex)
        EXPECT_EQ(c.data, TNSCustomShellList::DataOf(c.item)) << std::hex << c.stage;
    EXPECT_EQ(ex.front().stage, 0x1u);
    EXPECT_EQ(ex.front().data, nullptr);
    // Every item, then each of its columns, the name's first.
    EXPECT_EQ(plain.size(), 15u);
    for (const Call& c : plain) {
        EXPECT_TRUE(c.stage == 0x10001 || c.stage == 0x30001) << std::hex << c.stage;
        EXPECT_NE(c.data, nullptr);
    }
    const QRect row = list->visualItemRect(big);
    const QRect name(row.left(), row.top(), list->HeaderHandle()->sectionSize(0), row.height());
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = name.left(); x <= name.right(); ++x)
            ASSERT_EQ(shot.pixelColor(x, y), QColor(0, 255, 0)) << x << "," << y;
    // The size beside it is the control's.
    EXPECT_NE(shot.pixelColor(name.right() + 30, name.center().y()), QColor(0, 255, 0));
}
