#include "platform/registry_testing.h"

#include "platform/file_stamp.h"
#include "platform/kept_copies.h"
#include "platform/safe_write.h"
#include "platform/ini_file.h"
#include "platform/lossless_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxHiveBytes = 64 * 1024 * 1024;
const char kHeader[] = "Windows Registry Editor Version 5.00";

QString fold(const QString& s) { return s.toCaseFolded(); }

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Reads a quoted text with \\ and \" escapes starting at s[pos] == '"'. pos ends after the closing quote.
bool readQuoted(QStringView s, qsizetype& pos, QString& out)
{
    if (pos >= s.size() || s[pos] != QLatin1Char('"')) return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        const QChar c = s[pos++];
        if (c == QLatin1Char('"')) return true;
        if (c == QLatin1Char('\\') && pos < s.size() && (s[pos] == QLatin1Char('\\') || s[pos] == QLatin1Char('"'))) {
            out += s[pos++];
            continue;
        }
        out += c;
    }
    return false;
}

void skipBlanks(QStringView s, qsizetype& pos)
{
    while (pos < s.size() && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('\t'))) ++pos;
}

// "01,02, ff" (blanks allowed, empty list allowed).
bool readHexBytes(QStringView s, QByteArray& out)
{
    out.clear();
    qsizetype pos = 0;
    skipBlanks(s, pos);
    if (pos == s.size()) return true;
    while (true) {
        skipBlanks(s, pos);
        if (pos + 2 > s.size()) return false;
        const int hi = hexDigit(s[pos]), lo = hexDigit(s[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        out.append(char(hi << 4 | lo));
        pos += 2;
        skipBlanks(s, pos);
        if (pos == s.size()) return true;
        if (s[pos] != QLatin1Char(',')) return false;
        ++pos;
    }
}

bool readHexNumber(QStringView s, int maxDigits, uint32_t& v)
{
    if (s.isEmpty() || s.size() > maxDigits) return false;
    v = 0;
    for (QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    return true;
}

// A registry string as stored: UTF-16LE with its final NUL.
QByteArray utf16Bytes(const QString& text)
{
    QByteArray b;
    b.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    b.append(2, '\0');
    return b;
}

QString utf16Text(const QByteArray& b)
{
    QString s(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
    const qsizetype nul = s.indexOf(QChar(0));
    if (nul >= 0) s.truncate(nul);
    return s;
}

// Parses the text after '=' of a value line. exact is cleared when the value read is less than
// the line holds (a NUL inside a quoted string ends the string).
bool parseData(QStringView data, RegValue& v, bool& exact)
{
    qsizetype pos = 0;
    skipBlanks(data, pos);
    if (pos < data.size() && data[pos] == QLatin1Char('"')) {
        if (!readQuoted(data, pos, v.text)) return false;
        skipBlanks(data, pos);
        if (pos != data.size()) return false;
        // A registry string ends at its first NUL, whichever form it was written in.
        const qsizetype nul = v.text.indexOf(QChar(0));
        if (nul >= 0) {
            v.text.truncate(nul);
            exact = false;
        }
        v.kind = RegValue::String;
        return true;
    }
    QStringView rest = data.mid(pos).trimmed();
    if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        v.kind = RegValue::DWord;
        return readHexNumber(rest.mid(6).trimmed(), 8, v.dword);
    }
    if (rest.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        v.kind = RegValue::Binary;
        v.rawType = 3;
        return readHexBytes(rest.mid(4), v.bytes);
    }
    if (rest.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
        const qsizetype close = rest.indexOf(QLatin1String("):"));
        uint32_t type;
        if (close < 0 || !readHexNumber(rest.mid(4, close - 4), 8, type)) return false;
        QByteArray bytes;
        if (!readHexBytes(rest.mid(close + 2), bytes)) return false;
        if (type == 1 || type == 2) {
            v.kind = RegValue::String;
            v.text = utf16Text(bytes);
            v.rawType = type;
            // Bytes the text would not give back (no final NUL, data after it) cannot be kept.
            if (utf16Bytes(v.text) != bytes)
                return false;
        } else if (type == 4 && bytes.size() == 4) {
            v.kind = RegValue::DWord;
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
            v.dword = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        } else {
            v.kind = RegValue::Binary;
            v.rawType = type;
            v.bytes = bytes;
        }
        return true;
    }
    return false;
}

QString escapeQuoted(const QString& s)
{
    QString r;
    r.reserve(s.size() + 2);
    r += QLatin1Char('"');
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) r += QLatin1Char('\\');
        r += c;
    }
    r += QLatin1Char('"');
    return r;
}

// A text the quoted form cannot carry (line breaks, control characters, broken UTF-16 other than
// bytes that stand for themselves).
bool needsHexForm(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return !LosslessUtf8RoundTrips(s);
}

QString hexList(const QByteArray& b)
{
    static const char digits[] = "0123456789abcdef";
    QString r;
    r.reserve(b.size() * 3);
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (i) r += QLatin1Char(',');
        const auto u = static_cast<unsigned char>(b[i]);
        r += QLatin1Char(digits[u >> 4]);
        r += QLatin1Char(digits[u & 15]);
    }
    return r;
}

