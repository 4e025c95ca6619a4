#include <gtest/gtest.h>

#include "platform/file_utils.h"
#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(AtomicWrite, ReplacesWholeKeepsModeAndReportsFailure)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic"));
    const QString path = dir + QStringLiteral("/user.def");
    testsupport::writeFile(path, "old contents");
    ::chmod(QFile::encodeName(path).constData(), 0640);
    QString error;
    EXPECT_TRUE(WriteFileAtomic(path, QByteArray("new"), &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    struct stat st;
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("user.def")});

    EXPECT_FALSE(WriteFileAtomic(dir + QStringLiteral("/no/such/folder/x"), QByteArray("x"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed write leaves the old file as it was.
    testsupport::writeFile(dir + QStringLiteral("/blocker"), QByteArray());
    EXPECT_FALSE(WriteFileAtomic(dir + QStringLiteral("/blocker/x"), QByteArray("x")));
}

// Hands data to the sink in pieces of odd sizes, as a document's writer hands its objects.
void WriteInPieces(TByteSink& sink, const QByteArray& data)
{
    for (qsizetype at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 7 % 300007 + 1)
        sink.Write(data.constData() + at, size_t(std::min(piece, data.size() - at)));
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(AtomicWrite, CopyFromAFileReplacesWholePieceByPiece)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-copy"));
    // Larger than one piece of the copy, and not a multiple of it.
    QByteArray data(200000, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 % 251);
    const QString source = dir + QStringLiteral("/job.pdf"), target = dir + QStringLiteral("/sheet.pdf");
    testsupport::writeFile(source, data);
    testsupport::writeFile(target, "old contents");
    for (const QString& linked : {target, dir + QStringLiteral("/link.pdf")}) {
        if (linked != target)
            QFile::link(target, linked);
        QString error;
        EXPECT_TRUE(CopyFileAtomic(source, linked, &error)) << error.toStdString();
        EXPECT_EQ(contents(target), data);
    }
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/link.pdf")).isSymLink());
    // A missing source or a folder that does not exist: the reason, and the target as it was.
    QString error;
    EXPECT_FALSE(CopyFileAtomic(dir + QStringLiteral("/gone.pdf"), target, &error));
    EXPECT_TRUE(error.contains(QLatin1String("gone.pdf"))) << error.toStdString();
    EXPECT_FALSE(CopyFileAtomic(source, dir + QStringLiteral("/no/such/folder/x"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(target), data);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::System).size(), 3);
}

ino_t inode(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Contents made as they are written reach the file whole, through a link or a second name as
// bytes in memory do; a writer that fails midway leaves the file as it was and nothing beside it.
TEST(AtomicWrite, MadeContentsAreWrittenWholeAndAFailureLeavesNothing)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-made"));
    const QString path = dir + QStringLiteral("/doc.kvo"), second = dir + QStringLiteral("/second.kvo");
    QByteArray data(3 * 1024 * 1024 + 11, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 % 253);
    testsupport::writeFile(path, "old contents");
    const auto made = [&](TByteSink& sink) { WriteInPieces(sink, data); };
    QString error;
    EXPECT_TRUE(WriteFileAtomic(path, made, &error)) << error.toStdString();
    EXPECT_TRUE(contents(path) == data);

    // A second name: the file is written in place, both names show the new contents.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    std::reverse(data.begin(), data.end());
    EXPECT_TRUE(WriteFileAtomic(second, made, &error)) << error.toStdString();
    EXPECT_TRUE(contents(path) == data);
    EXPECT_EQ(inode(path), inode(second));

    const QByteArray before = contents(path);
    for (const QString& target : {path, dir + QStringLiteral("/new.kvo")}) {
        EXPECT_THROW(WriteFileAtomic(target,
                                     [](TByteSink& sink) {
                                         sink.Write(QByteArray(500000, 'x'));
                                         throw std::runtime_error("cannot go on");
                                     }),
                     std::runtime_error);
    }
    EXPECT_TRUE(contents(path) == before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("doc.kvo"), QStringLiteral("second.kvo")}));
}

