/*
 * Printing goes through the CUPS scheduler. Queue state comes from an IPP Get-Printer-Attributes
 * request, and a queue's options come from the destination's supported values, named by its PPD,
 * else by the scheduler, else by the keyword itself. One process-wide TPrinter keeps the chosen
 * printer, an optional PDF pseudo-printer and per-printer job options, and Target() copies them
 * into a TPrinterTarget. A TPrintDocument made from that target paints into a PDF in a private
 * temporary file between BeginDoc and EndDoc, then copies it to the PDF target or submits it
 * through SubmitPdfJob.
 */
#include "platform/printer.h"

#include "platform/file_utils.h"
#include "platform/safe_write.h"
#include "platform/message_box.h"

#include <QLocale>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <map>
#include <unistd.h>

namespace {

// PDF resolution: fine enough that sheet placement is exact to 0.1 mm.
constexpr int PdfResolution = 1200;

QPrinterInfo InfoOf(const QString& name)
{
    return QPrinterInfo::printerInfo(name);
}

// The scheduler's answer to Get-Printer-Attributes for queue, asking for names; nullptr when it
// gives none.
std::unique_ptr<ipp_t, void (*)(ipp_t*)> PrinterAttributes(const QString& queue,
                                                           const std::vector<const char*>& names)
{
    std::unique_ptr<ipp_t, void (*)(ipp_t*)> none(nullptr, ippDelete);
    if (queue.isEmpty())
        return none;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.toUtf8().constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(names.size()),
                  nullptr, names.data());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    // Statuses above IPP_STATUS_OK_CONFLICTING are errors; the answer is dropped and cupsLastError
    // is left for callers such as QueueState to read.
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        ippDelete(response);
        return none;
    }
    return {response, ippDelete};
}

// A media size keyword's name and size ("iso_a4_210x297mm": "A4 (210 x 297 mm)"), for a
// scheduler with no name of its own for it; a size's fraction ("8.5") takes the interface
// language's decimal separator.
QString MediaText(const QByteArray& keyword)
{
    const QList<QByteArray> parts = keyword.split('_');
    // Fewer than three parts cannot hold a size, so the keyword is shown as it is.
    if (parts.size() < 3)
        return QString::fromUtf8(keyword);
    // "na_letter_8.5x11in": the middle parts give "Letter" and the last gives "8.5x11in", which
    // becomes "8.5 x 11 in" (or "8,5 x 11 in" with a comma locale), so the result is "Letter (8.5
    // x 11 in)".
    QString name = QString::fromUtf8(parts.mid(1, parts.size() - 2).join(' '));
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    QString size = QString::fromUtf8(parts.last()).replace(QLatin1Char('.'), QLocale().decimalPoint());
    for (const char* unit : {"mm", "in"})
        if (size.endsWith(QLatin1String(unit)))
            size = size.chopped(2).replace(QLatin1Char('x'), QStringLiteral(" x ")) + QLatin1Char(' ') +
                   QLatin1String(unit);
    return name + QStringLiteral(" (") + size + QLatin1Char(')');
}

QByteArray ResolutionValue(ipp_attribute_t* attr, int i)
{
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int x = ippGetResolution(attr, i, &y, &units);
    const char* unit = units == IPP_RES_PER_CM ? "dpcm" : "dpi";
    // 300 by 300 dots per inch gives "300dpi", 600 by 300 gives "600x300dpi"; per-centimetre
    // values use "dpcm".
    return x == y ? QByteArray::number(x) + unit : QByteArray::number(x) + 'x' + QByteArray::number(y) + unit;
}

