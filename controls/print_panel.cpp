/*
 * Builds the standard print dialog's items as a panel of fixed-position Qt widgets, for the
 * carrying form to host while TFormPrintCommDialog runs. Execute creates the panel, Load fills it
 * from the dialog's published fields and the printer object, and OK calls Store to write the
 * choices back before the frame closes. Queue options chosen through Properties or SetJobOption
 * stay in the panel, per printer, and reach the printer object only in Store. The free functions
 * also serve the printer-setup dialog: they read and merge option choices, describe a queue's
 * state, and run the Properties sheet.
 */
#include "controls/print_panel.h"

#include "controls/control_strings.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSpinBox>

namespace {

// Bits of the Windows PRINTDLG flag set. PrintDialogFlags builds them from the published options,
// and Load reads them back to enable, show and check the panel's items.
constexpr unsigned PD_SELECTION = 0x1;
constexpr unsigned PD_PAGENUMS = 0x2;
constexpr unsigned PD_NOSELECTION = 0x4;
constexpr unsigned PD_NOPAGENUMS = 0x8;
constexpr unsigned PD_COLLATE = 0x10;
constexpr unsigned PD_PRINTTOFILE = 0x20;
constexpr unsigned PD_NOWARNING = 0x80;
constexpr unsigned PD_SHOWHELP = 0x800;
constexpr unsigned PD_ENABLEPRINTHOOK = 0x1000;
constexpr unsigned PD_ENABLESETUPHOOK = 0x2000;
constexpr unsigned PD_DISABLEPRINTTOFILE = 0x80000;
constexpr unsigned PD_HIDEPRINTTOFILE = 0x100000;

// Creates a child widget named "item<id>" at a fixed rectangle; for example, PrintOkItem (1) gives
// "item1". That is the name PrintItems pairs with the identifier, so the host reaches the widget
// by its Windows id.
template <class W> W* Item(QWidget* parent, int id, const QRect& r)
{
    W* w = new W(parent);
    w->setObjectName(QStringLiteral("item%1").arg(id));
    w->setGeometry(r);
    return w;
}

// The ItemMap table: every identifier next to the object name that Item gave its widget. The
// settings line is made without Item, so it has no entry here.
constexpr THostedItem PrintItems[] = {
    {PrintOkItem, "item1"},
    {PrintCancelItem, "item2"},
    {PrintPropertiesItem, "item1025"},
    {PrintHelpItem, "item1038"},
    {PrintToFileItem, "item1040"},
    {PrintCollateItem, "item1041"},
    {PrintAllItem, "item1056"},
    {PrintSelectionItem, "item1057"},
    {PrintPagesItem, "item1058"},
    {PrintRangeGroupItem, "item1072"},
    {PrintCopiesGroupItem, "item1073"},
    {PrintPrinterGroupItem, "item1075"},
    {PrintFromLabelItem, "item1089"},
    {PrintToLabelItem, "item1090"},
    {PrintStatusItem, "item1093"},
    {PrintTypeItem, "item1095"},
    {PrintWhereItem, "item1097"},
    {PrintCommentItem, "item1099"},
    {PrintPrinterNameItem, "item1139"},
    {PrintFromEditItem, "item1152"},
    {PrintToEditItem, "item1153"},
    {PrintCopiesEditItem, "item1154"},
};

// A printer detail (a location path, a long description) shortened to the label's width, the
// whole text in its tooltip.
class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the whole text and the elide mode so that every later resize can shorten it again from
    // the full text.
    void SetFullText(const QString& text, Qt::TextElideMode mode)
    {
        m_full = text;
        m_mode = mode;
        elide();
    }
    QString FullText() const { return m_full; }

protected:
    // A change of width changes how much of the text fits, so the shortened text is worked out
    // again.
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        elide();
    }

private:
    // The tooltip is set only when the text had to be shortened; text that fits whole has an empty
    // tooltip.
    void elide()
    {
        // A little room for the glyphs' overhang beyond their advance.
        const QString shown = fontMetrics().elidedText(m_full, m_mode, contentsRect().width() - 2);
        setText(shown);
        setToolTip(shown == m_full ? QString() : m_full);
    }
    // The unshortened text; the shown text is always derived from it and never fed back.
    QString m_full;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

