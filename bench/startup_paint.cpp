// A whole start of the program as a user meets it: from launching the process to the splash
// painted on the screen, to the main window made (the event loop turning), and to the main
// window's first painting (which the splash's timer shows 2.5 s after the splash came). The catalogue holds COUNT papers
// (1,000, 10,000 and 100,000 by default) in shipped files of 460 papers (218 files at 100,000), and
// the same papers in 5 files; the growth per tenfold count is printed for both. The splash is
// looked for on the screen itself (its pixels read back from the X server every 2 ms), so a splash
// window mapped but not yet painted counts as not shown; the longest wait for the splash to answer
// the window manager's ping from then on until the main window has painted is the longest hold of the
// start. With --pictures N the
// graphics library's folder holds N pictures.
// Runs on the X display DISPLAY names, which needs a window manager (Xvfb with openbox will do);
// each start is a process of its own, after one start that warms the disk cache.
// Usage: startup_paint [COUNT...] [--runs N] [--pictures N]
#include "bench/bench_support.h"
#include "bench/event_loop_stall.h"
#include "bench/library_pictures.h"
#include "bench/paper_files.h"
#include "bench/window_ping.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/splash_dialog.h"
#include "app/startup.h"
#include "document/paper_catalogue.h"
#include "interface/settings_key.h"
#include "platform/registry.h"

namespace {

constexpr int kManyFilesPer = 460;
constexpr unsigned kEnglish = 0x10009;
const char kChildFlag[] = "--startup-paint-child";
const char kFloorFlag[] = "--startup-paint-floor";
// The floor's window: one colour, where the splash goes.
const QRgb kFloorColour = qRgb(0x2A, 0x4B, 0x80);
bool g_child = false;

// ---- the started program's side ----

// Says when the splash window is there and when the main window has painted once it is shown,
// then ends the process: what comes after is not the start.
class TPaintWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow())
            return false;
        if (event->type() == QEvent::Show && qobject_cast<TSplashDialog*>(widget) && !m_splashNamed) {
            m_splashNamed = true;
            std::printf("splash-window %llu\n", static_cast<unsigned long long>(widget->winId()));
            std::fflush(stdout);
        }
        if (event->type() == QEvent::Paint && widget->inherits("TMainFrame") && !m_painted &&
            widget->windowHandle() && widget->windowHandle()->isExposed()) {
            m_painted = true;
            // After the painting has been handed to the X server.
            QTimer::singleShot(0, [] {
                std::printf("main-painted %.3f papers %zu\n", MonotonicMs(), PaperCatalogue().size());
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    bool m_splashNamed = false;
    bool m_painted = false;
};

void WatchPainting()
{
    if (!g_child)
        return;
    qApp->installEventFilter(new TPaintWatch);
    // The main window made: the first time the event loop waits for more with it there (the
    // splash's repaints while it is made never wait).
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
        static bool said = false;
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (said || std::none_of(windows.begin(), windows.end(),
                                 [](const QWidget* w) { return w->inherits("TMainFrame"); }))
            return;
        said = true;
        std::printf("loop-started %.3f\n", MonotonicMs());
        std::fflush(stdout);
    });
}
Q_COREAPP_STARTUP_FUNCTION(WatchPainting)

// ---- the bench's side ----

struct TScreenProbe {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    QPoint splashAt;
    // Points of the splash picture with the colours they are painted in.
    std::vector<std::pair<QPoint, QRgb>> marks;

    TScreenProbe()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            std::fprintf(stderr,
                         "startup_paint: no X display (set DISPLAY to a server with a window manager)\n");
            std::exit(2);
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        // Centred as the splash places itself.
        const QRect screenRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        splashAt = screenRect.center() - QRect(0, 0, 400, 250).center();
        const QImage logo = TSplashDialog::LogoPicture().toImage();
        for (const QPoint p : {QPoint(300, 118), QPoint(390, 6), QPoint(200, 240), QPoint(240, 30)})
            marks.emplace_back(p, logo.pixel(p));
    }
    ~TScreenProbe() { xcb_disconnect(connection); }

    QRgb Pixel(QPoint p) const
    {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(p.x()),
                                              int16_t(p.y()), 1, 1, ~0u),
                                nullptr);
        QRgb rgb = 0;
        if (reply && xcb_get_image_data_length(reply) >= 4) {
            const uint8_t* d = xcb_get_image_data(reply);
            rgb = qRgb(d[2], d[1], d[0]);
        }
        std::free(reply);
        return rgb;
    }

    // The window of the last start (the floor's or the splash) has gone from the screen.
    void WaitUntilClear() const
    {
        for (const double until = MonotonicMs() + 10000; SplashShows(false) || SplashShows(true);) {
            if (MonotonicMs() > until) {
                std::fprintf(stderr, "startup_paint: the last start's window stays on the screen\n");
                std::exit(1);
            }
            usleep(2000);
        }
    }

    bool SplashShows(bool floor) const
    {
        for (const auto& [p, mark] : marks) {
            const QRgb colour = floor ? kFloorColour : mark;
            const QRgb seen = Pixel(splashAt + p);
            if (std::abs(qRed(seen) - qRed(colour)) > 6 || std::abs(qGreen(seen) - qGreen(colour)) > 6 ||
                std::abs(qBlue(seen) - qBlue(colour)) > 6)
                return false;
        }
        return true;
    }
};

