/*
 * Turns the Help menu's texts into addresses and hands them to the desktop, and finds the
 * registered updater. OpenOutside falls back to a warning box when the shell opens nothing.
 * RegisteredUpdater reads the updater's path under AppPathsKey in the machine-wide registry root,
 * and UpdaterArguments builds the two arguments it is started with.
 */
#include "app/web_links.h"

#include "interface/interface_language.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/shell_execute.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const char UpdaterKey[] = "Updater.exe";

} // namespace

QString AppPathsKey()
{
    return QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
}

QString WebAddress(const QString& text)
{
    return text.startsWith(QStringLiteral("http")) ? text : QStringLiteral("http://") + text;
}

QString ImageSiteAddress(const QString& hostName)
{
    return QStringLiteral("http://") + hostName;
}

void OpenOutside(const QUrl& url)
{
    if (ShellOpen(url))
        return;
    // Local files are shown as a native path rather than as a file URL, so the box names what the
    // user would recognise.
    const QString name = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    MessageDlg(LoadLangStr(NoProgramToOpenString).arg(name), mtWarning, mbOK);
}

QString RegisteredUpdater()
{
    TRegIniFile reg(AppPathsKey(), RootKey::LocalMachine);
    const QString key = QString::fromLatin1(UpdaterKey);
    if (!reg.KeyExists(key))
        return QString();
    const QString path = reg.ReadString(key, QString(), QString());
    // A registered path that is empty, names a folder or no longer exists gives "", the same as no
    // registration.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QStringList UpdaterArguments(const QString& updateList, const QString& programPath)
{
    return {updateList, programPath};
}
