#pragma once
// The graphics-library panel: a tile for every picture of the "BackGrnd" folder beside the
// program, in GraphicLibraryList. The library thread lists the folder and makes the thumbnails,
// and the UI thread turns each into a tile, in list order, the first before any other.
#include "document/graphics_library_object.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QAction;
class QScrollArea;
class TMainFrame;

// The picture folder: the program's folder followed by "BackGrnd".
QString GraphicsLibraryFolder();
// Every "*.bmp", then "*.jpg", then "*.gif" of folder, then sorted by name without case.
QStringList GraphicsLibraryFiles(const QString& folder);
// For tests: hook runs on the thread that lists a folder, before it lists it (none when empty).
// Returns the hook before.
std::function<void()> SetGraphicsLibraryListingHook(std::function<void()> hook);
// Lays the tiles of list out in rows from the top left, 2 pixels apart.
void GraphicLibraryListResize(QScrollArea* list);

// The main window's side: StartGraphicsLibrary runs once in FormCreate, StopGraphicsLibrary in
// FormClose (no tile is added after it returns).
void StartGraphicsLibrary(TMainFrame* frame);
void StopGraphicsLibrary(TMainFrame* frame);

// Fills one panel. Owned by the window that owns the panel.
class CGraphicsLibrary : public QObject {
    Q_OBJECT
public:
    // list: the scroll box that shows the tiles; item: View, Graphics Library (may be null).
    CGraphicsLibrary(QScrollArea* list, QAction* item, QObject* owner);
    ~CGraphicsLibrary() override;

    // Fills the panel from folder, which the library thread lists: View, Graphics Library is
    // disabled until the listing is known, then enabled when the folder holds a picture file. The
    // first file always has a tile (an empty one when its picture cannot be read), which comes
    // before the others; no folder starts no thread.
    void Start(const QString& folder);
    // handler(whether the folder holds a picture file) once the listing is known: at once when it
    // is, else from the event loop when it comes (never after Stop).
    void WhenListed(std::function<void(bool any)> handler);
    // The listing is known.
    bool Listed() const { return m_listed; }
    // Stops the library thread: sets its cancel flag and waits for it. Idempotent.
    void Stop();
    // The thread was started and has not been joined yet.
    bool ThreadStarted() const { return LibraryThread.joinable(); }
    // The thread has worked through its list (or was stopped).
    bool ThreadFinished() const { return m_finished.load(); }
    // Tiles are still to come: the thread works, or thumbnails it made wait for the window.
    bool Filling() const;

    // The window makes at most this many tiles a turn of its event loop; the thread keeps at most
    // kReadyLimit thumbnails waiting for it.
    static constexpr int kTilesPerTurn = 32;
    static constexpr size_t kReadyLimit = 256;

    std::thread LibraryThread;

private:
    // Library thread: the folder's picture files listed, then a thumbnail per file, handed to the
    // UI thread in list order.
    void GraphicsLibraryThreadProc(const QString& folder, QSize tileSize);
    // UI thread: the listing has come.
    void listed(bool any);
    // With m_lock held: asks the UI thread to take the waiting thumbnails, once until it does.
    void postTake();
    // UI thread: tiles from the waiting thumbnails, a few at a time; the layout after the last.
    void TakeTiles();
    struct TReadyTile {
        QImage Thumbnail;
        QString Path;
        bool First = false; // the folder's first file: a tile even without a picture
    };
    // UI thread: a tile from a thumbnail made by the library thread.
    void AddTile(const TReadyTile& ready);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QScrollArea> m_list;
    QPointer<CGraphicsLibraryObject> m_lastTile; // the last tile in list order
    QPointer<QAction> m_item;
    mutable std::mutex m_lock;
    std::condition_variable m_room;      // a thumbnail was taken, or the thread is to stop
    std::deque<TReadyTile> m_ready;      // made by the thread, not yet tiles (m_lock)
    bool m_takePosted = false;           // TakeTiles is queued (m_lock)
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    bool m_stopped = false;
    bool m_listed = false;
    bool m_any = false;
    std::function<void(bool any)> m_onListed;
};