// The standard items of the print dialog over the printer object's list.
class TPrintPanel : public QWidget {
public:
    TPrintPanel();
    void Load(const TFormPrintCommDialog& d);
    void Store(TFormPrintCommDialog& d) const;
    // Called with true by OK and false by Cancel; Execute sets it to store the values and close
    // the frame.
    std::function<void(bool accepted)> Finished;
    // Called by the Help button, which Load shows only when PD_SHOWHELP is set.
    std::function<void()> Help;
    // After the printer (false) or its Properties (true) changed what the job takes.
    std::function<void(bool properties)> OptionsChanged;
    // The value of option the job takes on the chosen printer (chosen, else the queue's
    // default); empty when the printer lists no such option.
    QByteArray JobOption(const QByteArray& name) const;
    // Chooses value for option on the chosen printer; false when the printer does not list
    // the option with that value.
    bool SetJobOption(const QByteArray& name, const QByteArray& value);

protected:
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        // The form's font reaches the panel only once the frame holds it.
        if (e->type() == QEvent::FontChange)
            layOutCaptions();
    }
    // A form that grows around the panel (for its own controls' captions) widens the groups with
    // it, so that nothing of the form reaches past them.
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        layOutCaptions();
    }

private:
    void layOutCaptions();
    void printerChanged(int index);
    void propertiesClick();
    void rangeChanged();
    // The options chosen for printer: those chosen in this run, else the printer object's.
    TJobOptions chosenOptions(const QString& printer) const;
    // Keeps options as chosen for printer in this run and shows them.
    void keepOptions(const QString& printer, const TJobOptions& options);
    // The Properties choices that differ from the queue's own defaults, by their names.
    void showSettings();

    // Queue options chosen through Properties while the dialog runs, per printer; they become
    // the printer object's on OK.
    std::vector<std::pair<QString, TJobOptions>> m_jobOptions;
    // The options the chosen printer's scheduler lists, asked once per choice of printer.
    std::vector<TQueueOption> m_listed;
    QGroupBox* m_printerGroup;
    QComboBox* m_printerName;
    QPushButton* m_properties;
    // Captions of the five detail rows, in the order status, type, where, comment, settings;
    // layOutCaptions sizes all of them to the widest.
    QLabel* m_captions[5];
    // m_settings has no dialog identifier, so it is created without Item and is not in PrintItems.
    TElidedLabel *m_status, *m_type, *m_where, *m_comment, *m_settings;
    QCheckBox* m_printToFile;
    QLabel* m_copiesLabel;
    QGroupBox* m_rangeGroup;
    QRadioButton *m_all, *m_pages, *m_selection;
    QLabel *m_fromLabel, *m_toLabel;
    QLineEdit *m_from, *m_to;
    QGroupBox* m_copiesGroup;
    QSpinBox* m_copies;
    QCheckBox* m_collate;
    QPushButton *m_ok, *m_cancel, *m_help;
};

} // namespace

// Builds a text such as "Printing - not accepting - <message>": paused wins over printing, and the
// parts are joined with " - ". An unknown state gives the single unknown text.
QString PrinterStateText(const TQueueState& state)
{
    if (!state.Known)
        return ControlString(PrinterStateUnknownString);
    QStringList parts{ControlString(state.Paused     ? PrinterPausedString
                                    : state.Printing ? PrinterPrintingString
                                                     : PrinterReadyString)};
    if (!state.Accepting)
        parts << ControlString(PrinterNotAcceptingString);
    if (!state.Message.isEmpty())
        parts << state.Message;
    return parts.join(QStringLiteral(" - "));
}

// The last entry in chosen with the option's name overrides the default. A value that is not
// listed gets -1 from indexOf, which max turns into 0. With no values listed the result is 0, and
// Values.value(0) then gives an empty array.
int ChosenValueIndex(const TQueueOption& option, const TJobOptions& chosen)
{
    QByteArray current = option.Default;
    for (const auto& [name, value] : chosen)
        if (name == option.Name)
            current = value;
    return std::max(0, int(option.Values.indexOf(current)));
}

