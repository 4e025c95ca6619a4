#include "document/paper_catalogue.h"
#include "document/paper_catalogue_testing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QWidget>

#include "document/paper_translations.h"
#include "interface/interface_language.h"
#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "platform/file_stamp.h"
#include "platform/file_utils.h"
#include "platform/kept_copies.h"
#include "platform/safe_write.h"
#include "platform/guid.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/application.h"

namespace {

const char kPaperMagic[] = "PAR_2";       // 6 bytes with the NUL
const char kPaperExtMagic[] = "Paper Ext";  // 10 bytes with the NUL

QString NormalPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// One record of "user.def" as stored.
struct TStoredRecord {
    TGUID ID;
    QByteArray Bytes;
};

// "user.def" as this run knows it. The user's own file is the one written; one left in the
// program's folder is read until the user's own file takes it over.
struct TUserFileState {
    bool Loaded = false;             // the catalogue was read from the files, which may be written
    QString Target;                  // the user's own file, or where a new one goes
    QString Shipped;                 // the one in the program's folder, or where it would be
    QString Path;                    // the file last read or written: Target or Shipped
    TFileStamp Stamp;                // of Path when this run last read or wrote it
    std::vector<TStoredRecord> Disk; // its user papers then, in file order
    // This run's user papers then: what differs from them now is this run's change.
    std::unordered_map<TGUID, QByteArray, TGUIDHash> Base;
    bool Whole = true; // false: kept under KeptPath before it is written over
    QString KeptPath;
};

// The extension file of one definition file as this run last read or wrote it: the user's own,
// else one in the program's folder.
struct TExtFileState {
    QString Path;
    TFileStamp Stamp;
    std::vector<PaperExtEntry> Entries;
};

struct TCatalogueFiles {
    TUserFileState User;
    std::map<QString, TExtFileState> Extensions; // by the definition file's base name, case folded
    std::set<QString> Failed;                    // files never written in this run, by cleaned absolute path
};

QString ExtensionKey(const QString& path)
{
    return QFileInfo(path).completeBaseName().toCaseFolded();
}

TCatalogueFiles& Files()
{
    static TCatalogueFiles files;
    return files;
}

class ByteReader {
public:
    explicit ByteReader(const QByteArray& data)
        : m_p(reinterpret_cast<const uint8_t*>(data.constData())), m_size(size_t(data.size())) {}
    size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    const uint8_t* at(size_t offset) const { return m_p + m_pos + offset; }
    void skip(size_t n) { m_pos += n; }
    uint8_t u8(size_t offset) const { return m_p[m_pos + offset]; }
    int32_t i32(size_t offset) const { return int32_t(ReadLE32(m_p + m_pos + offset)); }

private:
    const uint8_t* m_p;
    size_t m_size;
    size_t m_pos = 0;
};

class ByteWriter {
public:
    void u8(uint8_t v) { m_data.append(char(v)); }
    void zeros(int n) { m_data.append(n, '\0'); }
    void i32(int32_t v)
    {
        char b[4];
        WriteLE32(b, uint32_t(v));
        m_data.append(b, 4);
    }
    void bytes(const char* p, int n) { m_data.append(p, n); }
    // A NUL-terminated text in a field of width bytes, the rest zero.
    void text(const QString& s, int width)
    {
        QByteArray b = ToAnsi(FitPaperText(s, width));
        if (b.size() > width - 1)
            b.truncate(width - 1);
        m_data.append(b);
        zeros(width - int(b.size()));
    }
    void guid(const TGUID& id)
    {
        uint8_t b[16];
        id.toBytes(b);
        m_data.append(reinterpret_cast<const char*>(b), 16);
    }
    QByteArray take() { return std::move(m_data); }

private:
    QByteArray m_data;
};

QString ReadText(const uint8_t* p, int width)
{
    // A field without its NUL is cut to what a stored field may hold.
    return FromAnsi(reinterpret_cast<const char*>(p), size_t(width - 1));
}

// How a message names a record: its name, or its ID when it has none.
QString PaperRecordName(const QString& name, const TGUID& id)
{
    return name.trimmed().isEmpty() ? GUIDToString(id) : name;
}

PaperShape ReadShape(const ByteReader& r, size_t o)
{
    PaperShape s;
    s.Selected = r.u8(o);
    s.X = r.i32(o + 4);
    s.Y = r.i32(o + 8);
    return s;
}

void WriteShape(ByteWriter& w, const PaperShape& s)
{
    w.u8(s.Selected);
    w.zeros(3);
    w.i32(s.X);
    w.i32(s.Y);
}

bool ReadWholeFile(const QString& path, QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 0 || size > PaperFileMaxSize)
        return false;
    // Only what the file holds: asking for more would allocate the whole limit.
    data = file.read(size);
    char more;
    return data.size() == size && file.read(&more, 1) == 0;
}

