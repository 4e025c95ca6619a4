#pragma once
// Message boxes. Every box goes through one seam that tests can answer (message_box_testing.h).

#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

// Windows MessageBox flags and results.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// MessageDlg: types, button set (flags) and modal results.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
constexpr unsigned mbYes = 0x001;
constexpr unsigned mbNo = 0x002;
constexpr unsigned mbOK = 0x004;
constexpr unsigned mbCancel = 0x008;
constexpr unsigned mbAbort = 0x010;
constexpr unsigned mbRetry = 0x020;
constexpr unsigned mbIgnore = 0x040;
constexpr unsigned mbAll = 0x080;
constexpr unsigned mbNoToAll = 0x100;
constexpr unsigned mbYesToAll = 0x200;
constexpr unsigned mbHelp = 0x400;
constexpr unsigned mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr unsigned mbOKCancel = mbOK | mbCancel;

constexpr int mrNone = 0;
constexpr int mrOk = IDOK;
constexpr int mrCancel = IDCANCEL;
constexpr int mrAbort = IDABORT;
constexpr int mrRetry = IDRETRY;
constexpr int mrIgnore = IDIGNORE;
constexpr int mrYes = IDYES;
constexpr int mrNo = IDNO;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);
// A text the libraries raise in English shows in the interface language (translated_text.h).
int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons);
// Where MessageDlg finds its captions in the interface language (English without one).
using TMessageCaptionLoader = QString (*)(TMsgDlgType type);
void SetMessageCaptionLoader(TMessageCaptionLoader loader);
void ShowMessage(const QString& text);
// The box the application object shows an error in, with an error icon and an OK button.
void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text);

// Errors of our own libraries, shown by the application object.
class EKorvaneError : public std::runtime_error {
public:
    explicit EKorvaneError(const QString& message);
    explicit EKorvaneError(const char* message) : std::runtime_error(message) {}
    QString Message() const;
};

// The width a window needs to show title whole in its title bar, which window managers set in
// bold, with the bar's icon and buttons beside it.
int WindowTitleWidth(const QWidget* window, const QString& title);

// text with file named on the line before it (unless its first line names it already).
QString FileMessageText(const QString& file, const QString& text);