bool validKeyPath(const QString& path)
{
    for (QChar c : path)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) return false;
    return true;
}

} // namespace

QString RegNormalizePath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString RegRootName(RootKey root)
{
    return root == RootKey::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

QString RegHiveFile(RootKey root)
{
    QString dir = QString::fromLocal8Bit(qgetenv("KORVANE_REGISTRY_DIR"));
    if (dir.isEmpty()) {
        QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
        dir = config + QStringLiteral("/korvane");
    }
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    return dir + QLatin1Char('/') + RegRootName(root) + QStringLiteral(".reg");
}

// ---- RegKey

RegValue* RegKey::findValue(const QString& name)
{
    if (m_index.size() != static_cast<qsizetype>(values.size())) {
        m_index.clear();
        for (size_t i = 0; i < values.size(); ++i) m_index.insert(fold(values[i].name), i);
    }
    auto it = m_index.constFind(fold(name));
    if (it == m_index.cend() || *it >= values.size()) return nullptr;
    RegValue& v = values[*it];
    return v.name.compare(name, Qt::CaseInsensitive) == 0 ? &v : nullptr;
}

const RegValue* RegKey::findValue(const QString& name) const
{
    return const_cast<RegKey*>(this)->findValue(name);
}

// ---- RegHive

void RegHive::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < keys.size(); ++i) m_index.insert(fold(keys[i].path), i);
}

RegKey* RegHive::findKey(const QString& path)
{
    if (m_index.size() != static_cast<qsizetype>(keys.size())) reindex();
    auto it = m_index.constFind(fold(RegNormalizePath(path)));
    return it == m_index.cend() ? nullptr : &keys[*it];
}

const RegKey* RegHive::findKey(const QString& path) const
{
    return const_cast<RegHive*>(this)->findKey(path);
}

RegKey& RegHive::createKey(const QString& path)
{
    const QString norm = RegNormalizePath(path);
    if (RegKey* k = findKey(norm)) return *k;
    // Parents first, so every key's parent chain exists; shortest first, without recursion.
    qsizetype from = 0;
    for (;;) {
        const qsizetype slash = norm.indexOf(QLatin1Char('\\'), from);
        const QString prefix = slash < 0 ? norm : norm.left(slash);
        if (!findKey(prefix)) {
            RegKey key;
            key.path = prefix;
            keys.push_back(std::move(key));
            m_index.insert(fold(prefix), keys.size() - 1);
        }
        if (slash < 0) break;
        from = slash + 1;
    }
    return *findKey(norm);
}

bool RegHive::eraseKey(const QString& path)
{
    const QString norm = RegNormalizePath(path);
    const QString prefix = norm + QLatin1Char('\\');
    const auto before = keys.size();
    std::erase_if(keys, [&](const RegKey& k) {
        return norm.isEmpty() || k.path.compare(norm, Qt::CaseInsensitive) == 0 ||
               k.path.startsWith(prefix, Qt::CaseInsensitive);
    });
    reindex();
    return keys.size() != before;
}

QStringList RegHive::subKeys(const QString& path) const
{
    const QString norm = RegNormalizePath(path);
    const QString prefix = norm.isEmpty() ? QString() : norm + QLatin1Char('\\');
    QStringList out;
    for (const RegKey& k : keys) {
        if (k.path.isEmpty()) continue;
        if (!k.path.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString rest = k.path.mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('\\'))) out << rest;
    }
    return out;
}

