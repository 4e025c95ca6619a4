/*
 * Holds the one application object, reached through Application, and shows its boxes and errors
 * over MainForm under its Title; ShowFileException and ShowException both end in the error box.
 */
#include "platform/application.h"

#include "platform/message_box.h"
#include "platform/translated_text.h"

#include <QCoreApplication>

namespace {

TApplication g_application;

} // namespace

TApplication* Application = &g_application;

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    return ::MessageBox(MainForm, text, caption.isEmpty() ? Title : caption, flags);
}

void TApplication::ShowFileException(const QString& file, const std::exception& e)
{
    // The file's message is rebuilt as a new runtime_error so it takes the same path as any other
    // exception: translation, full stop, error box.
    ShowException(std::runtime_error(FileMessageText(file, QString::fromUtf8(e.what())).toStdString()));
}

void TApplication::ShowException(const std::exception& e)
{
    QString msg = TranslatedText(QString::fromUtf8(e.what()).trimmed());
    // A message already ending in ".", "!" or "?" is left as it is; an empty one gets no full
    // stop.
    if (!msg.isEmpty() && !msg.endsWith(QLatin1Char('.')) && !msg.endsWith(QLatin1Char('!')) &&
        !msg.endsWith(QLatin1Char('?')))
        msg += QLatin1Char('.');
    ShowErrorBox(MainForm, Title, msg);
}

QString TApplication::ExeName() const
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}