// Replaces the first entry with that name, else appends one, so repeated calls never add a
// duplicate and the order of the entries is kept.
void PutJobOption(TJobOptions& options, const QByteArray& name, const QByteArray& value)
{
    for (auto& [option, chosen] : options)
        if (option == name) {
            chosen = value;
            return;
        }
    options.emplace_back(name, value);
}

// Example: "sides" has the default "one-sided". A chosen "two-sided-long-edge" adds that value's
// text, while a chosen "one-sided" adds nothing. Options the queue does not list are never shown.
QStringList ChosenOptionTexts(const std::vector<TQueueOption>& listed, const TJobOptions& chosen)
{
    QStringList texts;
    for (const TQueueOption& option : listed)
        for (const auto& [name, value] : chosen)
            if (name == option.Name && value != option.Values.value(ChosenValueIndex(option, {}))) {
                // A chosen value the queue does not list shows as its raw bytes read as UTF-8,
                // since it has no text.
                const qsizetype at = option.Values.indexOf(value);
                texts << (at >= 0 ? option.Texts.value(at) : QString::fromUtf8(value));
            }
    return texts;
}

// Works on the caller's options in place only after OK. Cancel returns false and leaves them as
// they were.
bool RunPrinterProperties(QWidget* owner, const QString& printer, TJobOptions& options)
{
    QDialog sheet(owner);
    sheet.setObjectName(QStringLiteral("PrinterProperties"));
    // The "%s" in the translated title is replaced by the printer's name.
    sheet.setWindowTitle(ControlString(PrinterPropertiesTitleString).replace(QLatin1String("%s"), printer));
    auto* form = new QFormLayout(&sheet);
    const TPrinter* p = Printer();
    // A long type or place (a PDF file's path) is shortened to the sheet's width, whole in its
    // tooltip.
    const std::pair<int, QString> details[] = {{PrintTypeCaptionString, p->MakeAndModel(printer)},
                                               {PrintWhereCaptionString, p->Location(printer)}};
    for (const auto& [caption, text] : details) {
        auto* value = new TElidedLabel(&sheet);
        value->setTextFormat(Qt::PlainText);
        // The label asks for its text's full width plus the 2 px elide margin, capped at 300. A
        // 500 px path therefore gets 300 and is shortened in the middle.
        value->setMinimumWidth(std::min(value->fontMetrics().horizontalAdvance(text) + 2, 300));
        value->SetFullText(text, caption == PrintWhereCaptionString ? Qt::ElideMiddle : Qt::ElideRight);
        form->addRow(ControlString(caption), value);
    }
    form->addRow(ControlString(PrintStatusCaptionString),
                 new QLabel(PrinterStateText(p->State(printer)), &sheet));
    // A PDF printer lists no queue options, so its sheet shows only the details and the status.
    const std::vector<TQueueOption> listed =
        p->IsPdfPrinter(printer) ? std::vector<TQueueOption>() : QueueOptions(printer);
    // Captions for the options that have one. Any other option name keeps caption id 0.
    static const std::pair<const char*, int> captions[] = {
        {"media", MediaSizeCaptionString},
        {"media-source", MediaSourceCaptionString},
        {"print-color-mode", ColourModeCaptionString},
        {"printer-resolution", PrintResolutionCaptionString},
        {"sides", DuplexCaptionString}};
    std::vector<std::pair<const TQueueOption*, QComboBox*>> boxes;
    for (const TQueueOption& option : listed) {
        auto* box = new QComboBox(&sheet);
        box->setObjectName(QString::fromLatin1(option.Name));
        box->addItems(option.Texts);
        box->setCurrentIndex(ChosenValueIndex(option, options));
        int caption = 0;
        for (const auto& [name, id] : captions)
            if (option.Name == name)
                caption = id;
        auto* label = new QLabel(ControlString(caption), &sheet);
        label->setBuddy(box);
        form->addRow(label, box);
        boxes.emplace_back(&option, box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    // Qt's own captions would follow the system's language, not the interface's.
    buttons->button(QDialogButtonBox::Ok)->setText(ControlString(OKButtonString));
    buttons->button(QDialogButtonBox::Cancel)->setText(ControlString(CancelButtonString));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    form->addRow(buttons);
    // Its title shows whole, also over a sheet with no options to show. Its size is fixed, as
    // the system's sheet is: the window manager gives it no sizing frame.
    sheet.setMinimumWidth(WindowTitleWidth(&sheet, sheet.windowTitle()));
    sheet.adjustSize();
    // adjustSize fits the sheet to its rows, and the fixed size then stops any resizing.
    sheet.setFixedSize(sheet.size());
    if (sheet.exec() != QDialog::Accepted)
        return false;
    // A sheet that could not list an option (the scheduler did not answer) leaves its choice alone.
    for (const auto& [option, box] : boxes)
        if (box->currentIndex() >= 0)
            PutJobOption(options, option->Name, option->Values.value(box->currentIndex()));
    return true;
}

// The range picks at most one of the selection or page-number bits, and the two hook bits are
// always set. Example: options poPageNums|poWarning with prPageNums and collate gives PD_PAGENUMS,
// the hooks, PD_COLLATE, PD_HIDEPRINTTOFILE and PD_NOSELECTION. PD_NOWARNING is absent because
// poWarning is set.
unsigned PrintDialogFlags(unsigned options, TPrintRange range, bool collate, bool printToFile)
{
    unsigned flags = (range == prSelection ? PD_SELECTION : range == prPageNums ? PD_PAGENUMS : 0) |
                     PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
    if (collate)
        flags |= PD_COLLATE;
    if (!(options & poPrintToFile))
        flags |= PD_HIDEPRINTTOFILE;
    if (!(options & poPageNums))
        flags |= PD_NOPAGENUMS;
    if (!(options & poSelection))
        flags |= PD_NOSELECTION;
    if (options & poDisablePrintToFile)
        flags |= PD_DISABLEPRINTTOFILE;
    if (printToFile)
        flags |= PD_PRINTTOFILE;
    if (options & poHelp)
        flags |= PD_SHOWHELP;
    if (!(options & poWarning))
        flags |= PD_NOWARNING;
    return flags;
}

// Places every item at its design position in a 432 x 302 panel, and then lets layOutCaptions
// widen them for the translated captions.
TPrintPanel::TPrintPanel()
{
    setObjectName(QStringLiteral("PrintPanel"));
    resize(432, 302);
    // Every caption is the system print dialog's own, in the interface language: Qt's texts follow
    // the system's language instead.
    m_printerGroup = Item<QGroupBox>(this, PrintPrinterGroupItem, QRect(8, 4, 416, 141));
    m_printerGroup->setTitle(ControlString(PrintSetupPrinterString));
    auto* nameLabel = new QLabel(ControlString(PrintSetupNameString), m_printerGroup);
    nameLabel->setGeometry(10, 24, 60, 20);
    m_printerName = Item<QComboBox>(m_printerGroup, PrintPrinterNameItem, QRect(76, 22, 228, 24));
    nameLabel->setBuddy(m_printerName);
    m_properties = Item<QPushButton>(m_printerGroup, PrintPropertiesItem, QRect(312, 21, 96, 26));
    m_properties->setText(ControlString(PrintSetupPropertiesString));
    const QString captions[] = {ControlString(PrintStatusCaptionString),
                                ControlString(PrintTypeCaptionString), ControlString(PrintWhereCaptionString),
                                ControlString(PrintCommentCaptionString),
                                ControlString(PrintSettingsCaptionString)};
    TElidedLabel** values[] = {&m_status, &m_type, &m_where, &m_comment, &m_settings};
    // Only the first four rows have a dialog identifier; 0 marks the settings row.
    const int ids[] = {PrintStatusItem, PrintTypeItem, PrintWhereItem, PrintCommentItem, 0};
    for (int i = 0; i < 5; ++i) {
        m_captions[i] = new QLabel(captions[i], m_printerGroup);
        if (ids[i])
            *values[i] = Item<TElidedLabel>(m_printerGroup, ids[i], QRect(76, 52 + 17 * i, 332, 17));
        else
            *values[i] = new TElidedLabel(m_printerGroup);
        (*values[i])->setTextFormat(Qt::PlainText);
    }
    m_settings->setObjectName(QStringLiteral("printSettings"));
    m_printToFile = Item<QCheckBox>(m_printerGroup, PrintToFileItem, QRect(312, 103, 96, 17));
    m_printToFile->setText(ControlString(PrintToFileString));

    m_rangeGroup = Item<QGroupBox>(this, PrintRangeGroupItem, QRect(8, 151, 225, 104));
    m_rangeGroup->setTitle(ControlString(PrintRangeGroupString));
    m_all = Item<QRadioButton>(m_rangeGroup, PrintAllItem, QRect(10, 22, 200, 20));
    m_all->setText(ControlString(PrintAllPagesString));
    m_pages = Item<QRadioButton>(m_rangeGroup, PrintPagesItem, QRect(10, 46, 70, 20));
    m_pages->setText(ControlString(PrintPagesString));
    m_fromLabel = Item<QLabel>(m_rangeGroup, PrintFromLabelItem, QRect(82, 47, 36, 18));
    m_fromLabel->setText(ControlString(PrintFromPageString));
    m_from = Item<QLineEdit>(m_rangeGroup, PrintFromEditItem, QRect(118, 45, 36, 22));
    m_toLabel = Item<QLabel>(m_rangeGroup, PrintToLabelItem, QRect(158, 47, 22, 18));
    m_toLabel->setText(ControlString(PrintToPageString));
    m_to = Item<QLineEdit>(m_rangeGroup, PrintToEditItem, QRect(180, 45, 36, 22));
    m_fromLabel->setBuddy(m_from);
    m_toLabel->setBuddy(m_to);
    // Page numbers are limited to 0..65535, and an empty box is also allowed.
    m_from->setValidator(new QIntValidator(0, 65535, m_from));
    m_to->setValidator(new QIntValidator(0, 65535, m_to));
    m_selection = Item<QRadioButton>(m_rangeGroup, PrintSelectionItem, QRect(10, 72, 200, 20));
    m_selection->setText(ControlString(PrintSelectionString));
    // Every toggle of a range button updates whether the page boxes can be edited.
    for (QRadioButton* b : {m_all, m_pages, m_selection})
        connect(b, &QRadioButton::toggled, this, [this] { rangeChanged(); });

    m_copiesGroup = Item<QGroupBox>(this, PrintCopiesGroupItem, QRect(240, 151, 184, 104));
    m_copiesGroup->setTitle(ControlString(PrintCopiesGroupString));
    m_copiesLabel = new QLabel(ControlString(PrintNumberOfCopiesString), m_copiesGroup);
    m_copies = Item<QSpinBox>(m_copiesGroup, PrintCopiesEditItem, QRect(122, 22, 54, 24));
    m_copies->setRange(1, 9999);
    m_copiesLabel->setBuddy(m_copies);
    m_collate = Item<QCheckBox>(m_copiesGroup, PrintCollateItem, QRect(10, 56, 160, 20));
    m_collate->setText(ControlString(PrintCollateString));

    m_ok = Item<QPushButton>(this, PrintOkItem, QRect(262, 266, 75, 25));
    m_ok->setDefault(true);
    m_cancel = Item<QPushButton>(this, PrintCancelItem, QRect(345, 266, 75, 25));
    m_help = Item<QPushButton>(this, PrintHelpItem, QRect(179, 266, 75, 25));
    m_help->setText(QStringLiteral("&Help"));

    // The signals are connected only after the layout, so building the panel calls no handler.
    layOutCaptions();

    // printerChanged refreshes the details and the listed options, and it enables Properties and
    // OK.
    connect(m_printerName, &QComboBox::currentIndexChanged, this, [this](int i) { printerChanged(i); });
    connect(m_properties, &QPushButton::clicked, this, [this] { propertiesClick(); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (Finished)
            Finished(true);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Finished)
            Finished(false);
    });
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (Help)
            Help();
    });
}

