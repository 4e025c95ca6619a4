/*
 * Answers metric queries from the primary screen's size, the application's screen count and fixed
 * pixel sizes, with 0 for any index not listed.
 */
#include "platform/system_metrics.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no primary screen, a 1024 by 768 screen is reported.
        if (!screen)
            return index == SM_CXSCREEN ? 1024 : 768;
        return index == SM_CXSCREEN ? screen->geometry().width() : screen->geometry().height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CXSMSIZE:
        return 12;
    case SM_CYSMSIZE:
        return 14;
    case SM_CMONITORS:
        // At least 1, even when the application lists no screens.
        return std::max<int>(1, int(QGuiApplication::screens().size()));
    default:
        return 0;
    }
}

int TitleBarWidth(const QString& title)
{
    // The icon and the three boxes, with the margins around the title.
    constexpr int kTitleBarRoom = 100;
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // A title 200 pixels wide in the bold font gives 300.
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}
