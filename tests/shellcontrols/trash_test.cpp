// Moving to the trash as the freedesktop.org trash standard has it: the home trash made
// when missing, the info file first with its path percent-encoded, unique names, names of any
// bytes and length, the top directory's trash on another mount, and failures that move nothing.
#include "shellcontrols/shell_namespace.h"
#include "shellcontrols/trash.h"
#include "support/private_mount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh HOME with nothing in it (no ~/.local/share) and no XDG_DATA_HOME.
class TrashTest : public ::testing::Test {
protected:
    // Each test gets its own folder named after it, so a trash left by one test is never seen by
    // another; HOME points into that folder, and XDG_DATA_HOME is removed because the trash
    // standard takes the home trash from it before HOME/.local/share.
    void SetUp() override
    {
        const QString name =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Root = QFile::encodeName(testsupport::freshDir(name));
        Home = Root + "/home";
        ::mkdir(Home.constData(), 0755);
        qputenv("HOME", Home);
        qunsetenv("XDG_DATA_HOME");
    }
    // Writes the data in a single write and fails on a short one; O_TRUNC lets a test write a path
    // over again.
    static void Make(const QByteArray& path, const QByteArray& data = "x")
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
    }
    // lstat, so a link counts by itself and is never followed.
    static bool Exists(const QByteArray& path)
    {
        struct stat st;
        return ::lstat(path.constData(), &st) == 0;
    }
    // The file is opened through the raw bytes of the path and then handed to QFile, which closes
    // it, so names that are not UTF-8 still open; any failure reads as an empty array, which no
    // content compared below equals.
    static QByteArray Read(const QByteArray& path)
    {
        QFile f(QString::fromUtf8(path));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return QByteArray();
        return f.readAll();
    }
    // Byte paths in the local encoding; Home lies under Root, so a file placed straight in Root is
    // outside HOME.
    QByteArray Root, Home;
};

using testsupport::PrivateMountRun;
using testsupport::RunOnPrivateMount;

} // namespace

