/*
 * Builds the page-setup controls as a Qt panel: a paper-size combo, orientation radios, four
 * margin spin boxes, a sample page and Printer and Help buttons. Execute loads PaperSize, Margins
 * and MinMargins into a new panel, runs it hosted, and on OK reads the paper and margins back. A
 * printer chosen through the Printer button is adopted only on OK. Lengths are kept as integers in
 * thousandths of an inch or hundredths of a millimetre, and the spin boxes show them as doubles
 * through MeasureToDisplay and DisplayToMeasure. The sample is drawn by paintPage, which scales
 * the paper into the widget and lets OnPaintPage take over each part.
 */
#include "controls/page_setup_dialog.h"

#include "controls/control_strings.h"
#include "controls/printer_setup_dialog.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/printer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace {

// Design size of the standard controls, in dialog units at 8 x 16.
constexpr QSize PageSetupDesign(360, 390);

// Each entry ties an identifier to the object name that the panel below gives a widget. The three
// buttonBox entries are told apart by their standard button. The sample widget "pageSample" has no
// entry.
constexpr THostedItem PageSetupItems[] = {
    {1, "buttonBox", QDialogButtonBox::Ok},
    {2, "buttonBox", QDialogButtonBox::Cancel},
    {1026, "printerButton"},
    {1038, "buttonBox", QDialogButtonBox::Help},
    {1056, "portraitRadio"},
    {1057, "landscapeRadio"},
    {1073, "marginsGroup"},
    {1137, "paperSizeCombo"},
    {1155, "leftMarginEdit"},
    {1156, "topMarginEdit"},
    {1157, "rightMarginEdit"},
    {1158, "bottomMarginEdit"},
};

// A widget that paints by a function.
class TPaintHost : public QWidget {
public:
    using QWidget::QWidget;
    // Until this is set, paint events draw nothing.
    std::function<void(QWidget*)> OnPaint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (OnPaint)
            OnPaint(this);
    }
};

// The order matters: Set falls back to index 0 (Letter) for inches and index 4 (A4) for
// millimetres.
constexpr QPageSize::PageSizeId PaperSizes[] = {
    QPageSize::Letter, QPageSize::Legal, QPageSize::Executive,  QPageSize::A3,         QPageSize::A4,
    QPageSize::A5,     QPageSize::B5,    QPageSize::Envelope10, QPageSize::EnvelopeDL, QPageSize::EnvelopeC5,
};

QPageSize::Unit QtUnit(TPageMeasureUnits units)
{
    return units == pmInches ? QPageSize::Inch : QPageSize::Millimeter;
}

// A paper's portrait size in the dialog's units.
QSize PaperInUnits(QPageSize::PageSizeId id, TPageMeasureUnits units)
{
    // For example, A4 in millimetres is 210 x 297, which gives 21000 x 29700. Letter in inches is
    // 8.5 x 11, which gives 8500 x 11000.
    const QSizeF shown = QPageSize(id).size(QtUnit(units));
    return QSize(DisplayToMeasure(shown.width(), units), DisplayToMeasure(shown.height(), units));
}

