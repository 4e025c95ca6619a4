// Shell list fill: the time from choosing a folder of COUNT files to a filled, sorted and
// painted list, to its first rows, the longest time the window was held meanwhile, and the peak
// memory. Counts come as arguments (1,000, 10,000 and 100,000 by default); the peak is the
// process's, so give one count per run to compare them.
#include "bench/bench_support.h"
#include "bench/event_loop_stall.h"
#include "shellcontrols/shell_list.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

struct TFillTimes {
    double all = 0;       // filled, sorted and painted: what the user waits for
    double firstRows = 0; // the first rows in the list
    double stall = 0;     // the longest time the window was held
    double stallCpu = 0;  // the same in processor time
};

TFillTimes FillOnce(TStallWatch& watch, TNSShellList& list, const QByteArray& dir)
{
    PItemIDList pidl = nullptr;
    ShellGetIdListFromPath(QFile::decodeName(dir), pidl);
    TPidlHolder hold(pidl);
    QElapsedTimer t;
    TFillTimes times;
    times.firstRows = -1;
    // Chosen from the event loop, as a click on a folder chooses it.
    times.stall = watch.Run(
        [&] {
            t.start();
            list.Folder.SetIdList(pidl);
        },
        [&] {
            if (times.firstRows < 0 && list.count() > 0)
                times.firstRows = double(t.nsecsElapsed()) / 1e6;
            return !list.Filling();
        });
    times.stallCpu = watch.LongestCpu();
    list.repaint();
    times.all = double(t.nsecsElapsed()) / 1e6;
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    PrepareBenchEnvironment(scratch);
    QApplication app(argc, argv);
    AnswerMessagesOnStderr();
    const std::vector<int> counts = CountArguments(argc, argv, {1000, 10000, 100000});

    TNSShellList list;
    list.SetOptions(ListOption(ptsloAutoFill) | ListOption(ptsloNonFilesystemAncestors) |
                    ListOption(ptsloDefaultKeyHandling) | ListOption(ptsloShowHidden));
    list.SetViewStyle(vsList);
    list.resize(400, 300);
    list.show();
    QApplication::processEvents();
    TStallWatch watch;
    for (const int count : counts) {
        const QByteArray dir = QFile::encodeName(MakeTrackFolder(scratch.path(), count));
        const int runs = count >= 100000 ? 3 : 5;
        double best = 1e300, bestFirst = 1e300;
        std::vector<double> stalls, stallsCpu, leaving;
        for (int r = 0; r <= runs; ++r) {
            // From another folder each time, so that every run is a whole fill; leaving the big
            // folder is a user's action too.
            PItemIDList home = nullptr;
            ShellGetIdListFromPath(scratch.path() + QStringLiteral("/tmp"), home);
            TPidlHolder hold(home);
            const double left = watch.Run([&] { list.Folder.SetIdList(home); }, [&] { return !list.Filling(); });
            if (r > 0)
                leaving.push_back(left);
            if (r == runs)
                break;
            const TFillTimes times = FillOnce(watch, list, dir);
            best = std::min(best, times.all);
            bestFirst = std::min(bestFirst, times.firstRows);
            stalls.push_back(times.stall);
            stallsCpu.push_back(times.stallCpu);
            if (list.count() != count)
                std::fprintf(stderr, "listed %d of %d files\n", list.count(), count);
        }
        const TRunFigures stall = Figures(stalls), cpu = Figures(stallsCpu);
        std::printf("shell_list_fill %d files: best %.0f ms of %d runs, first rows best %.0f ms, longest stall best "
                    "%.0f ms, median %.0f ms, worst %.0f ms (processor time best %.0f ms, median %.0f ms, worst %.0f "
                    "ms), peak %.0f MB\n",
                    count, best, runs, bestFirst, stall.best, stall.median, stall.worst, cpu.best, cpu.median, cpu.worst,
                    PeakResidentMB());
        const TRunFigures leave = Figures(leaving);
        std::printf("shell_list_fill %d files: leaving the folder: longest stall best %.0f ms, median %.0f ms, worst %.0f "
                    "ms\n",
                    count, leave.best, leave.median, leave.worst);
        std::fflush(stdout);
    }
    return 0;
}
