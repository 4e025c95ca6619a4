#pragma once
// The printer-setup dialog hosted in a form (host_dialog.h): the printer with its properties, made
// the printer object's on OK.
#include "controls/host_dialog.h"
#include "platform/printer.h"

#include <QString>

class TFormPrinterSetupDialog : public TFormCommonDialog {
    Q_OBJECT
public:
    explicit TFormPrinterSetupDialog(QWidget* parent = nullptr);
    QSize FixedSize() const override;
    // OK makes the chosen printer the printer object's.
    bool Execute() override;

protected:
    std::span<const THostedItem> ItemMap() const override;
};

// The printer-setup panel alone over owner, showing printer first (else the printer object's);
// OK gives the printer chosen and its options.
bool RunPrinterSetup(QWidget* owner, QString& printer, TJobOptions& options);
// The printer object takes printer with the options chosen for it (the PDF printer has none).
void TakePrinter(const QString& printer, const TJobOptions& options);
