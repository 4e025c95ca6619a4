#include "app/kept_copies.h"

#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"
#include "platform/kept_copies.h"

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
    const QStringList old = OldKeptCopies(KeptCopyDays);
    if (old.isEmpty())
        return;
    // A copy may be the only whole earlier version of a document that was moved: nothing goes
    // before the user says so.
    QMetaObject::invokeMethod(
        window,
        [old] {
            QStringList names;
            for (const QString& name : old)
                names << QDir::toNativeSeparators(name);
            const QString text =
                LoadLangStr(OldKeptCopiesQuestionString).arg(QString::number(KeptCopyDays), names.join(QLatin1Char('\n')));
            if (MessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes)
                RemoveOldKeptCopies(KeptCopyDays, &old);
            else
                PutOffOldKeptCopies(old, KeptCopyDays);
        },
        Qt::QueuedConnection);
}
