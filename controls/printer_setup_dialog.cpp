/*
 * Provides the printer-setup dialog: the choice of printer, what the system reports of it, and its
 * paper size and source taken from the queue's listed options. The same panel runs in two ways.
 * RunPrinterSetup shows it as a modal dialog and hands the chosen name and options back to the
 * caller. TFormPrinterSetupDialog::Execute hosts it in the form and, on OK, gives the choice to
 * the printer object through TakePrinter. Properties edits the panel's Options through
 * RunPrinterProperties, and Chosen lays the paper boxes' choices over them.
 */
#include "controls/printer_setup_dialog.h"

#include "controls/control_strings.h"
#include "controls/print_panel.h"
#include "lang/string_ids.h"
#include "platform/printer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Design size of the standard controls, in dialog units at 8 x 16.
constexpr QSize PrinterSetupDesign(432, 289);

// The ids equal those of the print dialog's items. OK and Cancel are both reached in the box named
// "buttonBox", told apart by their button role.
constexpr THostedItem PrinterSetupItems[] = {
    {1, "buttonBox", QDialogButtonBox::Ok},
    {2, "buttonBox", QDialogButtonBox::Cancel},
    {1093, "statusLabel"},
    {1095, "typeLabel"},
    {1097, "whereLabel"},
    {1099, "commentLabel"},
    {1139, "printerNameCombo"},
};

// The printer-setup dialog's standard controls: the printer with its Properties and what the
// system says of it, and the paper its jobs take.
class TPrinterSetupPanel : public QDialog {
public:
    // start and its options: the printer shown first (else the printer object's).
    explicit TPrinterSetupPanel(const QString& start = QString(), const TJobOptions& startOptions = {})
        : m_start(start), m_startOptions(startOptions)
    {
        setWindowTitle(ControlString(PrintSetupTitleString));
        auto* layout = new QVBoxLayout(this);
        auto* group = new QGroupBox(ControlString(PrintSetupPrinterString), this);
        auto* grid = new QGridLayout(group);
        Name = new QComboBox(group);
        Name->setObjectName(QStringLiteral("printerNameCombo"));
        auto* nameLabel = new QLabel(ControlString(PrintSetupNameString), group);
        nameLabel->setBuddy(Name);
        auto* properties = new QPushButton(ControlString(PrintSetupPropertiesString), group);
        properties->setObjectName(QStringLiteral("propertiesButton"));
        grid->addWidget(nameLabel, 0, 0);
        grid->addWidget(Name, 0, 1);
        grid->addWidget(properties, 0, 2);
        grid->setColumnStretch(1, 1);
        const char* const names[] = {"statusLabel", "typeLabel", "whereLabel", "commentLabel"};
        const int captions[] = {PrintStatusCaptionString, PrintTypeCaptionString, PrintWhereCaptionString,
                                PrintCommentCaptionString};
        for (int i = 0; i < 4; ++i) {
            m_info[i] = new QLabel(group);
            m_info[i]->setObjectName(QString::fromLatin1(names[i]));
            grid->addWidget(new QLabel(ControlString(captions[i]), group), i + 1, 0);
            grid->addWidget(m_info[i], i + 1, 1, 1, 2);
        }
        layout->addWidget(group);
        m_paper = new QGroupBox(ControlString(PrintSetupPaperString), this);
        auto* paperForm = new QFormLayout(m_paper);
        m_size = new QComboBox(m_paper);
        m_size->setObjectName(QStringLiteral("paperSizeCombo"));
        m_source = new QComboBox(m_paper);
        m_source->setObjectName(QStringLiteral("paperSourceCombo"));
        paperForm->addRow(ControlString(MediaSizeCaptionString), m_size);
        paperForm->addRow(ControlString(MediaSourceCaptionString), m_source);
        layout->addWidget(m_paper);
        QDialogButtonBox* box = AddHostedOkCancel(this, layout);

        Name->addItems(Printer()->Printers());
        // An empty or unknown start name falls back to the printer object's current index.
        const int startIndex = m_start.isEmpty() ? -1 : Name->findText(m_start);
        Name->setCurrentIndex(startIndex >= 0 ? startIndex : Printer()->PrinterIndex());
        // Connected after the first selection, and showPrinter is then called once directly.
        connect(Name, &QComboBox::currentIndexChanged, this, [this](int index) { showPrinter(index); });
        // Properties edits Options in place, and only for a chosen printer; Cancel in the sheet
        // changes nothing.
        connect(properties, &QPushButton::clicked, this, [this] {
            if (Name->currentIndex() >= 0 && RunPrinterProperties(this, Name->currentText(), Options))
                showOptions();
        });
        showPrinter(Name->currentIndex());
        // With no printers, neither OK nor Properties can be used.
        box->button(QDialogButtonBox::Ok)->setEnabled(Name->count() > 0);
        properties->setEnabled(Name->count() > 0);
    }

