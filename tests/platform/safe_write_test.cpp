#include <gtest/gtest.h>

#include "platform/file_utils.h"
#include "platform/kept_copies.h"
#include "platform/safe_write.h"
#include "platform/kept_copies_testing.h"
#include "platform/safe_write_testing.h"
#include "support/kept_copy_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::FileBytes;
using testsupport::Inode;
using testsupport::Pattern;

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
        EXPECT_EQ(FileBytes(target), data);
    }
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/link.pdf")).isSymLink());
    // A missing source or a folder that does not exist: the reason, and the target as it was.
    QString error;
    EXPECT_FALSE(CopyFileAtomic(dir + QStringLiteral("/gone.pdf"), target, &error));
    EXPECT_TRUE(error.contains(QLatin1String("gone.pdf"))) << error.toStdString();
    EXPECT_FALSE(CopyFileAtomic(source, dir + QStringLiteral("/no/such/folder/x"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(FileBytes(target), data);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::System).size(), 3);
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
    EXPECT_TRUE(FileBytes(path) == data);

    // A second name: the file is written in place, both names show the new contents.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    std::reverse(data.begin(), data.end());
    EXPECT_TRUE(WriteFileAtomic(second, made, &error)) << error.toStdString();
    EXPECT_TRUE(FileBytes(path) == data);
    EXPECT_EQ(Inode(path), Inode(second));

    const QByteArray before = FileBytes(path);
    for (const QString& target : {path, dir + QStringLiteral("/new.kvo")}) {
        EXPECT_THROW(WriteFileAtomic(target,
                                     [](TByteSink& sink) {
                                         sink.Write(QByteArray(500000, 'x'));
                                         throw std::runtime_error("cannot go on");
                                     }),
                     std::runtime_error);
    }
    EXPECT_TRUE(FileBytes(path) == before);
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
    const ino_t realInode = Inode(real);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray data = QByteArray("through ") + c.what;
        QString error;
        ASSERT_TRUE(WriteFileAtomic(c.link, data, &error)) << error.toStdString();
        EXPECT_EQ(QFileInfo(c.link).isSymLink(), c.symbolic);
        EXPECT_EQ(FileBytes(real), data);
        EXPECT_EQ(FileBytes(cases[2].link), data); // the hard link sees every write
        if (!c.symbolic) {
            EXPECT_EQ(Inode(real), realInode);
        }
    }
    // A link to a file that does not exist yet creates it there.
    const QString dangling = dir + QStringLiteral("/dangling.kvo");
    ASSERT_EQ(::symlink("sub/new.kvo", QFile::encodeName(dangling).constData()), 0);
    EXPECT_TRUE(WriteFileAtomic(dangling, "new"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(FileBytes(dir + QStringLiteral("/sub/new.kvo")), QByteArray("new"));
    // A loop of links is an error, not a hang.
    ASSERT_EQ(::symlink("loop2", QFile::encodeName(dir + QStringLiteral("/loop1")).constData()), 0);
    ASSERT_EQ(::symlink("loop1", QFile::encodeName(dir + QStringLiteral("/loop2")).constData()), 0);
    EXPECT_FALSE(WriteFileAtomic(dir + QStringLiteral("/loop1"), "x"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/loop1")).isSymLink());
    // A shorter file written in place loses its old tail.
    EXPECT_TRUE(WriteFileAtomic(cases[2].link, "s"));
    EXPECT_EQ(FileBytes(real), QByteArray("s"));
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
    EXPECT_EQ(FileBytes(path), QByteArray("new"));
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
    EXPECT_EQ(FileBytes(path), QByteArray("old"));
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
                if (FileBytes(path) != "old")
                    ++faults;
            }
            if (QDir(dir).entryList(QDir::Files).size() != 3)
                ++faults;
            // A small file still fits.
            if (!WriteFileAtomic(plain, "fits") || FileBytes(plain) != "fits")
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
        EXPECT_EQ(FileBytes(a), QByteArray("new a"));
        EXPECT_EQ(FileBytes(z), QByteArray("new z"));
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
    const ino_t realInode = Inode(real);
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
        EXPECT_EQ(FileBytes(names[i]), expected) << i;
    }
    EXPECT_TRUE(QFileInfo(symbolic).isSymLink());
    EXPECT_EQ(FileBytes(hard), QByteArray("through the link"));
    EXPECT_EQ(Inode(real), realInode);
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
            if (FileBytes(small) != "fits" || FileBytes(large) != "old" ||
                FileBytes(dir + QStringLiteral("/new.EXT")) != "new")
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

    const QByteArray oldData = Pattern(3 * 1024 * 1024 + 17, 7, 251);
    const QByteArray newData = Pattern(4 * 1024 * 1024 + 5, 13, 253);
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
        Killed(c.earlierKill, Pattern(5 * 1024 * 1024, 3, 241));
        ASSERT_TRUE(FileBytes(path) != oldData);
        ASSERT_EQ(KeptCopies().size(), 1);
    }
    Killed(c.step, newData);
    const QByteArray now = FileBytes(path);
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
        const QByteArray bytes = FileBytes(file);
        return bytes == oldData || bytes == newData;
    };
    EXPECT_EQ(whole(path), c.left != Left::Damaged);
    if (!whole(path)) {
        const auto chosen = std::find_if(copies.begin(), copies.end(), whole);
        ASSERT_NE(chosen, copies.end());
        QString error, keptAs;
        EXPECT_TRUE(RestoreKeptCopy(path, *chosen, &keptAs, &error)) << error.toStdString();
        EXPECT_TRUE(FileBytes(keptAs) == now);
        EXPECT_FALSE(QFileInfo::exists(*chosen));
    }
    EXPECT_TRUE(FileBytes(path) == (c.left == Left::New ? newData : oldData));
    EXPECT_EQ(Entries(dir), originals);
    if (copies.isEmpty()) {
        EXPECT_EQ(KeptFiles(), QStringList());
    }
    if (c.place == Place::HardLink) {
        EXPECT_EQ(Inode(other), Inode(path));
    }

    // And the next save goes through whole. The copies still kept are set aside: they go once
    // they are old.
    QString error;
    EXPECT_TRUE(WriteFileAtomic(path, newData, &error)) << error.toStdString();
    EXPECT_TRUE(FileBytes(path) == newData);
    if (c.place == Place::HardLink) {
        EXPECT_TRUE(FileBytes(other) == newData);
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

// A write in place that fails (here under a file-size limit, after the copy is kept) puts the
// earlier contents back at once: the file is as it was and nothing stays kept.
TEST(AtomicWriteDeathTest, FailedWriteInPlacePutsTheEarlierContentsBack)
{
    const QString dir = testsupport::freshDir(QStringLiteral("atomic-put-back"));
    const QString path = dir + QStringLiteral("/doc.kvo");
    const QByteArray old = Pattern(512 * 1024, 5, 249);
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
            if (WriteFileAtomic(path, Pattern(3 * 1024 * 1024, 11, 239), &error) || !error.contains(path))
                ++faults;
            if (FileBytes(path) != old || InterruptedWriteLeftDamage(path))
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
