// A seeded loop of random steps a user and the program take: saves (in place for hard-linked
// documents, with temporary files named or not), saves stopped at a random step as a kill stops
// them, openings with the earlier contents put back or not, the user's copies, renames, links and
// removals, saves over kept copies, files named like the program's own, planted records, and
// clean-ups at random ages the user agrees to. After every step no file of the user's is lost or
// changed, and a document a save left damaged has its last whole contents offered while it is
// there. On a tmpfs of the test's own, where a save waits for no disk.
#include "platform/kept_copies.h"
#include "platform/kept_copies_testing.h"
#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"
#include "support/kept_copy_support.h"
#include "support/private_mount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::FileBytes;

// Thrown at the step a save is stopped at: what is on disk then is what a kill leaves.
struct Stopped {};

const char* const kSteps[] = {"temporary-half-written", "temporary-synced",     "temporary-named",
                              "replaced",               "copy-half-written",    "record-written",
                              "copy-kept",              "in-place-marked",      "in-place-half-written",
                              "in-place-tail-synced",   "in-place-synced"};

class Walk {
public:
    Walk(const QString& root, unsigned seed) : m_root(root), m_random(seed) {}

    std::string Run(int steps)
    {
        m_steps = steps;
        m_docs = m_root + QStringLiteral("/docs");
        QDir().mkpath(m_docs);
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_root + QStringLiteral("/state")));
        m_kept = KeptCopiesFolder();
        for (int i = 0; i < 4; ++i)
            NewDocument();
        for (m_step = 0; m_step < steps && m_complaints.size() < 2000; ++m_step) {
            const int what = Pick(100);
            if (what < 35)
                Save(false);
            else if (what < 45)
                Save(true);
            else if (what < 60)
                Open();
            else if (what < 64)
                CopyAKeptCopy();
            else if (what < 68)
                SaveOverAKeptCopy();
            else if (what < 72)
                Rename();
            else if (what < 75)
                Link();
            else if (what < 78)
                RemoveDocument();
            else if (what < 81)
                NewDocument();
            else if (what < 85)
                LookAlike();
            else if (what < 90)
                PlantRecord();
            else
                CleanUp();
            Verify();
        }
        SetKeptCopyClockShift(0);
        SetNamedTemporaryFiles(false);
        return m_complaints;
    }