// The IPP keyword a PPD choice of option stands for, as the scheduler lists it ("" when it
// stands for none of the options read here).
QByteArray IppKeywordOf(const QByteArray& option, const QByteArray& choice)
{
    // Choices are compared in lower case; an unrecognised Duplex choice gives "" and is left out.
    const QByteArray c = choice.toLower();
    if (option == "Duplex") {
        if (c == "none" || c == "false" || c == "off" || c == "simplex")
            return "one-sided";
        if (c == "duplexnotumble" || c == "longedge" || c == "true")
            return "two-sided-long-edge";
        if (c == "duplextumble" || c == "shortedge")
            return "two-sided-short-edge";
        return QByteArray();
    }
    if (option == "ColorModel") {
        // A choice containing any of these words is monochrome and everything else is colour:
        // "KGray" gives "monochrome", "CMYK" gives "color".
        for (const char* grey : {"gray", "grey", "mono", "black"})
            if (c.contains(grey))
                return "monochrome";
        return "color";
    }
    if (option == "Resolution") {
        // "300dpi" and "300x300dpi" are one value.
        const QList<QByteArray> xy = c.chopped(c.endsWith("dpi") ? 3 : 0).split('x');
        if (xy.size() == 2 && xy[0] == xy[1])
            return xy[0] + "dpi";
        return c;
    }
    // InputSlot: the trays the scheduler names by place, the rest by their own name in lower case
    // with a dash between its words ("Tray1": "tray-1", "ManualFeed": "manual-feed").
    static const std::pair<const char*, const char*> named[] = {
        {"default", "auto"},    {"cassette", "main"},
        {"phototray", "photo"}, {"cdtray", "disc"},
        {"mp", "by-pass-tray"}, {"mptray", "by-pass-tray"},
        {"roll", "main-roll"},  {"largecapacity", "large-capacity"}};
    static const std::pair<const char*, const char*> placed[] = {
        {"auto", "auto"},    {"multipurpose", "by-pass-tray"},
        {"lower", "bottom"}, {"middle", "middle"},
        {"upper", "top"},    {"side", "side"}};
    // Exact names are tried first, then prefixes: "UpperTray" gives "top", "Automatic" gives
    // "auto".
    for (const auto& [name, keyword] : named)
        if (c == name)
            return keyword;
    for (const auto& [prefix, keyword] : placed)
        if (c.startsWith(prefix))
            return keyword;
    // Word starts are read from the original case: "Tray1" gives "tray-1", "Tray_2" gives "tray-2"
    // and "ManualFeed" gives "manual-feed"; a dash is never added right after another.
    QByteArray keyword;
    for (qsizetype i = 0; i < choice.size(); ++i) {
        const char ch = choice[i];
        const char before = i > 0 ? choice[i - 1] : '\0';
        const bool wordStarts = i > 0 && ((QChar::isUpper(uchar(ch)) && !QChar::isUpper(uchar(before))) ||
                                          (QChar::isDigit(uchar(ch)) && !QChar::isDigit(uchar(before))));
        if (ch == '_' || ch == ' ' || ch == '-') {
            if (!keyword.endsWith('-'))
                keyword += '-';
            continue;
        }
        if (wordStarts && !keyword.endsWith('-'))
            keyword += '-';
        keyword += char(QChar::toLower(uchar(ch)));
    }
    return keyword;
}

// The queue's own names of the values of its media source, colour mode, resolution and duplex
// options, from its PPD: IPP option name -> keyword -> text. Empty for a queue without one.
std::map<QByteArray, std::map<QByteArray, QString>> PpdValueTexts(const QByteArray& queue)
{
    std::map<QByteArray, std::map<QByteArray, QString>> texts;
    // The PPD interface is the one the scheduler offers for a queue's own choice names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    char path[1024] = "";
    time_t modified = 0;
    // Any status other than OK, as for a queue without a PPD, leaves the map empty.
    if (cupsGetPPD3(CUPS_HTTP_DEFAULT, queue.constData(), &modified, path, sizeof path) != HTTP_STATUS_OK)
        return texts;
    ppd_file_t* ppd = ppdOpenFile(path);
    // The file (or link) is a temporary one of ours.
    ::unlink(path);
    if (!ppd)
        return texts;
    static const std::pair<const char*, const char*> options[] = {{"InputSlot", CUPS_MEDIA_SOURCE},
                                                                  {"ColorModel", CUPS_PRINT_COLOR_MODE},
                                                                  {"Resolution", "printer-resolution"},
                                                                  {"Duplex", CUPS_SIDES}};
    for (const auto& [ppdName, ippName] : options) {
        const ppd_option_t* option = ppdFindOption(ppd, ppdName);
        for (int i = 0; option && i < option->num_choices; ++i) {
            const ppd_choice_t& choice = option->choices[i];
            // Choices with no keyword or no text are skipped; an option the PPD lacks leaves its
            // attribute out of the map.
            const QByteArray keyword = IppKeywordOf(ppdName, QByteArray(choice.choice));
            const QString text = QString::fromUtf8(choice.text).trimmed();
            // The first choice of a keyword names it.
            if (!keyword.isEmpty() && !text.isEmpty())
                texts[ippName].emplace(keyword, text);
        }
    }
    ppdClose(ppd);
#pragma GCC diagnostic pop
    return texts;
}