RegHive RegHive::parse(const QByteArray& raw, const QString& rootName, bool* whole)
{
    bool all = true; // every line was taken and can be written back as it was meant
    QString text;
    if (raw.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec(QByteArrayView(raw).sliced(2));
        if (dec.hasError() || raw.size() % 2 != 0)
            all = false;
        // Unpaired surrogates have no form to be written back in.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
            } else if (text[i].isSurrogate()) {
                text[i] = QChar::ReplacementCharacter;
                all = false;
            }
        }
    } else {
        const qsizetype skip = raw.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        // Bytes that are not UTF-8 (a path in another encoding) stay as they are when written back.
        text = DecodeLosslessUtf8(QByteArrayView(raw).sliced(skip));
    }
    RegHive hive;
    qsizetype current = -1;                 // index of the key whose values follow, -1 = none
    QHash<QString, size_t> valueIndex;      // folded value names of the current key
    bool headerSeen = false;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    auto nextLine = [&](QString& line) {
        qsizetype end = pos;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) ++end;
        line = QStringView(text).mid(pos, end - pos).trimmed().toString();
        pos = end;
        if (pos < n && text[pos] == QLatin1Char('\r')) ++pos;
        if (pos < n && text[pos] == QLatin1Char('\n')) ++pos;
    };
    // A line that cannot be taken is passed over; what follows it still counts, but the file
    // cannot be written back whole.
    auto passOver = [&] { all = false; };
    QString line, more;
    while (pos < n) {
        nextLine(line);
        // Long hex lists run on over lines ending in a backslash.
        while (!line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char('\\')) && pos < n) {
            line.chop(1);
            nextLine(more);
            line += more;
        }
        if (line.isEmpty())
            continue;
        if (!headerSeen) {
            headerSeen = true;
            if (line == QLatin1String(kHeader) || line == QLatin1String("REGEDIT4"))
                continue;
            passOver(); // not a hive file at all, or one that lost its first line
        }
        if (line.startsWith(QLatin1Char('['))) {
            current = -1;
            valueIndex.clear();
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 2 || line.at(1) == QLatin1Char('-')) {
                passOver();
                continue;
            }
            const QString full = line.mid(1, line.size() - 2);
            const qsizetype slash = full.indexOf(QLatin1Char('\\'));
            // Keys of another root belong to another hive: never merged into this one.
            if (full.left(slash).compare(rootName, Qt::CaseInsensitive) != 0) {
                passOver();
                continue;
            }
            const QString path = RegNormalizePath(slash < 0 ? QString() : full.mid(slash + 1));
            if (path.count(QLatin1Char('\\')) >= RegMaxKeyDepth) {
                // Its values are skipped with it.
                passOver();
                continue;
            }
            RegKey& k = hive.createKey(path);
            current = &k - hive.keys.data();
            for (size_t i = 0; i < k.values.size(); ++i) valueIndex.insert(fold(k.values[i].name), i);
            continue;
        }
        RegValue v;
        qsizetype p = 0;
        if (current < 0 || (!line.startsWith(QLatin1Char('@')) && !readQuoted(line, p, v.name))) {
            passOver();
            continue;
        }
        if (p == 0)
            p = 1; // "@"
        skipBlanks(line, p);
        // A deletion mark holds no value, and a value that does not parse cannot be kept.
        bool exact = true;
        if (p >= line.size() || line[p] != QLatin1Char('=') ||
            QStringView(line).mid(p + 1).trimmed() == QLatin1String("-") ||
            !parseData(QStringView(line).mid(p + 1), v, exact)) {
            passOver();
            continue;
        }
        if (!exact)
            passOver();
        RegKey& k = hive.keys[static_cast<size_t>(current)];
        const QString f = fold(v.name);
        auto it = valueIndex.constFind(f);
        if (it != valueIndex.cend()) {
            // A repeated name keeps its place and takes the later data, as an import would;
            // the earlier data would be lost on writing.
            k.values[*it] = std::move(v);
            passOver();
        } else {
            valueIndex.insert(f, k.values.size());
            k.values.push_back(std::move(v));
        }
    }
    if (whole)
        *whole = all;
    return hive;
}

