/*
 * A dialog that edits one of a paper's three position tables (label positions, extra lines or
 * other shapes) as a scrolling grid of rows, one row per table entry. The constructor builds a
 * fixed frame, then Setup copies the paper into EditPaper, creates each row's labels, fields and
 * style boxes from the mode's Field table and shrinks the window to fit. StoreValues checks every
 * field before writing any into the copy, and OkBtnClick copies it back to the caller's paper.
 * Fields are found again by their object names, so creation and lookup must use the same rowName
 * scheme.
 */
#include "app/shape_info_edit_dlg.h"

#include "app/dialog_text.h"
#include "app/position_boxes.h"
#include "document/paper_type.h"
#include "interface/context_help.h"
#include "interface/dialog_form.h"
#include "interface/interface_language.h"
#include "platform/application.h"
#include "platform/message_box.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Group widths indexed by Mode, which Setup clamps to 0..2; the dialog is built for 357 and Setup
// widens or narrows it by the difference.
constexpr int kGroupWidth[] = {240, 440, 540};
// Full height of the group; the rows are shrunk to fit below it and scroll beyond it.
constexpr int kGroupHeight = 301;
// Vertical distance between rows: labels sit at 24*row+38, fields and boxes at 24*row+35, headers
// at 15.
constexpr int kRowStep = 24;

// The value field of row i of a table of the paper.
template <auto List, auto Member>
int32_t& RowValue(PaperType& p, int i)
{
    // i must be below the size of that table; callers loop up to rowCount, which reads the same
    // table for the mode.
    return (p.*List)[size_t(i)].*Member;
}

// The sheet side a label position must stay within.
enum TSheetSide { SideNone, SideWidth, SideLength };

// One entry field of a row: its name prefix, column, help context, whether it holds a size or a
// position, the least value it takes, the table value it stands for, and for a label position
// the side of the sheet it lies along. Fields are made in this order, which is the order the tab
// key takes.
struct Field {
    const char* prefix;
    int left;
    int helpContext;
    TSheetValueKind kind;
    int least;
    int32_t& (*value)(PaperType&, int);
    TSheetSide side = SideNone;
};

// A mode outside 0..2 is clamped, so it selects the nearest table rather than indexing past the
// array.
const std::vector<Field>& fields(int mode)
{
    // Built once and shared by every dialog; mode 0 has two fields per row, mode 1 four and mode 2
    // five.
    static const std::vector<Field> table[3] = {
        {{"pEX", 90, ShapeLeftHelpString, SheetPosition, 0, RowValue<&PaperType::Shapes, &PaperShape::X>,
          SideWidth},
         {"pEY", 150, ShapeTopHelpString, SheetPosition, 0, RowValue<&PaperType::Shapes, &PaperShape::Y>,
          SideLength}},
        {{"pEXFrom", 90, ExtraLineXFromHelpString, SheetPosition, 0,
          RowValue<&PaperType::ExtraLines, &PaperExtraLine::XFrom>},
         {"pEYFrom", 150, ExtraLineYFromHelpString, SheetPosition, 0,
          RowValue<&PaperType::ExtraLines, &PaperExtraLine::YFrom>},
         {"pEXTo", 290, ExtraLineXToHelpString, SheetPosition, 0,
          RowValue<&PaperType::ExtraLines, &PaperExtraLine::XTo>},
         {"pEYTo", 350, ExtraLineYToHelpString, SheetPosition, 0,
          RowValue<&PaperType::ExtraLines, &PaperExtraLine::YTo>}},
        {{"pW", 170, ShapeWidthHelpString, SheetSize, 1,
          RowValue<&PaperType::OtherShapes, &PaperOtherShape::Width>},
         {"pH", 240, ShapeLengthHelpString, SheetSize, 1,
          RowValue<&PaperType::OtherShapes, &PaperOtherShape::Height>},
         {"pX", 310, ShapeLeftHelpString, SheetPosition, 0,
          RowValue<&PaperType::OtherShapes, &PaperOtherShape::X>},
         {"pY", 380, ShapeTopHelpString, SheetPosition, 0,
          RowValue<&PaperType::OtherShapes, &PaperOtherShape::Y>},
         {"pCore", 450, ShapeCoreHelpString, SheetSize, 0,
          RowValue<&PaperType::OtherShapes, &PaperOtherShape::CoreWidth>}},
    };
    return table[std::clamp(mode, 0, 2)];
}

