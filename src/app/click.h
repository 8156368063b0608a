#pragma once
// The one click type of the window: the main window's own controls, the settings window's and each
// modal window's. The frame collects them in screen order; LauncherApp runs them afterwards with
// std::visit.
#include "app/main_actions.h"
#include "app/modals.h"
#include "settings/settings_window.h"

#include <variant>

namespace launcher {

#define LAUNCHER_MODAL_CLICK(value, member, Feature) , Feature::ClickType
using Click = std::variant<MainClick, SettingsClick LAUNCHER_MODALS(LAUNCHER_MODAL_CLICK)>;
#undef LAUNCHER_MODAL_CLICK

} // namespace launcher
