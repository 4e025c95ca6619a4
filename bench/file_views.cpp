// The views of a folder of COUNT files (1,000, 10,000 and 100,000 by default) as a user meets
// them, each until the window's thread is idle again (it used under a twentieth of a core for a
// second; that second is not counted): the File List tool's dialog choosing the folder in its tree
// and leaving it again, the program's Open dialog opened on the folder and closed, and Qt's own
// file dialog beside it for comparison. Each action's figure is the longest the window took to
// answer the window manager's ping (sent every 5 ms), the time until the thread was idle, and the
// growth of both per tenfold count. Runs on the X display DISPLAY names, which needs a window
// manager (Xvfb with openbox will do).
// Usage: file_views [COUNT...] [--runs N] [--only list|open|qt] [--trace-holds]
#include "bench/bench_support.h"
#include "bench/event_loop_stall.h"
#include "bench/window_ping.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "discdata/select_file_list_dlg.h"
#include "interface/file_dialogs.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/registry.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"

namespace {

constexpr double kIdleMs = 1000;
constexpr double kLimitMs = 600000;

struct THold {
    double hold = 0;      // the longest wait for a ping's answer
    double untilIdle = 0; // from the action to the thread idle
};

// Runs start from the event loop, then the loop until done() holds and the window's thread has
// been idle; then finish() (which may close the dialog start runs), until start has returned.
THold RunUntilIdle(TWindowPing& ping, const std::function<void()>& start, const std::function<bool()>& done,
                   const std::function<void()>& finish = {})
{
    THold result;
    bool started = false, returned = false, idle = false;
    double from = 0;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!started || idle)
            return;
        if (MonotonicMs() - from > kLimitMs) {
            std::fprintf(stderr, "file_views: the action did not end in time\n");
            std::exit(1);
        }
        // Idle for a while since the action started.
        if (MonotonicMs() - from >= kIdleMs && done() && ping.Idle(kIdleMs)) {
            idle = true;
            result.hold = ping.Longest();
            result.untilIdle = MonotonicMs() - from - kIdleMs;
            if (finish)
                finish();
        }
    });
    check.start();
    ping.Reset();
    QTimer::singleShot(0, [&] {
        from = MonotonicMs();
        started = true;
        start();
        returned = true;
    });
    while (!(returned && idle))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result;
}

// The file system model of the file dialog open now, and how many rows it shows of folder.
int DialogRows(const QString& folder)
{
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog =
        modal ? (qobject_cast<QFileDialog*>(modal) ? modal : modal->findChild<QFileDialog*>()) : nullptr;
    auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
    if (!model || !dialog->isVisible())
        return -1;
    return model->rowCount(model->index(folder));
}

struct TSeries {
    std::vector<double> holds, untilIdle;
    void Add(const THold& h)
    {
        holds.push_back(h.hold);
        untilIdle.push_back(h.untilIdle);
    }
};

// With --trace-holds, every event of the window's thread that took over 40 ms is written to
// stderr with what received it: where the holds come from.
bool g_traceHolds = false;

class TTracingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!g_traceHolds)
            return QApplication::notify(receiver, event);
        const double from = MonotonicMs();
        const int type = event->type();
        const QByteArray kind = receiver->metaObject()->className();
        const QByteArray name = receiver->objectName().toLatin1();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (MonotonicMs() - from > 40)
            std::fprintf(stderr, "file_views: held %.0f ms from %.3f s (depth %d) by event %d to %s %s\n",
                         MonotonicMs() - from, from / 1000, m_depth, type, kind.constData(),
                         name.constData());
        return result;
    }

