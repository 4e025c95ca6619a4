// Objects copied in the program outlive it on the X clipboard only where a clipboard manager takes
// them over. The program runs on an X server of the test's own with openbox, beside a small
// clipboard manager the test starts; the user copies two objects, closes the program and answers
// its question; then the clipboard is read as another program would. Without Xvfb, openbox and
// xdotool the test is skipped.
#include "document/clipboard.h"
#include "document/document_file.h"
#include "document/paper_catalogue.h"
#include "platform/file_utils.h"
#include "platform/safe_write.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "tests/support/test_papers.h"
#include "tests/support/x_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

const TGUID KeeperPaper = NameGUID("clipboard-keeper-test");

class ClipboardKeeper : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVANE_START_X_SESSION(session, display);
        root = testsupport::freshDir(QStringLiteral("clipboard-keeper"));
        const PaperType paper = testpaper::Discs(KeeperPaper, QStringLiteral("Disc"), 1170, {{1, 465, 175}});
        program = testsupport::programWithPapers(QStringLiteral("clipboard-keeper-program"), {&paper});
        temporary = root + QStringLiteral("/tmp");
        QDir().mkpath(temporary);
        // A document of two rectangles.
        document = root + QStringLiteral("/two.kvo");
        DocumentHeader header;
        header.Count = 2;
        header.HalfHeight = 190;
        header.PaperCentre = TPoint(200, 200);
        header.PaperID = KeeperPaper;
        QByteArray bytes = header.Encode();
        for (int i = 0; i < 2; ++i) {
            ObjectRecord r;
            r.Kind = okRectangle;
            r.Left = 120 + 60 * i;
            r.Top = 150;
            r.Width = 40;
            r.Height = 30;
            r.Name = QStringLiteral("CRect_%1").arg(i + 1);
            bytes += r.Encode() + ShapeObjectData().Encode();
        }
        ASSERT_TRUE(WriteFileAtomic(document, bytes));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("KORVANE_PROGRAM_DIR"), program);
        env.insert(QStringLiteral("TMPDIR"), temporary);
        env.insert(QStringLiteral("HOME"), root);
    }
    void TearDown() override
    {
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            if (!manager.waitForFinished(5000)) {
                manager.kill();
                manager.waitForFinished(5000);
            }
        }
    }

    static QString Tool()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/korvane_x_clipboard_tool");
    }

    void StartManager()
    {
        testsupport::EndsWithTheTest(manager);
        manager.setProcessEnvironment(env);
        manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.start(Tool(), {QStringLiteral("manage")});
        ASSERT_TRUE(manager.waitForStarted(10000)) << manager.errorString().toStdString();
        QByteArray said;
        const QDeadlineTimer deadline(testsupport::XWindowLimitMs);
        while (!said.contains("ready\n") && manager.state() == QProcess::Running && !deadline.hasExpired()) {
            manager.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            said += manager.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("ready\n")) << "the clipboard manager did not start";
    }

    // What the clipboard holds in form, read as another program reads it; the tool's exit code
    // in code (0 read, 2 refused, 3 no owner).
    QByteArray ReadClipboard(const QString& form, int& code)
    {
        QProcess reader;
        testsupport::EndsWithTheTest(reader);
        reader.setProcessEnvironment(env);
        reader.start(Tool(), {QStringLiteral("read"), form});
        if (!reader.waitForFinished(testsupport::XWindowLimitMs)) {
            reader.kill();
            reader.waitForFinished(5000);
            code = -1;
            return QByteArray();
        }
        code = reader.exitCode();
        return reader.readAllStandardOutput();
    }

    // Starts the program on the document, selects and copies its objects, ends the program as
    // the session does and answers its box at the end with key.
    void CopyAndClose(const QString& key)
    {
        QProcess korvane;
        testsupport::EndsWithTheTest(korvane);
        korvane.setProcessEnvironment(env);
        korvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        korvane.start(QStringLiteral(KORVANE_BIN_DIR) + QStringLiteral("/korvane"), {document});
        ASSERT_TRUE(korvane.waitForStarted(10000));
        const QStringList windows = testsupport::FindVisibleWindows(display, QStringLiteral("^Korvane"));
        ASSERT_FALSE(windows.isEmpty()) << "the main window never showed";
        const QString main = windows.last();
        // Select All and Copy, as the user does, until the objects are there.
        int code = 0;
        const QDeadlineTimer copied(testsupport::XWindowLimitMs);
        while (!copied.hasExpired() &&
               !ReadClipboard(QStringLiteral("TARGETS"), code).contains("CF_MIXEDOBJ")) {
            testsupport::XDoTool(display, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), main,
                                           QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                           QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
            korvane.waitForFinished(200);
        }
        ASSERT_TRUE(ReadClipboard(QStringLiteral("TARGETS"), code).contains("CF_MIXEDOBJ"))
            << "the objects never reached the clipboard";
        korvane.terminate();
        // The box of the shut-down is the newest window of the program's title.
        const auto box = [&] {
            const QStringList now = testsupport::FindVisibleWindows(display, QStringLiteral("^Korvane"));
            return !now.isEmpty() && now.last() != main ? now.last() : QString();
        };
        if (!testsupport::AnswerUntilEnded(korvane, display, box, key))
            FAIL() << "the program did not end once its box was answered";
        EXPECT_EQ(korvane.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(korvane.exitCode(), 0);
    }

    // The transfer files anywhere in the program's temporary folders.
    QStringList TransferFiles() const
    {
        QStringList names;
        QDirIterator it(temporary, {QStringLiteral("KVO2K_*.clp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QFileInfo(it.next()).fileName();
        return names;
    }

    testsupport::XSession session;
    QProcess manager;
    QProcessEnvironment env;
    QString display, root, program, temporary, document;
};

} // namespace

// Answered Yes, the manager keeps the objects: after the program has ended the clipboard still
// offers them, and the transfer file they name is there with both objects.
TEST_F(ClipboardKeeper, ObjectsLeftOnTheClipboardOutliveTheProgramWithAManager)
{
    ASSERT_NO_FATAL_FAILURE(StartManager());
    ASSERT_NO_FATAL_FAILURE(CopyAndClose(QStringLiteral("Return")));
    int code = -1;
    const QByteArray forms = ReadClipboard(QStringLiteral("TARGETS"), code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(forms.contains("CF_MIXEDOBJ\n")) << forms.toStdString();
    const QByteArray block = ReadClipboard(QStringLiteral("CF_MIXEDOBJ"), code);
    ASSERT_EQ(code, 0);
    uint32_t count = 0;
    QString path;
    ASSERT_TRUE(DecodeClipboardBlock(block, count, path));
    EXPECT_EQ(count, 2u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    DocumentHeader header;
    ASSERT_TRUE(DocumentHeader::Decode(file.read(DocumentHeaderSize), header));
    EXPECT_EQ(header.Count, 2);
    EXPECT_EQ(TransferFiles(), QStringList{QFileInfo(path).fileName()});
}

// Answered No, nothing stays: the manager holds no objects and the transfer file is gone.
TEST_F(ClipboardKeeper, ObjectsDeclinedAtTheEndGoWithTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(StartManager());
    ASSERT_NO_FATAL_FAILURE(CopyAndClose(QStringLiteral("n")));
    int code = -1;
    const QByteArray forms = ReadClipboard(QStringLiteral("TARGETS"), code);
    EXPECT_FALSE(forms.contains("CF_MIXEDOBJ")) << forms.toStdString();
    EXPECT_TRUE(TransferFiles().isEmpty());
}

// Without a manager the program asks nothing it cannot keep: it says the objects go, and they do.
TEST_F(ClipboardKeeper, WithoutAManagerTheObjectsGoWithTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(CopyAndClose(QStringLiteral("Return")));
    int code = -1;
    ReadClipboard(QStringLiteral("TARGETS"), code);
    EXPECT_EQ(code, 3) << "something still owns the clipboard";
    EXPECT_TRUE(TransferFiles().isEmpty());
}
