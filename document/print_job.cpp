// Printing and previewing a document: the page is rendered once on the UI thread, a worker
// places it on the chosen label positions and sends the sheets to the printer.
#include "document/print_job_testing.h"

#include "document/child_frame.h"
#include "document/main_window_link.h"
#include "document/page_renderer.h"
#include "document/print_worker.h"
#include "document/rounding.h"
#include "interface/interface_language.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/window_message.h"

#include <QPainter>
#include <QPicture>
#include <mutex>

namespace {

// Guards g_startHook, which SetPrintJobStartHook may replace on one thread while
// RunPrintJobStartHook reads it on the worker thread.
std::mutex g_hookLock;
// Called with the worker at the start of each print job, before the document is begun; an empty
// function means no hook.
std::function<void(TPrintWorker&)> g_startHook;

// Pixels of the composed sheet per inch before the size limit.
constexpr int SheetDpi = 200;
constexpr int PreviewDpi = 180;
constexpr int JobNameLength = 255;

} // namespace

// Maps the print dialog's resolution index to dots per inch: 0 gives 360, 2 gives 160, and 1 or
// any other value gives 260.
int PrintResolutionDpi(int resolutionIndex)
{
    switch (resolutionIndex) {
    case 0: return 360;
    case 2: return 160;
    default: return 260;
    }
}

// The sheet at SheetDpi, possibly shrunk by LimitPageSize, and never below 1 x 1 pixel, so even a
// zero-sized paper yields a bitmap.
TSize SheetBitmapSize(const PaperType& paper)
{
    int w = PrintPixels(paper.PaperWidth, SheetDpi);
    int h = PrintPixels(paper.PaperLength, SheetDpi);
    LimitPageSize(w, h);
    return {std::max(w, 1), std::max(h, 1)};
}

// Composes the band of sheet rows starting at top, rows high (negative rows means down to the
// sheet's bottom): white, then each position's page ANDed in, its core masked and its outline
// drawn.
std::unique_ptr<TBitmap> ComposeSheet(const PaperType& paper, const std::vector<TSheetPosition>& positions,
                                      bool maskCore, bool outLine, int top, int rows)
{
    const TSize size = SheetBitmapSize(paper);
    // Keeps the band inside the sheet: with a 2000-row sheet, top 1800 and rows 500 become a
    // 200-row band.
    top = std::clamp(top, 0, size.cy);
    rows = rows < 0 ? size.cy - top : std::clamp(rows, 0, size.cy - top);
    // 32 bits a pixel: the drawing surface itself, with no second copy to draw on.
    auto sheet = std::make_unique<TBitmap>(size.cx, std::max(rows, 1), pf32bit);
    TCanvas* canvas = sheet->Canvas();
    canvas->Brush.Color = clWhite;
    canvas->Brush.Style = bsSolid;
    // White first, so the cmSrcAnd copy below leaves the page's own pixels and white between
    // labels.
    canvas->FillRect(TRect(0, 0, size.cx, std::max(rows, 1)));
    // Without a paper width no scale can be derived, so a blank band comes back.
    if (paper.PaperWidth <= 0)
        return sheet;
    // Sheet pixels per tenth of a millimetre; the same factor serves both axes.
    const float s = float(size.cx) / float(paper.PaperWidth);
    const float sw = float(paper.ShapeWidth) * s, sh = float(paper.ShapeHeight) * s;
    const float cs = float(paper.CoreWidth) * s;
    for (const TSheetPosition& p : positions) {
        const float x = float(p.X) * s, y = float(p.Y) * s;
        const int left = RoundValue(x), labelTop = RoundValue(y);
        // Sheet rows, then moved into the band; a label outside the band draws nothing.
        const TRect label(left, labelTop, RoundValue(x + sw), RoundValue(float(labelTop) + sh));
        // One row of slack on either side; a label reaching only partly into the band is still
        // drawn, cut by the bitmap's edge.
        if (label.Bottom + 1 < top || label.Top > top + rows + 1)
            continue;
        auto band = [top](TRect r) {
            r.Top -= top;
            r.Bottom -= top;
            return r;
        };
        if (p.Page && !p.Page->Empty()) {
            // AND copy: white parts of the page leave what is below; the mode is restored so the
            // core and outline draw normally.
            canvas->CopyMode = cmSrcAnd;
            canvas->StretchDraw(band(label), p.Page);
            canvas->CopyMode = cmSrcCopy;
        }
        // The core is centred on the label: a label 100 wide with a core of 20 gets the core from
        // 40 to 60.
        const TRect core(left + RoundValue((sw - cs) * 0.5), labelTop + RoundValue((sh - cs) * 0.5),
                         left + RoundValue((sw + cs) * 0.5), labelTop + RoundValue((sh + cs) * 0.5));
        // A white, penless circle over the centre hole; pen and brush are put back afterwards.
        if (maskCore && paper.CoreWidth > 0) {
            const TPen pen = canvas->Pen;
            const TBrush brush = canvas->Brush;
            canvas->Pen.Style = psClear;
            canvas->Brush.Style = bsSolid;
            canvas->Brush.Color = clWhite;
            canvas->Ellipse(band(core));
            canvas->Pen = pen;
            canvas->Brush = brush;
        }
        // Drawn in the position's colour with a clear brush; circle labels also outline the core,
        // and a ShapeStyle other than circle or rectangle draws no outline.
        if (outLine) {
            const TPen pen = canvas->Pen;
            const TBrush brush = canvas->Brush;
            canvas->Pen.Style = psSolid;
            canvas->Pen.Color = p.OutlineColor;
            canvas->Brush.Style = bsClear;
            const TRect outline(left, labelTop, RoundValue(x + sw), RoundValue(y + sh));
            if (paper.ShapeStyle == ShapeCircle) {
                canvas->Ellipse(band(outline));
                canvas->Ellipse(band(core));
            } else if (paper.ShapeStyle == ShapeRectangle) {
                canvas->Rectangle(band(outline));
            }
            canvas->Pen = pen;
            canvas->Brush = brush;
        }
    }
    return sheet;
}

