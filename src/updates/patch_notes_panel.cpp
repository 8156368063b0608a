#include "updates/patch_notes_panel.h"

#include "main/endpoints.h"
#include "main/launcher_app.h"
#include "ui_kit/fonts.h"
#include "updates/patch_notes.h"

#include <algorithm>

namespace launcher {

namespace {

constexpr ImU32 ICE = IM_COL32(242, 247, 255, 255);
constexpr ImU32 TEAL = IM_COL32(44, 229, 212, 255);
constexpr ImU32 GOLD = IM_COL32(245, 196, 81, 255);
constexpr ImU32 WAITING_GREY = IM_COL32(156, 174, 202, 255);
constexpr ImU32 NOTE_TEXT = IM_COL32(218, 228, 244, 255);

constexpr float ACCENT_TOP = 20.0f;
constexpr float ACCENT_WIDTH = 82.0f;
constexpr float ACCENT_HEIGHT = 2.5f;
constexpr float GAP_AFTER_ACCENT = 7.0f;
constexpr float SCROLL_MAX_HEIGHT = 80.0f;
constexpr float GAP_AFTER_NOTE = 2.0f;

// The font has no arrow glyphs, so the link's "↗" is drawn: a diagonal with a corner at its tip.
void draw_north_east_arrow(ImDrawList* dl, ImVec2 min, float size, ImU32 colour) {
    const float t = 1.3f;
    const ImVec2 tail(min.x + size * 0.1f, min.y + size * 0.9f);
    const ImVec2 tip(min.x + size * 0.9f, min.y + size * 0.1f);
    dl->AddLine(tail, tip, colour, t);
    dl->AddLine(ImVec2(tip.x - size * 0.55f, tip.y), ImVec2(tip.x + t * 0.35f, tip.y), colour, t);
    dl->AddLine(ImVec2(tip.x, tip.y - t * 0.35f), ImVec2(tip.x, tip.y + size * 0.55f), colour, t);
}

// "WEB ↗" at the right end of the header row; opens the website's download page.
void draw_web_link(LauncherApp& app, ImDrawList* dl, ImVec2 min, ImVec2 max) {
    ImFont* f = ui_kit::font(ui_kit::Family::Semi, 10.5f);
    const char* label = "WEB ";
    const ImVec2 text_size = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, label);
    const float arrow = f->FontSize * 0.62f;
    const float width = text_size.x + arrow;
    const ImVec2 pos(max.x - width, min.y + 1.0f);
    dl->AddText(f, f->FontSize, pos, TEAL, label);
    draw_north_east_arrow(dl, ImVec2(pos.x + text_size.x, pos.y + (text_size.y - arrow) * 0.5f), arrow, TEAL);

    ImGui::SetCursorScreenPos(pos);
    if (ImGui::InvisibleButton("patch_notes_web", ImVec2(width, text_size.y))) {
        app.open_url(join_url(app.context.endpoints.website_base, "/download/"));
    }
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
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

void draw_patch_notes_panel(LauncherApp& app, ImVec2 min, ImVec2 max,
                            const std::optional<AndroidRelease>& release,
                            const std::optional<std::string>& release_error) {
    ImDrawList* dl = ImGui::GetWindowDrawList();

    ImFont* title = ui_kit::font(ui_kit::Family::Display, 12.5f);
    dl->AddText(title, title->FontSize, min, ICE, "PATCH NOTES");
    draw_web_link(app, dl, min, max);

    const float accent_y = min.y + ACCENT_TOP;
    dl->AddRectFilled(ImVec2(min.x, accent_y), ImVec2(min.x + ACCENT_WIDTH, accent_y + ACCENT_HEIGHT), TEAL,
                      1.5f);

    const float scroll_top = accent_y + ACCENT_HEIGHT + GAP_AFTER_ACCENT;
    const float scroll_height = std::clamp(max.y - scroll_top, 0.0f, SCROLL_MAX_HEIGHT);
    if (scroll_height <= 0.0f) return;

    const PatchNotesView view = patch_notes_view(release, release_error);
    ImGui::SetCursorScreenPos(ImVec2(min.x, scroll_top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 5.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, IM_COL32(44, 229, 212, 70));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, IM_COL32(44, 229, 212, 120));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, IM_COL32(44, 229, 212, 160));
    if (ImGui::BeginChild("patch_notes_scroll", ImVec2(max.x - min.x, scroll_height), false,
                          ImGuiWindowFlags_NoBackground)) {
        switch (view.kind) {
        case PatchNotesView::Kind::Fetching:
            wrapped_text(ui_kit::font(ui_kit::Family::Proportional, 12.0f), WAITING_GREY, view.message);
            break;
        case PatchNotesView::Kind::Error:
            wrapped_text(ui_kit::font(ui_kit::Family::Proportional, 11.5f), GOLD, view.message);
            break;
        case PatchNotesView::Kind::Notes:
            for (const std::string& bullet : view.bullets) {
                wrapped_text(ui_kit::font(ui_kit::Family::Proportional, 11.5f), NOTE_TEXT, bullet);
                ImGui::Dummy(ImVec2(0, GAP_AFTER_NOTE));
            }
            break;
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
}

} // namespace launcher