// Must run before the panel is shown. It reads the printer list and the printer's copies from the
// printer object, and the range, pages, collate and print-to-file from the dialog's fields.
void TPrintPanel::Load(const TFormPrintCommDialog& d)
{
    {
        // The blocker keeps the fill and the first selection from calling printerChanged for each
        // step; it is then called once, for the final index.
        const QSignalBlocker block(m_printerName);
        m_printerName->addItems(Printer()->Printers());
        m_printerName->setCurrentIndex(Printer()->PrinterIndex());
    }
    printerChanged(m_printerName->currentIndex());
    const unsigned flags = PrintDialogFlags(d.Options, d.PrintRange, d.Collate, d.PrintToFile);
    m_pages->setEnabled(!(flags & PD_NOPAGENUMS));
    m_selection->setEnabled(!(flags & PD_NOSELECTION));
    (d.PrintRange == prSelection ? m_selection : d.PrintRange == prPageNums ? m_pages : m_all)->setChecked(true);
    // A page of 0 or less leaves its box empty.
    m_from->setText(d.FromPage > 0 ? QString::number(d.FromPage) : QString());
    m_to->setText(d.ToPage > 0 ? QString::number(d.ToPage) : QString());
    // Called directly as well, because a button that was already checked sends no toggle.
    rangeChanged();
    m_collate->setChecked(d.Collate);
    // The spin box starts at 1 even when the printer object reports no copies.
    m_copies->setValue(std::max(1, Printer()->Copies()));
    m_printToFile->setVisible(!(flags & PD_HIDEPRINTTOFILE));
    m_printToFile->setEnabled(!(flags & PD_DISABLEPRINTTOFILE));
    m_printToFile->setChecked(flags & PD_PRINTTOFILE);
    m_help->setVisible(flags & PD_SHOWHELP);
    // Laid out again because the comment's width depends on whether print-to-file is shown.
    layOutCaptions();
}

