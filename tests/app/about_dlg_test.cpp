// The about box: the system's line from a version record (Windows records as the versions
// report themselves, and the Linux one), the memory and version texts, the box's texts in
// English and German, its links, and the Help menu item that opens it.
#include "app/about_dlg.h"

#include "app/main_frame.h"
#include "app/splash_dialog.h"
#include "interface/interface_language.h"
#include "interface/version_checks.h"
#include "lang/builtin_strings.h"
#include "platform/file_utils.h"
#include "platform/shell_execute_testing.h"
#include "platform/version.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/test_papers.h"

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <cstring>
#include <sys/utsname.h>

namespace {

// Builds a Windows version record for the table below. The defaults give no service-pack text,
// product type 0, an extended record and no registry product type, so each row spells out only
// what its expected line depends on.
TSystemVersion Windows(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build, const char* service = "",
                       uint8_t productType = 0, bool extended = true, const char* registryType = "")
{
    TSystemVersion v;
    v.PlatformId = platform;
    v.MajorVersion = major;
    v.MinorVersion = minor;
    v.BuildNumber = build;
    v.CSDVersion = QString::fromLatin1(service);
    v.ProductType = productType;
    v.Extended = extended;
    v.RegistryProductType = QString::fromLatin1(registryType);
    return v;
}

// Answers the addresses the box opens.
class OpenedAddresses {
public:
    // Installs a shell-open handler for the recorder's lifetime. It keeps every opened address as
    // text, in order, and answers with takes, so a test can make an open fail by setting takes to
    // false.
    OpenedAddresses()
    {
        SetShellOpenHandler([this](const QUrl& url) {
            urls << url.toString();
            return takes;
        });
    }
    // Clears the handler when the recorder goes, so no later open calls a lambda that captured a
    // destroyed object.
    ~OpenedAddresses() { SetShellOpenHandler(nullptr); }
    QStringList urls;
    bool takes = true;
};

} // namespace

// One record per row, compared with the exact expected line, double spaces included where a part
// is empty. The 98 SE and 2000 lines show the build without the word Build. NT 4 records that are
// not extended take Server or Workstation from the registry product type. The last two rows show
// that a record with no known line gives empty text.
TEST(SystemVersionText, WindowsRecordsGiveTheLinesOfTheirVersions)
{
    // Short names for the two platform ids keep each table row on one line.
    const uint32_t W9x = VER_PLATFORM_WIN32_WINDOWS, NT = VER_PLATFORM_WIN32_NT;
    const struct {
        TSystemVersion record;
        const char* text;
    } cases[] = {
        {Windows(W9x, 4, 0, 0x040003B6), "Windows 95 4.0 (Build 950)"},
        {Windows(W9x, 3, 95, 100), "Windows 95 3.95 (Build 100)"},
        {Windows(W9x, 4, 10, 0x040A07CE), "Windows 98 4.10 (Build 1998)"},
        {Windows(W9x, 4, 10, 0x040A08AE), "Windows 98 SE 4.10 (2222)"},
        {Windows(W9x, 4, 90, 0x045A0BB8), "Windows Me 4.90 (Build 3000)"},
        {Windows(NT, 5, 1, 2600, "Service Pack 2", 1), "Windows XP Professional 5.1 Service Pack 2 (Build 2600)"},
        {Windows(NT, 5, 1, 2600, "", 1, false), "Windows XP  5.1  (Build 2600)"},
        {Windows(NT, 5, 2, 3790, "Service Pack 1", 3), "Windows XP Server 5.2 Service Pack 1 (Build 3790)"},
        {Windows(NT, 5, 0, 2195, "", 3), "Windows 2000 Server 5.0  (2195)"},
        {Windows(NT, 5, 0, 2195, "Service Pack 4", 2), "Windows 2000  5.0 Service Pack 4 (2195)"},
        {Windows(NT, 4, 0, 1381, "Service Pack 6", 0, false, "SERVERNT"), "Windows NT 4.0 Server  Service Pack 6 (1381)"},
        {Windows(NT, 4, 0, 1381, "Service Pack 6", 0, false, "winnt"), "Windows NT 4.0 Workstation Service Pack 6 (1381)"},
        {Windows(NT, 4, 0, 1381, "", 0, false, ""), "Windows NT 4.0 Server   (1381)"},
        {Windows(NT, 6, 0, 6000, "", 1), ""},
        {Windows(VER_PLATFORM_WIN32s, 3, 11, 0), ""},
    };
    // Compared as std::string so that a failing row prints both lines.
    for (const auto& c : cases)
        EXPECT_EQ(SystemVersionText(c.record).toStdString(), c.text);
}

