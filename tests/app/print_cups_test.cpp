// A document printed through a real CUPS scheduler: the test starts its own cupsd on a loopback
// port with its own configuration folder and three queues whose device is a file (one idle, one
// paused, one refusing jobs), prints through the print dialog, and reads what the queue wrote
// and what the scheduler kept of the job.
#include "app/main_frame.h"

#include "app/print_dlg.h"
#include "controls/printer_setup_dialog.h"
#include "controls/print_panel.h"
#include "lang/string_ids.h"
#include "document/child_frame.h"
#include "document/rectangle.h"
#include "document/print_job_testing.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/file_utils.h"
#include "platform/printer.h"
#include "platform/registry.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"
#include "tests/support/test_papers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>

#include <csignal>
#include <grp.h>
#include <unistd.h>

namespace {

const TGUID TwoLabels = testpaper::Id(91);

QString FindCupsd()
{
    for (const QString& path : {QStringLiteral("/usr/sbin/cupsd"), QStringLiteral("/usr/local/sbin/cupsd")})
        if (QFileInfo(path).isExecutable())
            return path;
    return QStandardPaths::findExecutable(QStringLiteral("cupsd"));
}

int FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void Write(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// A scheduler of the test's own, run in the foreground and stopped by its process id.
class Scheduler {
public:
    bool Start(const QString& root, QString* why)
    {
        m_root = root;
        m_port = FreePort();
        for (const char* dir : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "bin/filter"})
            QDir(root).mkpath(QString::fromLatin1(dir));
        // The scheduler's own programs, and one filter that hands the PDF to the device as it is:
        // with no filter at all the scheduler writes nothing to a file device.
        for (const char* dir : {"daemon", "backend", "notifier", "cgi-bin"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QString::fromLatin1(dir), root + QStringLiteral("/bin/") + QString::fromLatin1(dir));
        const QString filter = root + QStringLiteral("/bin/filter/passthrough");
        Write(filter, QStringLiteral("#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n"));
        QFile::setPermissions(filter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString ppd = QStringLiteral(
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n*PCFileName: \"LABELS.PPD\"\n*Manufacturer: \"Korvane\"\n"
            "*Product: \"(Label printer)\"\n*ModelName: \"Label file printer\"\n*ShortNickName: \"Label file "
            "printer\"\n"
            "*NickName: \"Label file printer\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: "
            "\"3\"\n*ColorDevice: True\n"
            "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
            "*TTRasterizer: Type42\n*cupsFilter: \"application/pdf 0 passthrough\"\n"
            "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 "
            "842]>>setpagedevice\"\n"
            "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
            "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n"
            "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
            "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
            "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*ImageableArea Letter/US "
            "Letter: \"0 0 612 792\"\n"
            "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n*PaperDimension Letter/US "
            "Letter: \"612 792\"\n"
            "*OpenUI *InputSlot/Media Source: PickOne\n*DefaultInputSlot: Upper\n"
            "*InputSlot Upper/Upper Tray: \"<</MediaPosition 0>>setpagedevice\"\n"
            "*InputSlot Manual/Manual Feed: \"<</MediaPosition 1>>setpagedevice\"\n"
            "*InputSlot Tray1/Tray 1: \"<</MediaPosition 2>>setpagedevice\"\n*CloseUI: *InputSlot\n"
            "*OpenUI *ColorModel/Color Mode: PickOne\n*DefaultColorModel: RGB\n"
            "*ColorModel RGB/Color: \"<</ProcessColorModel /DeviceRGB>>setpagedevice\"\n"
            "*ColorModel Gray/Grayscale: \"<</ProcessColorModel /DeviceGray>>setpagedevice\"\n*CloseUI: "
            "*ColorModel\n"
            "*OpenUI *Resolution/Resolution: PickOne\n*DefaultResolution: 300dpi\n"
            "*Resolution 300dpi/300 DPI: \"<</HWResolution[300 300]>>setpagedevice\"\n"
            "*Resolution 600dpi/600 DPI: \"<</HWResolution[600 600]>>setpagedevice\"\n*CloseUI: *Resolution\n"
            "*OpenUI *Duplex/2-Sided Printing: PickOne\n*DefaultDuplex: None\n"
            "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
            "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
            "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n*CloseUI: "
            "*Duplex\n");
        for (const char* queue : {"Labels", "Paused", "Closed"})
            Write(root + QStringLiteral("/ppd/%1.ppd").arg(QString::fromLatin1(queue)), ppd);
        // The scheduler's administrators: the group of whoever runs the test.
        const group* own = getgrgid(getgid());
        const QString group = QString::fromUtf8(own ? own->gr_name : "root");
        Write(root + QStringLiteral("/cups-files.conf"),
              QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                             "CacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                             "AccessLog %1/log/access_log\nPageLog %1/log/page_log\nServerBin %1/bin\n"
                             "DataDir /usr/share/cups\nSystemGroup %2\n")
                  .arg(root, group));
        Write(root + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen 127.0.0.1:%1\nLogLevel debug\nBrowsing No\nWebInterface No\n"
                             "DefaultAuthType None\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             // The test adds and deletes queues itself.
                             "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                  .arg(m_port));
        m_output = root + QStringLiteral("/printed.pdf");
        Write(root + QStringLiteral("/printers.conf"),
              QStringLiteral(
                  "<Printer Labels>\nInfo Label printer\nLocation Test bench\nDeviceURI file://%1\n"
                  "State Idle\nAccepting Yes\nShared No\n</Printer>\n"
                  "<Printer Paused>\nInfo Paused printer\nDeviceURI file:///dev/null\nState Stopped\n"
                  "StateMessage Out of labels\nAccepting Yes\nShared No\n</Printer>\n"
                  "<Printer Closed>\nInfo Closed printer\nDeviceURI file:///dev/null\nState Idle\n"
                  "Accepting No\nShared No\n</Printer>\n")
                  .arg(m_output));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(FindCupsd(), {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                                      QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        if (!m_process.waitForStarted(5000)) {
            *why = QStringLiteral("cupsd did not start: ") + m_process.errorString();
            return false;
        }
        const bool listening = QTest::qWaitFor(
            [&] {
                if (m_process.state() != QProcess::Running)
                    return true;
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
                return probe.waitForConnected(200);
            },
            15000);
        if (m_process.state() != QProcess::Running) {
            *why = QStringLiteral("cupsd ended at once: ") + QString::fromUtf8(m_process.readAll()) + Log();
            return false;
        }
        if (!listening)
            *why = QStringLiteral("cupsd did not listen on its port: ") + Log();
        return listening;
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
    ~Scheduler() { Stop(); }
    // Ends the scheduler at once, from any thread, and returns once its port refuses
    // connections.
    bool Kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        for (int tries = 0; tries < 1000; ++tries) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (!probe.waitForConnected(1000))
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString Output() const { return m_output; }
    QString Log() const
    {
        QFile f(m_root + QStringLiteral("/log/error_log"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // The lines about jobs and errors tell why a job did not come out.
        QStringList lines;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("E ") || line.contains("[Job "))
                lines << QString::fromUtf8(line);
        return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(QLatin1Char('\n'));
    }

private:
    QProcess m_process;
    QString m_root, m_output;
    int m_port = 0;
};

QString RunPoppler(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The scheduler's attribute name of a job, as it kept it.
QString JobAttribute(int job, const char* name)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/printers/Labels");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString value;
    if (ipp_attribute_t* a = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr) {
        char text[256];
        ippAttributeString(a, text, sizeof text);
        value = QString::fromUtf8(text);
    }
    ippDelete(response);
    return value;
}

// Adds a raw queue writing to /dev/null, or deletes one, as lpadmin does.
bool AdministerQueue(const char* queue, bool add)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue);
    ipp_t* request = ippNewRequest(add ? IPP_OP_CUPS_ADD_MODIFY_PRINTER : IPP_OP_CUPS_DELETE_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (add) {
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, "file:///dev/null");
        ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
        ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    }
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    const bool done = cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    // The printer list shows the change.
    return done &&
           QTest::qWaitFor([&] { return Printer()->Printers().contains(QString::fromLatin1(queue)) == add; },
                           10000);
}

// The newest job the scheduler holds for queue, 0 for none.
int LastJob(const char* queue)
{
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    int last = 0;
    for (int i = 0; i < n; ++i)
        last = std::max(last, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return last;
}

// One scheduler for the whole suite; each test opens a document on the two-disc sheet.
class PrintCupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (FindCupsd().isEmpty()) {
            skipWhy = "cupsd is not installed (cups-daemon)";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
            skipWhy = "pdftoppm is not installed (poppler-utils)";
            return;
        }
        // The scheduler runs its filter as an unprivileged user when started by root, so its
        // folder must be open to others.
        folder = new QTemporaryDir(QStringLiteral("/tmp/korvane-cups-XXXXXX"));
        const QString root = folder->path();
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
        cups = new Scheduler;
        QString why;
        if (!cups->Start(root, &why)) {
            skipWhy = "the CUPS scheduler cannot run here: " + why.toStdString();
            return;
        }
    }
    static void TearDownTestSuite()
    {
        delete cups;
        cups = nullptr;
        delete folder;
        folder = nullptr;
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    void SetUp() override
    {
        if (!skipWhy.empty())
            GTEST_SKIP() << skipWhy;
        // libcups keeps the server of each thread once it has asked for one: this thread is told
        // it, and the print workers, new threads, read it from the environment.
        qputenv("CUPS_SERVER", cups->Address().toLocal8Bit());
        cupsSetServer(cups->Address().toLocal8Bit().constData());
        const PaperType sheet =
            testpaper::WithCatalogueTexts(testpaper::TwoDiscsA4(TwoLabels, QStringLiteral("Two")));
        qputenv("KORVANE_PROGRAM_DIR",
                testsupport::programWithPapers(QStringLiteral("cups-program"), {&sheet}).toLocal8Bit());
        {
            TRegIniFile reg(ProductKey());
            reg.WriteString(BasicInfo(), QStringLiteral("PaperID"), GUIDToString(TwoLabels));
        }
        frame = new TMainFrame;
        ASSERT_TRUE(frame->CreatedOk());
        frame->OpenDocumentFile(QStringLiteral("Edit1"));
        doc = frame->ActiveDocument();
        ASSERT_NE(doc, nullptr);
        auto* r = new CRectangle(doc);
        r->CoreColor = clRed;
        r->LineColor = clRed;
        r->SetBounds(0, 0, doc->ClientWidth(), doc->ClientHeight());
        ASSERT_TRUE(Printer()->Printers().contains(QStringLiteral("Labels")))
            << Printer()->Printers().join(QLatin1Char(',')).toStdString();
    }
    void TearDown() override
    {
        delete frame.data();
        // What a test chose in the printers' Properties is the printer object's for the process:
        // the next test starts from the queues' own defaults.
        for (const QString& printer : Printer()->Printers())
            Printer()->SetJobOptions(printer, {});
        Printer()->SetCopies(1);
        cupsSetServer(nullptr);
    }

    // Runs f on the print dialog once it shows.
    template <class F>
    static void WhenPrintDialogShown(F f)
    {
        QTimer::singleShot(0, [f] {
            auto* dlg = QApplication::activeModalWidget()->findChild<TPagePrintDlg*>();
            ASSERT_NE(dlg, nullptr);
            f(dlg);
        });
    }
    static QComboBox* PrinterBox(TPagePrintDlg* dlg)
    {
        return static_cast<QComboBox*>(dlg->PD->DialogItem(PrintPrinterNameItem));
    }
    static void Choose(TPagePrintDlg* dlg, const QString& printer)
    {
        PrinterBox(dlg)->setCurrentIndex(PrinterBox(dlg)->findText(printer));
    }

    static inline Scheduler* cups = nullptr;
    static inline QTemporaryDir* folder = nullptr;
    static inline std::string skipWhy;
    QPointer<TMainFrame> frame;
    TChildFrame* doc = nullptr;
};

TEST_F(PrintCupsTest, ADocumentPrintsThroughARealSchedulerToItsDevice)
{
    testsupport::MessageRecorder recorder{IDNO};
    QString where;
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        Choose(dlg, QStringLiteral("Labels"));
        where = static_cast<QLabel*>(dlg->PD->DialogItem(PrintWhereItem))->text();
        static_cast<QSpinBox*>(dlg->PD->DialogItem(PrintCopiesEditItem))->setValue(2);
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    doc->PrintDocument();
    EXPECT_TRUE(recorder.texts.isEmpty()) << recorder.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(where, QStringLiteral("Test bench"));
    EXPECT_EQ(Printer()->Device(), QStringLiteral("Labels"));
    // The job's pages went through a file of the private temporary folder, which went with it.
    EXPECT_TRUE(QDir(TempDir()).entryList({QStringLiteral("print-*")}, QDir::Files).isEmpty());

    // The scheduler writes the job to the device file on its own time.
    int pages = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (QFileInfo(cups->Output()).size() > 0)
                for (const QString& line :
                     RunPoppler(QStringLiteral("pdfinfo"), {cups->Output()}).split(QLatin1Char('\n')))
                    if (line.startsWith(QLatin1String("Pages:")))
                        pages = line.mid(6).trimmed().toInt();
            return pages > 0;
        },
        20000));
    EXPECT_EQ(pages, 2) << QFileInfo(cups->Output()).size() << " bytes\n" << cups->Log().toStdString();
    const QString png = folder->path() + QStringLiteral("/page");
    RunPoppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"), QStringLiteral("2"),
             QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
             cups->Output(), png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // Both discs of the sheet carry the page (probed beside the hole); the margin stays white.
    for (const QPoint centre : {QPoint(650, 799), QPoint(650, 2183)}) {
        const QRgb c = page.pixel(int(centre.x() * page.width() / 2100.0), int(centre.y() * page.height() / 2970.0));
        EXPECT_GT(qRed(c), 200);
        EXPECT_LT(qGreen(c), 60);
    }
    EXPECT_GT(qGray(page.pixel(2, 2)), 245);
}

TEST_F(PrintCupsTest, TheQueuesStateShowsBeforePrintingAndAPausedQueueSaysTheJobWaits)
{
    // What the panel says of each queue, as the scheduler has it now.
    QStringList states;
    testsupport::MessageRecorder recorder{IDOK};
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        for (const char* queue : {"Labels", "Paused", "Closed"}) {
            Choose(dlg, QString::fromLatin1(queue));
            states << static_cast<QLabel*>(dlg->PD->DialogItem(PrintStatusItem))->toolTip() +
                          static_cast<QLabel*>(dlg->PD->DialogItem(PrintStatusItem))->text();
        }
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    // Printing to the queue that refuses jobs: told before anything is rendered or sent.
    const int before = LastJob("Closed");
    doc->PrintDocument();
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[0], QStringLiteral("Ready"));
    EXPECT_TRUE(states[1].contains(QLatin1String("Paused")) &&
                states[1].contains(QLatin1String("Out of labels")))
        << states[1].toStdString();
    EXPECT_TRUE(states[2].contains(QLatin1String("Not accepting jobs"))) << states[2].toStdString();
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_TRUE(recorder.texts[0].contains(QLatin1String("\"Closed\" does not accept jobs")))
        << recorder.texts[0].toStdString();
    EXPECT_EQ(LastJob("Closed"), before);

    // Printing to the paused queue: the job is queued, and the user is told it waits there.
    recorder.texts.clear();
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        Choose(dlg, QStringLiteral("Paused"));
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    doc->PrintDocument();
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_TRUE(recorder.texts[0].contains(QLatin1String("\"Paused\" is paused")))
        << recorder.texts[0].toStdString();
    const int waiting = LastJob("Paused");
    ASSERT_GT(waiting, 0);
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "Paused", 0, CUPS_WHICHJOBS_ACTIVE);
    EXPECT_EQ(n, 1);
    cupsFreeJobs(n, jobs);
}

