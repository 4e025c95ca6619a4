/*
 * A frameless, always-on-top splash showing a painted logo and the program's version while the
 * main window is built. A repeating 2.5-second timer, a click on the logo, closing it or pressing
 * Escape each lead to ShowMainForm once SetMainForm has given it the main window. An
 * application-wide event filter hides the splash for good when a modal window opens during
 * start-up, so it never covers it. m_dismissed and m_steppedAside decide whether SetMainForm shows
 * the main window at once and whether the splash closes.
 */
#include "app/splash_dialog.h"

#include "interface/interface_language.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>

TSplashDialog::TSplashDialog(QWidget* owner)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashDialog"));
    // The dialog is deleted once closed, so holders track it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);   // close action: free
    setFixedSize(400, 250);

    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setGeometry(0, 0, 400, 250);
    ImageLogo->installEventFilter(this);

    Label1 = new QLabel(QStringLiteral("Korvane"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big(QStringLiteral("Times New Roman"));
    big.setPixelSize(21);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    // Kept hidden: the title is painted into the logo picture instead, though the label still gets
    // its place and size.
    Label1->hide();

    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    QFont small = LabelVersion->font();
    small.setPixelSize(11);
    LabelVersion->setFont(small);
    LabelVersion->setAttribute(Qt::WA_TranslucentBackground);
    LabelVersion->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    SplashTimer = new QTimer(this);
    SplashTimer->setObjectName(QStringLiteral("SplashTimer"));
    SplashTimer->setInterval(2500);
    // Repeats every 2.5 seconds until ShowMainForm stops it.
    connect(SplashTimer, &QTimer::timeout, this, [this] { Application->Guard([this] { SplashTimerTimer(); }); });

    FormCreate();
    SplashTimer->start();
    // Watches for the first modal window of the start-up (StepAside).
    qApp->installEventFilter(this);

    // Moved so that its centre matches the centre of the primary screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplashDialog::FormCreate()
{
    ApplyLanguageCharset(this);
    ImageLogo->setPixmap(LogoPicture());
    LabelVersion->move(14, 158);
    Label1->move(12, 126);
    // A fixed text first, replaced whenever the program's version text is valid.
    LabelVersion->setText(LoadLangStr(VersionLabelString) + QStringLiteral("2.0x"));
    const QString version = FileVersionText(QStringLiteral(KORVANE_VERSION_TEXT));
    if (!version.isEmpty())
        LabelVersion->setText(LoadLangStr(VersionLabelString) + version);
    LabelVersion->adjustSize();
    Label1->adjustSize();
}

QString TSplashDialog::FileVersionText(const QString& versionText)
{
    const QStringList parts = versionText.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4)
        return {};
    QStringList numbers;
    for (const QString& p : parts) {
        bool ok = false;
        const uint value = p.toUInt(&ok);
        if (!ok || value > 0xFFFF)
            return {};
        numbers << QString::number(value);
    }
    while (numbers.size() < 4)
        numbers << QStringLiteral("0");
    return numbers.join(QLatin1Char('.'));
}

void TSplashDialog::SetMainForm(QWidget* form)
{
    m_mainForm = form;
    // The splash is already out of the way, so the main window is shown now rather than on the
    // next tick.
    if (m_dismissed || !isVisible()) {
        ShowMainForm();
        // Hidden for a message while the main window was made: nothing left to show.
        if (m_steppedAside)
            close();
    }
}

void TSplashDialog::ShowMainForm()
{
    SplashTimer->stop();
    // Stopping the timer first means no later tick shows the window again.
    if (!m_mainForm || m_mainForm->isVisible())
        return;
    m_mainForm->show();
    m_mainForm->raise();
    m_mainForm->activateWindow();
}

void TSplashDialog::Dismissed()
{
    m_dismissed = true;
    ShowMainForm();
}

void TSplashDialog::StepAside()
{
    qApp->removeEventFilter(this);
    m_steppedAside = true;
    // Not closed here: this may run inside the timer's tick, which closes it once the main
    // window is shown, or before the main window exists, which SetMainForm then shows at once.
    m_dismissed = true;
    hide();
}

void TSplashDialog::SplashTimerTimer()
{
    // Without a main window yet, a tick only lets pending events run; the timer keeps firing until
    // SetMainForm has been called.
    if (m_mainForm) {
        ShowMainForm();
        close();
        return;
    }
    QCoreApplication::processEvents();
    // A main window set while those events ran is repainted now and shown on the next tick.
    if (m_mainForm)
        m_mainForm->repaint();
}

void TSplashDialog::ImageLogoClick()
{
    // A click acts like an early timer tick: it shows the main window and closes, if that window
    // exists.
    SplashTimerTimer();
}

void TSplashDialog::closeEvent(QCloseEvent* event)
{
    Dismissed();
    QDialog::closeEvent(event);
}

void TSplashDialog::done(int result)
{
    // Escape rejects the dialog, which hides it without a close event.
    Dismissed();
    QDialog::done(result);
}

bool TSplashDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Before the window is mapped, so that it never shows under the splash.
    if (event->type() == QEvent::Show && watched != this && !m_steppedAside) {
        auto* window = qobject_cast<QWidget*>(watched);
        // Only a modal top-level window shown while the splash is visible moves it aside;
        // StepAside removes the filter, so this happens once.
        if (window && window->isWindow() && window->isModal() && isVisible())
            StepAside();
    }
    if (watched == ImageLogo && event->type() == QEvent::MouseButtonRelease) {
        Application->Guard([this] { ImageLogoClick(); });
        // The release is eaten so the label does nothing else with it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QPixmap TSplashDialog::LogoPicture()
{
    QPixmap pixmap(400, 250);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 250);
    sky.setColorAt(0.0, QColor(0x1B, 0x3A, 0x6B));
    sky.setColorAt(1.0, QColor(0x5D, 0x8F, 0xC9));
    p.fillRect(pixmap.rect(), sky);

    // A disc on the right, with its rainbow sheen and the centre hole.
    const QPointF centre(300, 118);
    QRadialGradient disc(centre, 95);
    disc.setColorAt(0.0, QColor(0xF4, 0xF4, 0xF8));
    disc.setColorAt(0.6, QColor(0xC9, 0xD4, 0xE6));
    disc.setColorAt(0.8, QColor(0xE8, 0xD8, 0xF0));
    disc.setColorAt(1.0, QColor(0xB8, 0xC6, 0xDC));
    p.setPen(QPen(QColor(0x8A, 0x9B, 0xB5), 1.5));
    p.setBrush(disc);
    p.drawEllipse(centre, 95, 95);
    p.setBrush(QColor(0xDD, 0xE3, 0xEE));
    p.drawEllipse(centre, 30, 30);
    p.setBrush(QColor(0x2A, 0x4B, 0x80));
    p.drawEllipse(centre, 10, 10);

    // A label sheet corner behind the text.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // Starts left of the picture, so only its right-hand rounded corners show.
    p.drawRoundedRect(QRectF(-20, 60, 240, 120), 10, 10);

    QFont title(QStringLiteral("Times New Roman"));
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(14, 88, 260, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvane"));

    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(QColor(0xDD, 0xE6, 0xF5));
    p.drawText(QRectF(16, 200, 370, 20), Qt::AlignLeft | Qt::AlignVCenter, LoadLangStr(SplashTaglineString));
    p.end();
    return pixmap;
}