// A keyword the queue has no name for, readable: "tray-1": "Tray 1".
QString KeywordText(const QByteArray& keyword)
{
    QString text = QString::fromUtf8(keyword).replace(QLatin1Char('-'), QLatin1Char(' '));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

TQueueState QueueState(const QString& queue)
{
    TQueueState state;
    // An empty name is not asked about; the default state comes back.
    if (queue.isEmpty())
        return state;
    const auto reply = PrinterAttributes(queue, {"printer-state", "printer-is-accepting-jobs",
                                                 "printer-state-message", "printer-state-reasons"});
    if (!reply) {
        // Only a not-found answer sets Missing; other failures return the state without it.
        state.Missing = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
        return state;
    }
    ipp_attribute_t* s = ippFindAttribute(reply.get(), "printer-state", IPP_TAG_ENUM);
    if (!s)
        return state;
    state.Known = true;
    // Stopped sets Paused and processing sets Printing; an idle queue sets neither.
    state.Paused = ippGetInteger(s, 0) == IPP_PSTATE_STOPPED;
    state.Printing = ippGetInteger(s, 0) == IPP_PSTATE_PROCESSING;
    if (ipp_attribute_t* a = ippFindAttribute(reply.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        state.Accepting = ippGetBoolean(a, 0) != 0;
    if (ipp_attribute_t* m = ippFindAttribute(reply.get(), "printer-state-message", IPP_TAG_TEXT))
        state.Message = QString::fromUtf8(ippGetString(m, 0, nullptr)).trimmed();
    return state;
}

std::vector<TQueueOption> QueueOptions(const QString& queue)
{
    std::vector<TQueueOption> options;
    const QByteArray name = queue.toUtf8();
    // An empty queue name or an unknown destination gives no options.
    cups_dest_t* dest =
        queue.isEmpty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return options;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    // The PPD is read only when the destination's info is available, since no option is listed
    // otherwise.
    const auto ppdTexts = info ? PpdValueTexts(name) : decltype(PpdValueTexts(name))();
    if (info) {
        // The five options are listed in this order, each only when the queue has supported values
        // of keyword, name or resolution type.
        for (const char* option :
             {CUPS_MEDIA, CUPS_MEDIA_SOURCE, CUPS_PRINT_COLOR_MODE, "printer-resolution", CUPS_SIDES}) {
            ipp_attribute_t* supported = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, option);
            if (!supported || ippGetCount(supported) == 0)
                continue;
            // Resolutions go through ResolutionValue, so "600dpi" matches the PPD keyword that
            // IppKeywordOf made for the same choice.
            const bool resolution = ippGetValueTag(supported) == IPP_TAG_RESOLUTION;
            if (!resolution && ippGetValueTag(supported) != IPP_TAG_KEYWORD &&
                ippGetValueTag(supported) != IPP_TAG_NAME)
                continue;
            TQueueOption o;
            o.Name = option;
            const auto own = ppdTexts.find(o.Name);
            for (int i = 0; i < ippGetCount(supported); ++i) {
                const QByteArray value = resolution ? ResolutionValue(supported, i)
                                                    : QByteArray(ippGetString(supported, i, nullptr));
                // Empty and repeated values are skipped; Values and Texts grow together, so
                // Texts[i] names Values[i].
                if (value.isEmpty() || o.Values.contains(value))
                    continue;
                o.Values << value;
                const char* text = nullptr;
                cups_size_t size;
                // Media sizes are localized through their size record and other keywords through
                // cupsLocalizeDestValue; resolutions get no scheduler text.
                if (o.Name == CUPS_MEDIA) {
                    if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, value.constData(),
                                               CUPS_MEDIA_FLAGS_DEFAULT, &size))
                        text = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT,
                                                     &size);
                } else if (!resolution) {
                    text = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, option, value.constData());
                }
                // The queue's own name first, then the scheduler's, then the keyword made readable.
                const auto ownText = own == ppdTexts.end() ? nullptr : &own->second;
                // A scheduler text equal to the keyword counts as none. Fallbacks:
                // "iso_a4_210x297mm" goes through MediaText, "tray-1" becomes "Tray 1", and a
                // resolution is shown as its value.
                if (ownText && ownText->count(value))
                    o.Texts << ownText->at(value);
                else if (text && *text && value != text)
                    o.Texts << QString::fromUtf8(text);
                else
                    o.Texts << (o.Name == CUPS_MEDIA ? MediaText(value)
                                : resolution         ? QString::fromUtf8(value)
                                                     : KeywordText(value));
            }
            // The default is formatted like the values so it can be compared with one of them;
            // when the queue gives none, Default is left as it was.
            if (ipp_attribute_t* d = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, option))
                o.Default = ippGetValueTag(d) == IPP_TAG_RESOLUTION ? ResolutionValue(d, 0)
                                                                    : QByteArray(ippGetString(d, 0, nullptr));
            if (!o.Values.isEmpty())
                options.push_back(std::move(o));
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return options;
}

