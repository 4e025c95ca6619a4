#include "app/graphics_library.h"

#include "app/main_frame.h"
#include "document/graphics_library_object.h"
#include "platform/file_utils.h"

#include <QAction>
#include <QCollator>
#include <QEvent>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int TileGap = 2;

QList<CGraphicsLibraryObject*> Tiles(const QScrollArea* list)
{
    QList<CGraphicsLibraryObject*> tiles;
    auto* client = list ? qobject_cast<TControlHost*>(list->widget()) : nullptr;
    if (!client)
        return tiles;
    for (TGraphicControl* control : client->Controls())
        if (auto* tile = qobject_cast<CGraphicsLibraryObject*>(control))
            tiles << tile;
    return tiles;
}

// Where the tile after previous goes in a box of boxWidth.
QPoint NextTilePosition(const TGraphicControl* previous, int w, int h, int boxWidth)
{
    if (!previous)
        return QPoint(0, 0);
    const QPoint p = previous->pos();
    if (p.x() + 2 * w + TileGap <= boxWidth)
        return QPoint(p.x() + w + TileGap, p.y());
    return QPoint(0, p.y() + h + TileGap);
}

// The width a row of tiles may take: the room inside the frame, less the vertical scroll bar
// whether it shows or not, so that a row never reaches under the bar and the box never needs a
// horizontal one.
int TileRoom(const QScrollArea* list)
{
    return list->width() - 2 * list->frameWidth() -
           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
}

// The scroll box's client widget covers every tile, so the box scrolls over all of them.
void FitClient(QScrollArea* list, const QList<CGraphicsLibraryObject*>& tiles)
{
    QWidget* client = list->widget();
    int right = 0, bottom = 0;
    for (const TGraphicControl* tile : tiles) {
        right = std::max(right, tile->x() + tile->width());
        bottom = std::max(bottom, tile->y() + tile->height());
    }
    client->resize(std::max(right, list->viewport()->width()), bottom);
}

} // namespace

QString GraphicsLibraryFolder()
{
    return FindPathNoCase(ProgramDir() + QStringLiteral("/BackGrnd"));
}

namespace {

std::mutex g_listingHookLock;
std::function<void()> g_listingHook;

} // namespace

std::function<void()> SetGraphicsLibraryListingHook(std::function<void()> hook)
{
    std::lock_guard lock(g_listingHookLock);
    return std::exchange(g_listingHook, std::move(hook));
}

QStringList GraphicsLibraryFiles(const QString& folder)
{
    {
        std::unique_lock lock(g_listingHookLock);
        if (const std::function<void()> hook = g_listingHook) {
            lock.unlock();
            hook();
        }
    }
    // The folder is listed once for the three kinds, and every name gets its collation key once:
    // a folder of many thousand pictures is sorted without comparing texts in the locale's rules
    // over and over. Names of equal keys keep the order of the kinds, then the listing's order.
    static const QString masks[] = {QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.gif")};
    QString prefix;
    const QStringList names = FolderFileNames(folder, prefix);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct TEntry {
        QCollatorSortKey Key;
        int Kind;
        QString Name;
    };
    std::vector<TEntry> entries;
    for (const QString& name : names)
        for (int kind = 0; kind < 3; ++kind)
            if (WildcardMatch(name, masks[kind])) {
                entries.push_back(TEntry{collator.sortKey(name), kind, name});
                break;
            }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        if (const int c = a.Key.compare(b.Key); c != 0)
            return c < 0;
        if (a.Kind != b.Kind)
            return a.Kind < b.Kind;
        return FileNameLess(a.Name, b.Name);
    });
    QStringList files;
    files.reserve(qsizetype(entries.size()));
    for (const TEntry& e : entries)
        files << prefix + e.Name;
    return files;
}

void GraphicLibraryListResize(QScrollArea* list)
{
    const QList<CGraphicsLibraryObject*> tiles = Tiles(list);
    if (tiles.isEmpty())
        return;
    list->verticalScrollBar()->setValue(0);
    const int w = tiles.first()->width();
    const int h = tiles.first()->height();
    const int room = TileRoom(list);
    const TGraphicControl* previous = nullptr;
    for (CGraphicsLibraryObject* tile : tiles) {
        tile->move(NextTilePosition(previous, w, h, room));
        previous = tile;
    }
    FitClient(list, tiles);
}

void StartGraphicsLibrary(TMainFrame* frame)
{
    auto* library = new CGraphicsLibrary(frame->GraphicLibraryList, frame->GraphicsLibraryItem, frame);
    library->setObjectName(QStringLiteral("GraphicsLibrary"));
    library->Start(GraphicsLibraryFolder());
}

void StopGraphicsLibrary(TMainFrame* frame)
{
    if (auto* library = frame->findChild<CGraphicsLibrary*>(QString(), Qt::FindDirectChildrenOnly))
        library->Stop();
}

CGraphicsLibrary::CGraphicsLibrary(QScrollArea* list, QAction* item, QObject* owner)
    : QObject(owner), m_list(list), m_item(item)
{
    if (m_list)
        m_list->installEventFilter(this);
}

CGraphicsLibrary::~CGraphicsLibrary()
{
    Stop();
}

