/*
 * Builds the About box and the texts it shows: a product picture painted in code, the program name
 * and version, maker lines, two clickable links, the physical memory in kilobytes and a line about
 * the running system. The constructor places the labels at fixed spots, then LoadCaptions fills
 * their texts and FitTexts widens the box to its longest line. LoadCaptions runs again on each
 * language change, so the layout is refitted each time. The free functions turn raw data into
 * text: CurrentSystemVersion fills a system record from uname and Qt, SystemVersionText formats it
 * by platform id, and MemoryText and AboutVersionText format the memory figure and the build
 * version.
 */
#include "app/about_dlg.h"

#include "app/dialog_text.h"
#include "app/web_links.h"
#include "interface/dialog_form.h"
#include "interface/interface_language.h"
#include "interface/version_checks.h"
#include "lang/builtin_strings.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/version.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <sys/utsname.h>
#include <unistd.h>

// ---- the system's line ----

QString SystemVersionText(const TSystemVersion& v)
{
    // For a Linux record the line is "sysname release (machine)", with the distribution name in
    // front. For example "Linux", "6.1" and "x86_64" with distribution D give "D, Linux 6.1
    // (x86_64)".
    if (v.PlatformId == VER_PLATFORM_LINUX) {
        QString text = v.SystemName + QLatin1Char(' ') + v.Release;
        if (!v.Machine.isEmpty())
            text += QStringLiteral(" (") + v.Machine + QLatin1Char(')');
        // Trimming drops the trailing space left when uname failed and Release is empty.
        text = text.trimmed();
        // The distribution is not repeated when it reads the same as the system name.
        if (!v.Distribution.isEmpty() && v.Distribution != v.SystemName)
            text = v.Distribution + QStringLiteral(", ") + text;
        return text;
    }
    const int major = int(v.MajorVersion);
    const int minor = int(v.MinorVersion);
    // Only the low 16 bits of the build number are shown.
    const int build = int(v.BuildNumber & 0xFFFF);
    if (v.PlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        int format = Windows98FormatString;
        // Versions below 4, and 4.0, take the 95 format. 4.10 takes the 98 SE format only above
        // build 1998, so 4.10 build 2222 is SE and 4.10 build 1998 is plain 98. 4.90 takes the Me
        // format, and anything else stays 98.
        if (major < 4 || (major == 4 && minor == 0))
            format = Windows95FormatString;
        else if (minor == 10 && build > 1998)
            format = Windows98SEFormatString;
        else if (minor == 90)
            format = WindowsMeFormatString;
        return FormatLangText(LoadLangStr(format), {major, minor, build});
    }
    if (v.PlatformId == VER_PLATFORM_WIN32_NT) {
        QString format;
        if (major < 5)
            format = LoadLangStr(WindowsNTFormatString);
        else if (major == 5 && minor == 0)
            format = LoadLangStr(Windows2000FormatString);
        else if (major == 5)
            format = QStringLiteral("Windows XP %s %d.%d %s (Build %d)");
        // Below version 5 the edition comes from the registry product type: "WINNT" in any case
        // gives Workstation, any other value gives Server. From version 5 on it comes from
        // ProductType, and only when the extended data was read.
        QString product;
        if (major < 5)
            product = v.RegistryProductType.compare(QStringLiteral("WINNT"), Qt::CaseInsensitive) == 0
                          ? QStringLiteral("Workstation")
                          : QStringLiteral("Server ");
        else if (v.Extended && v.ProductType == 1)
            product = QStringLiteral("Professional");
        else if (v.Extended && v.ProductType == 3)
            product = QStringLiteral("Server");
        // The filler never reads past its arguments, whatever a translated format asks for.
        if (major > 4)
            return FormatLangText(format, {product, major, minor, v.CSDVersion, build});
        // Version 4 and below take the numbers before the edition, so the argument order differs
        // from the branch above.
        return FormatLangText(format, {major, minor, product, v.CSDVersion, build});
    }
    return QString();
}

TSystemVersion CurrentSystemVersion()
{
    TSystemVersion v;
    v.PlatformId = VER_PLATFORM_LINUX;
    // Zero-initialised, so the fields are empty strings if uname fails part way.
    utsname name{};
    if (::uname(&name) == 0) {
        v.SystemName = QString::fromLocal8Bit(name.sysname);
        v.Release = QString::fromLocal8Bit(name.release);
        v.Machine = QString::fromLocal8Bit(name.machine);
    } else {
        // Without uname the line falls back to a bare system name, with no release or machine.
        v.SystemName = QStringLiteral("Linux");
    }
    v.Distribution = QSysInfo::prettyProductName();
    return v;
}