TEST_F(PrintCupsTest, PropertiesListTheQueuesOwnOptionsAndTheChosenOnesGoWithTheJob)
{
    testsupport::MessageRecorder recorder{IDOK};
    QMap<QString, QStringList> listed;
    QString title, settingsBefore, settingsAfter;
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        Choose(dlg, QStringLiteral("Labels"));
        // The sheet runs modally over the dialog: answered once it shows.
        QTimer::singleShot(0, [&] {
            QDialog* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            ASSERT_EQ(sheet->objectName(), QStringLiteral("PrinterProperties"));
            title = sheet->windowTitle();
            // Its buttons speak the interface language, as the panel does.
            QStringList buttons, ours{LoadLangStr(OKButtonString), LoadLangStr(CancelButtonString)};
            for (QPushButton* b : sheet->findChildren<QPushButton*>())
                buttons << b->text();
            buttons.sort();
            ours.sort();
            EXPECT_EQ(buttons, ours);
            for (QComboBox* box : sheet->findChildren<QComboBox*>()) {
                QStringList items;
                for (int i = 0; i < box->count(); ++i)
                    items << box->itemText(i);
                listed[box->objectName()] = items;
            }
            auto choose = [&](const char* option, const QString& text) {
                auto* box = sheet->findChild<QComboBox*>(QString::fromLatin1(option));
                ASSERT_NE(box, nullptr) << option;
                box->setCurrentIndex(box->findText(text, Qt::MatchContains));
                ASSERT_GE(box->currentIndex(), 0) << option << " " << text.toStdString();
            };
            choose("media", QStringLiteral("Letter"));
            choose("sides", QStringLiteral("Long Edge"));
            choose("printer-resolution", QStringLiteral("600 DPI"));
            choose("print-color-mode", QStringLiteral("Grayscale"));
            sheet->accept();
        });
        auto* settings = dlg->PD->DialogHandle()->findChild<QLabel*>(QStringLiteral("printSettings"));
        ASSERT_NE(settings, nullptr);
        settingsBefore = settings->text();
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintPropertiesItem))->click();
        // The print dialog says what the job takes besides its own choices.
        settingsAfter = settings->toolTip().isEmpty() ? settings->text() : settings->toolTip();
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    doc->PrintDocument();
    EXPECT_TRUE(recorder.texts.isEmpty()) << recorder.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(title, QStringLiteral("Labels Properties"));
    // The queue's own lists: every option of its driver.
    for (const char* option : {"media", "media-source", "print-color-mode", "printer-resolution", "sides"})
        EXPECT_GE(listed.value(QString::fromLatin1(option)).size(), 2) << option;
    // Shown by the queue's own names, not the scheduler's keywords.
    const struct {
        const char* option;
        QStringList texts;
    } names[] = {{"media-source", {"Upper Tray", "Manual Feed", "Tray 1"}},
                 {"print-color-mode", {"Grayscale", "Color"}},
                 {"printer-resolution", {"300 DPI", "600 DPI"}},
                 {"sides", {"Off", "Long Edge", "Short Edge"}}};
    for (const auto& n : names)
        EXPECT_EQ(listed.value(QString::fromLatin1(n.option)), n.texts) << n.option;
    EXPECT_EQ(settingsBefore, LoadLangStr(PrinterDefaultsString));
    for (const char* chosen : {"Letter", "Grayscale", "600 DPI", "Long Edge"})
        EXPECT_TRUE(settingsAfter.contains(QLatin1String(chosen))) << settingsAfter.toStdString();
    EXPECT_FALSE(settingsAfter.contains(QLatin1String("Upper Tray"))) << settingsAfter.toStdString();
    EXPECT_TRUE(listed.value(QStringLiteral("media")).first().startsWith(QLatin1String("A4")))
        << listed.value(QStringLiteral("media")).join(QLatin1Char('|')).toStdString();
    // The job carries the chosen values.
    const int job = LastJob("Labels");
    ASSERT_GT(job, 0);
    EXPECT_EQ(JobAttribute(job, "media"), QStringLiteral("na_letter_8.5x11in"));
    EXPECT_EQ(JobAttribute(job, "sides"), QStringLiteral("two-sided-long-edge"));
    EXPECT_EQ(JobAttribute(job, "printer-resolution"), QStringLiteral("600dpi"));
    EXPECT_EQ(JobAttribute(job, "print-color-mode"), QStringLiteral("monochrome"));
}

