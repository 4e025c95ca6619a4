// Time to make, save and open a document of COUNT objects (default 500; labels, pictures,
// rectangles, ellipses) on a disc label, and to copy all of them and paste them into a new window.
// A window is freed as the program frees it: after its posted events were handled, which is
// timed apart (see AsTheEventLoop). Save and copy run as a user runs them: from the event loop,
// after a pause in which an object moved and the window repainted, so that nothing of the last
// save's memory is still at hand; beside them stands the write floor, the same bytes written to a
// file beside it as the atomic writer writes them (temporary file, sync, rename) from memory
// already made, right after each save so that both meet the disk alike.
// Usage: document_io [COUNT]
#include "bench/document_bench.h"
#include "tests/support/test_papers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

#include "document/child_frame.h"
#include "document/clipboard.h"
#include "document/label.h"
#include "document/main_window_link.h"
#include "document/paper_catalogue.h"
#include "document/paper_type.h"
#include "document/picture_object.h"
#include "document/rectangle.h"
#include "platform/guid.h"
#include "platform/message_box.h"
#include "platform/safe_write.h"
#include "platform/picture.h"

using namespace benchdoc;

namespace {

// Runs action runs times as a user would: each time after a pause of the event loop in which an
// object of window moved and the window repainted, the action itself started from the loop.
// Right after each one floor runs, timed apart, so that both meet the disk in the same state.
// Returns the best time of each.
template <class F, class G>
std::pair<double, double> AsAUser(int runs, TChildFrame& window, F&& action, G&& floor)
{
    double best = 1e9, bestFloor = 1e9;
    const auto timed = [](auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (int r = 0; r <= runs; ++r) {
        if (!window.Objects().empty()) {
            CDesignObject* o = window.Objects().front();
            o->SetBounds(o->Left() + (r % 2 ? 1 : -1), o->Top(), o->Width(), o->Height());
        }
        window.update();
        QEventLoop pause;
        QTimer::singleShot(150, &pause, &QEventLoop::quit);
        pause.exec();
        double took = 0;
        QEventLoop turn;
        QTimer::singleShot(0, &turn, [&] {
            took = timed(action);
            turn.quit();
        });
        turn.exec();
        const double floorTook = timed(floor);
        if (r > 0) { // the first one warms up fonts and caches
            best = std::min(best, took);
            bestFloor = std::min(bestFloor, floorTook);
        }
    }
    return {best, bestFloor};
}

// The floor of writing bytes to path: a new file beside it, synced and renamed over it.
void WriteFloor(const QString& path, const QByteArray& bytes)
{
    if (!WriteFileAtomic(path, bytes))
        std::fprintf(stderr, "the floor's write failed\n");
}

} // namespace

int main(int argc, char** argv)
{
    const int count = ObjectCountArgument(argc, argv, "document_io");
    if (count == 0)
        return 2;
    BenchSession session(argc, argv, "document-io-bench");

    // Enough runs for a best time on a busy machine.
    const int runs = count >= 5000 ? 5 : 15;
    const QString path = session.scratch.path() + QStringLiteral("/bench.kvo");
    {
        const double make = Best(runs, [&] {
            TChildFrame target;
            target.show();
            AddObjects(&target, count);
            AsTheEventLoop();
        });
        std::printf("document_io %d objects: make (window made, filled and freed in each run): best %.1f ms of %d runs (events handled before the free, not in it: %.1f ms)\n",
                    count, make, runs, g_bestUntimed);

        TChildFrame source;
        source.show();
        AddObjects(&source, count);
        // The bytes of the floor: those the save writes.
        source.SaveDocument(path);
        const qint64 size = QFileInfo(path).size();
        QByteArray saved;
        {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            saved = f.readAll();
        }
        const QString floorPath = path + QStringLiteral(".floor");
        const auto [save, saveFloor] =
            AsAUser(runs, source, [&] { source.SaveDocument(path); }, [&] { WriteFloor(floorPath, saved); });
        std::printf("document_io %d objects: save as a user saves (%lld bytes): best %.1f ms of %d runs; write floor "
                    "%.1f ms (%.2f times the floor)\n",
                    count, static_cast<long long>(size), save, runs, saveFloor, save / saveFloor);

        source.SelectAll();
        const QString transfer = TransferFileName(source.Caption()) + QStringLiteral(".floor");
        const auto [copy, copyFloor] =
            AsAUser(runs, source, [&] { source.CopySelection(); }, [&] { WriteFloor(transfer, saved); });
        QFile::remove(floorPath);
        QFile::remove(transfer);
        std::printf("document_io %d objects: copy as a user copies: best %.1f ms of %d runs; write floor %.1f ms (%.2f "
                    "times the floor)\n",
                    count, copy, runs, copyFloor, copy / copyFloor);
        const double load = Best(runs, [&] {
            TChildFrame target;
            target.show();
            target.SetCaption(path);
            target.LoadDocument(path);
            if (target.ObjectCount() != count)
                std::fprintf(stderr, "loaded %d objects\n", target.ObjectCount());
            AsTheEventLoop();
        });
        std::printf("document_io %d objects: open (window made and freed in each run): best %.1f ms of %d runs (events handled before the free, not in it: %.1f ms)\n",
                    count, load, runs, g_bestUntimed);

        const double paste = Best(runs, [&] {
            TChildFrame target;
            target.show();
            target.PasteClipboard();
            if (target.ObjectCount() != count)
                std::fprintf(stderr, "pasted %d objects\n", target.ObjectCount());
            AsTheEventLoop();
        });
        std::printf("document_io %d objects: paste into a new window (made and freed in each run): best %.1f ms of %d runs (events handled before the free, not in it: %.1f ms)\n",
                    count, paste, runs, g_bestUntimed);

        const double empty = Best(runs, [&] {
            TChildFrame target;
            target.show();
        });
        std::printf("document_io %d objects: an empty window alone: best %.1f ms of %d runs\n", count, empty, runs);
    }
    std::printf("document_io %d objects: peak resident memory %.1f MB\n", count, PeakResidentMB());
    return 0;
}
