// The graphics-library panel: which pictures become tiles and in what order, the folder listed
// off the window's thread with the first tile before the others, the layout in rows, the pictures shipped in "BackGrnd", and stopping the library
// thread when the panel or the main window goes away while it still loads.
#include "app/graphics_library.h"

#include "app/main_frame.h"
#include "bars/tool_window.h"
#include "document/graphics_library_object.h"
#include "document/paper_catalogue.h"
#include "platform/safe_write.h"
#include "platform/message_box_testing.h"
#include "support/test_support.h"
#include "tests/support/test_papers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace {

QString WriteBmp(const QString& dir, const QString& name, int w = 40, int h = 30)
{
    TBitmap b(w, h, pf24bit);
    b.image().fill(QColor(0x40, 0x80, 0xC0));
    const QString path = dir + QLatin1Char('/') + name;
    b.SaveToFile(path);
    return path;
}

void WriteJpeg(const QString& dir, const QString& name)
{
    QImage img(50, 40, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QFile f(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TJPEGImage::Encode(img, 80));
}

void WriteGif(const QString& dir, const QString& name)
{
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("images/gif_plain.gif")), dir + QLatin1Char('/') + name));
}

void WriteBroken(const QString& dir, const QString& name)
{
    QFile f(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM this file was cut short");
}

// Many copies of one large picture: the thread needs a good while for them.
QString SlowFolder(const QString& name, int copies)
{
    const QString dir = testsupport::freshDir(name);
    WriteBmp(dir, QStringLiteral("000.bmp"));
    const QString big = WriteBmp(testsupport::freshDir(name + QStringLiteral("-src")), QStringLiteral("big.bmp"), 2000, 1500);
    for (int i = 1; i <= copies; ++i) {
        const QString copy = dir + QStringLiteral("/%1.bmp").arg(i, 3, 10, QLatin1Char('0'));
        std::error_code ec;
        std::filesystem::create_hard_link(big.toStdString(), copy.toStdString(), ec);
        if (ec)
            QFile::copy(big, copy);
    }
    return dir;
}

QList<CGraphicsLibraryObject*> Tiles(const QScrollArea& list)
{
    QList<CGraphicsLibraryObject*> tiles;
    if (auto* client = qobject_cast<TControlHost*>(list.widget()))
        for (TGraphicControl* control : client->Controls())
            if (auto* tile = qobject_cast<CGraphicsLibraryObject*>(control))
                tiles << tile;
    return tiles;
}

QStringList Names(const QScrollArea& list)
{
    QStringList names;
    for (const CGraphicsLibraryObject* tile : Tiles(list))
        names << QFileInfo(tile->FileName).fileName();
    return names;
}

QList<QPoint> Positions(const QScrollArea& list)
{
    QList<QPoint> positions;
    for (const CGraphicsLibraryObject* tile : Tiles(list))
        positions << tile->pos();
    return positions;
}

// The library thread has worked through its list, and every tile it handed over is made; a
// panel still filling at the deadline (far beyond a busy machine's) fails the test.
::testing::AssertionResult Filled(CGraphicsLibrary& library)
{
    if (!QTest::qWaitFor([&] { return !library.Filling(); }, 60000))
        return ::testing::AssertionFailure() << "the library is still filling the panel";
    EXPECT_TRUE(library.ThreadFinished());
    return ::testing::AssertionSuccess();
}

class GraphicsLibraryPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(160, 300);   // two tiles a row beside the scroll bar
        item.setEnabled(true);
    }
    QScrollArea list;
    QAction item{nullptr};
    CGraphicsLibrary library{&list, &item, nullptr};
};

} // namespace

TEST_F(GraphicsLibraryPanel, TilesFollowTheNameOrderWhateverTheKind)
{
    const QString dir = testsupport::freshDir(QStringLiteral("gl-order"));
    WriteJpeg(dir, QStringLiteral("b.JPG"));
    WriteGif(dir, QStringLiteral("a.gif"));
    WriteBmp(dir, QStringLiteral("c.bmp"));
    WriteBmp(dir, QStringLiteral("notes.txt"));
    EXPECT_EQ(GraphicsLibraryFiles(dir),
              QStringList({dir + QStringLiteral("/a.gif"), dir + QStringLiteral("/b.JPG"), dir + QStringLiteral("/c.bmp")}));

    library.Start(dir);
    // The folder is listed on the library's thread: the window has made no tile and does not yet
    // know whether there is a picture when Start returns.
    EXPECT_TRUE(Tiles(list).isEmpty());
    EXPECT_FALSE(library.Listed());
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(library.ThreadStarted());
    ASSERT_TRUE(Filled(library));
    EXPECT_TRUE(library.Listed());
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("a.gif"), QStringLiteral("b.JPG"), QStringLiteral("c.bmp")}));
    for (const CGraphicsLibraryObject* tile : Tiles(list)) {
        EXPECT_FALSE(tile->isHidden());
        EXPECT_EQ(tile->Thumbnail->PixelFormat(), pf16bit);
    }
}