// The page-setup dialog's standard controls: paper, orientation and margins.
class TPageSetupPanel : public QDialog {
public:
    // The edits are kept in the order Left, Right, Top, Bottom, which is not the struct's order.
    // They are laid out two to a row (row i/2, column (i%2)*2), so Left and Right share row 0.
    // Each option flag disables its whole group or button.
    TPageSetupPanel(TPageMeasureUnits units, unsigned options) : m_units(units)
    {
        auto* layout = new QVBoxLayout(this);
        auto* paper = new QGroupBox(ControlString(PrintSetupPaperString), this);
        auto* paperLayout = new QFormLayout(paper);
        Size = new QComboBox(paper);
        Size->setObjectName(QStringLiteral("paperSizeCombo"));
        for (QPageSize::PageSizeId id : PaperSizes)
            Size->addItem(QPageSize::name(id), QVariant::fromValue(int(id)));
        paperLayout->addRow(ControlString(PageSetupSizeString), Size);
        paper->setEnabled(!(options & poDisablePaper));
        layout->addWidget(paper);

        auto* bottom = new QHBoxLayout;
        auto* orientation = new QGroupBox(ControlString(PageSetupOrientationString), this);
        auto* orientationLayout = new QVBoxLayout(orientation);
        Portrait = new QRadioButton(ControlString(PageSetupPortraitString), orientation);
        Portrait->setObjectName(QStringLiteral("portraitRadio"));
        Landscape = new QRadioButton(ControlString(PageSetupLandscapeString), orientation);
        Landscape->setObjectName(QStringLiteral("landscapeRadio"));
        orientationLayout->addWidget(Portrait);
        orientationLayout->addWidget(Landscape);
        orientation->setEnabled(!(options & poDisableOrientation));
        bottom->addWidget(orientation);

        auto* margins = new QGroupBox(ControlString(units == pmInches ? PageSetupMarginsInchesString
                                                                      : PageSetupMarginsMillimetresString),
                                      this);
        margins->setObjectName(QStringLiteral("marginsGroup"));
        auto* grid = new QGridLayout(margins);
        const char* const names[] = {"leftMarginEdit", "rightMarginEdit", "topMarginEdit",
                                     "bottomMarginEdit"};
        const int captions[] = {PageSetupLeftString, PageSetupRightString, PageSetupTopString,
                                PageSetupBottomString};
        for (int i = 0; i < 4; ++i) {
            auto* edit = new QDoubleSpinBox(margins);
            edit->setObjectName(QString::fromLatin1(names[i]));
            // Thousandths of an inch and hundredths of a millimetre both show whole.
            edit->setDecimals(units == pmInches ? 3 : 2);
            // One step is a tenth of an inch or one millimetre.
            edit->setSingleStep(units == pmInches ? 0.1 : 1.0);
            auto* label = new QLabel(ControlString(captions[i]), margins);
            label->setBuddy(edit);
            grid->addWidget(label, i / 2, (i % 2) * 2);
            grid->addWidget(edit, i / 2, (i % 2) * 2 + 1);
            Edits[i] = edit;
        }
        margins->setEnabled(!(options & poDisableMargins));
        bottom->addWidget(margins, 1);
        Sample = new TPaintHost(this);
        Sample->setObjectName(QStringLiteral("pageSample"));
        Sample->setMinimumHeight(140);
        layout->addWidget(Sample, 1);
        layout->addLayout(bottom);

        QDialogButtonBox* box = AddHostedOkCancel(this, layout);
        PrinterButton =
            box->addButton(ControlString(PageSetupPrinterButtonString), QDialogButtonBox::ActionRole);
        PrinterButton->setObjectName(QStringLiteral("printerButton"));
        PrinterButton->setEnabled(!(options & poDisablePrinter));
        HelpButton = box->addButton(QDialogButtonBox::Help);
        // The Help button is shown only with poShowHelp.
        HelpButton->setVisible(options & poShowHelp);
        // A new paper size or orientation first resets the margin ranges and then repaints.
        // Because setRange clamps a spin box's value, a margin wider than the new paper shrinks to
        // fit.
        connect(Size, &QComboBox::currentIndexChanged, this, [this] {
            limitMargins();
            Sample->update();
        });
        // toggled fires both when Landscape is checked and when it is unchecked, so choosing
        // Portrait is covered too.
        connect(Landscape, &QRadioButton::toggled, this, [this] {
            limitMargins();
            Sample->update();
        });
        for (QDoubleSpinBox* edit : Edits)
            connect(edit, &QDoubleSpinBox::valueChanged, Sample, qOverload<>(&QWidget::update));
    }

    // Paper size (portrait or landscape), margins and their lower limits, in the units.
    void Set(QSize paper, const TPageMargins& margins, const TPageMargins& minimum)
    {
        // A landscape size is matched by its portrait form. For example, 11000 x 8500 in inches
        // becomes 8500 x 11000, which is Letter at index 0, with Landscape checked. If no listed
        // paper matches, a Custom item with data -1 keeps the size. An empty size, such as the
        // default 0 x 0, takes the per-unit fallback instead.
        m_minimum = minimum;
        const bool landscape = paper.width() > paper.height();
        const QSize portrait = landscape ? paper.transposed() : paper;
        int found = -1;
        for (int i = 0; i < Size->count(); ++i)
            if (PaperInUnits(QPageSize::PageSizeId(Size->itemData(i).toInt()), m_units) == portrait)
                found = i;
        if (found < 0 && !portrait.isEmpty()) {
            // A size of no listed paper stays selectable as it is.
            Size->addItem(ControlString(PageSetupCustomString), QVariant::fromValue(-1));
            m_custom = portrait;
            found = Size->count() - 1;
        } else if (found < 0) {
            found = m_units == pmInches ? 0 : 4; // Letter, A4
        }
        // The ranges must fit the final paper and orientation before the values are set. Otherwise
        // setValue would clamp the margins to an older or default range. For this reason
        // limitMargins runs again after the radio is checked.
        Size->setCurrentIndex(found);
        (landscape ? Landscape : Portrait)->setChecked(true);
        limitMargins();
        // This order matches Edits: Left, Right, Top, Bottom.
        const int values[] = {margins.Left, margins.Right, margins.Top, margins.Bottom};
        for (int i = 0; i < 4; ++i)
            Edits[i]->setValue(MeasureToDisplay(values[i], m_units));
    }

