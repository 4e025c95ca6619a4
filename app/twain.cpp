#include "app/twain.h"

#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/file_utils.h"
#include "platform/message_box.h"
#include "platform/picture.h"
#include "platform/scanner_library.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

QString g_source;

// How long a cancelled scan is waited for before the window leaves it to its thread.
constexpr int kScanCancelGraceMs = 1500;

QString mainCaption()
{
    return Application && Application->MainForm ? Application->MainForm->windowTitle() : QString();
}

// Said by Select Source and by every acquisition alike, so it bears the program's caption as the
// missing library's message does, not the name of one of the commands.
void SayNoScanner(QWidget* window)
{
    const QString caption = mainCaption();
    MessageBox(window, LoadLangStr(NoScannerString), caption.isEmpty() ? Application->Title : caption,
               MB_OK | MB_ICONINFORMATION);
}

} // namespace

bool CheckTwainDll()
{
    if (TScannerLibrary::Load())
        return true;
    Application->MessageBox(LoadLangStr(ScannerLibraryMissingString).arg(ScannerLibraryName()), mainCaption(),
                            MB_OK);
    return false;
}

QString AcquireFilePath()
{
    const QString dir = TempDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("MVExAcq.bmp");
}

QString CTWAIN::Source()
{
    return g_source;
}

void CTWAIN::SetSource(const QString& device)
{
    g_source = device;
}

CTWAIN::CTWAIN() : Picture(std::make_unique<TPicture>()), m_library(TScannerLibrary::Load()) {}

CTWAIN::~CTWAIN() = default;

int CTWAIN::TWAIN_LoadSourceManager()
{
    return m_library && m_library->Init() ? 1 : 0;
}

void CTWAIN::TWAIN_UnloadSourceManager()
{
    if (m_library)
        m_library->Exit();
}

void CTWAIN::TWAIN_SelectImageSource(QWidget* window)
{
    if (!m_library || !m_library->Init())
        return;
    const std::vector<TScanDevice> devices = m_library->Devices();
    m_library->Exit();
    if (devices.empty()) {
        SayNoScanner(window);
        return;
    }
    QStringList items;
    int current = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        const TScanDevice& d = devices[i];
        items << QStringLiteral("%1 %2 (%3)").arg(d.Vendor, d.Model, d.Name).simplified();
        if (d.Name == g_source)
            current = int(i);
    }
    QPointer<QInputDialog> dlg = new QInputDialog(window);
    dlg->setObjectName(QStringLiteral("SelectSourceDlg"));
    dlg->setWindowTitle(LoadLangStr(ScanSourceCaptionString));
    dlg->setLabelText(LoadLangStr(ScanSourceCaptionString));
    dlg->setComboBoxItems(items);
    dlg->setComboBoxEditable(false);
    dlg->setTextValue(items.at(current));
    dlg->setOkButtonText(LoadLangStr(OKButtonString));
    dlg->setCancelButtonText(LoadLangStr(CancelButtonString));
    // A chooser of fixed size, as the system's is: the window manager gives it no sizing frame.
    dlg->adjustSize();
    dlg->setFixedSize(dlg->size().expandedTo(QSize(WindowTitleWidth(dlg, dlg->windowTitle()), 0)));
    const int result = dlg->exec();
    if (!dlg)
        return;
    const qsizetype chosen = items.indexOf(dlg->textValue());
    delete dlg.data();
    if (result == QDialog::Accepted && chosen >= 0)
        g_source = devices[size_t(chosen)].Name;
}