QByteArray RegHive::serialize(const QString& rootName) const
{
    QString out = QLatin1String(kHeader) + QStringLiteral("\n\n");
    for (const RegKey& k : keys) {
        out += QLatin1Char('[') + rootName;
        if (!k.path.isEmpty()) out += QLatin1Char('\\') + k.path;
        out += QStringLiteral("]\n");
        for (const RegValue& v : k.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : escapeQuoted(v.name);
            out += QLatin1Char('=');
            switch (v.kind) {
            case RegValue::String: {
                // A registry string ends at its first NUL, whichever form it is written in.
                const QString t = v.text.left(v.text.indexOf(QChar(0)));
                if (needsHexForm(t) || v.rawType == 2)
                    out += QStringLiteral("hex(%1):").arg(v.rawType == 2 ? 2 : 1) + hexList(utf16Bytes(t));
                else
                    out += escapeQuoted(t);
                break;
            }
            case RegValue::DWord:
                out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
                break;
            case RegValue::Binary:
                out += (v.rawType == 3 ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(v.rawType, 0, 16)) +
                       hexList(v.bytes);
                break;
            }
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return EncodeLosslessUtf8(out);
}

// ---- TRegIniFile

namespace {
// Holds an exclusive lock on the hive's lock file for one read-modify-write.
class HiveLock {
public:
    explicit HiveLock(const QString& hive)
    {
        const QByteArray p = QFile::encodeName(hive + QStringLiteral(".lock"));
        m_fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~HiveLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    int m_fd = -1;
};

// One hive file as this process knows it.
struct CachedHive {
    RegHive hive;
    TFileStamp stamp;
    bool parsed = false;
    bool whole = true;   // false: never written back
    QByteArray
        savedForm; // the hive as the file holds it, serialized: a write that would not change it is left out
};

std::atomic<int> g_fileParses{0};
std::atomic<int> g_fileWrites{0};

QMutex& hivesMutex()
{
    static QMutex mutex;
    return mutex;
}

std::map<QString, CachedHive>& hives()
{
    static std::map<QString, CachedHive> all;
    return all;
}

// Two serialized hives hold the same keys with the same values, in whatever order of keys (a
// section erased and written again comes last).
bool sameKeys(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    QList<QByteArray> ka = a.split('\n'), kb = b.split('\n');
    // Each key is its header line and its values up to the blank line after them.
    const auto blocks = [](const QList<QByteArray>& lines) {
        QList<QByteArray> out;
        QByteArray block;
        for (const QByteArray& line : lines) {
            if (line.isEmpty()) {
                if (!block.isEmpty())
                    out << block;
                block.clear();
            } else {
                block += line + '\n';
            }
        }
        if (!block.isEmpty())
            out << block;
        std::sort(out.begin(), out.end());
        return out;
    };
    return blocks(ka) == blocks(kb);
}

// Reads and parses the hive file into c.
void readHive(CachedHive& c, const QString& file, const QString& rootName)
{
    c.stamp = TFileStamp::Of(file);
    c.parsed = true;
    c.whole = true;
    c.hive = RegHive();
    c.savedForm.clear();
    if (!c.stamp.exists)
        return; // a missing file is an empty hive that may be written
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        c.whole = false;
        return;
    }
    const qint64 size = f.size();
    // Asking for the whole cap would allocate all of it whatever the file's size.
    const QByteArray data = f.read(std::clamp<qint64>(size, 0, kMaxHiveBytes));
    if (size > kMaxHiveBytes || data.size() != size) c.whole = false;
    bool parsedWhole = true;
    c.hive = RegHive::parse(data, rootName, &parsedWhole);
    ++g_fileParses;
    c.whole = c.whole && parsedWhole;
    c.savedForm = c.whole ? c.hive.serialize(rootName) : QByteArray();
}

// The hive of file (the hive of rootName), parsed again only when the file changed on disk.
// Caller holds hivesMutex().
CachedHive& cachedHive(const QString& file, const QString& rootName)
{
    CachedHive& c = hives()[file];
    if (c.parsed && TFileStamp::Of(file) == c.stamp)
        return c;
    readHive(c, file, rootName);
    // A write in place that a kill cut short left the file damaged and its earlier contents kept:
    // they come back (and what the file held is kept in turn), and the user is told.
    const auto whole = [&](const QString& f) {
        CachedHive probe;
        readHive(probe, f, rootName);
        return probe.whole;
    };
    if (!c.whole && c.stamp.exists && RepairInterruptedWrite(file, whole)) {
        qWarning("korvane: the settings file %s was left damaged by a write cut short; its earlier contents "
                 "are back",
                 qPrintable(file));
        readHive(c, file, rootName);
    }
    if (!c.whole)
        qWarning("korvane: the settings file %s could not be read whole; it is not written in this run",
                 qPrintable(file));
    return c;
}
} // namespace

int RegHiveFileParses()
{
    return g_fileParses;
}

int RegHiveFileWrites()
{
    return g_fileWrites;
}

TRegIniFile::TRegIniFile(const QString& key, RootKey root) : m_key(RegNormalizePath(key)), m_root(root)
{
    // Opening creates the key when it is missing.
    if (!KeyExists(QString())) setValue(QString(), RegValue{}, /*createOnly*/ true);
}

TRegIniFile::~TRegIniFile()
{
    flush();
}

QString TRegIniFile::FileName() const
{
    return RegHiveFile(m_root);
}

QString TRegIniFile::sectionPath(const QString& section) const
{
    return RegNormalizePath(m_key + QLatin1Char('\\') + section);
}

bool TRegIniFile::HiveWritable() const
{
    QMutexLocker lock(&hivesMutex());
    return cachedHive(FileName(), RegRootName(m_root)).whole;
}

const RegValue* TRegIniFile::findValue(const RegHive& hive, const QString& section, const QString& ident) const
{
    const RegKey* k = hive.findKey(sectionPath(section));
    return k ? k->findValue(ident) : nullptr;
}

bool TRegIniFile::change(std::function<bool(RegHive&)> edit)
{
    QMutexLocker lock(&hivesMutex());
    CachedHive& c = cachedHive(FileName(), RegRootName(m_root));
    if (!edit(c.hive))
        return true;
    if (!c.whole) {
        m_writeOk = false;
        return false;
    }
    // On disk when this access ends: one write for all the values a user's change sets.
    m_pending.push_back(std::move(edit));
    return true;
}

namespace {

using RegEdits = std::vector<std::function<bool(RegHive&)>>;

enum class HiveWrite { Unchanged, Written, Failed };

// Writes the changes edits made to the hive of file, once.
HiveWrite writeHiveChanges(const QString& file, const QString& rootName, const RegEdits& edits)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Another process may write between our read and our write: both happen under its lock.
    HiveLock fileLock(file);
    QMutexLocker lock(&hivesMutex());
    CachedHive& c = hives()[file];
    // What another process wrote meanwhile stays, with these changes made again over it.
    if (!c.parsed || TFileStamp::Of(file) != c.stamp) {
        cachedHive(file, rootName);
        for (const auto& edit : edits)
            edit(c.hive);
    }
    if (!c.whole)
        return HiveWrite::Failed;
    const QByteArray form = c.hive.serialize(rootName);
    if (c.stamp.exists && sameKeys(form, c.savedForm))
        return HiveWrite::Unchanged;
    const bool ok = WriteFileAtomic(file, form);
    ++g_fileWrites;
    if (ok) {
        c.stamp = TFileStamp::Of(file);   // memory and disk agree: no need to parse it again
        c.savedForm = form;
    } else {
        c.parsed = false;   // reads go on showing what the file holds
    }
    return ok ? HiveWrite::Written : HiveWrite::Failed;
}

// The changes a TRegWriteBatch of this thread holds, per hive file, in the order they were made.
struct HeldChanges {
    int depth = 0;
    std::vector<std::pair<std::pair<QString, QString>, RegEdits>> files; // (file, root name), edits
};

thread_local HeldChanges t_held;

} // namespace

TRegWriteBatch::TRegWriteBatch()
{
    ++t_held.depth;
}

TRegWriteBatch::~TRegWriteBatch()
{
    if (--t_held.depth > 0)
        return;
    for (const auto& [file, edits] : std::exchange(t_held.files, {}))
        writeHiveChanges(file.first, file.second, edits);
}

bool TRegIniFile::flush()
{
    if (m_pending.empty())
        return m_writeOk;
    if (t_held.depth > 0) {
        const std::pair<QString, QString> key{FileName(), RegRootName(m_root)};
        auto at = std::find_if(t_held.files.begin(), t_held.files.end(), [&](const auto& f) { return f.first == key; });
        if (at == t_held.files.end())
            at = t_held.files.insert(t_held.files.end(), {key, {}});
        std::move(m_pending.begin(), m_pending.end(), std::back_inserter(at->second));
        m_pending.clear();
        return m_writeOk;
    }
    const RegEdits edits = std::exchange(m_pending, {});
    const HiveWrite result = writeHiveChanges(FileName(), RegRootName(m_root), edits);
    if (result != HiveWrite::Unchanged)
        m_writeOk = result == HiveWrite::Written;
    return m_writeOk;
}

void TRegIniFile::setValue(const QString& section, const RegValue& value, bool createOnly)
{
    const QString path = sectionPath(section);
    if (!validKeyPath(path) || path.count(QLatin1Char('\\')) >= RegMaxKeyDepth) {
        m_writeOk = false;
        return;
    }
    change([path, value, createOnly](RegHive& hive) {
        if (createOnly) {
            if (hive.findKey(path))
                return false;
            hive.createKey(path);
            return true;
        }
        RegKey& k = hive.createKey(path);
        if (RegValue* v = k.findValue(value.name)) {
            const QString keepName = v->name;
            *v = value;
            v->name = keepName;
        } else {
            k.values.push_back(value);
        }
        return true;
    });
}

template <class F>
auto TRegIniFile::read(F&& f) const
{
    QMutexLocker lock(&hivesMutex());
    return f(cachedHive(FileName(), RegRootName(m_root)).hive);
}

QString TRegIniFile::ReadString(const QString& section, const QString& ident, const QString& def)
{
    return read([&](const RegHive& hive) {
        const RegValue* v = findValue(hive, section, ident);
        if (!v) return def;
        switch (v->kind) {
        case RegValue::String: return v->text;
        case RegValue::DWord: return QString::number(v->dword);
        case RegValue::Binary: break;
        }
        return def;
    });
}

int TRegIniFile::ReadInteger(const QString& section, const QString& ident, int def)
{
    return read([&](const RegHive& hive) {
        const RegValue* v = findValue(hive, section, ident);
        if (!v) return def;
        if (v->kind == RegValue::DWord) return static_cast<int>(v->dword);
        int r;
        if (v->kind == RegValue::String && ParseWinInteger(v->text, r)) return r;
        return def;
    });
}

bool TRegIniFile::ReadBool(const QString& section, const QString& ident, bool def)
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    RegValue v;
    v.name = ident;
    v.kind = RegValue::String;
    v.text = value;
    setValue(section, v);
}

void TRegIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    // Stored as text, so the value reads back the same through either ReadString or ReadInteger.
    WriteString(section, ident, QString::number(value));
}

void TRegIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TRegIniFile::WriteDWord(const QString& section, const QString& ident, uint32_t value)
{
    RegValue v;
    v.name = ident;
    v.kind = RegValue::DWord;
    v.dword = value;
    setValue(section, v);
}

void TRegIniFile::WriteBinary(const QString& section, const QString& ident, const QByteArray& value)
{
    RegValue v;
    v.name = ident;
    v.kind = RegValue::Binary;
    v.bytes = value;
    setValue(section, v);
}

QByteArray TRegIniFile::ReadBinary(const QString& section, const QString& ident)
{
    return read([&](const RegHive& hive) {
        const RegValue* v = findValue(hive, section, ident);
        return v && v->kind == RegValue::Binary ? v->bytes : QByteArray();
    });
}

QStringList TRegIniFile::ReadSection(const QString& section)
{
    return read([&](const RegHive& hive) {
        QStringList out;
        if (const RegKey* k = hive.findKey(sectionPath(section)))
            for (const RegValue& v : k->values) out << v.name;
        return out;
    });
}

QStringList TRegIniFile::ReadSections()
{
    return read([&](const RegHive& hive) { return hive.subKeys(m_key); });
}

void TRegIniFile::EraseSection(const QString& section)
{
    // An empty section would name the key itself; that is never what a caller means.
    if (RegNormalizePath(section).isEmpty()) return;
    change([path = sectionPath(section)](RegHive& hive) { return hive.eraseKey(path); });
}

void TRegIniFile::DeleteKey(const QString& section, const QString& ident)
{
    change([path = sectionPath(section), ident](RegHive& hive) {
        RegKey* k = hive.findKey(path);
        if (!k)
            return false;
        const auto before = k->values.size();
        std::erase_if(k->values, [&](const RegValue& v) { return v.name.compare(ident, Qt::CaseInsensitive) == 0; });
        k->forgetIndex();
        return k->values.size() != before;
    });
}

bool TRegIniFile::ValueExists(const QString& section, const QString& ident)
{
    return read([&](const RegHive& hive) { return findValue(hive, section, ident) != nullptr; });
}

bool TRegIniFile::KeyExists(const QString& section)
{
    return read([&](const RegHive& hive) { return hive.findKey(sectionPath(section)) != nullptr; });
}
