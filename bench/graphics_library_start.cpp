// The graphics library's start over a "BackGrnd" folder of COUNT small pictures (default 20,000;
// bitmaps, JPEG and GIF files in turn, names of mixed case): how long the window is held until the
// first tile shows (the library thread lists the folder and makes the thumbnails), and, while the
// other tiles come, the longest stall and the time until the last. With --ping the panel is on
// the X display DISPLAY names, and the longest wait for its answer to the window manager's ping is
// given beside (what the user meets: it needs a window manager; Xvfb with openbox will do).
// Usage: graphics_library_start [COUNT] [--ping] [--runs N]
#include "bench/bench_support.h"
#include "bench/event_loop_stall.h"
#include "bench/library_pictures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/graphics_library.h"
#include "platform/graphic_control.h"

int main(int argc, char** argv)
{
    int count = 20000;
    int runs = 3;
    bool onDisplay = false;
    if (!CountAndRunsArguments(argc, argv, "graphics_library_start [COUNT] [--ping] [--runs N]", count, runs,
                               {{"--ping", &onDisplay}}))
        return 2;
    BenchProcess process(argc, argv, onDisplay);
    const QTemporaryDir& scratch = process.scratch;
    const QString folder = scratch.path() + QStringLiteral("/BackGrnd");
    benchpictures::MakeFolder(folder, count);

    std::vector<double> first, firstCpu, firstPing, longest, longestCpu, longestPing, all;
    TStallWatch watch;
    for (int run = 0; run < runs; ++run) {
        QScrollArea list;
        list.resize(200, 600);
        list.show();
        QAction item(nullptr);
        QApplication::processEvents();
        const std::unique_ptr<TWindowPing> ping = PingWhenShown(list);
        auto library = std::make_unique<CGraphicsLibrary>(&list, &item, nullptr);
        QElapsedTimer clock;
        auto client = [&] { return qobject_cast<TControlHost*>(list.widget()); };
        first.push_back(watch.Run(
            [&] {
                clock.start();
                library->Start(folder);
            },
            [&] { return client() && client()->ControlCount() > 0; }));
        firstCpu.push_back(watch.LongestCpu());
        if (ping) {
            firstPing.push_back(ping->Longest());
            ping->Reset();
        }
        // The rest: until the thread is done and its last tile is on the panel.
        longest.push_back(watch.Run([] {}, [&] {
            if (!library->ThreadFinished())
                return false;
            QApplication::processEvents();
            return !library->Filling();
        }));
        longestCpu.push_back(watch.LongestCpu());
        if (ping) {
            ping->Stop();
            longestPing.push_back(ping->Longest());
        }
        all.push_back(double(clock.nsecsElapsed()) / 1e6);
        library.reset();
    }
    const auto print = [&](const char* what, const std::vector<double>& v) {
        const TRunFigures f = Figures(v);
        std::printf("graphics_library_start %d pictures: %s: best %.1f ms, median %.1f ms, worst %.1f ms of %d runs\n",
                    count, what, f.best, f.median, f.worst, runs);
    };
    print("first tile (the window held meanwhile)", first);
    print("first tile, in processor time", firstCpu);
    print("longest stall while the other tiles come", longest);
    print("longest stall while the other tiles come, in processor time", longestCpu);
    if (onDisplay) {
        print("first tile, the longest wait for the window manager's ping", firstPing);
        print("the other tiles, the longest wait for the window manager's ping", longestPing);
    }
    print("last tile", all);
    std::printf("graphics_library_start %d pictures: peak resident memory %.1f MB\n", count, PeakResidentMB());
    return 0;
}
