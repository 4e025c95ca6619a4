#include "interface/context_help.h"
#include "interface/context_help_testing.h"

#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/file_utils.h"
#include "platform/help_context.h"
#include "platform/registry.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWhatsThis>
#include <QWidget>
#include <algorithm>

namespace {

int g_popupX = 0;
int g_popupY = 0;
HelpPopupHandler g_popupHandler;
const char kHelpContextProperty[] = "korvaneHelpContext";

} // namespace

// Hosted common dialogs show their help context through the application's help call.
[[maybe_unused]] const bool g_helpContextInstalled = [] {
    SetHelpContextHandler([](int context, const QPoint& at) { ShowHelpPopup(context, at.x(), at.y()); });
    return true;
}();

bool HandleHelpCommand(uint16_t command, int data, bool& callHelp)
{
    callHelp = false;
    switch (command) {
    case HELP_CONTEXTPOPUP:
        return ShowHelpPopup(data, g_popupX, g_popupY);
    case HELP_SETPOPUP_POS: {
        const auto packed = static_cast<uint32_t>(data);
        g_popupX = static_cast<int>(packed & 0xFFFF);
        g_popupY = static_cast<int>(packed >> 16);
        return true;
    }
    default:
        return false;
    }
}

bool ShowHelpPopup(int contextId, int x, int y)
{
    QString text = LoadLangStr(contextId);
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    const QPoint pos(x, y);
    if (g_popupHandler) {
        g_popupHandler(text, pos);
        return true;
    }
    // A blank keeps the popup visible when the string is empty. The lines are broken here, at
    // spaces, to the width the popup gives plain text; as plain text the popup keeps them,
    // where its rich-text layout would cut words in half.
    QScreen* screen = QGuiApplication::primaryScreen();
    const int width = std::clamp(screen ? screen->virtualGeometry().width() / 3 : 300, 200, 300);
    const QStringList lines =
        WrapHelpText(text.isEmpty() ? QStringLiteral(" ") : text, QFontMetrics(QApplication::font("QWhatsThat")), width);
    QWhatsThis::showText(pos, lines.join(QLatin1Char('\n')));
    return true;
}

QStringList WrapHelpText(const QString& text, const QFontMetrics& metrics, int width)
{
    // Blanks at the end of a line take no room: they never push a word down.
    const auto advance = [&](const QString& s) {
        qsizetype n = s.size();
        while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
            --n;
        return metrics.horizontalAdvance(s.left(n));
    };
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        bool first = true;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString joined = first ? word : line + QLatin1Char(' ') + word;
            if (first || line.isEmpty() || advance(joined) <= width) {
                line = joined;
            } else {
                lines << line;
                line = word;
            }
            first = false;
            // A word wider than the popup alone is the only one broken, where it overflows.
            while (line.size() > 1 && advance(line) > width) {
                qsizetype fit = 1;
                while (fit < line.size() && metrics.horizontalAdvance(line.left(fit + 1)) <= width)
                    ++fit;
                lines << line.left(fit);
                line = line.mid(fit);
            }
        }
        lines << line;
    }
    return lines;
}

void SetHelpPopupHandler(HelpPopupHandler handler)
{
    g_popupHandler = std::move(handler);
}

QPoint HelpPopupPosition()
{
    return QPoint(g_popupX, g_popupY);
}

void SetHelpContext(QWidget* w, int context)
{
    if (w)
        w->setProperty(kHelpContextProperty, context);
}

int HelpContext(const QWidget* w)
{
    return w ? w->property(kHelpContextProperty).toInt() : 0;
}

namespace {

// The nearest widget from w up to form that has a help context.
QWidget* HelpTarget(QWidget* w, QWidget* form)
{
    for (; w; w = w->parentWidget()) {
        if (HelpContext(w) != 0)
            return w;
        if (w == form)
            break;
    }
    return nullptr;
}

void PopupHelpAt(int context, const QPoint& global)
{
    // Screen coordinates travel as two unsigned 16-bit halves, as the position command packs them.
    const uint32_t packed = (static_cast<uint32_t>(global.y() & 0xFFFF) << 16)
                          | static_cast<uint32_t>(global.x() & 0xFFFF);
    bool callHelp = false;
    HandleHelpCommand(HELP_SETPOPUP_POS, static_cast<int>(packed), callHelp);
    HandleHelpCommand(HELP_CONTEXTPOPUP, context, callHelp);
}

class ContextHelpFilter : public QObject {
public:
    explicit ContextHelpFilter(QWidget* form) : QObject(form), m_form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            // The key reaches the focused control first; unhandled, it travels up to the form.
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || !m_form || (w != m_form && !m_form->isAncestorOf(w)))
                return false;
            if (QWidget* target = HelpTarget(w, m_form)) {
                PopupHelpAt(HelpContext(target), target->mapToGlobal(QPoint(0, target->height())));
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::QueryWhatsThis || event->type() == QEvent::WhatsThis) {
            auto* w = qobject_cast<QWidget*>(watched);
            QWidget* target = m_form ? HelpTarget(w, m_form) : nullptr;
            if (!target)
                return false;
            if (event->type() == QEvent::QueryWhatsThis) {
                event->accept();
                return true;
            }
            PopupHelpAt(HelpContext(target), static_cast<QHelpEvent*>(event)->globalPos());
            event->accept();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_form;
};

} // namespace

void InstallContextHelp(QWidget* form)
{
    if (!form)
        return;
    auto* filter = new ContextHelpFilter(form);
    form->installEventFilter(filter);
    for (QWidget* w : form->findChildren<QWidget*>())
        w->installEventFilter(filter);
}

QString GetHelpFileName()
{
    const QString fallback = ProgramDir() + QStringLiteral("/kv_enu.html");
    TRegIniFile reg(ProductKey());
    const QString value = reg.ReadString(QStringLiteral("Help"), QString(), fallback);
    if (value.isEmpty())
        return QString();
    const QFileInfo info(value);
    return info.isFile() ? value : QString();
}
