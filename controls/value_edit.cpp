/*
 * The edit keeps its text a decimal number between m_min and m_max with m_digits decimals, written
 * with the locale's decimal separator. Each printable key goes through FilterKey, which builds the
 * text the key would leave and refuses anything but digits, a leading minus (only when negatives
 * are allowed) and one separator with room for decimals. The Insert key switches an overwrite mode
 * that all edits share. On focus-in, DoEnter records the value on entry. On focus-out, DoExit
 * checks the text; a bad or out-of-range value shows ErrorMessage, brings the entry value back and
 * keeps the focus in the field.
 */
#include "controls/value_edit.h"

#include "platform/message_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <algorithm>

namespace {

// A function-local static, so there is one flag for every TValueEdit in the program, created on
// first use.
bool& insertKeyState()
{
    static bool on = false;
    return on;
}

} // namespace

TValueEdit::TValueEdit(QWidget* owner) : QLineEdit(owner)
{
    // decimalPoint() gives a string, and only its first character is used; '.' stands in when the
    // locale gives none.
    m_separator = QLocale().decimalPoint().isEmpty() ? QLatin1Char('.') : QLocale().decimalPoint().at(0);
    m_min = 0;
    m_max = 99999999;
    ErrorMessage = QStringLiteral("[No Text]");
    TabOnEnter = true;
    // With the bounds 0..99999999 and 0 digits just set, the text starts as "0".
    SetValue(0);
}

TValueEdit::~TValueEdit() = default;

bool TValueEdit::GetInsertKeyState()
{
    return insertKeyState();
}
void TValueEdit::SetInsertKeyState(bool on)
{
    insertKeyState() = on;
}

void TValueEdit::SetDigits(int n)
{
    if (n > MaxDigits && n != m_digits)
        n = MaxDigits;
    // The final clamp turns a negative count into 0 and keeps at most MaxDigits; SetDigits(25)
    // gives 18 and SetDigits(-3) gives 0.
    m_digits = std::clamp(n, 0, MaxDigits);
}

void TValueEdit::SetMin(long double v)
{
    if (v == m_min)
        return;
    // A minimum above the maximum is held at the maximum, so m_min <= m_max always holds;
    // std::clamp in clampValue needs that order.
    m_min = v > m_max ? m_max : v;
    // The shown text is clamped again to the new bounds: with text "3", SetMin(5) shows "5".
    SetValue(GetValue());
}

void TValueEdit::SetMax(long double v)
{
    if (v == m_max)
        return;
    // Held at the minimum for the same reason as in SetMin: with text "250", SetMax(100) shows
    // "100".
    m_max = v < m_min ? m_min : v;
    SetValue(GetValue());
}

long double TValueEdit::clampValue(long double v) const
{
    return std::clamp(v, m_min, m_max);
}

QString TValueEdit::format(long double v) const
{
    // Formatted through double with a fixed count of decimals: 3.14159 with 2 digits gives "3.14",
    // and with ',' as separator "3,14".
    QString s = QString::number(double(v), 'f', m_digits);
    if (m_separator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), m_separator);
    return s;
}

bool TValueEdit::convert(const QString& text, long double& value) const
{
    // With ',' as separator, "-12,5" becomes plain "-12.5" and reads as -12.5; "1,2,3" fails at
    // its second separator, "5-" at its minus, and "-" alone because it has no digit.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return false;
    // Digits, at most one separator, a minus only in front: nothing else reads as a number.
    QString plain;
    bool separator = false, digit = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
            plain += c;
        } else if (c == m_separator && !separator) {
            separator = true;
            plain += QLatin1Char('.');
        } else if (c == QLatin1Char('-') && i == 0) {
            plain += c;
        } else {
            return false;
        }
    }
    if (!digit)
        return false;
    bool ok = false;
    // The C locale reads plain, because the separator was replaced by '.' above whatever the
    // user's locale is.
    const double d = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return false;
    value = d;
    return true;
}

long double TValueEdit::GetValue() const
{
    const QString t = text();
    // Texts that are still being typed read as 0 and are then clamped: with min 5, "" reads as 5.
    if (t.isEmpty() || t == QStringLiteral("-") || t == QString(m_separator))
        return clampValue(0);
    long double v = 0;
    if (!convert(t, v))
        return clampValue(m_entryValue);
    return clampValue(v);
}

void TValueEdit::SetValue(long double v)
{
    setText(format(clampValue(v)));
}

int TValueEdit::typedLimit() const
{
    const int max = maxLength();
    // QLineEdit's default maxLength is 32767, which counts as no limit. The limit is then 18
    // characters, so a key that leaves 18 is taken and one that would leave 19 is refused.
    return max > 0 && max < 32767 ? max : MaxTypedLength + 1;
}