// A folder of many thousand pictures, or on a slow disk, never holds the window: it is listed on the
// library's thread. Here the listing is held until the test lets it go; the window's thread goes on
// meanwhile, knowing of no picture yet, and the tiles come once the listing ends.
TEST_F(GraphicsLibraryPanel, TheFolderIsListedOffTheWindowsThread)
{
    const QString dir = testsupport::freshDir(QStringLiteral("gl-held"));
    WriteBmp(dir, QStringLiteral("a.bmp"));
    WriteGif(dir, QStringLiteral("b.gif"));
    std::mutex lock;
    std::condition_variable letGo;
    bool released = false;
    std::atomic<bool> listing{false};
    std::thread::id listedOn;
    const auto release = [&] {
        {
            std::lock_guard hold(lock);
            released = true;
        }
        letGo.notify_all();
    };
    struct TRestore {
        std::function<void()> before;
        std::function<void()> release;
        ~TRestore()
        {
            release();
            SetGraphicsLibraryListingHook(before);
        }
    } restore{SetGraphicsLibraryListingHook([&] {
                  listedOn = std::this_thread::get_id();
                  listing = true;
                  // The window's thread is never held here: it would wait for itself.
                  if (QThread::currentThread() == qApp->thread())
                      return;
                  std::unique_lock hold(lock);
                  letGo.wait_for(hold, std::chrono::seconds(60), [&] { return released; });
              }),
              release};

    library.Start(dir);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing.load(); }, 60000));
    EXPECT_NE(listedOn, std::this_thread::get_id());
    bool turned = false;
    QMetaObject::invokeMethod(&list, [&] { turned = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return turned; }, 60000));
    EXPECT_FALSE(library.Listed());
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(Tiles(list).isEmpty());

    release();
    ASSERT_TRUE(Filled(library));
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("a.bmp"), QStringLiteral("b.gif")}));
}

// The first file of the folder always makes a tile, an empty one when its picture cannot be
// read; the files after it make tiles only when they can be read.
TEST_F(GraphicsLibraryPanel, TheFirstFileMakesATileEvenWhenItCannotBeRead)
{
    const QString dir = testsupport::freshDir(QStringLiteral("gl-first"));
    WriteBroken(dir, QStringLiteral("a-broken.bmp"));
    WriteBroken(dir, QStringLiteral("b-broken.jpg"));
    WriteBmp(dir, QStringLiteral("c.bmp"));
    WriteBmp(dir, QStringLiteral("d.bmp"));

    library.Start(dir);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tiles(list).isEmpty(); }, 60000));
    EXPECT_TRUE(item.isEnabled());
    const QList<CGraphicsLibraryObject*> first = Tiles(list);
    EXPECT_TRUE(first[0]->FileName.isEmpty());
    EXPECT_TRUE(first[0]->Thumbnail->Empty());
    EXPECT_FALSE(first[0]->isHidden());
    EXPECT_EQ(first[0]->pos(), QPoint(0, 0));
    ASSERT_TRUE(Filled(library));
    EXPECT_EQ(Names(list), QStringList({QString(), QStringLiteral("c.bmp"), QStringLiteral("d.bmp")}));
    EXPECT_EQ(Positions(list), QList<QPoint>({{0, 0}, {67, 0}, {0, 67}}));
}

// What the tiles' places are just before each call the library thread queues for the panel: the
// last one seen is where the tiles were added, before the layout that ends the filling.
class PlacesBeforeEachCall : public QObject {
public:
    explicit PlacesBeforeEachCall(const QScrollArea& box) : m_box(box) {}
    QList<QPoint> Last;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            Last = Positions(m_box);
        return false;
    }

private:
    const QScrollArea& m_box;
};

