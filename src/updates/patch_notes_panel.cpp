/*
 * Paints the patch-notes area each frame and reports a click on its web link. The header and
 * accent bar are drawn directly, while the notes go through a cache that turns the feed's outcome
 * into a model and then into laid-out rows. The cache must be brought up to date before the rows
 * are drawn, and it belongs to the GUI thread.
 */
#include "updates/patch_notes_panel.h"

#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/text_rows.h"
#include "ui_kit/widgets.h"
#include "updates/patch_notes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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
    // Text and arrow together fill the link exactly. With max.x 300, a label 30 wide and a font
    // size of 10, the arrow is 5.5 wide, the link starts at 264.5 and the arrow's centre is at
    // 297.25.
    const Rect link{max.x - label.x - arrow, min.y + 1.0f, max.x, min.y + 1.0f + label.y};
    dl->AddText(f, f->FontSize, link.min(), TEAL, "WEB ");
    icon_external_link(dl, link.x1 - arrow * 0.5f, link.cy(), arrow, TEAL);
    return hover_anim(link, "patch_notes_web").response.clicked;
}

// The view and its laid-out rows, made again only when the feed's outcome changes: notes may run
// to megabytes, too much to split and measure every frame.
struct NotesCache {
    // Needed for the first call: while the feed is pending, release and error are both empty and
    // equal the fresh cache, so the waiting text would never be made.
    bool built = false;
    std::optional<AndroidRelease> release;
    std::optional<std::string> error;
    std::uint64_t generation = 0;
    PatchNotesModel view;
    TextRows rows;
};

// There is one cache for the whole process, so two panels showing different outcomes would rebuild
// it on each call.
NotesCache& notes_cache() {
    static NotesCache cache; // GUI thread only
    return cache;
}

const PatchNotesModel& cached_view(NotesCache& cache, const std::optional<AndroidRelease>& release,
                                   const std::optional<std::string>& release_error) {
    if (!cache.built || cache.release != release || cache.error != release_error) {
        cache.built = true;
        cache.release = release;
        cache.error = release_error;
        cache.view = patch_notes_model(release, release_error);
        // Tells the rows that their text has changed; the first build makes it 1.
        ++cache.generation;
    }
    return cache.view;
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
    // With min.y 100 the notes start at 129.5. A max.y of 240 leaves 110.5, cut to 80; a max.y of
    // 160 leaves 30.5, and anything up to 129.5 leaves no room.
    const float scroll_height = std::clamp(max.y - scroll_top, 0.0f, SCROLL_MAX_HEIGHT);
    // Leaves before the scroll area is begun, so no end call is due, and the link's click is still
    // reported.
    if (scroll_height <= 0.0f) return web_clicked;

    NotesCache& cache = notes_cache();
    const PatchNotesModel& view = cached_view(cache, release, release_error);
    if (begin_scroll_area("patch_notes_scroll", {min.x, scroll_top, max.x, scroll_top + scroll_height})) {
        const float width = ImGui::GetContentRegionAvail().x;
        const bool notes = view.kind == PatchNotesModel::Kind::Notes;
        ImFont* f = font(Family::Proportional, view.kind == PatchNotesModel::Kind::Fetching ? 12.0f : 11.5f);
        // The lines come from a callable, so the bullets are copied only when it is called. Font
        // and width are passed along because line breaks depend on them.
        cache.rows.update_for(
            cache.generation, [&] { return notes ? view.bullets : std::vector<std::string>{view.message}; },
            f, width, notes ? GAP_AFTER_NOTE : 0.0f);
        switch (view.kind) {
        case PatchNotesModel::Kind::Fetching:
            cache.rows.draw(MUTED);
            break;
        case PatchNotesModel::Kind::Error:
            cache.rows.draw(GOLD);
            break;
        case PatchNotesModel::Kind::Notes:
            cache.rows.draw(NOTE_TEXT);
            break;
        }
    }
    end_scroll_area();
    return web_clicked;
}

} // namespace launcher