// The bytes of a paper file; read tells whether they are whole. A save in place that a kill cut
// short left the file damaged: its earlier contents come back, and the user is told.
bool ReadFileBytes(const QString& path, QByteArray& data, PaperFileResult (*read)(const QByteArray&))
{
    const auto whole = [read](const QString& file) {
        QByteArray bytes;
        return ReadWholeFile(file, bytes) && read(bytes) == PaperFileResult::Ok;
    };
    RepairInterruptedWrite(path, whole);
    return ReadWholeFile(path, data);
}

PaperFileResult ReadDefinitionBytes(const QByteArray& data)
{
    std::vector<std::unique_ptr<PaperType>> papers;
    return ReadPaperDefinitionData(data, papers, false);
}

PaperFileResult ReadExtensionBytes(const QByteArray& data)
{
    std::vector<PaperExtEntry> entries;
    return ReadPaperExtensionData(data, entries);
}

QString MessageCaption()
{
    return Application ? Application->Title : QString();
}

// The damage message: what was left out of the file, and where it is kept before it is written.
QString DamageText(const TPaperFileDamage& damage, const QString& keptPath)
{
    QString text = LoadLangStr(PaperFileDamagedString);
    if (!damage.LeftOut.isEmpty()) {
        // A long list is cut: the message still has to fit on the screen.
        constexpr int kNamed = 10;
        QString names = damage.LeftOut.mid(0, kNamed).join(QStringLiteral(", "));
        if (damage.LeftOut.size() > kNamed)
            names +=
                QLatin1Char(' ') + LoadLangStr(PapersLeftOutMoreString).arg(damage.LeftOut.size() - kNamed);
        text += QLatin1Char('\n') + LoadLangStr(PapersLeftOutString).arg(names);
    }
    if (damage.DataAfterLastPaper)
        text += QLatin1Char('\n') + LoadLangStr(PaperDataAfterLastString);
    if (!keptPath.isEmpty())
        text += QLatin1Char('\n') + LoadLangStr(PaperFileKeptString).arg(QFileInfo(keptPath).fileName());
    return text;
}

void ReportDamaged(const QString& path, const TPaperFileDamage& damage, const QString& keptPath)
{
    MessageBox(nullptr, FileMessageText(path, DamageText(damage, keptPath)), MessageCaption(),
               MB_OK | MB_ICONERROR);
}

void MarkFailed(const QString& path)
{
    Files().Failed.insert(NormalPath(path));
    ReportDamaged(path, TPaperFileDamage(), QString());
}

// The existing file of that name in any case, else the name as given.
QString ExistingOrNew(const QString& path)
{
    const QString found = FindPathNoCase(path);
    return QFileInfo::exists(found) ? found : path;
}

