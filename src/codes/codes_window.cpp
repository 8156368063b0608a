#include "codes/codes_window.h"

#include "core/text.h"
#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/text_rows.h"
#include "ui_kit/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace launcher {

namespace {

using namespace ui_kit;

constexpr float WINDOW_W = 980, WINDOW_H = 588;
constexpr ImU32 BACKDROP = IM_COL32(3, 6, 14, 214);
constexpr float BACKDROP_ROUNDING = 18;
constexpr ImU32 DIM = MUTED;
constexpr ImU32 COLUMN_FILL = IM_COL32(11, 16, 30, 215);
constexpr ImU32 ROW_SELECTED = IM_COL32(24, 54, 78, 235);

constexpr float ROW_GAP_CATEGORY = 2, ROW_GAP_PRESET = 3;
constexpr float CATEGORY_ROW_H = 29, PRESET_ROW_H = 34;
// Presets longer than this many characters show their first LABEL_KEEP and "...".
constexpr std::size_t LABEL_LIMIT = 38, LABEL_KEEP = 36;

// A redeem request that ignores the selection and batch quantity. `button` is the text drawn on
// it, while `request_label` is what the status texts show.
struct QuickGrant {
    const char* button;
    const char* request_label;
    std::int32_t preset_id;
    std::uint32_t count;
    ImU32 accent;
};
// The ids are sent as they stand, with no lookup in the loaded presets, so a grant can be clicked
// before the catalogue has arrived.
constexpr QuickGrant QUICK_GRANTS[] = {
    {"+10,000 CUBES", "10,000 Cubes", 7, 1, TEAL},
    {"+1,500 MIXAL PTS", "Beta Thanks", 101, 1, GOLD},
    {"+50 SKIP TICKETS", "50 Skip Tickets", 4, 1, PURPLE},
};
// The row is 980 - 2 * 20 = 940 wide. Three buttons and two gaps take 3 * 152 + 2 * 6 = 468 and
// the search box 280, which leaves 192 for the caption and the space around it.
constexpr float GRANT_W = 152, GRANT_H = 28, GRANT_GAP = 6;
constexpr float SEARCH_W = 280, SEARCH_H = 28;

struct Quantity {
    std::uint32_t count;
    const char* label;
};
constexpr Quantity QUANTITIES[] = {{1, "x1"}, {3, "x3"}, {5, "x5"}, {10, "x10"}};
constexpr float CHIP_GAP = 8;

// Stands on the plate while there are no codes. It cannot be copied, since the copy button appears
// only with real codes.
constexpr const char* EMPTY_PLATE = "MXL-XXXXX-XXXXX-XXXXX-XXXXX";

// One frame of the window: what it reads and the clicks it leaves.
struct Draw {
    CodesWindowState& state;
    const CodeCatalogState& catalog;
    CodesBusy busy;
    float time;
    ImDrawList* dl;
    std::vector<CodesClick> clicks;
    bool escape = false; // Esc for this window, not yet taken by its search box

