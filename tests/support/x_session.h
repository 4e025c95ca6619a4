#pragma once
// An X server of a test's own (Xvfb, on a display it picks itself) with openbox managing its
// windows (in a home of the session's own), for what only a real window manager shows. Start() gives the display. Without Xvfb,
// openbox or xdotool it gives none and Missing() is true: the test is skipped. Where they are
// installed, a session that does not start is a failure, and Failure() says why.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;
// How long a session may take to start, a tool to answer or a window to show: only a machine
// that is stuck takes that long; a test then fails instead of hanging.
constexpr int XSessionLimitMs = 180000;
constexpr int XWindowLimitMs = 90000;

// Starts session and puts its display in display, in a test's body or set-up: the test is skipped
// where Xvfb, openbox or xdotool are missing, and fails where the session did not start.
#define KORVANE_START_X_SESSION(session, display)                                                    \
    (display) = (session).Start();                                                                 \
    if ((session).Missing())                                                                       \
        GTEST_SKIP() << "no Xvfb, openbox and xdotool to run under";                               \
    ASSERT_FALSE((display).isEmpty()) << (session).Failure()

// A process started through p ends with the test's process, however that ends (a crash, a kill
// at the test's time limit): an X server or a program left behind would run on for good.
inline void EndsWithTheTest(QProcess& p)
{
    const pid_t test = ::getpid();
    p.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != test)
            ::_exit(127); // the test ended before the request was made
    });
}

class XSession {
public:
    XSession()
    {
        EndsWithTheTest(m_server);
        EndsWithTheTest(m_wm);
    }

    ~XSession()
    {
        for (QProcess* p : {&m_wm, &m_server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // The display; empty when the tools are missing or the session did not start.
    QString Start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || openbox.isEmpty() || xdotool.isEmpty()) {
            m_missing = true;
            return QString();
        }
        const QDeadlineTimer deadline(XSessionLimitMs);
        // Without -noreset the server starts afresh whenever its last client leaves, and a client
        // that comes meanwhile (the window manager) may find no server.
        m_server.start(xvfb,
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(ScreenWidth).arg(ScreenHeight),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(Remaining(deadline)))
            return Fail(QStringLiteral("Xvfb did not start: ") + m_server.errorString());
        // Xvfb writes its display once it takes connections; on a busy machine that is many
        // seconds after it started, as it compiles its keymap first.
        QByteArray number;
        while (!number.contains('\n')) {
            if (m_server.state() == QProcess::NotRunning)
                return Fail(QStringLiteral("Xvfb ended before it named its display: ") +
                            QString::fromLocal8Bit(m_server.readAllStandardError()));
            if (deadline.hasExpired())
                return Fail(QStringLiteral("Xvfb named no display in time"));
            m_server.waitForReadyRead(Remaining(deadline));
            number += m_server.readAllStandardOutput();
        }
        const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // openbox keeps its settings and session in its home: one of the session's own, never
        // the user's.
        if (!m_home.isValid())
            return Fail(QStringLiteral("no folder for the window manager's home: ") + m_home.errorString());
        env.insert(QStringLiteral("HOME"), m_home.path());
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.remove(QLatin1String(folder));
        m_wm.setProcessEnvironment(env);
        m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // openbox runs its start-up command once it manages the screen, with its desktops
        // announced on the root window; the command writes the current desktop's number.
        m_wm.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                             xdotool + QStringLiteral(" get_desktop")});
        if (!m_wm.waitForStarted(Remaining(deadline)))
            return Fail(QStringLiteral("openbox did not start: ") + m_wm.errorString());
        QByteArray said;
        for (;;) {
            said += m_wm.readAllStandardOutput();
            for (const QByteArray& line : said.split('\n')) {
                bool desktop = false;
                line.trimmed().toInt(&desktop);
                if (desktop)
                    return display;
            }
            if (m_wm.state() == QProcess::NotRunning)
                return Fail(QStringLiteral("openbox ended before it managed the screen: ") +
                            QString::fromLocal8Bit(said));
            if (deadline.hasExpired())
                return Fail(QStringLiteral("openbox did not manage the screen in time: ") +
                            QString::fromLocal8Bit(said));
            m_wm.waitForReadyRead(Remaining(deadline));
        }
    }

    // Xvfb, openbox or xdotool is not installed.
    bool Missing() const { return m_missing; }
    // Why a session whose tools are installed did not start.
    std::string Failure() const { return m_failure.toStdString(); }

private:
    static int Remaining(const QDeadlineTimer& deadline)
    {
        return int(std::max<qint64>(deadline.remainingTime(), 0));
    }
    QString Fail(const QString& why)
    {
        m_failure = why;
        return QString();
    }

    QTemporaryDir m_home;
    QProcess m_server, m_wm;
    bool m_missing = false;
    QString m_failure;
};

// Runs xdotool on display with args; its standard output, empty when it failed. A tool that
// does not end is stopped.
inline QByteArray XDoTool(const QString& display, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    QProcess tool;
    tool.setProcessEnvironment(env);
    EndsWithTheTest(tool);
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(XWindowLimitMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        return QByteArray();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QByteArray();
    return tool.readAllStandardOutput();
}

// Answers the box the program shows before it ends: the window box() names (none yet: empty) is
// activated and given key, again each second, until the program has ended. A program that has
// not ended within XWindowLimitMs is killed, and false comes back.
inline bool AnswerUntilEnded(QProcess& program, const QString& display, const std::function<QString()>& box,
                             const QString& key)
{
    const QDeadlineTimer deadline(XWindowLimitMs);
    while (program.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        const QString window = box();
        if (!window.isEmpty())
            XDoTool(display, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                              QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
        program.waitForFinished(1000);
    }
    if (program.state() == QProcess::NotRunning)
        return true;
    program.kill();
    program.waitForFinished(10000);
    return false;
}

// The visible windows whose title matches pattern, newest last (X numbers a program's windows as
// it makes them; xdotool lists them as they are stacked, which the window manager changes); waits
// until there is one, and gives none when none came in time. xdotool's search fails outright when a window (a splash) goes away
// while it looks, so it is asked again.
inline QStringList FindVisibleWindows(const QString& display, const QString& pattern)
{
    const QDeadlineTimer deadline(XWindowLimitMs);
    for (;;) {
        const QByteArray found = XDoTool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), pattern});
        QStringList windows = QString::fromLatin1(found).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        std::sort(windows.begin(), windows.end(),
                  [](const QString& a, const QString& b) { return a.toULongLong() < b.toULongLong(); });
        if (!windows.isEmpty() || deadline.hasExpired())
            return windows;
        QThread::msleep(100);
    }
}

// Clicks the splash of the program just started away, as a user may, so that its main window
// shows at once rather than when the splash's time is up. The click is sent to the splash
// window itself, never to a place on the screen, so that one gone meanwhile is missed harmlessly;
// nothing is clicked once the main window ("Korvane...") shows or the program has ended (which
// its QProcess has then seen: a later waitForFinished says false).
inline void ClickSplashAway(const QString& display, QProcess& program)
{
    const QDeadlineTimer deadline(XWindowLimitMs);
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        const QByteArray found =
            XDoTool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(program.processId())});
        const QStringList windows = QString::fromLatin1(found).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& w : windows)
            if (XDoTool(display, {QStringLiteral("getwindowname"), w}).startsWith("Korvane"))
                return;
        if (windows.size() == 1) {
            XDoTool(display, {QStringLiteral("click"), QStringLiteral("--window"), windows.first(), QStringLiteral("1")});
            return;
        }
        program.waitForFinished(50);
    }
}

} // namespace testsupport