TEST(AtomicWrite, LinksAreKept)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-links"));
    const QString real = dir + QStringLiteral("/real.kvo");
    testsupport::writeFile(real, "old");
    QDir(dir).mkdir(QStringLiteral("sub"));
    struct Case {
        const char* what;
        QString link;
        bool symbolic;
    } cases[] = {
        {"absolute symbolic link", dir + QStringLiteral("/abs.kvo"), true},
        {"relative link in another folder", dir + QStringLiteral("/sub/rel.kvo"), true},
        {"hard link", dir + QStringLiteral("/hard.kvo"), false},
    };
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(cases[0].link).constData()),
              0);
    ASSERT_EQ(::symlink("../abs.kvo", QFile::encodeName(cases[1].link).constData()), 0); // a chain of two
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(cases[2].link).constData()), 0);
    const ino_t realInode = inode(real);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray data = QByteArray("through ") + c.what;
        QString error;
        ASSERT_TRUE(WriteFileAtomic(c.link, data, &error)) << error.toStdString();
        EXPECT_EQ(QFileInfo(c.link).isSymLink(), c.symbolic);
        EXPECT_EQ(contents(real), data);
        EXPECT_EQ(contents(cases[2].link), data); // the hard link sees every write
        if (!c.symbolic) {
            EXPECT_EQ(inode(real), realInode);
        }
    }
    // A link to a file that does not exist yet creates it there.
    const QString dangling = dir + QStringLiteral("/dangling.kvo");
    ASSERT_EQ(::symlink("sub/new.kvo", QFile::encodeName(dangling).constData()), 0);
    EXPECT_TRUE(WriteFileAtomic(dangling, "new"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(contents(dir + QStringLiteral("/sub/new.kvo")), QByteArray("new"));
    // A loop of links is an error, not a hang.
    ASSERT_EQ(::symlink("loop2", QFile::encodeName(dir + QStringLiteral("/loop1")).constData()), 0);
    ASSERT_EQ(::symlink("loop1", QFile::encodeName(dir + QStringLiteral("/loop2")).constData()), 0);
    EXPECT_FALSE(WriteFileAtomic(dir + QStringLiteral("/loop1"), "x"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/loop1")).isSymLink());
    // A shorter file written in place loses its old tail.
    EXPECT_TRUE(WriteFileAtomic(cases[2].link, "s"));
    EXPECT_EQ(contents(real), QByteArray("s"));
}

TEST(AtomicWrite, WritableFileInAFolderThatTakesNoNewFile)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-locked"));
    const QString path = dir + QStringLiteral("/doc.kvo");
    testsupport::writeFile(path, "old contents, longer than the new");
    testsupport::FolderLock lock(dir);
    if (!lock.Ok())
        GTEST_SKIP() << "no way to lock a folder here";
    QString error;
    EXPECT_TRUE(WriteFileAtomic(path, "new", &error)) << error.toStdString();
    EXPECT_EQ(contents(path), QByteArray("new"));
    // A new file there cannot be made, and the failure names it.
    EXPECT_FALSE(WriteFileAtomic(dir + QStringLiteral("/other.kvo"), "x", &error));
    EXPECT_TRUE(error.contains(dir + QStringLiteral("/other.kvo"))) << error.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("doc.kvo")});
}