private:
    // A document: its names (hard links), its last whole contents, and, while a save left it
    // damaged, the copy that holds them.
    struct Document {
        QStringList names;
        QByteArray whole;
        bool damaged = false;
        QString keptWhole; // the copy offered for it, while damaged and untouched by the user
    };

    int Pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }

    QByteArray Contents()
    {
        // Some shorter than the start a write in place clears first, most longer.
        const int size = Pick(4) == 0 ? 1 + Pick(3000) : 4097 + Pick(8000);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(m_random());
        return bytes;
    }

    void Complain(const std::string& what)
    {
        m_complaints += "step " + std::to_string(m_step) + ": " + what + '\n';
    }

    QString FreshName(const QString& stem)
    {
        return m_docs + QLatin1Char('/') + stem + QString::number(++m_names) + QStringLiteral(".kvo");
    }

    void NewDocument()
    {
        Document d;
        d.names << FreshName(QStringLiteral("doc"));
        d.whole = Contents();
        testsupport::Overwrite(d.names[0], d.whole);
        // Every other one has a second name: its saves are made in place.
        if (Pick(2) == 0) {
            d.names << FreshName(QStringLiteral("link"));
            ::link(QFile::encodeName(d.names[0]).constData(), QFile::encodeName(d.names[1]).constData());
        }
        m_documents << d;
    }

    Document* Any()
    {
        return m_documents.isEmpty() ? nullptr : &m_documents[Pick(int(m_documents.size()))];
    }

    // A save, stopped at a random step when stop.
    void Save(bool stop)
    {
        Document* d = Any();
        if (!d)
            return;
        const QByteArray data = Contents();
        const QString path = d->names[Pick(int(d->names.size()))];
        SetNamedTemporaryFiles(Pick(3) == 0);
        const char* step = stop ? kSteps[Pick(int(std::size(kSteps)))] : nullptr;
        SetFileWriteStepHook([step](const char* reached) {
            if (step && std::strcmp(reached, step) == 0)
                throw Stopped();
        });
        bool saved = false, stopped = false;
        if (step && m_step % 500 == 0) {
            // Now and then a real kill, of a process of its own.
            stopped = testsupport::KilledWrite(path, data, step, Pick(3) == 0);
            saved = !stopped;
        } else {
            try {
                saved = WriteFileAtomic(path, data);
            } catch (const Stopped&) {
                stopped = true;
            }
        }
        SetFileWriteStepHook(nullptr);
        SetNamedTemporaryFiles(false);
        const QByteArray now = FileBytes(path);
        if (!stopped && !saved) {
            Complain("a save failed: " + path.toStdString());
            return;
        }
        if (now == data) {
            d->whole = data;
            d->damaged = false;
            d->keptWhole.clear();
        } else if (now != d->whole || d->damaged) {
            if (!stopped)
                Complain("a save left a file that is neither old nor new");
            // A save of a damaged document keeps what it held; its last whole contents stay
            // offered by their own copy.
            if (!d->damaged) {
                // No reader takes it for whole: as much of its start as the new contents have
                // (up to a block) is cleared until the write ends.
                const qsizetype mark = std::min<qsizetype>(data.size(), 4096);
                if (now.left(mark) != QByteArray(mark, '\0'))
                    Complain("a damaged document's start is not cleared");
                const QStringList copies = KeptCopiesOf(path);
                const auto kept = std::find_if(copies.begin(), copies.end(),
                                               [&](const QString& c) { return FileBytes(c) == d->whole; });
                if (kept == copies.end())
                    Complain("a damaged document's last whole contents are not offered");
                d->damaged = true;
                d->keptWhole = kept == copies.end() ? QString() : *kept;
            }
        }
    }

    // An opening: a damaged document has its last whole contents offered; they are put back or
    // not.
    void Open()
    {
        Document* d = Any();
        if (!d)
            return;
        const QString path = d->names[0];
        const QStringList copies = KeptCopiesOf(path);
        if (!d->damaged) {
            for (const QString& copy : copies)
                if (FileBytes(copy) == FileBytes(path))
                    Complain("a copy of what the file holds is offered");
            return;
        }
        if (!d->keptWhole.isEmpty() && !copies.contains(d->keptWhole))
            Complain("the last whole contents are no longer offered: " + d->keptWhole.toStdString());
        if (Pick(2) == 0 || d->keptWhole.isEmpty())
            return;
        QString error;
        if (!RestoreKeptCopy(path, d->keptWhole, nullptr, &error))
            Complain("not put back: " + error.toStdString());
        d->damaged = false;
        d->keptWhole.clear();
        if (FileBytes(path) != d->whole)
            Complain("put back, the file does not hold its last whole contents");
    }

    QStringList KeptCopies() const
    {
        QStringList copies;
        for (const QString& name : QDir(m_kept).entryList(QDir::Files))
            copies << m_kept + QLatin1Char('/') + name;
        return copies;
    }

    // The user copies a kept copy into the documents' folder: it is the user's.
    void CopyAKeptCopy()
    {
        const QStringList copies = KeptCopies();
        if (copies.isEmpty())
            return;
        const QString target = FreshName(QStringLiteral("rescued"));
        if (QFile::copy(copies[Pick(int(copies.size()))], target))
            UserFile(target, FileBytes(target));
    }

    // The user opens a kept copy and saves it, often at the same size (an object moved), or
    // with its record copied beside it too: it is the user's now, wherever it lies.
    void SaveOverAKeptCopy()
    {
        const QStringList copies = KeptCopies();
        if (copies.isEmpty())
            return;
        const QString copy = copies[Pick(int(copies.size()))];
        QByteArray data = FileBytes(copy);
        if (Pick(2) == 0 || data.isEmpty())
            data = Contents();
        else
            data[Pick(int(data.size()))] ^= 0x55;
        if (!WriteFileAtomic(copy, data)) {
            Complain("the user's save over a copy failed");
            return;
        }
        UserFile(copy, data);
        for (Document& d : m_documents)
            if (d.keptWhole == copy)
                d.keptWhole.clear();
    }

    void Rename()
    {
        Document* d = Any();
        if (!d)
            return;
        const int which = Pick(int(d->names.size()));
        const QString to = FreshName(QStringLiteral("renamed"));
        if (QFile::rename(d->names[which], to))
            d->names[which] = to;
    }

    void Link()
    {
        Document* d = Any();
        if (!d || d->names.size() > 2)
            return;
        const QString to = FreshName(QStringLiteral("link"));
        if (::link(QFile::encodeName(d->names[0]).constData(), QFile::encodeName(to).constData()) == 0)
            d->names << to;
    }

    void RemoveDocument()
    {
        if (m_documents.size() < 2)
            return;
        const qsizetype i = Pick(int(m_documents.size()));
        for (const QString& name : m_documents[i].names)
            QFile::remove(name);
        m_documents.removeAt(i);
    }

    // A file of the user's named like a temporary file of a document, or like a kept copy in the
    // program's folder.
    void LookAlike()
    {
        const Document* d = Any();
        if (!d)
            return;
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QString name;
        if (Pick(2) == 0) {
            name = d->names[0] + QStringLiteral(".tmp-");
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(letters[Pick(62)]);
        } else {
            name = m_kept + QStringLiteral("/%1 (kept 2024-05-01 10.22.33).kvo").arg(m_step);
        }
        if (QFileInfo::exists(name))
            return;
        const QByteArray bytes = Contents();
        if (testsupport::Overwrite(name, bytes))
            UserFile(name, bytes);
    }

    // A record planted beside a document, naming a document, a file of the user's or a kept copy,
    // or in the program's folder naming one outside it, with every identity and digest as they
    // stand. (One that names a file in the program's own folder as a copy there can no more be
    // told from the program's own than its author, who may write there, can be stopped.)
    void PlantRecord()
    {
        const Document* d = Any();
        if (!d)
            return;
        const bool inProgramsFolder = Pick(2) == 0;
        QStringList named = d->names;
        for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
            named << it.key();
        if (!inProgramsFolder)
            named << KeptCopies();
        named.removeIf([&](const QString& n) { return inProgramsFolder && n.startsWith(m_kept + QLatin1Char('/')); });
        if (!named.isEmpty())
            WriteKeptRecordForTesting(inProgramsFolder ? m_kept : m_docs, d->names[0], named[Pick(int(named.size()))],
                                      Pick(2) == 0);
    }

    // A clean-up some days later, which the user agrees to (or puts off).
    void CleanUp()
    {
        SetKeptCopyClockShift(int64_t(Pick(120)) * 86400);
        const QStringList old = OldKeptCopies(30);
        if (Pick(4) == 0)
            PutOffOldKeptCopies(old, 30);
        else
            RemoveOldKeptCopies(30, &old);
        SetKeptCopyClockShift(0);
    }

    // How a file stands: its inode, size and time of change; any write or removal changes it.
    static QByteArray Stamp(const QString& path)
    {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return QByteArray();
        return QByteArray::number(qulonglong(st.st_ino)) + ' ' + QByteArray::number(qlonglong(st.st_size)) + ' ' +
               QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
    }

    // A file of the user's made or changed; only so many are kept, the user removes the oldest.
    void UserFile(const QString& path, const QByteArray& bytes)
    {
        m_users[path] = bytes;
        m_stamps[path] = Stamp(path);
        m_order.removeOne(path);
        m_order << path;
        while (m_order.size() > 40) {
            const QString gone = m_order.takeFirst();
            QFile::remove(gone);
            m_users.remove(gone);
            m_stamps.remove(gone);
        }
    }

    void Verify()
    {
        // How the user's files stand, every few steps (a loss is found a few steps late), and
        // their bytes now and then and at the end.
        const bool last = m_step + 1 == m_steps;
        const bool whole = m_step % 100 == 0 || last;
        if (m_step % 8 == 0 || last)
            for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
                if (Stamp(it.key()) != m_stamps.value(it.key()) || (whole && FileBytes(it.key()) != it.value()))
                    Complain("the user's file changed or went: " + it.key().toStdString());
        for (const Document& d : m_documents) {
            struct stat first, other;
            if (::stat(QFile::encodeName(d.names[0]).constData(), &first) != 0)
                Complain("a document went: " + d.names[0].toStdString());
            for (const QString& name : d.names)
                if (::stat(QFile::encodeName(name).constData(), &other) != 0 || other.st_ino != first.st_ino)
                    Complain("a document's names are no longer one file: " + name.toStdString());
            if (whole && !d.damaged && FileBytes(d.names[0]) != d.whole)
                Complain("a document changed by itself: " + d.names[0].toStdString());
            if (d.damaged && !d.keptWhole.isEmpty() &&
                (!QFileInfo::exists(d.keptWhole) || (whole && FileBytes(d.keptWhole) != d.whole)))
                Complain("the copy of a damaged document's last whole contents went: " + d.keptWhole.toStdString());
        }
    }

    const QString m_root;
    std::mt19937 m_random;
    QString m_docs, m_kept;
    QList<Document> m_documents;
    // The user's other files, and how each stood when last checked whole.
    QMap<QString, QByteArray> m_users;
    QMap<QString, QByteArray> m_stamps;
    QStringList m_order;
    int m_step = 0;
    int m_steps = 0;
    int m_names = 0;
    std::string m_complaints;
};

TEST(KeptCopiesProperty, NoRandomRunOfSavesKillsAndUserStepsLosesAUsersFile)
{
    const QString dir = testsupport::freshDir(QStringLiteral("kept-property"));
    const auto walk = [&] { return Walk(dir, 57).Run(10000); };
    testsupport::PrivateMountRun run =
        testsupport::RunOnPrivateMount(QFile::encodeName(dir), walk, testsupport::MountKind::Tmpfs, "size=256m,mode=0755");
    // Without a tmpfs of its own, on the file system the folder is on.
    if (!run.mounted)
        run = testsupport::RunOnPrivateMount(QFile::encodeName(dir), walk, testsupport::MountKind::None);
    ASSERT_TRUE(run.mounted) << run.message;
    EXPECT_EQ(run.message, "");
}

} // namespace
