// The paper folders as a whole: one definition file and its extension file, in the program's
// folder or the user's own, loaded, changed and saved as a run does it. Nothing in the program's
// folder is ever written, a shipped definition file nowhere, and a file of the user's that failed
// to load comes out of the save as it was.
#include "fuzz_target.h"

#include "document/paper_catalogue.h"
#include "platform/file_utils.h"
#include "platform/message_box_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString ProgramFolder()
{
    // Never destroyed: the exit handler below still needs it after static destructors ran.
    static const QString& dir = *new QString([] {
        // Memory-backed when possible: every save syncs its files.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : TempDir();
        const QString d = base + QStringLiteral("/korvane-catalogue-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir(d).removeRecursively();
        QDir().mkpath(d + QStringLiteral("/Paper"));
        qputenv("KORVANE_PROGRAM_DIR", d.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (d + QStringLiteral("/data")).toLocal8Bit());
        SetMessageBoxHandler([](const MessageBoxCall&) { return IDOK; });
        // Kept in plain bytes: the QString is gone by the time exit handlers run.
        static char made[4096];
        qstrncpy(made, QFile::encodeName(d).constData(), sizeof made);
        std::atexit([] { QDir(QFile::decodeName(made)).removeRecursively(); });
        return d;
    }());
    return dir;
}

void Put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        std::abort();
}

QByteArray Get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A shipped file beside a user file, so that the catalogue is never empty.
QByteArray ShippedFile()
{
    PaperType p;
    p.ID = TGUID::fromBytes(reinterpret_cast<const uint8_t*>("shipped-paper-01"));
    p.Name = QStringLiteral("Shipped");
    p.PaperWidth = 2100;
    p.PaperLength = 2970;
    p.ShapeWidth = p.ShapeHeight = 1170;
    p.Shapes = {{1, 465, 214}};
    p.ShapeCount = 1;
    return WritePaperDefinitionData({&p});
}

} // namespace

KORVANE_FUZZ_TARGET(paper_catalogue)
{
    if (size < 4)
        return 0;
    // First four bytes: length of the definition file (its top bit: the file is "user.def"; the
    // next: "user.def" and the extension file are the user's own, not in the program's folder);
    // the rest is the extension file.
    const bool userFile = (data[3] & 0x80) != 0;
    const bool own = (data[3] & 0x40) != 0;
    const size_t split =
        std::min<size_t>(size - 4, uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                       uint32_t(data[3] & 0x3F) << 24);
    const QByteArray def(reinterpret_cast<const char*>(data) + 4, qsizetype(split));
    const QByteArray ext(reinterpret_cast<const char*>(data) + 4 + split, qsizetype(size - 4 - split));

    const QString paper = ProgramFolder() + QStringLiteral("/Paper/");
    const QString mine = UserPaperFolder();
    QDir(paper).removeRecursively();
    QDir(mine).removeRecursively();
    QDir().mkpath(paper);
    QDir().mkpath(mine);
    const QString defName =
        userFile ? (own ? mine : paper) + QStringLiteral("user.def") : paper + QStringLiteral("a.def");
    Put(defName, def);
    if (userFile)
        Put(paper + QStringLiteral("b.def"), ShippedFile());
    const QString extName = (own ? mine : paper) + QStringLiteral("a.EXT");
    Put(extName, ext);

    std::vector<PaperExtEntry> entries;
    const bool extReadable = ReadPaperExtensionData(ext, entries) == PaperFileResult::Ok;

    LoadPaperCatalogue();
    // A change that the save has to store.
    for (PaperType* p : PaperCatalogue())
        if (!p->Shapes.empty())
            p->Shapes.front().Selected ^= 1;
    FreePaperCatalogue();

    // The program's folder as it was.
    const int programFiles = 1 + (own ? 0 : 1) + (userFile && !own ? 1 : 0);
    if (QDir(paper).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != programFiles)
        std::abort();
    if (defName.startsWith(paper) && Get(defName) != def)
        std::abort();
    if (extName.startsWith(paper) && Get(extName) != ext)
        std::abort();

    const QString userDef = mine + QStringLiteral("user.def");
    if (QFileInfo::exists(userDef) && !(own && userFile && Get(userDef) == def)) {
        // Written: it now reads whole, and a file of the user's that did not is kept beside it.
        std::vector<std::unique_ptr<PaperType>> papers;
        if (ReadPaperDefinitionData(Get(userDef), papers) != PaperFileResult::Ok)
            std::abort();
        for (const auto& p : papers)
            if (!p->UserDefined)
                std::abort();
        std::vector<std::unique_ptr<PaperType>> before;
        bool whole = ReadPaperDefinitionData(def, before) == PaperFileResult::Ok;
        for (const auto& p : before)
            whole = whole && p->UserDefined;
        if (own && userFile && !whole && Get(userDef + QStringLiteral(".damaged")) != def)
            std::abort();
    }
    const QString userExt = mine + QStringLiteral("a.EXT");
    const bool extThere = QFileInfo::exists(userExt);
    if (own && !extReadable) {
        if (!extThere || Get(userExt) != ext)
            std::abort(); // never rewritten or deleted
    } else if (extThere && ReadPaperExtensionData(Get(userExt), entries) != PaperFileResult::Ok) {
        std::abort();
    }
    return 0;
}
