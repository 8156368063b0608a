#pragma once
#include <imgui.h>

namespace launcher::ui_kit {

// Pop-ups (tooltips among them) cast this shadow; the toolkit draws none of its own.
inline const ImVec2 POPUP_SHADOW_OFFSET{6.0f, 10.0f};
inline constexpr float POPUP_SHADOW_BLUR = 8.0f;
inline constexpr ImU32 POPUP_SHADOW_COLOUR = IM_COL32(0, 0, 0, 96);

// What the window's renderer offers the toolkit: on an OpenGL 3.2 context it honours vertex
// offsets, so a frame may hold more than 65,536 vertices in one window. The test harness declares
// the same, so that what it finds a frame may draw matches the real window.
inline constexpr ImGuiBackendFlags RENDERER_BACKEND_FLAGS = ImGuiBackendFlags_RendererHasVtxOffset;

// The dark theme every window builds on: the toolkit's dark values with rounder windows and a
// transparent panel fill. Run at the start of every frame.
void apply_base_style(ImGuiStyle& style);

} // namespace launcher::ui_kit
