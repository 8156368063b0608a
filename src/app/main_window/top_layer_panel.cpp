// The top layer the overlay windows draw into, above everything else.
#include "app/main_window/regions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>

namespace launcher::main_window {

// Runs a draw callback inside a transparent, undecorated window that covers the whole panel and is
// raised to the front on every call, with a hole in its hit test where part of the button strip
// shows above the modal's frame.
void in_top_layer(const char* id, ui_kit::Rect live_strip, ui_kit::Rect frame,
                  const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(PANEL_W, PANEL_H));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoNav);
    // Begin() has already read both styles, so the body draws with the usual ones.
    ImGui::PopStyleVar(2);
    ImGuiWindow* layer = ImGui::GetCurrentWindow();
    ImGui::BringWindowToDisplayFront(layer);
    const ui_kit::Rect hole = live_buttons_outside(live_strip, frame);
    if (hole.h() > 0) ImGui::SetWindowHitTestHole(layer, hole.min(), ImVec2(hole.w(), hole.h()));
    body();
    ImGui::End();
}

ui_kit::Rect live_buttons_outside(ui_kit::Rect strip, ui_kit::Rect frame) {
    // A strip from 17 to 47 under a frame starting at 30 keeps 17 to 30; a frame starting at 10
    // leaves height 0, and no hole is cut.
    if (frame.y0 < strip.y1) strip.y1 = std::max(strip.y0, frame.y0);
    return strip;
}

} // namespace launcher::main_window