// Full-page mode: the rendered page stretched over the whole sheet, in tenths of a millimetre.
void DrawOnSheet(TPrintDocument& document, const PaperType& paper, const TBitmap& bitmap)
{
    // The print document's origin is the sheet's corner, so no printer offset applies.
    document.Canvas()->drawImage(QRect(0, 0, paper.PaperWidth, paper.PaperLength), bitmap.image());
}

// Splits the sheet's rows into bands of at most SheetBandRows, cut only at rows no label touches
// (with two rows of margin); where none lies in reach, the band grows to the first free row. The
// bands cover every row once, in order.
std::vector<std::pair<int, int>> SheetBands(const PaperType& paper, const std::vector<TSheetPosition>& positions)
{
    const TSize size = SheetBitmapSize(paper);
    // Rows any label touches, with a row of margin, may not be cut.
    std::vector<bool> busy(size_t(size.cy) + 1, false);
    if (paper.PaperWidth > 0) {
        const float s = float(size.cx) / float(paper.PaperWidth);
        for (const TSheetPosition& p : positions) {
            const int top = RoundValue(float(p.Y) * s) - 2;
            const int bottom = RoundValue(float(p.Y) * s + float(paper.ShapeHeight) * s) + 2;
            // Row 0 is never marked, so a cut there is never blocked.
            for (int r = std::max(top, 1); r <= std::min(bottom, size.cy - 1); ++r)
                busy[size_t(r)] = true;
        }
    }
    std::vector<std::pair<int, int>> bands;
    int start = 0;
    while (start < size.cy) {
        int cut = std::min(start + SheetBandRows, size.cy);
        // The latest free row within reach, else the first one beyond it.
        while (cut > start && cut < size.cy && busy[size_t(cut)])
            --cut;
        // Every row from start to the limit is busy: search forward instead, past the limit.
        if (cut == start) {
            cut = std::min(start + SheetBandRows, size.cy);
            while (cut < size.cy && busy[size_t(cut)])
                ++cut;
        }
        bands.emplace_back(start, cut - start);
        start = cut;
    }
    return bands;
}

// One band is composed and drawn at a time, so only one band bitmap exists at once; false when a
// stop was requested between bands, which ends the copy loop.
bool PrintComposedSheet(TPrintDocument& document, const PaperType& paper,
                        const std::vector<TSheetPosition>& positions, bool maskCore, bool outLine,
                        const TPrintWorker& worker)
{
    const TSize size = SheetBitmapSize(paper);
    QPainter* painter = document.Canvas();
    for (const auto& [top, rows] : SheetBands(paper, positions)) {
        if (worker.StopRequested())
            return false;
        const std::unique_ptr<TBitmap> band = ComposeSheet(paper, positions, maskCore, outLine, top, rows);
        // Bands meet on the same coordinate, computed the same way for both, in rows no label
        // touches, so no seam can show.
        const double y0 = double(top) * paper.PaperLength / size.cy;
        const double y1 = double(top + rows) * paper.PaperLength / size.cy;
        painter->drawImage(QRectF(0, y0, paper.PaperWidth, y1 - y0), band->image());
    }
    return true;
}

void SetPrintJobStartHook(std::function<void(TPrintWorker&)> hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_startHook = std::move(hook);
}

// The hook is copied under the lock and called outside it, so a hook may set a new hook without
// deadlocking.
void RunPrintJobStartHook(TPrintWorker& worker)
{
    std::function<void(TPrintWorker&)> hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = g_startHook;
    }
    if (hook)
        hook(worker);
}

