// The copies kept while a file is written in place: offered only whole and only for their own
// file, named in the interface language, put back keeping what the file held, old ones going only
// when their file has gone. The program removes only what it made itself and can prove: kept
// copies, their records and temporary files. A user's save over a copy, a record planted beside a
// document, a renamed document, a file given a temporary file's name, another thread making files,
// a sweep while a save runs: none of them costs the user a file.
#include "platform/file_utils.h"
#include "platform/kept_copies.h"
#include "platform/kept_copies_testing.h"
#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"
#include "support/kept_copy_support.h"
#include "support/private_mount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cstring>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::FileBytes;
using testsupport::Inode;
using testsupport::Pattern;

QByteArray Name(const QString& path)
{
    return QFile::encodeName(path);
}

// A fresh folder whose "state" folder holds the kept copies and the journal of temporary files
// while it lives.
struct FreshStateFolder {
    explicit FreshStateFolder(const QString& name) : dir(testsupport::freshDir(name))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir + QStringLiteral("/state")));
    }
    const QString dir;
};

// Damages path, written with old and given a second name (".link") when it has no other: a save
// in place stopped halfway leaves it holding neither old nor the new contents, and old kept. The
// copy and its record.
struct Damaged {
    QString copy, record;
};

Damaged damageInPlace(const QString& path, const QByteArray& old)
{
    testsupport::writeFile(path, old);
    struct stat st;
    if (::stat(Name(path).constData(), &st) == 0 && st.st_nlink < 2) {
        EXPECT_EQ(::link(Name(path).constData(), Name(path + QStringLiteral(".link")).constData()), 0);
    }
    const QDir kept(KeptCopiesFolder());
    const auto listed = [&] { return kept.entryList(QDir::Files | QDir::Hidden); };
    const QStringList before = listed();
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "in-place-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    EXPECT_THROW(WriteFileAtomic(path, Pattern(2 * 1024 * 1024, 3, 241)), std::runtime_error);
    SetFileWriteStepHook(nullptr);
    Damaged made;
    int count = 0;
    for (const QString& name : listed()) {
        if (before.contains(name))
            continue;
        ++count;
        (name.startsWith(QLatin1String(".kept-")) ? made.record : made.copy) = kept.filePath(name);
    }
    EXPECT_EQ(count, 2);
    return made;
}

