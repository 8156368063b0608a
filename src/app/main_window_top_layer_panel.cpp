// The top layer the overlay windows draw into, above everything else.
#include "app/main_window_regions_gui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

namespace launcher::main_window {

// Runs a draw callback inside a transparent window over the whole panel, raised to the front on
// every call, with a fixed hit-test hole that leaves the strip of live buttons clickable.
void in_top_layer(const char* id, const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(PANEL_W, PANEL_H));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoNav);
    // Begin() has taken both styles, so they must not reach the body.
    ImGui::PopStyleVar(2);
    ImGuiWindow* layer = ImGui::GetCurrentWindow();
    ImGui::BringWindowToDisplayFront(layer);
    // The hole starts at (600, 17) and measures 463 by 30, wherever the body draws.
    ImGui::SetWindowHitTestHole(layer, LIVE_BUTTON_STRIP.min(),
                                ImVec2(LIVE_BUTTON_STRIP.w(), LIVE_BUTTON_STRIP.h()));
    body();
    ImGui::End();
}

} // namespace launcher::main_window