private:
    int m_depth = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int runs = 0;
    std::string only;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--trace-holds") == 0) {
            g_traceHolds = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::atoi(argv[i]) > 0) {
            counts.push_back(std::atoi(argv[i]));
        } else {
            std::fprintf(stderr,
                         "usage: file_views [COUNT...] [--runs N] [--only list|open|qt] [--trace-holds]\n");
            return 2;
        }
    }
    if (counts.empty())
        counts = {1000, 10000, 100000};
    if (!HasDisplay("file_views"))
        return 2;
    QTemporaryDir scratch;
    qputenv("QT_QPA_PLATFORM", "xcb");
    PrepareBenchEnvironment(scratch);
    TTracingApp app(argc, argv);
    AnswerMessagesOnStderr();
    InitUILanguage();
    SetNSStringLoader(&LoadLangStr);

    // The window the dialogs belong to, and the one the probe pings: the thread is the same.
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    const QString small = scratch.path() + QStringLiteral("/tmp");
    const std::unique_ptr<TWindowPing> probe = PingWhenShown(owner);
    TWindowPing& ping = *probe;

    std::map<std::string, std::map<int, TSeries>> figures;
    std::vector<std::string> order;
    const auto add = [&](const std::string& what, int count, const THold& h) {
        if (!figures.count(what))
            order.push_back(what);
        figures[what][count].Add(h);
    };
    for (const int count : counts) {
        const QString dir = MakeTrackFolder(scratch.path(), count);
        const int n = runs > 0 ? runs : count >= 100000 ? 3 : 5;
        for (int r = 0; r < n; ++r) {
            if (only.empty() || only == "list") {
                TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("FileListLastDir"), small);
                TSelectFileListDlg dlg(&owner);
                dlg.show();
                RunUntilIdle(
                    ping, [] {}, [&] { return !dlg.NSShellList->Filling(); });
                add("File List tool: the folder chosen in its tree", count,
                    RunUntilIdle(
                        ping, [&] { dlg.NSShellTree->SetSelectedPathName(dir); },
                        [&] { return !dlg.NSShellList->Filling() && dlg.NSShellList->count() == count; }));
                add("File List tool: the folder left", count,
                    RunUntilIdle(
                        ping, [&] { dlg.NSShellTree->SetSelectedPathName(small); },
                        [&] { return !dlg.NSShellList->Filling() && dlg.NSShellList->count() < count; }));
            }
            if (only.empty() || only == "open") {
                TOpenDialogEx open(&owner);
                open.InitialDir = dir;
                open.Filter = QStringLiteral("All files (*.*)|*.*");
                add("Open dialog: opened on the folder", count,
                    RunUntilIdle(
                        ping, [&] { open.Execute(); }, [&] { return DialogRows(dir) == count; },
                        [] { QApplication::activeModalWidget()->close(); }));
            }
            if (only.empty() || only == "qt") {
                QFileDialog qt(&owner, QStringLiteral("Open"), dir, QStringLiteral("All files (*)"));
                qt.setOption(QFileDialog::DontUseNativeDialog, true);
                add("Qt's own file dialog: opened on the folder", count,
                    RunUntilIdle(
                        ping, [&] { qt.exec(); }, [&] { return DialogRows(dir) == count; },
                        [&] { qt.reject(); }));
            }
        }
        for (const std::string& what : order) {
            const TSeries& s = figures[what][count];
            const TRunFigures hold = Figures(s.holds), idle = Figures(s.untilIdle);
            std::printf("file_views %d files: %s: longest hold best %.0f ms, median %.0f ms, worst %.0f ms; "
                        "idle after "
                        "best %.0f ms, median %.0f ms, worst %.0f ms (%d runs)\n",
                        count, what.c_str(), hold.best, hold.median, hold.worst, idle.best, idle.median,
                        idle.worst, n);
        }
        std::fflush(stdout);
    }
    for (const std::string& what : order)
        for (size_t i = 0; i + 1 < counts.size(); ++i)
            if (counts[i + 1] == counts[i] * 10) {
                const TSeries& a = figures[what][counts[i]];
                const TSeries& b = figures[what][counts[i + 1]];
                std::printf("file_views %s, %d to %d files: hold %.2fx, idle after %.2fx\n", what.c_str(),
                            counts[i], counts[i + 1],
                            Figures(b.holds).median / std::max(1.0, Figures(a.holds).median),
                            Figures(b.untilIdle).median / std::max(1.0, Figures(a.untilIdle).median));
            }
    return 0;
}
