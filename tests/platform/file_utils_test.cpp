#include <gtest/gtest.h>

#include "platform/file_utils.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Touch(const QString& path, const QByteArray& data = QByteArray())
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

TEST(Wildcard, WindowsRules)
{
    struct Case { const char* name; const char* pattern; bool match; };
    const Case cases[] = {
        {"Avery.def", "*.def", true},
        {"AVERY.DEF", "*.def", true},
        {"avery.def.bak", "*.def", false},
        {"avery.defx", "*.def", false},
        {"user.def", "user.def", true},
        {"README", "*.*", true},          // "*.*" also takes names without a dot
        {".hidden", "*.*", true},
        {"a.b.c", "*.*", true},
        {"README", "*.", true},           // a trailing dot asks for no extension
        {"read.me", "*.", false},
        {"abc", "abc.*", true},
        {"abc.txt", "abc.*", true},
        {"abcd", "abc.*", false},
        {"x.ext", "*.EXT", true},
        {"English.lng", "*.lng", true},
        {"a1.bmp", "a?.bmp", true},
        {"a.bmp", "a?.bmp", false},
        {"a12.bmp", "a?.bmp", false},
        {"KVO2K_3.clp", "KVO2K_*.clp", true},
        {"~KVO12.tmp", "~KVO*", true},
        {"anything", "*", true},
        {"", "*", false},
        {"name", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*c", false}, // no runaway backtracking
        {"Größe.def", "GRÖSSE.def", false},
        {"größe.def", "GRÖßE.DEF", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match)
            << c.name << " ~ " << c.pattern;
}

TEST(FileLookup, CaseInsensitivePathsAndSortedListings)
{
    const QString root = testsupport::freshDir(QStringLiteral("lookup"));
    QDir(root).mkpath(QStringLiteral("Paper"));
    QDir(root).mkpath(QStringLiteral("paper/mask"));
    Touch(root + QStringLiteral("/Paper/b.def"));
    Touch(root + QStringLiteral("/Paper/A.DEF"));
    Touch(root + QStringLiteral("/Paper/c.def"));
    Touch(root + QStringLiteral("/Paper/user.def"));
    Touch(root + QStringLiteral("/Paper/Avery.EXT"));
    Touch(root + QStringLiteral("/Paper/English.lng"));
    Touch(root + QStringLiteral("/paper/mask/Mask1.BMP"));
    QDir(root).mkpath(QStringLiteral("Paper/folder.def")); // folders never count as files

    // An exact name wins over one that differs only in case.
    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("/PAPER/a.def")), root + QStringLiteral("/Paper/A.DEF"));
    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("/paper/MASK/mask1.bmp")), root + QStringLiteral("/paper/mask/Mask1.BMP"));
    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("\\paper\\mask\\MASK1.bmp")), root + QStringLiteral("/paper/mask/Mask1.BMP"));
    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("/paper/none.bmp")), root + QStringLiteral("/paper/none.bmp"));
    EXPECT_TRUE(FileExistsNoCase(root + QStringLiteral("/PAPER/USER.DEF")));
    EXPECT_FALSE(FileExistsNoCase(root + QStringLiteral("/PAPER")));
    EXPECT_FALSE(FileExistsNoCase(root + QStringLiteral("/Paper/none.def")));

    const QString paper = root + QStringLiteral("/Paper/");
    EXPECT_EQ(FindFiles(root + QStringLiteral("/PAPER"), QStringLiteral("*.def")),
              (QStringList{paper + "A.DEF", paper + "b.def", paper + "c.def", paper + "user.def"}));
    // "paper" exists as itself too, so it is taken as it is; "PAPER" matches both and the sorted first wins.
    EXPECT_TRUE(FindFiles(root + QStringLiteral("/paper/"), QStringLiteral("*.ext")).isEmpty());
    EXPECT_EQ(FindFiles(root + QStringLiteral("/PAPER/"), QStringLiteral("*.ext")), QStringList{paper + "Avery.EXT"});
    EXPECT_EQ(FindFiles(root + QStringLiteral("/Paper"), QStringLiteral("*.*")).size(), 6);
    EXPECT_TRUE(FindFiles(root + QStringLiteral("/missing"), QStringLiteral("*.*")).isEmpty());
}

TEST(FileLookup, ProgramDirFollowsTheOverride)
{
    const QByteArray old = qgetenv("KORVANE_PROGRAM_DIR");
    qputenv("KORVANE_PROGRAM_DIR", "/opt/korvane/");
    EXPECT_EQ(ProgramDir(), QStringLiteral("/opt/korvane"));
    qunsetenv("KORVANE_PROGRAM_DIR");
    EXPECT_EQ(ProgramDir(), QCoreApplication::applicationDirPath());
    if (!old.isEmpty()) qputenv("KORVANE_PROGRAM_DIR", old);
}

