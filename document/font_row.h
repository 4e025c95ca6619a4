#pragma once
// The font row of the disc-text dialogs: its bold and italic buttons, the memo that shows the
// chosen font, and the size typed in its box, which the labels' range bounds.
#include "platform/graphics.h"

#include <QString>

class QComboBox;
class QPlainTextEdit;
class QToolButton;
class QWidget;

// The bold ("B") or italic ("I") toggle button of a font row.
QToolButton* FontStyleButton(QWidget* parent, const char* name, bool bold);

// Shows the chosen font in a memo: its name when not empty, its size when the text is a whole
// number in range (otherwise the memo keeps its size; OK refuses such a size) and its colour.
void ShowFontInMemo(QPlainTextEdit* memo, const QString& fontName, const QString& sizeText, TColor color);

// The font size typed in a font row's size box: true when it is a whole number in the labels'
// range; otherwise the range is told and the box's text selected, so that the dialog stays open
// with everything in it.
bool FontSizeAccepted(QComboBox* sizeBox);
