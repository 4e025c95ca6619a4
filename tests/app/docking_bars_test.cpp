// The main window's docking bars under a real window manager, driven with the mouse: the paint
// tools go from the left dock to the right one and on to floating, the graphics library floats
// and is made wider, and at the next start both are where they were left.
// The program runs on an X server of its own with openbox; without them the test is skipped.
#include "document/paper_catalogue.h"
#include "interface/settings_key.h"
#include "platform/bitmap.h"
#include "platform/safe_write.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "tests/support/test_papers.h"
#include "tests/support/x_session.h"

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

QString DockedTo(const QString& bar)
{
    TRegIniFile reg(ProductKey() + QStringLiteral("Toolbars"));
    return reg.ReadString(bar, QStringLiteral("DockedTo"), QString());
}

class DockingBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANE_START_X_SESSION(session, display);
        program = testsupport::freshDir(QStringLiteral("docking-program"));
        QDir(program).mkdir(QStringLiteral("Paper"));
        QDir(program).mkdir(QStringLiteral("BackGrnd"));
        const PaperType paper =
            testpaper::Discs(NameGUID("docking-test"), QStringLiteral("Disc"), 1170, {{1, 465, 175}});
        ASSERT_TRUE(
            WriteFileAtomic(program + QStringLiteral("/Paper/test.def"), WritePaperDefinitionData({&paper})));
        // A picture, so the graphics library shows.
        TBitmap picture(40, 30);
        picture.SaveToFile(program + QStringLiteral("/BackGrnd/tile.bmp"));
        TRegIniFile reg(ProductKey());
        reg.WriteBool(BasicInfo(), QStringLiteral("Startup"), false);
        reg.WriteInteger(BasicInfo(), QStringLiteral("WindowState"), 0);
        reg.WriteInteger(BasicInfo(), QStringLiteral("Left"), 100);
        reg.WriteInteger(BasicInfo(), QStringLiteral("Top"), 100);
        reg.WriteInteger(BasicInfo(), QStringLiteral("Width"), 800);
        reg.WriteInteger(BasicInfo(), QStringLiteral("Height"), 600);
    }
    void TearDown() override { Stop(); }

    QByteArray X(const QStringList& args) { return testsupport::XDoTool(display, args); }

    // The window's place and size as xdotool gives them; empty when there is no such window.
    QRect Geometry(const QString& window)
    {
        const QByteArray out = X({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        int x = 0, y = 0, w = 0, h = 0;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2)
                continue;
            const int v = kv[1].toInt();
            if (kv[0] == "X")
                x = v;
            if (kv[0] == "Y")
                y = v;
            if (kv[0] == "WIDTH")
                w = v;
            if (kv[0] == "HEIGHT")
                h = v;
        }
        return w > 0 ? QRect(x, y, w, h) : QRect();
    }

    // The program's windows the server shows (mapped and viewable).
    QStringList Shown()
    {
        if (!korvane)
            return {};
        const QByteArray out = X({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(korvane->processId())});
        return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until the program shows a window of this title, or none of it; true when it came to be.
    bool WaitForShown(const QString& pattern, bool shown)
    {
        const QRegularExpression title(pattern);
        return QTest::qWaitFor(
            [&] {
                bool found = false;
                for (const QString& w : Shown())
                    found =
                        found ||
                        title.match(QString::fromUtf8(X({QStringLiteral("getwindowname"), w}))).hasMatch();
                return found == shown;
            },
            20000);
    }

    // Waits until the window of this title shows and keeps its place; its geometry.
    QRect Steady(const QString& title)
    {
        const QStringList found = testsupport::FindVisibleWindows(display, title);
        if (found.isEmpty())
            return QRect();
        QRect last;
        int same = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QRect now = Geometry(found.last());
                same = now.isValid() && now == last ? same + 1 : 0;
                last = now;
                return same >= 3;
            },
            15000);
        return last;
    }

    // Both bars float where the settings say, apart from each other.
    static void FloatBothBars()
    {
        TRegIniFile reg(ProductKey() + QStringLiteral("Toolbars"));
        const struct {
            const char* bar;
            int left, top;
        } bars[] = {{"PaintToolBar", 300, 300}, {"GraphicsLibraryBar", 450, 220}};
        for (const auto& b : bars) {
            const QString bar = QString::fromLatin1(b.bar);
            reg.WriteInteger(bar, QStringLiteral("Rev"), 3);
            reg.WriteString(bar, QStringLiteral("DockedTo"), QStringLiteral("+"));
            reg.WriteInteger(bar, QStringLiteral("FloatLeft"), b.left);
            reg.WriteInteger(bar, QStringLiteral("FloatTop"), b.top);
        }
    }

    // The program's windows from the bottom of the stack to its top, as the window manager has
    // them (decimal ids).
    QStringList Stacking()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        QProcess xprop;
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        if (!xprop.waitForFinished(testsupport::XWindowLimitMs))
            return {};
        QStringList ids;
        const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto it = hex.globalMatch(QString::fromLatin1(xprop.readAllStandardOutput())); it.hasNext();)
            ids << QString::number(it.next().captured().toULongLong(nullptr, 16));
        return ids;
    }

    void Start()
    {
        Launch();
        testsupport::ClickSplashAway(display, *korvane);
        main = Steady(QStringLiteral("^Korvane"));
        ASSERT_TRUE(main.isValid()) << "the main window never showed";
    }

    // Starts the program without waiting for its window.
    void Launch()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("KORVANE_PROGRAM_DIR"), program);
        korvane = std::make_unique<QProcess>();
        korvane->setProcessEnvironment(env);
        korvane->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        korvane->start(QStringLiteral(KORVANE_BIN_DIR) + QStringLiteral("/korvane"), {});
        ASSERT_TRUE(korvane->waitForStarted(10000));
    }

    // Closes the program as the session would; it saves its settings on the way.
    void Stop()
    {
        if (!korvane || korvane->state() == QProcess::NotRunning)
            return;
        korvane->terminate();
        EXPECT_TRUE(korvane->waitForFinished(30000));
        EXPECT_EQ(korvane->exitCode(), 0);
        korvane.reset();
    }

    // Presses at from, moves to to in steps, and lets go; waits until the program's drag loop
    // showed its outline and ended, having done what the drag asked for.
    void Drag(QPoint from, QPoint to)
    {
        auto n = [](int v) { return QString::number(v); };
        X({QStringLiteral("mousemove"), QStringLiteral("--sync"), n(from.x()), n(from.y())});
        const QStringList before = Shown();
        X({QStringLiteral("mousedown"), QStringLiteral("1")});
        QStringList outline;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QString& w : Shown())
                    if (!before.contains(w))
                        outline << w;
                return !outline.isEmpty();
            },
            20000))
            << "no drag began at " << from.x() << "," << from.y();
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            X({QStringLiteral("mousemove"), QStringLiteral("--sync"), n(p.x()), n(p.y())});
        }
        X({QStringLiteral("mouseup"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList now = Shown();
                return std::none_of(outline.begin(), outline.end(),
                                    [&](const QString& w) { return now.contains(w); });
            },
            20000))
            << "the drag never ended";
    }

    testsupport::XSession session;
    QString display, program;
    std::unique_ptr<QProcess> korvane;
    QRect main;
};

} // namespace

