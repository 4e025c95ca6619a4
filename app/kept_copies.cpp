#include "app/kept_copies.h"

#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/safe_write.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace {

// A notice arrives while a file is read, deep in some other work: the box waits for the loop,
// and goes with the window.
void ShowLater(QObject* window, const QString& text)
{
    QMetaObject::invokeMethod(
        window, [text] { MessageDlg(text, mtInformation, mbOK); }, Qt::QueuedConnection);
}

} // namespace

void StartKeptCopyNotices(QObject* window)
{
    QPointer<QObject> alive(window);
    SetPutBackNotice([alive](const QString& path, const QString& keptAs) {
        if (!alive)
            return;
        ShowLater(alive, LoadLangStr(PutBackNoticeString)
                             .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs)));
    });
    // Files put back later are kept for the next window.
    QObject::connect(window, &QObject::destroyed, [] { SetPutBackNotice(nullptr); });
    QStringList removed = RemoveOldKeptCopies(KeptCopyDays);
    if (removed.isEmpty())
        return;
    for (QString& name : removed)
        name = QDir::toNativeSeparators(name);
    ShowLater(window, LoadLangStr(KeptCopiesRemovedString)
                          .arg(QString::number(KeptCopyDays), removed.join(QLatin1Char('\n'))));
}
