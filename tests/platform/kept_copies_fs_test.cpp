// Copies kept while a file is written in place, on file systems with and without birth times:
// after a kill the copy is found through every name of the file and never lost, never put over a
// whole file, and kept beside the file when the kept-copies folder's disk is full. Each file
// system is made in a mount namespace of the test's own; one that cannot be made here is skipped,
// named.
#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"
#include "support/private_mount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::MountKind;

struct FileSystemRow {
    const char* name;
    MountKind kind;
    bool birthTimes; // whether the file system keeps them
};

void PrintTo(const FileSystemRow& row, std::ostream* os)
{
    *os << row.name;
}

const FileSystemRow kRows[] = {
    {"host_folder", MountKind::None, true},     {"tmpfs", MountKind::Tmpfs, true},
    {"ext4_image", MountKind::Ext4Image, true}, {"ext2_image", MountKind::Ext2Image, false},
    {"fuse2fs", MountKind::Fuse2fs, false},
};

QByteArray Pattern(qsizetype size, int step, int modulo)
{
    QByteArray run(modulo, Qt::Uninitialized);
    for (int i = 0; i < modulo; ++i)
        run[i] = char(i * step % modulo);
    return run.repeated(size / modulo + 1).left(size);
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes bytes into path as cp does: the same file (inode), truncated.
bool Overwrite(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

ino_t Inode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

bool Link(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Saves data over path in a process killed (SIGKILL) when the write reaches step.
bool KilledWrite(const QString& path, const QByteArray& data, const char* step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetFileWriteStepHook([step](const char* reached) {
            if (std::strcmp(reached, step) == 0)
                ::kill(::getpid(), SIGKILL);
        });
        WriteFileAtomic(path, data);
        ::_exit(0);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return pid > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Every case on the file system at root; the complaints, one a line.
std::string KeptCopyCases(const QString& root, bool birthTimes)
{
    std::string complaints;
    const auto check = [&](bool ok, const std::string& what) {
        if (!ok)
            complaints += what + '\n';
    };
    const QString docs = root + QStringLiteral("/docs");
    QDir().mkpath(docs);
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
    const QByteArray old = Pattern(3 * 1024 * 1024 + 17, 7, 251),
                     newer = Pattern(4 * 1024 * 1024 + 5, 13, 253),
                     mine = Pattern(2 * 1024 * 1024 + 3, 5, 241);
    // What a reader of these files takes as whole.
    const QByteArray small = "a small whole document";
    const auto whole = [&](const QString& file) {
        const QByteArray bytes = Contents(file);
        return bytes == old || bytes == newer || bytes == mine || bytes == small;
    };
    // A document with a second hard link, whose save in place is killed halfway.
    const auto damaged = [&](const QString& path) {
        if (!Overwrite(path, old) || !Link(path, path + QStringLiteral(".link")) ||
            !KilledWrite(path, newer, "in-place-half-written")) {
            check(false, "no damaged document at " + path.toStdString());
            return QStringList();
        }
        check(!whole(path), "the kill left a whole file");
        const QStringList copies = KeptCopiesOf(path);
        check(copies.size() == 1 && Contents(copies.value(0)) == old, "the earlier contents are not kept");
        return copies;
    };

    // After the kill: the copy is found through another hard link, through a linked folder and
    // after a rename, and is the earlier contents as they were.
    const QString path = docs + QStringLiteral("/album.kvo");
    const QStringList copies = damaged(path);
    check(KeptCopiesOf(path + QStringLiteral(".link")) == copies, "not found through the other hard link");
    QFile::link(docs, root + QStringLiteral("/linked"));
    check(KeptCopiesOf(root + QStringLiteral("/linked/album.kvo")) == copies,
          "not found through a linked folder");
    const QString renamed = docs + QStringLiteral("/renamed.kvo");
    QFile::rename(path, renamed);
    check(KeptCopiesOf(renamed) == copies, "not found after a rename");
    QFile::rename(renamed, path);
    check(Contents(copies.value(0)) == old, "the copy changed");

    // The user restores another version with cp: it is whole, nothing goes over it, the copy stays.
    const QString restored = docs + QStringLiteral("/restored.kvo");
    const QStringList restoredCopies = damaged(restored);
    check(Overwrite(restored, mine), "cp failed");
    check(!RepairInterruptedWrite(restored, whole), "a put-back over the user's restored file");
    check(Contents(restored) == mine, "the user's restored file was overwritten");
    check(QFileInfo::exists(restoredCopies.value(0)), "the copy went with the user's restore");

    // Put back through the other name: the file is whole again, what it held is kept.
    const QByteArray before = Contents(path);
    check(RepairInterruptedWrite(path + QStringLiteral(".link"), whole), "not put back");
    check(Contents(path) == old, "the earlier contents did not come back");
    const QStringList aside = KeptCopiesOf(path);
    check(aside.size() == 1 && Contents(aside.value(0)) == before, "what the file held is not kept");

    // A new document that reuses a deleted document's inode (ext2 hands it out again at once) is
    // whole: nothing is put over it; the old copy stays until it is old.
    const QString gone = docs + QStringLiteral("/gone.kvo");
    const QStringList goneCopies = damaged(gone);
    const ino_t goneInode = Inode(gone);
    QFile::remove(gone);
    QFile::remove(gone + QStringLiteral(".link"));
    for (int i = 0; i < 20; ++i) {
        const QString fresh = docs + QStringLiteral("/fresh%1.kvo").arg(i);
        check(WriteFileAtomic(fresh, small), "a new document cannot be saved");
        if (Inode(fresh) != goneInode) {
            QFile::remove(fresh);
            continue;
        }
        check(!RepairInterruptedWrite(fresh, whole), "a deleted document's contents went over a new one");
        check(Contents(fresh) == small, "a new document that reuses an inode changed");
        if (birthTimes)
            check(KeptCopiesOf(fresh).isEmpty(),
                  "another file's copy offered where birth times tell them apart");
        break;
    }
    check(QFileInfo::exists(goneCopies.value(0)), "a copy was removed on a guess");
    check(RemoveOldKeptCopies(0).contains(goneCopies.value(0)), "an old copy whose file has gone stays");

    // The kept-copies folder's disk is full: a hard-linked document is still saved, its copy kept
    // beside it meanwhile; a kill leaves the copy there, where the next opening finds it.
    const QString full = root + QStringLiteral("/full");
    QDir().mkpath(full);
    if (::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
        check(false, std::string("no small tmpfs for the full disk: ") + std::strerror(errno));
        return complaints;
    }
    for (const char* name : {"XDG_STATE_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        qputenv(name, QFile::encodeName(full));
    qunsetenv("XDG_RUNTIME_DIR");
    {
        QFile filler(full + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
    }
    const QString beside = docs + QStringLiteral("/beside.kvo");
    check(Overwrite(beside, old) && Link(beside, beside + QStringLiteral(".link")),
          "no hard-linked document");
    QString error;
    check(WriteFileAtomic(beside, newer, &error),
          "not saved with the kept-copies disk full: " + error.toStdString());
    check(Contents(beside + QStringLiteral(".link")) == newer, "the other hard link lost the save");
    check(QDir(docs).entryList({QStringLiteral("beside*")}, QDir::Files | QDir::Hidden).size() == 2,
          "a copy stayed beside the document after the save");
    check(KilledWrite(beside, old, "in-place-half-written"), "the writer was not killed");
    const QStringList besideCopies = KeptCopiesOf(beside);
    check(besideCopies.size() == 1 && QFileInfo(besideCopies.value(0)).path() == docs &&
              Contents(besideCopies.value(0)) == newer,
          "the copy is not kept beside the document");
    ::umount2(QFile::encodeName(full).constData(), MNT_DETACH);
    return complaints;
}

class KeptCopiesOnFileSystems : public ::testing::TestWithParam<FileSystemRow> {};

TEST_P(KeptCopiesOnFileSystems, AreFoundNeverLostAndNeverPutOverAWholeFile)
{
    const FileSystemRow& row = GetParam();
    const QString dir = testsupport::freshDir(QStringLiteral("kept-fs-") + QString::fromLatin1(row.name));
    const QString mount = dir + QStringLiteral("/mount");
    QDir().mkpath(mount);
    const testsupport::PrivateMountRun run = testsupport::RunOnPrivateMount(
        QFile::encodeName(mount),
        [&] {
            bool born = row.birthTimes;
            struct statx sx;
            // The host's own file system says itself whether it keeps birth times.
            if (row.kind == MountKind::None)
                born = ::statx(AT_FDCWD, QFile::encodeName(mount).constData(), 0, STATX_BTIME, &sx) == 0 &&
                       (sx.stx_mask & STATX_BTIME);
            return KeptCopyCases(mount, born);
        },
        row.kind, "size=64m,mode=0755", 48);
    if (!run.mounted)
        GTEST_SKIP() << row.name << ": " << run.message;
    EXPECT_EQ(run.message, "") << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, KeptCopiesOnFileSystems, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FileSystemRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