TEST_F(DockingBars, DraggedAndSizedBarsComeBackWhereTheyWereLeft)
{
    // The paint tools fill the left dock from the top to the bottom: its lower part is free of
    // buttons. The right dock holds the graphics library.
    Start();
    Drag(QPoint(main.left() + 12, main.bottom() - 60), QPoint(main.right() - 20, main.center().y()));
    Stop();
    EXPECT_EQ(DockedTo(QStringLiteral("PaintToolBar")), QStringLiteral("RDock"));

    // Next start: still on the right, from where it floats; then the library floats (by its
    // handle under the standard bar) and is made wider.
    Start();
    Drag(QPoint(main.right() - 14, main.bottom() - 60), QPoint(main.center().x(), main.center().y() + 100));
    const QRect tools = Steady(QStringLiteral("^Paint Tool"));
    ASSERT_TRUE(tools.isValid()) << "the paint tools did not float";
    Drag(QPoint(main.right() - 40, main.top() + 47), QPoint(main.left() + 150, main.top() + 120));
    const QRect library = Steady(QStringLiteral("^Graphics Library"));
    ASSERT_TRUE(library.isValid()) << "the graphics library did not float";
    Drag(QPoint(library.right() - 1, library.center().y()),
         QPoint(library.right() + 120, library.center().y()));
    const QRect wider = Steady(QStringLiteral("^Graphics Library"));
    EXPECT_GT(wider.width(), library.width() + 100);
    EXPECT_EQ(wider.topLeft(), library.topLeft());
    Stop();
    EXPECT_EQ(DockedTo(QStringLiteral("PaintToolBar")), QStringLiteral("+"));
    EXPECT_EQ(DockedTo(QStringLiteral("GraphicsLibraryBar")), QStringLiteral("+"));

    // And at the start after that, both float where they were, the library as wide as it was made.
    Start();
    EXPECT_EQ(Steady(QStringLiteral("^Paint Tool")), tools);
    EXPECT_EQ(Steady(QStringLiteral("^Graphics Library")), wider);
    Stop();
}

