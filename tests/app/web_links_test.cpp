// The Help menu's ways out: the manual in the browser, the maker's and the picture site's pages,
// and the online update through a registered updater program.
#include "app/web_links.h"

#include "app/main_frame.h"
#include "interface/context_help.h"
#include "interface/interface_language.h"
#include "lang/builtin_strings.h"
#include "platform/file_utils.h"
#include "platform/registry.h"
#include "platform/shell_execute_testing.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "tests/support/test_papers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <optional>

namespace {

// Each test gets its own program folder holding one test paper, named by KORVANE_PROGRAM_DIR, and
// every shell open is caught by a handler that records the address in opened and answers with
// takes instead of reaching the desktop; TearDown deletes the frame and undoes both settings.
class WebLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static and shared across fixture instances, so each test's folders get distinct names,
        // such as wl-program-1, then wl-program-2.
        ++counter;
        const PaperType paper = testpaper::WithCatalogueTexts(
            testpaper::Discs(NameGUID("web-links-test"), QStringLiteral("Test CD"), 1170, {{1, 465, 175}}));
        program = testsupport::programWithPapers(QStringLiteral("wl-program-%1").arg(counter), {&paper});
        qputenv("KORVANE_PROGRAM_DIR", program.toLocal8Bit());
        // The handler captures this, so TearDown must clear it before the fixture goes away.
        SetShellOpenHandler([this](const QUrl& url) {
            opened << url;
            return takes;
        });
    }
    void TearDown() override
    {
        // frame is a QPointer, so when a test has already deleted the frame this deletes a null
        // pointer and does nothing.
        delete frame.data();
        SetShellOpenHandler(nullptr);
        qunsetenv("KORVANE_PROGRAM_DIR");
    }
    // Only the last frame made is kept in frame for TearDown, so a test that calls this twice
    // deletes the first frame itself.
    TMainFrame* Make()
    {
        frame = new TMainFrame;
        EXPECT_TRUE(frame->CreatedOk());
        return frame;
    }
    // A stand-in updater that writes how many arguments it got and each one on its own line, and
    // counts its runs in a line each of OUTPUT.runs.
    QString StubUpdater(const QString& output)
    {
        const QString path = testsupport::freshDir(QStringLiteral("wl-updater-%1").arg(counter)) +
                             QStringLiteral("/Updater.sh");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Every run appends "run" to OUTPUT.runs; the argument list goes to OUTPUT.part and is
        // then moved onto OUTPUT, so WaitForFile never sees a half-written file. With two
        // arguments the file reads "2\nURL\nPATH\n".
        f.write("#!/bin/sh\necho run >> \"" + QFile::encodeName(output) +
                ".runs\"\n"
                "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                QFile::encodeName(output) + ".part\"\nmv \"" + QFile::encodeName(output) + ".part\" \"" +
                QFile::encodeName(output) + "\"\n");
        f.close();
        // Owner-only permissions with the execute bit, so the shell script can be started as a
        // program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static void Register(const QString& updater)
    {
        // The updater's path goes in as the default value of the Updater.exe key under the machine
        // root, and a frame made afterwards finds it there.
        TRegIniFile reg(AppPathsKey(), RootKey::LocalMachine);
        reg.WriteString(QStringLiteral("Updater.exe"), QString(), updater);
    }
    static QByteArray WaitForFile(const QString& path)
    {
        // Waits up to 20 seconds; a timeout or an unreadable file both give an empty array, so the
        // caller's checks fail instead of hanging.
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 20000))
            return QByteArray();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static inline int counter = 0;
    QString program;
    QPointer<TMainFrame> frame;
    QList<QUrl> opened;
    bool takes = true; // a program of the desktop takes what is opened
};

} // namespace

TEST(WebAddress, HttpIsPutInFrontUnlessTheTextBeginsWithIt)
{
    const struct {
        const char* text;
        const char* address;
    } cases[] = {
        {"www.tarnwick.com", "http://www.tarnwick.com"},
        {"http://www.tarnwick.com", "http://www.tarnwick.com"},
        {"https://www.tarnwick.com", "https://www.tarnwick.com"},
        {"HTTP://WWW.TARNWICK.COM", "http://HTTP://WWW.TARNWICK.COM"},
        {"", "http://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebAddress(QString::fromLatin1(c.text)).toStdString(), c.address);
    // A translated host name of any length makes a whole address.
    const QString longHost = QString(200, QLatin1Char('a')) + QStringLiteral(".example");
    EXPECT_EQ(ImageSiteAddress(longHost), QStringLiteral("http://") + longHost);
    EXPECT_EQ(ImageSiteAddress(QString()), QStringLiteral("http://"));
}

TEST_F(WebLinksTest, SiteItemsOpenTheirAddressesInTheBrowser)
{
    Make();
    frame->WWWConnectItem->trigger();
    frame->LinksItem1->trigger();
    // opened keeps the calls in order, so the site page comes first and the picture page second.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("http://www.tarnwick.com")),
                                   QUrl(QStringLiteral("http://images.tarnwick.com"))}));
    EXPECT_EQ(frame->WWWConnectItem->text(), QStringLiteral("www.tarnwick.com"));
    EXPECT_EQ(frame->LinksItem1->text(), QStringLiteral("images.tarnwick.com"));
}

TEST_F(WebLinksTest, UsersMenuOpensTheManualBesideTheProgram)
{
    testsupport::MessageRecorder boxes;
    Make();
    // Without the manual the user is told so.
    frame->UsersMenuItem->trigger();
    // With no manual file, no open is tried at all; the only result is the message box.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Can't find the Help file!")});

    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_BIN_DIR "/kv_enu.html"), program + QStringLiteral("/kv_enu.html")));
    frame->UsersMenuItem->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(program + QStringLiteral("/kv_enu.html")));
    // The successful open adds no box, so only the earlier missing-file message remains.
    EXPECT_EQ(boxes.texts.size(), 1);
}

