/*
 * Tests how the interface language is chosen and used. It covers mapping a user language
 * identifier to a language code, each code's library name and charset, the start-up choice from
 * LC_ALL or the stored Option/Language value, string lookup with fall-back to the built-in table,
 * message box captions, and the charset given to controls. CurrentLanguage and LanguageDll are
 * shared global state, so the LanguageState fixture frees the library, zeroes the code and removes
 * the stored value before and after each test. Libraries are found through the program directory
 * variable, which EnvVar sets for one scope and restores afterwards.
 */
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/control_classes.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets an environment variable for one scope.
class EnvVar {
public:
    // Saves the earlier value, if any, for the destructor to put back. m_name keeps the caller's
    // pointer, so the name must outlive the object, as the literals used here do.
    EnvVar(const char* name, const QString& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        if (old)
            m_old = QByteArray(old);
        m_had = old != nullptr;
        // The final 1 lets setenv overwrite a value already set.
        setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~EnvVar()
    {
        // A variable that was unset before is removed again rather than left empty.
        if (m_had)
            setenv(m_name, m_old.constData(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    // m_had tells an unset variable from one set to an empty value, which m_old alone could not.
    bool m_had = false;
};

// Leaves the language state as the program starts: nothing chosen, no library.
class LanguageState : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Static, so the test loop below can also call it between cases.
    static void Reset()
    {
        FreeLanguageDll();
        CurrentLanguage = 0;
        // Without this, a value stored by one test would decide the language of the next.
        TRegIniFile(ProductKey()).DeleteKey(QStringLiteral("Option"), QStringLiteral("Language"));
    }
};

TEST(Language, CodeChosenFromTheUsersLanguageIdentifier)
{
    const struct {
        unsigned langId;
        unsigned code;
    } cases[] = {
        {2052, 0x00020004}, {1028, 0x00010004}, {4100, 0x00010004}, {3076, 0x00010004},
        {0x0407, 0x00010007}, {0x0807, 0x00010007}, {0x0C0A, 0x0001000A}, {0x0411, 0x00000011},
        {0x0412, 0x00010012}, {0x0C1A, 0x0002001A}, {0x0416, 0x00010009}, {0x0816, 0x00010009},
        {0x0409, 0x00010009}, {0x0410, 0x00010009}, {0, 0x00010009},
    };
    // Several identifiers share a code: 1028, 4100 and 3076 all give 0x00010004. Identifiers
    // without a code of their own, 0 among them, give 0x00010009.
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCodeForLangID(c.langId), c.code) << "identifier " << c.langId;
}

TEST(Language, LibraryAndCharsetOfEachCode)
{
    const struct {
        unsigned code;
        const char* library;
        int charset;
    } cases[] = {
        {0x00010004, "QNChiTra.dll", 136}, {0x00020004, "QNChiSim.dll", 134},
        {0x00030004, "", 136},             {0x00000004, "", 136},
        {0x00010007, "QNGerman.dll", 1},   {0x00000011, "QNJapans.dll", 128},
        {0x0000000A, "QNSpanish.dll", 1},  {0x0001000A, "QNSpanish.dll", 1},
        {0x0002001A, "QNSerbian.dll", 1},  {0x0001001D, "QNSwedish.dll", 1},
        {0x00010009, "", 1},               {0x00010010, "", 1},
        {0, "", 1},
    };
    // A code can have a charset but no library: 0x00030004 and 0x00000004 give an empty name and
    // charset 136. The same low half can name another library (0x00010004, 0x00020004) or the same
    // one (0x0000000A, 0x0001000A).
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageLibraryName(c.code), QString::fromLatin1(c.library)) << std::hex << c.code;
        EXPECT_EQ(LanguageCharset(c.code), c.charset) << std::hex << c.code;
    }
}