namespace {

// text with each "%s" in turn replaced by the next of parts; what goes in is not searched again.
QString FillInTurn(QString text, std::initializer_list<QString> parts)
{
    qsizetype from = 0;
    for (const QString& part : parts) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, part);
        // Moves past the inserted part: with "%s and %s" and parts "a%s", "b" the result is "a%s
        // and b".
        from = at + part.size();
    }
    return text;
}

} // namespace

QString PrintProgressText(const QString& documentName)
{
    // Fills the printing text with the document name, then the printer's device, then its port.
    return FillInTurn(LoadLangStr(PrintingOnString), {documentName, Printer()->Device(), Printer()->Port()});
}

// Runs on the worker: begins the document, draws each copy on its own page until drawSheet fails
// or a stop is requested, and returns the page count, 0 when stopped or failed.
int PrintSheetCopies(TPrintJobBlock& job, const std::function<bool(TPrintDocument&)>& drawSheet,
                     TPrintWorker& worker, QObject* dialog)
{
    TPrintDocument document(job.Target);
    document.Title = job.Title;
    int pages = 0;
    try {
        RunPrintJobStartHook(worker);
        if (!worker.StopRequested()) {
            document.BeginDoc(job.Paper.PaperWidth, job.Paper.PaperLength);
            for (int copy = 0; copy < job.Copies && !worker.StopRequested(); ++copy) {
                if (copy > 0)
                    document.NewPage();
                if (!drawSheet(document))
                    break;
            }
            if (worker.StopRequested()) {
                // A stopped job is aborted instead of ended; pages stays 0.
                document.Abort();
            } else {
                pages = document.PageCount();
                document.EndDoc();
                job.Held = document.Held();
            }
        }
    } catch (const std::exception& e) {
        document.Abort();
        pages = 0;
        // The error is kept in the job for ReportPrintOutcome on the UI thread.
        job.Error = QString::fromUtf8(e.what());
    }
    // Posted on every path, stop and exception included, so the progress dialog always hears that
    // the job ended.
    if (dialog)
        PostMessage(dialog, WM_PRINTDONE, 0, 0);
    return pages;
}

// Positions come from the selected shapes of the job's own paper copy, each with the page and a
// black outline colour. A PageMode other than label or full leaves each sheet empty. The page
// count goes into PagesPrinted; the return value is always 0.
int PrintThreadProc(PrintJobParams& job, TPrintWorker& worker, QObject* dialog)
{
    std::vector<TSheetPosition> positions;
    for (const PaperShape& shape : job.Paper.Shapes)
        if (shape.Selected)
            positions.push_back({shape.X, shape.Y, job.Page.get(), clBlack});
    job.PagesPrinted = PrintSheetCopies(
        job,
        [&](TPrintDocument& document) {
            if (job.PageMode == PageModeLabel)
                return PrintComposedSheet(document, job.Paper, positions, false, false, worker);
            if (job.PageMode == PageModeFull)
                DrawOnSheet(document, job.Paper, *job.Page);
            return true;
        },
        worker, dialog);
    return 0;
}

void RunPrintWorker(QWidget* owner, const QString& text, TPrintWorker& worker,
                    std::function<void(TPrintWorker&, QObject* dialog)> proc)
{
    MainWindowLink()->RunPrintProgress(owner, text, worker, [&worker, &proc](QObject* dialog) {
        // proc is copied into the worker's function, so it outlives this callback.
        const bool started = worker.Start([proc, dialog](TPrintWorker& w) { proc(w, dialog); });
        // A job that never ran still ends the dialog.
        if (!started && dialog)
            PostMessage(dialog, WM_PRINTDONE, 0, 0);
    });
    // Waits for the worker after the dialog returns, so the job's results are final for the
    // caller.
    worker.Join();
}

// An error is reported in preference to a held job.
void ReportPrintOutcome(const TPrintJobBlock& job)
{
    // Whatever stopped the job, the user learns on which printer nothing came out.
    if (!job.Error.isEmpty())
        Application->ShowException(
            EKorvaneError(FillInTurn(LoadLangStr(PrintFailedOnString), {job.Target.Device, job.Error})));
    else if (job.Held)
        MessageDlg(LoadLangStr(PrinterPausedJobWaitsString).replace(QLatin1String("%s"), job.Target.Device),
                   mtInformation, mbOK);
}

bool PrinterTakesJobs(const TPrinterTarget& target)
{
    // A PDF file target needs no printer queue.
    if (!target.PdfFile.isEmpty())
        return true;
    const TQueueState state = QueueState(target.Device);
    if (state.Missing) {
        MessageDlg(LoadLangStr(PrinterGoneString).replace(QLatin1String("%s"), target.Device), mtError, mbOK);
        return false;
    }
    // An unknown queue state is given the benefit of the doubt.
    if (!state.Known || state.Accepting)
        return true;
    QString text = LoadLangStr(PrinterRefusesJobsString).replace(QLatin1String("%s"), target.Device);
    if (!state.Message.isEmpty())
        text += QStringLiteral("\n") + state.Message;
    MessageDlg(text, mtError, mbOK);
    return false;
}