// A paper size the queue names by its keyword reads with the interface language's decimal
// separator.
TEST_F(PrintCupsTest, PaperSizesWriteTheLanguagesDecimalSeparator)
{
    const struct {
        unsigned language;
        const char* letter;
    } cases[] = {{0x10009u, "Letter (8.5 x 11 in)"},
                 {0x10007u, "Letter (8,5 x 11 in)"},
                 {0x1000Cu, "Letter (8,5 x 11 in)"},
                 {0x1000Au, "Letter (8,5 x 11 in)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const auto shown = testsupport::LanguageUnlessEnglish(c.language);
        ASSERT_TRUE(!shown || shown->Loaded());
        QStringList media;
        for (const TQueueOption& option : QueueOptions(QStringLiteral("Labels")))
            if (option.Name == "media")
                media = option.Texts;
        EXPECT_TRUE(media.contains(QString::fromLatin1(c.letter)))
            << media.join(QLatin1Char('|')).toStdString();
    }
}

// The print dialog gives one answer to how the page prints: a colour mode chosen in the
// printer's Properties sets the print style, a style chosen in the dialog sets the printer's
// colour mode, and the printer's settings line says the same as the style.
TEST_F(PrintCupsTest, PrintStyleAndThePrintersColourModeGiveOneAnswer)
{
    testsupport::MessageRecorder recorder{IDOK};
    TRegIniFile(ProductKey()).WriteInteger(BasicInfo(), QStringLiteral("Color"), 0);
    struct Seen {
        int style;
        QString settings;
    };
    std::vector<Seen> seen;
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        Choose(dlg, QStringLiteral("Labels"));
        auto* settings = dlg->PD->DialogHandle()->findChild<QLabel*>(QStringLiteral("printSettings"));
        ASSERT_NE(settings, nullptr);
        auto look = [&] {
            seen.push_back({dlg->PrintStyleComboBox->currentIndex(),
                            settings->toolTip().isEmpty() ? settings->text() : settings->toolTip()});
        };
        auto properties = [&](const QString& mode) {
            QTimer::singleShot(0, [mode] {
                QDialog* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(sheet, nullptr);
                auto* box = sheet->findChild<QComboBox*>(QStringLiteral("print-color-mode"));
                ASSERT_NE(box, nullptr);
                box->setCurrentIndex(box->findText(mode));
                sheet->accept();
            });
            static_cast<QPushButton*>(dlg->PD->DialogItem(PrintPropertiesItem))->click();
        };
        auto style = [&](int index) {
            dlg->PrintStyleComboBox->setCurrentIndex(index);
            emit dlg->PrintStyleComboBox->activated(index);
        };
        look();
        properties(QStringLiteral("Grayscale"));
        look();
        style(0);
        look();
        style(1);
        look();
        properties(QStringLiteral("Color"));
        look();
        style(1);
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    doc->PrintDocument();
    EXPECT_TRUE(recorder.texts.isEmpty()) << recorder.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(seen.size(), 5u);
    const int expected[] = {0, 1, 0, 1, 0};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].style, expected[i]);
        EXPECT_EQ(seen[i].settings.contains(QLatin1String("Grayscale")), expected[i] == 1)
            << seen[i].settings.toStdString();
    }
    // The style chosen last went to the printer with the job.
    const int job = LastJob("Labels");
    ASSERT_GT(job, 0);
    EXPECT_EQ(JobAttribute(job, "print-color-mode"), QStringLiteral("monochrome"));
    EXPECT_EQ(TRegIniFile(ProductKey()).ReadInteger(BasicInfo(), QStringLiteral("Color"), 0), 1);
}