// A tile added while the panel fills goes where a layout of the whole panel puts it, at any width.
TEST(GraphicsLibraryLayout, TilesAddedWhileFillingSitWhereALayoutPutsThem)
{
    const QString dir = testsupport::freshDir(QStringLiteral("gl-fill-layout"));
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp", "g.bmp"})
        WriteBmp(dir, QString::fromLatin1(name));
    for (int width : {100, 140, 150, 160, 230, 300}) {
        SCOPED_TRACE(width);
        QScrollArea box;
        box.resize(width, 300);
        QAction action(nullptr);
        CGraphicsLibrary panel(&box, &action, nullptr);
        PlacesBeforeEachCall places(box);
        panel.installEventFilter(&places);
        panel.Start(dir);
        ASSERT_TRUE(Filled(panel));
        ASSERT_EQ(places.Last.size(), 7);
        EXPECT_EQ(places.Last, Positions(box));
        GraphicLibraryListResize(&box);
        EXPECT_EQ(places.Last, Positions(box));
        EXPECT_GE(box.widget()->height(), Tiles(box).last()->geometry().bottom() + 1);
    }
}

TEST_F(GraphicsLibraryPanel, DamagedPicturesLeaveNoGap)
{
    const QString dir = testsupport::freshDir(QStringLiteral("gl-gap"));
    WriteBmp(dir, QStringLiteral("a.bmp"));
    WriteBroken(dir, QStringLiteral("b.bmp"));
    WriteBmp(dir, QStringLiteral("c.bmp"));
    WriteBroken(dir, QStringLiteral("d.gif"));
    WriteBmp(dir, QStringLiteral("e.bmp"));
    library.Start(dir);
    ASSERT_TRUE(Filled(library));
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("a.bmp"), QStringLiteral("c.bmp"), QStringLiteral("e.bmp")}));
    // 140 pixels hold two tiles of 65 with the gap of 2.
    EXPECT_EQ(Positions(list), QList<QPoint>({{0, 0}, {67, 0}, {0, 67}}));
}

TEST_F(GraphicsLibraryPanel, NoFolderOrNoPictureFileDisablesTheItem)
{
    const QString root = testsupport::freshDir(QStringLiteral("gl-none"));
    QDir(root).mkdir(QStringLiteral("empty"));
    QDir(root).mkdir(QStringLiteral("others"));
    WriteBmp(root + QStringLiteral("/others"), QStringLiteral("picture.png"));
    WriteBmp(root + QStringLiteral("/others"), QStringLiteral("readme.txt"));
    WriteBroken(root, QStringLiteral("file"));

    const struct {
        const char* folder;
        bool listed; // a folder is there to be listed
    } cases[] = {{"missing", false}, {"file", false}, {"empty", true}, {"others", true}};
    for (const auto& c : cases) {
        QScrollArea box;
        QAction action(nullptr);
        CGraphicsLibrary panel(&box, &action, nullptr);
        bool told = true;
        panel.WhenListed([&](bool any) { told = any; });
        panel.Start(root + QLatin1Char('/') + QString::fromLatin1(c.folder));
        EXPECT_FALSE(action.isEnabled()) << c.folder;
        EXPECT_EQ(panel.ThreadStarted(), c.listed) << c.folder;
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Listed(); }, 60000)) << c.folder;
        ASSERT_TRUE(Filled(panel)) << c.folder;
        EXPECT_FALSE(told) << c.folder;
        EXPECT_FALSE(action.isEnabled()) << c.folder;
        EXPECT_TRUE(Tiles(box).isEmpty()) << c.folder;
    }

    // A folder whose pictures all fail to read still holds picture files: the item is enabled,
    // and the panel shows the first file's empty tile alone.
    QDir(root).mkdir(QStringLiteral("broken"));
    WriteBroken(root + QStringLiteral("/broken"), QStringLiteral("a.bmp"));
    WriteBroken(root + QStringLiteral("/broken"), QStringLiteral("b.jpg"));
    QScrollArea box;
    QAction action(nullptr);
    action.setEnabled(false);
    CGraphicsLibrary panel(&box, &action, nullptr);
    panel.Start(root + QStringLiteral("/broken"));
    ASSERT_TRUE(Filled(panel));
    EXPECT_TRUE(action.isEnabled());
    ASSERT_EQ(Tiles(box).size(), 1);
    EXPECT_TRUE(Tiles(box)[0]->FileName.isEmpty());
}