    // Only queues a click; nothing is sent until the caller performs it.
    void request(std::int32_t id, std::string label, std::uint32_t count, bool redeem) {
        CodesClick c;
        c.action = CodesAction::Request;
        c.request = {id, std::move(label), count, redeem};
        clicks.push_back(std::move(c));
    }
};

void fill(ImDrawList* dl, Rect r, ImU32 col, float radius) {
    dl->AddRectFilled(r.min(), r.max(), col, radius);
}
void outline(ImDrawList* dl, Rect r, ImU32 col, float radius, float width = 1.0f) {
    dl->AddRect(r.min(), r.max(), col, radius, 0, width);
}

void hand_cursor() {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// A row of a list at the layout cursor, taking its place in the scroll area's layout.
Interaction list_row(float w, float h, ImGuiID id, const std::string& name, Rect& row) {
    // Read before ItemSize, which moves the cursor on to the next row.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    row = {pos.x, pos.y, pos.x + w, pos.y + h};
    // Reserves the row's space in the layout. Without it the rows would lie on top of each other
    // and the area would not know how far it can scroll.
    ImGui::ItemSize(ImVec2(w, h));
    Interaction in = interact(row, id, name);
    if (in.hovered) hand_cursor();
    return in;
}

// Covers the panel around the window with four strips that do not overlap; a click on one closes
// the window. The upper and lower strips take the corners. In a 1280 x 720 panel at the origin the
// window spans x 150 to 1130 and y 66 to 654, so the upper strip is 66 high and the left one 150
// wide.
void draw_outside(Draw& d, Rect p, Rect w) {
    const Rect parts[4] = {
        {p.x0, p.y0, p.x1, w.y0}, // above
        {p.x0, w.y1, p.x1, p.y1}, // below
        {p.x0, w.y0, w.x0, w.y1}, // left
        {w.x1, w.y0, p.x1, w.y1}, // right
    };
    const ImGuiID base = ImGui::GetID("code_out");
    for (int i = 0; i < 4; ++i) {
        if (interact(parts[i], derived_id(base, i), "code_out" + std::to_string(i)).clicked) {
            d.clicks.push_back({CodesAction::Close, {}, {}});
        }
    }
}

void draw_header(Draw& d, Rect w) {
    // Painted first, because later shapes in the same draw list land on top of it.
    modal_frame(d.dl, w);
    emblem(d.dl, w.x0 + 34, w.y0 + 34, d.time);
    text_left(d.dl, w.x0 + 60, w.y0 + 21, "SYSTEM CALL  //  GENERATE RESOURCE ELEMENT",
              font(Family::Semi, 10), TEAL);
    text_left(d.dl, w.x0 + 60, w.y0 + 41, "CURRENCY & GIFT CODE GENERATOR", font(Family::Display, 19), ICE);
    if (close_button(Rect::centred(w.x1 - 30, w.y0 + 34, 28, 28), "codes_close")) {
        d.clicks.push_back({CodesAction::Close, {}, {}});
    }
}

void draw_search_box(Draw& d, Rect box) {
    fill(d.dl, box, IM_COL32(14, 21, 38, 240), 6);
    outline(d.dl, box, with_alpha(TEAL, 90), 6);
    const Rect field{box.x0 + 10, box.y0 + 2, box.x1 - 10, box.y1 - 2};
    ImFont* f = ImGui::GetFont();
    ImGui::SetCursorScreenPos(field.min());
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(0, std::max(0.0f, (field.h() - f->FontSize) * 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, ICE);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, DIM); // the hint
    ImGui::SetNextItemWidth(field.w());
    if (escape_clears_text_box("##codes_search", d.state.search, d.escape)) d.escape = false;
    ImGui::InputTextWithHint("##codes_search", "Search cubes, weapons, chars...", &d.state.search);
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
}

void draw_quick_grants(Draw& d, Rect row) {
    const float cy = row.cy();
    // The buttons start where the caption really ends, so another font or text moves them along.
    float x = text_left(d.dl, row.x0, cy, "QUICK GRANT:", font(Family::Display, 11), DIM).x1 + 4;
    ImFont* label_font = font(Family::Display, 10.5f);
    const ImGuiID base = ImGui::GetID("code_quick");
    for (int i = 0; i < static_cast<int>(std::size(QUICK_GRANTS)); ++i) {
        const QuickGrant& g = QUICK_GRANTS[i];
        const Rect b{x, cy - GRANT_H * 0.5f, x + GRANT_W, cy + GRANT_H * 0.5f};
        const Interaction in = interact(b, derived_id(base, i), "code_quick" + std::to_string(i));
        if (in.hovered && !d.busy.generating) hand_cursor();
        fill(d.dl, b, with_alpha(g.accent, in.hovered ? 48 : 24), 6);
        outline(d.dl, b, with_alpha(g.accent, in.hovered ? 220 : 140), 6);
        diamond(d.dl, b.x0 + 13, cy, 3.8f, g.accent);
        text_centred(d.dl, b.cx() + 6, cy, g.button, label_font, ICE);
        // `true` redeems straight into the save. A click while a request runs is dropped, not kept
        // for later.
        if (in.clicked && !d.busy.generating) d.request(g.preset_id, g.request_label, g.count, true);
        x = b.x1 + GRANT_GAP;
    }
    draw_search_box(d, {row.x1 - SEARCH_W, cy - SEARCH_H * 0.5f, row.x1, cy + SEARCH_H * 0.5f});
}

void draw_column(Draw& d, Rect r) {
    fill(d.dl, r, COLUMN_FILL, 8);
    outline(d.dl, r, with_alpha(TEAL, 42), 8);
}

// The counts cover the whole catalogue, not the search result, so they stay the same while the
// user types.
void draw_categories(Draw& d, Rect content, float row_w) {
    std::array<std::size_t, CODE_CATEGORIES.size()> counts{};
    for (const CodePreset& p : d.catalog.presets) {
        const auto it = std::find(CODE_CATEGORIES.begin(), CODE_CATEGORIES.end(), p.category);
        // A preset whose category is not in the list is counted nowhere.
        if (it != CODE_CATEGORIES.end()) ++counts[static_cast<std::size_t>(it - CODE_CATEGORIES.begin())];
    }
    ImFont* label_font = font(Family::Semi, 11);
    ImFont* count_font = font(Family::Semi, 9.5f);
    if (begin_scroll_area("codes_cat_scroll", content, ROW_GAP_CATEGORY)) {
        const ImGuiID base = ImGui::GetID("codes_cat");
        // Fetched again because `d.dl` belongs to the window that was current when the frame
        // began, and the rows must go to the one current here.
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (std::size_t i = 0; i < CODE_CATEGORIES.size(); ++i) {
            const std::string_view label = CODE_CATEGORIES[i];
            // Taken before the click is handled, so the highlight moves one frame after the click.
            const bool selected = d.state.category == label;
            Rect r;
            const int index = static_cast<int>(i);
            const Interaction in =
                list_row(row_w, CATEGORY_ROW_H, derived_id(base, index), "codes_cat_" + std::to_string(i), r);
            // While a search is active the filter ignores the category, so this changes the listed
            // presets only once the search is cleared.
            if (in.clicked) d.state.category = std::string(label);
            if (selected) {
                fill(dl, r, ROW_SELECTED, 5);
                // The marker runs from 5 to 24 in a row 29 high, 5 clear at both ends; it has to
                // follow a change of CATEGORY_ROW_H.
                fill(dl, {r.x0, r.y0 + 5, r.x0 + 3, r.y0 + 24}, MINT, 1.5f);
            } else if (in.hovered) {
                fill(dl, r, IM_COL32(20, 32, 54, 190), 5);
            }
            text_left(dl, r.x0 + 10, r.cy(), label, label_font,
                      selected ? ICE : IM_COL32(185, 200, 224, 255));
            text_right(dl, r.x1 - 6, r.cy(), std::to_string(counts[i]), count_font, selected ? TEAL : DIM);
        }
    }
    // Called whatever begin_scroll_area returned, so the two stay paired.
    end_scroll_area();
}

void draw_presets(Draw& d, Rect content, float row_w, const CodesFrame& frame) {
    const std::vector<const CodePreset*>& shown = frame.shown;
    // The category is part of the id, so categories do not share one scroll area.
    const std::string scroll_id = "codes_list_scroll" + d.state.category;
    if (begin_scroll_area(scroll_id.c_str(), content, ROW_GAP_PRESET)) {
        // The note is set exactly when `shown` is empty, so the other branch has at least one row.
        if (frame.list_note) {
            ImGui::PushFont(font(Family::Proportional, 12));
            ImGui::PushStyleColor(ImGuiCol_Text, DIM);
            ImGui::TextUnformatted(frame.list_note);
            ImGui::PopStyleColor();
            ImGui::PopFont();
        } else {
            ImFont* label_font = font(Family::Semi, 11.5f);
            ImFont* id_font = font(Family::Semi, 9.5f);
            const ImGuiID base = ImGui::GetID("codes_preset");
            ImDrawList* dl = ImGui::GetWindowDrawList();
            // Only the rows in view are laid out and drawn; the rest is empty space of the same height.
            ImGuiListClipper clipper;
            // The step is 34 + 3 = 37 and must equal what a row takes in the layout, or rows would
            // drift from their scroll position. The area is about 424 high, so roughly a dozen
            // rows are handled per frame however long the list is.
            clipper.Begin(static_cast<int>(shown.size()), PRESET_ROW_H + ROW_GAP_PRESET);
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const CodePreset& p = *shown[static_cast<std::size_t>(i)];
                    const bool selected = p.id == d.state.selected_preset_id;
                    Rect r;
                    // The id comes from the preset, not the row number, so a row keeps its
                    // identity when the filter moves it.
                    const Interaction in = list_row(row_w, PRESET_ROW_H, derived_id(base, p.id),
                                                    "codes_preset_" + std::to_string(p.id), r);
                    // `frame.selected` was found before this click, so the generation panel
                    // follows in the next frame.
                    if (in.clicked) d.state.selected_preset_id = p.id;
                    fill(dl, r,
                         selected     ? ROW_SELECTED
                         : in.hovered ? IM_COL32(18, 28, 48, 210)
                                      : IM_COL32(14, 20, 36, 150),
                         6);
                    outline(dl, r, selected ? TEAL : with_alpha(TEAL, 25), 6);
                    diamond(dl, r.x0 + 13, r.cy(), 3.4f, selected ? GOLD : IM_COL32(72, 92, 128, 255));
                    text_left(dl, r.x0 + 26, r.cy(), shorten(p.label, LABEL_KEEP, LABEL_LIMIT), label_font,
                              selected ? ICE : IM_COL32(206, 218, 236, 255));
                    text_right(dl, r.x1 - 8, r.cy(), fmt::format("#{}", p.id), id_font, DIM);
                }
            }
        }
    }
    end_scroll_area();
}