// Two runs of 127 characters give a 254-character service pack. It must come through whole between
// the version and the build.
TEST(SystemVersionText, ServicePackTextOfAnyLengthIsKeptWhole)
{
    const QString longest(127, QLatin1Char('S'));
    TSystemVersion v = Windows(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "", 1);
    v.CSDVersion = longest + longest;   // more than any fixed buffer was made for
    EXPECT_EQ(SystemVersionText(v), QStringLiteral("Windows XP Professional 5.1 ") + v.CSDVersion +
                                        QStringLiteral(" (Build 2600)"));
}

// The distribution comes first, then the kernel name and release, with the machine in parentheses.
// Without a distribution the line starts at the kernel name.
TEST(SystemVersionText, LinuxShowsTheDistributionAndTheKernel)
{
    TSystemVersion v;
    v.PlatformId = VER_PLATFORM_LINUX;
    v.SystemName = QStringLiteral("Linux");
    v.Release = QStringLiteral("6.1.0-18-amd64");
    v.Machine = QStringLiteral("x86_64");
    v.Distribution = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(SystemVersionText(v), QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)"));
    v.Distribution.clear();
    EXPECT_EQ(SystemVersionText(v), QStringLiteral("Linux 6.1.0-18-amd64 (x86_64)"));

    // The running system is the real one.
    utsname name{};
    // uname gives the running kernel's release, which the current record and the about line are
    // compared against.
    ASSERT_EQ(::uname(&name), 0);
    const TSystemVersion running = CurrentSystemVersion();
    EXPECT_EQ(running.PlatformId, VER_PLATFORM_LINUX);
    EXPECT_EQ(running.Release, QString::fromLocal8Bit(name.release));
    // On Linux the about line holds the running release and starts with Qt's pretty product name.
    EXPECT_TRUE(GetWindowsVersionText().contains(QString::fromLocal8Bit(name.release)));
    EXPECT_TRUE(GetWindowsVersionText().startsWith(QSysInfo::prettyProductName()));
}

// SystemVersionText fills formats taken from the language library. The German one gives the NT 4
// workstation line. A test library whose format is malformed shows that unfitting specifiers are
// kept as text.
TEST(SystemVersionText, TranslatedFormatsAreFilledSafely)
{
    // The registry type "WINNT" in capitals gives Workstation, as the lowercase "winnt" row above
    // does.
    const TSystemVersion nt4 = Windows(VER_PLATFORM_WIN32_NT, 4, 0, 1381, "SP6", 0, false, "WINNT");
    {
        // Scoped, so German is the language for the first expectation only.
        testsupport::GermanLanguage german;
        ASSERT_TRUE(german.Loaded());
        EXPECT_EQ(SystemVersionText(nt4), QStringLiteral("Windows NT 4.0 Workstation SP6 (1381)"));
    }
    // A library whose format asks for more, and other, arguments than there are.
    const unsigned saved = CurrentLanguage;
    // Points the program directory at the test language libraries, where the partial library below
    // is looked up.
    qputenv("KORVANE_PROGRAM_DIR", QByteArray(KORVANE_BIN_DIR "/../tests/langlib"));
    // Assigned straight to LanguageDll, so SystemVersionText reads its format from this library.
    LanguageDll = LoadLibraryA(QStringLiteral("QNPartial.dll"));
    ASSERT_NE(LanguageDll, nullptr);
    // Specifiers that do not fit their argument stay as they are; no argument is read twice.
    EXPECT_EQ(SystemVersionText(nt4), QStringLiteral("NT %s%s%s%s%s%s40%d%n%x %d.%d"));
    // Frees the library, then restores the saved language and clears the directory variable, so
    // later tests get the usual texts.
    FreeLanguageDll();
    CurrentLanguage = saved;
    qunsetenv("KORVANE_PROGRAM_DIR");
}

