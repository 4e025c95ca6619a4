#pragma once
// Printers for the tests that need no print system: libcups pointed at a port where nothing
// listens, and the PDF printer alone.
#include "platform/printer.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>

#include <cups/cups.h>

namespace testsupport {

// While it lives, libcups on this thread asks a loopback port where nothing listens: no queue is
// listed and none answers, as when the scheduler has gone.
class NoScheduler {
public:
    NoScheduler()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QByteArray address = "127.0.0.1:" + QByteArray::number(probe.serverPort());
        probe.close();
        cupsSetServer(address.constData());
    }
    ~NoScheduler() { cupsSetServer(nullptr); }
    NoScheduler(const NoScheduler&) = delete;
    NoScheduler& operator=(const NoScheduler&) = delete;
};

// The PDF printer, writing into a fresh folder, is the only printer listed while it lives.
class PdfPrinterOnly {
public:
    explicit PdfPrinterOnly(const QString& folder = QStringLiteral("pdf-printer-only"))
    {
        Printer()->SetPdfFile(freshDir(folder) + QStringLiteral("/out.pdf"));
    }
    ~PdfPrinterOnly() { Printer()->SetPdfFile(QString()); }
    PdfPrinterOnly(const PdfPrinterOnly&) = delete;
    PdfPrinterOnly& operator=(const PdfPrinterOnly&) = delete;

private:
    NoScheduler m_noQueues;
};

} // namespace testsupport