TEST_F(LanguageState, StartChoosesFromTheLocaleWhenNothingIsStored)
{
    EnvVar programDir("KORVANE_PROGRAM_DIR", QStringLiteral(KORVANE_BIN_DIR));
    const struct {
        const char* locale;
        unsigned code;
        bool loads;
    } cases[] = {
        {"zh_CN.UTF-8", 0x00020004, false},  // no Chinese library is shipped
        {"zh_TW.UTF-8", 0x00010004, false},
        {"zh_SG.UTF-8", 0x00010004, false},
        {"pt_BR.UTF-8", 0x00010009, false},
        {"C", 0x00010009, false},
        {"de_CH.UTF-8", 0x00010007, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Each case starts clean, since the previous case may have loaded a library.
        Reset();
        EnvVar locale("LC_ALL", QString::fromLatin1(c.locale));
        InitUILanguage();
        // Only the de_CH case finds its library in the binary directory; the others pick a code
        // but load nothing.
        EXPECT_EQ(CurrentLanguage, c.code);
        EXPECT_EQ(LanguageDll != nullptr, c.loads);
        EXPECT_FALSE(TRegIniFile(ProductKey()).ValueExists(QStringLiteral("Option"), QStringLiteral("Language")))
            << "the choice is not stored at start";
    }
    // The last case, de_CH, left the German library loaded, so this lookup is in German; moving
    // that case would break the check.
    EXPECT_EQ(LoadLangStr(CancelButtonString), QStringLiteral("&Abbrechen"));
    FreeLanguageDll();
    EXPECT_EQ(LanguageDll, nullptr);
    // With the library freed, the same id falls back to the built-in English.
    EXPECT_EQ(LoadLangStr(CancelButtonString), QStringLiteral("&Cancel"));
}

TEST_F(LanguageState, StoredCodeIsUsedUnchanged)
{
    EnvVar programDir("KORVANE_PROGRAM_DIR", QStringLiteral(KORVANE_BIN_DIR));
    // The locale is set only to show that a stored code wins over it.
    EnvVar locale("LC_ALL", QStringLiteral("ja_JP.UTF-8"));

    // A stored code is taken as it is even without a library: nothing loads, yet its charset 136
    // still applies.
    TRegIniFile(ProductKey()).WriteInteger(QStringLiteral("Option"), QStringLiteral("Language"), 0x00030004);
    InitUILanguage();
    EXPECT_EQ(CurrentLanguage, 0x00030004u);
    EXPECT_EQ(LanguageDll, nullptr);
    EXPECT_EQ(LanguageCharset(CurrentLanguage), 136);

    TRegIniFile(ProductKey()).WriteInteger(QStringLiteral("Option"), QStringLiteral("Language"), 0x00010007);
    // Calling InitUILanguage again rereads the stored value and loads the library for the new
    // code.
    InitUILanguage();
    EXPECT_EQ(CurrentLanguage, 0x00010007u);
    ASSERT_NE(LanguageDll, nullptr);
    EXPECT_EQ(LoadLangStr(450), QStringLiteral("&Datei"));
}

TEST_F(LanguageState, MissingLibraryLeavesTheBuiltinTexts)
{
    // An empty program folder holds no library.
    EnvVar programDir("KORVANE_PROGRAM_DIR", testsupport::freshDir(QStringLiteral("empty-program")));
    CurrentLanguage = 0x00010007;
    // The failed load does not throw; LanguageDll just stays null.
    LoadLanguageDll();
    EXPECT_EQ(LanguageDll, nullptr);
    EXPECT_EQ(LoadLangStr(450), QStringLiteral("&File"));
}

TEST_F(LanguageState, StringsTheLibraryLacksComeFromTheBuiltinTable)
{
    EnvVar programDir("KORVANE_PROGRAM_DIR", QStringLiteral(KORVANE_BIN_DIR "/../tests/langlib"));
    // The partial test library is put straight into LanguageDll, bypassing the code-to-name
    // mapping.
    LanguageDll = LoadLibraryA(QStringLiteral("QNPartial.dll"));
    ASSERT_NE(LanguageDll, nullptr);
    EXPECT_EQ(LoadLangStr(OKButtonString), QStringLiteral("&Jawohl"));
    EXPECT_EQ(LoadLangStr(OpenButtonString), QStringLiteral("Ö&ffnen"));
    EXPECT_EQ(LoadLangStr(CancelButtonString), QStringLiteral("&Cancel"));                    // lacking
    EXPECT_EQ(LoadLangStr(HelpFileMissingString), QStringLiteral("Can't find the Help file!"));  // held empty
    EXPECT_EQ(LoadLangStr(-5), QString());                                   // nowhere
    // A text longer than the 2048-byte buffer is cut before the character that does not fit.
    EXPECT_EQ(LoadLangStr(9000), QString(2046, QLatin1Char('x')));
}

// A box's caption speaks the language its buttons and text speak.
TEST_F(LanguageState, MessageCaptionsInEveryShippedLanguage)
{
    EnvVar programDir("KORVANE_PROGRAM_DIR", QStringLiteral(KORVANE_BIN_DIR));
    QStringList captions;
    // Records each caption and answers IDOK in place of a user.
    SetMessageBoxHandler([&](const MessageBoxCall& call) {
        captions << call.caption;
        return IDOK;
    });
    const struct {
        unsigned language;
        QStringList captions;
    } cases[] = {
        {0x00010009, {"Warning", "Error", "Information", "Confirm"}},
        {0x00010007, {"Warnung", "Fehler", "Information", "Bestätigen"}},
        {0x0001000C, {"Avertissement", "Erreur", "Information", "Confirmation"}},
        {0x0001000A, {"Advertencia", "Error", "Información", "Confirmar"}},
    };
    for (const auto& c : cases) {
        CurrentLanguage = c.language;
        // Loads the library for the code set just before. 0x00010009 has none, so its captions
        // come from the built-in table.
        LoadLanguageDll();
        captions.clear();
        for (const TMsgDlgType type : {mtWarning, mtError, mtInformation, mtConfirmation})
            MessageDlg(QStringLiteral("x"), type, mbOK);
        EXPECT_EQ(captions, c.captions) << c.language;
    }
    // Unhooks the recorder so later tests get ordinary boxes.
    SetMessageBoxHandler(nullptr);
}

TEST_F(LanguageState, CharsetReachesListedControlsOnly)
{
    QWidget form;
    auto* panel = new QFrame(&form);
    auto* edit = new QLineEdit(panel);
    auto* label = new QLabel(QStringLiteral("caption"), &form);
    auto* image = new QLabel(&form);
    // Marked TImage, this label is skipped, unlike the plain label above.
    SetControlClass(image, ControlClass::TImage);
    auto* combo = new QComboBox(&form);
    combo->setEditable(true);
    auto* plain = new QWidget(&form);  // an unlisted container: its children still count
    auto* nestedEdit = new QLineEdit(plain);
    auto* owned = new QDialog(&form);  // an owned window, not a control of the form
    auto* ownedEdit = new QLineEdit(owned);

    const struct {
        unsigned code;
        int charset;
    } languages[] = {{0x00030004, 136}, {0x00000011, 128}, {0x00020004, 134}, {0x00010007, 1}};
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.code);
        CurrentLanguage = lang.code;
        // Applied once per language; each pass must overwrite the value left by the previous one.
        ApplyLanguageCharset(&form);
        for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(edit), static_cast<QWidget*>(label),
                           static_cast<QWidget*>(combo), static_cast<QWidget*>(nestedEdit)})
            EXPECT_EQ(WidgetCharset(w), lang.charset) << w->metaObject()->className();
        // The combo's own line edit keeps DEFAULT_CHARSET; only the combo carries the language's
        // value.
        EXPECT_EQ(WidgetCharset(combo->lineEdit()), DEFAULT_CHARSET);
        // None of these gets the charset property at all, not even a default value.
        for (QWidget* w :
             {static_cast<QWidget*>(&form), static_cast<QWidget*>(image), static_cast<QWidget*>(plain),
              static_cast<QWidget*>(owned), static_cast<QWidget*>(ownedEdit)})
            EXPECT_FALSE(w->property("korvaneCharset").isValid()) << w->metaObject()->className();
    }
    ApplyLanguageCharset(nullptr);
}

// Earlier versions stored their settings under these names; a change loses every user's settings.
TEST(Settings, KeyAndSectionKeepTheirStoredNames)
{
    EXPECT_EQ(ProductKey(), QStringLiteral("\\Software\\Tarnwick\\Korvane\\2.x\\"));
    EXPECT_EQ(BasicInfo(), QStringLiteral("BasicInfo"));
}

} // namespace
