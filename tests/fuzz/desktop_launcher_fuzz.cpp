// Desktop launchers, which a user or any program may put in the Send To folder.
#include "fuzz_target.h"

#include "shellcontrols/desktop_launcher.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

KORVANE_FUZZ_TARGET(desktop_launcher)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<TDesktopLauncher> launcher = ParseDesktopLauncher(text);
    if (!launcher)
        return 0;
    // A launcher read has a program; every command it makes starts with it.
    if (launcher->Exec.isEmpty() || launcher->Exec.front().isEmpty())
        __builtin_trap();
    const std::optional<QList<QStringList>> commands = LauncherCommands(
        *launcher, {QByteArray("/data/a file"), QByteArray("/data/b")}, QStringLiteral("/x.desktop"));
    if (commands)
        for (const QStringList& c : *commands)
            if (c.isEmpty() || c.front() != launcher->Exec.front())
                __builtin_trap();
    return 0;
}
