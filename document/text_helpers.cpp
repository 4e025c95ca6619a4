/*
 * ReplaceAll builds a new string from the pieces between matches, and IsNumberText checks that
 * text is all decimal digits, or all hex digits after a two-character prefix.
 */
#include "document/text_helpers.h"

QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    // An empty pattern would match at from every time, so from would never advance and the loop
    // would never end.
    if (pattern.isEmpty())
        return text;
    QString output;
    qsizetype from = 0;
    int count = 0;
    for (;;) {
        const qsizetype at = text.indexOf(pattern, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        output += QStringView(text).mid(from, at - from);
        output += replacement;
        from = at + pattern.size();
        ++count;
    }
    // With no match, the input itself is returned instead of a rebuilt copy. Example: "aaa" with
    // pattern "aa" matches once at 0, from becomes 2, and the tail "a" is appended.
    if (count == 0)
        return text;
    output += QStringView(text).mid(from);
    return output;
}

bool IsNumberText(const QString& text, bool hex)
{
    if (!hex) {
        if (text.isEmpty())
            return false;
        for (QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    }
    // In hex mode the first two characters are never examined, so "0x" alone (size 2) is refused
    // and "0x1F" passes.
    if (text.size() < 3)
        return false;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const QChar c = text.at(i).toUpper();
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('F');
        if (!digit && !letter)
            return false;
    }
    return true;
}