TEST_F(TrashTest, HomeTrashIsMadeAndEachNameRecordedByItsBytes)
{
    const QByteArray dir = Home + "/work";
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    // A name of 255 bytes, the most most Linux file systems allow in one name.
    const QByteArray longName(255, 'n');
    // Recorded is the form expected after the folder in Path=: space as %20, a percent as %25,
    // bytes that are not UTF-8 as their own %FF and %FE, each byte of a UTF-8 letter on its own,
    // and a newline as %0A.
    const struct {
        QByteArray name, recorded;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"with space %.txt", "with%20space%20%25.txt"},
        {"bad\xff\xfename.txt", "bad%FF%FEname.txt"},
        {"caf\xc3\xa9\nline.txt", "caf%C3%A9%0Aline.txt"},
        {longName, longName},
    };
    const QByteArray trash = Home + "/.local/share/Trash";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.constData());
        const QByteArray path = dir + '/' + c.name;
        Make(path, "content of " + c.name);
        QByteArray trashedAs;
        // Zero on success with the new path written out; an errno value otherwise, as the failure
        // test shows.
        ASSERT_EQ(MoveToTrash(path, &trashedAs), 0);
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(Read(trashedAs), "content of " + c.name);
        const QByteArray trashName = trashedAs.mid(trashedAs.lastIndexOf('/') + 1);
        EXPECT_EQ(trashedAs, trash + "/files/" + trashName);
        // The info file adds ".trashinfo", ten bytes, to the trash name, so that name must be
        // shortened to 245 bytes at most: for the 255-byte name, 245 + 10 = 255.
        EXPECT_LE(trashName.size() + 10, 255);
        const QByteArray info = Read(trash + "/info/" + trashName + ".trashinfo");
        // Slashes stay as they are and everything else is encoded the same way; only the start is
        // compared, as the date differs each run.
        EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + dir.toPercentEncoding("/") + '/' + c.recorded +
                                    "\nDeletionDate="))
            << info.constData();
    }
    // The folders made are the user's alone.
    struct stat st;
    ASSERT_EQ(::stat((trash + "/files").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Both items are named same.txt; the second must neither replace the first nor share its info
// file.
TEST_F(TrashTest, ASecondItemOfTheSameNameGetsANameOfItsOwn)
{
    const QByteArray a = Home + "/a", b = Home + "/b";
    ::mkdir(a.constData(), 0755);
    ::mkdir(b.constData(), 0755);
    Make(a + "/same.txt", "first");
    Make(b + "/same.txt", "second");
    QByteArray first, second;
    ASSERT_EQ(MoveToTrash(a + "/same.txt", &first), 0);
    ASSERT_EQ(MoveToTrash(b + "/same.txt", &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(Read(first), "first");
    EXPECT_EQ(Read(second), "second");
    const QByteArray info = Home + "/.local/share/Trash/info/";
    // The second's info file must name b's path, so a file and its info keep belonging to each
    // other.
    EXPECT_TRUE(Read(info + second.mid(second.lastIndexOf('/') + 1) + ".trashinfo")
                    .contains("Path=" + b + "/same.txt"));
}

TEST_F(TrashTest, FailuresMoveNothingAndSayWhy)
{
    const QByteArray dir = Home + "/work";
    ::mkdir(dir.constData(), 0755);
    Make(dir + "/kept.txt");
    // A missing file and a relative path both fail before the trash is locked out below.
    EXPECT_EQ(MoveToTrash(dir + "/missing.txt"), ENOENT);
    EXPECT_EQ(MoveToTrash("relative.txt"), EINVAL);
    // A home whose data folder takes no new folder: the trash cannot be made.
    const QByteArray share = Home + "/.local";
    ::mkdir(share.constData(), 0755);
    // Where the folder cannot be locked against new entries, the test cannot make its failure and
    // is skipped.
    testsupport::FolderLock lock(QFile::decodeName(share));
    if (!lock.Ok())
        GTEST_SKIP() << "no way to lock a folder here";
    const int error = MoveToTrash(dir + "/kept.txt");
    // Either errno is taken, since the way the lock refuses is not fixed here.
    EXPECT_TRUE(error == EACCES || error == EPERM) << error;
    EXPECT_TRUE(Exists(dir + "/kept.txt"));
}

TEST_F(TrashTest, AFileOnAnotherMountGoesToThatMountsTrash)
{
    const QByteArray top = Root + "/mount";
    ASSERT_EQ(::mkdir(top.constData(), 0755), 0);
    // The per-user trash the standard has at a mount's top directory, named after the user's id.
    const QByteArray topTrash = top + "/.Trash-" + QByteArray::number(qulonglong(::getuid()));
    // The lambda runs with the folder mounted and reports in text; an empty text means nothing was
    // wrong.
    const PrivateMountRun run = RunOnPrivateMount(top, [&]() -> std::string {
        const QByteArray dir = top + "/work";
        if (::mkdir(dir.constData(), 0700) != 0)
            return "no folder on the mount";
        const QByteArray path = dir + "/away file.txt";
        // Close is checked as well, so a write that fails only on close still counts as no file.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "away", 4) != 4 || ::close(fd) != 0)
            return "no file on the mount";
        QByteArray trashedAs;
        if (const int error = MoveToTrash(path, &trashedAs))
            return "not moved: " + std::string(std::strerror(error));
        std::string complaints;
        if (!trashedAs.startsWith(topTrash + "/files/"))
            complaints += "moved to " + trashedAs.toStdString() + "\n";
        if (Read(trashedAs) != "away")
            complaints += "the content moved is not the file's\n";
        const QByteArray name = trashedAs.mid(trashedAs.lastIndexOf('/') + 1);
        // Relative to the top directory.
        const QByteArray info = Read(topTrash + "/info/" + name + ".trashinfo");
        // The newlines on both sides make the whole Path line match, not a longer path that
        // contains it.
        if (!info.contains("\nPath=work/away%20file.txt\n"))
            complaints += "info file: " + info.toStdString() + "\n";
        if (Exists(Home + "/.local/share/Trash"))
            complaints += "a trash was made at home\n";
        return complaints;
    });
    if (!run.mounted)
        GTEST_SKIP() << run.message;
    EXPECT_EQ(run.message, "");
    // Once unmounted, the folder beneath must show no trash: it was made on the mounted file
    // system, not on the one below.
    EXPECT_FALSE(Exists(topTrash)) << "the trash was made outside the mount";
}

TEST_F(TrashTest, AMountPointIsRefusedAndNothingIsMadeForIt)
{
    const QByteArray mount = Root + "/mount";
    ASSERT_EQ(::mkdir(mount.constData(), 0755), 0);
    const QByteArray parentTrash = Root + "/.Trash-" + QByteArray::number(qulonglong(::getuid()));
    const PrivateMountRun run = RunOnPrivateMount(mount, [&]() -> std::string {
        std::string complaints;
        // rename gives EBUSY for a mount point, and that error must come back as it is, with
        // nothing moved.
        if (const int error = MoveToTrash(mount); error != EBUSY)
            complaints += "moving the mount point gave " + std::to_string(error) + "\n";
        struct stat st;
        if (::lstat(mount.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            complaints += "the mount point is gone\n";
        // No trash folder on the device below it, and none at home.
        if (Exists(parentTrash))
            complaints += "a trash was made below the mount\n";
        if (Exists(Home + "/.local/share/Trash"))
            complaints += "a trash was made at home\n";
        return complaints;
    });
    if (!run.mounted)
        GTEST_SKIP() << run.message;
    EXPECT_EQ(run.message, "");
}

TEST(TrashInfoTest, InfoFilesAreReadAndDamagedOnesRefused)
{
    const QByteArray top = "/data/home";
    const QDateTime when(QDate(2004, 8, 31), QTime(22, 32, 8));
    const struct {
        const char* text;
        const char* path; // nullptr: refused
        bool dated;
    } cases[] = {
        {"[Trash Info]\nPath=/home/u/foo%20bar.txt\nDeletionDate=2004-08-31T22:32:08\n",
         "/home/u/foo bar.txt", true},
        // Carriage returns, blanks around the sign, comments and other groups are borne.
        {"# made by hand\r\n[Trash Info]\r\nPath = /a/b \r\nDeletionDate = 2004-08-31T22:32:08\r\n", "/a/b",
         true},
        {"[Other]\nPath=/wrong\n[Trash Info]\nPath=/right\n", "/right", false},
        // The first of a key counts.
        {"[Trash Info]\nPath=/first\nPath=/second\n", "/first", false},
        // Relative: from the folder the trash lies in; dots and doubled slashes taken out.
        {"[Trash Info]\nPath=docs//a/../b.txt\n", "/data/home/docs/b.txt", false},
        // Bytes of any kind, percent-encoded.
        {"[Trash Info]\nPath=/x/caf%E9\nDeletionDate=yesterday\n", "/x/caf\xe9", false},
        {"[Trash Info]\nDeletionDate=2004-08-31T22:32:08\n", nullptr, false},
        {"Path=/no/group\n", nullptr, false},
        {"[Trash Info]\nPath=\n", nullptr, false},
        {"[Trash Info]\nPath=/a%00b\n", nullptr, false},
        {"[Trash Info]\nPath\n", nullptr, false},
        {"", nullptr, false},
        {"\xff\xfe[Trash Info]\n", nullptr, false},
    };
    for (const auto& c : cases) {
        TTrashInfo info;
        // Refused text must leave Path as it was, which this value shows.
        info.Path = "untouched";
        const bool ok = ReadTrashInfo(QByteArray(c.text), top, info);
        EXPECT_EQ(ok, c.path != nullptr) << c.text;
        EXPECT_EQ(info.Path, c.path ? QByteArray(c.path) : QByteArray("untouched")) << c.text;
        if (ok) {
            // A date that cannot be read leaves a null date and still accepts the file, as the
            // case dated yesterday does.
            EXPECT_EQ(info.DeletionDate, c.dated ? when : QDateTime()) << c.text;
        }
    }
}

TEST_F(TrashTest, AnItemsInfoIsReadFromItsInfoFileAlone)
{
    // The file lies in Root, outside HOME, yet it goes to the home trash here.
    const QByteArray file = Root + "/gone.txt";
    Make(file);
    QByteArray trashed;
    ASSERT_EQ(MoveToTrash(file, &trashed), 0);
    const QByteArray name = trashed.mid(trashed.lastIndexOf('/') + 1);
    TTrashInfo info;
    ASSERT_TRUE(HomeTrashInfo(name, info));
    EXPECT_EQ(info.Path, file);
    // The recorded date must lie within a minute of the time the item was moved.
    EXPECT_LE(std::abs(info.DeletionDate.secsTo(QDateTime::currentDateTime())), 60);

    const QByteArray infoDir = Home + "/.local/share/Trash/info/";
    // Names that are no item of the trash, a FIFO, a link and an oversized file are refused.
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(HomeTrashInfo(bad, info)) << bad;
    // Opening a FIFO to read it would wait for a writer, so it is refused by its kind.
    ASSERT_EQ(::mkfifo((infoDir + "fifo.trashinfo").constData(), 0600), 0);
    EXPECT_FALSE(HomeTrashInfo("fifo", info));
    // The link points at a good info file, so what is refused is the link itself.
    ASSERT_EQ(
        ::symlink((infoDir + name + ".trashinfo").constData(), (infoDir + "link.trashinfo").constData()), 0);
    EXPECT_FALSE(HomeTrashInfo("link", info));
    // The file starts as a valid info file, so it is refused by its size alone.
    Make(infoDir + "big.trashinfo", "[Trash Info]\nPath=/big\n" + QByteArray(70000, '#'));
    EXPECT_FALSE(HomeTrashInfo("big", info));
    EXPECT_FALSE(HomeTrashInfo("missing", info));
}