    // Data of -1 marks the Custom item, whose portrait size is m_custom. Landscape swaps width and
    // height.
    QSize Paper() const
    {
        const int id = Size->currentData().toInt();
        const QSize portrait = id < 0 ? m_custom : PaperInUnits(QPageSize::PageSizeId(id), m_units);
        return Landscape->isChecked() ? portrait.transposed() : portrait;
    }

    // The shown values are rounded back to whole units, so 0.75 inch gives 750.
    TPageMargins Margins() const
    {
        TPageMargins m;
        m.Left = DisplayToMeasure(Edits[0]->value(), m_units);
        m.Right = DisplayToMeasure(Edits[1]->value(), m_units);
        m.Top = DisplayToMeasure(Edits[2]->value(), m_units);
        m.Bottom = DisplayToMeasure(Edits[3]->value(), m_units);
        return m;
    }

    TPageMargins MinimumMargins() const { return m_minimum; }

    QComboBox* Size;
    QRadioButton* Portrait;
    QRadioButton* Landscape;
    QDoubleSpinBox* Edits[4];
    TPaintHost* Sample;
    QPushButton* PrinterButton;
    QPushButton* HelpButton;

private:
    // A margin lies between its minimum and the paper's width or height.
    void limitMargins()
    {
        const QSize paper = Paper();
        const int minimum[] = {m_minimum.Left, m_minimum.Right, m_minimum.Top, m_minimum.Bottom};
        for (int i = 0; i < 4; ++i) {
            const int extent = i < 2 ? paper.width() : paper.height();
            Edits[i]->setRange(MeasureToDisplay(minimum[i], m_units), MeasureToDisplay(extent, m_units));
        }
    }

    TPageMeasureUnits m_units;
    TPageMargins m_minimum;
    QSize m_custom;
};

} // namespace

// For example, 1000 in inches shows as 1.0, and 2540 in millimetres shows as 25.4.
double MeasureToDisplay(int value, TPageMeasureUnits units)
{
    return units == pmInches ? value / 1000.0 : value / 100.0;
}

int DisplayToMeasure(double shown, TPageMeasureUnits units)
{
    // The value is rounded to the nearest unit rather than truncated, so 25.4 mm gives 2540 even
    // if the double product lands just below it.
    return int(std::lround(shown * (units == pmInches ? 1000.0 : 100.0)));
}

int ConvertMeasure(int value, TPageMeasureUnits from, TPageMeasureUnits to)
{
    // For example, 1000 thousandths of an inch gives lround(2540.0) = 2540, and 2540 hundredths of
    // a millimetre gives 1000.
    if (from == to)
        return value;
    // 1 inch = 2540 hundredths of a millimetre.
    return from == pmInches ? int(std::lround(value * 2.54)) : int(std::lround(value / 2.54));
}

TFormPageSetupDialog::TFormPageSetupDialog(QWidget* parent) : TFormCommonDialog(parent)
{
    // The form starts at the size the hosted controls need.
    resize(FixedSize());
}

QSize TFormPageSetupDialog::FixedSize() const
{
    return HostedDialogSize(PageSetupDesign);
}

QString TFormPageSetupDialog::DefaultTitle() const
{
    return ControlString(PageSetupTitleString);
}

std::span<const THostedItem> TFormPageSetupDialog::ItemMap() const
{
    return PageSetupItems;
}

void TFormPageSetupDialog::RedrawPage()
{
    // Outside a run the handle is no TPageSetupPanel, so the cast gives null and nothing is
    // repainted.
    if (auto* panel = dynamic_cast<TPageSetupPanel*>(DialogHandle()))
        panel->Sample->update();
}