// Writes the panel back to the dialog's fields and to the printer object. Only OK calls it,
// through Finished.
void TPrintPanel::Store(TFormPrintCommDialog& d) const
{
    // The name, not the place in a list that may have changed since the dialog opened.
    Printer()->SetPrinter(m_printerName->currentText());
    // Options chosen for every printer in this run are handed over, not only those of the chosen
    // printer.
    for (const auto& [printer, options] : m_jobOptions)
        Printer()->SetJobOptions(printer, options);
    d.Collate = m_collate->isChecked();
    d.PrintRange = m_selection->isChecked() ? prSelection : m_pages->isChecked() ? prPageNums : prAllPages;
    // An empty or invalid box reads as 0.
    d.FromPage = m_from->text().toInt();
    d.ToPage = m_to->text().toInt();
    d.PrintToFile = m_printToFile->isChecked();
    Printer()->SetCollate(d.Collate);
    d.SetNumCopies(m_copies->value());
}

// Translated captions take the room they need; the printer details and the copies box follow.
// The printer and copies groups reach the panel's right margin, the printer's controls keep to
// the group's right edge.
void TPrintPanel::layOutCaptions()
{
    // The groups reach at least the design's right edge, 424 = 8 + 416. Example: at a panel width
    // of 500, groupsRight is 492, the printer group is 484 wide and the copies group is 252.
    const int groupsRight = std::max(424, width() - m_printerGroup->x());
    m_printerGroup->resize(groupsRight - m_printerGroup->x(), m_printerGroup->height());
    m_copiesGroup->resize(groupsRight - m_copiesGroup->x(), m_copiesGroup->height());
    // The controls keep an 8 px margin inside the group's right edge. Properties sits there, and
    // the name box ends 8 px before it.
    const int inner = m_printerGroup->width() - 8;
    m_properties->move(inner - m_properties->width(), m_properties->y());
    m_printerName->resize(m_properties->x() - 8 - m_printerName->x(), m_printerName->height());
    // The caption column is at least 64 px and as wide as the widest translated caption.
    int captionWidth = 64;
    for (QLabel* c : m_captions)
        captionWidth = std::max(captionWidth, c->sizeHint().width());
    TElidedLabel* values[] = {m_status, m_type, m_where, m_comment, m_settings};
    // A value keeps a little room from the longest caption.
    const int valueX = 10 + captionWidth + 6;
    for (int i = 0; i < 5; ++i) {
        m_captions[i]->setGeometry(10, 52 + 17 * i, captionWidth, 17);
        values[i]->setGeometry(valueX, 52 + 17 * i, inner - valueX, 17);
    }
    // Print to file closes the comment's row at the right; the comment gives it room.
    const int toFileWidth = m_printToFile->sizeHint().width();
    // It takes the comment's row, row 3 at y 103, against the inner right edge.
    m_printToFile->setGeometry(inner - toFileWidth, m_comment->y(), toFileWidth, 17);
    if (!m_printToFile->isHidden())
        m_comment->setGeometry(m_comment->x(), m_comment->y(),
                               std::max(0, m_printToFile->x() - 6 - m_comment->x()), m_comment->height());
    // The page range's row: each caption as wide as it needs, its box right after it.
    const int pagesWidth = std::max(70, m_pages->sizeHint().width());
    m_pages->setGeometry(10, 46, pagesWidth, 20);
    const int fromWidth = std::max(36, m_fromLabel->sizeHint().width());
    m_fromLabel->setGeometry(12 + pagesWidth, 47, fromWidth, 18);
    m_from->move(m_fromLabel->x() + fromWidth, m_from->y());
    const int toWidth = std::max(22, m_toLabel->sizeHint().width());
    m_toLabel->setGeometry(m_from->x() + m_from->width() + 4, 47, toWidth, 18);
    m_to->move(m_toLabel->x() + toWidth, m_to->y());
    const int copiesWidth = std::max(110, m_copiesLabel->sizeHint().width());
    m_copiesLabel->setGeometry(10, 24, copiesWidth, 20);
    // The copies box never moves left of its design x of 122.
    m_copies->move(std::max(122, m_copiesLabel->x() + copiesWidth + 2), m_copies->y());
}