TEST_F(GraphicsLibraryPanel, ResizingLaysTheTilesOutAgainFromTheTop)
{
    const QString dir = testsupport::freshDir(QStringLiteral("gl-layout"));
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"})
        WriteBmp(dir, QString::fromLatin1(name));
    list.show();
    library.Start(dir);
    ASSERT_TRUE(Filled(library));
    ASSERT_EQ(Tiles(list).size(), 5);

    // The rows fill the room inside the frame beside the vertical scroll bar, shown or not.
    const int bar = 2 * list.frameWidth() + list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list.verticalScrollBar());
    const struct { int width; QList<QPoint> positions; } cases[] = {
        {131, {{0, 0}, {0, 67}, {0, 134}, {0, 201}, {0, 268}}},   // narrower than two tiles and the gap
        {132, {{0, 0}, {67, 0}, {0, 67}, {67, 67}, {0, 134}}},
        {198, {{0, 0}, {67, 0}, {0, 67}, {67, 67}, {0, 134}}},
        {199, {{0, 0}, {67, 0}, {134, 0}, {0, 67}, {67, 67}}},
    };
    for (const auto& c : cases) {
        list.resize(c.width + bar, 150);
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        list.resize(c.width + bar, 160);
        EXPECT_EQ(Positions(list), c.positions) << c.width;
        // Every tile lies inside the visible box: nothing to scroll sideways.
        EXPECT_LE(list.widget()->width(), list.viewport()->width()) << c.width;
        EXPECT_EQ(list.verticalScrollBar()->value(), 0) << c.width;
        EXPECT_EQ(list.widget()->height(), c.positions.last().y() + 65) << c.width;
    }
}

TEST_F(GraphicsLibraryPanel, StoppingWhileLoadingEndsTheThreadAndAddsNoTile)
{
    library.Start(SlowFolder(QStringLiteral("gl-stop"), 60));
    ASSERT_TRUE(library.ThreadStarted());
    EXPECT_FALSE(library.ThreadFinished());
    library.Stop();
    EXPECT_FALSE(library.ThreadStarted());
    EXPECT_TRUE(library.ThreadFinished());
    const qsizetype placed = Tiles(list).size();
    QCoreApplication::processEvents();
    EXPECT_EQ(Tiles(list).size(), placed); // thumbnails made before the stop are not placed
    library.Stop();                      // a second stop is harmless
}

// A thread faster than the window never holds it: each turn of the event loop makes a few of the
// waiting tiles, and the others come in later turns, in order.
TEST_F(GraphicsLibraryPanel, WaitingTilesComeAFewATurnOfTheEventLoop)
{
    const QString dir = testsupport::freshDir(QStringLiteral("gl-turns"));
    const int count = 3 * CGraphicsLibrary::kTilesPerTurn + 5;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("p%1.bmp").arg(i, 3, 10, QLatin1Char('0'));
        WriteBmp(dir, names.last(), 8, 6);
    }
    library.Start(dir);
    // Every thumbnail is made before the window takes any.
    for (int waited = 0; !library.ThreadFinished() && waited < 60000; waited += 5)
        QThread::msleep(5);
    ASSERT_TRUE(library.ThreadFinished());
    EXPECT_TRUE(Tiles(list).isEmpty());
    QCoreApplication::sendPostedEvents(&library, QEvent::MetaCall);
    EXPECT_EQ(Tiles(list).size(), CGraphicsLibrary::kTilesPerTurn);
    ASSERT_TRUE(Filled(library));
    EXPECT_EQ(Names(list), names);
    EXPECT_EQ(Positions(list).last(), QPoint(67 * ((count - 1) % 2), 67 * ((count - 1) / 2)));
}

TEST(GraphicsLibraryPanelOwner, DestroyingThePanelWhileLoadingStopsTheThread)
{
    QScrollArea list;
    auto* library = new CGraphicsLibrary(&list, nullptr, nullptr);
    library->Start(SlowFolder(QStringLiteral("gl-destroy"), 60));
    ASSERT_TRUE(library->ThreadStarted());
    const qsizetype placed = Tiles(list).size();
    delete library;
    QCoreApplication::processEvents();
    EXPECT_EQ(Tiles(list).size(), placed);
}

TEST(GraphicsLibraryShipped, EveryShippedPictureMakesATile)
{
    const QString dir = QStringLiteral(KORVANE_BIN_DIR) + QStringLiteral("/BackGrnd");
    const QStringList files = GraphicsLibraryFiles(dir);
    ASSERT_GE(files.size(), 6);
    for (const char* ext : {".bmp", ".jpg", ".gif"})
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const QString& f) { return f.endsWith(QLatin1String(ext)); }))
            << ext;
    for (const QString& file : files) {
        CGraphicsLibraryObject tile;
        tile.LoadFromFile(file);
        EXPECT_EQ(tile.FileName, file);
        EXPECT_FALSE(tile.Thumbnail->Empty()) << file.toStdString();
    }
}