    // The chosen printer's options as the panel shows them.
    TJobOptions Chosen() const
    {
        // Starts from all of Options, so choices made through Properties that the paper boxes do
        // not show are kept.
        TJobOptions options = Options;
        auto put = [&options](const QByteArray& name, const QComboBox* box, const TQueueOption* listed) {
            // A box for an option the queue does not list has no items and index -1, so Options
            // keeps its value for that name.
            if (listed && box->currentIndex() >= 0)
                PutJobOption(options, name, listed->Values.value(box->currentIndex()));
        };
        put("media", m_size, find("media"));
        put("media-source", m_source, find("media-source"));
        return options;
    }

    QComboBox* Name;
    TJobOptions Options;

private:
    // Returns a pointer into m_listed, which is valid only until showPrinter replaces the list.
    const TQueueOption* find(const char* name) const
    {
        for (const TQueueOption& o : m_listed)
            if (o.Name == name)
                return &o;
        return nullptr;
    }

    void showPrinter(int index)
    {
        const QString printer = Name->itemText(index);
        // Index -1 leaves the status empty, while the other rows are asked about an empty name.
        m_info[0]->setText(index >= 0 ? PrinterStateText(Printer()->State(printer)) : QString());
        m_info[1]->setText(Printer()->MakeAndModel(printer));
        m_info[2]->setText(Printer()->Location(printer));
        m_info[3]->setText(Printer()->Comment(printer));
        m_listed = printer.isEmpty() || Printer()->IsPdfPrinter(printer) ? std::vector<TQueueOption>()
                                                                         : QueueOptions(printer);
        // Each change of printer replaces Options. Only the start printer gets the options passed
        // in; any other gets the printer object's.
        Options = printer == m_start && !m_start.isEmpty() ? m_startOptions : Printer()->JobOptions(printer);
        showOptions();
    }

    // The paper size and source boxes set to the options chosen, else the queue's defaults.
    void showOptions()
    {
        // Each box is cleared first, so a printer that does not list the option leaves its box
        // empty and disabled.
        for (auto [name, box] : {std::pair{"media", m_size}, std::pair{"media-source", m_source}}) {
            box->clear();
            const TQueueOption* listed = find(name);
            box->setEnabled(listed != nullptr);
            if (!listed)
                continue;
            box->addItems(listed->Texts);
            box->setCurrentIndex(ChosenValueIndex(*listed, Options));
        }
    }

    QString m_start;
    TJobOptions m_startOptions;
    QLabel* m_info[4];
    QGroupBox* m_paper;
    QComboBox *m_size, *m_source;
    std::vector<TQueueOption> m_listed;
};

} // namespace

TFormPrinterSetupDialog::TFormPrinterSetupDialog(QWidget* parent) : TFormCommonDialog(parent)
{
    resize(FixedSize());
}

QSize TFormPrinterSetupDialog::FixedSize() const
{
    return HostedDialogSize(PrinterSetupDesign);
}

std::span<const THostedItem> TFormPrinterSetupDialog::ItemMap() const
{
    return PrinterSetupItems;
}

// printer and options change only when OK is pressed with a printer chosen; otherwise it returns
// false and leaves them as they were.
bool RunPrinterSetup(QWidget* owner, QString& printer, TJobOptions& options)
{
    TPrinterSetupPanel panel(printer, options);
    // Qt::Dialog keeps the panel a window of its own over the owner's window.
    panel.setParent(owner ? owner->window() : nullptr, Qt::Dialog);
    // As large as the printer-setup dialog of its own.
    panel.resize(HostedDialogSize(PrinterSetupDesign).expandedTo(panel.sizeHint()));
    if (auto* box = panel.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        // Qt's own captions would follow the system's language, not the interface's.
        box->button(QDialogButtonBox::Ok)->setText(ControlString(OKButtonString));
        box->button(QDialogButtonBox::Cancel)->setText(ControlString(CancelButtonString));
    }
    if (panel.exec() != QDialog::Accepted || panel.Name->currentIndex() < 0)
        return false;
    printer = panel.Name->currentText();
    options = panel.Chosen();
    return true;
}

// A PDF printer's options are not stored; the printer is chosen in either case.
void TakePrinter(const QString& printer, const TJobOptions& options)
{
    if (!Printer()->IsPdfPrinter(printer))
        Printer()->SetJobOptions(printer, options);
    Printer()->SetPrinter(printer);
}

bool TFormPrinterSetupDialog::Execute()
{
    auto* panel = new TPrinterSetupPanel;
    QString chosen;
    TJobOptions options;
    // The callback takes the name and options while the panel still exists. It refuses when no
    // printer is chosen, and when RunHosted returns false nothing is taken.
    if (!RunHosted(panel, [panel, &chosen, &options] {
            if (panel->Name->currentIndex() < 0)
                return false;
            // The name, not the place in a list that may have changed since the dialog opened.
            chosen = panel->Name->currentText();
            options = panel->Chosen();
            return true;
        }))
        return false;
    TakePrinter(chosen, options);
    return true;
}