// Index -1 (an empty list) yields an empty name, which blanks the details' printer queries, lists
// no options and disables Properties and OK.
void TPrintPanel::printerChanged(int index)
{
    const TPrinter* p = Printer();
    const QString printer = m_printerName->itemText(index);
    m_status->SetFullText(PrinterStateText(p->State(printer)), Qt::ElideRight);
    m_type->SetFullText(p->MakeAndModel(printer), Qt::ElideRight);
    // A path keeps its start and its file name.
    m_where->SetFullText(p->Location(printer), Qt::ElideMiddle);
    m_comment->SetFullText(p->Comment(printer), Qt::ElideRight);
    // Asked once here; JobOption, SetJobOption and the settings line all read m_listed until the
    // next change.
    m_listed =
        printer.isEmpty() || p->IsPdfPrinter(printer) ? std::vector<TQueueOption>() : QueueOptions(printer);
    showSettings();
    m_properties->setEnabled(index >= 0);
    m_ok->setEnabled(index >= 0);
    // Called here also for the first printer during Load, since Execute sets this before calling
    // Load.
    if (OptionsChanged)
        OptionsChanged(false);
}

// Falls back from this run's choice to the printer object's, then to the queue's default, then to
// the first listed value. The result is empty only when the option is not listed.
QByteArray TPrintPanel::JobOption(const QByteArray& name) const
{
    for (const TQueueOption& option : m_listed)
        if (option.Name == name)
            return option.Values.value(ChosenValueIndex(option, chosenOptions(m_printerName->currentText())));
    return QByteArray();
}

