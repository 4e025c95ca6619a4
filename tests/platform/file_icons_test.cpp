// Types of files told by their names: the same answers as the system's database gives name by
// name, whatever order the names are asked in, the names that more than their last extension
// decides among them.
#include "platform/file_icons.h"
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <algorithm>

namespace {

const QStringList& Names()
{
    static const QStringList names = {
        QStringLiteral("a.txt"),          QStringLiteral("CMakeLists.txt"),
        QStringLiteral("archive.tar.gz"), QStringLiteral("plain.gz"),
        QStringLiteral("Makefile"),       QStringLiteral("README"),
        QStringLiteral("README.md"),      QStringLiteral("notes.md"),
        QStringLiteral("song.mp3"),       QStringLiteral("SONG.MP3"),
        QStringLiteral("01. Title.mp3"),  QStringLiteral("main.c"),
        QStringLiteral("main.C"),         QStringLiteral("noextension"),
        QStringLiteral("ends.with.dot."), QStringLiteral(".bashrc"),
        QStringLiteral("backup~"),        QStringLiteral("manual.3"),
        QStringLiteral("page.1.html"),    QStringLiteral("picture.JPG"),
        QStringLiteral("core"),           QStringLiteral("x.tar.bz2"),
        QStringLiteral("y.bz2"),          QStringLiteral("/some/folder/Doc.pdf"),
    };
    return names;
}

TEST(FileTypesByName, AnswerAsTheDatabaseDoesNameByName)
{
    const QMimeDatabase db;
    for (int round = 0; round < 3; ++round) {
        QStringList names = Names();
        std::shuffle(names.begin(), names.end(), *QRandomGenerator::global());
        if (round == 0)
            std::sort(names.begin(), names.end(),
                      [](const QString& a, const QString& b) { return a.size() < b.size(); });
        for (const QString& name : names) {
            const QMimeType own =
                db.mimeTypeForFile(QFileInfo(name).fileName(), QMimeDatabase::MatchExtension);
            EXPECT_EQ(FileTypeByName(name).name(), own.name()) << name.toStdString();
            // A picture format the program reads has the program's name for its type.
            if (TPicture::FindFormat(QFileInfo(name).suffix()))
                continue;
            EXPECT_EQ(TFileIconProvider::Instance()->type(QFileInfo(name)),
                      own.comment().isEmpty() ? own.name() : own.comment())
                << name.toStdString();
        }
    }
}

// The type names follow the interface language: a name asked again after a change of language
// is in the new one.
TEST(FileTypesByName, TypeNamesFollowTheLanguage)
{
    const QLocale before;
    const QMimeDatabase db;
    for (const char* language : {"de_DE", "fr_FR", "C"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        const QMimeType plain = db.mimeTypeForName(QStringLiteral("text/plain"));
        EXPECT_EQ(TFileIconProvider::Instance()->type(QFileInfo(QStringLiteral("notes.txt"))),
                  plain.comment())
            << language;
    }
    QLocale::setDefault(before);
}

} // namespace
