/*
 * Makes, lays out, fills, checks and reads the four number boxes (left, top, width, height) of an
 * object's position page, and words the range messages of the sheet boxes. MakePositionBoxes
 * creates the captions and boxes at fixed places, and FitPositionBoxes moves them once the
 * captions have their text. WritePositionBoxes fills the boxes and keeps what it wrote, with the
 * page size. CheckPositionBoxes must pass before ReadPositionBoxes takes the values. The kept
 * values let an object that already lay off its page pass when nothing was changed.
 */
#include "app/position_boxes.h"

#include "document/paper_type.h"
#include "interface/context_help.h"
#include "interface/dialog_form.h"
#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"

#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <algorithm>

// Empty or non-number text makes toInt report failure and write 0. Positions take
// -MaxPositionValue to MaxPositionValue, and sizes take MinObjectSize up: " 5 " as a size writes 5
// and returns false.
bool PositionBoxValue(const QLineEdit* edit, int& value, bool size)
{
    bool ok = false;
    value = edit->text().trimmed().toInt(&ok);
    return ok && value >= (size ? MinObjectSize : -MaxPositionValue) && value <= MaxPositionValue;
}

TPositionBoxes MakePositionBoxes(QGroupBox* group, const char* const (&labelNames)[4],
                                 const char* const (&editNames)[4], const char* unitName)
{
    // Each box sits 56 pixels right of its caption and 4 above it, so the width caption at (12,
    // 64) has its box at (68, 60), 69 by 21.
    static constexpr struct {
        int X, Y;
        int Caption;
        int Help;
    } places[] = {{12, 32, PositionLeftString, PositionLeftHelpString},
                  {148, 32, PositionTopString, PositionTopHelpString},
                  {12, 64, PositionWidthString, PositionWidthHelpString},
                  {148, 64, PositionHeightString, PositionHeightHelpString}};
    TPositionBoxes boxes;
    for (int i = 0; i < 4; ++i) {
        QLabel* label = new QLabel(group);
        Named(label, labelNames[i])->move(places[i].X, places[i].Y);
        QLineEdit* edit = new QLineEdit(group);
        Named(edit, editNames[i])->setGeometry(places[i].X + 56, places[i].Y - 4, 69, 21);
        // Sizes take no sign; their least value is checked on OK, as typing passes through less.
        edit->setValidator(new QIntValidator(i < 2 ? -MaxPositionValue : 0, MaxPositionValue, edit));
        label->setBuddy(edit);
        label->setText(LoadLangStr(places[i].Caption));
        SetHelpContext(edit, places[i].Help);
        boxes.Labels[i] = label;
        boxes.Edits[i] = edit;
    }
    boxes.Unit = new QLabel(group);
    Named(boxes.Unit, unitName)->move(204, 92);
    boxes.Unit->setText(LoadLangStr(PositionUnitString));
    return boxes;
}

void FitPositionBoxes(const TPositionBoxes& boxes)
{
    // A caption keeps a little room from its box; the boxes of a column stay in line.
    constexpr int gap = 6;
    // Column 0 holds left and width, column 1 top and height. The boxes only ever move right: with
    // a box at 68 and a caption whose right edge is at 69, the pair moves to 69 + 1 + 6 = 76.
    for (int column = 0; column < 2; ++column) {
        QLabel* upper = boxes.Labels[column];
        QLabel* lower = boxes.Labels[column + 2];
        upper->adjustSize();
        lower->adjustSize();
        const int x = std::max({boxes.Edits[column]->x(), upper->geometry().right() + 1 + gap,
                                lower->geometry().right() + 1 + gap});
        for (QLineEdit* edit : {boxes.Edits[column], boxes.Edits[column + 2]})
            edit->move(x, edit->y());
    }
    QLabel* unit = boxes.Unit;
    unit->adjustSize();
    // The note's right edge stays 6 pixels inside its parent; a note wider than that room starts
    // at x = 4 rather than further left.
    const int unitRight = unit->parentWidget()->width() - 6;
    if (unit->geometry().right() + 1 > unitRight)
        unit->move(std::max(4, unitRight - unit->width()), unit->y());
}

namespace {

// The range a box of this kind takes, in the message that refuses what was typed.
QString SheetRangeText(TSheetValueKind kind, int least, int most)
{
    return LoadLangStr(kind == SheetSize ? SheetValueRangeString : SheetPositionRangeString)
        .arg(QString::number(least), QString::number(most));
}

} // namespace