// MemoryText shows whole kilobytes, rounded down, grouped with the given separator. For example, 8
// << 30 bytes divided by 1024 is 8,388,608 KB, and 999 * 1024 + 1023 bytes is still 999 KB. Below
// 1024 bytes the number is left out and only " KB" stays.
TEST(AboutTexts, MemoryAndVersionAreFormattedAsTheBoxShowsThem)
{
    const struct {
        uint64_t bytes;
        const char* separator;
        const char* text;
    } memory[] = {
        {0, ",", " KB"},
        {1023, ",", " KB"},
        {1024, ",", "1 KB"},
        {999 * 1024 + 1023, ",", "999 KB"},
        {1000 * 1024, ",", "1,000 KB"},
        {uint64_t(8) << 30, ",", "8,388,608 KB"},
        {uint64_t(8) << 30, ".", "8.388.608 KB"},
        {uint64_t(8) << 30, "\u00A0", "8\u00A0388\u00A0608 KB"},
    };
    for (const auto& m : memory)
        EXPECT_EQ(MemoryText(m.bytes, QString::fromUtf8(m.separator)).toStdString(), m.text);

    // AboutVersionText takes up to four numeric parts and fills missing ones with 0. It prints
    // three parts and puts the fourth in " ( Build n )". A part that is not a number, a fifth
    // part, or a part of 70000 gives empty text.
    const struct {
        const char* version;
        const char* text;
    } versions[] = {
        {"2.1.3.205", "2.1.3 ( Build 205 )"},
        {"2.0.0", "2.0.0 ( Build 0 )"},
        {"2", "2.0.0 ( Build 0 )"},
        {"2.x.0", ""},
        {"1.2.3.4.5", ""},
        {"70000.1", ""},
    };
    // The version string is printed with a failing row.
    for (const auto& v : versions)
        EXPECT_EQ(AboutVersionText(QString::fromLatin1(v.version)).toStdString(), v.text) << v.version;
}

// Checks the English box against its form: the title, the size, each label's position and text,
// where the memory value sits, the OK button and the picture.
TEST(AboutDlg, ShowsTheProductTheMakerTheSystemAndItsMemory)
{
    TAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About - Korvane"));
    // The box is as wide as the form unless the system's line needs more.
    EXPECT_EQ(dlg.height(), 330);
    // The width is the larger of 416 and the system line's right edge plus 9, so a long system
    // line widens the box.
    EXPECT_EQ(dlg.width(), std::max(416, dlg.Label4->geometry().right() + 9));
    const struct {
        QLabel* label;
        QPoint at;
        QString text;
    } labels[] = {
        {dlg.StaticText1, {141, 12}, QStringLiteral("Korvane")},
        {dlg.Label1, {141, 43}, QStringLiteral("Version: ")},
        {dlg.Label12, {194, 43}, AboutVersionText(QStringLiteral(KORVANE_VERSION_TEXT))},
        {dlg.Label3, {141, 64}, BuiltinString(1505)},
        {dlg.Label7, {141, 85}, QStringLiteral("http://www.tarnwick.com")},
        {dlg.Label6, {141, 106}, QStringLiteral("support@tarnwick.com")},
        {dlg.Label2, {141, 127}, BuiltinString(1504)},
        {dlg.Label4, {141, 248}, GetWindowsVersionText()},
        {dlg.Label5, {141, 266}, QStringLiteral("Memory availble to windows: ")},
    };
    // The label's object name tells which row failed.
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->pos(), l.at) << l.label->objectName().toStdString();
        EXPECT_EQ(l.label->text(), l.text) << l.label->objectName().toStdString();
    }
    EXPECT_FALSE(dlg.Label12->text().isEmpty());
    EXPECT_TRUE(dlg.Label11->text().endsWith(QStringLiteral(" KB")));
    // The memory value starts at x 308 or further right, and always right of its caption's edge.
    EXPECT_GE(dlg.Label11->x(), 308);
    EXPECT_GT(dlg.Label11->x(), dlg.Label5->geometry().right());
    EXPECT_EQ(dlg.OKBtn->text(), QStringLiteral("&OK"));
    // The OK button stays 82 pixels from the right edge, so it moves with a widened box.
    EXPECT_EQ(dlg.OKBtn->geometry(), QRect(dlg.width() - 82, 298, 75, 25));
    EXPECT_TRUE(dlg.OKBtn->isDefault());
    EXPECT_EQ(dlg.Image1->geometry(), QRect(8, 12, 120, 280));
    testsupport::ExpectChildrenInside(&dlg);
}

// The German captions are longer than the English ones. The values must still start right of them,
// and the button caption must fit.
TEST(AboutDlg, GermanTextsFitBesideTheirValues)
{
    testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    TAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Info - Korvane"));
    EXPECT_EQ(dlg.Label5->text(), QStringLiteral("Verfügbarer Arbeitsspeicher: "));
    // The memory figure is grouped as German writes numbers, whatever the system's language.
    EXPECT_EQ(dlg.Label11->text(),
              MemoryText(uint64_t(::sysconf(_SC_PHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGESIZE)),
                         QStringLiteral(".")));
    // A value never runs into its caption, and nothing leaves the box.
    EXPECT_GT(dlg.Label11->x(), dlg.Label5->geometry().right());
    // The version value also starts right of its caption.
    EXPECT_GT(dlg.Label12->x(), dlg.Label1->geometry().right());
    testsupport::ExpectChildrenInside(&dlg);
    testsupport::ExpectCaptionFits(dlg.OKBtn);
}

