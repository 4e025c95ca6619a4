/*
 * Shared services: pixel rounding, the interface language, context help, text helpers, a pinnable
 * system version and the open and save dialogs. The language library handle sits behind a
 * reader-writer lock; LoadLanguageDll frees the old library and Qt translators, loads the library
 * CurrentLanguage names, then sets Qt's translations and locale to match. Help popups pass through
 * HandleHelpCommand, which keeps the popup position between a position command and a popup
 * command. Static initialisers register the string loader, text translator, file type namer and
 * help context handler; tests can replace the popup, the file dialog and the version record.
 */
#include "document/std_testing.h"

#include "controls/control_strings.h"
#include "document/known_texts.h"
#include "lang/builtin_strings.h"
#include "platform/control_classes.h"
#include "platform/cursors.h"
#include "platform/file_icons.h"
#include "platform/file_utils.h"
#include "platform/help_context.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/translated_text.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QTranslator>
#include <QVariant>
#include <QWhatsThis>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>

// ---- rounding and lengths ----

int RoundValue(double x)
{
    // A negative x always rounds down: -2.2 gives -3, and so does -2.7.
    const double f = x - std::trunc(x);
    return static_cast<int>(f > 0.5 ? std::ceil(x) : std::floor(x));
}

int RoundCoordinate(double x)
{
    return RoundValue(std::clamp(x, -1.0e9, 1.0e9));
}

float ScreenFactor(int pixelsPerInch)
{
    return static_cast<float>(pixelsPerInch) * 0.3937f;
}

int ScreenPixels(double size, int pixelsPerInch)
{
    const float k = ScreenFactor(pixelsPerInch);
    return RoundValue(size * static_cast<double>(k) * 0.01);
}

int ScreenPixelsPerInch()
{
    return Screen && Screen->PixelsPerInch > 0 ? Screen->PixelsPerInch : 96;
}

int ScreenPixels(double size)
{
    return ScreenPixels(size, Screen ? Screen->PixelsPerInch : 96);
}

int PrintPixels(double size, int dpi)
{
    return RoundValue(size * 0.003937 * dpi);
}

// ---- interface language ----

unsigned CurrentLanguage = 0;
HINSTANCE LanguageDll = nullptr;

namespace {

// Print threads read texts while the UI thread may switch the library: the switch waits until
// no lookup is running, so a library is never unloaded under a reader.
std::shared_mutex g_languageLock;

} // namespace

QString OptionSection()
{
    return QStringLiteral("Option");
}

QString ProductKey()
{
    return BuiltinString(ProductKeyString);
}

QString BasicInfo()
{
    return BuiltinString(BasicInfoString);
}

