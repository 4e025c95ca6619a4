/*
 * Names the settings key and sections and maps a widget's Qt window state onto the stored
 * window-state numbers.
 */
#include "interface/settings_key.h"

#include "lang/builtin_strings.h"
#include "lang/string_ids.h"

#include <QWidget>

QString OptionSection()
{
    return QStringLiteral("Option");
}

QString ProductKey()
{
    // BuiltinString gives the built-in text rather than LoadLangStr's translation, so the key does
    // not change with the interface language.
    return BuiltinString(ProductKeyString);
}

QString BasicInfo()
{
    return BuiltinString(BasicInfoString);
}

TWindowState WindowStateOf(const QWidget* w)
{
    const Qt::WindowStates s = w->windowState();
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}