QString SheetOffRangeText(int least, int most)
{
    return LoadLangStr(SheetPositionOffString).arg(QString::number(least), QString::number(most));
}

bool CheckPositionBoxes(const TPositionBoxes& boxes, QTabWidget* pages, QWidget* page)
{
    // Shows the warning under the dialog's title, brings the position page forward, and leaves the
    // box focused with its text selected.
    auto refuse = [&](QLineEdit* e, const QString& text) {
        QWidget* dialog = e->window();
        MessageBox(dialog, text, dialog->windowTitle(), MB_OK | MB_ICONWARNING);
        pages->setCurrentWidget(page);
        e->setFocus();
        e->selectAll();
        return false;
    };
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* e = boxes.Edits[i];
        // The first bad box, in the order left, top, width, height, is refused. Parsing again
        // tells a non-number apart from a number out of range, whose message names its box's
        // range.
        if (!PositionBoxValue(e, values[i], i >= 2)) {
            bool number = false;
            e->text().trimmed().toInt(&number);
            return refuse(e, !number  ? LoadLangStr(PositionNotNumberString)
                             : i >= 2 ? SheetRangeText(SheetSize, MinObjectSize, MaxPositionValue)
                                      : SheetRangeText(SheetPosition, -MaxPositionValue, MaxPositionValue));
        }
    }
    // An object wholly off its page can be neither seen nor clicked, and prints nothing. One that
    // is off already, and is left as it is, is not refused.
    for (int axis = 0; axis < 2; ++axis) {
        const int position = values[axis], size = values[axis + 2];
        const int pageSize = axis == 0 ? boxes.PageWidth : boxes.PageHeight;
        const bool changed = position != boxes.Shown[axis] || size != boxes.Shown[axis + 2];
        // An axis passes when the page size is not known, when neither its position nor its size
        // differs from the written value, or when the span from position to position + size
        // overlaps 0 to the page size.
        if (pageSize <= 0 || !changed || (position < pageSize && position + size > 0))
            continue;
        // The range named is for the position at the typed size: page width 2100, width 500 and
        // left -600 end at -100, so the message gives -499 to 2099 and the left box is selected.
        const int least = std::max(1 - size, -MaxPositionValue);
        const int most = std::min(pageSize - 1, MaxPositionValue);
        return refuse(boxes.Edits[axis], SheetOffRangeText(least, most));
    }
    return true;
}

bool TakeSheetValue(QLineEdit* edit, TSheetValueKind kind, int least, int32_t& value)
{
    // The message names the range from least up to MaxSheetDimension, worded by the kind of box.
    return TakeBoxNumber(edit, least, MaxSheetDimension, SheetRangeText(kind, least, MaxSheetDimension),
                         value);
}

void WritePositionBoxes(TPositionBoxes& boxes, int left, int top, int width, int height, int pageWidth,
                        int pageHeight)
{
    // The kept page size feeds CheckPositionBoxes' off-page test; 0 skips that test.
    boxes.PageWidth = pageWidth;
    boxes.PageHeight = pageHeight;
    // The boxes show only what they take back: OK on an untouched page is never refused.
    const int values[] = {std::clamp(left, -MaxPositionValue, MaxPositionValue),
                          std::clamp(top, -MaxPositionValue, MaxPositionValue),
                          std::clamp(width, MinObjectSize, MaxPositionValue),
                          std::clamp(height, MinObjectSize, MaxPositionValue)};
    // Shown keeps the clamped values, so a width of 5 is shown and kept as 10, and the unchanged
    // box compares equal at OK.
    for (int i = 0; i < 4; ++i) {
        boxes.Shown[i] = values[i];
        boxes.Edits[i]->setText(QString::number(values[i]));
    }
}

void ReadPositionBoxes(const TPositionBoxes& boxes, int& left, int& top, int& width, int& height)
{
    int* values[] = {&left, &top, &width, &height};
    // The results are not looked at: a box out of range still writes its number, and one holding
    // no number writes 0. The values are within range only after CheckPositionBoxes returned true.
    for (int i = 0; i < 4; ++i)
        PositionBoxValue(boxes.Edits[i], *values[i], i >= 2);
}