TEST(TempFolder, PrivateAndMadeOnFirstUse)
{
    const QString base = qEnvironmentVariable("TMPDIR"); // the test's own, fresh
    const QString expected = base + QStringLiteral("/korvane-%1/").arg(::getuid());
    EXPECT_EQ(TempDir(), expected);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Loosened permissions are tightened again.
    ::chmod(QFile::encodeName(expected).constData(), 0777);
    EXPECT_EQ(TempDir(), expected);
    ::stat(QFile::encodeName(expected).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted under the name, or a file there, is never used, nor is the shared base:
    // the next private place of the user's, the same at every call so a second instance finds
    // the first.
    const QString other = testsupport::freshDir(QStringLiteral("tmpbase2"));
    const QString runtime = testsupport::freshDir(QStringLiteral("runtime"));
    const QString cache = testsupport::freshDir(QStringLiteral("cache"));
    qputenv("TMPDIR", QFile::encodeName(other));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString target = testsupport::freshDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(target, other + QStringLiteral("/korvane-%1").arg(::getuid())));
    EXPECT_EQ(TempDir(), runtime + QStringLiteral("/korvane/"));
    EXPECT_EQ(TempDir(), runtime + QStringLiteral("/korvane/"));
    ::stat(QFile::encodeName(runtime + QStringLiteral("/korvane")).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // No runtime folder, or one taken too: the cache folder.
    Touch(runtime + QStringLiteral("/taken"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime + QStringLiteral("/taken")));
    const QString cached = cache + QStringLiteral("/korvane-tmp-%1/").arg(::getuid());
    EXPECT_EQ(TempDir(), cached);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TempDir(), cached);

    // Nowhere private: nothing, rather than a folder others can write to.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(runtime + QStringLiteral("/taken")));
    qputenv("HOME", QFile::encodeName(runtime + QStringLiteral("/taken")));
    EXPECT_EQ(TempDir(), QString());
}

// The user's cache folder is made only when the temporary folder goes there: a home stays as it
// was while TMPDIR or the runtime folder serves.
TEST(TempFolder, TheHomeIsLeftAloneWhileAnEarlierPlaceServes)
{
    // The test's own home and temporary folder, both fresh.
    const QString home = qEnvironmentVariable("HOME");
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(TempDir().isEmpty());
    const QString runtime = testsupport::freshDir(QStringLiteral("runtime-serves"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    Touch(runtime + QStringLiteral("/taken"));
    qputenv("TMPDIR", QFile::encodeName(runtime + QStringLiteral("/taken")));
    EXPECT_EQ(TempDir(), runtime + QStringLiteral("/korvane/"));
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // Neither serves: the cache folder is made, and the folder inside it.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TempDir(), home + QStringLiteral("/.cache/korvane-tmp-%1/").arg(::getuid()));
}

// Each display is a session of its own; names that would not make a plain folder name give none.
TEST(TempFolder, DisplayFolderNames)
{
    const struct {
        const char* platform;
        const char* x11;
        const char* wayland;
        const char* folder;
    } cases[] = {
        {"xcb", ":14", "", "display-14"},
        {"xcb", ":14.0", "", "display-14"},
        {"xcb", ":14.1", "wayland-1", "display-14"},
        {"xcb", "localhost:10.0", "", "display-localhost-10"},
        {"xcb", "/tmp/.X11-unix/X3:3", "", "display-_tmp_.X11-unix_X3-3"},
        {"xcb", "", "", ""},
        {"xcb", "nocolon", "", ""},
        {"xcb", "host:", "", ""},
        {"xcb", "..:..", "", ""},
        {"xcb", ":1/../x", "", "display-1_"},
        {"wayland", ":14", "wayland-1", "wayland-1"},
        {"wayland", "", "", "wayland-0"},
        {"wayland-egl", "", "/run/user/0/wayland-2", "wayland-2"},
        {"wayland", "", "..", ""},
        {"offscreen", ":14", "wayland-1", ""},
        {"", ":14", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.x11 + " " + c.wayland);
        EXPECT_EQ(SessionFolderName(QString::fromLatin1(c.platform), QString::fromLatin1(c.x11),
                                    QString::fromLatin1(c.wayland))
                      .toStdString(),
                  c.folder);
    }
}

TEST(ReadOnly, FollowsTheWriteBits)
{
    const QString dir = testsupport::freshDir(QStringLiteral("ro"));
    const QString path = dir + QStringLiteral("/Doc.kvo");
    Touch(path);
    EXPECT_FALSE(IsReadOnly(path));
    ::chmod(QFile::encodeName(path).constData(), 0444);
    EXPECT_TRUE(IsReadOnly(path));
    EXPECT_TRUE(IsReadOnly(dir + QStringLiteral("/DOC.KVO")));
    EXPECT_FALSE(IsReadOnly(dir + QStringLiteral("/missing")));
}

} // namespace
