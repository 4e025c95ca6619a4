// How long the main window is held by the paper catalogue's user actions at COUNT papers (default
// 100,000, in shipped files of 500, every paper with a German translation): File, New opened, its
// tree switched to Classified and back to Manufacturer, the dialog closed; and the interface
// language switched to German and back to English from the Language menu. Each figure is the
// longest time the event loop went unturned during that step (the window cannot repaint or answer
// meanwhile), best and worst of the runs. Papers come 20 to a maker in eight classifications; with
// --own-makers every paper has a maker of its own.
// The paper trees are made on a thread of their own after the catalogue loads and after a switch of
// language; each step starts once they are made, as a user's next click comes after a while.
// Usage: paper_actions [COUNT] [--own-makers] [--runs N]
#include "bench/bench_support.h"
#include "bench/event_loop_stall.h"
#include "bench/paper_files.h"
#include "tests/support/test_papers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/new_dlg.h"
#include "app/paper_tree.h"
#include "document/paper_catalogue.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/guid.h"
#include "platform/registry.h"

namespace {

constexpr unsigned kEnglish = 0x10009;

PaperType GeneratedPaper(int n, bool ownMakers)
{
    PaperType p = testpaper::TwoDiscsA4(NameGUID(QByteArray::number(n)), QStringLiteral("Paper %1").arg(n));
    p.Manufacturer = QStringLiteral("Maker %1").arg(ownMakers ? n : n / 20);
    p.Classification = QStringLiteral("Class %1").arg(n % 8);
    p.Description = QStringLiteral("Generated sheet for timing.\r\nA4, two discs.");
    return p;
}

void WriteCatalogueFiles(const QString& paperDir, int count, bool ownMakers)
{
    benchpaper::WriteCatalogueFiles(
        paperDir, count, [ownMakers](int n, int) { return GeneratedPaper(n, ownMakers); }, "GERMAN",
        [ownMakers](int n, const PaperType& p) {
            return GUIDToString(p.ID).toLatin1() + "=Papier " + QByteArray::number(n) + ",Hersteller " +
                   QByteArray::number(ownMakers ? n : n / 20) + ",Klasse " + QByteArray::number(n % 8) +
                   ",Erzeugt^^zweite Zeile\r\n";
        });
}

struct TFigure {
    explicit TFigure(const char* n) : name(n) {}
    void Add(double wall, double cpu)
    {
        runs.push_back(wall);
        cpuRuns.push_back(cpu);
    }
    const char* name;
    std::vector<double> runs, cpuRuns;
};

void Print(int count, const char* kind, const TFigure& f)
{
    const TRunFigures r = Figures(f.runs), c = Figures(f.cpuRuns);
    std::printf("paper_actions %d papers%s: %s: longest stall best %.1f ms, median %.1f ms, worst %.1f ms of %zu runs; "
                "in processor time best %.1f ms, median %.1f ms, worst %.1f ms\n",
                count, kind, f.name, r.best, r.median, r.worst, f.runs.size(), c.best, c.median, c.worst);
}

QAction* Item(TMainFrame& frame, const char* name)
{
    return frame.findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char** argv)
{
    int count = 100000;
    bool ownMakers = false;
    int runs = 3;
    if (!CountAndRunsArguments(argc, argv, "paper_actions [COUNT] [--own-makers] [--runs N]", count, runs,
                               {{"--own-makers", &ownMakers}}))
        return 2;
    BenchProcess process(argc, argv);
    const QTemporaryDir& scratch = process.scratch;

    // A program folder with the catalogue and the German library of the build beside it.
    const QString program = scratch.path() + QStringLiteral("/program");
    QDir().mkpath(program + QStringLiteral("/Paper"));
    WriteCatalogueFiles(program + QStringLiteral("/Paper"), count, ownMakers);
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/QNGerman.so");
    if (!QFile::link(QFileInfo(built).canonicalFilePath(), program + QStringLiteral("/QNGerman.so"))) {
        std::fprintf(stderr, "paper_actions: no German library at %s\n", qPrintable(built));
        return 1;
    }
    qputenv("KORVANE_PROGRAM_DIR", QFile::encodeName(program));
    {
        TRegIniFile reg(ProductKey());
        reg.WriteInteger(OptionSection(), QStringLiteral("Language"), int(kEnglish));
        reg.WriteBool(BasicInfo(), QStringLiteral("Startup"), false);
        // The dialog selects the last paper, as after a session that used it.
        reg.WriteString(BasicInfo(), QStringLiteral("PaperID"),
                        GUIDToString(NameGUID(QByteArray::number(count - 1))));
    }
    InitUILanguage();
    TStallWatch watch;
    double startStall = 0;
    TMainFrame* frame = nullptr;
    startStall = watch.Run(
        [&] {
            frame = new TMainFrame;
            frame->resize(1000, 750);
            frame->show();
        },
        [&] { return frame != nullptr; });
    if (!frame->CreatedOk() || PaperCatalogue().size() != size_t(count)) {
        std::fprintf(stderr, "paper_actions: the catalogue did not load\n");
        return 1;
    }
    std::printf("paper_actions %d papers%s: main window made and shown: %.1f ms\n", count,
                ownMakers ? " (own makers)" : "", startStall);

    TFigure open{"File, New opened and shown"}, toClass{"Classified"}, toMaker{"Manufacturer"},
        close{"dialog closed"}, german{"language switched to German"}, english{"language switched to English"};
    // Waits 300 ms after the step's action, the loop turning meanwhile.
    auto settled = [] {
        return [t = QElapsedTimer()]() mutable {
            if (!t.isValid())
                t.start();
            return t.elapsed() >= 300;
        };
    };
    for (int run = 0; run < runs; ++run) {
        TPaperTrees::Instance()->WaitForBuilds();
        // One scripted visit of the dialog, driven from the dialog's own loop; each step is timed
        // from its action to the next step's.
        enum Step { Opening, ToClass, ToMaker, Closing, Closed } step = Opening;
        TFigure* figures[] = {&open, &toClass, &toMaker, &close};
        bool returned = false;
        QElapsedTimer since;
        QTimer script;
        script.setInterval(20);
        auto nextStep = [&](auto act) {
            figures[step]->Add(watch.StepLongest(), watch.StepLongestCpu());
            TPaperTrees::Instance()->WaitForBuilds();
            watch.BeginStep();
            watch.Resync();
            step = Step(step + 1);
            since.restart();
            act();
        };
        QObject::connect(&script, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TNewDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            if (step == Opening) {
                if (!dlg->isVisible())
                    since.restart();
                else if (since.elapsed() >= 300)
                    nextStep([&] { dlg->CBtn->click(); });
            } else if (step == ToClass && since.elapsed() >= 300) {
                nextStep([&] { dlg->MBtn->click(); });
            } else if (step == ToMaker && since.elapsed() >= 300) {
                nextStep([&] { dlg->reject(); });
            }
        });
        watch.Run(
            [&] {
                since.start();
                script.start();
                Item(*frame, "FileNewItem")->trigger();
                returned = true;
            },
            [&] {
                if (!returned)
                    return false;
                if (step == Closing) {
                    step = Closed;
                    since.restart();
                }
                return since.elapsed() >= 300;
            });
        script.stop();
        close.Add(watch.StepLongest(), watch.StepLongestCpu());

        TPaperTrees::Instance()->WaitForBuilds();
        const double toGerman = watch.Run([&] { Item(*frame, "PopMemu_German")->trigger(); }, settled());
        german.Add(toGerman, watch.LongestCpu());
        TPaperTrees::Instance()->WaitForBuilds();
        const double toEnglish = watch.Run([&] { Item(*frame, "PopMemu_EnuUs")->trigger(); }, settled());
        english.Add(toEnglish, watch.LongestCpu());
    }
    const char* kind = ownMakers ? " (own makers)" : "";
    for (const TFigure* f : {&open, &toClass, &toMaker, &close, &german, &english})
        Print(count, kind, *f);
    std::printf("paper_actions %d papers%s: peak resident memory %.1f MB\n", count, kind, PeakResidentMB());
    delete frame;
    return 0;
}
