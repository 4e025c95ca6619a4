/*
 * Reads, edits and writes Windows-style ini files, held in memory as a vector of sections of
 * key/value entries. The constructor reads the file, capped in size, and ParseIni splits it into
 * sections, keeping the first of duplicate keys. Lookups go through a case-folded index from
 * section names and keys to their positions, built on first use by buildIndex. New keys and
 * sections update that index in place, while erasing sections or keys invalidates it so the next
 * lookup rebuilds it. Every change sets m_dirty, and UpdateFile, which the destructor also calls,
 * writes the sections back with CR LF line breaks through WriteFileAtomic.
 */
#include "platform/ini_file.h"

#include "platform/busy_repaint.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/safe_write.h"

#include <QFile>
#include <algorithm>
#include <QHash>
#include <QStringDecoder>
#include <limits>

namespace {

// Larger files are read only this far: an ini file is never that big, and the cap keeps memory bounded.
constexpr qint64 kMaxIniBytes = 32 * 1024 * 1024;

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimBlanks(QStringView s)
{
    // Strips blanks and NULs from both ends only: "  a b\t" gives "a b", and the inner blank
    // stays.
    qsizetype b = 0, e = s.size();
    while (b < e && (isBlank(s[b]) || s[b] == QChar(0))) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == QChar(0))) --e;
    return s.mid(b, e - b).toString();
}

// Windows drops one pair of matching quotes around a value when reading it.
QString unquote(const QString& v)
{
    // At least two characters are needed, so a lone quote is kept; the quotes must be of the same
    // kind, so 'x" is left as it is.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// Line breaks inside a name or value would split the line on the next read.
QString oneLine(const QString& s)
{
    if (!s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r'))) return s;
    QString r = s;
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// Takes an optional sign, then an optional "$" or "0x" prefix for hexadecimal. "0x" alone is not
// taken as a prefix, so it fails at the 'x'. "-$10" gives -16.
bool ParseWinInteger(const QString& text, int& value)
{
    QString s = text.trimmed();
    bool neg = false;
    if (s.startsWith(QLatin1Char('-'))) { neg = true; s.remove(0, 1); }
    else if (s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) { base = 16; s.remove(0, 1); }
    else if (s.size() > 2 && s.at(0) == QLatin1Char('0') && (s.at(1) == QLatin1Char('x') || s.at(1) == QLatin1Char('X'))) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty()) return false;
    qint64 v = 0;
    for (QChar c : s) {
        int d;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') d = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f') d = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F') d = u - u'A' + 10;
        else return false;
        v = v * base + d;
        // This cap keeps v small enough that the next v * base + d cannot overflow qint64.
        if (v > 0xFFFFFFFFLL) return false;
    }
    if (base == 10) {
        if (neg) v = -v;
        // "-2147483648" fits and is accepted; "4294967295" passes the digit loop but is rejected
        // here.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        value = static_cast<int>(v);
    } else {
        // Hexadecimal texts name the 32-bit pattern ("$FFFFFFFF" is -1).
        int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(v));
        value = neg ? -bits : bits;
    }
    return true;
}

