#pragma once
// The language table's seam: tests choose the table the user's language is looked up in.
#include "platform/language_library.h"

// Tests: replaces the table GetUserDefaultLangID uses; nullptr restores the built-in one.
void SetLocaleLanguageTable(const std::vector<LocaleLanguage>* table);
