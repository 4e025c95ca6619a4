/*
 * Keeps the current translator in one atomic pointer, so one thread can replace it while others
 * translate.
 */
#include "platform/translated_text.h"

#include <atomic>

namespace {

std::atomic<TTextTranslator> g_translator{nullptr};

} // namespace

TTextTranslator SetTextTranslator(TTextTranslator translator)
{
    return g_translator.exchange(translator);
}

QString TranslatedText(const QString& text)
{
    const TTextTranslator translator = g_translator.load();
    return translator ? translator(text) : text;
}