TEST(AtomicWrite, ReadOnlyFileIsNotReplaced)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-readonly"));
    const QString path = dir + QStringLiteral("/doc.kvo");
    testsupport::writeFile(path, "old");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    testsupport::WithoutPrivileges([&] {
        ASSERT_NE(::access(QFile::encodeName(path).constData(), W_OK), 0)
            << "permissions do not stop this user";
        QString error;
        EXPECT_FALSE(WriteFileAtomic(path, "new", &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    });
    EXPECT_EQ(contents(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("doc.kvo")});
}

// Lowers the file-size limit of this process: for a death test's child, which goes with it.
void lowerFileSizeLimit(rlim_t bytes)
{
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Under a file-size limit, in a child process: the write fails with an error, the old file stays
// whole and no temporary file is left, whichever way the file is written.
TEST(AtomicWriteDeathTest, FileSizeLimitFailsTheWrite)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-fsize"));
    const QString plain = dir + QStringLiteral("/plain.kvo");
    const QString linked = dir + QStringLiteral("/linked.kvo");
    testsupport::writeFile(plain, "old");
    testsupport::writeFile(linked, "old");
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                     QFile::encodeName(dir + QStringLiteral("/other")).constData()),
              0);
    EXPECT_EXIT(
        {
            IgnoreFileSizeSignal();
            lowerFileSizeLimit(1024);
            int faults = 0;
            for (const QString& path : {plain, linked}) {
                QString error;
                if (WriteFileAtomic(path, QByteArray(64 * 1024, 'x'), &error) || !error.contains(path))
                    ++faults;
                if (contents(path) != "old")
                    ++faults;
            }
            if (QDir(dir).entryList(QDir::Files).size() != 3)
                ++faults;
            // A small file still fits.
            if (!WriteFileAtomic(plain, "fits") || contents(plain) != "fits")
                ++faults;
            std::_Exit(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

// A batch writes each file as WriteFileAtomic would: a file that cannot be written keeps its old
// contents and leaves no temporary file, and the other files of the batch are still replaced.
TEST(FileBatch, OneFailedFileLeavesTheOthersWritten)
{
    struct Case {
        const char* what;
        QString failing;
    };
    const QString root = testsupport::freshDir(QStringLiteral("batch"));
    testsupport::writeFile(root + QStringLiteral("/blocker"), QByteArray());
    QDir(root).mkdir(QStringLiteral("folder.EXT"));
    ASSERT_EQ(::symlink("loop2", QFile::encodeName(root + QStringLiteral("/loop1")).constData()), 0);
    ASSERT_EQ(::symlink("loop1", QFile::encodeName(root + QStringLiteral("/loop2")).constData()), 0);
    const Case cases[] = {
        {"missing folder", root + QStringLiteral("/no/such/B.EXT")},
        {"a file where a folder should be", root + QStringLiteral("/blocker/B.EXT")},
        {"a folder in the way", root + QStringLiteral("/folder.EXT")},
        {"a loop of links", root + QStringLiteral("/loop1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testsupport::freshDir(QStringLiteral("batch-files"));
        const QString a = dir + QStringLiteral("/A.EXT");
        const QString z = dir + QStringLiteral("/Z.EXT");
        testsupport::writeFile(a, "old a");
        TFileBatch batch;
        batch.Add(a, "new a");
        batch.Add(c.failing, "lost");
        batch.Add(z, "new z");
        QStringList errors;
        EXPECT_FALSE(batch.Commit(&errors));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(c.failing)) << errors[0].toStdString();
        EXPECT_EQ(contents(a), QByteArray("new a"));
        EXPECT_EQ(contents(z), QByteArray("new z"));
        EXPECT_EQ(QDir(dir).entryList(QDir::Files),
                  (QStringList{QStringLiteral("A.EXT"), QStringLiteral("Z.EXT")}));
    }
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::System),
              (QStringList{QStringLiteral("blocker"), QStringLiteral("loop1"), QStringLiteral("loop2")}));
}

// More files than are held open at once, through links, with a pending write replaced and one
// dropped: every file ends with the contents asked for last.
TEST(FileBatch, ManyFilesThroughLinks)
{
    const QString dir = testsupport::freshDir(QStringLiteral("batch-many"));
    const QString real = dir + QStringLiteral("/real.EXT");
    const QString symbolic = dir + QStringLiteral("/symbolic.EXT");
    const QString hard = dir + QStringLiteral("/hard.EXT");
    testsupport::writeFile(real, "old");
    ASSERT_EQ(::symlink("real.EXT", QFile::encodeName(symbolic).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(hard).constData()), 0);
    const ino_t realInode = inode(real);
    TFileBatch batch;
    QStringList names;
    for (int i = 0; i < 150; ++i) {
        names << dir + QStringLiteral("/P%1.EXT").arg(i, 3, 10, QLatin1Char('0'));
        batch.Add(names.last(), "first " + QByteArray::number(i));
    }
    batch.Add(names[7], "second 7");
    batch.Add(symbolic, "through the link");
    batch.Forget(names[9]);
    QStringList errors;
    ASSERT_TRUE(batch.Commit(&errors)) << errors.join('\n').toStdString();
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray expected = i == 7   ? "second 7"
                                    : i == 9 ? "<missing>"
                                             : "first " + QByteArray::number(i);
        EXPECT_EQ(contents(names[i]), expected) << i;
    }
    EXPECT_TRUE(QFileInfo(symbolic).isSymLink());
    EXPECT_EQ(contents(hard), QByteArray("through the link"));
    EXPECT_EQ(inode(real), realInode);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::System).size(), 152);
    // A committed batch is empty.
    EXPECT_TRUE(batch.Commit());
}

