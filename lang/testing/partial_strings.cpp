// A language library for the tests: a few strings, one held empty, one longer than any
// buffer, and most numbers missing, so the fallback to the built-in texts can be seen.
#include "lang/string_table.h"

#include <string>

namespace {

const std::string& LongText()
{
    // 2046 ASCII bytes, then a two-byte character across the 2048-byte buffer's limit.
    static const std::string text = std::string(2046, 'x') + "\xC3\xA4" + std::string(100, 'y');
    return text;
}

constexpr langtable::Entry kPartial[] = {
    {10, "Korvane Test"},
    {26, ""},
    {30, "&Jawohl"},
    {33, "\xC3\x96&ffnen"},
    // A translation whose specifiers do not match the English ones.
    {1519, "NT %s%s%s%s%s%s%d%d%d%n%x %d.%d"},
    // What the component stream and document readers raise, as the shipped libraries have it.
    {6420, "Ungültiges Datenstromformat: Der Komponentendatenstrom beginnt nicht mit TPF0"},
    {6421, "Fehler beim Lesen des Datenstroms: Der Komponentendatenstrom endet vorzeitig (Position %1)"},
    {6422, "Ungültiges Datenstromformat an Position %1: %2"},
    {6423, "Verschachtelung tiefer als %1 Ebenen"},
    {6424, "negative Länge %1"},
    {6425, "Länge %1 übersteigt die verbleibenden %2 Bytes"},
    {6426, "eine Ganzzahl wurde erwartet"},
    {6427, "ein Sammlungselement wurde erwartet"},
    {6428, "unbekannte Werteart %1"},
    {6429, "Ungültiges Datenstromformat: mehr als %1 Werte in einem Komponentendatenstrom"},
    {6430, "Ungültiges Datenstromformat: unbekannte Grafikklasse %1"},
    {6431, "Ungültiges Datenstromformat"},
    {6432, "Klasse %1 nicht gefunden"},
    {6433, "Eigenschaft %1 existiert nicht"},
    {6434, "Ein Dokument enthält höchstens %1 Objekte"},
};
static_assert(langtable::IsStrictlySorted(kPartial), "string table must be sorted by id");

} // namespace

extern "C" __attribute__((visibility("default"))) const char* KorvaneLangString(unsigned id)
{
    if (id == 9000)
        return LongText().c_str();
    return langtable::Find(std::begin(kPartial), std::end(kPartial), id);
}