// ---- the document window's print commands ----

void TChildFrame::PrintDocument()
{
    // With no objects, the user is asked; anything but IDNO stops here.
    if (ObjectCount() == 0 &&
        Application->MessageBox(LoadLangStr(NothingToPrintString), Caption(), MB_YESNO) != IDNO)
        return;
    if (Printer()->Printers().isEmpty()) {
        MessageDlg(LoadLangStr(NoPrinterString), mtInformation, mbOK);
        return;
    }
    // The positions to print live in the catalogue record of the document's paper.
    if (!FindPaperType(Paper->ID)) {
        MessageDlg(LoadLangStr(UnknownPaperString), mtInformation, mbOK);
        return;
    }
    TPrintOptions options;
    options.Copies = Printer()->Copies();
    if (MainWindowLink()->RunPagePrintDialog(this, options))
        RunPrintJob(options);
}

void TChildFrame::RunPrintJob(const TPrintOptions& options)
{
    // Looked up again, since RunPrintJob can be called on its own and needs the record itself.
    const PaperType* record = FindPaperType(Paper->ID);
    if (!record) {
        MessageDlg(LoadLangStr(UnknownPaperString), mtInformation, mbOK);
        return;
    }
    // Shared so the worker's function keeps the job alive by its own copy of the pointer.
    auto job = std::make_shared<PrintJobParams>();
    job->PaperID = Paper->ID;
    job->PageMode = PageMode;
    job->Copies = options.Copies;
    job->DocumentName = Caption().left(JobNameLength);
    // The job works on its own copy of the paper, never on the catalogue record; CopyPaperType has
    // already shown any error.
    if (!CopyPaperType(record, &job->Paper))
        return;
    job->Target = Printer()->Target();
    job->Title = LoadLangStr(ProgramNameString) + QStringLiteral(" - ") + job->DocumentName;
    if (!PrinterTakesJobs(job->Target))
        return;

    // Full-page mode renders at SheetDpi; label mode at the resolution chosen in the dialog.
    const int dpi = PageMode == PageModeFull ? SheetDpi : PrintResolutionDpi(options.ResolutionIndex);
    const TSize size = PagePixelSize(*Paper, PageMode, dpi);
    auto page = std::make_shared<TBitmap>();
    // The page is rendered here on the UI thread before the worker starts; the worker only places
    // it.
    RenderPage(page.get(), size.cx, size.cy, options.OutLine, options.StyleIndex != 0, options.MaskCore);
    job->Page = page;

    // Created on the first print and reused for later ones.
    if (!PrintThread)
        PrintThread = std::make_unique<TPrintWorker>();
    RunPrintWorker(this, PrintProgressText(job->DocumentName), *PrintThread,
                   [job](TPrintWorker& w, QObject* dialog) { PrintThreadProc(*job, w, dialog); });
    ReportPrintOutcome(*job);
}

// Records the preview in tenths of a millimetre, the page rendered at PreviewDpi with outlines.
std::unique_ptr<QPicture> TChildFrame::PreviewPicture()
{
    auto picture = std::make_unique<QPicture>();
    QPainter painter(picture.get());
    const int dpi = PreviewDpi;
    const TSize size = PagePixelSize(*Paper, PageMode, dpi);
    TBitmap page;
    RenderPage(&page, size.cx, size.cy, true, false, false);
    // AND drawing, as on the printed sheet: white parts of the page leave what lies below.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    if (PageMode == PageModeLabel) {
        // Every position is shown, selected or not.
        for (const PaperShape& shape : Paper->Shapes)
            painter.drawImage(QRect(shape.X, shape.Y, Paper->ShapeWidth, Paper->ShapeHeight), page.image());
    } else if (PageMode == PageModeFull) {
        painter.drawImage(QRect(0, 0, Paper->PaperWidth, Paper->PaperLength), page.image());
    }
    painter.end();
    picture->setBoundingRect(QRect(0, 0, Paper->PaperWidth, Paper->PaperLength));
    return picture;
}

int TChildFrame::ShowPrintPreview()
{
    const std::unique_ptr<QPicture> picture = PreviewPicture();
    // The sheet's size passed rounded to whole millimetres.
    return MainWindowLink()->RunPrintPreview(this, *picture, RoundValue(Paper->PaperWidth * 0.1),
                                             RoundValue(Paper->PaperLength * 0.1));
}

void TChildFrame::PrintPreview()
{
    // A result of 1 goes through PrintDocument, with its checks and print dialog.
    if (ShowPrintPreview() == 1)
        PrintDocument();
}