// Under a file-size limit the file too large for it fails and keeps its old contents; the small
// files of the same batch are written and no temporary file is left.
TEST(FileBatchDeathTest, FileSizeLimitFailsOnlyTheLargeFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dir = testsupport::freshDir(QStringLiteral("batch-fsize"));
    const QString small = dir + QStringLiteral("/small.EXT");
    const QString large = dir + QStringLiteral("/large.EXT");
    testsupport::writeFile(small, "old");
    testsupport::writeFile(large, "old");
    EXPECT_EXIT(
        {
            IgnoreFileSizeSignal();
            lowerFileSizeLimit(1024);
            TFileBatch batch;
            batch.Add(small, "fits");
            batch.Add(large, QByteArray(64 * 1024, 'x'));
            batch.Add(dir + QStringLiteral("/new.EXT"), "new");
            QStringList errors;
            int faults = batch.Commit(&errors) ? 1 : 0;
            if (errors.size() != 1 || !errors[0].contains(large))
                ++faults;
            if (contents(small) != "fits" || contents(large) != "old" ||
                contents(dir + QStringLiteral("/new.EXT")) != "new")
                ++faults;
            if (QDir(dir).entryList(QDir::Files).size() != 3)
                ++faults;
            std::_Exit(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- kills during a save ----

enum class Place { Writable, HardLink, LockedFolder };
enum class Left { Old, New, Damaged }; // what the file holds right after the kill

struct KillCase {
    const char* name;
    Place place;
    bool namedTemporaries;   // as on a file system without unnamed files
    const char* earlierKill; // a save killed at this step first, or nullptr
    const char* step;        // where the writer is killed
    Left left;
    bool strayUntilChecked; // a temporary file is beside the document until its next opening
    bool made = false;      // the contents are made as they are written
};

void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.name;
}

const KillCase kKillCases[] = {
    {"writable_half_written", Place::Writable, false, nullptr, "temporary-half-written", Left::Old, false},
    {"writable_synced", Place::Writable, false, nullptr, "temporary-synced", Left::Old, false},
    {"writable_named", Place::Writable, false, nullptr, "temporary-named", Left::Old, true},
    {"writable_replaced", Place::Writable, false, nullptr, "replaced", Left::New, false},
    {"named_temporary_half_written", Place::Writable, true, nullptr, "temporary-half-written", Left::Old,
     true},
    {"named_temporary_synced", Place::Writable, true, nullptr, "temporary-synced", Left::Old, true},
    {"named_temporary_replaced", Place::Writable, true, nullptr, "replaced", Left::New, false},
    {"hard_link_copy_half_written", Place::HardLink, false, nullptr, "copy-half-written", Left::Old, false},
    {"hard_link_copy_kept", Place::HardLink, false, nullptr, "copy-kept", Left::Old, false},
    {"hard_link_half_written", Place::HardLink, false, nullptr, "in-place-half-written", Left::Damaged,
     false},
    {"hard_link_synced", Place::HardLink, false, nullptr, "in-place-synced", Left::New, false},
    {"hard_link_named_copy_half_written", Place::HardLink, true, nullptr, "copy-half-written", Left::Old,
     false},
    {"hard_link_named_half_written", Place::HardLink, true, nullptr, "in-place-half-written", Left::Damaged,
     false},
    {"hard_link_damaged_then_half_written", Place::HardLink, false, "in-place-half-written",
     "in-place-half-written", Left::Damaged, false},
    {"hard_link_damaged_then_synced", Place::HardLink, false, "in-place-half-written", "in-place-synced",
     Left::New, false},
    // Killed between the copy's record and its name: the record names nothing and goes.
    {"hard_link_record_written", Place::HardLink, false, nullptr, "record-written", Left::Old, false},
    {"hard_link_named_record_written", Place::HardLink, true, nullptr, "record-written", Left::Old, false},
    {"locked_folder_copy_kept", Place::LockedFolder, false, nullptr, "copy-kept", Left::Old, false},
    {"locked_folder_half_written", Place::LockedFolder, false, nullptr, "in-place-half-written",
     Left::Damaged, false},
    {"locked_folder_synced", Place::LockedFolder, false, nullptr, "in-place-synced", Left::New, false},
    {"made_half_written", Place::Writable, false, nullptr, "temporary-half-written", Left::Old, false, true},
    {"made_replaced", Place::Writable, false, nullptr, "replaced", Left::New, false, true},
    {"made_named_half_written", Place::Writable, true, nullptr, "temporary-half-written", Left::Old, true,
     true},
    {"hard_link_made_copy_kept", Place::HardLink, false, nullptr, "copy-kept", Left::Old, false, true},
    {"hard_link_made_half_written", Place::HardLink, false, nullptr, "in-place-half-written", Left::Damaged,
     false, true},
    {"hard_link_made_synced", Place::HardLink, false, nullptr, "in-place-synced", Left::New, false, true},
};

// size bytes repeating a run of modulo bytes: runs of different lengths differ almost everywhere.
QByteArray pattern(qsizetype size, int step, int modulo)
{
    QByteArray run(modulo, Qt::Uninitialized);
    for (int i = 0; i < modulo; ++i)
        run[i] = char(i * step % modulo);
    return run.repeated(size / modulo + 1).left(size);
}

// A large document saved over an older one by a child process that is killed (SIGKILL) at a
// chosen step of the write. Both processes work on one folder: the parent makes it and names it
// in the environment, the child (which runs the test again) takes it from there.
class AtomicWriteKillDeathTest : public ::testing::TestWithParam<KillCase> {
protected:
    static constexpr const char* kShared = "KORVANE_KILL_TEST_FOLDER";

    void SetUp() override
    {
        const QByteArray shared = qgetenv(kShared);
        if (shared.isEmpty()) {
            root = testsupport::freshDir(QStringLiteral("killed-") + QString::fromLatin1(GetParam().name));
            qputenv(kShared, QFile::encodeName(root));
        } else {
            root = QFile::decodeName(shared);
        }
        qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
        dir = root + QStringLiteral("/docs");
        path = dir + QStringLiteral("/doc.kvo");
        other = dir + QStringLiteral("/other.kvo");
        if (!shared.isEmpty())
            return; // the child: everything is in place
        QDir().mkpath(dir);
        testsupport::writeFile(path, oldData);
        originals << QStringLiteral("doc.kvo");
        if (GetParam().place == Place::HardLink) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
            originals << QStringLiteral("other.kvo");
        }
        if (GetParam().place == Place::LockedFolder)
            lock = std::make_unique<testsupport::FolderLock>(dir);
    }
    void TearDown() override
    {
        lock.reset();
        SetFileWriteStepHook(nullptr);
        SetNamedTemporaryFiles(false);
    }

    // Saves data, killed at step.
    void Killed(const char* step, const QByteArray& data)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                SetNamedTemporaryFiles(GetParam().namedTemporaries);
                SetFileWriteStepHook([step](const char* reached) {
                    if (std::strcmp(reached, step) == 0)
                        ::kill(::getpid(), SIGKILL);
                });
                if (GetParam().made)
                    WriteFileAtomic(path, [&data](TByteSink& sink) { WriteInPieces(sink, data); });
                else
                    WriteFileAtomic(path, data);
                std::_Exit(0); // the step was never reached
            },
            ::testing::KilledBySignal(SIGKILL), "");
    }

    QStringList Entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // The copies kept (their records are hidden files beside them).
    QStringList KeptCopies() const
    {
        return QDir(root + QStringLiteral("/state/korvane/kept-copies")).entryList(QDir::Files, QDir::Name);
    }
    // Everything in the kept-copies folder.
    QStringList KeptFiles() const { return Entries(root + QStringLiteral("/state/korvane/kept-copies")); }

    const QByteArray oldData = pattern(3 * 1024 * 1024 + 17, 7, 251);
    const QByteArray newData = pattern(4 * 1024 * 1024 + 5, 13, 253);
    QString root, dir, path, other;
    QStringList originals;
    std::unique_ptr<testsupport::FolderLock> lock;
};

