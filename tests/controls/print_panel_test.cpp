// The hosted print dialog's own items (print to file, Help, the warning when no printer is
// installed) and the printer's Properties sheet when it has nothing to list.
#include "controls/control_strings.h"
#include "controls/print_panel.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "support/hosted_dialog_test_support.h"
#include "support/print_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

namespace {

using testsupport::ClickDialogItem;
using testsupport::NoScheduler;
using testsupport::PdfPrinterOnly;
using testsupport::WhileHostedDialogRuns;

// Each row gives the options and starting PrintToFile, then whether the box is shown and enabled,
// whether Help is shown, whether the test clicks the box, and the PrintToFile expected after OK.
// For example, poPrintToFile with PrintToFile false shows an enabled box; one click gives true.
TEST(HostedPrintDialog, PrintToFileAndHelpFollowTheOptions)
{
    PdfPrinterOnly pdf;
    const struct {
        unsigned options;
        bool printToFile;
        bool boxShown, boxEnabled, helpShown;
        bool click;
        bool after;
    } cases[] = {
        {poPageNums, false, false, true, false, false, false},
        {poPrintToFile, false, true, true, false, true, true},
        {poPrintToFile | poDisablePrintToFile, true, true, false, false, false, true},
        {poPrintToFile | poHelp, true, true, true, true, true, false},
        {poHelp, true, false, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // A fresh dialog per row, so no option or handler carries over from the row before.
        TFormPrintCommDialog d;
        d.Options = c.options;
        d.PrintToFile = c.printToFile;
        int helped = 0;
        d.OnHelp = [&](QObject*) { ++helped; };
        WhileHostedDialogRuns(&d, [&] {
            // Both items exist whatever the options; the options only hide or disable them.
            auto* box = qobject_cast<QCheckBox*>(d.DialogItem(PrintToFileItem));
            auto* help = qobject_cast<QPushButton*>(d.DialogItem(PrintHelpItem));
            ASSERT_NE(box, nullptr);
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(box->isVisible(), c.boxShown);
            EXPECT_EQ(box->isEnabled(), c.boxEnabled);
            EXPECT_EQ(box->isChecked(), c.printToFile);
            EXPECT_EQ(help->isVisible(), c.helpShown);
            // The caption is checked even in rows where the button is hidden.
            EXPECT_EQ(help->text(), d.HelpButtonCaption());
            // Help is pressed only when shown, so the count at the end is 1 exactly for those
            // rows.
            if (c.helpShown)
                help->click();
            if (c.click)
                box->click();
            // Pressing OK ends the hosted run, which is why Execute returns true below.
            ClickDialogItem(&d, PrintOkItem);
        });
        ASSERT_TRUE(d.Execute());
        // Where the box is hidden or disabled, the starting value survives unchanged.
        EXPECT_EQ(d.PrintToFile, c.after);
        EXPECT_EQ(helped, c.helpShown ? 1 : 0);
    }
}

// poWarning: a dialog opened with no printer installed says so first; without it, nothing.
TEST(HostedPrintDialog, WarnsWhenNoPrinterIsInstalledOnlyWhenAsked)
{
    NoScheduler noQueues;
    // The tests below rely on no printer being listed while noQueues is in scope.
    ASSERT_TRUE(Printer()->Printers().isEmpty());
    for (bool warn : {false, true}) {
        // Declared inside the loop, so each pass records only its own messages.
        testsupport::MessageRecorder recorder;
        TFormPrintCommDialog d;
        d.Options = warn ? unsigned(poWarning) : 0u;
        bool okEnabled = true;
        WhileHostedDialogRuns(&d, [&] {
            // OK stays disabled in both passes, since there is nothing to print to.
            okEnabled = d.DialogItem(PrintOkItem)->isEnabled();
            ClickDialogItem(&d, PrintCancelItem);
        });
        // The run ends through Cancel, so Execute reports false.
        EXPECT_FALSE(d.Execute());
        EXPECT_FALSE(okEnabled);
        EXPECT_EQ(recorder.texts,
                  warn ? QStringList{ControlString(NoPrinterInstalledString)} : QStringList());
    }
}

// A sheet that lists no option (the PDF printer; a queue whose scheduler has gone) keeps every
// earlier choice on OK, and its title shows whole.
TEST(PrinterProperties, ASheetWithNothingListedKeepsTheChoicesAndItsTitle)
{
    PdfPrinterOnly pdf;
    const TJobOptions earlier{{"media", "na_letter_8.5x11in"}, {"sides", "two-sided-long-edge"}};
    for (const QString& printer : {TPrinter::PdfPrinterName(), QStringLiteral("A queue with a long name")}) {
        SCOPED_TRACE(printer.toStdString());
        TJobOptions options = earlier;
        // boxes starts at -1 so that the check below fails if the timer never reached the sheet.
        int boxes = -1, width = 0, need = 0;
        // The zero-delay timer fires once the sheet's modal loop is running; it reads the sheet,
        // then accepts it so the call returns.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            boxes = int(sheet->findChildren<QComboBox*>().size());
            width = sheet->width();
            // The width the title needs; the sheet must be at least that wide so the title is not
            // cut.
            need = WindowTitleWidth(sheet, sheet->windowTitle());
            sheet->accept();
        });
        EXPECT_TRUE(RunPrinterProperties(nullptr, printer, options));
        EXPECT_EQ(boxes, 0);
        EXPECT_GE(width, need);
        EXPECT_EQ(options, earlier);
    }
}

TEST(PrinterProperties, ChosenOptionTextsNameWhatDiffersFromTheQueuesOwn)
{
    // Each entry holds the option name, its values, their display texts and the queue's default;
    // media-source names no default.
    const std::vector<TQueueOption> listed{
        {"media", {"iso_a4_210x297mm", "na_letter_8.5x11in"}, {"A4", "Letter"}, "iso_a4_210x297mm"},
        {"media-source", {"top", "manual"}, {"Upper Tray", "Manual Feed"}, ""},
        {"sides", {"one-sided", "two-sided-long-edge"}, {"Off", "Long Edge"}, "one-sided"}};
    const struct {
        TJobOptions chosen;
        QStringList texts;
    } cases[] = {
        {{}, {}},
        // The queue's default, and the first source of a queue that names no default.
        {{{"media", "iso_a4_210x297mm"}, {"media-source", "top"}}, {}},
        {{{"sides", "two-sided-long-edge"}, {"media-source", "manual"}}, {"Manual Feed", "Long Edge"}},
        // A value the queue no longer lists shows as it is.
        {{{"media", "na_legal_8.5x14in"}}, {"na_legal_8.5x14in"}},
    };
    // Texts follow the order of listed, not of chosen: the third row picks sides before
    // media-source, yet Manual Feed comes before Long Edge.
    for (const auto& c : cases)
        EXPECT_EQ(ChosenOptionTexts(listed, c.chosen), c.texts) << c.texts.join(',').toStdString();

    TJobOptions options{{"media", "a"}, {"sides", "b"}};
    // An existing key gets its value replaced (sides goes from b to c) and a new key is added,
    // leaving media alone.
    PutJobOption(options, "sides", "c");
    PutJobOption(options, "print-color-mode", "monochrome");
    EXPECT_EQ(options, (TJobOptions{{"media", "a"}, {"sides", "c"}, {"print-color-mode", "monochrome"}}));
}

} // namespace
