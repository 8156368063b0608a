// The "More Options & Repair" menu.
#include "app/main_window/regions.h"
#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace launcher::main_window {

namespace {

using namespace ui_kit;

constexpr float MENU_LEFT = PANEL_W - 502, MENU_RIGHT = PANEL_W - 286, MENU_BOTTOM = PANEL_H - 95;
constexpr float ENTRY_LEFT = PANEL_W - 492, ENTRY_RIGHT = PANEL_W - 296;
constexpr float ENTRY_PITCH = 33, ENTRY_HEIGHT = 29;

} // namespace

void draw_options_menu(const MainView& f, const MainSink& out) {
    ImDrawList* dl = f.dl;
    const std::vector<MenuEntry<Click>>& entries = f.menu;
    const float top = MENU_BOTTOM - menu_panel_height(entries.size());
    const Rect panel{MENU_LEFT, top, MENU_RIGHT, MENU_BOTTOM};
    dl->AddRectFilled(panel.min(), panel.max(), IM_COL32(8, 12, 24, 246), 10.0f);
    dl->AddRect(panel.min(), panel.max(), with_alpha(TEAL, 110), 10.0f, 0, 1.1f);

    ImFont* label_font = font(Family::Semi, 12);
    const ImGuiID base = ImGui::GetID("mitem");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry<Click>& e = entries[i];
        const float y0 = top + 10 + ENTRY_PITCH * static_cast<float>(i);
        const Rect row{ENTRY_LEFT, y0, ENTRY_RIGHT, y0 + ENTRY_HEIGHT};
        const int index = static_cast<int>(i);
        const Interaction in = interact(row, derived_id(base, index), "mitem" + std::to_string(index));
        describe_control(e.label);
        if (in.hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            dl->AddRectFilled(row.min(), row.max(), with_alpha(TEAL, 34), 6.0f);
        }
        const ImU32 mark = e.warning ? GOLD : in.hovered ? MINT : TEAL;
        diamond(dl, row.x0 + 10, row.cy(), 3.5f, mark);
        text_left(dl, row.x0 + 22, row.cy(), e.label, label_font, in.hovered ? MINT : e.warning ? GOLD : ICE);
        // The menu closes first, then the entry's own click runs.
        if (in.clicked) {
            out(ShellClick{ShellAction::CloseMenu});
            out(e.click);
        }
    }

    // As any desktop menu: Esc or a press anywhere else closes it, and that press does nothing else
    // (the controls below took it earlier in this frame; their clicks and the press are dropped).
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool pressed_outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !panel.contains(mouse) &&
                                 !MENU_BUTTON.contains(mouse);
    if (pressed_outside) {
        out.drop_all();
        ImGui::ClearActiveID();
    }
    if (pressed_outside || f.escape_pressed) out(ShellClick{ShellAction::CloseMenu});
}

float menu_panel_height(std::size_t entries) {
    return 20.0f + 33.0f * static_cast<float>(entries);
}

} // namespace launcher::main_window