void CGraphicsLibrary::Start(const QString& folder)
{
    m_finished = true;   // until a thread is started
    if (!m_list)
        return;
    if (!m_list->widget()) {
        auto* client = new TControlHost;
        client->setObjectName(QStringLiteral("GraphicLibraryClient"));
        client->setBackgroundRole(QPalette::Base);   // the window colour
        m_list->setWidget(client);
    }
    // View, Graphics Library waits for the listing: enabled when the folder holds a picture file.
    if (m_item)
        m_item->setEnabled(false);
    if (!qobject_cast<TControlHost*>(m_list->widget()) || !QFileInfo(folder).isDir()) {
        QMetaObject::invokeMethod(
            this, [this] { listed(false); }, Qt::QueuedConnection);
        return;
    }
    // The folder is listed on the library's thread: a folder of many thousand files (or a slow
    // disk) never holds the window, which takes the first tile once it is made.
    const QSize tileSize = CGraphicsLibraryObject().size();
    m_finished = false;
    LibraryThread = std::thread([this, folder, tileSize] { GraphicsLibraryThreadProc(folder, tileSize); });
}

void CGraphicsLibrary::WhenListed(std::function<void(bool any)> handler)
{
    if (m_listed)
        handler(m_any);
    else
        m_onListed = std::move(handler);
}

void CGraphicsLibrary::listed(bool any)
{
    if (m_stopped || m_listed)
        return;
    m_listed = true;
    m_any = any;
    if (m_item)
        m_item->setEnabled(any);
    if (m_onListed)
        std::exchange(m_onListed, {})(any);
}

void CGraphicsLibrary::Stop()
{
    m_stopped = true;
    {
        std::lock_guard lock(m_lock);
        m_cancel = true;
    }
    m_room.notify_all();
    if (LibraryThread.joinable())
        LibraryThread.join();
}

bool CGraphicsLibrary::Filling() const
{
    std::lock_guard lock(m_lock);
    return !m_finished || m_takePosted;
}

void CGraphicsLibrary::GraphicsLibraryThreadProc(const QString& folder, QSize tileSize)
{
    const QStringList files = GraphicsLibraryFiles(folder);
    // Queued before any tile: the window knows whether there are pictures before the first comes.
    QMetaObject::invokeMethod(
        this, [this, any = !files.isEmpty()] { listed(any); }, Qt::QueuedConnection);
    bool first = true;
    for (const QString& path : files) {
        if (m_cancel)
            break;
        QImage thumbnail;
        try {
            thumbnail = CGraphicsLibraryObject::MakeThumbnail(path, tileSize.width(), tileSize.height());
        } catch (...) {
            thumbnail = QImage();
        }
        // The first file always has its tile, an empty one when its picture cannot be read; the
        // others have none then.
        if (thumbnail.isNull() && !first)
            continue;
        std::unique_lock lock(m_lock);
        // The window takes the thumbnails at its own pace; the thread waits rather than piling
        // up pictures it cannot show yet.
        m_room.wait(lock, [this] { return m_ready.size() < kReadyLimit || m_cancel; });
        if (m_cancel)
            break;
        m_ready.push_back(TReadyTile{std::move(thumbnail), path, first});
        first = false;
        postTake();
    }
    std::lock_guard lock(m_lock);
    m_finished = true;
    if (!m_cancel)
        postTake();   // the last layout follows the last tile
}

void CGraphicsLibrary::postTake()
{
    if (m_takePosted)
        return;
    m_takePosted = true;
    QMetaObject::invokeMethod(this, [this] { TakeTiles(); }, Qt::QueuedConnection);
}

void CGraphicsLibrary::TakeTiles()
{
    // A few tiles a turn of the event loop, so that a thread faster than the window never holds
    // it: what is left comes in the next turn, after the window has painted and answered.
    for (int n = 0; n < kTilesPerTurn; ++n) {
        TReadyTile ready;
        {
            std::lock_guard lock(m_lock);
            if (m_ready.empty())
                break;
            ready = std::move(m_ready.front());
            m_ready.pop_front();
        }
        m_room.notify_one();
        AddTile(ready);
    }
    bool more = false;
    {
        std::lock_guard lock(m_lock);
        more = !m_ready.empty();
        if (!more && !m_finished) {
            m_takePosted = false;   // the thread posts again with its next thumbnail
            return;
        }
    }
    if (more) {
        QMetaObject::invokeMethod(this, [this] { TakeTiles(); }, Qt::QueuedConnection);
        return;
    }
    // The thread is done and its last tile made: one layout of the whole panel ends the filling.
    QMetaObject::invokeMethod(this, [this] {
        {
            std::lock_guard lock(m_lock);
            m_takePosted = false;
        }
        if (!m_stopped && m_list)
            GraphicLibraryListResize(m_list);
    }, Qt::QueuedConnection);
}

void CGraphicsLibrary::AddTile(const TReadyTile& ready)
{
    auto* host = m_list ? qobject_cast<TControlHost*>(m_list->widget()) : nullptr;
    if (m_stopped || !host)
        return;
    auto* tile = new CGraphicsLibraryObject(host);
    tile->SetThumbnail(ready.Thumbnail, ready.Path);
    if (!ready.First && (tile->Thumbnail->Empty() || tile->FileName.isEmpty())) {
        delete tile;
        return;
    }
    // The new tile goes after the last one, where a full layout would put it, without walking
    // the others or moving the user's scroll position while the panel fills.
    const TGraphicControl* previous = m_lastTile.data();
    const QSize size = previous ? previous->size() : tile->size();
    tile->move(NextTilePosition(previous, size.width(), size.height(), TileRoom(m_list)));
    QWidget* client = m_list->widget();
    client->resize(std::max({client->width(), tile->x() + tile->width(), m_list->viewport()->width()}),
                   std::max(client->height(), tile->y() + tile->height()));
    tile->show();
    m_lastTile = tile;
}

bool CGraphicsLibrary::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the box sends other events to its filters while it is being destroyed.
    if (event->type() == QEvent::Resize && watched == m_list)
        GraphicLibraryListResize(m_list);
    return QObject::eventFilter(watched, event);
}