TPrinter* Printer()
{
    static TPrinter printer;
    return &printer;
}

QString TPrinter::PdfPrinterName()
{
    return QStringLiteral("PDF");
}

QStringList TPrinter::systemPrinters() const
{
    return QPrinterInfo::availablePrinterNames();
}

QStringList TPrinter::Printers() const
{
    QStringList names = systemPrinters();
    // The PDF printer is listed, last, only while a PDF file is set.
    if (!m_pdfFile.isEmpty())
        names << PdfPrinterName();
    return names;
}

int TPrinter::PrinterIndex() const
{
    return indexIn(Printers());
}

int TPrinter::indexIn(const QStringList& names) const
{
    if (names.isEmpty())
        return -1;
    // Names ["A", "B", "PDF"] with "PDF" chosen give 2; a chosen name no longer listed gives the
    // default printer's index, and with no default either, 0. An empty list gives -1.
    int i = m_chosen.isEmpty() ? -1 : int(names.indexOf(m_chosen));
    if (i < 0)
        i = int(names.indexOf(QPrinterInfo::defaultPrinterName()));
    return i < 0 ? 0 : i;
}

void TPrinter::SetPrinterIndex(int index)
{
    const QStringList names = Printers();
    // The choice is kept by name, so a list that changes later does not move it; an index out of
    // range is ignored.
    if (index >= 0 && index < names.size())
        m_chosen = names[index];
}

void TPrinter::SetPrinter(const QString& name)
{
    m_chosen = name;
}

void TPrinter::SetPdfFile(const QString& path)
{
    m_pdfFile = path;
}

bool TPrinter::IsPdfPrinter(const QString& printer) const
{
    // "PDF" means the PDF printer only while a file is set; otherwise it is an ordinary queue
    // name.
    return !m_pdfFile.isEmpty() && printer == PdfPrinterName();
}

TQueueState TPrinter::State(const QString& printer) const
{
    // The PDF printer is always known and otherwise in the default state.
    if (IsPdfPrinter(printer)) {
        TQueueState ready;
        ready.Known = true;
        return ready;
    }
    return QueueState(printer);
}

QString TPrinter::Location(const QString& printer) const
{
    if (IsPdfPrinter(printer))
        return m_pdfFile;
    return printer.isEmpty() ? QString() : InfoOf(printer).location();
}

QString TPrinter::Comment(const QString& printer) const
{
    return printer.isEmpty() || IsPdfPrinter(printer) ? QString() : InfoOf(printer).description();
}