// Puts one code on each line with no line break at the end: "A" and "B" become "A", a break, "B".
std::string plate_text(const std::vector<std::string>& codes) {
    std::string out;
    for (const std::string& c : codes) {
        if (!out.empty()) out += '\n';
        out += c;
    }
    return out;
}

void draw_generation_panel(Draw& d, Rect c, const CodesFrame& frame) {
    const CodePreset* selected = frame.selected;
    ImDrawList* dl = d.dl;
    const float x = c.x0;
    // `y` is the running top edge: each block draws at it and then moves it down, so blocks must
    // stay in their order on screen.
    float y = c.y0;
    // Texts wider than the panel (a long label) wrap inside it instead of running over the frame.
    auto line = [&](std::string_view text, ImFont* f, ImU32 colour, float gap_after) {
        const char* begin = text.data();
        const char* end = begin + text.size();
        dl->AddText(f, f->FontSize, ImVec2(x, y), colour, begin, end, c.w());
        // Measured with the same wrap width as the drawing, so what follows clears the wrapped
        // lines. With a FontSize of 16, a label on two lines and a gap of 2 moves `y` by 34.
        y += f->CalcTextSizeA(f->FontSize, FLT_MAX, c.w(), begin, end).y + gap_after;
    };
    const bool busy = d.busy.generating;
    if (selected) {
        line(cut_line(upper_case(selected->category)), font(Family::Display, 10), TEAL, 2);
        line(cut_line(selected->label), font(Family::Display, 16), ICE, 2);
        line(fmt::format("Preset ID #{}   •   Unit Amount: {}", selected->id, selected->amount),
             font(Family::Semi, 11), GOLD, 12);
        line("BATCH QUANTITY", font(Family::Semi, 10.5f), DIM, 4);
        // The lines above were painted without moving the layout cursor, which the chips use, so
        // it has to be set by hand.
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        for (std::size_t i = 0; i < std::size(QUANTITIES); ++i) {
            if (i > 0) ImGui::SameLine(0.0f, CHIP_GAP);
            if (option_chip(QUANTITIES[i].label, d.state.quantity == QUANTITIES[i].count, 60)) {
                d.state.quantity = QUANTITIES[i].count;
            }
        }
        // 30 is the height allowed for a row of chips, as also below the generate chip and in the
        // room kept for the copy button; 14 is the gap.
        y += 30 + 14;
        const Rect cta{x, y, x + c.w(), y + 38};
        if (pill_button(cta, "code_redeem_cta", busy ? "DELIVERING..." : "SEND TO SAVE NOW",
                        font(Family::Display, 12.5f), d.time, {false, !busy, ButtonIcon::Play})) {
            d.request(selected->id, selected->label, d.state.quantity, true);
        }
        y = cta.y1 + 8;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        // The chip is called before `busy` is tested, so it is still drawn while a request runs
        // and only its click is ignored.
        if (option_chip("GENERATE MXL-CODE ONLY", false, c.w()) && !busy) {
            d.request(selected->id, selected->label, d.state.quantity, false);
        }
        y += 30;
    } else {
        // `panel_note` is set exactly when nothing is selected, so it is not null here.
        line(frame.panel_note, font(Family::Proportional, 12.5f), DIM, 0);
    }

    y += 14;
    line("GENERATED MXL-CODE PLATE", font(Family::Display, 10), DIM, 4);
    const std::vector<std::string>& codes = *d.catalog.generated;
    const bool has_codes = !codes.empty();
    ImFont* plate_font = font(Family::Display, 11.5f);
    constexpr float MARGIN = 10;
    const float inner_w = c.w() - 2 * MARGIN;
    // One row per code, laid out once per batch: a batch may hold many thousands. The cache holds
    // the batch it laid out, so a new batch never takes the old one's place unseen.
    struct PlateCache {
        CodeBatch batch;
        // Goes up with each new batch and gives update_for a number that differs from one batch to
        // the next.
        std::uint64_t generation = 0;
        TextRows rows;
    };
    static PlateCache plate; // GUI thread only
    static const std::vector<std::string> EMPTY_PLATE_LINES{EMPTY_PLATE};
    // Comparing pointers is enough because a published batch never changes. The cache starts with
    // null and `generated` is never null, so the first frame counts as a new batch even without
    // codes.
    if (plate.batch != d.catalog.generated) {
        plate.batch = d.catalog.generated;
        ++plate.generation;
    }
    // The lines are handed over as a function, so the codes are copied only when it is called.
    plate.rows.update_for(
        plate.generation, [&] { return has_codes ? codes : EMPTY_PLATE_LINES; }, plate_font, inner_w);
    // The plate grows with its codes up to the room left above the copy button, then scrolls.
    const float room = c.y1 - y - 2 * MARGIN - (has_codes ? 6 + 30 : 0);
    // With codes and 100 left below `y`, the room is 100 - 20 - 36 = 44: a batch 60 high shows 44
    // and scrolls, while one 20 high takes just 20. The outer max keeps one line visible even when
    // the room is smaller or negative.
    const float inner_h = std::max(plate_font->FontSize, std::min(plate.rows.height(), room));
    const Rect plate_box{x, y, x + c.w(), y + inner_h + 2 * MARGIN};
    fill(dl, plate_box, IM_COL32(15, 22, 38, 240), 6);
    outline(dl, plate_box, with_alpha(GOLD, 110), 6);
    if (begin_scroll_area("gen_code_scroll",
                          {x + MARGIN, y + MARGIN, x + MARGIN + inner_w, y + MARGIN + inner_h})) {
        plate.rows.draw(has_codes ? GOLD : DIM);
    }
    end_scroll_area();
    y = plate_box.y1;
    if (has_codes) {
        ImGui::SetCursorScreenPos(ImVec2(x, y + 6));
        if (option_chip("COPY CODE(S)", true, 120)) {
            CodesClick copy;
            copy.action = CodesAction::Copy;
            // Joined now and not when the click is performed, so the clipboard gets the codes that
            // were on screen even if another batch has been published since.
            copy.clipboard = plate_text(codes);
            d.clicks.push_back(std::move(copy));
        }
    }
}

