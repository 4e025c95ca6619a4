#pragma once
// Interface strings: texts by number in the interface language, the choice and loading of the
// language's library, and the font character set that goes with the language.
#include "lang/string_ids.h"
#include "platform/language_library.h"

#include <QString>

class QWidget;

// Low 16 bits: primary language; high 16 bits: sub-language (Chinese only). 0 = none chosen.
extern unsigned CurrentLanguage;
// The loaded language library, nullptr when the built-in English texts are used.
extern HINSTANCE LanguageDll;

// Text number id in the current language; the built-in text when the library lacks it.
QString LoadLangStr(int id);
// Reads "Option"/"Language" (or chooses from the user's language) and loads its library.
void InitUILanguage();
// Frees the current library and loads CurrentLanguage's, with Qt's own translations for that
// language when the library loads (Qt's texts stay English when it does not).
void LoadLanguageDll();
void FreeLanguageDll();

// The language code chosen from a Windows language identifier when nothing is stored.
unsigned LanguageCodeForLangID(unsigned langId);
// Library file name of a language code, from the built-in table; "" when it has none.
QString LanguageLibraryName(unsigned code);
// Locale of a language code ("de", "zh_TW"); "" for English and codes without a library.
QString LanguageLocaleName(unsigned code);
// Font character set of a language code.
int LanguageCharset(unsigned code);
// Sets the font character set of CurrentLanguage on parent's child controls, recursively.
void ApplyLanguageCharset(QWidget* parent);
