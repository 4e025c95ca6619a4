/*
 * Sends an address to the handler a test has set, else to the desktop, and starts programs
 * detached; SetShellOpenHandler replaces the one static handler that ShellOpen reads.
 */
#include "platform/shell_execute_testing.h"

#include <QDesktopServices>
#include <QProcess>

namespace {

ShellOpenHandler& OpenHandler()
{
    static ShellOpenHandler handler;
    return handler;
}

} // namespace

bool ShellOpen(const QUrl& url)
{
    // A handler that tests false leaves the address to the desktop.
    if (OpenHandler())
        return OpenHandler()(url);
    return QDesktopServices::openUrl(url);
}

bool ShellStart(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void SetShellOpenHandler(ShellOpenHandler handler)
{
    OpenHandler() = std::move(handler);
}
