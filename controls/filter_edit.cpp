/*
 * Edits a filter kept as one string of names and patterns joined by "|" (such as
 * "Text|*.txt|All|*") in a two-column grid. Cells, SetCells, RowCount and SetRowCount treat the
 * grid as one whose row 0 is the column header, so data row r lives in table row r - 1. Each show
 * that Qt itself starts runs FormShow, which splits the filter into the grid. OK joins the
 * complete rows back into the filter and accepts; Cancel rejects and leaves the filter alone.
 */
#include "controls/filter_edit.h"

#include "controls/control_strings.h"
#include "lang/string_ids.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

namespace {

// Rows the grid starts with and grows by, header row included in the first.
constexpr int kRowStep = 10;

// "|" separates the names and patterns in the saved filter, so a cell cannot hold one: typed or
// pasted, it is refused before it reaches the cell.
class NoBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only a line editor gets the validator, whose pattern [^|]* accepts any text without a bar;
    // any other editor is returned unchanged.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), line));
        return editor;
    }
};

} // namespace

TFilterPropsDlg::TFilterPropsDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FilterPropsDlg"));
    setWindowTitle(ControlString(FilterEditorCaptionString));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);
    setFixedSize(479, 342);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 463, 289);

    // kRowStep table rows plus the header give RowCount 11 at start, so data rows 1..10 exist
    // before FormShow has to grow the grid.
    FilterGrid = new QTableWidget(kRowStep, 2, this);
    FilterGrid->setObjectName(QStringLiteral("FilterGrid"));
    FilterGrid->setFrameShape(QFrame::NoFrame);
    FilterGrid->setGeometry(10, 10, 459, 285);
    FilterGrid->setHorizontalHeaderLabels(
        {ControlString(FilterNameColumnString), ControlString(FilterColumnString)});
    FilterGrid->verticalHeader()->setVisible(false);
    // The grid is the delegate's parent, so the delegate goes when the grid does.
    FilterGrid->setItemDelegate(new NoBarDelegate(FilterGrid));
    FilterGrid->verticalHeader()->setDefaultSectionSize(20);
    FilterGrid->horizontalHeader()->setStretchLastSection(true);
    FilterGrid->setColumnWidth(0, 180);
    FilterGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);

    OKBtn = new QPushButton(ControlString(FilterEditorOKString), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(316, 308, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });

    CancelBtn = new QPushButton(ControlString(HostedCancelCaptionString), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(396, 308, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Centres on the owner's screen, or on the primary screen when there is no owner; with no
    // screen at all the dialog keeps its default position.
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Row 0 reads the header text. A cell never written has no item and reads as an empty string, as
// does a missing header.
QString TFilterPropsDlg::Cells(int col, int row) const
{
    if (row == 0) {
        const QTableWidgetItem* header = FilterGrid->horizontalHeaderItem(col);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* item = FilterGrid->item(row - 1, col);
    return item ? item->text() : QString();
}

// Items are created on first write, so cells left untouched since clearContents have no item; row
// 0 replaces the header item instead.
void TFilterPropsDlg::SetCells(int col, int row, const QString& text)
{
    if (row == 0) {
        FilterGrid->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    if (QTableWidgetItem* item = FilterGrid->item(row - 1, col))
        item->setText(text);
    else
        FilterGrid->setItem(row - 1, col, new QTableWidgetItem(text));
}

// Counts the header as a row: 10 table rows give 11.
int TFilterPropsDlg::RowCount() const
{
    return FilterGrid->rowCount() + 1;
}

// Never fewer than one data row: SetRowCount(0) or SetRowCount(1) leaves one table row, and
// SetRowCount(21) leaves 20.
void TFilterPropsDlg::SetRowCount(int rows)
{
    FilterGrid->setRowCount(std::max(rows, 2) - 1);
}

void TFilterPropsDlg::FormShow()
{
    // Empties every cell but keeps the row count, so rows grown earlier for a longer filter stay,
    // blank.
    FilterGrid->clearContents();
    // "Text|*.txt|All|*" becomes "Text", "*.txt", "All", "*", "" and fills rows 1 and 2; an empty
    // filter gives "", "" and one blank row 1; an odd count such as "A|B|C" puts C beside an empty
    // pattern.
    const QStringList pieces = (m_filter + QLatin1Char('|')).split(QLatin1Char('|'));
    // The appended "|" leaves one empty piece after the last real one.
    int row = 1;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2, ++row) {
        // Data row 11 reaches RowCount 11 and grows the grid to 21, so rows 11..20 become
        // available.
        if (row >= RowCount())
            SetRowCount(RowCount() + kRowStep);
        SetCells(0, row, pieces.at(i));
        SetCells(1, row, pieces.at(i + 1));
    }
}

void TFilterPropsDlg::OKBtnClick()
{
    // Moving the current cell away commits a cell still being typed into.
    FilterGrid->setCurrentIndex(QModelIndex());
    QString result;
    for (int row = 1; row < RowCount(); ++row) {
        // A name or pattern of blanks alone counts as missing, as an empty one does.
        const QString name = Cells(0, row).trimmed();
        const QString pattern = Cells(1, row).trimmed();
        // A row with only one side filled is dropped whole, so names and patterns in the result
        // stay paired.
        if (name.isEmpty() || pattern.isEmpty())
            continue;
        result += name + QLatin1Char('|') + pattern + QLatin1Char('|');
    }
    // Drops the last bar, so "Text|*.txt|" becomes "Text|*.txt"; with no complete row the result
    // stays empty.
    result.chop(1);
    m_filter = result;
    accept();
}

void TFilterPropsDlg::showEvent(QShowEvent* event)
{
    // Spontaneous shows, such as the window system restoring the window, skip the reload so cells
    // being edited keep their text.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