void draw_footer(Draw& d, Rect w) {
    // The columns end 34 above the lower edge, so this line at 28 stays 6 clear of them.
    d.dl->AddLine(ImVec2(w.x0 + 16, w.y1 - 28), ImVec2(w.x1 - 16, w.y1 - 28), with_alpha(TEAL, 40), 1.0f);
    // A long error (an address and the client's wording) stays inside the frame.
    d.dl->PushClipRect(ImVec2(w.x0 + 16, w.y1 - 28), ImVec2(w.x1 - 16, w.y1), true);
    text_left(d.dl, w.x0 + 24, w.y1 - 14, d.catalog.status, font(Family::Semi, 10.5f),
              d.catalog.status_is_error ? ERROR_RED : TEAL);
    d.dl->PopClipRect();
}

} // namespace

// Settles what this frame shows and may change the selection in `state`. The result points into
// `catalog.presets` and must not outlive it.
CodesFrame codes_frame(CodesWindowState& state, const CodeCatalogState& catalog, CodesBusy busy) {
    CodesFrame f;
    f.shown = filter_presets(catalog.presets, state.category, state.search);
    const auto is_selected = [&](const CodePreset* p) { return p->id == state.selected_preset_id; };
    // A selection the filter hides jumps to the first listed preset. If the filter leaves nothing,
    // the selection is kept, so a search without a match does not lose it.
    if (!f.shown.empty() && std::none_of(f.shown.begin(), f.shown.end(), is_selected)) {
        state.selected_preset_id = f.shown.front()->id;
    }
    // Looks through the whole catalogue and not just `shown`, so the panel keeps its preset while
    // the list is empty.
    const auto it = std::find_if(catalog.presets.begin(), catalog.presets.end(),
                                 [&](const CodePreset& p) { return p.id == state.selected_preset_id; });
    if (it != catalog.presets.end()) f.selected = &*it;
    if (f.shown.empty()) f.list_note = busy.presets_loading ? "Loading presets..." : "No items match search.";
    if (!f.selected) f.panel_note = "Select an item from the list.";
    return f;
}

