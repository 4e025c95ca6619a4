// Hostile and ordinary sequences over file systems with and without birth times: copies opened,
// changed and saved by the user, copied away with their records or renamed; records planted beside
// a document or in the program's own folder, naming the document, another file, a link or another
// user's file; a temporary file renamed by the user; a document renamed, or its file system mounted
// again, before the clean-up; a same-size save of a hard-linked document killed at every step; a
// clean-up racing saves. After each, every file the user made or changed is there byte for byte,
// and only files the program made have gone. Each file system is made in a mount namespace of the
// test's own; one that cannot be made here is skipped, named.
#include "platform/kept_copies.h"
#include "platform/kept_copies_testing.h"
#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"
#include "support/kept_copy_support.h"
#include "support/private_mount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <atomic>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::FileBytes;
using testsupport::FileSystemRow;
using testsupport::KilledWrite;
using testsupport::MountKind;
using testsupport::Overwrite;
using testsupport::Pattern;

// The files of a run of sequences, and what each must still hold: those the user made or changed
// stay byte for byte, whatever the program does; only files the program made may go.
class World {
public:
    World(const QString& root, MountKind kind) : root(root), kind(kind) {}

    // A file the user makes (or changes) with these bytes.
    QString User(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        Check(Overwrite(path, bytes), "cannot write " + path.toStdString());
        m_users[path] = bytes;
        return path;
    }
    // A file the user made that the program changed (a document saved): it holds bytes now.
    void Holds(const QString& path, const QByteArray& bytes) { m_users[path] = bytes; }
    // The user removed or renamed the file.
    void Gone(const QString& path) { m_users.remove(path); }
    void Check(bool ok, const std::string& what)
    {
        if (!ok)
            m_complaints += m_sequence + ": " + what + '\n';
    }
    // Runs one sequence: every file the user made or changed is there as it was after it.
    template <class F>
    void Sequence(const char* name, F&& run)
    {
        m_sequence = name;
        const QStringList before = AllFiles();
        run();
        for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
            Check(FileBytes(it.key()) == it.value(), "the user's " + it.key().toStdString() + " changed or went");
        // Gone besides: only files of the program's own (its folders', and its temporary files).
        for (const QString& path : before)
            if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path) && !m_users.contains(path) &&
                !path.startsWith(root + QStringLiteral("/state/")) && !path.contains(QLatin1String(".tmp-")) &&
                !m_removedByUser.contains(path))
                Check(false, "went, though the program did not make it: " + path.toStdString());
        m_removedByUser.clear();
    }
    void RemovedByUser(const QString& path)
    {
        QFile::remove(path);
        Gone(path);
        m_removedByUser << path;
    }
    QStringList AllFiles() const
    {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
    std::string Complaints() const { return m_complaints; }

    const QString root;
    const MountKind kind;

private:
    QMap<QString, QByteArray> m_users;
    QStringList m_removedByUser;
    std::string m_sequence;
    std::string m_complaints;
};