// For example, prefix "pEX" and row 3 give "pEX3"; Setup names the controls this way and
// StoreValues finds them again by the same name.
QString rowName(const char* prefix, int row) { return QString::fromLatin1(prefix) + QString::number(row); }

} // namespace

// EditPaper is a working copy owned by the dialog: edits stay there until OK copies them back.
TShapeInfoEditDlg::TShapeInfoEditDlg(QWidget* owner) : QDialog(owner), EditPaper(std::make_unique<PaperType>())
{
    SetUpFixedDialog(this, "ShapeInfoEditDlg", 377, 360);

    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    GroupBox->setGeometry(8, 12, 357, kGroupHeight);
    auto* layout = new QVBoxLayout(GroupBox);
    layout->setContentsMargins(2, 2, 2, 2);
    // The form sizes the group itself, down to a single row.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    ScrollBox1 = new QScrollArea(GroupBox);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the rows widget keeps the size Setup gives it and the area scrolls instead
    // of squeezing the rows.
    ScrollBox1->setWidgetResizable(false);
    layout->addWidget(ScrollBox1);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("Rows"));
    ScrollBox1->setWidget(m_rows);

    OkBtn = new QPushButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setGeometry(198, 327, 75, 25);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(278, 327, 75, 25);
    OkBtn->setText(LoadLangStr(OKButtonString));
    CancelBtn->setText(LoadLangStr(CancelButtonString));

    connect(OkBtn, &QPushButton::clicked, this, [this] { Application->Guard([this] { OkBtnClick(); }); });
    // Cancel ends with 2; the caller's paper is untouched because only EditPaper was edited.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    InstallContextHelp(this);
}

TShapeInfoEditDlg::~TShapeInfoEditDlg() = default;

void TShapeInfoEditDlg::addHeader(int left, const QString& text)
{
    auto* l = new QLabel(text, m_rows);
    l->setTextFormat(Qt::PlainText);
    l->move(left, 15);
    l->adjustSize();
}

void TShapeInfoEditDlg::addRowLabel(const QString& name, int left, int row, const QString& text)
{
    auto* l = new QLabel(text, m_rows);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->move(left, kRowStep * row + 38);
    l->adjustSize();
}

QLineEdit* TShapeInfoEditDlg::addEntry(const QString& name, int left, int row, int helpContext, int width)
{
    auto* e = new QLineEdit(m_rows);
    e->setObjectName(name);
    e->setGeometry(left, kRowStep * row + 35, width, 21);
    // Lets eventFilter see this field's key presses.
    e->installEventFilter(this);
    SetHelpContext(e, helpContext);
    return e;
}

int TShapeInfoEditDlg::rowCount() const
{
    switch (Mode) {
    case LabelPositions: return int(EditPaper->Shapes.size());
    case ExtraLines: return int(EditPaper->ExtraLines.size());
    default: return int(EditPaper->OtherShapes.size());
    }
}

QLineEdit* TShapeInfoEditDlg::entry(const QString& name) const
{
    // All row controls are direct children of m_rows; a missing name gives null, which every
    // caller skips.
    return m_rows->findChild<QLineEdit*>(name, Qt::FindDirectChildrenOnly);
}

QComboBox* TShapeInfoEditDlg::styleBox(int row) const
{
    return m_rows->findChild<QComboBox*>(rowName("pStyle", row), Qt::FindDirectChildrenOnly);
}