// A kept copy is offered only whole and only for its own file; a copy that is not, or whose record
// is damaged, is not offered and not removed either: it may be all that is left of the earlier
// contents, and it goes only once it is old.
TEST(KeptCopy, OnlyWholeCopiesOfTheFileAreOfferedAndNoneIsRemovedOnAGuess)
{
    const FreshStateFolder state(QStringLiteral("kept-damaged"));
    const QString& dir = state.dir;
    const QString path = dir + QStringLiteral("/doc.kvo");
    const QString other = dir + QStringLiteral("/other.kvo");
    const QByteArray old = Pattern(300 * 1024, 5, 251);
    testsupport::writeFile(path, old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const auto [copy, record] = damageInPlace(path, old);
    // The copy is the earlier contents as they were, named after the file: a user opens it as it is.
    EXPECT_TRUE(FileBytes(copy) == old);
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QLatin1String("doc (kept "))) << copy.toStdString();
    EXPECT_TRUE(copy.endsWith(QLatin1String(").kvo")));
    EXPECT_EQ(KeptCopiesOf(path), QStringList{copy});
    const QByteArray goodCopy = FileBytes(copy), goodRecord = FileBytes(record);
    const qsizetype names = 208; // where the paths begin
    const bool born = goodRecord.mid(104, 12) != QByteArray(12, '\0');
    auto with = [](const QByteArray& bytes, qsizetype at, const QByteArray& part) {
        return QByteArray(bytes).replace(at, part.size(), part);
    };
    const qsizetype pathSize = qsizetype(uint8_t(goodRecord[128])) | qsizetype(uint8_t(goodRecord[129])) << 8;
    const auto le32 = [](qsizetype value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(value >> (8 * i));
        return bytes;
    };
    // The copy's own name, reached through its folder's parent.
    const QByteArray climbing = Name(QFileInfo(copy).path() + QStringLiteral("/../kept-copies/") + QFileInfo(copy).fileName());
    struct Case {
        const char* what;
        QByteArray copy, record;
        bool needsBirthTimes = false;
    };
    const Case cases[] = {
        {"an empty copy", QByteArray(), goodRecord},
        {"a copy cut short", goodCopy.left(goodCopy.size() - 1), goodRecord},
        {"a copy byte changed", with(goodCopy, 1000, QByteArray(1, char(goodCopy[1000] ^ 1))), goodRecord},
        {"an empty record", goodCopy, QByteArray()},
        {"a record cut short", goodCopy, goodRecord.left(goodRecord.size() - 1)},
        {"another magic", goodCopy, with(goodRecord, 0, "KVKEPT01")},
        {"names longer than the record", goodCopy, with(goodRecord, 128, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"a copy name that climbs out", goodCopy,
         with(goodRecord.left(names + pathSize), 132, le32(climbing.size())) + climbing},
        {"another file's inode", goodCopy, with(goodRecord, 96, QByteArray(8, '\x01'))},
        {"another birth time", goodCopy, with(goodRecord, 104, QByteArray(8, '\x02')), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsBirthTimes && !born)
            continue; // the file system keeps none
        const QByteArray damaged = FileBytes(path);
        testsupport::writeFile(copy, c.copy);
        testsupport::writeFile(record, c.record);
        EXPECT_EQ(KeptCopiesOf(path), QStringList());
        EXPECT_FALSE(RepairInterruptedWrite(path, [](const QString&) { return false; }));
        EXPECT_TRUE(QFileInfo::exists(copy));
        EXPECT_TRUE(QFileInfo::exists(record));
        EXPECT_TRUE(FileBytes(path) == damaged);
        testsupport::writeFile(copy, goodCopy);
        testsupport::writeFile(record, goodRecord);
    }
    // The good copy is found through every name of the file, and whatever path it was written
    // through: where the file system keeps no birth times the copy is still its own.
    EXPECT_EQ(KeptCopiesOf(other), QStringList{copy});
    EXPECT_EQ(KeptCopiesOf(path), QStringList{copy});
    // Put back, it makes the file whole; what the file held is kept, set aside.
    QString keptAs, error;
    const QByteArray damaged = FileBytes(path);
    EXPECT_TRUE(RestoreKeptCopy(other, copy, &keptAs, &error)) << error.toStdString();
    EXPECT_TRUE(FileBytes(path) == old);
    EXPECT_TRUE(FileBytes(other) == old);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(FileBytes(keptAs) == damaged);
    EXPECT_EQ(KeptCopiesOf(path), QStringList{keptAs});
    // Only old copies go, and only set-aside ones or those whose file is gone.
    EXPECT_EQ(RemoveOldKeptCopies(30), QStringList());
    EXPECT_EQ(RemoveOldKeptCopies(0), QStringList{keptAs});
    EXPECT_EQ(QDir(KeptCopiesFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// After a save cut short, the user puts another version in place with cp (the same inode): it is
// whole, so nothing is put over it, and the kept copy stays for the user.
TEST(KeptCopy, AFileTheUserRestoredIsNeverOverwritten)
{
    const FreshStateFolder state(QStringLiteral("kept-restored"));
    const QString& dir = state.dir;
    const QString path = dir + QStringLiteral("/doc.kvo");
    const QByteArray old = Pattern(300 * 1024, 5, 251), mine = Pattern(200 * 1024, 9, 233);
    testsupport::writeFile(path, old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir + QStringLiteral("/l")).constData()),
              0);
    const auto [copy, record] = damageInPlace(path, old);
    const ino_t before = Inode(path);
    testsupport::writeFile(path, mine); // as cp does: the same file, new contents
    ASSERT_EQ(Inode(path), before);
    const auto whole = [&](const QString& file) {
        const QByteArray bytes = FileBytes(file);
        return bytes == old || bytes == mine;
    };
    EXPECT_FALSE(RepairInterruptedWrite(path, whole));
    EXPECT_TRUE(FileBytes(path) == mine);
    EXPECT_TRUE(FileBytes(copy) == old);
    // The file holds neither contents of that save, so the copy stays one it may need.
    EXPECT_EQ(KeptCopiesOf(path), QStringList{copy});
    // Once the user saves again, the copy is set aside and goes when old.
    EXPECT_TRUE(WriteFileAtomic(path, mine + "more"));
    EXPECT_EQ(RemoveOldKeptCopies(0), QStringList{copy});
}

// Copies whose file has gone stay while they are young; old, they go, and are named for the word
// to the user. A copy of a file still damaged stays however old.
TEST(KeptCopy, OldCopiesGoOnlyWhenTheirFileHasGone)
{
    const FreshStateFolder state(QStringLiteral("kept-old"));
    const QString& dir = state.dir;
    const QByteArray old = Pattern(100 * 1024, 5, 251);
    const QString kept = dir + QStringLiteral("/kept.kvo"), gone = dir + QStringLiteral("/gone.kvo");
    for (const QString& p : {kept, gone}) {
        testsupport::writeFile(p, old);
        ASSERT_EQ(
            ::link(QFile::encodeName(p).constData(), QFile::encodeName(p + QStringLiteral(".l")).constData()),
            0);
    }
    const QString keptCopy = damageInPlace(kept, old).copy;
    const QString goneCopy = damageInPlace(gone, old).copy;
    QFile::remove(gone);
    QFile::remove(gone + QStringLiteral(".l"));
    EXPECT_EQ(RemoveOldKeptCopies(30), QStringList());
    EXPECT_EQ(RemoveOldKeptCopies(0), QStringList{goneCopy});
    EXPECT_FALSE(QFileInfo::exists(goneCopy));
    EXPECT_TRUE(FileBytes(keptCopy) == old);
    EXPECT_EQ(KeptCopiesOf(kept), QStringList{keptCopy});
}

QString g_keptCopyWords;
QString keptCopyWords()
{
    return g_keptCopyWords;
}

// A kept copy is named in the words the interface language hands over, where they make a name a
// folder takes; else in English. The file's own name goes in as it is, a "%2" in it too. However
// named, a copy is found by its record.
TEST(KeptCopy, NamedInTheLanguagesWordsWhereTheyMakeAFileName)
{
    const FreshStateFolder state(QStringLiteral("kept-named"));
    const QString& dir = state.dir;
    SetKeptCopyNamer(&keptCopyWords);
    // The time, and a number for another copy of the same second.
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d( \\d+)?");
    const QString english = QStringLiteral("\\(kept %1\\)").arg(time);
    const struct {
        const char* words;
        const char* file;
        QString name; // a pattern of the copy's name
    } cases[] = {
        {"%1 (aufbewahrt %2)", "doc.kvo", QStringLiteral("doc \\(aufbewahrt %1\\)\\.kvo").arg(time)},
        {"%1 (conservé %2)", "doc.kvo", QStringLiteral("doc \\(conservé %1\\)\\.kvo").arg(time)},
        {"(%2) %1", "doc.kvo", QStringLiteral("\\(%1\\) doc\\.kvo").arg(time)},
        {"%1 (aufbewahrt %2)", "50%2 off.kvo",
         QStringLiteral("50%2 off \\(aufbewahrt %1\\)\\.kvo").arg(time)},
        {"%1 (kept %2)", "no extension", QStringLiteral("no extension %1").arg(english)},
        // Words that make no name of their own, or would hide it, or lose a place: English.
        {"%1 / %2", "doc.kvo", QStringLiteral("doc %1\\.kvo").arg(english)},
        {"%1 (kept)", "doc.kvo", QStringLiteral("doc %1\\.kvo").arg(english)},
        {"%1 %1 (%2)", "doc.kvo", QStringLiteral("doc %1\\.kvo").arg(english)},
        {".%1 %2", "doc.kvo", QStringLiteral("doc %1\\.kvo").arg(english)},
        {"", "doc.kvo", QStringLiteral("doc %1\\.kvo").arg(english)},
        {"%1 (words far longer than any language needs for this, %2)", "doc.kvo",
         QStringLiteral("doc %1\\.kvo").arg(english)},
    };
    const QByteArray old = Pattern(64 * 1024, 5, 251);
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        g_keptCopyWords = QString::fromUtf8(c.words);
        // A folder of each file's own: no file takes the place of one before.
        const QString docs = dir + QStringLiteral("/docs/") + QString::number(made++);
        QDir().mkpath(docs);
        const QString path = docs + QLatin1Char('/') + QString::fromUtf8(c.file);
        testsupport::writeFile(path, old);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                         QFile::encodeName(docs + QStringLiteral("/link")).constData()),
                  0);
        const QString copy = damageInPlace(path, old).copy;
        const QString name = QFileInfo(copy).fileName();
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.name)).match(name).hasMatch())
            << name.toStdString();
        EXPECT_TRUE(FileBytes(copy) == old);
        EXPECT_EQ(KeptCopiesOf(path), QStringList{copy});
    }
    // The files are gone: every copy goes once old.
    ASSERT_TRUE(QDir(dir + QStringLiteral("/docs")).removeRecursively());
    EXPECT_EQ(RemoveOldKeptCopies(0).size(), made);
    EXPECT_EQ(QDir(KeptCopiesFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Files beside the document named as temporary files are the user's unless the program's journal
// shows that a writer of its own named them: a save and an opening leave them all alone.
TEST(TemporaryFiles, OnlyTheProgramsOwnStraysAreRemoved)
{
    const FreshStateFolder state(QStringLiteral("temporaries"));
    const QString& dir = state.dir;
    const QString docs = dir + QStringLiteral("/docs");
    QDir().mkpath(docs);
    const QString path = docs + QStringLiteral("/album.kvo");
    testsupport::writeFile(path, "album");
    const QStringList users{QStringLiteral("album.kvo.tmp-backup"), QStringLiteral("album.kvo.tmp-2024v1"),
                            QStringLiteral("album.kvo.tmp-Ab3xY9")};
    for (const QString& name : users)
        testsupport::writeFile(docs + QLatin1Char('/') + name, name.toUtf8());
    // A writer of the program's own killed with its temporary file named.
    SetNamedTemporaryFiles(true);
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "temporary-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    EXPECT_THROW(WriteFileAtomic(path, "half"), std::runtime_error);
    SetFileWriteStepHook(nullptr);
    SetNamedTemporaryFiles(false);
    EXPECT_EQ(QDir(docs).entryList(QDir::Files).size(), users.size() + 2);
    // An opening removes the program's own, and only it.
    EXPECT_FALSE(InterruptedWriteLeftDamage(path));
    QStringList expected = users;
    expected << QStringLiteral("album.kvo");
    expected.sort();
    EXPECT_EQ(QDir(docs).entryList(QDir::Files, QDir::Name), expected);
    for (int round = 0; round < 2; ++round) {
        SetNamedTemporaryFiles(round == 1);
        EXPECT_TRUE(WriteFileAtomic(path, "new"));
        TFileBatch batch;
        batch.Add(path, "newer");
        EXPECT_TRUE(batch.Commit());
        SetNamedTemporaryFiles(false);
        EXPECT_EQ(QDir(docs).entryList(QDir::Files, QDir::Name), expected);
        for (const QString& name : users)
            EXPECT_EQ(FileBytes(docs + QLatin1Char('/') + name), name.toUtf8());
    }
    // Nothing is left in the journal either.
    EXPECT_EQ(QDir(dir + QStringLiteral("/state/korvane/temporaries")).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}


// The user opens a kept copy, changes it and saves it at the same size (an object moved): it is
// the user's file now. Once the document's names are gone, the clean-up leaves it alone.
TEST(KeptCopyProof, ACopyTheUserSavedOverIsNeverRemoved)
{
    const QString path = testsupport::freshDir(QStringLiteral("kept-user-save")) + QStringLiteral("/album.kvo");
    const QByteArray old = Pattern(3 * 1024 * 1024, 7, 251);
    const QString copy = damageInPlace(path, old).copy;
    ASSERT_FALSE(copy.isEmpty());
    const QByteArray mine = Pattern(old.size(), 5, 241);
    ASSERT_TRUE(WriteFileAtomic(copy, mine));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".link"));
    EXPECT_FALSE(RemoveOldKeptCopies(-1).contains(copy));
    EXPECT_TRUE(FileBytes(copy) == mine);
}

// The record the writer of the last version left beside a document when its own folder could not
// take one: magic, sizes and digests, the file's device and inode, flags, time, then the path and
// the copy's name.
QByteArray EarlierRecord(const QString& path, const QByteArray& copyName)
{
    struct stat st;
    EXPECT_EQ(::stat(Name(path).constData(), &st), 0);
    const QByteArray bytes = FileBytes(path);
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    QByteArray r(136, '\0');
    const auto le = [&](int at, quint64 v, int size) {
        for (int i = 0; i < size; ++i)
            r[at + i] = char(v >> (8 * i));
    };
    r.replace(0, 8, "KVKEPT02");
    le(8, quint64(bytes.size()), 8);
    r.replace(16, 32, digest);
    le(48, quint64(bytes.size()), 8);
    r.replace(56, 32, digest);
    le(88, quint64(st.st_dev), 8);
    le(96, quint64(st.st_ino), 8);
    le(120, quint64(::time(nullptr)), 8);
    le(128, quint64(Name(path).size()), 4);
    le(132, quint64(copyName.size()), 4);
    return r + Name(path) + copyName;
}

// A hidden record beside a document, planted by anyone who can make a file in its folder, that
// names the document itself as the copy of its own contents: opening the document removes
// nothing, and nothing is offered.
TEST(KeptCopyProof, ARecordPlantedBesideADocumentRemovesNothing)
{
    const QString dir = testsupport::freshDir(QStringLiteral("kept-planted"));
    const QString path = dir + QStringLiteral("/album.kvo");
    const QByteArray mine = Pattern(64 * 1024, 7, 251);
    testsupport::writeFile(path, mine);
    struct stat st;
    ASSERT_EQ(::stat(Name(path).constData(), &st), 0);
    const QString record = dir + QStringLiteral("/.kept-%1-%2-x").arg(qulonglong(st.st_dev), 0, 16).arg(
                                     qulonglong(st.st_ino), 0, 16);
    testsupport::writeFile(record, EarlierRecord(path, "album.kvo"));
    EXPECT_EQ(KeptCopiesOf(path), QStringList());
    EXPECT_TRUE(FileBytes(path) == mine);
    EXPECT_EQ(RemoveOldKeptCopies(-1), QStringList());
    EXPECT_TRUE(FileBytes(path) == mine);
    EXPECT_TRUE(QFileInfo::exists(record));
}

// A damaged document renamed (the only name it has left) is still there: its copy is not taken
// for one whose document has gone.
TEST(KeptCopyProof, ARenamedDocumentKeepsItsCopy)
{
    const QString dir = testsupport::freshDir(QStringLiteral("kept-renamed"));
    const QString path = dir + QStringLiteral("/album.kvo");
    const QByteArray old = Pattern(3 * 1024 * 1024, 7, 251);
    const QString copy = damageInPlace(path, old).copy;
    ASSERT_FALSE(copy.isEmpty());
    QFile::remove(path + QStringLiteral(".link"));
    const QString renamed = dir + QStringLiteral("/album (damaged).kvo");
    ASSERT_TRUE(QFile::rename(path, renamed));
    EXPECT_EQ(RemoveOldKeptCopies(-1), QStringList());
    EXPECT_TRUE(FileBytes(copy) == old);
    EXPECT_EQ(KeptCopiesOf(renamed), QStringList{copy});
}

// The journal's entry of a temporary file whose writer was killed names a file that is not there
// any more (a kill right after the rename, or the user removed the stray file); a file the user
// later gives that very name is the user's, as is another user's file under it in a folder others
// may write.
TEST(TemporaryJournal, AnEntryLeftByAKillRemovesNoFileOfTheUsers)
{
    const QString dir = testsupport::freshDir(QStringLiteral("journal-left"));
    const QString path = dir + QStringLiteral("/album.kvo");
    testsupport::writeFile(path, "old");
    const QString journal = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/korvane/temporaries");
    // The temporary file's name that the entry a save killed at step leaves.
    const auto leftEntry = [&](const char* step) {
        const QStringList before = QDir(journal).entryList(QDir::Files);
        EXPECT_TRUE(testsupport::KilledWrite(path, "new", step, true));
        QStringList made = QDir(journal).entryList(QDir::Files);
        for (const QString& name : before)
            made.removeOne(name);
        EXPECT_EQ(made.size(), 1) << step;
        return made.isEmpty() ? QString() : path + QStringLiteral(".tmp-") + made[0].right(6);
    };
    struct Case {
        const char* step;
        bool removedByTheUser; // the stray file, before the user's own takes its name
        bool othersFolder;     // the folder is writable by all, the file another user's
    } cases[] = {{"temporary-half-written", true, false}, {"replaced", false, false}, {"temporary-half-written", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        if (c.othersFolder) {
            ASSERT_EQ(::chmod(Name(dir).constData(), 0777), 0);
        }
        testsupport::writeFile(path, "old");
        const QString name = leftEntry(c.step);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(QFileInfo::exists(name), c.removedByTheUser);
        if (c.removedByTheUser)
            QFile::remove(name);
        testsupport::writeFile(name, "the user's own");
        if (c.othersFolder && ::chown(Name(name).constData(), 65534, 65534) != 0) {
            GTEST_SKIP() << "no other owner can be given here";
        }
        EXPECT_EQ(KeptCopiesOf(path), QStringList());
        EXPECT_TRUE(WriteFileAtomic(path, "newer"));
        EXPECT_EQ(FileBytes(name), "the user's own");
        QFile::remove(name);
    }
}

// An entry of the journal damaged in any way (cut short, another magic, a name that is not the
// temporary file's or the entry's, the rename begun, no identity, another inode, generation or
// birth time)
// removes nothing: the stray file it names stays. Only the entry as the killed writer left it
// proves the stray its own.
TEST(TemporaryJournal, DamagedEntriesRemoveNothing)
{
    const QString dir = testsupport::freshDir(QStringLiteral("journal-damaged"));
    const QString path = dir + QStringLiteral("/album.kvo");
    testsupport::writeFile(path, "old");
    const QString journal = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/korvane/temporaries");
    ASSERT_TRUE(testsupport::KilledWrite(path, "new", "temporary-half-written", true));
    const QStringList entries = QDir(journal).entryList(QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    const QString entry = journal + QLatin1Char('/') + entries[0];
    const QString stray = path + QStringLiteral(".tmp-") + entries[0].right(6);
    const QByteArray good = FileBytes(entry), strayBytes = FileBytes(stray);
    ASSERT_GT(good.size(), 64);
    const auto with = [&](qsizetype at, const QByteArray& part) { return QByteArray(good).replace(at, part.size(), part); };
    const auto flipped = [&](qsizetype at) { return with(at, QByteArray(1, char(good[at] ^ 1))); };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", good.left(40)},
        {"another magic", with(0, "KVTEMP01")},
        {"the document's name", good.left(64) + Name(path)},
        {"a name not the entry's", good.left(good.size() - 1) + (good.endsWith('x') ? "y" : "x")},
        {"the rename begun", with(8, QByteArray("\x01", 1))},
        {"no identity", with(16, QByteArray(48, '\0'))},
        {"another inode", flipped(24)},
        {"another generation", flipped(44)},
        {"another birth time", flipped(32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(entry, c.bytes);
        EXPECT_EQ(KeptCopiesOf(path), QStringList());
        EXPECT_EQ(FileBytes(stray), strayBytes);
        EXPECT_EQ(FileBytes(path), "old");
    }
    // As the writer left it: the stray is its own, and goes with its entry.
    testsupport::writeFile(entry, good);
    EXPECT_EQ(KeptCopiesOf(path), QStringList());
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_FALSE(QFileInfo::exists(entry));
}

// Saves new files (named from the start and not) in a process where any call that changes the
// mask ends it; the number of faults.
int SaveUnderAFilterOfMaskChanges(const QString& dir)
{
    ::umask(022);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return 100;
    int faults = 0;
    for (bool named : {false, true}) {
        SetNamedTemporaryFiles(named);
        const QString path = dir + (named ? QStringLiteral("/named.kvo") : QStringLiteral("/new.kvo"));
        if (!WriteFileAtomic(path, "new"))
            ++faults;
        struct stat st;
        if (::stat(Name(path).constData(), &st) != 0 || (st.st_mode & 0777) != 0644)
            ++faults;
    }
    return faults;
}

// Files other threads make while a file is saved get the mode the user's mask gives: the writer
// never changes the process's mask, not even for a moment.
TEST(WriterMaskDeathTest, TheWriterNeverChangesTheProcesssMask)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dir = testsupport::freshDir(QStringLiteral("umask"));
    EXPECT_EXIT(std::_Exit(SaveUnderAFilterOfMaskChanges(dir)), ::testing::ExitedWithCode(0), "");
}

// A sweep for the temporary files killed writers left runs at every opening, also in another
// instance of the program: it never takes the file a live writer is making, so a save never
// fails because a document was opened meanwhile. On a tmpfs of the test's own, where a save
// waits for no disk, so that many rounds run.
TEST(TemporaryJournal, ASweepNeverTakesALiveWritersFile)
{
    const QString dir = testsupport::freshDir(QStringLiteral("journal-race"));
    const testsupport::PrivateMountRun run = testsupport::RunOnPrivateMount(
        Name(dir),
        [&] {
            qputenv("XDG_STATE_HOME", Name(dir + QStringLiteral("/state")));
            const QString path = dir + QStringLiteral("/album.kvo");
            if (!WriteFileAtomic(path, "old"))
                return std::string("no first save");
            SetNamedTemporaryFiles(true);
            std::atomic<bool> done{false};
            std::atomic<int> failed{0};
            const int rounds = 10000;
            std::thread saver([&] {
                for (int round = 0; round < rounds; ++round)
                    if (!WriteFileAtomic(path, QByteArray("round ") + QByteArray::number(round)))
                        ++failed;
                done = true;
            });
            while (!done)
                KeptCopiesOf(path);
            saver.join();
            std::string complaints;
            if (failed > 0)
                complaints += std::to_string(failed) + " saves of " + std::to_string(rounds) + " failed\n";
            if (FileBytes(path) != QByteArray("round ") + QByteArray::number(rounds - 1))
                complaints += "the last save is not in the file\n";
            if (QDir(dir).entryList(QDir::Files) != QStringList{QStringLiteral("album.kvo")})
                complaints += "files beside the document\n";
            return complaints;
        },
        testsupport::MountKind::Tmpfs, "size=16m,mode=0755");
    if (!run.mounted)
        GTEST_SKIP() << run.message;
    EXPECT_EQ(run.message, "");
}

} // namespace
