// Desktop launchers as Send To runs them: the command lines made for the files dropped, and
// launcher files that are damaged or no application launchers at all.
#include "shellcontrols/desktop_launcher.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace {

// Builds a small application launcher around an Exec value. Name=Tool and Icon=tool are what %c
// and %i expand to in the cases. The text in more is appended after the Exec line, for extra keys.
QByteArray Entry(const QByteArray& exec, const QByteArray& more = QByteArray())
{
    return "[Desktop Entry]\nType=Application\nName=Tool\nIcon=tool\nExec=" + exec + "\n" + more;
}

} // namespace

TEST(DesktopLauncherTest, CommandsForTheFilesDropped)
{
    // The first path holds a space, so the cases exercise argument splitting and %20 encoding in
    // URLs.
    const QList<QByteArray> files{"/data/a file.txt", "/data/b.txt"};
    // %F and %U put every file into one command, while %f and %u produce one command per file. An
    // Exec with no file code produces a single command that takes none of the files.
    const struct {
        const char* name;
        QByteArray exec;
        QList<QStringList> commands;
    } cases[] = {
        {"every file", "tool --open %F", {{"tool", "--open", "/data/a file.txt", "/data/b.txt"}}},
        {"one a command", "tool %f", {{"tool", "/data/a file.txt"}, {"tool", "/data/b.txt"}}},
        {"every file as a URL", "tool %U", {{"tool", "file:///data/a%20file.txt", "file:///data/b.txt"}}},
        {"one URL inside an argument",
         "tool --url=%u",
         {{"tool", "--url=file:///data/a%20file.txt"}, {"tool", "--url=file:///data/b.txt"}}},
        {"quoted program and arguments",
         "\"/opt/my tool/run\" \"a \\\"b\\\" \\\\ \\$c\" %F",
         {{"/opt/my tool/run", "a \"b\" \\ $c", "/data/a file.txt", "/data/b.txt"}}},
        {"the string's escapes", "tool\\sname %F", {{"tool", "name", "/data/a file.txt", "/data/b.txt"}}},
        {"icon, name, launcher and percent",
         "tool %i --title=%c %k 100%% %F",
         {{"tool", "--icon", "tool", "--title=Tool", "/apps/tool.desktop", "100%", "/data/a file.txt",
           "/data/b.txt"}}},
        {"deprecated codes dropped", "tool %d %N %m %F", {{"tool", "/data/a file.txt", "/data/b.txt"}}},
        {"no files taken", "tool --start", {{"tool", "--start"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is parsed first, then expanded, so a failure shows whether parsing or
        // expansion refused it. SCOPED_TRACE names the failing case.
        const std::optional<TDesktopLauncher> launcher = ParseDesktopLauncher(Entry(c.exec));
        ASSERT_TRUE(launcher);
        EXPECT_EQ(launcher->Name, QStringLiteral("Tool"));
        const std::optional<QList<QStringList>> commands =
            LauncherCommands(*launcher, files, QStringLiteral("/apps/tool.desktop"));
        ASSERT_TRUE(commands);
        EXPECT_EQ(*commands, c.commands);
    }
    // Comments, blank lines, other groups (actions) after the launcher's own, localised names.
    const std::optional<TDesktopLauncher> launcher =
        ParseDesktopLauncher("# made by hand\n\n[Desktop Entry]\nName[de]=Werkzeug\nName = Tool\n "
                             "Type=Application \nExec=tool %F\n"
                             "Exec=other\n[Desktop Action Second]\nExec=second\n");
    ASSERT_TRUE(launcher);
    // "Name = Tool" counts despite the blanks around the equals sign, and the localised Name[de]
    // is not taken as the name.
    EXPECT_EQ(launcher->Name, QStringLiteral("Tool"));
    // Only the first Exec of the launcher's own group is kept, not the later "other" nor the
    // action group's. It is stored split into words with its field codes still unexpanded.
    EXPECT_EQ(launcher->Exec, (QStringList{"tool", "%F"}));
}

TEST(DesktopLauncherTest, DamagedOrOtherEntriesAreNoLaunchers)
{
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty", QByteArray()},
        {"no group", "Type=Application\nExec=tool\n"},
        {"another group first",
         "[Desktop Action New]\nExec=tool\n[Desktop Entry]\nType=Application\nExec=tool\n"},
        {"a link, not an application", "[Desktop Entry]\nType=Link\nURL=file:///\n"},
        {"no type", "[Desktop Entry]\nExec=tool\n"},
        {"no command", "[Desktop Entry]\nType=Application\nName=Tool\n"},
        {"an empty command", Entry("")},
        {"a command of blanks", Entry("   ")},
        {"a quote left open", Entry("\"tool %F")},
        {"an empty program", Entry("\"\" %F")},
        {"a field code as the program", Entry("%f")},
        {"hidden", Entry("tool", "Hidden=true\n")},
        {"a group header not closed", "[Desktop Entry\nType=Application\nExec=tool\n"},
        {"a line without a key", Entry("tool", "just words\n")},
        {"a NUL inside", Entry(QByteArray("tool\0more", 9))},
        {"too long", Entry("tool", QByteArray(kDesktopLauncherMaxSize, '#'))},
        {"binary junk", QByteArray("\xff\xfe\x00\x01[Desktop Entry]", 19)},
    };
    // Every case must make ParseDesktopLauncher return nothing. Covered are structure (group
    // order, type, header), the command (empty, blank, unbalanced quote, a field code as program),
    // content (Hidden, keyless line, NUL, binary bytes), and size: kDesktopLauncherMaxSize bytes
    // of padding plus the header exceed the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseDesktopLauncher(c.text));
    }
    // A launcher made by hand with no program at all gives no command.
    EXPECT_FALSE(LauncherCommands(TDesktopLauncher{}, {"/a"}));
}