TWindowState WindowStateOf(const QWidget* w)
{
    // A window both minimized and maximized reports wsMinimized, because minimized is checked
    // first.
    const Qt::WindowStates s = w->windowState();
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

QString LoadLangStr(int id)
{
    const unsigned uid = static_cast<unsigned>(id);
    {
        // The shared lock is held across LoadStringA, so FreeLanguageDll's exclusive lock waits
        // for every running lookup before the library is freed.
        std::shared_lock lock(g_languageLock);
        if (LanguageDll) {
            char buffer[2048];
            // A string found in the library is decoded as UTF-8 over the count LoadStringA
            // returns; with no library loaded or the string missing, the built-in text of the same
            // id is used.
            const int n = LoadStringA(LanguageDll, uid, buffer, sizeof buffer);
            if (n > 0)
                return QString::fromUtf8(buffer, n);
        }
    }
    return BuiltinString(uid);
}

// The controls speak the interface language from the start, and so do the libraries' English
// messages and picture format names wherever they are shown.
[[maybe_unused]] static const bool g_controlStringsLoaded = (SetControlStringLoader(&LoadLangStr), true);
[[maybe_unused]] static const bool g_knownTextsLoaded = (SetTextTranslator(&TranslateKnownText), true);

// The file views name the program's own documents as its open and save dialogs do.
static QString ProgramFileTypeName(const QString& suffix)
{
    if (suffix.compare(QLatin1String("kvo"), Qt::CaseInsensitive) != 0)
        return QString();
    // "Korvane Object File(*.kvo)|*.kvo": the name before the patterns.
    return LoadLangStr(LabelFileFilterString)
        .section(QLatin1Char('|'), 0, 0)
        .section(QLatin1Char('('), 0, 0)
        .trimmed();
}
[[maybe_unused]] static const bool g_fileTypesNamed = (SetFileTypeNamer(&ProgramFileTypeName), true);

unsigned LanguageCodeForLangID(unsigned langId)
{
    // Only the primary language of the ID matters, except that 2052 picks the second variant of 4.
    // Unlisted languages get the code of 9, whose low bits LanguageLibraryName does not list, so
    // no library loads and the built-in texts stay.
    switch (PRIMARYLANGID(langId)) {
    case 4: return langId == 2052 ? 0x00020004 : 0x00010004;
    case 5: return 0x00000005;
    case 7: return 0x00010007;
    case 9: return 0x00010009;
    case 10: return 0x0001000A;
    case 12: return 0x0001000C;
    case 14: return 0x0000000E;
    case 17: return 0x00000011;
    case 18: return 0x00010012;
    case 19: return 0x00010013;
    case 21: return 0x00000015;
    case 25: return 0x00000019;
    case 26: return 0x0002001A;
    case 29: return 0x0001001D;
    default: return 0x00010009;
    }
}

QString LanguageLibraryName(unsigned code)
{
    unsigned id = 0;
    // The low ten bits pick the library; for 4 the upper half picks the variant, and any other
    // upper half gives none. The id is a built-in string holding the name passed to LoadLibraryA;
    // an unlisted code gives an empty name.
    switch (code & 0x3FF) {
    case 4:
        switch (code >> 16) {
        case 1: id = 600; break;
        case 2: id = 601; break;
        default: break;
        }
        break;
    case 5: id = 607; break;
    case 7: id = 605; break;
    case 10: id = 606; break;
    case 12: id = 604; break;
    case 14: id = 612; break;
    case 17: id = 603; break;
    case 18: id = 642; break;
    case 19: id = 640; break;
    case 21: id = 641; break;
    case 25: id = 643; break;
    case 26: id = 613; break;
    case 29: id = 614; break;
    default: break;
    }
    return id ? BuiltinString(id) : QString();
}

int LanguageCharset(unsigned code)
{
    switch (code & 0x3FF) {
    case 17: return SHIFTJIS_CHARSET;
    case 4: return (code >> 16) == 2 ? GB2312_CHARSET : CHINESEBIG5_CHARSET;
    default: return DEFAULT_CHARSET;
    }
}

QString LanguageLocaleName(unsigned code)
{
    // These names feed Qt's translation file lookup and QLocale; for 4 an upper half of 2 gives
    // zh_CN and any other zh_TW, and an unlisted code gives an empty name, which the locale
    // setting treats as English.
    switch (code & 0x3FF) {
    case 4: return (code >> 16) == 2 ? QStringLiteral("zh_CN") : QStringLiteral("zh_TW");
    case 5: return QStringLiteral("cs");
    case 7: return QStringLiteral("de");
    case 10: return QStringLiteral("es");
    case 12: return QStringLiteral("fr");
    case 14: return QStringLiteral("hu");
    case 17: return QStringLiteral("ja");
    case 18: return QStringLiteral("ko");
    case 19: return QStringLiteral("nl");
    case 21: return QStringLiteral("pl");
    case 25: return QStringLiteral("ru");
    case 26: return QStringLiteral("sr");
    case 29: return QStringLiteral("sv");
    default: return QString();
    }
}

namespace {

QTranslator* g_qtTranslator = nullptr;

// Qt's file dialogs name the type of a folder and of a drive with texts some of Qt's own
// translations lack; the language library has them, worded as the program words them.
class TFileTypeNames : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        // A null string makes Qt ask the next translator, so every other text falls through to
        // Qt's catalogue or the source text.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        if (qstrcmp(source, "Folder") == 0)
            return LoadLangStr(FolderTypeString);
        if (qstrcmp(source, "Drive") == 0)
            return LoadLangStr(DriveTypeString);
        return QString();
    }
    bool isEmpty() const override { return false; }
};
QTranslator* g_fileTypeNames = nullptr;

// The locale of the system before any language set its own.
const QLocale& SystemLocale()
{
    static const QLocale system = QLocale::system();
    return system;
}