QString TPrinter::MakeAndModel(const QString& printer) const
{
    if (IsPdfPrinter(printer))
        return QStringLiteral("Portable Document Format");
    return printer.isEmpty() ? QString() : InfoOf(printer).makeAndModel();
}

QString TPrinter::Device() const
{
    // A chosen name is used as it is; otherwise the same fallback as PrinterIndex picks one, and
    // no printers at all give "".
    if (!m_chosen.isEmpty())
        return m_chosen;
    const QStringList names = Printers();
    const int i = indexIn(names);
    return i < 0 ? QString() : names[i];
}

QString TPrinter::Port() const
{
    const QString device = Device();
    const QString location = Location(device);
    // The PDF printer's port is its file path; a queue without a location uses its own name.
    return location.isEmpty() ? device : location;
}

TJobOptions TPrinter::JobOptions(const QString& printer) const
{
    // A short list of (name, options) pairs searched by exact name; an unknown printer gets empty
    // options.
    for (const auto& [name, options] : m_options)
        if (name == printer)
            return options;
    return {};
}

void TPrinter::SetJobOptions(const QString& printer, const TJobOptions& options)
{
    // One entry per printer name: a known name's options are replaced and a new name is appended.
    for (auto& [name, chosen] : m_options)
        if (name == printer) {
            chosen = options;
            return;
        }
    m_options.emplace_back(printer, options);
}

TPrinterTarget TPrinter::Target() const
{
    TPrinterTarget t;
    t.Device = Device();
    if (!t.Device.isEmpty()) {
        t.Port = Port();
        // A PDF target takes the file and no queue options; a queue takes its own job options.
        if (IsPdfPrinter(t.Device))
            t.PdfFile = m_pdfFile;
        else
            t.Options = JobOptions(t.Device);
    }
    t.Copies = m_copies;
    t.Collate = m_collate;
    return t;
}

// ---- print document ----

TPrintDocument::TPrintDocument(const TPrinterTarget& target) : m_target(target) {}

TPrintDocument::~TPrintDocument()
{
    // An unfinished job is abandoned: the temporary PDF goes and nothing is submitted.
    if (m_printing)
        Abort();
}

