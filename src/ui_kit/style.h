#pragma once
#include <imgui.h>

namespace launcher::ui_kit {

// The dark theme every window builds on: the toolkit's dark values with rounder windows and a
// transparent panel fill. Run at the start of every frame.
void apply_base_style(ImGuiStyle& style);

} // namespace launcher::ui_kit
