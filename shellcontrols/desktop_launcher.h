#pragma once
// Desktop launchers (freedesktop.org desktop entries, ".desktop" files) as far as a Send To
// entry runs one: the application's name and its command line, with the field codes that take
// the files dropped on it. A launcher file is outside data: anything that is not a whole
// application launcher reads as none.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct TDesktopLauncher {
    QString Name;
    QString Icon;
    // The command line split into its arguments, field codes still in them.
    QStringList Exec;
};

// The largest launcher file read; a longer one is no launcher.
constexpr qsizetype kDesktopLauncherMaxSize = 64 * 1024;

// The launcher a desktop entry's text describes: its "Desktop Entry" group of Type Application,
// not hidden, with a command that splits whole. None for anything else.
std::optional<TDesktopLauncher> ParseDesktopLauncher(const QByteArray& text);

// The command lines that hand files (absolute paths) to the launcher's program, the program
// first in each: %F and %U take every file (as paths and as file URLs), %f and %u one each, a
// command of one of those run once per file; %i, %c and %k give the icon, the name and the
// launcher's own file; %% is a percent sign; the deprecated codes are dropped. A command that
// takes no files runs once without them. None when the command has no program.
std::optional<QList<QStringList>> LauncherCommands(const TDesktopLauncher& launcher,
                                                   const QList<QByteArray>& files,
                                                   const QString& launcherFile = QString());
