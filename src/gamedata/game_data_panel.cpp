/*
 * Draws the import prompt and its link while import_offered allows it, and passes a click on the
 * link to the sink as GameDataClick::Import without starting anything itself.
 */
#include "gamedata/game_data_panel.h"

#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/widgets.h"

#include <imgui.h>

namespace launcher {

namespace {

using namespace ui_kit;

// Comes to x 832 to 1122 and y 617 to 639; only the left edge and the centre line, 628, place the
// text.
constexpr Rect IMPORT_ROW{1152 - 320, 648 - 31, 1152 - 30, 648 - 9};
constexpr const char* IMPORT_PROMPT = "Already have game data? ";
constexpr const char* IMPORT_LINK = "Import ZIP / 3 parts";

} // namespace

void draw_main_window_part(const GameDataFeature& feature, const FrameView&,
                           const ClickSink<GameDataClick>& clicks) {
    if (!feature.shown_install || !import_offered(feature.shown_install->config.game_data_installed,
                                                  feature.jobs.snapshot().phase.kind))
        return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* text_font = font(Family::Proportional, 12);
    const float cy = IMPORT_ROW.cy();
    const Rect prompt = text_left(dl, IMPORT_ROW.x0, cy, IMPORT_PROMPT, text_font, MUTED);
    const ImVec2 size = text_size(IMPORT_LINK, text_font);
    // Built from the measured link text, so the prompt beside it does not react. A text 12 high
    // spans y 622 to 634.
    const Rect link{prompt.x1, cy - size.y * 0.5f, prompt.x1 + size.x, cy + size.y * 0.5f};
    // Asked before the link is drawn, because hovering decides its colour.
    const Interaction in = interact(link, "import_link");
    describe_control(IMPORT_LINK);
    if (in.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    text_left(dl, link.x0, cy, IMPORT_LINK, text_font, in.hovered ? MINT : TEAL);
    if (in.hovered) dl->AddLine(ImVec2(link.x0, link.y1), ImVec2(link.x1, link.y1), MINT, 1.0f);
    if (in.clicked) clicks(GameDataClick::Import);
}

} // namespace launcher
