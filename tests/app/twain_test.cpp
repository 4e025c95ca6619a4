#include "app/twain.h"
#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/bitmap.h"
#include "platform/file_utils.h"
#include "platform/picture.h"
#include "platform/scanner_library.h"

#include "platform/application.h"
#include "support/dialog_test_support.h"
#include "support/sane_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

namespace {

// A readable bitmap left where the acquisition writes its file.
void PlantBitmap(const QString& path)
{
    TBitmap planted(3, 3);
    planted.SaveToFile(path);
    ASSERT_TRUE(QFileInfo(path).isFile());
}

} // namespace

TEST(ScannerAcquire, AScanFromTheTestBackendArrivesAsAPictureAndItsFileGoes)
{
    testsupport::SaneTestBackend backend(QStringLiteral("sane-scan"));
    ASSERT_TRUE(CheckTwainDll());
    const QString path = AcquireFilePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/MVExAcq.bmp")));
    EXPECT_TRUE(path.startsWith(::TempDir()));
    // A stale file from an earlier run is never what arrives.
    PlantBitmap(path);

    CTWAIN twain;
    twain.AcquireToPicture(nullptr);
    ASSERT_FALSE(twain.Picture->Empty());
    EXPECT_EQ(twain.Picture->Width(), 39);
    EXPECT_EQ(twain.Picture->Height(), 19);
    const QImage image = twain.Picture->Graphic()->ToImage();
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ScannerAcquire, NothingScannedLeavesThePictureEmptyAndNoPlantedFileIsRead)
{
    // The library starts but finds no scanner.
    testsupport::SaneTestBackend backend(QStringLiteral("sane-none"),
                                         testsupport::SaneTestBackend::DefaultConf(), false);
    const QString path = AcquireFilePath();
    PlantBitmap(path);
    testsupport::MessageRecorder recorder;
    CTWAIN twain;
    twain.AcquireToPicture(nullptr);
    EXPECT_TRUE(twain.Picture->Empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    // Acquire says what Select Source says, under the program's caption, not a command's.
    EXPECT_EQ(recorder.texts, QStringList{LoadLangStr(NoScannerString)});
    EXPECT_EQ(recorder.captions, QStringList{Application->Title});
    recorder.texts.clear();

    // A link planted in its place goes too, and what it points at is left alone.
    const QString target = testsupport::freshDir(QStringLiteral("sane-link")) + QStringLiteral("/target.bmp");
    PlantBitmap(target);
    ASSERT_TRUE(QFile::link(target, path));
    CTWAIN again;
    again.AcquireToPicture(nullptr);
    EXPECT_TRUE(again.Picture->Empty());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo(target).isFile());
}

TEST(ScannerAcquire, AFailedScanGivesNothing)
{
    // The chosen scanner is gone, so opening it fails. (A read error of the test backend is not
    // used: the backend stops its reader thread by asynchronous cancellation, which now and then
    // leaves a C library lock held by the dead thread and hangs the program.)
    testsupport::SaneTestBackend backend(QStringLiteral("sane-fail"));
    testsupport::MessageRecorder recorder;
    CTWAIN::SetSource(QStringLiteral("test:9"));
    CTWAIN twain;
    twain.AcquireToPicture(nullptr);
    CTWAIN::SetSource(QString());
    EXPECT_TRUE(twain.Picture->Empty());
    EXPECT_FALSE(QFileInfo::exists(AcquireFilePath()));
    // The scanner library's own reason is shown.
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_TRUE(recorder.texts.at(0).startsWith(LoadLangStr(ScanFailedString).arg(QString())))
        << recorder.texts.at(0).toStdString();
    EXPECT_GT(recorder.texts.at(0).size(), LoadLangStr(ScanFailedString).arg(QString()).size());
}