TEST_P(AtomicWriteKillDeathTest, LeavesTheOldOrTheNewFileWholeAndNothingBeside)
{
    const KillCase& c = GetParam();
    if (lock && !lock->Ok())
        GTEST_SKIP() << "no way to lock a folder here";
    // A save killed before leaves the file damaged, its earlier contents kept.
    if (c.earlierKill) {
        Killed(c.earlierKill, pattern(5 * 1024 * 1024, 3, 241));
        ASSERT_TRUE(contents(path) != oldData);
        ASSERT_EQ(KeptCopies().size(), 1);
    }
    Killed(c.step, newData);
    const QByteArray now = contents(path);
    switch (c.left) {
    case Left::Old: EXPECT_TRUE(now == oldData); break;
    case Left::New: EXPECT_TRUE(now == newData); break;
    case Left::Damaged:
        EXPECT_TRUE(now != oldData && now != newData);
        EXPECT_EQ(KeptCopies().size(), c.earlierKill ? 2 : 1);
        break;
    }
    if (c.strayUntilChecked) {
        EXPECT_GT(Entries(dir).size(), originals.size());
    } else {
        EXPECT_EQ(Entries(dir), originals);
    }

    // The next opening finds the earlier contents only when the file is damaged; put back, they
    // make the file whole, and what it held then is kept too. Nothing is left beside the file.
    const QStringList copies = KeptCopiesOf(path);
    // The copy of a save killed earlier stays one the file may need: it holds neither what that
    // save began with nor what it was to leave.
    EXPECT_EQ(copies.size(), (c.left == Left::Damaged) + (c.earlierKill ? 1 : 0));
    EXPECT_EQ(InterruptedWriteLeftDamage(path), !copies.isEmpty());
    // The reader tells what is whole: copies are put back only over a file that is not, the
    // newest whole one.
    const auto whole = [&](const QString& file) {
        const QByteArray bytes = contents(file);
        return bytes == oldData || bytes == newData;
    };
    EXPECT_EQ(whole(path), c.left != Left::Damaged);
    if (!whole(path)) {
        const auto chosen = std::find_if(copies.begin(), copies.end(), whole);
        ASSERT_NE(chosen, copies.end());
        QString error, keptAs;
        EXPECT_TRUE(RestoreKeptCopy(path, *chosen, &keptAs, &error)) << error.toStdString();
        EXPECT_TRUE(contents(keptAs) == now);
        EXPECT_FALSE(QFileInfo::exists(*chosen));
    }
    EXPECT_TRUE(contents(path) == (c.left == Left::New ? newData : oldData));
    EXPECT_EQ(Entries(dir), originals);
    if (copies.isEmpty()) {
        EXPECT_EQ(KeptFiles(), QStringList());
    }
    if (c.place == Place::HardLink) {
        EXPECT_EQ(inode(other), inode(path));
    }

    // And the next save goes through whole. The copies still kept are set aside: they go once
    // they are old.
    QString error;
    EXPECT_TRUE(WriteFileAtomic(path, newData, &error)) << error.toStdString();
    EXPECT_TRUE(contents(path) == newData);
    if (c.place == Place::HardLink) {
        EXPECT_TRUE(contents(other) == newData);
    }
    EXPECT_EQ(Entries(dir), originals);
    const qsizetype kept = KeptCopies().size();
    EXPECT_EQ(RemoveOldKeptCopies(0).size(), kept);
    EXPECT_EQ(KeptFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Moments, AtomicWriteKillDeathTest, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.name);
                         });