// The value is kept for the chosen printer in this run only. It reaches the printer object in
// Store, and no OptionsChanged is raised.
bool TPrintPanel::SetJobOption(const QByteArray& name, const QByteArray& value)
{
    const auto listed = std::find_if(m_listed.begin(), m_listed.end(),
                                     [&](const TQueueOption& option) { return option.Name == name; });
    if (listed == m_listed.end() || !listed->Values.contains(value))
        return false;
    const QString printer = m_printerName->currentText();
    TJobOptions options = chosenOptions(printer);
    PutJobOption(options, name, value);
    keepOptions(printer, options);
    return true;
}

// Replaces the printer's entry or adds one, so each printer has at most one entry.
void TPrintPanel::keepOptions(const QString& printer, const TJobOptions& options)
{
    auto chosen = std::find_if(m_jobOptions.begin(), m_jobOptions.end(),
                               [&](const auto& entry) { return entry.first == printer; });
    if (chosen != m_jobOptions.end())
        chosen->second = options;
    else
        m_jobOptions.emplace_back(printer, options);
    showSettings();
}

// A printer with no entry for this run falls back to the printer object's stored options.
TJobOptions TPrintPanel::chosenOptions(const QString& printer) const
{
    for (const auto& [name, options] : m_jobOptions)
        if (name == printer)
            return options;
    return Printer()->JobOptions(printer);
}