// A scanner that stops sending mid-page: Cancel gives the window back, and the scan left to its
// thread lets the library go once the scanner sends again.
TEST(ScannerAcquire, CancelGivesTheWindowBackFromAScannerThatStoppedSending)
{
    qputenv("KORVANE_SANE_LIBRARY", KORVANE_STUCK_SCANNER);
    void* scanner = dlopen(KORVANE_STUCK_SCANNER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(scanner, nullptr) << dlerror();
    const auto closeScanner = qScopeGuard([scanner] { dlclose(scanner); });
    auto reset = reinterpret_cast<void (*)()>(dlsym(scanner, "stuck_scanner_reset"));
    auto release = reinterpret_cast<void (*)()>(dlsym(scanner, "stuck_scanner_release"));
    auto reading = reinterpret_cast<int (*)()>(dlsym(scanner, "stuck_scanner_reading"));
    auto exited = reinterpret_cast<int (*)()>(dlsym(scanner, "stuck_scanner_exited"));
    ASSERT_TRUE(reset && release && reading && exited);
    reset();
    const auto letGo = qScopeGuard([release] { release(); });
    testsupport::MessageRecorder boxes;

    QWidget window;
    window.show();
    QTimer::singleShot(0, &window, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return reading() != 0; }, 30000));
        auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("ScanProgress"));
        ASSERT_NE(progress, nullptr);
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    // Only this ends a window that waits for the scanner itself.
    bool releasedLate = false;
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&] {
        releasedLate = true;
        release();
    });
    late.start(20000);

    CTWAIN twain;
    twain.AcquireToPicture(&window);
    EXPECT_FALSE(releasedLate) << "the window waited for the scanner after Cancel";
    EXPECT_TRUE(twain.Picture->Empty());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();

    release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return exited() != 0; }, 30000))
        << "the scan left to its thread kept the library";
}

TEST(ScannerAcquire, AScanGoesToTheClipboard)
{
    testsupport::SaneTestBackend backend(QStringLiteral("sane-clipboard"));
    QApplication::clipboard()->clear();
    CTWAIN twain;
    EXPECT_TRUE(twain.AcquireToClipboard(nullptr));
    const QImage image = QApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(39, 19));
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_TRUE(twain.Picture->Empty());
}

TEST(ScannerAcquire, NoScannerLeavesTheClipboardAsItWas)
{
    testsupport::SaneTestBackend backend(QStringLiteral("sane-clipboard-none"),
                                         testsupport::SaneTestBackend::DefaultConf(), false);
    testsupport::MessageRecorder recorder;
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    CTWAIN twain;
    EXPECT_FALSE(twain.AcquireToClipboard(nullptr));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(recorder.texts, QStringList{LoadLangStr(NoScannerString)});
}

TEST(ScannerSource, TheChosenScannerIsTheOneUsedLater)
{
    testsupport::SaneTestBackend backend(QStringLiteral("sane-source"));
    CTWAIN::SetSource(QString());
    testsupport::WhenShown<QInputDialog>([](QInputDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), LoadLangStr(ScanSourceCaptionString));
        const QStringList items = dlg->comboBoxItems();
        ASSERT_EQ(items.size(), 2);
        EXPECT_TRUE(items.at(1).contains(QStringLiteral("test:1"))) << items.at(1).toStdString();
        dlg->setTextValue(items.at(1));
        dlg->accept();
    });
    CTWAIN twain;
    twain.SelectImageSource(nullptr);
    EXPECT_EQ(CTWAIN::Source(), QStringLiteral("test:1"));

    // Cancel keeps the choice.
    testsupport::WhenShown<QInputDialog>([](QInputDialog* dlg) {
        dlg->setTextValue(dlg->comboBoxItems().at(0));
        dlg->reject();
    });
    twain.SelectImageSource(nullptr);
    EXPECT_EQ(CTWAIN::Source(), QStringLiteral("test:1"));

    twain.AcquireToPicture(nullptr);
    EXPECT_FALSE(twain.Picture->Empty());
    CTWAIN::SetSource(QString());
}

TEST(ScannerSource, NoScannerIsSaidOnce)
{
    testsupport::SaneTestBackend backend(QStringLiteral("sane-nosource"),
                                         testsupport::SaneTestBackend::DefaultConf(), false);
    testsupport::MessageRecorder recorder;
    CTWAIN twain;
    twain.SelectImageSource(nullptr);
    EXPECT_EQ(recorder.texts, QStringList{LoadLangStr(NoScannerString)});
    EXPECT_EQ(recorder.captions, QStringList{Application->Title});
}

TEST(ScannerLibraryMissing, CheckSaysSoOnce)
{
    qputenv("KORVANE_SANE_LIBRARY", "/nonexistent/libsane.so.1");
    testsupport::MessageRecorder recorder;
    EXPECT_FALSE(CheckTwainDll());
    // The library the program opens is named, in every language.
    EXPECT_EQ(recorder.texts,
              QStringList{QStringLiteral(
                  "Error! Could not find the scanner library /nonexistent/libsane.so.1 (SANE).")});
    qunsetenv("KORVANE_SANE_LIBRARY");
}
