#pragma once
// What every document benchmark needs: a private scratch folder for settings and temporary files
// and message boxes answered on stderr.
#include "bench/peak_memory.h"
#include "bench/window_ping.h"
#include "platform/message_box_testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

// DISPLAY names an X display; else the benchmark name says it needs one.
inline bool HasDisplay(const char* name)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    std::fprintf(stderr, "%s: no X display (set DISPLAY to a server with a window manager)\n", name);
    return false;
}

// Call before the QApplication exists.
inline void PrepareBenchEnvironment(const QTemporaryDir& scratch)
{
    qputenv("TMPDIR", QFile::encodeName(scratch.path() + "/tmp"));
    qputenv("KORVANE_REGISTRY_DIR", QFile::encodeName(scratch.path() + "/registry"));
    // The user's papers and kept copies: never those of the user running the benchmark.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + "/data"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.path() + "/state"));
    QDir().mkpath(scratch.path() + "/tmp");
    QDir().mkpath(scratch.path() + "/registry");
}

inline void AnswerMessagesOnStderr()
{
    SetMessageBoxHandler([](const MessageBoxCall& call) {
        std::fprintf(stderr, "message: %s\n", qPrintable(call.text));
        return IDOK;
    });
}

// A benchmark's process: offscreen (with onDisplay, on the X display DISPLAY names, where the
// window manager's ping can time its windows), a scratch folder of its own for settings and
// temporary files, the application object and messages written to stderr.
class BenchProcess {
public:
    BenchProcess(int& argc, char** argv, bool onDisplay = false)
        : m_ready(Prepare(scratch, onDisplay, argv[0])), app(argc, argv)
    {
        AnswerMessagesOnStderr();
    }
    QTemporaryDir scratch;

private:
    static bool Prepare(const QTemporaryDir& scratch, bool onDisplay, const char* name)
    {
        if (onDisplay && !HasDisplay(name))
            std::exit(2);
        qputenv("QT_QPA_PLATFORM", onDisplay ? "xcb" : "offscreen");
        PrepareBenchEnvironment(scratch);
        return true;
    }
    bool m_ready;

public:
    QApplication app;
};

// A folder "files-COUNT" in root of count empty files named as a music folder's, of mixed length
// and case; its path.
inline QString MakeTrackFolder(const QString& root, int count)
{
    const QString dir = root + QStringLiteral("/files-%1").arg(count);
    QDir().mkpath(dir);
    const QByteArray base = QFile::encodeName(dir);
    for (int i = 0; i < count; ++i) {
        const QByteArray name =
            base + "/Track " + QByteArray::number((i * 7919) % count) + (i % 3 ? " - Live.mp3" : ".wav");
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return dir;
}

// Waits (the event loop turning) until window is on the screen, at most a minute; false if it
// never is.
inline bool WaitUntilExposed(QWidget& window)
{
    for (const double until = MonotonicMs() + 60000;
         !(window.windowHandle() && window.windowHandle()->isExposed());) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (MonotonicMs() > until)
            return false;
    }
    return true;
}

// On a display, the window manager's ping of window once it is on the screen (the caller's thread
// is the window's); offscreen, none.
inline std::unique_ptr<TWindowPing> PingWhenShown(QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (!WaitUntilExposed(window)) {
        std::fprintf(stderr, "the window was never shown\n");
        std::exit(1);
    }
    return std::make_unique<TWindowPing>(uint32_t(window.winId()));
}

// "[COUNT] [--runs N]" and the flags given (each set when named): count and runs keep their
// defaults when not given; false, after the usage line, for a count below 1.
inline bool CountAndRunsArguments(int argc, char** argv, const char* usage, int& count, int& runs,
                                  std::vector<std::pair<const char*, bool*>> flags = {})
{
    for (int i = 1; i < argc; ++i) {
        const auto flag = std::find_if(flags.begin(), flags.end(),
                                       [&](const auto& f) { return std::strcmp(argv[i], f.first) == 0; });
        if (flag != flags.end()) {
            *flag->second = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if ((count = std::atoi(argv[i])) < 1) {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        }
    }
    return true;
}

// The counts given as arguments (each at least 1), or the defaults when none is given.
inline std::vector<int> CountArguments(int argc, char** argv, std::vector<int> defaults)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, atoi(argv[i])));
    return counts.empty() ? defaults : counts;
}