// Where no program of the desktop can open the manual or a page (no browser, no launcher), the
// user is told what could not be opened, in the interface language, rather than nothing happening.
TEST_F(WebLinksTest, WhatNoProgramCanOpenIsSaid)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_BIN_DIR "/kv_enu.html"),
                            program + QStringLiteral("/kv_enu.html")));
    // The message names the manual by its native path, while the open itself gets a file URL.
    const QString manual = QDir::toNativeSeparators(program + QStringLiteral("/kv_enu.html"));
    testsupport::MessageRecorder boxes;
    Make();
    const struct {
        const char* what;
        std::function<void()> run;
        QString name;
    } cases[] = {
        {"User's Menu", [&] { frame->UsersMenuItem->trigger(); }, manual},
        {"F1", [&] { frame->FormHelp(); }, manual},
        {"web site", [&] { frame->WWWConnectItem->trigger(); }, QStringLiteral("http://www.tarnwick.com")},
        {"pictures", [&] { frame->LinksItem1->trigger(); }, QStringLiteral("http://images.tarnwick.com")},
    };
    // The optional holds GermanLanguage only in the second pass and is destroyed at the end of
    // that pass, so each pass checks one interface language.
    for (const bool german : {false, true}) {
        std::optional<testsupport::GermanLanguage> language;
        if (german)
            language.emplace();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Taken: nothing to say.
            takes = true;
            boxes.texts.clear();
            c.run();
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
            takes = false;
            c.run();
            EXPECT_EQ(boxes.texts, QStringList{LoadLangStr(NoProgramToOpenString).arg(c.name)});
            // The German message starts with "Es konnte", so this proves the translated text was
            // shown and not the English one.
            EXPECT_EQ(boxes.texts.value(0).startsWith(QStringLiteral("Es konnte")), german);
        }
    }
}

TEST_F(WebLinksTest, UpdaterGetsExactlyTheListAndTheProgramPath)
{
    // Not registered: the item is not offered, and the command does nothing.
    Make();
    // With no registered updater the menu item stays hidden.
    EXPECT_FALSE(frame->OnlineUpdateItem->isVisible());
    // The first frame is deleted so the next one is made after the registration, and the QPointer
    // turns null so TearDown does not delete it again.
    delete frame.data();

    const QString output = testsupport::freshDir(QStringLiteral("wl-out-%1").arg(counter)) + QStringLiteral("/args");
    Register(StubUpdater(output));
    Make();
    EXPECT_TRUE(frame->OnlineUpdateItem->isVisible());
    frame->OnlineUpdateItem->trigger();
    const QList<QByteArray> lines = WaitForFile(output).split('\n');
    ASSERT_EQ(lines.size(), 4);   // count, two arguments, and the end of the last line
    EXPECT_EQ(lines.at(0), "2");
    EXPECT_EQ(lines.at(1), "http://download.tarnwick.com/updatedovrincom.ini");
    // The second argument is the running program's own absolute path, not a relative one.
    EXPECT_EQ(QString::fromLocal8Bit(lines.at(2)), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QFileInfo(QString::fromLocal8Bit(lines.at(2))).isAbsolute());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WebLinksTest, UpdaterGoneAfterTheStartLeavesTheItemDoingNothing)
{
    const QString output = testsupport::freshDir(QStringLiteral("wl-out-%1").arg(counter)) + QStringLiteral("/args");
    const QString updater = StubUpdater(output);
    Register(updater);
    testsupport::MessageRecorder boxes;
    Make();
    EXPECT_TRUE(frame->OnlineUpdateItem->isVisible());
    // The updater is removed after the frame has shown the item, so triggering it finds nothing to
    // run and must still show no box.
    QFile::remove(updater);
    frame->OnlineUpdateItem->trigger();
    EXPECT_TRUE(boxes.texts.isEmpty());
    // Back in place, the updater runs once for the next choice: the one before started nothing.
    ASSERT_EQ(StubUpdater(output), updater);
    frame->OnlineUpdateItem->trigger();
    EXPECT_FALSE(WaitForFile(output).isEmpty());
    QFile runs(output + QStringLiteral(".runs"));
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    // A single "run" line shows that the earlier trigger, made while the script was missing, never
    // started it later.
    EXPECT_EQ(runs.readAll(), QByteArray("run\n"));
}

TEST(UsersManual, ShippedBesideTheProgramWithEveryChapter)
{
    // The help file name is built from KORVANE_PROGRAM_DIR, so pointing that at the build folder
    // must give the shipped manual's path.
    qputenv("KORVANE_PROGRAM_DIR", QByteArray(KORVANE_BIN_DIR));
    EXPECT_EQ(GetHelpFileName(), QStringLiteral(KORVANE_BIN_DIR "/kv_enu.html"));
    qunsetenv("KORVANE_PROGRAM_DIR");

    QFile file(QStringLiteral(KORVANE_BIN_DIR "/kv_enu.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QStringList ids;
    for (const auto& m : QRegularExpression(QStringLiteral("id=\"([^\"]+)\"")).globalMatch(html))
        ids << m.captured(1);
    // removeDuplicates returns how many entries it dropped, so zero means every id in the manual
    // is unique.
    EXPECT_EQ(ids.removeDuplicates(), 0);
    for (const char* chapter : {"main-window", "new-document", "objects", "paper-editor", "printing", "disc-tools",
                                "pictures", "language", "help", "settings"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(chapter))) << chapter;
    // Every link inside the manual leads somewhere.
    for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html))
        EXPECT_TRUE(ids.contains(m.captured(1))) << m.captured(1).toStdString();
}
