/*
 * Routes the printing link's three requests to the dialogs that serve them: the page print dialog
 * in the owner's own page mode, a modal preview of one recorded page, and a progress dialog shown
 * while a print worker runs.
 */
#include "app/print_link.h"

#include "app/print_dlg.h"
#include "app/print_preview_frame.h"
#include "app/print_progress_dlg.h"
#include "document/child_frame.h"
#include "document/print_job.h"
#include "document/print_worker.h"
#include "interface/interface_language.h"

#include <QLabel>

bool TPrintingLink::RunPagePrintDialog(TChildFrame* owner, TPrintOptions& options)
{
    return RunPagePrintDlg(owner, owner->PageMode, options);
}

int TPrintingLink::RunPrintPreview(TChildFrame* owner, const QPicture& page, int mmWidth, int mmHeight)
{
    TPrintPreviewFrame preview(owner);
    preview.CallerForm = owner;
    // The preview takes the main window's placement, or the owner's top-level window's when there
    // is no main window.
    preview.TakeMainWindowPlacement(MainWindow() ? MainWindow() : owner->window());
    preview.SetPage(page, mmWidth, mmHeight);
    return preview.Execute();
}

void TPrintingLink::RunPrintProgress(QWidget* owner, const QString& text, TPrintWorker& worker,
                                     const std::function<void(QObject* dialog)>& start)
{
    RunPrintProgressDialog(owner, text, worker, start);
}

void RunPrintProgressDialog(QWidget* owner, const QString& text, TPrintWorker& worker,
                            const std::function<void(QObject* dialog)>& start)
{
    TPrintProgressDlg dialog(owner);
    dialog.Info->setText(LoadLangStr(PreparingPrintJobString));
    dialog.Info->setText(text);
    // start receives the dialog before it runs modally; once the dialog closes, Join waits for the
    // worker to finish.
    start(&dialog);
    dialog.ThreadHandle = &worker;
    dialog.exec();
    worker.Join();
}