// Sizes, dates, numbers and the system's names of file types follow the interface language
// (English without a library); a system locale of the same language keeps its own regional
// formats.
void SetInterfaceLocale(const QString& locale)
{
    // A German library on a German system keeps the system locale and its regional formats; on a
    // French system the default becomes plain de. With no library the default is English (United
    // States), unless the system locale is C.
    QLocale wanted = locale.isEmpty() ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(locale);
    const QLocale::Language system = SystemLocale().language();
    if (system == wanted.language() || (locale.isEmpty() && system == QLocale::C))
        wanted = SystemLocale();
    QLocale::setDefault(wanted);
}

// Qt's own texts (standard buttons, the colour and file dialogs) in the language whose library
// is loaded, so that a window never mixes two languages; English when none is.
void LoadQtTranslations(const QString& locale)
{
    SetInterfaceLocale(locale);
    if (locale.isEmpty() || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    // Looks for the qtbase catalogue of the locale in Qt's translations folder; the translator is
    // kept and installed only when that file loads.
    if (translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        g_qtTranslator = translator.release();
        QCoreApplication::installTranslator(g_qtTranslator);
    }
    // Installed last, so asked first.
    g_fileTypeNames = new TFileTypeNames;
    QCoreApplication::installTranslator(g_fileTypeNames);
}

void FreeQtTranslations()
{
    QLocale::setDefault(SystemLocale());
    for (QTranslator** translator : {&g_fileTypeNames, &g_qtTranslator}) {
        if (!*translator)
            continue;
        QCoreApplication::removeTranslator(*translator);
        delete *translator;
        *translator = nullptr;
    }
}

} // namespace

void FreeLanguageDll()
{
    // The Qt translators are removed first, outside the lock; the library is freed only under the
    // exclusive lock, once no lookup holds it.
    FreeQtTranslations();
    std::unique_lock lock(g_languageLock);
    if (LanguageDll) {
        FreeLibrary(LanguageDll);
        LanguageDll = nullptr;
    }
}

void LoadLanguageDll()
{
    // Freeing first keeps a reload from leaving two libraries or two sets of translators
    // installed.
    FreeLanguageDll();
    // Each message type's caption is the string at WarningCaptionString plus the type's value, so
    // the captions occupy consecutive ids in type order.
    SetMessageCaptionLoader([](TMsgDlgType type) { return LoadLangStr(WarningCaptionString + int(type)); });
    const QString name = LanguageLibraryName(CurrentLanguage);
    // The library is loaded outside the lock and only its handle is published under it. If loading
    // fails the handle stays null, leaving built-in texts and English.
    HINSTANCE dll = name.isEmpty() ? nullptr : LoadLibraryA(name);
    {
        std::unique_lock lock(g_languageLock);
        LanguageDll = dll;
    }
    LoadQtTranslations(dll ? LanguageLocaleName(CurrentLanguage) : QString());
}

void InitUILanguage()
{
    FreeLanguageDll();
    {
        TRegIniFile reg(ProductKey());
        // Reads Language from the Option section of the product key, 0 when absent; 0 then lets
        // the user's default language ID pick the code.
        CurrentLanguage = static_cast<unsigned>(reg.ReadInteger(OptionSection(), QStringLiteral("Language"), 0));
    }
    if (CurrentLanguage == 0)
        CurrentLanguage = LanguageCodeForLangID(GetUserDefaultLangID());
    LoadLanguageDll();
}

namespace {

bool SetsLanguageCharset(ControlClass cls)
{
    switch (cls) {
    case ControlClass::TForm:
    case ControlClass::TToolBar:
    case ControlClass::TLabel:
    case ControlClass::TButton:
    case ControlClass::TSpeedButton:
    case ControlClass::TRadioButton:
    case ControlClass::TRadioGroup:
    case ControlClass::TCheckBox:
    case ControlClass::TGroupBox:
    case ControlClass::TEdit:
    case ControlClass::TMemo:
    case ControlClass::TStaticText:
    case ControlClass::TComboBox:
    case ControlClass::TPanel:
    case ControlClass::TListBox:
    case ControlClass::TListView:
    case ControlClass::TTreeView:
    case ControlClass::TPageControl:
    case ControlClass::TTabSheet:
    case ControlClass::TSBVertListView:
    case ControlClass::TSBOutHeader:
    case ControlClass::TNSShellCombo:
    case ControlClass::TNSShellList:
    case ControlClass::TNSShellTree:
        return true;
    default:
        return false;
    }
}

void ApplyCharsetToChildren(QWidget* parent, int charset)
{
    // The charset is set only on classes SetsLanguageCharset lists, but the children of any
    // control that HasChildControls reports are still visited.
    for (QObject* obj : parent->children()) {
        auto* child = qobject_cast<QWidget*>(obj);
        // Owned windows (dialogs, popups) are not controls of this form.
        if (!child || child->isWindow())
            continue;
        if (SetsLanguageCharset(ControlClassOf(child)))
            SetWidgetCharset(child, charset);
        if (HasChildControls(child))
            ApplyCharsetToChildren(child, charset);
    }
}

} // namespace

