#include "interface/interface_language.h"

#include "controls/control_strings.h"
#include "interface/known_texts.h"
#include "interface/settings_key.h"
#include "lang/builtin_strings.h"
#include "platform/control_classes.h"
#include "platform/file_icons.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/kept_copies.h"
#include "platform/translated_text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <memory>
#include <mutex>
#include <shared_mutex>

unsigned CurrentLanguage = 0;
HINSTANCE LanguageDll = nullptr;

namespace {

// Print threads read texts while the UI thread may switch the library: the switch waits until
// no lookup is running, so a library is never unloaded under a reader.
std::shared_mutex g_languageLock;

} // namespace

QString LoadLangStr(int id)
{
    const unsigned uid = static_cast<unsigned>(id);
    {
        std::shared_lock lock(g_languageLock);
        if (LanguageDll) {
            char buffer[2048];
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

// The copies a save keeps meanwhile are named in the language too: the user meets them in the
// file dialogs.
static QString KeptCopyName()
{
    return LoadLangStr(KeptCopyNameString);
}
[[maybe_unused]] static const bool g_keptCopiesNamed = (SetKeptCopyNamer(&KeptCopyName), true);

unsigned LanguageCodeForLangID(unsigned langId)
{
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
    FreeQtTranslations();
    std::unique_lock lock(g_languageLock);
    if (LanguageDll) {
        FreeLibrary(LanguageDll);
        LanguageDll = nullptr;
    }
}

void LoadLanguageDll()
{
    FreeLanguageDll();
    SetMessageCaptionLoader([](TMsgDlgType type) { return LoadLangStr(WarningCaptionString + int(type)); });
    const QString name = LanguageLibraryName(CurrentLanguage);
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
