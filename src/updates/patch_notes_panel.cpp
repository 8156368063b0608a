#include "updates/patch_notes_panel.h"

#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/widgets.h"
#include "updates/patch_notes.h"

#include <algorithm>

namespace launcher {

namespace {

using namespace ui_kit;

constexpr ImU32 NOTE_TEXT = IM_COL32(218, 228, 244, 255);

constexpr float ACCENT_TOP = 20.0f;
constexpr float ACCENT_WIDTH = 82.0f;
constexpr float ACCENT_HEIGHT = 2.5f;
constexpr float GAP_AFTER_ACCENT = 7.0f;
constexpr float SCROLL_MAX_HEIGHT = 80.0f;
constexpr float GAP_AFTER_NOTE = 2.0f;

// "WEB ↗" at the right end of the header row; true when clicked.
bool draw_web_link(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    ImFont* f = font(Family::Semi, 10.5f);
    const ImVec2 label = text_size("WEB ", f);
    const float arrow = f->FontSize * 0.55f;
    const Rect link{max.x - label.x - arrow, min.y + 1.0f, max.x, min.y + 1.0f + label.y};
    dl->AddText(f, f->FontSize, link.min(), TEAL, "WEB ");
    icon_external_link(dl, link.x1 - arrow * 0.5f, link.cy(), arrow, TEAL);
    return hover_anim(link, "patch_notes_web").response.clicked;
}

void wrapped_text(ImFont* f, ImU32 colour, const std::string& text) {
    ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

} // namespace

bool draw_patch_notes_panel(ImVec2 min, ImVec2 max, const std::optional<AndroidRelease>& release,
                            const std::optional<std::string>& release_error) {
    ImDrawList* dl = ImGui::GetWindowDrawList();

    ImFont* title = font(Family::Display, 12.5f);
    dl->AddText(title, title->FontSize, min, ICE, "PATCH NOTES");
    const bool web_clicked = draw_web_link(dl, min, max);

    const float accent_y = min.y + ACCENT_TOP;
    dl->AddRectFilled(ImVec2(min.x, accent_y), ImVec2(min.x + ACCENT_WIDTH, accent_y + ACCENT_HEIGHT), TEAL,
                      1.5f);

    const float scroll_top = accent_y + ACCENT_HEIGHT + GAP_AFTER_ACCENT;
    const float scroll_height = std::clamp(max.y - scroll_top, 0.0f, SCROLL_MAX_HEIGHT);
    if (scroll_height <= 0.0f) return web_clicked;

    const PatchNotesView view = patch_notes_view(release, release_error);
    if (begin_scroll_area("patch_notes_scroll", {min.x, scroll_top, max.x, scroll_top + scroll_height})) {
        switch (view.kind) {
        case PatchNotesView::Kind::Fetching:
            wrapped_text(font(Family::Proportional, 12.0f), MUTED, view.message);
            break;
        case PatchNotesView::Kind::Error:
            wrapped_text(font(Family::Proportional, 11.5f), GOLD, view.message);
            break;
        case PatchNotesView::Kind::Notes:
            for (const std::string& bullet : view.bullets) {
                wrapped_text(font(Family::Proportional, 11.5f), NOTE_TEXT, bullet);
                ImGui::Dummy(ImVec2(0, GAP_AFTER_NOTE));
            }
            break;
        }
    }
    end_scroll_area();
    return web_clicked;
}

} // namespace launcher