// The sheet works on a copy, so Cancel leaves this run's choices untouched. OK keeps them and
// raises OptionsChanged(true).
void TPrintPanel::propertiesClick()
{
    const QString printer = m_printerName->currentText();
    TJobOptions options = chosenOptions(printer);
    if (!RunPrinterProperties(window(), printer, options))
        return;
    keepOptions(printer, options);
    if (OptionsChanged)
        OptionsChanged(true);
}

// Shows the defaults text when no printer is chosen, nothing is chosen, or every choice equals the
// queue's default.
void TPrintPanel::showSettings()
{
    const QString printer = m_printerName->currentText();
    const TJobOptions chosen = printer.isEmpty() ? TJobOptions() : chosenOptions(printer);
    QStringList shown;
    if (!chosen.empty())
        shown = ChosenOptionTexts(m_listed, chosen);
    m_settings->SetFullText(shown.isEmpty() ? ControlString(PrinterDefaultsString)
                                            : shown.join(QStringLiteral(", ")),
                            Qt::ElideRight);
}

// The page boxes can be edited only while Pages is checked.
void TPrintPanel::rangeChanged()
{
    const bool pages = m_pages->isChecked();
    m_from->setEnabled(pages);
    m_to->setEnabled(pages);
}

// The geometry matches FixedSize and the panel's design size, 432 x 302.
TFormPrintCommDialog::TFormPrintCommDialog(QWidget* parent) : TFormCommonDialog(parent)
{
    setObjectName(QStringLiteral("PD"));
    setGeometry(0, 0, 432, 302);
    SetOkButtonCaption(QStringLiteral("&Ok"));
    SetCancelButtonCaption(QStringLiteral("Cancel"));
}

TFormPrintCommDialog::~TFormPrintCommDialog() = default;

// Lets the host find each standard item by its Windows id through the object names in PrintItems.
std::span<const THostedItem> TFormPrintCommDialog::ItemMap() const
{
    return PrintItems;
}

void TFormPrintCommDialog::SetNumCopies(int copies)
{
    Copies = copies;
    Printer()->SetCopies(copies);
}

// Returns true only when the frame ends with result 1 and OK was pressed. The fields and the
// printer object change only then, through Store.
bool TFormPrintCommDialog::Execute()
{
    SetForm(parentWidget() ? parentWidget()->window() : nullptr);
    RescaleParent();
    // The warning is shown only when the dialog's options ask for it, and the dialog still runs
    // afterwards.
    if ((Options & poWarning) && Printer()->Printers().isEmpty())
        MessageDlg(ControlString(NoPrinterInstalledString), mtWarning, mbOK);
    auto* panel = new TPrintPanel;
    m_panel = panel;
    // Set before Load, so the first printer's printerChanged already reaches OnJobOptionsChange.
    panel->OptionsChanged = [this](bool properties) {
        if (OnJobOptionsChange)
            OnJobOptionsChange(properties);
    };
    panel->Load(*this);
    panel->Help = [this] { DoHelp(); };
    bool accepted = false;
    // The panel's values are taken before the frame takes it down.
    TPrintPanel* const running = panel;
    panel->Finished = [this, &accepted, running](bool ok) {
        accepted = ok;
        if (ok)
            running->Store(*this);
        CloseFrame(ok ? 1 : 0);
    };
    const int result = TaskModalDialog(panel);
    return result == 1 && accepted;
}

// m_panel is a QPointer, so once the panel is gone this returns an empty value.
QByteArray TFormPrintCommDialog::JobOption(const QByteArray& name) const
{
    const auto* panel = static_cast<const TPrintPanel*>(m_panel.data());
    return panel ? panel->JobOption(name) : QByteArray();
}

// False when no panel exists, as well as when the panel refuses the option or value.
bool TFormPrintCommDialog::SetJobOption(const QByteArray& name, const QByteArray& value)
{
    auto* panel = static_cast<TPrintPanel*>(m_panel.data());
    return panel && panel->SetJobOption(name, value);
}
