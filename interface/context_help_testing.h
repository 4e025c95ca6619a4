#pragma once
// The help popups' seam: tests see the popups instead.
#include "interface/context_help.h"

#include <QPoint>
#include <QString>
#include <functional>

// Popups come here instead; nullptr restores the real popup.
using HelpPopupHandler = std::function<void(const QString& text, const QPoint& screenPos)>;
void SetHelpPopupHandler(HelpPopupHandler handler);