// The choice is a queue's name: queues added or deleted while the dialog is open never send the
// job elsewhere, and a chosen queue that has gone is said by name with nothing printed.
TEST_F(PrintCupsTest, TheChosenQueuePrintsWhileOthersComeAndAGoneOneIsSaid)
{
    testsupport::MessageRecorder recorder{IDOK};
    const auto lastJobs = [] {
        return std::vector<int>{LastJob("Labels"), LastJob("Paused"), LastJob("Closed")};
    };
    std::vector<int> before = lastJobs();
    // A queue that sorts first comes while "Paused" is chosen: every later queue moves down one.
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        Choose(dlg, QStringLiteral("Paused"));
        ASSERT_TRUE(AdministerQueue("Aardvark", true)) << cupsLastErrorString();
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    doc->PrintDocument();
    EXPECT_GT(LastJob("Paused"), before[1]);
    EXPECT_EQ(LastJob("Labels"), before[0]);
    EXPECT_EQ(LastJob("Aardvark"), 0);
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_TRUE(recorder.texts[0].contains(QLatin1String("\"Paused\" is paused")))
        << recorder.texts[0].toStdString();
    // The paused queue is left as the other tests know it: without a job.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, "Paused", LastJob("Paused"), 1);
    ASSERT_TRUE(AdministerQueue("Aardvark", false));

    // The chosen queue is deleted before OK: nothing goes to any other queue.
    ASSERT_TRUE(AdministerQueue("Temp", true));
    recorder.texts.clear();
    before = lastJobs();
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        Choose(dlg, QStringLiteral("Temp"));
        ASSERT_TRUE(AdministerQueue("Temp", false));
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    doc->PrintDocument();
    EXPECT_EQ(lastJobs(), before);
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_EQ(recorder.texts[0],
              LoadLangStr(PrinterGoneString).replace(QLatin1String("%s"), QLatin1String("Temp")));
}