struct TStart {
    double splash = -1;     // the splash shown on the screen, from the launch
    double made = -1;       // the main window made and the event loop turning, from the launch
    double painted = -1;    // the main window painted, from the launch
    double splashLost = 0;  // time the splash did not show after it first did, before the main window
    double longestHold = 0; // the longest wait for the splash to answer a ping
    size_t papers = 0;
};

// One start of the program; with floor, of a bare window in the splash's place instead, until it
// shows.
TStart StartOnce(const TScreenProbe& screen, const QProcessEnvironment& env, bool floor = false)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TStart start;
    screen.WaitUntilClear();
    const double launched = MonotonicMs();
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(floor ? kFloorFlag : kChildFlag)});
    std::unique_ptr<TWindowPing> ping;
    QByteArray out;
    double lostSince = -1; // the splash showed, then did not since then
    while (start.painted < 0) {
        const double now = MonotonicMs();
        if (now - launched > 600000 || (child.state() == QProcess::NotRunning && !child.bytesAvailable())) {
            std::fprintf(stderr, "startup_paint: the program did not paint its main window\n");
            std::exit(1);
        }
        if (!screen.SplashShows(floor)) {
            if (start.splash >= 0 && lostSince < 0)
                lostSince = now;
        } else {
            if (lostSince >= 0)
                start.splashLost += now - lostSince;
            lostSince = -1;
            if (start.splash < 0) {
                start.splash = now - launched;
                // The holds of the splash once it shows.
                if (ping)
                    ping->Reset();
            }
            if (floor) {
                child.kill();
                child.waitForFinished(60000);
                return start;
            }
        }
        child.waitForReadyRead(2);
        out += child.readAllStandardOutput();
        while (out.contains('\n')) {
            const qsizetype end = out.indexOf('\n');
            const QList<QByteArray> words = out.left(end).split(' ');
            out.remove(0, end + 1);
            if (words.value(0) == "splash-window" && !ping)
                ping = std::make_unique<TWindowPing>(uint32_t(words.value(1).toULongLong()));
            if (words.value(0) == "loop-started")
                start.made = words.value(1).toDouble() - launched;
            if (words.value(0) == "main-painted") {
                if (ping)
                    ping->Stop();
                start.painted = words.value(1).toDouble() - launched;
                start.papers = size_t(words.value(3).toULongLong());
            }
        }
    }
    if (ping)
        start.longestHold = ping->Longest();
    child.waitForFinished(60000);
    return start;
}

struct TCase {
    int count, perFile;
    std::vector<TStart> starts;
    double Best(double TStart::*field) const
    {
        double best = 1e300;
        for (const TStart& s : starts)
            if (s.*field >= 0)
                best = std::min(best, s.*field);
        return best;
    }
    int Unseen() const
    {
        return int(std::count_if(starts.begin(), starts.end(), [](const TStart& s) { return s.splash < 0; }));
    }
    double Worst(double TStart::*field) const
    {
        double worst = -1e300;
        for (const TStart& s : starts)
            worst = std::max(worst, s.*field);
        return worst;
    }
};

// The floor of a start: a process of the same program showing a window of the splash's size and
// place, painted in one colour, and nothing else.
int FloorMain(char** argv)
{
    int argc = 1;
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setFixedSize(400, 250);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(kFloorColour));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->geometry().center() - window.rect().center());
    window.show();
    return app.exec();
}