// Called after construction to fill the dialog; it keeps the paper pointer for OkBtnClick and
// edits only the copy.
void TShapeInfoEditDlg::Setup(int mode, PaperType* paper)
{
    TargetPaper = paper;
    CopyPaperType(paper, EditPaper.get());
    Mode = std::clamp(mode, 0, 2);

    const int rows = rowCount();
    const QString circle = LoadLangStr(CircleString), rectangle = LoadLangStr(RectangleString);
    const QString colon = QStringLiteral(" : ");
    int caption = ShapeInfoString;
    if (Mode == LabelPositions) {
        addHeader(110, QStringLiteral("X"));
        addHeader(170, QStringLiteral("Y"));
    } else if (Mode == ExtraLines) {
        caption = ExtraLineInfoString;
        const QString texts[] = {LoadLangStr(FromHeaderString), QStringLiteral("X"), QStringLiteral("Y"),
                                 LoadLangStr(ToHeaderString), QStringLiteral("X"), QStringLiteral("Y")};
        const int lefts[] = {20, 110, 170, 220, 310, 370};
        for (int k = 0; k < 6; ++k)
            addHeader(lefts[k], texts[k]);
    } else {
        caption = OtherShapeInfoString;
        const QString texts[] = {LoadLangStr(ShapeString),       LoadLangStr(StyleHeaderString),
                                 LoadLangStr(WidthHeaderString), LoadLangStr(HeightHeaderString),
                                 QStringLiteral("X"),            QStringLiteral("Y"),
                                 LoadLangStr(CoreWidthHeaderString)};
        const int lefts[] = {20, 90, 170, 240, 310, 380, 450};
        for (int k = 0; k < 7; ++k)
            addHeader(lefts[k], texts[k]);
    }
    // Any style other than ShapeCircle labels the rows as rectangles.
    const QString word = EditPaper->ShapeStyle != ShapeCircle ? rectangle : circle;
    const QString line = LoadLangStr(LineString), shape = LoadLangStr(ShapeString);
    // Row by row, each row's controls from left to right: the order the tab key takes.
    for (int i = 0; i < rows; ++i) {
        const QString number = QString::number(i + 1) + colon;
        if (Mode == LabelPositions) {
            addRowLabel(rowName("pL", i), 20, i, word + number);
        } else if (Mode == ExtraLines) {
            addRowLabel(rowName("pFrom", i), 20, i, line + number);
            addRowLabel(rowName("pTo", i), 220, i, line + number);
        } else {
            addRowLabel(rowName("pFrom", i), 20, i, shape + QStringLiteral(" ") + number);
            auto* box = new QComboBox(m_rows);
            box->setObjectName(rowName("pStyle", i));
            box->setGeometry(90, kRowStep * i + 35, 65, 21);
            box->addItems({circle, rectangle});
            box->installEventFilter(this);
            SetHelpContext(box, ShapeKindHelpString);
        }
        for (const Field& f : fields(Mode))
            addEntry(rowName(f.prefix, i), f.left, i, f.helpContext);
    }
    setWindowTitle(LoadLangStr(caption));
    GroupBox->setTitle(LoadLangStr(caption));

    // The form fits the mode's columns and, up to the group's height, its rows.
    const int d = GroupBox->width() - kGroupWidth[Mode];
    // Height the rows need: three rows give 2*24+76 = 124, so e = 301 - 124 = 177. From eleven
    // rows on (316) e is 0, the group keeps its full height and the rows scroll.
    const int h = (rows - 1) * kRowStep + 76;
    const int e = h < kGroupHeight ? GroupBox->height() - h : 0;
    setFixedSize(width() - d, height() - e);
    GroupBox->resize(GroupBox->width() - d, GroupBox->height() - e);
    // The buttons are placed relative to the bottom right, so they follow both the width and the
    // height change.
    for (QPushButton* b : {OkBtn, CancelBtn})
        b->move(b->x() - d, b->y() - e);
    m_rows->adjustSize();
    // An 8-pixel margin beyond the furthest control tells the scroll area how far to scroll.
    m_rows->resize(m_rows->childrenRect().right() + 8, m_rows->childrenRect().bottom() + 8);
    // The group's caption takes more room here than the rows were laid out for: a group that
    // holds all its rows grows until none is hidden.
    if (e > 0) {
        // Activating the layout first gives the scroll area its real height, from which the hidden
        // part is measured.
        GroupBox->layout()->activate();
        const int hidden = m_rows->height() - ScrollBox1->height();
        // The growth never takes the group past kGroupHeight: with 10 pixels hidden and a group of
        // 124, it grows by 10.
        const int grow = std::max(0, std::min(hidden, kGroupHeight - GroupBox->height()));
        if (grow > 0) {
            setFixedSize(width(), height() + grow);
            GroupBox->resize(GroupBox->width(), GroupBox->height() + grow);
            for (QPushButton* b : {OkBtn, CancelBtn})
                b->move(b->x(), b->y() + grow);
        }
    }

    ApplyLanguageCharset(this);

    // Fill, each field found by its name.
    for (int i = 0; i < rows; ++i) {
        for (const Field& f : fields(Mode))
            if (QLineEdit* e = entry(rowName(f.prefix, i)))
                e->setText(QString::number(f.value(*EditPaper, i)));
        if (Mode == OtherShapes)
            if (QComboBox* box = styleBox(i))
                box->setCurrentIndex(EditPaper->OtherShapes[i].Style <= 1 ? EditPaper->OtherShapes[i].Style : -1);
    }
}