// Print Setup keeps its choice by name too.
TEST_F(PrintCupsTest, PrintSetupTakesTheQueueChosenWhileOthersCome)
{
    TFormPrinterSetupDialog setup;
    setup.OwnerWindow = frame;
    QTimer::singleShot(0, [&] {
        auto* running = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(running, nullptr);
        auto* name = running->findChild<QComboBox*>(QStringLiteral("printerNameCombo"));
        ASSERT_NE(name, nullptr);
        name->setCurrentIndex(name->findText(QStringLiteral("Paused")));
        ASSERT_TRUE(AdministerQueue("Aardvark", true)) << cupsLastErrorString();
        running->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(setup.Execute());
    EXPECT_EQ(Printer()->Device(), QStringLiteral("Paused"));
    ASSERT_TRUE(AdministerQueue("Aardvark", false));
}

// In every shipped language, Alt with a letter reaches one control of Print Setup and of the
// printer's Properties sheet, over a queue that lists every option the sheet shows.
TEST_F(PrintCupsTest, ThePrinterSheetsGiveEachControlAnAccessKeyOfItsOwn)
{
    for (const unsigned language : {0x10007u, 0x1000Cu, 0x1000Au}) {
        SCOPED_TRACE(language);
        testsupport::InterfaceLanguage shown(language);
        ASSERT_TRUE(shown.Loaded());
        int setupKeys = 0, sheetKeys = 0, boxes = 0;
        bool sheetShown = false;
        TFormPrinterSetupDialog setup;
        setup.OwnerWindow = frame;
        QTimer::singleShot(0, [&] {
            auto* running = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!running)
                return;
            if (auto* name = running->findChild<QComboBox*>(QStringLiteral("printerNameCombo")))
                name->setCurrentIndex(name->findText(QStringLiteral("Labels")));
            setupKeys = testsupport::ExpectDistinctAccessKeys(running);
            QTimer::singleShot(0, [&] {
                auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!sheet)
                    return;
                sheetShown = sheet->objectName() == QStringLiteral("PrinterProperties");
                boxes = int(sheet->findChildren<QComboBox*>().size());
                sheetKeys = testsupport::ExpectDistinctAccessKeys(sheet);
                sheet->reject();
            });
            if (auto* properties = running->findChild<QPushButton*>(QStringLiteral("propertiesButton")))
                properties->click();
            running->reject();
        });
        // Whatever went wrong, no window waits for an answer past this.
        QTimer deadline;
        QObject::connect(&deadline, &QTimer::timeout, [] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        });
        deadline.start(15000);
        EXPECT_FALSE(setup.Execute());
        EXPECT_TRUE(sheetShown);
        EXPECT_EQ(boxes, 5);
        // Name, Properties, the paper's size and source (OK and Cancel are Qt's own, without
        // one); on the sheet the five options, OK and Cancel.
        EXPECT_EQ(setupKeys, 4);
        EXPECT_EQ(sheetKeys, 7);
    }
}