// Consider a 300 x 200 sample and portrait Letter in inches, 8500 x 11000. The scale is
// min(292/8500, 192/11000) = 0.01745, so the page is 148 x 192 at (76, 4). A 1000 margin then
// insets it by 17 pixels.
void TFormPageSetupDialog::paintPage(QWidget* sample)
{
    auto* panel = dynamic_cast<TPageSetupPanel*>(DialogHandle());
    if (!panel)
        return;
    const QSize paper = panel->Paper();
    if (paper.width() <= 0 || paper.height() <= 0)
        return;
    // The page as large as the sample allows, in its proportions, centred.
    const double scale = std::min((sample->width() - 8) / double(paper.width()),
                                  (sample->height() - 8) / double(paper.height()));
    if (scale <= 0)
        return;
    const int w = int(paper.width() * scale), h = int(paper.height() * scale);
    const QRect page((sample->width() - w) / 2, (sample->height() - h) / 2, w, h);
    const auto inside = [&](const TPageMargins& m) {
        return page.adjusted(int(m.Left * scale), int(m.Top * scale), -int(m.Right * scale),
                             -int(m.Bottom * scale));
    };
    const QRect margin = inside(panel->Margins());
    // Parts are offered in this order. ppEnvStamp and ppYAFullPage are never passed.
    const struct {
        TPageSetupPaintPart Part;
        QRect Rect;
    } parts[] = {{ppFullPage, page},
                 {ppMinMarginRect, inside(panel->MinimumMargins())},
                 {ppMarginRect, margin},
                 {ppGreekText, margin.adjusted(2, 2, -2, -2)}};
    QPainter p(sample);
    TCanvas canvas(&p);
    // With a handler, only the blank page is the dialog's own.
    const bool contents = !OnPaintPage && !(Options & poDisablePagePainting);
    for (const auto& part : parts) {
        const QRect& r = part.Rect;
        // QRect's right and bottom are inclusive, so one is added to give TRect exclusive edges. A
        // handler returning true skips the dialog's own drawing of that part, even the blank page.
        if (OnPaintPage &&
            OnPaintPage(this, &canvas, TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1), part.Part))
            continue;
        if (part.Part == ppFullPage) {
            // A shadow offset by 3 pixels is drawn under the white page.
            p.fillRect(r.translated(3, 3), sample->palette().color(QPalette::Shadow));
            p.fillRect(r, Qt::white);
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else if (contents && part.Part == ppMarginRect && r.isValid()) {
            p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else if (contents && part.Part == ppGreekText && r.isValid()) {
            // Lines of grey in place of text.
            for (int y = r.top() + 2; y + 2 <= r.bottom(); y += 4)
                p.fillRect(QRect(r.left(), y, y % 20 == 2 ? r.width() * 2 / 3 : r.width(), 2), Qt::lightGray);
        }
    }
}

bool TFormPageSetupDialog::DoPrinter()
{
    // Without a handler the printer-setup dialog always opens.
    return !OnPrinter || OnPrinter(this);
}

bool TFormPageSetupDialog::Execute()
{
    // This is only a warning; the dialog still runs with no printer installed.
    if (!(Options & poNoWarning) && Printer()->Printers().isEmpty())
        MessageDlg(ControlString(NoPrinterInstalledString), mtWarning, mbOK);
    auto* panel = new TPageSetupPanel(Measurements, Options);
    panel->Set(PaperSize, Margins, MinMargins);
    panel->Sample->OnPaint = [this](QWidget* sample) { paintPage(sample); };
    // The printer chosen through the Printer button becomes the printer object's only on OK.
    QString printer;
    TJobOptions printerOptions;
    // The printer setup writes into these locals during the run, and they are applied only after
    // OK.
    connect(panel->PrinterButton, &QPushButton::clicked, this, [this, panel, &printer, &printerOptions] {
        if (DoPrinter())
            RunPrinterSetup(panel, printer, printerOptions);
    });
    connect(panel->HelpButton, &QPushButton::clicked, this, [this] { DoHelp(); });
    QSize paper;
    TPageMargins margins;
    // The read-back accepts every OK and reads the values while the panel still exists. On Cancel,
    // PaperSize, Margins and the printer stay unchanged.
    if (!RunHosted(panel, [panel, &paper, &margins] {
            paper = panel->Paper();
            margins = panel->Margins();
            return true;
        }))
        return false;
    PaperSize = paper;
    Margins = margins;
    // The printer is taken only when the Printer button left a printer name behind.
    if (!printer.isEmpty())
        TakePrinter(printer, printerOptions);
    return true;
}