Rect codes_window_rect(Rect panel) {
    // The size is fixed. The feature's window_rect and the drawing both use this function, so the
    // area that takes clicks matches the frame on screen.
    return Rect::centred(panel.cx(), panel.cy(), WINDOW_W, WINDOW_H);
}

std::vector<CodesClick> draw_codes_window(CodesWindowState& state, const CodeCatalogState& catalog,
                                          CodesBusy busy, Rect panel, float time, bool escape) {
    Draw d{state, catalog, busy, time, ImGui::GetWindowDrawList(), {}, escape};

    fill(d.dl, panel, BACKDROP, BACKDROP_ROUNDING);
    const Rect w = codes_window_rect(panel);
    draw_outside(d, panel, w);
    draw_header(d, w);
    draw_quick_grants(d, {w.x0 + 20, w.y0 + 76, w.x1 - 20, w.y0 + 112});

    const float top = w.y0 + 118, bottom = w.y1 - 34;
    const Rect categories{w.x0 + 20, top, w.x0 + 206, bottom};
    const Rect presets{w.x0 + 218, top, w.x0 + 628, bottom};
    const Rect generation{w.x0 + 640, top, w.x1 - 20, bottom};
    for (const Rect& col : {categories, presets, generation})
        draw_column(d, col);
    draw_categories(d, categories.grown(-6), categories.w() - 20);
    // After the search box and the categories, so a change there shows in this very frame.
    const CodesFrame frame = codes_frame(state, catalog, busy);
    draw_presets(d, presets.grown(-6), presets.w() - 24, frame);
    draw_generation_panel(d, generation.grown(-14), frame);
    draw_footer(d, w);
    if (d.escape) d.clicks.push_back({CodesAction::Close, {}, {}});
    return std::move(d.clicks);
}

} // namespace launcher