void TPrintDocument::BeginDoc(int widthTenths, int heightTenths)
{
    if (m_printing)
        throw EKorvaneError("Printing in progress");
    if (m_target.Device.isEmpty())
        throw EKorvaneError("There is no default printer currently selected");
    // Sizes are in tenths of a millimetre, at least 1: 2100 by 2970 gives an A4 page of 210 by 297
    // mm.
    m_width = std::max(widthTenths, 1);
    m_height = std::max(heightTenths, 1);
    // Pages go to the file as they are made, so a job of many copies needs no more memory
    // than one of a single copy.
    const QString folder = TempDir();
    // With no folder from TempDir nothing is created and the job fails at once.
    if (folder.isEmpty())
        throw EKorvaneError("No private temporary folder for the print job");
    // QTemporaryFile fills in the XXXXXX and removes the file when m_file is destroyed.
    m_file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("print-XXXXXX.pdf"));
    if (!m_file->open()) {
        const QString why = m_file->errorString();
        m_file.reset();
        throw EKorvaneError(why);
    }
    // Cleared for each new job; only EndDoc of a queue job sets it.
    m_held = false;
    m_writer = std::make_unique<QPdfWriter>(m_file.get());
    m_writer->setTitle(Title);
    m_writer->setCreator(QStringLiteral("Korvane"));
    m_writer->setResolution(PdfResolution);
    // An exact-match custom size with no margins keeps the page at the size asked for, instead of
    // a standard size near it.
    m_writer->setPageLayout(QPageLayout(
        QPageSize(QSizeF(m_width / 10.0, m_height / 10.0), QPageSize::Millimeter, QString(),
                  QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_painter = std::make_unique<QPainter>();
    // A failed begin unwinds painter, writer and file before the error is raised, leaving the
    // document not printing.
    if (!m_painter->begin(m_writer.get())) {
        m_painter.reset();
        m_writer.reset();
        m_file.reset();
        throw EKorvaneError("Printer is not currently printing");
    }
    // Painting is in tenths of a millimetre whatever the writer's 1200 dpi: (100, 100) lies 10 mm
    // from the top and left edges.
    m_painter->setWindow(0, 0, m_width, m_height);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Labels carry text and fine lines: pages go into the PDF without lossy compression.
    m_painter->setRenderHint(QPainter::LosslessImageRendering, true);
    m_pages = 1;
    m_printing = true;
}

void TPrintDocument::NewPage()
{
    if (!m_printing)
        throw EKorvaneError("Printer is not currently printing");
    m_writer->newPage();
    // Set again so the new page keeps the same tenths-of-a-millimetre coordinates.
    m_painter->setWindow(0, 0, m_width, m_height);
    ++m_pages;
}

void TPrintDocument::EndDoc()
{
    if (!m_printing)
        throw EKorvaneError("Printer is not currently printing");
    // The painter ends and the writer goes before the flush, completing the PDF in the file.
    // m_printing is cleared before anything below can throw, so a failure leaves nothing for the
    // destructor to abort.
    m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_printing = false;
    // The file goes when the document ends, whatever becomes of it.
    const std::unique_ptr<QTemporaryFile> file = std::move(m_file);
    if (!file->flush())
        throw EKorvaneError(file->errorString());
    QString error;
    // A PDF target is copied whole to its path; the temporary file goes when this returns, copied
    // or not.
    if (!m_target.PdfFile.isEmpty()) {
        if (!CopyFileAtomic(file->fileName(), m_target.PdfFile, &error))
            throw EKorvaneError(error);
        return;
    }
    // The job prints its copies as pages of its own; the queue gets one copy.
    if (!SubmitPdfJob(m_target.Device, Title, file->fileName(), 1, m_target.Collate, m_target.Options,
                      &error))
        throw EKorvaneError(error);
    // Read straight after submission, so m_held is true when the job went to a paused queue; a PDF
    // target returns earlier and leaves it false.
    m_held = QueueState(m_target.Device).Paused;
}

void TPrintDocument::Abort()
{
    // Each part is reset only if present, so Abort after EndDoc or after a failed BeginDoc only
    // clears m_printing.
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
    m_writer.reset();
    m_file.reset();
    m_printing = false;
}

bool SubmitPdfJob(const QString& queue, const QString& title, const QString& pdfFile, int copies,
                  bool collate, const TJobOptions& jobOptions, QString* error)
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        return false;
    };
    QFile pdf(pdfFile);
    if (!pdf.open(QIODevice::ReadOnly))
        return fail(pdf.errorString());
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("copies", QByteArray::number(std::max(copies, 1)).constData(), count, &options);
    count = cupsAddOption("collate", collate ? "true" : "false", count, &options);
    // Job options are added after copies and collate, and cupsAddOption replaces an option already
    // present, so a "copies" job option would win.
    for (const auto& [option, value] : jobOptions)
        count = cupsAddOption(option.constData(), value.constData(), count, &options);
    // The options are needed only to create the job and are freed at once; a job number of 0 or
    // below is a failure.
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), count, options);
    cupsFreeOptions(count, options);
    if (job <= 0)
        return fail(QString::fromUtf8(cupsLastErrorString()));
    // The PDF is the job's one and last document; if it cannot start, the created job is cancelled
    // so no empty job stays queued.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(),
                          CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return fail(QString::fromUtf8(cupsLastErrorString()));
    }
    QByteArray chunk(65536, Qt::Uninitialized);
    for (;;) {
        const qint64 got = pdf.read(chunk.data(), chunk.size());
        if (got == 0)
            break;
        if (got < 0 ||
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(), size_t(got)) != HTTP_STATUS_CONTINUE) {
            const QString why = got < 0 ? pdf.errorString() : QString::fromUtf8(cupsLastErrorString());
            // The document request is closed before the job is cancelled, and the read or write
            // error kept from before is reported.
            cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
            return fail(why);
        }
    }
    // A failure only at finishing is reported, but the job is not cancelled.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK)
        return fail(QString::fromUtf8(cupsLastErrorString()));
    return true;
}