// Opens go to the recorder. The web label opens its address as it is, and the mail label opens it
// with mailto:. Label2 adds nothing to the list.
TEST(AboutDlg, LinksOpenTheWebSiteAndTheMailAddress)
{
    OpenedAddresses opened;
    TAboutDlg dlg;
    dlg.show();
    QTest::mouseClick(dlg.Label7, Qt::LeftButton);
    QTest::mouseClick(dlg.Label6, Qt::LeftButton);
    QTest::mouseClick(dlg.Label2, Qt::LeftButton);   // not a link
    EXPECT_EQ(opened.urls, (QStringList{QStringLiteral("http://www.tarnwick.com"),
                                        QStringLiteral("mailto:support@tarnwick.com")}));
    // The web label shows the pointing-hand cursor, as a link does.
    EXPECT_EQ(dlg.Label7->cursor().shape(), Qt::PointingHandCursor);

    // No browser or mail program to start: the user is told which address.
    testsupport::MessageRecorder boxes;
    // The recorder now reports that nothing took the address. The box then shows one message: the
    // NoProgramToOpenString text filled with the mailto address.
    opened.takes = false;
    QTest::mouseClick(dlg.Label6, Qt::LeftButton);
    EXPECT_EQ(boxes.texts,
              QStringList{LoadLangStr(NoProgramToOpenString).arg("mailto:support@tarnwick.com")});
}

// Starts a main frame and triggers the Help menu's about item. A hook checks that the box is modal
// and parented to the frame, then closes it with OK.
TEST(AboutDlg, HelpMenuOpensItModallyOverTheMainWindow)
{
    // The frame is started from a program directory holding one test paper, and CreatedOk must
    // hold before the menu is used.
    const PaperType paper = testpaper::WithCatalogueTexts(
        testpaper::Discs(NameGUID("about-test"), QStringLiteral("Test CD"), 1170, {{1, 465, 175}}));
    qputenv("KORVANE_PROGRAM_DIR", testsupport::programWithPapers(QStringLiteral("about-program"), {&paper}).toLocal8Bit());
    auto* frame = new TMainFrame;
    ASSERT_TRUE(frame->CreatedOk());
    bool shown = false;
    // The check runs from the hook because trigger() returns only after the modal box has closed.
    // shown then proves the hook ran.
    testsupport::WhenShown<TAboutDlg>([&](TAboutDlg* dlg) {
        shown = true;
        EXPECT_EQ(dlg->parentWidget(), frame);
        EXPECT_TRUE(dlg->isModal());
        dlg->OKBtn->click();
    });
    frame->HelpAboutItem->trigger();
    EXPECT_TRUE(shown);
    // No TAboutDlg is left under the frame after the box closes.
    EXPECT_TRUE(frame->findChildren<TAboutDlg*>().isEmpty());   // freed after it closed
    delete frame;
    // The directory variable is cleared only after the frame is deleted.
    qunsetenv("KORVANE_PROGRAM_DIR");
}

// The line under the program's name on the splash picture is in the interface language, and
// nothing else of the picture changes with it.
TEST(SplashLogo, TheLineUnderTheNameSpeaksTheInterfaceLanguage)
{
    // The logo is rendered in English first, then under German in a scope, so the language is
    // restored afterwards.
    const QImage english = TSplashDialog::LogoPicture().toImage();
    QImage german;
    {
        testsupport::GermanLanguage language;
        ASSERT_TRUE(language.Loaded());
        german = TSplashDialog::LogoPicture().toImage();
    }
    // The two pictures are compared scan line by scan line, byte for byte.
    ASSERT_EQ(english.size(), german.size());
    int changedRows = 0;
    for (int y = 0; y < english.height(); ++y) {
        const bool same = std::memcmp(english.constScanLine(y), german.constScanLine(y),
                                      size_t(english.bytesPerLine())) == 0;
        if (!same) {
            ++changedRows;
            // Only rows 200 to 219, the line under the name, may differ.
            EXPECT_TRUE(y >= 200 && y < 220) << y;
        }
    }
    // At least one row must differ, which shows that the line really changed with the language.
    EXPECT_GT(changedRows, 0);
}