// The scheduler ends while the job is on its way: the message says printing failed, and where.
TEST_F(PrintCupsTest, ASchedulerGoneMidJobNamesThePrinter)
{
    // A scheduler of this test's own goes: the suite's stays as the other tests know it. The UI
    // thread is told its address, and the worker, a new thread, reads it from the environment.
    QTemporaryDir ownFolder(QStringLiteral("/tmp/korvane-cups-XXXXXX"));
    QFile::setPermissions(ownFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
    Scheduler own;
    QString why;
    ASSERT_TRUE(own.Start(ownFolder.path(), &why)) << why.toStdString();
    struct UseScheduler {
        explicit UseScheduler(const QString& address)
        {
            qputenv("CUPS_SERVER", address.toLocal8Bit());
            cupsSetServer(address.toLocal8Bit().constData());
        }
        ~UseScheduler()
        {
            qputenv("CUPS_SERVER", cups->Address().toLocal8Bit());
            cupsSetServer(cups->Address().toLocal8Bit().constData());
        }
    } useOwn(own.Address());
    testsupport::MessageRecorder recorder{IDOK};
    bool killed = false;
    SetPrintJobStartHook([&](TPrintWorker&) { killed = own.Kill(); });
    WhenPrintDialogShown([&](TPagePrintDlg* dlg) {
        Choose(dlg, QStringLiteral("Labels"));
        static_cast<QPushButton*>(dlg->PD->DialogItem(PrintOkItem))->click();
    });
    doc->PrintDocument();
    SetPrintJobStartHook(nullptr);
    EXPECT_TRUE(killed);
    ASSERT_EQ(recorder.texts.size(), 1);
    const QString said = recorder.texts[0];
    // "Printing on "Labels" failed:", then the reason.
    const QString lead = LoadLangStr(PrintFailedOnString);
    const QString named = lead.left(lead.lastIndexOf(QLatin1String("%s")))
                              .replace(QLatin1String("%s"), QLatin1String("Labels"));
    EXPECT_TRUE(said.startsWith(named)) << said.toStdString();
    EXPECT_GT(said.size(), named.size() + 1) << said.toStdString();
}

} // namespace