bool TValueEdit::FilterKey(QChar key, const QString& text, int selStart, int selLength, int cursor,
                           QString& newText, int& newSelStart, int& newSelLength) const
{
    QString base = text;
    int pos = std::clamp(cursor, 0, int(text.size()));
    // A selected range is removed first, so a typed key replaces the selection and lands where it
    // began.
    if (selLength > 0 && selStart >= 0 && selStart < text.size()) {
        base.remove(selStart, selLength);
        pos = selStart;
    }
    if (base.size() + 1 > typedLimit())
        return false;
    const bool isDigit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    const bool isMinus = key == QLatin1Char('-');
    const bool isSeparator = key == m_separator;
    if (!isDigit && !isMinus && !isSeparator)
        return false;
    // A minus is refused when one is already there or when the minimum allows no negative values.
    if (isMinus && (base.contains(QLatin1Char('-')) || !(m_min < 0)))
        return false;
    // A separator is refused when one is already there or when Digits is 0, since no decimals may
    // follow it.
    if (isSeparator && (base.contains(m_separator) || m_digits == 0))
        return false;

    QString t = base;
    t.insert(pos, key);
    const qsizetype sep = t.indexOf(m_separator);
    // Limits the decimals: with 2 digits and text "1.23", a '4' typed at the end leaves 3 decimals
    // and is refused.
    if (sep >= 0 && t.size() - sep - 1 > m_digits)
        return false;
    const qsizetype minus = t.lastIndexOf(QLatin1Char('-'));
    // A minus anywhere but in front is refused, for example "-" typed after "5".
    if (minus > 0)
        return false;

    // A lone minus becomes "-0", and a lone separator becomes "0" + separator + "0", with the
    // final 0 selected so the next digit replaces it.
    if (t == QStringLiteral("-")) {
        newText = QStringLiteral("-0");
        newSelStart = 1;
        newSelLength = 1;
    } else if (t == QString(m_separator)) {
        newText = QStringLiteral("0") + m_separator + QStringLiteral("0");
        newSelStart = 2;
        newSelLength = 1;
    } else {
        newText = t;
        newSelStart = pos + 1;
        newSelLength = 0;
    }
    return true;
}

void TValueEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // With TabOnEnter, Up and Down move the focus to the previous or next control instead of
    // moving in the text.
    if (TabOnEnter && plain && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        focusNextPrevChild(key == Qt::Key_Down);
        event->accept();
        return;
    }
    if (key == Qt::Key_Insert && plain) {
        SetInsertKeyState(!GetInsertKeyState());
        event->accept();
        return;
    }
    const QString t = event->text();
    if (t.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = t.at(0);
    // Control characters: Return and Enter move the focus on; Escape first restores the value on
    // entry and selects it, and the edit then handles the key as well.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
        if (TabOnEnter && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            focusNextPrevChild(true);
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            SetValue(m_entryValue);
            selectAll();
        }
        // Other control characters (backspace, the clipboard keys) as the edit handles them.
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Keys with Ctrl or Alt held go to the edit unfiltered, so its shortcuts keep working.
    if (!plain) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    // Overwrite mode: the typed character takes the place of the one under the caret.
    if (GetInsertKeyState() && !hasSelectedText() && cursorPosition() < text().size())
        setSelection(cursorPosition(), 1);

    QString newText;
    int selStart = 0, selLength = 0;
    // These are read after the overwrite selection is set, so overwrite goes through FilterKey as
    // a one-character replacement.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    // Accepted before filtering, so a refused key is dropped and not passed on to the parent.
    event->accept();
    if (!FilterKey(c, text(), start, length, cursorPosition(), newText, selStart, selLength))
        return;
    setText(newText);
    if (selLength > 0)
        setSelection(selStart, selLength);
    else
        setCursorPosition(selStart);
}

void TValueEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    DoEnter();
}

void TValueEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window taking the focus is no leaving of the field.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        DoExit();
}

void TValueEdit::DoEnter()
{
    long double v = 0;
    // A text that is no number at focus-in gives an entry value of 0 clamped to the bounds.
    m_entryValue = convert(text(), v) ? clampValue(v) : clampValue(0);
}

void TValueEdit::DoExit()
{
    long double v = 0;
    // The range is checked on the raw value and not on a clamped one, so out-of-range text is
    // reported instead of being quietly corrected.
    if (!convert(text(), v) || v < m_min || v > m_max) {
        if (!ErrorMessage.isEmpty())
            MessageDlg(ErrorMessage, mtError, mbOK);
        SetValue(m_entryValue);
        selectAll();
        // The focus goes back to the field, so the user stays in it until the text is valid.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // A valid text is written again with Digits decimals: "3,5" with 2 digits becomes "3,50".
    SetValue(v);
}
