// The graphics library's start over a "BackGrnd" folder of COUNT small pictures (default 20,000;
// bitmaps, JPEG and GIF files in turn, names of mixed case): how long the window is held until the
// first tile shows (the start lists the folder and makes that tile on the window's thread), and,
// while the library thread makes the other tiles, the longest stall and the time until the last.
// Usage: graphics_library_start [COUNT] [--runs N]
#include "bench/bench_support.h"
#include "bench/event_loop_stall.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/graphics_library.h"
#include "platform/jpeg_image.h"

namespace {

// A 1 x 1 GIF: the smallest picture file of the kind.
const char kGif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                    "\x00\x02\x02\x44\x01\x00;";

void MakeFolder(const QString& dir, int count)
{
    QDir().mkpath(dir);
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
    }
    const QByteArray jpg = TJPEGImage::Encode(image, 80);
    const QByteArray gif(kGif, sizeof kGif - 1);
    const char* const extensions[] = {".bmp", ".JPG", ".gif"};
    for (int i = 0; i < count; ++i) {
        // Names of mixed case and order, as a folder of downloads holds.
        const QString name = QStringLiteral("%1Picture %2%3")
                                 .arg(i % 2 ? QStringLiteral("a") : QStringLiteral("B"))
                                 .arg((i * 7919) % count)
                                 .arg(QString::fromLatin1(extensions[i % 3]));
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(i % 3 == 0 ? bmp : i % 3 == 1 ? jpg : gif);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int count = 20000;
    int runs = 3;
    if (!CountAndRunsArguments(argc, argv, "graphics_library_start [COUNT] [--runs N]", count, runs))
        return 2;
    BenchProcess process(argc, argv);
    const QTemporaryDir& scratch = process.scratch;
    const QString folder = scratch.path() + QStringLiteral("/BackGrnd");
    MakeFolder(folder, count);

    std::vector<double> first, firstCpu, longest, longestCpu, all;
    TStallWatch watch;
    for (int run = 0; run < runs; ++run) {
        QScrollArea list;
        list.resize(200, 600);
        list.show();
        QAction item(nullptr);
        QApplication::processEvents();
        auto library = std::make_unique<CGraphicsLibrary>(&list, &item, nullptr);
        QElapsedTimer clock;
        bool started = false;
        first.push_back(watch.Run(
            [&] {
                clock.start();
                library->Start(folder);
                started = true;
            },
            [&] { return started; }));
        firstCpu.push_back(watch.LongestCpu());
        // The rest: until the thread is done and its last tile is on the panel.
        longest.push_back(watch.Run([] {}, [&] {
            if (!library->ThreadFinished())
                return false;
            QApplication::processEvents();
            return !library->Filling();
        }));
        longestCpu.push_back(watch.LongestCpu());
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
    print("last tile", all);
    std::printf("graphics_library_start %d pictures: peak resident memory %.1f MB\n", count, PeakResidentMB());
    return 0;
}