void ApplyLanguageCharset(QWidget* parent)
{
    if (parent)
        ApplyCharsetToChildren(parent, LanguageCharset(CurrentLanguage));
}

// ---- context help ----

namespace {

// Set by HELP_SETPOPUP_POS and read by every later HELP_CONTEXTPOPUP until the next position
// command.
int g_popupX = 0;
int g_popupY = 0;
// When set, it gets every help popup instead of the What's This window.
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
    // callHelp is cleared for every command; the return value says whether the command was one of
    // the two handled here.
    callHelp = false;
    switch (command) {
    case HELP_CONTEXTPOPUP:
        return ShowHelpPopup(data, g_popupX, g_popupY);
    case HELP_SETPOPUP_POS: {
        // The low 16 bits are x and the high 16 bits y, both unsigned: 0x00C80064 gives x 100, y
        // 200.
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
    // A text that is found gets a trailing blank; an unknown id gives an empty text, which the
    // window shows as a single blank.
    QString text = LoadLangStr(contextId);
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    const QPoint pos(x, y);
    // A registered handler takes the text and position instead, and no What's This window opens.
    if (g_popupHandler) {
        g_popupHandler(text, pos);
        return true;
    }
    // A blank keeps the popup visible when the string is empty. The lines are broken here, at
    // spaces, to the width the popup gives plain text; as plain text the popup keeps them,
    // where its rich-text layout would cut words in half.
    QScreen* screen = QGuiApplication::primaryScreen();
    // A third of the virtual desktop's width, held to 200..300 pixels, or 300 with no screen: a
    // 1920-wide desktop gives 640, cut to 300.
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
    // Each line of the text is wrapped on its own, so an empty line stays an empty entry.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        bool first = true;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString joined = first ? word : line + QLatin1Char(' ') + word;
            // A line's first word is always taken, whatever its width. If "aa bb" fits and "aa bb
            // cc" does not, the result is "aa bb" then "cc".
            if (first || line.isEmpty() || advance(joined) <= width) {
                line = joined;
            } else {
                lines << line;
                line = word;
            }
            first = false;
            // A word wider than the popup alone is the only one broken, where it overflows.
            while (line.size() > 1 && advance(line) > width) {
                // fit grows while one more character still fits and is at least 1, so each pass
                // shortens the line and the loop ends; the rest stays as the current line.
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
    // Walks up the parents and stops after the form, so no widget outside it is used; null when
    // nothing up to the form has a nonzero context.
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
    // The position must be sent first: the popup command reads the position it stores.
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
            // Keys sent to widgets outside the form, or after the form has gone, are left to Qt.
            if (!w || !m_form || (w != m_form && !m_form->isAncestorOf(w)))
                return false;
            if (QWidget* target = HelpTarget(w, m_form)) {
                // The popup opens just below the target's bottom-left corner, and the key is
                // consumed so it goes no further.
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
            // Accepting the query tells Qt that help exists here, so the What's This event
            // follows; widgets without a context answer false and keep Qt's default.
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
    // Only widgets that exist at this call get the filter, so a form calls this after its controls
    // are made.
    for (QWidget* w : form->findChildren<QWidget*>())
        w->installEventFilter(filter);
}

QString GetHelpFileName()
{
    // The registry's Help value overrides the default file in the program folder; an empty value
    // or a path that is not an existing file gives an empty name.
    const QString fallback = ProgramDir() + QStringLiteral("/kv_enu.html");
    TRegIniFile reg(ProductKey());
    const QString value = reg.ReadString(QStringLiteral("Help"), QString(), fallback);
    if (value.isEmpty())
        return QString();
    const QFileInfo info(value);
    return info.isFile() ? value : QString();
}

// ---- text helpers ----

QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    // An empty pattern would match at the same place forever, so the text comes back unchanged.
    if (pattern.isEmpty())
        return text;
    QString output;
    qsizetype from = 0;
    int count = 0;
    for (;;) {
        const qsizetype at = text.indexOf(pattern, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        output += QStringView(text).mid(from, at - from);
        output += replacement;
        // Matches never overlap, because the search resumes after each one: replacing "aa" in
        // "aaa" makes one replacement and keeps the last "a".
        from = at + pattern.size();
        ++count;
    }
    if (count == 0)
        return text;
    output += QStringView(text).mid(from);
    return output;
}

bool IsNumberText(const QString& text, bool hex)
{
    // Decimal: at least one character, every one 0-9; signs and blanks are refused.
    if (!hex) {
        if (text.isEmpty())
            return false;
        for (QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    }
    // Hex: at least three characters, where the first two are not examined and every later one
    // must be a hex digit in either case.
    if (text.size() < 3)
        return false;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const QChar c = text.at(i).toUpper();
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('F');
        if (!digit && !letter)
            return false;
    }
    return true;
}

// ---- system version ----

namespace {

bool g_versionPinned = false;
OSVERSIONINFO g_pinnedVersion;

} // namespace

bool IsWinNTVersion(const OSVERSIONINFO& v)
{
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool IsWin2000OrMeVersion(const OSVERSIONINFO& v)
{
    switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        // Windows-platform records pass with major 5, or with minor 90 and major 4 or more; NT
        // records pass only with major 5.
        return v.dwMajorVersion == 5 || (v.dwMinorVersion == 90 && v.dwMajorVersion >= 4);
    case VER_PLATFORM_WIN32_NT:
        return v.dwMajorVersion == 5;
    default:
        return false;
    }
}

OSVERSIONINFO GetVersionRecord()
{
    // Unless a test pinned a record, it is fixed at major 5, minor 1, build 2600 on the NT
    // platform, so IsWinNT and IsWin2000OrMe both return true.
    if (g_versionPinned)
        return g_pinnedVersion;
    OSVERSIONINFO v;
    v.dwMajorVersion = 5;
    v.dwMinorVersion = 1;
    v.dwBuildNumber = 2600;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    return v;
}

void SetVersionRecord(const OSVERSIONINFO* v)
{
    g_versionPinned = v != nullptr;
    if (v)
        g_pinnedVersion = *v;
}

bool IsWinNT()
{
    return IsWinNTVersion(GetVersionRecord());
}

bool IsWin2000OrMe()
{
    return IsWin2000OrMeVersion(GetVersionRecord());
}

// ---- open and save dialogs ----

namespace {

FileDialogHandler g_fileDialogHandler;

} // namespace

void SetFileDialogHandler(FileDialogHandler handler)
{
    g_fileDialogHandler = std::move(handler);
}

bool TOpenDialogEx::Execute()
{
    // A registered handler replaces the dialog entirely and gets the whole object to read and
    // fill.
    if (g_fileDialogHandler)
        return g_fileDialogHandler(*this);

    std::unique_ptr<TFormOpenDialog> dialog;
    if (IsSave())
        dialog = std::make_unique<TFormSaveDialog>();
    else
        dialog = std::make_unique<TFormOpenDialog>();
    dialog->OwnerWindow = Owner;
    dialog->UseStandardCaptions();
    dialog->Title = Title;
    dialog->Filter = Filter;
    dialog->FilterIndex = FilterIndex;
    dialog->FileName = FileName;
    dialog->SetInitialDir(InitialDir);
    dialog->SetDefaultExt(DefaultExt);
    dialog->Options = Options;
    // Help and read-only appear only when the options ask for them.
    unsigned visible = AllVisibleControls;
    if (!(Options & ofShowHelp))
        visible &= ~unsigned(ccHelpButton);
    if (Options & ofHideReadOnly)
        visible &= ~unsigned(ccReadOnlyCheckBox);
    dialog->SetVisibleControls(visible);
    // On cancel every field keeps its value; only after OK are the file name, files, filter index
    // and options copied back.
    if (!dialog->Execute())
        return false;
    FileName = dialog->FileName;
    Files = dialog->Files;
    FilterIndex = dialog->FilterIndex;
    Options = dialog->Options;
    return true;
}