TEST_F(DockingBars, MainWindowComesBackFromMinimisedWhileBarsFloat)
{
    // The paint tools and the library float; the main window is minimised and asked back, as the
    // window list or a pager does. It comes back with the bars beside it, and stays. On the way
    // the program may count as inactive for a moment after the window is back, which hides the
    // bars and shows them again at once.
    FloatBothBars();
    Start();
    ASSERT_TRUE(Steady(QStringLiteral("^Paint Tool")).isValid()) << "the paint tools do not float";
    ASSERT_TRUE(Steady(QStringLiteral("^Graphics Library")).isValid()) << "the library does not float";
    const QString window = testsupport::FindVisibleWindows(display, QStringLiteral("^Korvane")).last();
    for (int round = 0; round < 2; ++round) {
        X({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
        ASSERT_TRUE(WaitForShown(QStringLiteral("^Paint Tool"), false)) << "the tools stay while minimised";
        X({QStringLiteral("windowactivate"), window});
        // Shown minimised, the tools would take their whole group back to the task bar.
        ASSERT_TRUE(WaitForShown(QStringLiteral("^Paint Tool"), true)) << "the tools never came back";
        ASSERT_TRUE(WaitForShown(QStringLiteral("^Graphics Library"), true)) << "the library never came back";
        EXPECT_TRUE(Shown().contains(window)) << "the main window did not stay restored";
    }
    Stop();
}

TEST_F(DockingBars, BarsComingBackStayUnderAnOpenModalDialog)
{
    // A bar shown again above the dialog would cover it and could not be moved away, as the
    // dialog takes all input.
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "no xprop";
    FloatBothBars();
    Start();
    ASSERT_TRUE(Steady(QStringLiteral("^Paint Tool")).isValid()) << "the paint tools do not float";
    const QString window = testsupport::FindVisibleWindows(display, QStringLiteral("^Korvane")).last();
    X({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
       QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+n")});
    const QStringList dialogs = testsupport::FindVisibleWindows(display, QStringLiteral("^Korvane - New$"));
    ASSERT_FALSE(dialogs.isEmpty()) << "the new-document dialog did not open";
    X({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(WaitForShown(QStringLiteral("^Paint Tool"), false)) << "the tools stay while minimised";
    X({QStringLiteral("windowactivate"), window});
    ASSERT_TRUE(WaitForShown(QStringLiteral("^Paint Tool"), true)) << "the tools never came back";
    const auto below = [&](const QString& pattern) {
        const QStringList bars = testsupport::FindVisibleWindows(display, pattern);
        const QStringList order = Stacking();
        const qsizetype dialog = order.indexOf(QString::number(dialogs.last().toULongLong()));
        return !bars.isEmpty() && dialog >= 0 &&
               order.indexOf(QString::number(bars.last().toULongLong())) < dialog;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return below(QStringLiteral("^Paint Tool")); }, 20000))
        << "the tools came back above the dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] { return below(QStringLiteral("^Graphics Library")); }, 20000))
        << "the library came back above the dialog";
    X({QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialogs.last(), QStringLiteral("key"),
       QStringLiteral("--clearmodifiers"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitForShown(QStringLiteral("^Korvane - New$"), false)) << "the dialog did not close";
    Stop();
}

TEST_F(DockingBars, AWideLibraryDockedOnTheRightLetsTheWindowComeBackNarrow)
{
    // The library was made wide while floating and docked again; the window was left narrow.
    {
        TRegIniFile reg(ProductKey() + QStringLiteral("Toolbars"));
        reg.WriteInteger(QStringLiteral("GraphicsLibraryBar"), QStringLiteral("Rev"), 3);
        reg.WriteString(QStringLiteral("GraphicsLibraryBar"), QStringLiteral("DockedTo"),
                        QStringLiteral("RDock"));
        reg.WriteInteger(QStringLiteral("GraphicsLibraryBar"), QStringLiteral("ClientWidth"), 823);
        reg.WriteInteger(QStringLiteral("GraphicsLibraryBar"), QStringLiteral("ClientHeight"), 346);
        TRegIniFile basic(ProductKey());
        basic.WriteInteger(BasicInfo(), QStringLiteral("Width"), 320);
        basic.WriteInteger(BasicInfo(), QStringLiteral("Height"), 400);
    }
    Start();
    EXPECT_EQ(main.width(), 320) << "the docked library held the window wider";
    // Widened, the window gives the library its share again.
    const QString window = testsupport::FindVisibleWindows(display, QStringLiteral("^Korvane")).last();
    X({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("1000"),
       QStringLiteral("400")});
    EXPECT_EQ(Steady(QStringLiteral("^Korvane")).width(), 1000);
    X({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("300"),
       QStringLiteral("400")});
    EXPECT_EQ(Steady(QStringLiteral("^Korvane")).width(), 300) << "the window could not be made narrow again";
    Stop();
}

TEST_F(DockingBars, BarsSavedFloatingComeBackAboveTheMainWindow)
{
    // Floated during the run, a bar shows above its main window; at the next start it comes back
    // there too, and stays there when the main window is raised. The program is active when its
    // main window comes up, as when the user clicked the splash: the bars then show at once.
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "no xprop";
    FloatBothBars();
    Launch();
    QStringList splash;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(splash = Shown()).isEmpty(); }, testsupport::XWindowLimitMs))
        << "the splash never showed";
    X({QStringLiteral("windowactivate"), QStringLiteral("--sync"), splash.first()});
    const auto title = [&](const QString& w) {
        return QString::fromUtf8(X({QStringLiteral("getwindowname"), w}));
    };
    ASSERT_FALSE(title(splash.first()).startsWith(QStringLiteral("Korvane")))
        << "the splash had gone already";
    const QStringList soon = Shown();
    ASSERT_TRUE(std::none_of(soon.begin(), soon.end(), [&](const QString& w) {
        return title(w).startsWith(QStringLiteral("Korvane"));
    })) << "the main window came before the splash was active";

    main = Steady(QStringLiteral("^Korvane"));
    ASSERT_TRUE(main.isValid()) << "the main window never showed";
    const QString window = testsupport::FindVisibleWindows(display, QStringLiteral("^Korvane")).last();
    const auto above = [&](const QString& pattern) {
        const QStringList bars = testsupport::FindVisibleWindows(display, pattern);
        const QStringList order = Stacking();
        const qsizetype mainAt = order.indexOf(QString::number(window.toULongLong()));
        return !bars.isEmpty() && mainAt >= 0 &&
               order.indexOf(QString::number(bars.last().toULongLong())) > mainAt;
    };
    for (const char* bar : {"^Paint Tool", "^Graphics Library"}) {
        ASSERT_TRUE(Steady(QString::fromLatin1(bar)).isValid()) << bar << " does not float";
        EXPECT_TRUE(QTest::qWaitFor([&] { return above(QString::fromLatin1(bar)); }, 20000))
            << bar << " came back behind the main window";
    }
    X({QStringLiteral("windowraise"), window});
    for (const char* bar : {"^Paint Tool", "^Graphics Library"})
        EXPECT_TRUE(QTest::qWaitFor([&] { return above(QString::fromLatin1(bar)); }, 20000))
            << bar << " went behind the main window when it was raised";
    Stop();
}