// A UTF-16LE BOM selects UTF-16 decoding, a UTF-8 BOM selects UTF-8, and anything else is decoded
// with the ANSI code page.
std::vector<IniSection> ParseIni(const QByteArray& raw)
{
    std::vector<IniSection> sections;
    // Cleared at each header, so duplicate keys are only caught within one occurrence of a
    // section. A repeated [A] header keeps its own entries.
    QHash<QString, size_t> keyIndex; // keys of the current section, folded
    IniSection* cur = nullptr;
    // One line, without its line break and without NULs, which carry nothing in a text file:
    // dropping them keeps names and values writable.
    const auto take = [&](QStringView text) {
        const QString line = trimBlanks(text);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            return;
        if (line.startsWith(QLatin1Char('['))) {
            qsizetype close = line.indexOf(QLatin1Char(']'));
            // The name is the text between '[' and the first ']', or the rest of the line when
            // there is no ']': "[ Main ] x" gives "Main".
            const QString name = trimBlanks(QStringView(line).mid(1, close < 0 ? -1 : close - 1));
            sections.push_back(IniSection{name, {}});
            // Entries only ever go to the last section, and cur is reset right after each
            // push_back, so a reallocation of sections never leaves it dangling.
            cur = &sections.back();
            keyIndex.clear();
            return;
        }
        if (!cur)
            return; // lines before the first section belong to none
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        IniEntry e;
        // A line without '=' becomes a key with an empty value.
        if (eq < 0) {
            e.key = line;
        } else {
            e.key = trimBlanks(QStringView(line).left(eq));
            e.value = trimBlanks(QStringView(line).mid(eq + 1));
        }
        // The first of duplicate keys is the one Windows reads; later ones are dropped.
        const QString folded = e.key.toCaseFolded();
        if (keyIndex.contains(folded))
            return;
        keyIndex.insert(folded, cur->entries.size());
        cur->entries.push_back(std::move(e));
    };
    // Lines end at CR, LF or CR LF.
    const auto lines = [](const auto& chars, qsizetype from, auto&& each) {
        const qsizetype n = chars.size();
        for (qsizetype pos = from; pos < n;) {
            // A file of many thousand lines is read while the splash shows.
            RepaintWhileBusy();
            qsizetype end = pos;
            while (end < n && chars[end] != u'\n' && chars[end] != u'\r')
                ++end;
            each(pos, end);
            pos = end;
            // CR LF is taken as one break, so "a\r\n\r\nb" yields "a", "" and "b". LF CR counts as
            // two breaks, and the empty line between them is then skipped by take.
            if (pos < n && chars[pos] == u'\r')
                ++pos;
            if (pos < n && chars[pos] == u'\n')
                ++pos;
        }
    };
    if (raw.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        // UTF-16 is decoded in one piece after its two-byte BOM, with NULs removed before the
        // lines are split.
        QString text = dec(QByteArrayView(raw).sliced(2));
        text.remove(QChar(0));
        lines(text, 0, [&](qsizetype from, qsizetype end) { take(QStringView(text).mid(from, end - from)); });
        return sections;
    }
    // A line at a time: the line breaks are the same bytes in UTF-8 and every ANSI code page, and
    // a large file never becomes one text in memory.
    const bool utf8 = raw.startsWith("\xEF\xBB\xBF");
    // The code page is read once, so every line of the file decodes the same way.
    const int codePage = AnsiCodePage();
    lines(raw, utf8 ? 3 : 0, [&](qsizetype from, qsizetype end) {
        // Wraps the line's bytes in raw without copying them; raw outlives the callback.
        const QByteArray bytes = QByteArray::fromRawData(raw.constData() + from, end - from);
        QString line = utf8 ? QString::fromUtf8(bytes) : FromCodePage(codePage, bytes);
        if (line.contains(QChar(0)))
            line.remove(QChar(0));
        take(line);
    });
    return sections;
}

// Sections are separated by a blank line, and no BOM is written, so a file read as UTF-8 or UTF-16
// comes back out through ToAnsi.
QByteArray SerializeIni(const std::vector<IniSection>& sections)
{
    QString out;
    bool first = true;
    for (const IniSection& s : sections) {
        if (!first) out += QStringLiteral("\r\n");
        first = false;
        out += QLatin1Char('[') + oneLine(s.name) + QStringLiteral("]\r\n");
        for (const IniEntry& e : s.entries) {
            RepaintWhileBusy();
            out += oneLine(e.key);
            out += QLatin1Char('=');
            out += oneLine(e.value);
            out += QStringLiteral("\r\n");
        }
    }
    return ToAnsi(out);
}

TIniFile::TIniFile(const QString& path) : m_path(FindPathNoCase(path))
{
    QFile f(m_path);
    // Asking for the whole cap would allocate all of it whatever the file's size.
    if (f.open(QIODevice::ReadOnly)) m_sections = ParseIni(f.read(std::clamp<qint64>(f.size(), 0, kMaxIniBytes)));
}

TIniFile::~TIniFile()
{
    // The result is dropped here, so call UpdateFile first when failure matters.
    UpdateFile();
}

// Indexes only the first section of each folded name and the first of each key within it, matching
// ParseIni's first-wins rule. m_keyIndex runs parallel to m_sections by position.
void TIniFile::buildIndex() const
{
    if (m_indexValid) return;
    m_sectionIndex.clear();
    m_keyIndex.assign(m_sections.size(), {});
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const QString f = m_sections[i].name.toCaseFolded();
        if (!m_sectionIndex.contains(f)) m_sectionIndex.insert(f, i);
        auto& keys = m_keyIndex[i];
        const auto& entries = m_sections[i].entries;
        for (size_t k = 0; k < entries.size(); ++k) {
            const QString kf = entries[k].key.toCaseFolded();
            if (!keys.contains(kf)) keys.insert(kf, k);
        }
    }
    m_indexValid = true;
}

IniSection* TIniFile::find(const QString& section)
{
    return const_cast<IniSection*>(static_cast<const TIniFile*>(this)->find(section));
}