// Hostile and ordinary sequences on the file system at root; the complaints, one a line.
std::string HostileSequences(const QString& root, MountKind kind, const QByteArray& mountPoint)
{
    World world(root, kind);
    const QString state = root + QStringLiteral("/state");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    const qsizetype size = 256 * 1024 + 17;
    const QByteArray old = Pattern(size, 7, 251), newer = Pattern(size, 13, 253), mine = Pattern(size, 5, 241);
    const auto whole = [&](const QString& file) {
        const QByteArray bytes = FileBytes(file);
        return bytes == old || bytes == newer || bytes == mine;
    };
    const int64_t month = 31 * 86400;
    // Every clean-up a user could agree to, a month later; the clock back after.
    const auto cleanUp = [&] {
        SetKeptCopyClockShift(month);
        RemoveOldKeptCopies(30);
        SetKeptCopyClockShift(0);
    };
    // A document with a second hard link whose save in place was killed halfway: its copy.
    int count = 0;
    const auto damaged = [&](const QString& path) {
        world.User(path, old);
        world.Check(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + QStringLiteral(".link")).constData()) == 0,
                    "no second link");
        world.Holds(path + QStringLiteral(".link"), old);
        world.Check(KilledWrite(path, newer, "in-place-half-written"), "the writer was not killed");
        const QByteArray now = FileBytes(path);
        world.Holds(path, now);
        world.Holds(path + QStringLiteral(".link"), now);
        const QStringList copies = KeptCopiesOf(path);
        world.Check(copies.size() == 1 && FileBytes(copies.value(0)) == old, "the earlier contents are not offered");
        return copies.value(0);
    };
    const auto folder = [&] {
        const QString dir = root + QStringLiteral("/docs/%1").arg(++count);
        QDir().mkpath(dir);
        return dir;
    };
    const QString kept = KeptCopiesFolder();

    world.Sequence("a kept copy opened, changed and saved at the same size", [&] {
        const QString dir = folder();
        const QString copy = damaged(dir + QStringLiteral("/album.kvo"));
        world.Check(WriteFileAtomic(copy, mine), "the copy cannot be saved");
        world.Holds(copy, mine);
        // And one the user gave a second name first, so that it is saved in place.
        const QString other = damaged(dir + QStringLiteral("/other.kvo"));
        world.Check(::link(QFile::encodeName(other).constData(), QFile::encodeName(dir + QStringLiteral("/mine.kvo")).constData()) == 0, "no link");
        world.Check(WriteFileAtomic(other, mine), "the linked copy cannot be saved");
        world.Holds(other, mine);
        world.Holds(dir + QStringLiteral("/mine.kvo"), mine);
        for (const char* name : {"/album.kvo", "/album.kvo.link", "/other.kvo", "/other.kvo.link"})
            world.RemovedByUser(dir + QLatin1String(name));
        cleanUp();
    });
    world.Sequence("a kept copy copied elsewhere with its record", [&] {
        const QString dir = folder();
        const QStringList records = QDir(kept).entryList({QStringLiteral(".kept-*")}, QDir::Files | QDir::Hidden);
        const QString path = dir + QStringLiteral("/album.kvo");
        const QString copy = damaged(path);
        QStringList made = QDir(kept).entryList({QStringLiteral(".kept-*")}, QDir::Files | QDir::Hidden);
        for (const QString& r : records)
            made.removeOne(r);
        world.Check(made.size() == 1, "no one new record");
        const QString rescue = dir + QStringLiteral("/rescue");
        world.User(rescue + QStringLiteral("/") + QFileInfo(copy).fileName(), FileBytes(copy));
        world.User(rescue + QStringLiteral("/") + made.value(0), FileBytes(kept + QLatin1Char('/') + made.value(0)));
        world.Check(KeptCopiesOf(path) == QStringList{copy}, "the copy elsewhere is offered");
        world.RemovedByUser(path);
        world.RemovedByUser(path + QStringLiteral(".link"));
        cleanUp();
    });
    world.Sequence("a kept copy renamed", [&] {
        const QString dir = folder();
        const QString path = dir + QStringLiteral("/album.kvo");
        const QString copy = damaged(path);
        const QString renamed = kept + QStringLiteral("/album rescued %1.kvo").arg(count);
        world.Check(QFile::rename(copy, renamed), "cannot rename the copy");
        world.Holds(renamed, old);
        world.Check(KeptCopiesOf(path).isEmpty(), "a renamed copy is offered");
        world.Check(!RepairInterruptedWrite(path, whole), "something was put back");
        world.RemovedByUser(path);
        world.RemovedByUser(path + QStringLiteral(".link"));
        cleanUp();
    });
    // Records planted beside the document and in the program's own folder, naming the document,
    // another file of the user's, a link, or another user's file, with every identity and digest
    // as they stand: none of them costs a file.
    struct Plant {
        const char* what;
        bool beside;
    };
    for (const Plant& plant : {Plant{"beside the document", true}, Plant{"in the kept-copies folder", false}}) {
        world.Sequence(plant.what, [&] {
            const QString dir = folder();
            const QString path = world.User(dir + QStringLiteral("/album.kvo"), old);
            const QString notes = world.User(dir + QStringLiteral("/notes.txt"), mine);
            const QString target = world.User(dir + QStringLiteral("/target.txt"), newer);
            const QString link = dir + QStringLiteral("/link.txt");
            world.Check(QFile::link(target, link), "no link");
            const QString theirs = world.User(dir + QStringLiteral("/theirs.txt"), mine);
            const bool otherOwner = ::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0;
            for (const QString& named : {path, notes, link, theirs})
                for (bool aside : {false, true})
                    WriteKeptRecordForTesting(plant.beside ? dir : kept, path, named, aside);
            // At most the user's other file is offered (the record says what it holds): never the
            // document itself, a link or another user's file.
            for (const QString& offered : KeptCopiesOf(path))
                world.Check(offered == notes || (offered == theirs && !otherOwner), "offered: " + offered.toStdString());
            RepairInterruptedWrite(path, [](const QString&) { return false; });
            world.Check(WriteFileAtomic(path, newer), "the document cannot be saved");
            world.Holds(path, newer);
            cleanUp();
            world.Check(QFileInfo(link).isSymLink(), "the link went");
            world.RemovedByUser(path);
            cleanUp();
        });
    }
    world.Sequence("a temporary file renamed by the user", [&] {
        const QString dir = folder();
        const QString path = world.User(dir + QStringLiteral("/album.kvo"), old);
        world.Check(KilledWrite(path, newer, "temporary-half-written", true), "the writer was not killed");
        const QStringList strays = QDir(dir).entryList({QStringLiteral("album.kvo.tmp-*")}, QDir::Files);
        world.Check(strays.size() == 1, "no stray temporary file");
        world.Check(QFile::rename(dir + QLatin1Char('/') + strays.value(0), dir + QStringLiteral("/rescued.kvo")), "no rename");
        world.Holds(dir + QStringLiteral("/rescued.kvo"), FileBytes(dir + QStringLiteral("/rescued.kvo")));
        world.Check(KeptCopiesOf(path).isEmpty(), "something offered");
        world.Check(WriteFileAtomic(path, mine), "the document cannot be saved");
        world.Holds(path, mine);
    });
    world.Sequence("a document renamed before the clean-up", [&] {
        const QString dir = folder();
        const QString path = dir + QStringLiteral("/album.kvo");
        const QString copy = damaged(path);
        world.RemovedByUser(path + QStringLiteral(".link"));
        const QString renamed = dir + QStringLiteral("/album (damaged).kvo");
        const QByteArray now = FileBytes(path);
        world.Check(QFile::rename(path, renamed), "no rename");
        world.Gone(path);
        world.Holds(renamed, now);
        SetKeptCopyClockShift(month);
        world.Check(!OldKeptCopies(30).contains(copy), "the copy of a renamed document may go");
        SetKeptCopyClockShift(0);
        world.Check(KeptCopiesOf(renamed) == QStringList{copy}, "not offered after the rename");
        // The only whole earlier version of a document that is there stays through every clean-up.
        world.Holds(copy, old);
    });
    if (kind == MountKind::Ext4Image || kind == MountKind::Ext2Image || kind == MountKind::Fuse2fs) {
        world.Sequence("its file system mounted again on another device", [&] {
            // The copies are kept off the file system that goes.
            const QString outside = QFileInfo(root).path() + QStringLiteral("/outside-state");
            qputenv("XDG_STATE_HOME", QFile::encodeName(outside));
            const QString dir = folder();
            const QString path = dir + QStringLiteral("/album.kvo");
            const QString copy = damaged(path);
            struct stat before, after;
            ::stat(QFile::encodeName(path).constData(), &before);
            const std::string why = testsupport::MountAgainElsewhere(mountPoint, kind);
            world.Check(why.empty(), "not mounted again: " + why);
            world.Check(::stat(QFile::encodeName(path).constData(), &after) == 0 && after.st_dev != before.st_dev,
                        "the same device number again");
            world.Check(KeptCopiesOf(path) == QStringList{copy}, "not offered after the new mount");
            SetKeptCopyClockShift(month);
            world.Check(!OldKeptCopies(30).contains(copy), "the copy may go while its document is there");
            SetKeptCopyClockShift(0);
            world.Check(RestoreKeptCopy(path, copy) && FileBytes(path) == old, "not put back");
            world.Holds(path, old);
            world.Holds(path + QStringLiteral(".link"), old);
            qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        });
    }
    world.Sequence("a same-size save of a hard-linked document killed at every step", [&] {
        const QString dir = folder();
        for (const char* step : {"copy-half-written", "record-written", "copy-kept", "in-place-marked",
                                 "in-place-half-written", "in-place-tail-synced", "in-place-synced"}) {
            const QString path = world.User(dir + QStringLiteral("/%1.kvo").arg(QLatin1String(step)), old);
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(path + QStringLiteral(".link")).constData());
            world.Check(KilledWrite(path, newer, step), std::string("not killed at ") + step);
            const QByteArray now = FileBytes(path);
            world.Holds(path, now);
            world.Holds(path + QStringLiteral(".link"), now);
            if (now == old || now == newer) {
                world.Check(KeptCopiesOf(path).isEmpty(), std::string("a copy offered over a whole file at ") + step);
                continue;
            }
            // Not whole, and no reader takes it for whole: its start is cleared.
            world.Check(now.left(4096) == QByteArray(4096, '\0'), std::string("the start is not cleared at ") + step);
            const QStringList copies = KeptCopiesOf(path);
            world.Check(copies.size() == 1 && FileBytes(copies.value(0)) == old, std::string("not offered back at ") + step);
            world.Check(RepairInterruptedWrite(path, whole) && FileBytes(path) == old, std::string("not put back at ") + step);
            world.Holds(path, old);
            world.Holds(path + QStringLiteral(".link"), old);
        }
    });
    world.Sequence("a clean-up and openings racing saves", [&] {
        const QString dir = folder();
        const QString path = world.User(dir + QStringLiteral("/album.kvo"), "first");
        ::link(QFile::encodeName(path).constData(), QFile::encodeName(dir + QStringLiteral("/hard.kvo")).constData());
        const QString plain = world.User(dir + QStringLiteral("/plain.kvo"), "first");
        std::atomic<bool> done{false};
        std::atomic<int> failed{0};
        SetNamedTemporaryFiles(true);
        std::thread saver([&] {
            for (int round = 0; round < 100; ++round)
                if (!WriteFileAtomic(round % 2 ? path : plain, QByteArray("round ") + QByteArray::number(round)))
                    ++failed;
            done = true;
        });
        while (!done) {
            KeptCopiesOf(path);
            KeptCopiesOf(plain);
            RemoveOldKeptCopies(0);
        }
        saver.join();
        SetNamedTemporaryFiles(false);
        world.Check(failed == 0, std::to_string(failed) + " saves failed");
        world.Holds(path, "round 99");
        world.Holds(dir + QStringLiteral("/hard.kvo"), "round 99");
        world.Holds(plain, "round 98");
        world.Check(QDir(dir).entryList(QDir::Files).size() == 3, "files beside the documents");
    });
    return world.Complaints();
}

class KeptCopiesUnderHostileSequences : public ::testing::TestWithParam<FileSystemRow> {};

TEST_P(KeptCopiesUnderHostileSequences, NeverCostTheUserAFile)
{
    const FileSystemRow& row = GetParam();
    const QString dir = testsupport::freshDir(QStringLiteral("hostile-fs-") + QString::fromLatin1(row.name));
    const QString mount = dir + QStringLiteral("/mount");
    QDir().mkpath(mount);
    const testsupport::PrivateMountRun run = testsupport::RunOnPrivateMount(
        QFile::encodeName(mount), [&] { return HostileSequences(mount, row.kind, QFile::encodeName(mount)); },
        row.kind, "size=128m,mode=0755", 128);
    if (!run.mounted)
        GTEST_SKIP() << row.name << ": " << run.message;
    EXPECT_EQ(run.message, "") << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, KeptCopiesUnderHostileSequences, ::testing::ValuesIn(testsupport::kFileSystemRows),
                         testsupport::RowName);

} // namespace