QString GetWindowsVersionText()
{
    return SystemVersionText(CurrentSystemVersion());
}

QString MemoryText(uint64_t bytes, const QString& groupSeparator)
{
    // Bytes are cut down to whole kilobytes. Below 1024 bytes the digit string is empty and only "
    // KB" is returned.
    const QString digits = bytes / 1024 == 0 ? QString() : QString::number(bytes / 1024);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that starts a group of three counted from the right.
        // For example 1234567890 bytes gives 1205632 KB, and with "," the text is "1,205,632 KB".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += groupSeparator;
        grouped += digits.at(i);
    }
    return grouped + QStringLiteral(" KB");
}

QString AboutVersionText(const QString& versionText)
{
    const QStringList parts = versionText.split(QLatin1Char('.'));
    // Missing parts count as 0, so "1.2.3" gives "1.2.3 ( Build 0 )". More than four parts, a part
    // that is not a number, and a part above 65535 all give an empty text. An empty input splits
    // into one empty part and fails the number check.
    if (parts.isEmpty() || parts.size() > 4)
        return {};
    uint numbers[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toUInt(&ok);
        if (!ok || numbers[i] > 0xFFFF)
            return {};
    }
    return QStringLiteral("%1.%2.%3 ( Build %4 )").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
}

// ---- TAboutDlg ----

TAboutDlg::TAboutDlg(QWidget* owner) : QDialog(owner)
{
    // The form is fixed at 416 by 330 until FitTexts widens it.
    SetUpFixedDialog(this, "AboutDlg", 416, 330);
    // Without an owner, the window icon is the same painted picture as the one on the form.
    setWindowIcon(owner ? owner->windowIcon() : QIcon(ProductPicture()));

    Image1 = new QLabel(this);
    Named(Image1, "Image1")->setGeometry(8, 12, 120, 280);
    Image1->setPixmap(ProductPicture());
    // Only a picture: clicks go through to the form.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);

    StaticText1 = new QLabel(this);
    Named(StaticText1, "StaticText1")->setGeometry(141, 12, 161, 26);
    QFont title(QStringLiteral("Times New Roman"));
    title.setPixelSize(19);
    title.setBold(true);
    StaticText1->setFont(title);

    // Caption labels are only moved, not sized; FitTexts sizes them once their texts are known.
    auto label = [this](const char* name, int x, int y) {
        auto* l = new QLabel(this);
        Named(l, name)->move(x, y);
        return l;
    };
    Label1 = label("Label1", 141, 43);
    Label12 = label("Label12", 194, 43);
    Label3 = label("Label3", 141, 64);
    Label7 = label("Label7", 141, 85);
    Label6 = label("Label6", 141, 106);
    Label2 = label("Label2", 141, 127);
    Label4 = label("Label4", 141, 248);
    Label5 = label("Label5", 141, 266);
    Label11 = label("Label11", 308, 266);
    // Label7 and Label6 act as links: blue text, a hand cursor, and clicks caught by eventFilter.
    for (QLabel* link : {Label7, Label6}) {
        link->setCursor(Qt::PointingHandCursor);
        QPalette blue = link->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
        link->setPalette(blue);
        link->installEventFilter(this);
    }

    OKBtn = new QPushButton(this);
    Named(OKBtn, "OKBtn")->setGeometry(334, 298, 75, 25);
    OKBtn->setDefault(true);
    // OK closes with result 1.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });

    ApplyLanguageCharset(this);
    Label12->setText(QStringLiteral("2.0x"));
    // Label12 keeps the "2.0x" text whenever the version text does not parse.
    const QString version = AboutVersionText(QStringLiteral(KORVANE_VERSION_TEXT));
    if (!version.isEmpty())
        Label12->setText(version);
    // Captions are loaded and fitted before centring, so the box is centred at its final width.
    LoadCaptions();
    CentreOnScreen(this, owner);
}

