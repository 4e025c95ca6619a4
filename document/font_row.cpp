/*
 * Builds the font row of the disc-text dialogs: a checkable bold or italic toggle, a memo that
 * previews the chosen family, size and colour, and a size check that runs before the dialog
 * accepts. The preview and the check both parse the size with FontSizeFromText, so a size the
 * check refuses never changes the memo.
 */
#include "document/font_row.h"

#include "document/child_frame.h"
#include "interface/dialog_form.h"
#include "interface/interface_language.h"
#include "platform/message_box.h"

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QToolButton>

QToolButton* FontStyleButton(QWidget* parent, const char* name, bool bold)
{
    auto* b = Named(new QToolButton(parent), name);
    b->setCheckable(true);
    QFont f(QStringLiteral("Liberation Serif"));
    f.setPixelSize(14);
    f.setBold(bold);
    f.setItalic(!bold);
    b->setFont(f);
    b->setText(bold ? QStringLiteral("B") : QStringLiteral("I"));
    return b;
}

void ShowFontInMemo(QPlainTextEdit* memo, const QString& fontName, const QString& sizeText, TColor color)
{
    QFont f = memo->font();
    if (!fontName.isEmpty())
        f.setFamily(fontName);
    // When the size text is refused, size stays 0 and the memo keeps its current point size.
    int size = 0;
    if (FontSizeFromText(sizeText, size))
        f.setPointSize(size);
    memo->setFont(f);
    QPalette p = memo->palette();
    p.setColor(QPalette::Text, ColorToQColor(color));
    memo->setPalette(p);
}

bool FontSizeAccepted(QComboBox* sizeBox)
{
    int size = 0;
    if (FontSizeFromText(sizeBox->currentText(), size))
        return true;
    MessageDlg(LoadLangStr(FontSizeRangeString).arg(MinLabelFontSize).arg(MaxLabelFontSize), mtWarning, mbOK);
    sizeBox->setFocus();
    // Only an editable box has a line edit whose text can be selected.
    if (QLineEdit* edit = sizeBox->lineEdit())
        edit->selectAll();
    return false;
}
