// The paper trees made for a catalogue of N paper types (default 10,000), as the main window makes
// them when the catalogue loads, and the new-document dialog opened on them as File, New shows it:
// the kept tree shown with the main window's icons, the stored paper selected, the dialog shown
// and its window idle. Papers come from 20 to a maker, in eight classifications. Compare counts ten
// times apart: making the trees grows with the papers, opening the dialog hardly. Each count runs
// in a process of its own, so that its peak memory is its own. Usage: paper_tree_fill [COUNT...]
#include "bench/bench_support.h"
#include "tests/support/test_papers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/main_frame.h"
#include "app/new_dlg.h"
#include "app/paper_tree.h"
#include "document/paper_type.h"
#include "interface/settings_key.h"
#include "platform/guid.h"
#include "platform/registry.h"

namespace {

void FillCatalogue(int count)
{
    PaperCatalogue().clear();
    for (int n = 0; n < count; ++n) {
        auto p = std::make_unique<PaperType>(
            testpaper::TwoDiscsA4(NameGUID(QByteArray::number(n)), QStringLiteral("Paper %1").arg(n)));
        p->Manufacturer = QStringLiteral("Maker %1").arg(n / 20);
        p->Classification = QStringLiteral("Class %1").arg(n % 8);
        PaperCatalogue().push_back(std::move(p));
    }
}

double OpenNewDialog(int count)
{
    const auto start = std::chrono::steady_clock::now();
    {
        TNewDlg dlg(nullptr, &TMainFrame::ImageListIcon);
        dlg.show();
        QApplication::processEvents();
        if (dlg.TreeView->Tree()->TopCount() == 0 || !dlg.TreeView->currentIndex().isValid()) {
            std::fprintf(stderr, "paper_tree_fill: the tree of %d papers is empty\n", count);
            std::exit(1);
        }
    }
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One count in a process of its own, so that its peak memory is its own.
int RunCount(int argc, char** argv, int count)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    PrepareBenchEnvironment(scratch);
    QApplication app(argc, argv);
    AnswerMessagesOnStderr();
    FillCatalogue(count);
    // The dialog selects the last paper of the catalogue, as after a session that used it.
    TRegIniFile(ProductKey())
        .WriteString(BasicInfo(), QStringLiteral("PaperID"), GUIDToString(PaperCatalogue().back()->ID));
    const int runs = count >= 100000 ? 3 : 5;
    double made = 1e12;
    for (int run = 0; run < runs; ++run) {
        PaperCatalogue().NoteChanged();
        const auto start = std::chrono::steady_clock::now();
        TPaperTrees::Instance()->Refresh();
        TPaperTrees::Instance()->WaitForBuilds();
        made = std::min(made, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double best = 1e12;
    for (int run = 0; run < runs; ++run)
        best = std::min(best, OpenNewDialog(count));
    std::printf("paper_tree_fill %d papers: trees made (on their thread above %zu papers) best %.1f ms; dialog opened "
                "best %.1f ms, peak %.1f MB\n",
                count, TPaperTrees::kBackgroundLimit, made, best, PeakResidentMB());
    std::fflush(stdout);
    PaperCatalogue().clear();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 100000};
    for (int c : counts)
        if (c < 1) {
            std::fprintf(stderr, "usage: paper_tree_fill [COUNT...]\n");
            return 2;
        }
    if (counts.size() == 1)
        return RunCount(argc, argv, counts.front());
    for (int count : counts) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0)
            return 1;
        if (child == 0)
            _exit(RunCount(1, argv, count));
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    return 0;
}
