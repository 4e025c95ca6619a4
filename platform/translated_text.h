#pragma once
// The libraries raise their messages and name their picture formats in English. When a language
// loads, the program hands over how such a text reads in the interface language; until then,
// and for a text it does not know, a text stays as it is.
#include <QString>

using TTextTranslator = QString (*)(const QString& text);
// Gives back the translator it replaces.
TTextTranslator SetTextTranslator(TTextTranslator translator);
QString TranslatedText(const QString& text);
