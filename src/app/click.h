#pragma once
// The one click type of the window: the main window's own (ShellClick) and each feature's, from the
// feature list. The frame collects them in screen order; LauncherApp runs them afterwards, each by
// the feature whose click it is.
#include "app/feature_list.h"
#include "app/main_window/shell_click.h"

#include <variant>

namespace launcher {

using Click = Features::ClickOf<ShellClick>;

} // namespace launcher