// ExistingOrNew for many files of a few folders: each folder is listed once, not once for
// every file looked up in it.
class TFolderNames {
public:
    QString ExistingOrNew(const QString& path)
    {
        if (QFileInfo::exists(path))
            return path;
        const QFileInfo info(path);
        const auto& names = Listing(info.path());
        const auto it = names.find(info.fileName().toCaseFolded());
        return it != names.end() ? info.path() + QLatin1Char('/') + it.value() : path;
    }
    // Keeps the listing true after path was removed, or queued to be written (written counts
    // as there).
    void Update(const QString& path, bool written)
    {
        const QFileInfo info(path);
        auto& names = Listing(info.path());
        const QString key = info.fileName().toCaseFolded();
        if (written || info.exists()) {
            if (!names.contains(key))
                names.insert(key, info.fileName());
        }
        else if (names.value(key) == info.fileName())
            names.remove(key);
    }

private:
    // Folded name to the name on disk; like FindPathNoCase, the first in sorted order wins.
    QHash<QString, QString>& Listing(const QString& folder)
    {
        auto it = m_folders.find(folder);
        if (it == m_folders.end()) {
            QHash<QString, QString> names;
            for (const QString& e : QDir(folder).entryList(
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
                if (const QString key = e.toCaseFolded(); !names.contains(key))
                    names.insert(key, e);
            it = m_folders.insert(folder, names);
        }
        return it.value();
    }
    QHash<QString, QHash<QString, QString>> m_folders;
};

}  // namespace

PaperFileResult ReadPaperDefinitionData(const QByteArray& data,
                                        std::vector<std::unique_ptr<PaperType>>& papers, bool withTexts,
                                        TPaperFileDamage* damage)
{
    papers.clear();
    if (damage)
        *damage = TPaperFileDamage();
    ByteReader r(data);
    if (r.remaining() < size_t(PaperFileHeaderSize))
        return PaperFileResult::Damaged;
    if (std::memcmp(r.at(0), kPaperMagic, sizeof kPaperMagic) != 0)
        return PaperFileResult::NotPaperFile;
    const int32_t count = r.i32(8);
    r.skip(PaperFileHeaderSize);
    if (count < 0)
        return PaperFileResult::Damaged;

    // Every record that reads is kept: one damaged record never hides the others.
    bool whole = true;
    std::vector<std::unique_ptr<PaperType>> result;
    result.reserve(std::min(size_t(count), r.remaining() / PaperRecordSize));
    for (int32_t i = 0; i < count; ++i) {
        if (r.remaining() < size_t(PaperRecordSize)) {
            whole = false;
            break;
        }
        auto paper = std::make_unique<PaperType>();
        paper->ID = TGUID::fromBytes(r.at(0));
        const QString name = ReadText(r.at(16), PaperNameSize);
        if (withTexts) {
            paper->Name = name;
            paper->Manufacturer = ReadText(r.at(56), PaperManufacturerSize);
            paper->Classification = ReadText(r.at(81), PaperClassificationSize);
            paper->Description = ReadText(r.at(106), PaperDescriptionSize);
        }
        paper->UserDefined = r.u8(362);
        paper->HasPreview = r.u8(363);
        paper->HasShapeMask = r.u8(364);
        paper->PaperLength = r.i32(368);
        paper->PaperWidth = r.i32(372);
        paper->ShapeCount = r.i32(376);
        paper->ShapeStyle = r.i32(380);
        paper->ShapeHeight = r.i32(384);
        paper->ShapeWidth = r.i32(388);
        paper->CoreWidth = r.i32(392);
        paper->ExtraLineCount = r.i32(396);
        paper->OtherShapeCount = r.i32(400);
        paper->AuxCount = r.i32(404);
        r.skip(PaperRecordSize);

        // Counts that cannot be right leave no way to find the next record.
        if (paper->ShapeCount < 0 || paper->ExtraLineCount < 0 || paper->OtherShapeCount < 0 ||
            paper->AuxCount < 0) {
            whole = false;
            break;
        }
        const uint64_t tables = uint64_t(paper->ShapeCount) * PaperShapeSize
            + uint64_t(paper->ExtraLineCount) * PaperExtraLineSize
            + uint64_t(paper->OtherShapeCount) * PaperOtherShapeSize
            + uint64_t(paper->AuxCount) * PaperAuxItemSize;
        if (tables > r.remaining()) {
            whole = false;
            break;
        }

        paper->Shapes.resize(size_t(paper->ShapeCount));
        for (PaperShape& s : paper->Shapes) {
            s = ReadShape(r, 0);
            r.skip(PaperShapeSize);
        }
        paper->ExtraLines.resize(size_t(paper->ExtraLineCount));
        for (PaperExtraLine& l : paper->ExtraLines) {
            l.XFrom = r.i32(0);
            l.YFrom = r.i32(4);
            l.XTo = r.i32(8);
            l.YTo = r.i32(12);
            r.skip(PaperExtraLineSize);
        }
        paper->OtherShapes.resize(size_t(paper->OtherShapeCount));
        for (PaperOtherShape& o : paper->OtherShapes) {
            o.Style = r.u8(0);
            o.Height = r.i32(4);
            o.Width = r.i32(8);
            o.CoreWidth = r.i32(12);
            o.X = r.i32(16);
            o.Y = r.i32(20);
            r.skip(PaperOtherShapeSize);
        }
        paper->AuxItems.resize(size_t(paper->AuxCount));
        for (PaperAuxItem& a : paper->AuxItems) {
            a.Kind = r.u8(0);
            for (int k = 0; k < 4; ++k)
                a.Values[k] = r.i32(4 + 4 * size_t(k));
            r.skip(PaperAuxItemSize);
        }
        // Sizes no printer takes mark a damaged record; the records after it still read.
        if (!PaperSizesPrintable(*paper)) {
            whole = false;
            if (damage)
                damage->LeftOut << PaperRecordName(name, paper->ID);
            continue;
        }
        result.push_back(std::move(paper));
    }
    // More than the header counted: the count is damaged, and writing back what it covers
    // would throw the rest away.
    if (whole && !r.atEnd()) {
        whole = false;
        if (damage)
            damage->DataAfterLastPaper = true;
    }
    papers = std::move(result);
    return whole ? PaperFileResult::Ok : PaperFileResult::Damaged;
}

namespace {

void WritePaperHeader(ByteWriter& w, int32_t count)
{
    w.bytes(kPaperMagic, sizeof kPaperMagic);
    w.zeros(2);
    w.i32(count);
    w.zeros(10 + 40 + 42);
}

void WritePaperRecord(ByteWriter& w, const PaperType& p)
{
    w.guid(p.ID);
    w.text(p.Name, PaperNameSize);
    w.text(p.Manufacturer, PaperManufacturerSize);
    w.text(p.Classification, PaperClassificationSize);
    w.text(p.Description, PaperDescriptionSize);
    w.u8(p.UserDefined);
    w.u8(p.HasPreview);
    w.u8(p.HasShapeMask);
    w.zeros(3);
    w.i32(p.PaperLength);
    w.i32(p.PaperWidth);
    w.i32(int32_t(p.Shapes.size()));
    w.i32(p.ShapeStyle);
    w.i32(p.ShapeHeight);
    w.i32(p.ShapeWidth);
    w.i32(p.CoreWidth);
    w.i32(int32_t(p.ExtraLines.size()));
    w.i32(int32_t(p.OtherShapes.size()));
    w.i32(int32_t(p.AuxItems.size()));
    for (const PaperShape& s : p.Shapes)
        WriteShape(w, s);
    for (const PaperExtraLine& l : p.ExtraLines) {
        w.i32(l.XFrom);
        w.i32(l.YFrom);
        w.i32(l.XTo);
        w.i32(l.YTo);
    }
    for (const PaperOtherShape& o : p.OtherShapes) {
        w.u8(o.Style);
        w.zeros(3);
        w.i32(o.Height);
        w.i32(o.Width);
        w.i32(o.CoreWidth);
        w.i32(o.X);
        w.i32(o.Y);
    }
    for (const PaperAuxItem& a : p.AuxItems) {
        w.u8(a.Kind);
        w.zeros(3);
        for (int32_t v : a.Values)
            w.i32(v);
    }
}

} // namespace

QByteArray WritePaperDefinitionData(const std::vector<const PaperType*>& papers)
{
    ByteWriter w;
    WritePaperHeader(w, int32_t(papers.size()));
    for (const PaperType* p : papers)
        WritePaperRecord(w, *p);
    return w.take();
}

PaperFileResult ReadPaperExtensionData(const QByteArray& data, std::vector<PaperExtEntry>& entries)
{
    entries.clear();
    ByteReader r(data);
    if (r.remaining() < size_t(PaperExtHeaderSize))
        return PaperFileResult::Damaged;
    if (std::memcmp(r.at(0), kPaperExtMagic, sizeof kPaperExtMagic) != 0 || r.i32(12) != PaperExtVersion)
        return PaperFileResult::NotPaperFile;
    r.skip(PaperExtHeaderSize);

    std::vector<PaperExtEntry> result;
    while (!r.atEnd()) {
        if (r.remaining() < size_t(PaperExtRecordSize))
            return PaperFileResult::Damaged;
        PaperExtEntry entry;
        entry.ID = TGUID::fromBytes(r.at(0));
        const int32_t n = r.i32(16);
        r.skip(PaperExtRecordSize);
        if (n < 0 || size_t(n) > r.remaining() / PaperShapeSize)
            return PaperFileResult::Damaged;
        entry.Shapes.resize(size_t(n));
        for (PaperShape& s : entry.Shapes) {
            s = ReadShape(r, 0);
            r.skip(PaperShapeSize);
        }
        result.push_back(std::move(entry));
    }
    entries = std::move(result);
    return PaperFileResult::Ok;
}

QByteArray WritePaperExtensionData(const std::vector<PaperExtEntry>& entries)
{
    ByteWriter w;
    w.bytes(kPaperExtMagic, sizeof kPaperExtMagic);
    w.zeros(2);
    w.i32(PaperExtVersion);
    for (const PaperExtEntry& e : entries) {
        w.guid(e.ID);
        w.i32(int32_t(e.Shapes.size()));
        for (const PaperShape& s : e.Shapes)
            WriteShape(w, s);
    }
    return w.take();
}

PaperFileResult ReadPaperDefinitionFile(const QString& path, std::vector<std::unique_ptr<PaperType>>& papers,
                                        bool withTexts, TPaperFileDamage* damage)
{
    papers.clear();
    if (damage)
        *damage = TPaperFileDamage();
    QByteArray data;
    if (!ReadFileBytes(path, data, ReadDefinitionBytes))
        return PaperFileResult::Damaged;
    return ReadPaperDefinitionData(data, papers, withTexts, damage);
}

bool PaperShapesDiffer(const std::vector<PaperShape>& factory, const std::vector<PaperShape>& current)
{
    if (current.size() < factory.size())
        return true;
    for (size_t i = 0; i < factory.size(); ++i)
        if (!(factory[i] == current[i]))
            return true;
    return false;
}

QString PaperFolder()
{
    QString dir = ProgramDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QString folder = FindPathNoCase(dir + QStringLiteral("Paper"));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString UserPaperFolder()
{
    // $XDG_DATA_HOME, else ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/korvane/Paper/");
}

QString PaperIndexFileName()
{
    QString dir = TempDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("MvexFile.ini");
}

bool PaperFileFailedToLoad(const QString& path)
{
    return Files().Failed.count(NormalPath(path)) != 0;
}

namespace {

// The record as "user.def" stores it, for comparing a paper with what a file holds.
QByteArray RecordBytes(const PaperType& paper)
{
    ByteWriter w;
    WritePaperRecord(w, paper);
    return w.take();
}

QByteArray UserFileBytes(const std::vector<TStoredRecord>& records)
{
    ByteWriter w;
    WritePaperHeader(w, int32_t(records.size()));
    QByteArray data = w.take();
    for (const TStoredRecord& r : records)
        data += r.Bytes;
    return data;
}

// The user's papers of "user.def"; false when the file did not read whole. A missing file is
// whole and holds none.
bool ReadUserFile(const QString& path, std::vector<std::unique_ptr<PaperType>>& papers,
                  TPaperFileDamage& damage)
{
    papers.clear();
    damage = TPaperFileDamage();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    bool whole = ReadPaperDefinitionFile(path, papers, true, &damage) == PaperFileResult::Ok;
    // A record without the user's mark would be taken for a shipped paper and dropped at the
    // next write: the file is not whole, and the record is named rather than offered.
    for (auto it = papers.begin(); it != papers.end();) {
        if ((*it)->UserDefined) {
            ++it;
            continue;
        }
        damage.LeftOut << PaperRecordName((*it)->Name, (*it)->ID);
        whole = false;
        it = papers.erase(it);
    }
    return whole;
}

void RememberUserFile(TUserFileState& user, const std::vector<std::unique_ptr<PaperType>>& papers)
{
    user.Disk.clear();
    for (const auto& p : papers)
        user.Disk.push_back({p->ID, RecordBytes(*p)});
}

// Where a file that did not read whole is kept before it is written over: beside it, under a
// name no paper folder search takes for a paper file.
QString FreeKeptName(const QString& path)
{
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            path + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(n));
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
    return QString();
}

// The file that holds the user's papers now: the user's own, else one left in the program's
// folder.
QString UserFileNow(const TUserFileState& user)
{
    const QFileInfo own(user.Target);
    return own.exists() || own.isSymLink() ? user.Target : user.Shipped;
}

// Reads the user's papers from path, as this run's view of them; false when the file did not
// read whole, with damage saying what was left out. A damaged file of the user's own is kept
// beside it before it is written over; one in the program's folder is never written.
bool ReadUserFileState(TUserFileState& user, const QString& path,
                       std::vector<std::unique_ptr<PaperType>>& papers, TPaperFileDamage& damage)
{
    user.Path = path;
    user.Stamp = TFileStamp::Of(path);
    user.Whole = ReadUserFile(path, papers, damage);
    RememberUserFile(user, papers);
    user.KeptPath = !user.Whole && path == user.Target ? FreeKeptName(path) : QString();
    return user.Whole;
}

void LoadUserFile(TPaperCatalogue& catalogue)
{
    TUserFileState& user = Files().User;
    const QString path = UserFileNow(user);
    std::vector<std::unique_ptr<PaperType>> papers;
    TPaperFileDamage damage;
    if (!ReadUserFileState(user, path, papers, damage))
        ReportDamaged(path, damage, user.KeptPath);
    for (const TStoredRecord& r : user.Disk)
        user.Base.try_emplace(r.ID, r.Bytes);
    for (auto& paper : papers)
        catalogue.push_back(std::move(paper));
}

QString CannotText(const QString& what, const QString& path, int error)
{
    return what + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool RemoveFile(const QString& path, QString* error)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    if (error)
        *error = CannotText(QStringLiteral("Cannot remove "), path, errno);
    return false;
}

// The user's paper folder, made when missing, for its lock: one writer at a time from reading
// what is there to writing.
QString MadeUserPaperFolder()
{
    const QString folder = UserPaperFolder();
    QDir().mkpath(folder);
    return folder;
}

// Stores this run's changes to the user's papers in the user's own "user.def"; the caller holds
// the user's paper folder's lock.
bool SaveUserFileLocked(QString* error, QString* notice)
{
    TUserFileState& user = Files().User;
    if (!user.Loaded)
        return true; // no catalogue was read from the files: none is written

    // This run's user papers, and what changed since the file and this run last agreed.
    std::vector<TStoredRecord> mine;
    std::unordered_map<TGUID, const QByteArray*, TGUIDHash> changed;
    std::unordered_set<TGUID, TGUIDHash> present;
    for (const PaperType* p : PaperCatalogue()) {
        if (!p->UserDefined || !present.insert(p->ID).second)
            continue;
        mine.push_back({p->ID, RecordBytes(*p)});
    }
    for (const TStoredRecord& r : mine) {
        const auto it = user.Base.find(r.ID);
        if (it == user.Base.end() || it->second != r.Bytes)
            changed.emplace(r.ID, &r.Bytes);
    }
    std::unordered_set<TGUID, TGUIDHash> deleted;
    for (const auto& [id, bytes] : user.Base)
        if (!present.count(id))
            deleted.insert(id);
    if (changed.empty() && deleted.empty())
        return true;

    // Another run may have written the file since, or taken over the one in the program's
    // folder: its papers are read again and kept.
    const QString source = UserFileNow(user);
    const TFileStamp now = TFileStamp::Of(source);
    if (source != user.Path || !(now == user.Stamp)) {
        std::vector<std::unique_ptr<PaperType>> papers;
        TPaperFileDamage damage;
        if (!ReadUserFileState(user, source, papers, damage) && notice)
            *notice = FileMessageText(source, DamageText(damage, user.KeptPath));
    }
    if (QFileInfo::exists(user.Target) && IsReadOnly(user.Target)) {
        if (error)
            *error = CannotText(QStringLiteral("Cannot write "), user.Target, EACCES);
        return false;
    }

    std::vector<TStoredRecord> result;
    std::unordered_set<TGUID, TGUIDHash> placed;
    for (const TStoredRecord& r : user.Disk) {
        if (deleted.count(r.ID))
            continue;
        const auto it = changed.find(r.ID);
        if (it == changed.end()) {
            result.push_back(r);
        } else if (placed.insert(r.ID).second) {
            result.push_back({r.ID, *it->second});
        }
    }
    for (const TStoredRecord& r : mine)
        if (changed.count(r.ID) && placed.insert(r.ID).second)
            result.push_back(r);

    // A file of the user's that did not read whole is kept as it is before anything is written
    // over it.
    if (!user.Whole && source == user.Target && now.exists) {
        if (user.KeptPath.isEmpty() || QFileInfo::exists(user.KeptPath))
            user.KeptPath = FreeKeptName(user.Target);
        if (user.KeptPath.isEmpty() || !CopyFileAtomic(user.Target, user.KeptPath, error)) {
            if (error && error->isEmpty())
                *error = CannotText(QStringLiteral("Cannot write "), user.Target + QStringLiteral(".damaged"),
                                    EEXIST);
            return false;
        }
    }
    // With no paper left the file goes, unless one in the program's folder would be read instead.
    const QFileInfo shipped(user.Shipped);
    const bool ok = result.empty() && !shipped.exists() && !shipped.isSymLink()
                        ? RemoveFile(user.Target, error)
                        : WriteFileAtomic(user.Target, UserFileBytes(result), error);
    if (!ok)
        return false;
    user.Path = user.Target;
    user.Stamp = TFileStamp::Of(user.Target);
    user.Disk = std::move(result);
    user.Base.clear();
    for (const TStoredRecord& r : mine)
        user.Base.try_emplace(r.ID, r.Bytes);
    user.Whole = true;
    user.KeptPath.clear();
    return true;
}

// What an extension file is to become.
struct TExtWrite {
    QString Path;                       // the user's own file
    QString Key;                        // of Files().Extensions
    TFileStamp Before;                  // the file's stamp when it was planned
    std::vector<PaperExtEntry> Entries; // none: every paper at its factory values
    bool Remove = false;                // the file goes: no entry, and none in the program's folder
};

// The extension file of a shipped definition file with this run's changes to its papers (keys:
// their IDs), merged into what the user's extension file holds now (one in the program's folder
// until the user has one of their own); nothing when this run changed none of them or the file may
// not be written.
std::optional<TExtWrite> PlanExtensionFile(const QString& defPath, const QStringList& keys,
                                           TFolderNames& folders)
{
    // Only the label positions are compared: the texts are not read. A definition file that
    // did not read whole still gives the factory records of the papers that read.
    std::vector<std::unique_ptr<PaperType>> factory;
    if (ReadPaperDefinitionFile(defPath, factory, false) == PaperFileResult::NotPaperFile)
        return std::nullopt;

    // The factory records by ID, the first of an ID winning as in the catalogue.
    std::unordered_map<TGUID, const PaperType*, TGUIDHash> originals;
    originals.reserve(factory.size());
    for (const auto& f : factory)
        originals.try_emplace(f->ID, f.get());

    const QFileInfo def(defPath);
    const QString name = def.completeBaseName() + QStringLiteral(".EXT");
    const QString extPath = folders.ExistingOrNew(UserPaperFolder() + name);
    const QString shippedPath = folders.ExistingOrNew(def.path() + QLatin1Char('/') + name);
    if (PaperFileFailedToLoad(extPath))
        return std::nullopt;
    const QString extKey = ExtensionKey(defPath);
    const TExtFileState& known = Files().Extensions[extKey];
    std::unordered_map<TGUID, std::vector<const PaperExtEntry*>, TGUIDHash> knownById;
    for (const PaperExtEntry& e : known.Entries)
        knownById[e.ID].push_back(&e);

    // This run's changes: papers whose positions differ from those the file gave them when this
    // run last read or wrote it.
    std::vector<PaperExtEntry> mine;
    std::unordered_set<TGUID, TGUIDHash> changed;
    for (const QString& key : keys) {
        TGUID id;
        if (!StringToGUID(key, id))
            continue;
        const PaperType* current = FindPaperType(id);
        const auto found = originals.find(id);
        if (!current || found == originals.end())
            continue;
        std::vector<PaperShape> before = found->second->Shapes;
        if (const auto k = knownById.find(id); k != knownById.end())
            for (const PaperExtEntry* e : k->second)
                std::copy_n(e->Shapes.begin(), std::min(e->Shapes.size(), before.size()), before.begin());
        if (current->Shapes == before || !changed.insert(id).second)
            continue;
        if (PaperShapesDiffer(found->second->Shapes, current->Shapes))
            mine.push_back({id, current->Shapes});
    }
    if (changed.empty())
        return std::nullopt;

    // Another run may have written the user's file since, or the user's file may take over the
    // one in the program's folder: its entries are read again and kept.
    const bool own = QFileInfo::exists(extPath);
    const QFileInfo shipped(shippedPath);
    const QString source = own ? extPath : shippedPath;
    const TFileStamp now = TFileStamp::Of(source);
    std::vector<PaperExtEntry> disk;
    if (source == known.Path && now == known.Stamp) {
        disk = known.Entries;
    } else if (now.exists) {
        QByteArray data;
        // A file of the user's that does not read is not ours to rewrite; one in the program's
        // folder gave this run nothing, and stays as it is.
        if ((!ReadFileBytes(source, data, ReadExtensionBytes) ||
             ReadPaperExtensionData(data, disk) != PaperFileResult::Ok) &&
            own)
            return std::nullopt;
    }

    std::vector<PaperExtEntry> merged;
    std::unordered_set<TGUID, TGUIDHash> placed;
    auto ours = [&](const TGUID& id) {
        return std::find_if(mine.begin(), mine.end(), [&](const PaperExtEntry& e) { return e.ID == id; });
    };
    for (PaperExtEntry& e : disk) {
        if (!changed.count(e.ID)) {
            merged.push_back(std::move(e));
        } else if (const auto it = ours(e.ID); it != mine.end() && placed.insert(e.ID).second) {
            merged.push_back(*it);
        }
    }
    for (const PaperExtEntry& e : mine)
        if (placed.insert(e.ID).second)
            merged.push_back(e);
    // With no entry left every paper is back at its factory values, so an old file must go or its
    // overrides would come back; one in the program's folder is overruled by an empty one.
    const bool remove = merged.empty() && !shipped.exists() && !shipped.isSymLink();
    return TExtWrite{extPath, extKey, TFileStamp::Of(extPath), std::move(merged), remove};
}

// After a write: what the file holds now, when the write replaced it.
void RememberExtension(const TExtWrite& w)
{
    const TFileStamp after = TFileStamp::Of(w.Path);
    if (after == w.Before && w.Before.exists)
        return; // not replaced: the file still holds what it held
    TExtFileState& known = Files().Extensions[w.Key];
    known.Path = w.Path;
    known.Stamp = after;
    known.Entries = after.exists ? w.Entries : std::vector<PaperExtEntry>();
}

bool WriteExtensionNow(const TExtWrite& w, QString* error)
{
    bool ok;
    if (w.Remove) {
        ok = RemoveFile(w.Path, error);
    } else if (QFileInfo::exists(w.Path) && IsReadOnly(w.Path)) {
        if (error)
            *error = CannotText(QStringLiteral("Cannot write "), w.Path, EACCES);
        ok = false;
    } else {
        ok = WriteFileAtomic(w.Path, WritePaperExtensionData(w.Entries), error);
    }
    if (ok)
        RememberExtension(w);
    return ok;
}

// Applies one extension file to the catalogue; one that does not read is never written.
void ApplyExtensionFile(const QString& path)
{
    const TFileStamp stamp = TFileStamp::Of(path);
    QByteArray data;
    std::vector<PaperExtEntry> entries;
    const PaperFileResult result = ReadFileBytes(path, data, ReadExtensionBytes)
                                       ? ReadPaperExtensionData(data, entries)
                                       : PaperFileResult::Damaged;
    if (result == PaperFileResult::Damaged) {
        MarkFailed(path);
        return;
    }
    if (result != PaperFileResult::Ok) {
        // Not ours to rewrite: keep it as it is.
        Files().Failed.insert(NormalPath(path));
        return;
    }
    for (const PaperExtEntry& entry : entries) {
        PaperType* paper = FindPaperType(entry.ID);
        if (!paper)
            continue;
        const size_t n = std::min(entry.Shapes.size(), paper->Shapes.size());
        for (size_t i = 0; i < n; ++i)
            paper->Shapes[i] = entry.Shapes[i];
    }
    Files().Extensions[ExtensionKey(path)] = TExtFileState{path, stamp, std::move(entries)};
}

} // namespace

bool LoadPaperCatalogue()
{
    TPaperCatalogue& catalogue = PaperCatalogue();
    catalogue.clear();
    Files() = TCatalogueFiles();
    TUserFileState& user = Files().User;
    user.Loaded = true;

    const QString folder = PaperFolder();
    user.Target = ExistingOrNew(UserPaperFolder() + QStringLiteral("user.def"));
    user.Shipped = ExistingOrNew(folder + QStringLiteral("user.def"));
    const QString shippedUserKey = NormalPath(user.Shipped);

    const QStringList paths = FindFiles(folder, QStringLiteral("*.def"));
    bool anyFile = false;
    {
        TIniFile index(PaperIndexFileName());
        for (const QString& path : paths) {
            // The user's papers are read after the shipped ones.
            if (!QFileInfo(path).isFile() || NormalPath(path) == shippedUserKey)
                continue;
            anyFile = true;
            std::vector<std::unique_ptr<PaperType>> papers;
            TPaperFileDamage damage;
            const PaperFileResult result = ReadPaperDefinitionFile(path, papers, true, &damage);
            if (result == PaperFileResult::NotPaperFile)
                continue; // a shipped file of another kind
            // What of a damaged file read is offered all the same; the file is never written.
            if (result == PaperFileResult::Damaged)
                ReportDamaged(path, damage, QString());
            KeepShippedPaperTexts(papers);
            for (auto& paper : papers) {
                if (!paper->UserDefined)
                    index.WriteString(path, GUIDToString(paper->ID), QString());
                catalogue.push_back(std::move(paper));
            }
        }
        index.UpdateFile();
    }
    if (QFileInfo(UserFileNow(user)).isFile()) {
        anyFile = true;
        LoadUserFile(catalogue);
    } else {
        user.Path = UserFileNow(user);
        user.Stamp = TFileStamp::Of(user.Path);
    }

    if (anyFile) {
        LoadPaperBitmaps();
        LoadPaperExtensions();
    }
    // With nothing loaded there is no paper a document could use.
    if (catalogue.empty()) {
        MessageBox(nullptr, LoadLangStr(NoPaperDefinitionString), MessageCaption(), MB_OK);
        return false;
    }
    return true;
}

void LoadPaperExtensions()
{
    // The user's own file of a definition file overrules one left in the program's folder.
    const QStringList own = FindFiles(UserPaperFolder(), QStringLiteral("*.ext"));
    std::set<QString> overruled;
    for (const QString& path : own)
        overruled.insert(ExtensionKey(path));
    for (const QString& path : FindFiles(PaperFolder(), QStringLiteral("*.ext")))
        if (QFileInfo(path).isFile() && !overruled.count(ExtensionKey(path)))
            ApplyExtensionFile(path);
    for (const QString& path : own)
        if (QFileInfo(path).isFile())
            ApplyExtensionFile(path);
}

void SaveUserPapers()
{
    try {
        TFolderWriteLock lock(MadeUserPaperFolder());
        // All extension files go to disk together: one wait for the disk instead of one per file.
        TFileBatch batch;
        std::vector<TExtWrite> written;
        const QString indexPath = PaperIndexFileName();
        if (QFileInfo::exists(indexPath)) {
            TIniFile index(indexPath);
            TFolderNames folders;
            for (const QString& section : index.ReadSections()) {
                if (!QFileInfo(section).isFile())
                    continue;
                std::optional<TExtWrite> w = PlanExtensionFile(section, index.ReadSection(section), folders);
                if (!w)
                    continue;
                // A read-only file is skipped.
                if (w->Remove) {
                    batch.Forget(w->Path);
                    RemoveFile(w->Path, nullptr);
                } else if (!(QFileInfo::exists(w->Path) && IsReadOnly(w->Path))) {
                    batch.Add(w->Path, WritePaperExtensionData(w->Entries));
                }
                folders.Update(w->Path, !w->Remove);
                written.push_back(std::move(*w));
            }
        }
        batch.Commit();
        for (const TExtWrite& w : written)
            RememberExtension(w);
        SaveUserFileLocked(nullptr, nullptr);
    } catch (const std::exception& e) {
        if (Application)
            Application->ShowException(e);
    }
}

void FreePaperCatalogue()
{
    SaveUserPapers();
    PaperCatalogue().clear();
    QFile::remove(PaperIndexFileName());
    Files() = TCatalogueFiles();
}

void ForgetPaperCatalogue()
{
    PaperCatalogue().clear();
    Files() = TCatalogueFiles();
}

bool SaveUserPaperFile(QString* error, QString* notice)
{
    if (!Files().User.Loaded)
        return true;
    TFolderWriteLock lock(MadeUserPaperFolder());
    return SaveUserFileLocked(error, notice);
}

bool SavePaperChange(const TGUID& id, QString* error, QString* notice)
{
    const PaperType* paper = FindPaperType(id);
    if (!paper || paper->UserDefined)
        return SaveUserPaperFile(error, notice);
    if (!Files().User.Loaded)
        return true;
    TFolderWriteLock lock(MadeUserPaperFolder());
    const QString indexPath = PaperIndexFileName();
    if (!QFileInfo::exists(indexPath))
        return true;
    TIniFile index(indexPath);
    const QString key = GUIDToString(id);
    TFolderNames folders;
    for (const QString& section : index.ReadSections()) {
        const QStringList keys = index.ReadSection(section);
        if (!keys.contains(key, Qt::CaseInsensitive) || !QFileInfo(section).isFile())
            continue;
        const std::optional<TExtWrite> w = PlanExtensionFile(section, keys, folders);
        if (w && !WriteExtensionNow(*w, error))
            return false;
    }
    return true;
}

bool StorePaperChange(QWidget* owner, const TGUID& id, bool added)
{
    // Every change the user accepts comes here: what is made from the records is made again.
    PaperCatalogue().NoteChanged();
    QString error, notice;
    const bool ok = SavePaperChange(id, &error, &notice);
    const QString caption = owner ? owner->window()->windowTitle() : MessageCaption();
    if (!notice.isEmpty())
        MessageBox(owner, notice, caption, MB_OK | MB_ICONWARNING);
    if (!ok) {
        QString text = LoadLangStr(PapersNotSavedString);
        if (!error.isEmpty())
            text += QLatin1Char('\n') + error;
        if (added)
            text += QLatin1Char('\n') + LoadLangStr(PaperNotAddedString);
        MessageBox(owner, text, caption, MB_OK | MB_ICONERROR);
    }
    return ok;
}