// A fresh folder whose "state" folder holds the kept copies and the journal of temporary files
// while it lives.
struct FreshStateFolder {
    explicit FreshStateFolder(const QString& name) : dir(testsupport::freshDir(name))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir + QStringLiteral("/state")));
    }
    const QString dir;
};

// Damages path, a file with another hard link: a save in place stopped halfway leaves it holding
// neither old nor the new contents, and old kept. The copy and its record.
struct Damaged {
    QString copy, record;
};

Damaged damageInPlace(const QString& path, const QByteArray& old)
{
    testsupport::writeFile(path, old);
    const QDir kept(KeptCopiesFolder());
    const auto listed = [&] { return kept.entryList(QDir::Files | QDir::Hidden); };
    const QStringList before = listed();
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "in-place-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    EXPECT_THROW(WriteFileAtomic(path, pattern(2 * 1024 * 1024, 3, 241)), std::runtime_error);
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
    const QByteArray old = pattern(300 * 1024, 5, 251);
    testsupport::writeFile(path, old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const auto [copy, record] = damageInPlace(path, old);
    // The copy is the earlier contents as they were, named after the file: a user opens it as it is.
    EXPECT_TRUE(contents(copy) == old);
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QLatin1String("doc (kept "))) << copy.toStdString();
    EXPECT_TRUE(copy.endsWith(QLatin1String(").kvo")));
    EXPECT_EQ(KeptCopiesOf(path), QStringList{copy});
    const QByteArray goodCopy = contents(copy), goodRecord = contents(record);
    const qsizetype names = 136;
    const bool born = goodRecord.mid(104, 12) != QByteArray(12, '\0');
    auto with = [](const QByteArray& bytes, qsizetype at, const QByteArray& part) {
        return QByteArray(bytes).replace(at, part.size(), part);
    };
    const qsizetype pathSize = qsizetype(uint8_t(goodRecord[128])) | qsizetype(uint8_t(goodRecord[129])) << 8;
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
         with(goodRecord.left(names + pathSize), 132, QByteArray("\x02\0\0\0", 4)) + ".."},
        {"another file's inode", goodCopy, with(goodRecord, 96, QByteArray(8, '\x01'))},
        {"another birth time", goodCopy, with(goodRecord, 104, QByteArray(8, '\x02')), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsBirthTimes && !born)
            continue; // the file system keeps none
        const QByteArray damaged = contents(path);
        testsupport::writeFile(copy, c.copy);
        testsupport::writeFile(record, c.record);
        EXPECT_EQ(KeptCopiesOf(path), QStringList());
        EXPECT_FALSE(RepairInterruptedWrite(path, [](const QString&) { return false; }));
        EXPECT_TRUE(QFileInfo::exists(copy));
        EXPECT_TRUE(QFileInfo::exists(record));
        EXPECT_TRUE(contents(path) == damaged);
        testsupport::writeFile(copy, goodCopy);
        testsupport::writeFile(record, goodRecord);
    }
    // The good copy is found through every name of the file, and whatever path it was written
    // through: where the file system keeps no birth times the copy is still its own.
    EXPECT_EQ(KeptCopiesOf(other), QStringList{copy});
    EXPECT_EQ(KeptCopiesOf(path), QStringList{copy});
    // Put back, it makes the file whole; what the file held is kept, set aside.
    QString keptAs, error;
    const QByteArray damaged = contents(path);
    EXPECT_TRUE(RestoreKeptCopy(other, copy, &keptAs, &error)) << error.toStdString();
    EXPECT_TRUE(contents(path) == old);
    EXPECT_TRUE(contents(other) == old);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(contents(keptAs) == damaged);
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
    const QByteArray old = pattern(300 * 1024, 5, 251), mine = pattern(200 * 1024, 9, 233);
    testsupport::writeFile(path, old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir + QStringLiteral("/l")).constData()),
              0);
    const auto [copy, record] = damageInPlace(path, old);
    const ino_t before = inode(path);
    testsupport::writeFile(path, mine); // as cp does: the same file, new contents
    ASSERT_EQ(inode(path), before);
    const auto whole = [&](const QString& file) {
        const QByteArray bytes = contents(file);
        return bytes == old || bytes == mine;
    };
    EXPECT_FALSE(RepairInterruptedWrite(path, whole));
    EXPECT_TRUE(contents(path) == mine);
    EXPECT_TRUE(contents(copy) == old);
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
    const QByteArray old = pattern(100 * 1024, 5, 251);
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
    EXPECT_TRUE(contents(keptCopy) == old);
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
    const QByteArray old = pattern(64 * 1024, 5, 251);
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
        EXPECT_TRUE(contents(copy) == old);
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
            EXPECT_EQ(contents(docs + QLatin1Char('/') + name), name.toUtf8());
    }
    // Nothing is left in the journal either.
    EXPECT_EQ(QDir(dir + QStringLiteral("/state/korvane/temporaries")).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

// A write in place that fails (here under a file-size limit, after the copy is kept) puts the
// earlier contents back at once: the file is as it was and nothing stays kept.
TEST(AtomicWriteDeathTest, FailedWriteInPlacePutsTheEarlierContentsBack)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-put-back"));
    const QString path = dir + QStringLiteral("/doc.kvo");
    const QByteArray old = pattern(512 * 1024, 5, 249);
    testsupport::writeFile(path, old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir + QStringLiteral("/other")).constData()),
              0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IgnoreFileSizeSignal();
            int faults = 0;
            // The limit comes when half of the new contents is written over the file.
            SetFileWriteStepHook([](const char* step) {
                if (std::strcmp(step, "in-place-half-written") != 0)
                    return;
                lowerFileSizeLimit(1024 * 1024);
            });
            QString error;
            if (WriteFileAtomic(path, pattern(3 * 1024 * 1024, 11, 239), &error) || !error.contains(path))
                ++faults;
            if (contents(path) != old || InterruptedWriteLeftDamage(path))
                ++faults;
            if (!QDir(KeptCopiesFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
                ++faults;
            std::_Exit(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

// A folder that is there but makes no new file is named as the reason, with the system's words
// only where they are true: /proc answers "No such file or directory" to a file made in it.
TEST(AtomicWrite, AFolderThatTakesNoNewFileIsTheReasonGiven)
{
    QString error;
    EXPECT_FALSE(WriteFileAtomic(QStringLiteral("/proc/korvane-test.kvo"), "x", &error));
    EXPECT_EQ(error, QStringLiteral("The folder of /proc/korvane-test.kvo takes no new file"));
    EXPECT_FALSE(error.contains(QStringLiteral("No such file"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/korvane-test.kvo")));

    // Refused by its permissions: the reason is said.
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-no-new-file"));
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    testsupport::WithoutPrivileges([&] {
        ASSERT_NE(::access(QFile::encodeName(dir).constData(), W_OK), 0)
            << "permissions do not stop this user";
        EXPECT_FALSE(WriteFileAtomic(dir + QStringLiteral("/new.kvo"), "x", &error));
        EXPECT_EQ(error,
                  QStringLiteral("The folder of %1/new.kvo takes no new file: Permission denied").arg(dir));
    });
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

} // namespace