int ChildMain(char** argv)
{
    g_child = true;
    // The program's own arguments: none.
    int programArgc = 1;
    return WinMain(programArgc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kChildFlag) == 0)
            return ChildMain(argv);
        else if (std::strcmp(argv[i], kFloorFlag) == 0)
            return FloorMain(argv);

    int runs = 3, pictures = 0;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            pictures = std::max(0, std::atoi(argv[++i]));
        else if (std::atoi(argv[i]) > 0)
            counts.push_back(std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: startup_paint [COUNT...] [--runs N] [--pictures N]\n");
            return 2;
        }
    }
    if (counts.empty())
        counts = {1000, 10000, 100000};
    if (!HasDisplay("startup_paint"))
        return 2;

    QTemporaryDir scratch;
    const QByteArray display = qgetenv("DISPLAY");
    // The bench's own application only draws the splash picture to compare with.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TScreenProbe screen;

    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TMPDIR"), scratch.path());
        std::vector<double> floors;
        for (int run = 0; run <= runs; ++run) {
            const double shown = StartOnce(screen, env, true).splash;
            if (run > 0)
                floors.push_back(shown);
        }
        const TRunFigures f = Figures(floors);
        std::printf(
            "startup_paint floor: a bare window in the splash's place painted best %.0f ms, median %.0f ms, "
            "worst %.0f ms (%d runs)\n",
            f.best, f.median, f.worst, runs);
        std::fflush(stdout);
    }

    std::vector<TCase> cases;
    for (const int count : counts)
        for (const int perFile : {kManyFilesPer, (count + 4) / 5})
            cases.push_back(TCase{count, perFile, {}});
    for (TCase& c : cases) {
        const QString dir = scratch.path() + QStringLiteral("/%1-%2").arg(c.count).arg(c.perFile);
        const QString program = dir + QStringLiteral("/program");
        QDir().mkpath(program + QStringLiteral("/Paper"));
        benchpaper::WriteTranslatedCatalogue(program + QStringLiteral("/Paper"), c.count, false, c.perFile);
        if (pictures > 0)
            benchpictures::MakeFolder(program + QStringLiteral("/BackGrnd"), pictures);
        const QString registry = dir + QStringLiteral("/registry");
        QDir().mkpath(registry);
        qputenv("KORVANE_REGISTRY_DIR", QFile::encodeName(registry));
        {
            TRegIniFile reg(ProductKey());
            reg.WriteInteger(OptionSection(), QStringLiteral("Language"), int(kEnglish));
            // The main window on its own, without the New dialog over it.
            reg.WriteBool(BasicInfo(), QStringLiteral("Startup"), false);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
        env.insert(QStringLiteral("KORVANE_PROGRAM_DIR"), program);
        env.insert(QStringLiteral("KORVANE_REGISTRY_DIR"), registry);
        // The user's folder for temporary files, kept from start to start as the paper index in it.
        const QString tmp = dir + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        for (int run = 0; run <= runs; ++run) {
            const TStart start = StartOnce(screen, env);
            if (start.papers != size_t(c.count))
                std::fprintf(stderr, "startup_paint: %zu of %d papers loaded\n", start.papers, c.count);
            if (run > 0)
                c.starts.push_back(start);
        }
        const int files = (c.count + c.perFile - 1) / c.perFile;
        std::printf(
            "startup_paint %d papers in %d files: main window made best %.0f ms, worst %.0f ms, painted best "
            "%.0f ms, worst %.0f ms; splash "
            "painted best %.0f ms, worst %.0f ms, not seen in %d; longest hold of the splash best %.0f ms, "
            "worst %.0f ms; "
            "splash unpainted after it showed at most %.0f ms (%d runs)\n",
            c.count, files, c.Best(&TStart::made), c.Worst(&TStart::made), c.Best(&TStart::painted),
            c.Worst(&TStart::painted), c.Best(&TStart::splash), c.Worst(&TStart::splash), c.Unseen(),
            c.Best(&TStart::longestHold), c.Worst(&TStart::longestHold), c.Worst(&TStart::splashLost), runs);
        std::fflush(stdout);
    }
    // Growth per tenfold count, and many files against few.
    for (size_t i = 0; i < cases.size(); ++i) {
        for (size_t j = i + 1; j < cases.size(); ++j) {
            const bool sameKind = (cases[i].perFile == kManyFilesPer) == (cases[j].perFile == kManyFilesPer);
            if (sameKind && cases[j].count == cases[i].count * 10)
                std::printf("startup_paint %d to %d papers (%s): main window made %.2fx, painted %.2fx\n",
                            cases[i].count, cases[j].count,
                            cases[i].perFile == kManyFilesPer ? "many files" : "5 files",
                            cases[j].Best(&TStart::made) / cases[i].Best(&TStart::made),
                            cases[j].Best(&TStart::painted) / cases[i].Best(&TStart::painted));
            if (cases[j].count == cases[i].count && cases[i].perFile == kManyFilesPer)
                std::printf(
                    "startup_paint %d papers: %d files against 5: main window made %.2fx, painted %.2fx\n",
                    cases[i].count, (cases[i].count + kManyFilesPer - 1) / kManyFilesPer,
                    cases[i].Best(&TStart::made) / cases[j].Best(&TStart::made),
                    cases[i].Best(&TStart::painted) / cases[j].Best(&TStart::painted));
        }
    }
    return 0;
}
