#pragma once
// The one click type of the window: the main window's own controls and each feature's window. The
// frame collects them in screen order; LauncherApp runs them afterwards with std::visit.
#include "app/main_actions.h"
#include "calendar/calendar_window.h"
#include "codes/codes_window.h"
#include "settings/settings_window.h"

#include <variant>

namespace launcher {

using Click = std::variant<MainClick, CodesClick, CalendarClick, SettingsClick>;

} // namespace launcher