// Returns false as soon as a value is refused, before any field of EditPaper is written.
bool TShapeInfoEditDlg::StoreValues()
{
    // Every value is checked before any is taken: a refused one leaves the paper as it was.
    const int rows = rowCount();
    std::vector<std::pair<int32_t*, int32_t>> taken;
    for (int i = 0; i < rows; ++i) {
        for (const Field& f : fields(Mode)) {
            QLineEdit* e = entry(rowName(f.prefix, i));
            if (!e)
                continue;
            int32_t& value = f.value(*EditPaper, i);
            // An empty field is given back its current value instead of being refused.
            if (e->text().isEmpty()) {
                e->setText(QString::number(value));
                continue;
            }
            int32_t typed = value;
            if (!TakeSheetValue(e, f.kind, f.least, typed))
                return false;
            // A label at or past the sheet's far edge drops out of the print: a changed position
            // must leave part of the label on the sheet.
            const int32_t sheet = f.side == SideWidth    ? EditPaper->PaperWidth
                                  : f.side == SideLength ? EditPaper->PaperLength
                                                         : 0;
            // Only a changed value at or past the edge is asked again: with a PaperWidth of 2100,
            // typing 2100 asks for a number in 0..2099, while an unchanged value past the edge is
            // kept.
            if (sheet > 0 && typed != value && typed >= sheet &&
                !TakeBoxNumber(e, f.least, sheet - 1, SheetOffRangeText(f.least, sheet - 1), typed))
                return false;
            // The pointers stay valid until they are written, since no table changes size in
            // between.
            taken.emplace_back(&value, typed);
        }
    }
    // Written only once every field has passed.
    for (const auto& [field, value] : taken)
        *field = value;
    for (int i = 0; i < rows && Mode == OtherShapes; ++i)
        if (QComboBox* box = styleBox(i); box && box->currentIndex() >= 0)
            EditPaper->OtherShapes[i].Style = uint8_t(box->currentIndex());
    return true;
}

void TShapeInfoEditDlg::OkBtnClick()
{
    if (!StoreValues())
        return;
    // The copy goes back to the caller's paper only after every value was taken.
    CopyPaperType(EditPaper.get(), TargetPaper);
    done(1);
}

bool TShapeInfoEditDlg::FormHelp(uint16_t command, int data, bool& callHelp)
{
    return HandleHelpCommand(command, data, callHelp);
}

// Every field: Enter stores the values; without Ctrl only digits and Backspace reach it, so
// Ctrl+C and Ctrl+V still work.
bool TShapeInfoEditDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched->parent() != m_rows)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // LastShift holds whether Ctrl is down, whatever its name says.
    LastShift = key->modifiers().testFlag(Qt::ControlModifier);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // A value that failed to convert keeps the key from reaching the default button.
        bool stored = false;
        Application->Guard([&] {
            StoreValues();
            stored = true;
        });
        // Eaten only when StoreValues did not return, so the key goes on otherwise.
        return !stored;
    }
    const QString text = key->text();
    bool swallow = false;
    if (!LastShift && !text.isEmpty()) {
        const QChar c = text.at(0);
        const bool digit = c.unicode() >= u'0' && c.unicode() <= u'9';
        // Space, letters and the minus sign are dropped; keys with no printable text (Backspace,
        // Tab, the arrows) pass, and so does any key while Ctrl is held.
        swallow = c.isPrint() && !digit;
    }
    LastShift = false;
    return swallow;
}
