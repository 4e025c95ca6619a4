#pragma once
// Two small text helpers.
#include <QString>

// Replaces every occurrence of pattern, left to right, without overlap; case-sensitive.
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement);
// Decimal: not empty, digits only. Hex: two characters of prefix, then at least one hex digit.
bool IsNumberText(const QString& text, bool hex);
