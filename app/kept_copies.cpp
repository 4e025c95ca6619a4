#include "app/kept_copies.h"

#include "document/std.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/safe_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace {

// A notice arrives while a file is read, deep in some other work: the box waits for the loop.
void ShowLater(const QString& text)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [text] { MessageDlg(text, mtInformation, mbOK); }, Qt::QueuedConnection);
}

} // namespace

void StartKeptCopyNotices()
{
    SetPutBackNotice([](const QString& path, const QString& keptAs) {
        ShowLater(LoadLangStr(PutBackNoticeString)
                      .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs)));
    });
    QStringList removed = RemoveOldKeptCopies(KeptCopyDays);
    if (removed.isEmpty())
        return;
    for (QString& name : removed)
        name = QDir::toNativeSeparators(name);
    ShowLater(LoadLangStr(KeptCopiesRemovedString).arg(QString::number(KeptCopyDays), removed.join(QLatin1Char('\n'))));
}