void TAboutDlg::LoadCaptions()
{
    setWindowTitle(LoadLangStr(AboutCaptionString) + QStringLiteral(" - ") + LoadLangStr(ProgramNameString));
    StaticText1->setText(LoadLangStr(ProgramNameString));
    Label1->setText(LoadLangStr(VersionLabelString));
    Label3->setText(LoadLangStr(MakerLineString));
    Label7->setText(LoadLangStr(HttpPrefixString) + BuiltinString(WebSiteString));
    Label6->setText(BuiltinString(SupportMailString));
    Label2->setText(LoadLangStr(MakerPhoneString));
    // The figure is grouped as the interface language writes numbers, whatever the system's.
    const QString locale = LanguageDll ? LanguageLocaleName(CurrentLanguage) : QString();
    // If either sysconf value is not positive, the memory figure is 0.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    Label11->setText(MemoryText(pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0,
                                QLocale(locale.isEmpty() ? QStringLiteral("en") : locale).groupSeparator()));
    Label4->setText(GetWindowsVersionText());
    Label5->setText(LoadLangStr(MemoryLabelString));
    OKBtn->setText(LoadLangStr(OKButtonString));
    FitTexts();
}

// FitTexts runs after every caption load, so a new language refits the box.
void TAboutDlg::FitTexts()
{
    for (QLabel* l : findChildren<QLabel*>())
        if (l != Image1 && l != StaticText1)
            l->adjustSize();
    // A value follows its caption when the caption (a translation, a wider font) needs room.
    Label12->move(std::max(194, Label1->x() + Label1->width() + 1), Label12->y());
    Label11->move(std::max(308, Label5->x() + Label5->width() + 1), Label11->y());
    // The title keeps its designed 161 pixels as a minimum width and grows to fit its text.
    StaticText1->resize(std::max(161, StaticText1->sizeHint().width()), 26);
    FitButtonRow({OKBtn});
    // The box grows to the right for a line that would not fit, and OK stays in its corner.
    int right = 416;
    for (QLabel* l : findChildren<QLabel*>())
        right = std::max(right, l->geometry().right() + 9);
    setFixedSize(right, height());
    // At the designed width of 416 this puts OK at 416 - 7 - 75 = 334, its place in the
    // constructor.
    OKBtn->move(right - 7 - OKBtn->width(), OKBtn->y());
}

void TAboutDlg::Label6Click()
{
    OpenOutside(QUrl(QStringLiteral("mailto:") + BuiltinString(SupportMailString)));
}

void TAboutDlg::Label7Click()
{
    OpenOutside(QUrl(WebAddress(BuiltinString(WebSiteString))));
}

bool TAboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release opens a link. The event is always passed on, so the labels still
    // get it.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label6)
            Application->Guard([this] { Label6Click(); });
        else if (watched == Label7)
            Application->Guard([this] { Label7Click(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        LoadCaptions();
    QDialog::changeEvent(event);
}

QPixmap TAboutDlg::ProductPicture()
{
    // The picture is painted at the same 120 by 280 size as Image1.
    QPixmap pixmap(120, 280);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 280);
    sky.setColorAt(0.0, QColor(0x1B, 0x3A, 0x6B));
    sky.setColorAt(1.0, QColor(0x5D, 0x8F, 0xC9));
    p.fillRect(pixmap.rect(), sky);
    // Three discs one above the other, each with its printed label and centre hole.
    for (int i = 0; i < 3; ++i) {
        // The centres sit at y 50, 140 and 230. With a radius of 42, the discs span y 8 to 272,
        // inside the 280-pixel height.
        const QPointF c(60, 50 + i * 90);
        QRadialGradient silver(c, 42);
        silver.setColorAt(0.0, QColor(0xF4, 0xF4, 0xF8));
        silver.setColorAt(0.7, QColor(0xC9, 0xD4, 0xE6));
        silver.setColorAt(1.0, QColor(0xB8, 0xC6, 0xDC));
        p.setPen(QPen(QColor(0x55, 0x5E, 0x6A), 1.5));
        p.setBrush(silver);
        p.drawEllipse(c, 42, 42);
        static const QColor faces[3] = {QColor(0x3A, 0x7B, 0xD5), QColor(0xF2, 0xC9, 0x4C), QColor(0xD5, 0x5A, 0x3A)};
        p.setPen(Qt::NoPen);
        p.setBrush(faces[i]);
        p.drawEllipse(c, 34, 34);
        p.setBrush(QColor(0xE8, 0xEC, 0xF0));
        p.setPen(QPen(QColor(0x55, 0x5E, 0x6A), 1));
        p.drawEllipse(c, 13, 13);
        // The centre dot gets lighter from disc to disc: 110, 130 and 150 per cent.
        p.setBrush(QColor(0x1B, 0x3A, 0x6B).lighter(110 + i * 20));
        p.drawEllipse(c, 6, 6);
    }
    return pixmap;
}