const IniSection* TIniFile::find(const QString& section) const
{
    buildIndex();
    // Names are trimmed and case-folded, so " main " finds [Main].
    auto it = m_sectionIndex.constFind(section.trimmed().toCaseFolded());
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

const IniEntry* TIniFile::findEntry(const QString& section, const QString& ident) const
{
    const IniSection* s = find(section);
    if (!s) return nullptr;
    // The pointer difference gives the section's position, which selects its parallel key map.
    const auto& keys = m_keyIndex[static_cast<size_t>(s - m_sections.data())];
    auto it = keys.constFind(ident.trimmed().toCaseFolded());
    return it == keys.cend() ? nullptr : &s->entries[*it];
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    const IniEntry* e = findEntry(section, ident);
    return e ? unquote(e->value) : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int def) const
{
    const IniEntry* e = findEntry(section, ident);
    int v;
    // The value is unquoted before parsing, so "12" in quotes reads 12; text that does not parse
    // yields def.
    return e && ParseWinInteger(unquote(e->value), v) ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    // Any nonzero integer counts as true; a word such as yes does not parse and yields def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    if (const IniEntry* e = findEntry(section, ident)) {
        // The same value again changes nothing the file would need to be written for.
        if (e->value != value) {
            // The key stays the same, so the index remains valid after the value is changed in
            // place.
            const_cast<IniEntry*>(e)->value = value;
            m_dirty = true;
        }
        return;
    }
    m_dirty = true;
    IniSection* s = find(section);
    if (!s) {
        // find has just built the index, so adding the new section's entries directly keeps it
        // consistent without a rebuild.
        m_sections.push_back(IniSection{section.trimmed(), {}});
        s = &m_sections.back();
        m_sectionIndex.insert(s->name.toCaseFolded(), m_sections.size() - 1);
        m_keyIndex.emplace_back();
    }
    m_keyIndex[static_cast<size_t>(s - m_sections.data())].insert(ident.trimmed().toCaseFolded(), s->entries.size());
    // The key is stored trimmed and the value exactly as given; line breaks are only replaced when
    // the file is written.
    s->entries.push_back(IniEntry{ident.trimmed(), value});
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList out;
    if (const IniSection* s = find(section))
        for (const IniEntry& e : s->entries) out << e.key;
    return out;
}

// Each folded name is listed once, with the spelling of its first occurrence, in file order.
QStringList TIniFile::ReadSections() const
{
    QStringList out;
    QHash<QString, bool> seen;
    for (const IniSection& s : m_sections) {
        const QString folded = s.name.toCaseFolded();
        if (seen.contains(folded)) continue;
        seen.insert(folded, true);
        out << s.name;
    }
    return out;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    if (const IniSection* s = find(section))
        for (const IniEntry& e : s->entries) out << e.key + QLatin1Char('=') + unquote(e.value);
    return out;
}

void TIniFile::ReadSectionPairs(
    const QString& section, const std::function<void(const QString& key, const QString& value)>& take) const
{
    // The first section of the name, as the index finds it, without making the index.
    const QString folded = section.trimmed().toCaseFolded();
    // A linear scan yields the same first section that the index would, with values unquoted as
    // ReadString returns them.
    const auto s = std::find_if(m_sections.begin(), m_sections.end(),
                                [&](const IniSection& c) { return c.name.toCaseFolded() == folded; });
    if (s == m_sections.end())
        return;
    for (const IniEntry& e : s->entries)
        take(e.key, unquote(e.value));
}

void TIniFile::EraseSection(const QString& section)
{
    const auto before = m_sections.size();
    // Every section with this name is removed, not only the first. DeleteKey below removes all
    // matching keys, but only from the first section.
    std::erase_if(m_sections, [&](const IniSection& s) { return sameName(s.name.trimmed(), section.trimmed()); });
    if (m_sections.size() != before) {
        m_dirty = true;
        m_indexValid = false;
    }
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    IniSection* s = find(section);
    if (!s) return;
    const auto before = s->entries.size();
    std::erase_if(s->entries, [&](const IniEntry& e) { return sameName(e.key, ident.trimmed()); });
    if (s->entries.size() != before) {
        m_dirty = true;
        // Entries after a removed one shift position, so the index has to be rebuilt.
        m_indexValid = false;
    }
}

bool TIniFile::SectionExists(const QString& section) const
{
    const IniSection* s = find(section);
    // A section that is present but has no entries counts as absent.
    return s && !s->entries.empty();
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return findEntry(section, ident) != nullptr;
}

bool TIniFile::UpdateFile()
{
    if (!m_dirty) return true;
    // On failure m_dirty stays set, so a later call or the destructor tries again.
    if (!WriteFileAtomic(m_path, SerializeIni(m_sections))) return false;
    m_dirty = false;
    return true;
}