namespace {

const TGUID LibraryPaper = NameGUID("graphics-library-test-paper");

class GraphicsLibraryMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = testsupport::freshDir(QStringLiteral("gl-program-%1").arg(++counter));
        QDir(program).mkdir(QStringLiteral("Paper"));
        const PaperType p = testpaper::Discs(LibraryPaper, QStringLiteral("Disc"), 1170, {{1, 465, 175}});
        WriteFileAtomic(program + QStringLiteral("/Paper/test.def"), WritePaperDefinitionData({&p}));
        qputenv("KORVANE_PROGRAM_DIR", program.toLocal8Bit());
        SetMessageBoxHandler([](const MessageBoxCall&) { return IDNO; });
    }
    void TearDown() override
    {
        delete frame.data();
        SetMessageBoxHandler(nullptr);
    }
    QString program;
    QPointer<TMainFrame> frame;
    static inline int counter = 0;
};

} // namespace

TEST_F(GraphicsLibraryMainWindow, PanelShowsWhenTheFolderHoldsAPicture)
{
    QDir(program).mkdir(QStringLiteral("backgrnd"));   // found without regard to case
    WriteBroken(program + QStringLiteral("/backgrnd"), QStringLiteral("a.bmp"));
    WriteBmp(program + QStringLiteral("/backgrnd"), QStringLiteral("b.bmp"));
    WriteJpeg(program + QStringLiteral("/backgrnd"), QStringLiteral("c.jpg"));
    frame = new TMainFrame;
    ASSERT_TRUE(frame->CreatedOk());
    auto* library = frame->findChild<CGraphicsLibrary*>();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(Filled(*library));
    EXPECT_TRUE(frame->GraphicsLibraryItem->isEnabled());
    EXPECT_TRUE(frame->GraphicsLibraryItem->isChecked());
    EXPECT_FALSE(frame->GraphicsLibraryBar->isHidden());
    // The first file's tile stays, empty, though its picture cannot be read.
    EXPECT_EQ(Names(*frame->GraphicLibraryList),
              QStringList({QString(), QStringLiteral("b.bmp"), QStringLiteral("c.jpg")}));
}

TEST_F(GraphicsLibraryMainWindow, WithoutPictureFilesThePanelIsHidden)
{
    QDir(program).mkdir(QStringLiteral("BackGrnd"));
    WriteBmp(program + QStringLiteral("/BackGrnd"), QStringLiteral("a.png"));
    frame = new TMainFrame;
    ASSERT_TRUE(frame->CreatedOk());
    auto* library = frame->findChild<CGraphicsLibrary*>();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(Filled(*library));
    EXPECT_FALSE(frame->GraphicsLibraryItem->isEnabled());
    EXPECT_FALSE(frame->GraphicsLibraryItem->isChecked());
    EXPECT_TRUE(frame->GraphicsLibraryBar->isHidden());
}

// A folder holding only a damaged picture still has a picture file: the menu item is enabled
// and the panel shows, with the file's empty tile.
TEST_F(GraphicsLibraryMainWindow, OnlyADamagedPictureStillShowsThePanel)
{
    QDir(program).mkdir(QStringLiteral("BackGrnd"));
    WriteBroken(program + QStringLiteral("/BackGrnd"), QStringLiteral("a.bmp"));
    frame = new TMainFrame;
    ASSERT_TRUE(frame->CreatedOk());
    auto* library = frame->findChild<CGraphicsLibrary*>();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(Filled(*library));
    EXPECT_TRUE(frame->GraphicsLibraryItem->isEnabled());
    EXPECT_TRUE(frame->GraphicsLibraryItem->isChecked());
    EXPECT_FALSE(frame->GraphicsLibraryBar->isHidden());
    ASSERT_EQ(Tiles(*frame->GraphicLibraryList).size(), 1);
}

TEST_F(GraphicsLibraryMainWindow, ClosingWhileTheLibraryLoadsEndsCleanly)
{
    const QString slow = SlowFolder(QStringLiteral("gl-close-src"), 60);
    ASSERT_TRUE(QFile::rename(slow, program + QStringLiteral("/BackGrnd")));
    frame = new TMainFrame;
    ASSERT_TRUE(frame->CreatedOk());
    QPointer<CGraphicsLibrary> library = frame->findChild<CGraphicsLibrary*>();
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->ThreadFinished());
    QPointer<QScrollArea> list = frame->GraphicLibraryList;
    frame->close();
    EXPECT_TRUE(library->ThreadFinished());
    EXPECT_FALSE(library->ThreadStarted());
    const qsizetype tiles = Tiles(*list).size();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (list) {
        EXPECT_EQ(Tiles(*list).size(), tiles);
    }
    delete frame.data();
    EXPECT_FALSE(library);
}
