#pragma once
// Context help: the forms' help handlers, text popups and the user's manual.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>

class QFontMetrics;
class QWidget;

constexpr uint16_t HELP_CONTEXTPOPUP = 8;
constexpr uint16_t HELP_SETPOPUP_POS = 13;

// Body of the forms' help handlers: popup position and context popups; callHelp is cleared.
bool HandleHelpCommand(uint16_t command, int data, bool& callHelp);
// Shows string contextId as a text popup at screen point (x, y). Always true.
bool ShowHelpPopup(int contextId, int x, int y);
// The popup's lines: broken at spaces to fit width pixels; a word is cut only when it alone
// is wider.
QStringList WrapHelpText(const QString& text, const QFontMetrics& metrics, int width);
// Where the next context popup opens.
QPoint HelpPopupPosition();
// The help context of a control (0 = none); F1 on a form set up by InstallContextHelp shows it.
void SetHelpContext(QWidget* w, int context);
int HelpContext(const QWidget* w);
// Makes F1 and what's-this clicks on form's controls run HandleHelpCommand with the
// control's help context, the popup placed below the control (or at the click).
void InstallContextHelp(QWidget* form);

// Full path of the user's manual, "" when it does not exist.
QString GetHelpFileName();
