#pragma once
// Unit Std: what every window shares, each piece in a file of its own: rounding and lengths,
// the settings key, interface strings and language, context help, small text helpers, version
// tests and the open/save dialog classes.
#include "interface/context_help.h"
#include "interface/file_dialogs.h"
#include "interface/interface_language.h"
#include "document/rounding.h"
#include "interface/settings_key.h"
#include "document/text_helpers.h"
#include "interface/version_checks.h"
#include "lang/string_ids.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
