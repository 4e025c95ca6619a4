// The program removes only what it made itself and can prove: kept copies, their records and
// temporary files. A user's save over a copy, a record planted beside a document, a renamed
// document, a file given a temporary file's name, another thread making files, a sweep while a
// save runs: none of them costs the user a file.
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
using testsupport::Pattern;

QByteArray Name(const QString& path)
{
    return QFile::encodeName(path);
}

// A document "album.kvo" of 3 MiB in a fresh folder, with a second hard link, whose save in place
// of newSize bytes was stopped halfway, as a kill stops it: damaged, its earlier contents kept.
struct Damaged {
    QString dir, path;
    QByteArray old;
    QString copy; // the copy made
};

Damaged DamagedInPlace(const QString& folder, qsizetype newSize)
{
    Damaged d;
    d.dir = testsupport::freshDir(folder);
    d.path = d.dir + QStringLiteral("/album.kvo");
    d.old = Pattern(3 * 1024 * 1024, 7, 251);
    testsupport::writeFile(d.path, d.old);
    EXPECT_EQ(::link(Name(d.path).constData(), Name(d.path + QStringLiteral(".link")).constData()), 0);
    const QStringList before = QDir(KeptCopiesFolder()).entryList(QDir::Files);
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "in-place-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    EXPECT_THROW(WriteFileAtomic(d.path, Pattern(newSize, 13, 253)), std::runtime_error);
    SetFileWriteStepHook(nullptr);
    QStringList made = QDir(KeptCopiesFolder()).entryList(QDir::Files);
    for (const QString& name : before)
        made.removeOne(name);
    EXPECT_EQ(made.size(), 1);
    if (!made.isEmpty())
        d.copy = KeptCopiesFolder() + QLatin1Char('/') + made[0];
    return d;
}

// The user opens a kept copy, changes it and saves it at the same size (an object moved): it is
// the user's file now. Once the document's names are gone, the clean-up leaves it alone.
TEST(KeptCopyProof, ACopyTheUserSavedOverIsNeverRemoved)
{
    const auto [dir, path, old, copy] = DamagedInPlace(QStringLiteral("kept-user-save"), 3 * 1024 * 1024);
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
    const auto [dir, path, old, copy] = DamagedInPlace(QStringLiteral("kept-renamed"), 2 * 1024 * 1024);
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
