/*
 * Every kind of box (MessageBox, MessageDlg, ShowMessage, error box) becomes a MessageBoxCall
 * passed to dispatch. Dispatch gives it to the handler from SetMessageBoxHandler when one is set,
 * and otherwise to showReal, which shows a modal QMessageBox and maps the clicked button back to
 * an ID or modal result. The handler is kept under a mutex. MessageDlg's captions come from a
 * loader held in an atomic pointer, with English names when it gives none.
 */
#include "platform/message_box_testing.h"
#include "platform/application.h"
#include "platform/translated_text.h"

#include <QDir>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
std::atomic<TMessageCaptionLoader> g_captionLoader{nullptr};

MessageBoxHandler currentHandler()
{
    // Returned by copy, so the lock is released before the handler runs, and a handler may call
    // SetMessageBoxHandler itself.
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return g_handler;
}

QMessageBox::Icon iconOf(unsigned flags)
{
    // Only the MB_ICONMASK bits decide; an icon value with no case here, such as 0x50, shows no
    // icon.
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Button set of a MessageDlg and the nearest MessageBox form of it.
unsigned boxFlagsOf(TMsgDlgType type, unsigned buttons)
{
    unsigned f = MB_OK;
    // Bits that no MB_ form has are dropped before matching: mbYes|mbNo|mbHelp gives MB_YESNO,
    // while an unmatched set such as mbYes|mbOK stays MB_OK.
    const unsigned b = buttons & (mbYes | mbNo | mbOK | mbCancel | mbAbort | mbRetry | mbIgnore);
    if (b == (mbYes | mbNo | mbCancel)) f = MB_YESNOCANCEL;
    else if (b == (mbYes | mbNo)) f = MB_YESNO;
    else if (b == (mbOK | mbCancel)) f = MB_OKCANCEL;
    else if (b == (mbAbort | mbRetry | mbIgnore)) f = MB_ABORTRETRYIGNORE;
    else if (b == (mbRetry | mbCancel)) f = MB_RETRYCANCEL;
    switch (type) {
    case mtWarning: f |= MB_ICONWARNING; break;
    case mtError: f |= MB_ICONERROR; break;
    case mtInformation: f |= MB_ICONINFORMATION; break;
    case mtConfirmation: f |= MB_ICONQUESTION; break;
    case mtCustom: break;
    }
    return f;
}

int showReal(const MessageBoxCall& call)
{
    // Without a widget application no box can be shown, so the call answers IDCANCEL at once.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return IDCANCEL;
    // On the heap: should the owner go while the box is up (the session ends), the box goes
    // with it instead of being freed a second time here.
    QPointer<QMessageBox> box =
        new QMessageBox(iconOf(call.flags), call.caption, call.text, QMessageBox::NoButton, call.owner);
    // A box without an owner (start-up messages) must not open under the splash window,
    // which stays on top.
    if (!call.owner)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // bit selects the entry for a Dialog (0 for MB_ forms), sb is the button shown, and result is
    // the value returned when it is clicked.
    struct B { unsigned bit; QMessageBox::StandardButton sb; int result; };
    std::vector<B> buttons;
    if (call.kind == MessageBoxCall::Dialog) {
        static const B all[] = {{mbYes, QMessageBox::Yes, mrYes}, {mbNo, QMessageBox::No, mrNo},
                                {mbOK, QMessageBox::Ok, mrOk}, {mbCancel, QMessageBox::Cancel, mrCancel},
                                {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
                                {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
                                {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
                                {mbYesToAll, QMessageBox::YesToAll, mrYesToAll}, {mbHelp, QMessageBox::Help, mrNone}};
        // boxFlagsOf sets no default-button bits, so a Dialog's default is its first button in
        // this table's order.
        for (const B& b : all)
            if (call.buttons & b.bit) buttons.push_back(b);
    } else {
        switch (call.flags & MB_TYPEMASK) {
        case MB_OKCANCEL: buttons = {{0, QMessageBox::Ok, IDOK}, {0, QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{0, QMessageBox::Abort, IDABORT}, {0, QMessageBox::Retry, IDRETRY}, {0, QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{0, QMessageBox::Yes, IDYES}, {0, QMessageBox::No, IDNO}, {0, QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO: buttons = {{0, QMessageBox::Yes, IDYES}, {0, QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: buttons = {{0, QMessageBox::Retry, IDRETRY}, {0, QMessageBox::Cancel, IDCANCEL}}; break;
        default: buttons = {{0, QMessageBox::Ok, IDOK}}; break;
        }
    }
    // A Dialog call with none of the table's bits still gets OK, answering IDOK.
    if (buttons.empty()) buttons.push_back({0, QMessageBox::Ok, IDOK});
    // The box is at least as wide as its title.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        // A fixed spacer in a new bottom row spanning every column keeps the grid at least that
        // wide.
        const int need = WindowTitleWidth(box, call.caption);
        grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    for (const B& b : buttons) box->addButton(b.sb);
    // MB_DEFBUTTON2 (0x100) shifts to index 1, the second button; an index past the last, such as
    // MB_DEFBUTTON3 with MB_YESNO, leaves Qt's own default.
    const size_t def = (call.flags & MB_DEFMASK) >> 8;
    if (def < buttons.size()) box->setDefaultButton(buttons[def].sb);
    box->exec();
    // Null when the owner's deletion took the box with it during exec.
    if (!box)
        return IDCANCEL;
    const auto clicked = box->standardButton(box->clickedButton());
    delete box.data();
    for (const B& b : buttons)
        if (b.sb == clicked) return b.result;
    // Closed by the window's close box or Escape.
    for (const B& b : buttons)
        if (b.result == IDCANCEL) return IDCANCEL;
    // With no Cancel button, a one-button box answers that button's result (IDOK for OK alone);
    // any other box answers IDCANCEL.
    return buttons.size() == 1 ? buttons.front().result : IDCANCEL;
}

int dispatch(const MessageBoxCall& call)
{
    if (MessageBoxHandler h = currentHandler()) return h(call);
    return showReal(call);
}

} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}

int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags)
{
    MessageBoxCall call;
    call.text = text;
    call.caption = caption;
    call.flags = flags;
    call.owner = owner;
    return dispatch(call);
}

int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons)
{
    static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
    MessageBoxCall call;
    call.kind = MessageBoxCall::Dialog;
    call.text = TranslatedText(text);
    // mtCustom takes the application title; other types ask the loader, and no loader or an empty
    // answer falls back to the English caption.
    if (type == mtCustom)
        call.caption = Application->Title;
    else if (const TMessageCaptionLoader loader = g_captionLoader.load())
        call.caption = loader(type);
    if (type != mtCustom && call.caption.isEmpty())
        call.caption = QString::fromLatin1(captions[type]);
    // Handlers see the nearest MB_ form here, but showReal builds a Dialog's buttons from
    // call.buttons.
    call.flags = boxFlagsOf(type, buttons);
    call.buttons = buttons;
    call.dlgType = type;
    // When there is no main form the box has no owner and opens on top.
    call.owner = Application->MainForm;
    return dispatch(call);
}

void SetMessageCaptionLoader(TMessageCaptionLoader loader)
{
    g_captionLoader = loader;
}

void ShowMessage(const QString& text)
{
    MessageDlg(text, mtCustom, mbOK);
}

void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text)
{
    MessageBoxCall call;
    call.kind = MessageBoxCall::Exception;
    call.text = text;
    call.caption = caption;
    call.flags = MB_OK | MB_ICONERROR;
    call.owner = owner;
    dispatch(call);
}

EKorvaneError::EKorvaneError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString EKorvaneError::Message() const
{
    return QString::fromStdString(what());
}

QString FileMessageText(const QString& file, const QString& text)
{
    const QString name = QDir::toNativeSeparators(file);
    // file "/tmp/a.bmp" with "Bad header" gives "/tmp/a.bmp\nBad header"; an empty name, or a
    // first line already naming the file, leaves text as it is.
    if (name.isEmpty() || text.section(QLatin1Char('\n'), 0, 0).contains(name))
        return text;
    return name + QLatin1Char('\n') + text;
}

int WindowTitleWidth(const QWidget* window, const QString& title)
{
    QFont titleFont = window->font();
    titleFont.setBold(true);
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // A 200-pixel bold title under a 20-pixel title bar needs 200 + 5 * 20 = 300 pixels.
    return QFontMetrics(titleFont).horizontalAdvance(title) + 5 * titleBar;
}
