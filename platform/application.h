#pragma once
// The application object: the program's title and main window, the boxes shown with them, and
// the display of what the program's handlers throw.
#include <QString>
#include <exception>
#include <stdexcept>

class QWidget;

class TApplication {
public:
    QString Title = QStringLiteral("Korvane");
    QWidget* MainForm = nullptr;

    // Box with the application's title when caption is empty.
    int MessageBox(const QString& text, const QString& caption, unsigned flags);
    // Shows the exception's message (a full stop added) with an error icon; a message the
    // libraries raise in English shows in the interface language (translated_text.h).
    void ShowException(const std::exception& e);
    // The same for an error met while reading file: the file is named on the first line.
    void ShowFileException(const QString& file, const std::exception& e);
    // Runs f and shows whatever it throws; for event handlers.
    template <class F> void Guard(F&& f)
    {
        try { f(); }
        catch (const std::exception& e) { ShowException(e); }
        catch (...) { ShowException(std::runtime_error("Unknown error")); }
    }
    QString ExeName() const;
    void ProcessMessages();
};

extern TApplication* Application;