QImage CTWAIN::scan(QWidget* window)
{
    if (!m_library)
        return QImage();
    QString device = g_source;
    if (device.isEmpty()) {
        const std::vector<TScanDevice> devices = m_library->Devices();
        if (devices.empty()) {
            SayNoScanner(window);
            return QImage();
        }
        device = devices.front().Name;
    }

    // The scan runs on its own thread while the window shows its progress and can cancel it.
    // What the thread writes lives as long as the thread: a scanner that stops sending can keep
    // it in the library for good, and the window then leaves it there once the user cancels.
    struct ScanRun {
        std::shared_ptr<TScannerLibrary> library;
        QString device;
        std::atomic<qint64> done{0}, total{0};
        std::atomic<bool> finished{false};
        QImage image;
        QString error;
    };
    auto run = std::make_shared<ScanRun>();
    run->library = m_library;
    run->device = device;
    std::thread worker([run] {
        run->image = run->library->Scan(
            run->device,
            [&run = *run](qint64 d, qint64 t) {
                run.done = d;
                run.total = t;
            },
            &run->error);
        run->finished = true;
    });
    bool cancelled = false;
    bool abandoned = false;
    QProgressDialog progress(LoadLangStr(ScanningString), LoadLangStr(CancelButtonString), 0, 0, window);
    progress.setObjectName(QStringLiteral("ScanProgress"));
    progress.setWindowTitle(LoadLangStr(ScanningString));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (run->finished) {
            loop.quit();
            return;
        }
        const qint64 t = run->total, d = run->done;
        if (t > 0) {
            progress.setMaximum(1000);
            progress.setValue(int(std::min<qint64>(d * 1000 / t, 999)));
        }
    });
    // A scanner stuck in a read never sees the cancel: after a grace the window stops waiting.
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, &loop, [&] {
        abandoned = !run->finished;
        loop.quit();
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        run->library->Cancel();
        grace.start(kScanCancelGraceMs);
    });
    poll.start(20);
    if (!run->finished)
        loop.exec();
    if (abandoned) {
        // The library stays loaded for the thread; later scans load it afresh.
        worker.detach();
        m_library.reset();
    } else {
        worker.join();
    }
    QImage image = abandoned ? QImage() : run->image;
    const QString error = abandoned ? QString() : run->error;
    progress.reset();
    // The scanner's own words say why; a scan the user stopped needs none.
    if (image.isNull() && !cancelled && !error.isEmpty())
        MessageBox(window, LoadLangStr(ScanFailedString).arg(error), LoadLangStr(ScanningString),
                   MB_OK | MB_ICONERROR);
    return image;
}

int CTWAIN::TWAIN_AcquireToFilename(QWidget* window, const QString& path)
{
    const QImage image = scan(window);
    if (image.isNull())
        return 1;
    TBitmap bitmap;
    bitmap.SetImage(image);
    try {
        bitmap.SaveToFile(path);
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

int CTWAIN::TWAIN_AcquireToClipboard(QWidget* window)
{
    const QImage image = scan(window);
    if (image.isNull())
        return 1;
    QApplication::clipboard()->setImage(image);
    return 0;
}

void CTWAIN::SelectImageSource(QWidget* window)
{
    try {
        TWAIN_SelectImageSource(window);
    } catch (...) {
    }
}

void CTWAIN::AcquireToPicture(QWidget* window)
{
    try {
        const QString path = AcquireFilePath();
        if (path.isEmpty())
            return;
        // Whatever lies there (left by an earlier run, or put there by someone else) goes first,
        // so only this acquisition's file is ever read; when it cannot go, nothing is acquired.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            if (!QFile::remove(path))
                return;
        }
        if (TWAIN_LoadSourceManager() <= 0)
            return;
        const int r = TWAIN_AcquireToFilename(window, path);
        if (r == 0 && QFileInfo(path).isFile()) {
            try {
                Picture->LoadFromFile(path);
            } catch (...) {
                QFile::remove(path);
                TWAIN_UnloadSourceManager();
                throw;
            }
            QFile::remove(path);
        }
        TWAIN_UnloadSourceManager();
    } catch (...) {
    }
}

bool CTWAIN::AcquireToClipboard(QWidget* window)
{
    try {
        if (TWAIN_LoadSourceManager() <= 0)
            return false;
        const bool acquired = TWAIN_AcquireToClipboard(window) == 0;
        TWAIN_UnloadSourceManager();
        return acquired;
    } catch (...) {
        return false;
    }
}
