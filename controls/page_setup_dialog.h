#pragma once
// The page-setup dialog hosted in a form (host_dialog.h): paper, orientation and margins in inches
// or millimetres, the sample page a handler may paint, and the Printer button.
#include "controls/host_dialog.h"
#include "platform/graphics.h"

#include <QSize>
#include <functional>

enum TPageSetupDialogOption : unsigned {
    poDefaultMinMargins = 0x1,
    poDisableMargins = 0x2,
    poDisableOrientation = 0x4,
    poDisablePagePainting = 0x8,
    poDisablePaper = 0x10,
    poDisablePrinter = 0x20,
    poNoWarning = 0x40,
    poShowHelp = 0x80,
};
enum TPageMeasureUnits { pmMillimeters, pmInches };
// The parts of the page sample, in the order they are painted, numbered as the system's page
// painting messages.
enum TPageSetupPaintPart {
    ppFullPage = 1025,
    ppMinMarginRect = 1026,
    ppMarginRect = 1027,
    ppGreekText = 1028,
    ppEnvStamp = 1029,
    ppYAFullPage = 1030,
};

// Paper size and margins of the page-setup dialog, in thousandths of an inch (pmInches) or
// hundredths of a millimetre (pmMillimeters).
struct TPageMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TPageMargins&, const TPageMargins&) = default;
};
// A length in those units as shown in the dialog (inches or millimetres) and back.
double MeasureToDisplay(int value, TPageMeasureUnits units);
int DisplayToMeasure(double shown, TPageMeasureUnits units);
// A length from one unit into the other.
int ConvertMeasure(int value, TPageMeasureUnits from, TPageMeasureUnits to);

class TFormPageSetupDialog : public TFormCommonDialog {
    Q_OBJECT
public:
    // False keeps the printer-setup dialog of the Printer button from opening.
    using TPrinterEvent = std::function<bool(QObject* sender)>;
    // Paints part of the sample page in rect on canvas; true when it painted it, so the dialog
    // leaves that part alone.
    using TPaintPageEvent =
        std::function<bool(QObject* sender, TCanvas* canvas, const TRect& rect, TPageSetupPaintPart part)>;

    explicit TFormPageSetupDialog(QWidget* parent = nullptr);

    // ---- published ----
    unsigned Options = poDefaultMinMargins | poShowHelp;
    TPageMeasureUnits Measurements = pmInches;
    TPrinterEvent OnPrinter;
    // With a handler the dialog paints only the blank page itself; the handler paints the rest.
    TPaintPageEvent OnPaintPage;
    // ---- public ----
    QSize PaperSize{0, 0};
    TPageMargins MinMargins;
    TPageMargins Margins{1000, 1000, 1000, 1000};

    QSize FixedSize() const override;
    bool Execute() override;
    // Paints the sample page again (while running).
    void RedrawPage();

protected:
    QString DefaultTitle() const override;
    std::span<const THostedItem> ItemMap() const override;
    // The Printer button: OnPrinter, when there is one, says whether the printer-setup dialog
    // opens.
    virtual bool DoPrinter();

private:
    // Paints the sample page of the running panel into sample.
    void paintPage(QWidget* sample);
};
