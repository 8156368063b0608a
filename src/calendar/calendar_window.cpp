/*
 * Draws the calendar window and turns input into a list of clicks for the caller to perform.
 * draw_calendar_window gathers the frame's inputs in a Ctx and passes it through the header,
 * toolbar, rail, stage and footer in turn. The search text, chosen week and jump lanes are changed
 * directly in the window state, while closing, syncing and jumping only add a click. listed_weeks
 * and shown_week decide which weeks the rail lists and which one the stage shows. Cards and events
 * are measured before they are drawn, because the scrolling layout needs their heights first.
 */
#include "calendar/calendar_window.h"

#include "core/text.h"

#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/textures.h"
#include "ui_kit/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace launcher {

namespace {

using namespace ui_kit;

constexpr float WINDOW_W = 980, WINDOW_H = 588;
constexpr float RAIL_ROW_W = 206, RAIL_ROW_H = 44, RAIL_GAP = 4;
constexpr float CARD_HOVER_SECONDS = 0.15f;
constexpr ImU32 PICKUP_ACCENT = IM_COL32(124, 58, 237, 255);
constexpr ImU32 CHIP_TEXT = IM_COL32(252, 224, 152, 255);
constexpr const char* SEARCH_HINT = "Search character or banner (Mira, Tovan, Elsa, Rovik, Nayla)...";

// What one frame draws with.
struct Ctx {
    // The references are borrowed from the caller for one call of draw_calendar_window, so a Ctx
    // must not be kept between frames.
    CalendarWindowState& state;
    const CalendarSyncState& snap;
    CalendarBusy busy;
    BannerArtCache& art;
    float time;
    std::vector<CalendarClick> clicks;
    bool escape = false; // Esc for this window, not yet taken by its search box
};

ImDrawList* painter() {
    return ImGui::GetWindowDrawList();
}

void fill(Rect r, ImU32 col, float radius) {
    painter()->AddRectFilled(r.min(), r.max(), col, radius);
}

void stroke(Rect r, ImU32 col, float radius, float width) {
    painter()->AddRect(r.min(), r.max(), col, radius, 0, width);
}

void line(float ax, float ay, float bx, float by, ImU32 col, float width) {
    painter()->AddLine(ImVec2(ax, ay), ImVec2(bx, by), col, width);
}

// Titles and names come from the website: measured and drawn cut at MAX_DRAWN_LINE characters.
ImVec2 wrapped_size(ImFont* f, std::string_view text, float wrap) {
    // `cut` owns the shortened copy and `text` is only a view into it, so `cut` has to stay in
    // scope until the text has been measured. wrapped_text does the same, which keeps the measured
    // and drawn texts equal.
    std::string cut;
    if (text.size() > MAX_DRAWN_LINE) text = cut = cut_line(text);
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, wrap, text.data(), text.data() + text.size());
}

void wrapped_text(ImVec2 at, ImFont* f, ImU32 col, std::string_view text, float wrap) {
    std::string cut;
    if (text.size() > MAX_DRAWN_LINE) text = cut = cut_line(text);
    painter()->AddText(f, f->FontSize, at, col, text.data(), text.data() + text.size(), wrap);
}

// Takes `size` from the current layout; true with `hovered` when the rectangle is on screen.
bool layout_item(ImVec2 size, ImGuiID id, Rect& r, bool& hovered) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    r = {at.x, at.y, at.x + size.x, at.y + size.y};
    const ImRect bb(r.min(), r.max());
    // The space is taken even when the item is clipped, so the scroll range stays right for items
    // out of view. `r` is filled in either way, but `hovered` only when the result is true.
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(bb, id)) return false;
    hovered = ImGui::ItemHoverable(bb, id);
    return true;
}

void gap(float h) {
    ImGui::Dummy(ImVec2(0, h));
}

// --- frame, header, toolbar ------------------------------------------------------------------------

void draw_body(Rect w) {
    ImDrawList* dl = painter();
    const auto [x0, y0, x1, y1] = w;
    fill(w.grown(6), IM_COL32(0, 0, 0, 140), 14);
    fill(w, IM_COL32(8, 12, 24, 246), 12);
    vgrad_rect_within(dl, {x0, y0, x1, y0 + 86}, IM_COL32(24, 150, 175, 38), CLEAR, w, 12);
    vgrad_rect_within(dl, {x0, y1 - 70, x1, y1}, CLEAR, IM_COL32(110, 65, 220, 28), w, 12);
    // Seven faint lines, at 14, 22, 30 and so on up to 62 below the top edge; the next one, at 70,
    // fails the test.
    for (float y = y0 + 14; y < y0 + 68; y += 8)
        line(x0 + 12, y, x1 - 12, y, with_alpha(TEAL, 12), 1.0f);
    stroke(w, with_alpha(TEAL, 110), 12, 1.2f);
    modal_brackets(dl, w);
}

void draw_header(Ctx& c, Rect w) {
    ImDrawList* dl = painter();
    emblem(dl, w.x0 + 34, w.y0 + 34, c.time);
    text_left(dl, w.x0 + 60, w.y0 + 21, "SYSTEM CALL  //  TALIRON CHRONICLE ARCHIVE", font(Family::Semi, 10),
              TEAL);
    text_left(dl, w.x0 + 60, w.y0 + 41, "VERDANCE BANNER & TIME TRAVEL", font(Family::Display, 19), ICE);

    // The chip runs from 356 to 62 left of the window's right edge. The close button starts 44
    // from that edge, which leaves 18 between them.
    const Rect chip{w.x1 - 356, w.y0 + 20, w.x1 - 356 + 294, w.y0 + 48};
    fill(chip, IM_COL32(12, 24, 42, 235), 6);
    stroke(chip, with_alpha(TEAL, 130), 6, 1.0f);
    diamond(dl, chip.x0 + 14, chip.cy(), 4.5f, TEAL);
    text_left(dl, chip.x0 + 26, chip.cy(),
              fmt::format("ACTIVE:  BANNER W{}  •  EVENT W{}", two_digits(c.snap.banner_week),
                          two_digits(c.snap.week)),
              font(Family::Display, 11.5f), MINT);

    if (close_button(Rect::centred(w.x1 - 30, w.y0 + 34, 28, 28), "cal_close")) {
        c.clicks.push_back({CalendarAction::Close});
    }
}

bool chip_at(float x, float y, const char* label, bool selected, float width) {
    // The toolbar is placed by absolute positions, so the cursor is set before each chip instead
    // of following the layout.
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    return option_chip(label, selected, width);
}

void draw_toolbar(Ctx& c, Rect w) {
    const Rect bar{w.x0 + 20, w.y0 + 76, w.x1 - 20, w.y0 + 112};
    // The bar is 36 high and its controls 30, so starting 15 above the middle leaves 3 above and
    // below.
    const float top = bar.cy() - 15;
    constexpr float SPACING = 8;

    const Rect box{bar.x0, top, bar.x0 + 430, top + 30};
    fill(box, IM_COL32(14, 21, 38, 240), 6);
    stroke(box, with_alpha(TEAL, 95), 6, 1.0f);
    ImFont* f = font(Family::Proportional, 13);
    ImGui::PushFont(f);
    // The padding brings the field to 24 high: a font size of 13 gives (24 - 13) / 2 = 5.5 above
    // and below. With the offset of 3 set further down, the field sits centred in the 30 high box.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, std::max(0.0f, (24 - f->FontSize) * 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, ICE);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, with_alpha(SLATE, 130));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, with_alpha(TEAL, 90));
    ImGui::SetCursorScreenPos(ImVec2(box.x0 + 10, box.y0 + 3));
    ImGui::SetNextItemWidth(box.w() - 20);
    // Once the search box has used Esc, the flag is dropped; otherwise the check at the end of
    // draw_calendar_window would close the window on the same key press.
    if (escape_clears_text_box("##cal_search", c.state.search, c.escape)) c.escape = false;
    ImGui::InputTextWithHint("##cal_search", SEARCH_HINT, &c.state.search);
    // The pop counts must match the six colours and two style variables pushed above, or the
    // styles leak into whatever is drawn next.
    ImGui::PopStyleColor(6);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();

    // The chip is drawn only while there is search text, because the && stops before chip_at on an
    // empty one.
    if (!c.state.search.empty() && chip_at(box.x1 + SPACING, top, "CLEAR", false, 64)) c.state.search.clear();

    // The chips are placed from right to left, each step being the spacing plus the next chip's
    // width: SYNC starts at bar.x1 - 72, BANNER + EVENT at bar.x1 - 214 and BANNER ONLY at bar.x1
    // - 340. A new width has to be changed both in the step and in the call.
    float x = bar.x1 - 72;
    if (chip_at(x, top, "SYNC", false, 72)) c.clicks.push_back({CalendarAction::Sync});
    x -= SPACING + 134;
    if (chip_at(x, top, "BANNER + EVENT", c.state.jump_both_lanes, 134)) c.state.jump_both_lanes = true;
    x -= SPACING + 118;
    if (chip_at(x, top, "BANNER ONLY", !c.state.jump_both_lanes, 118)) c.state.jump_both_lanes = false;
}

// --- rail ------------------------------------------------------------------------------------------

void draw_rail_row(Ctx& c, std::uint32_t w, std::uint32_t shown, Rect r, bool hovered) {
    ImDrawList* dl = painter();
    // `selected` is the week on the stage and `active` the save's banner week; one row can be
    // both. The selected colours then win for the background and the week text, while the diamond
    // stays gold and the NOW badge still shows.
    const bool selected = w == shown;
    const bool active = w == c.snap.banner_week;
    const auto [x0, y0, x1, y1] = r;
    if (selected) {
        fill(r, IM_COL32(24, 54, 78, 235), 6);
        stroke(r, TEAL, 6, 1.4f);
        fill({x0, y0 + 6, x0 + 3, y0 + 38}, MINT, 1.5f);
    } else {
        fill(r, hovered ? IM_COL32(20, 32, 54, 200) : IM_COL32(14, 20, 36, 140), 6);
        stroke(r, active ? IM_COL32(245, 197, 86, 150) : IM_COL32(120, 150, 195, 28), 6, 1.0f);
    }
    diamond(dl, x0 + 14, r.cy(), 4.2f, active ? GOLD : selected ? MINT : IM_COL32(70, 92, 128, 255));
    text_left(dl, x0 + 26, y0 + 14, "WEEK " + two_digits(w), font(Family::Display, 12.5f),
              selected ? ICE
              : active ? GOLD
                       : IM_COL32(198, 214, 236, 255));
    if (active) {
        const Rect badge{x0 + 92, y0 + 7, x0 + 126, y0 + 21};
        fill(badge, GOLD, 3);
        text_centred(dl, badge.cx(), badge.cy(), "NOW", font(Family::Display, 8.5f),
                     IM_COL32(20, 14, 4, 255));
    }
    const CalendarWeek& week = c.state.index.week(w);
    text_right(dl, x1 - 8, y0 + 14, fmt::format("{} SCOUT", week.scouts.size()), font(Family::Semi, 9.5f),
               selected ? TEAL : SLATE);
    text_left(dl, x0 + 26, y0 + 31, week.rail_names, font(Family::Proportional, 10.5f), SLATE);
}

void draw_rail(Ctx& c, Rect panel, const std::vector<std::uint32_t>& listed, std::uint32_t shown) {
    const Rect area = panel.grown(-6);
    ImGui::SetCursorScreenPos(area.min());
    if (ImGui::BeginChild("orv_cal_rail_scroll", ImVec2(area.w(), area.h()), false,
                          ImGuiWindowFlags_NoBackground)) {
        if (listed.empty()) {
            text_left(painter(), area.x0 + 4, area.y0 + 14, "No matching weeks",
                      font(Family::Proportional, 12), SLATE);
        }
        ImGuiListClipper clipper;
        // The clipper steps only through the rows in view, which keeps a list of thousands of
        // weeks cheap. It works out positions from this height of 48, so it must equal what
        // ItemSize takes for each row below.
        clipper.Begin(static_cast<int>(listed.size()), RAIL_ROW_H + RAIL_GAP);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::uint32_t w = listed[static_cast<std::size_t>(i)];
                const ImVec2 at = ImGui::GetCursorScreenPos();
                const Rect r{at.x, at.y, at.x + RAIL_ROW_W, at.y + RAIL_ROW_H};
                // The layout takes the row and its gap, but `r` covers the row alone, so the gap
                // between two rows does not react to the mouse.
                ImGui::ItemSize(ImVec2(RAIL_ROW_W, RAIL_ROW_H + RAIL_GAP));
                const std::string name = fmt::format("cal_week_{}", w);
                const Interaction in = interact(r, name.c_str());
                if (in.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                // Choosing a week needs no job, so it goes straight into the window state and not
                // into the clicks.
                if (in.clicked) c.state.week = w;
                draw_rail_row(c, w, shown, r, in.hovered);
            }
        }
    }
    // ImGui requires EndChild whatever BeginChild returned, so it stands outside the if.
    ImGui::EndChild();
}

// --- stage -----------------------------------------------------------------------------------------

void draw_stage_header(Ctx& c, Rect stage, std::uint32_t s, const CalendarWeek& week) {
    ImDrawList* dl = painter();
    // Only the banner week counts here. A week that is active just for events still offers the
    // jump.
    const bool active = s == c.snap.banner_week;
    const Rect card{stage.x0 + 14, stage.y0 + 12, stage.x1 - 14, stage.y0 + 66};
    fill(card, IM_COL32(16, 28, 48, 215), 8);
    stroke(card, active ? TEAL : IM_COL32(245, 197, 86, 90), 8, 1.0f);
    fill({card.x0, card.y0 + 8, card.x0 + 4, card.y1 - 8}, active ? TEAL : GOLD, 2);
    text_left(dl, card.x0 + 18, card.y0 + 20, "WEEK " + two_digits(s) + "  SHOWCASE",
              font(Family::Display, 18), active ? MINT : ICE);
    text_left(dl, card.x0 + 18, card.y0 + 40,
              fmt::format("{} Character Scout(s)   •   {} Event(s)   •   {}", week.scouts.size(),
                          week.events.size(),
                          active ? "CURRENTLY ACTIVE IN YOUR SAVE" : "READY FOR TIME JUMP"),
              font(Family::Semi, 11), active ? TEAL : SLATE);

    const float cy = card.cy();
    const Rect box{card.x1 - 196, cy - 18, card.x1 - 14, cy + 18};
    if (active) {
        fill(box, IM_COL32(18, 42, 54, 220), 18);
        stroke(box, TEAL, 18, 1.2f);
        diamond(dl, box.x0 + 26, cy, 4.5f, MINT);
        text_centred(dl, box.cx() + 8, cy, "ACTIVE  WEEK " + two_digits(s), font(Family::Display, 12.5f),
                     MINT);
        // The week the save is already on gets a badge in place of the button, so no jump to it
        // can be clicked.
        return;
    }
    // While a jump runs, the button shows a spinner and its clicks are dropped; start_time_jump
    // would not start a second one either.
    const bool moving = c.busy.moving;
    const std::string label = moving ? "SHIFTING..." : "JUMP TO WEEK " + two_digits(s);
    if (pill_button(box, "cal_jump_cta", label.c_str(), font(Family::Display, 12.5f), c.time,
                    {moving, true, moving ? ButtonIcon::Spinner : ButtonIcon::Play}) &&
        !moving) {
        c.clicks.push_back(
            {CalendarAction::Jump, s, c.state.jump_both_lanes ? CalendarLane::Both : CalendarLane::Banner});
    }
}

struct ChipPlace {
    ImVec2 at; // from the chip area's top left
    ImVec2 size;
    ImVec2 text;
};

// The sizes of one card, worked out before it has a place on screen. draw_card needs the height to
// reserve its space, then reuses the same numbers to put the parts where they were measured.
struct CardLayout {
    ImVec2 tag; // tag text size
    float title_h = 0;
    std::vector<ChipPlace> chips;
    float chips_h = 0;
    float block = 0; // text block height
    float h = 0;     // card height
};

struct CardGeometry {
    float l, art_w, art_h, tx, tw;
};

// Splits a card of width `l` into an art column and a text column. The art takes 47% of the width,
// held between 220 and 330, at a ratio of 680 to 240. In this window `l` is 662: the art is about
// 311 by 110, the text starts at 340 and is about 312 wide. The text column is never narrower than
// 120.
CardGeometry card_geometry(float l) {
    const float a = std::clamp(0.47f * l, 220.0f, 330.0f);
    const float tx = 13 + a + 16;
    return {l, a, std::round(240 * a / 680), tx, std::max(l - tx - 10, 120.0f)};
}

const char* tag_text(const CalendarBanner& b) {
    return is_main_scout(b) ? "MAIN SCOUT" : "PICK-UP SCOUT";
}

CardLayout card_layout(const CalendarBanner& b, const CardGeometry& g) {
    CardLayout out;
    out.tag = text_size(tag_text(b), font(Family::Display, 9.5f));
    out.title_h = wrapped_size(font(Family::Semi, 14.5f), banner_title(b), g.tw).y;
    // The tag's padding of 6, the gap of 7 and the 9 added for chips further down are repeated as
    // offsets in draw_card. Change them in both places, or the text no longer fits its measured
    // block.
    out.block = out.tag.y + 6 + 7 + out.title_h;
    if (b.featured && !b.featured->empty()) {
        ImFont* f = font(Family::Proportional, 11.5f);
        float x = 0, y = 0, row_h = 0;
        for (const std::string& name : *b.featured) {
            // The name wraps 16 short of the column, because the chip adds 8 of padding on each
            // side and would otherwise be wider than the column.
            const ImVec2 text = wrapped_size(f, name, g.tw - 16);
            const ImVec2 size(text.x + 16, text.y + 6);
            // A chip that would pass the column's edge starts a new row. In a column 312 wide,
            // chips of 150, 120 and 60 go to x = 0 and 155, and the third, which would end at 280
            // + 60 = 340, moves down. The test for x > 0 keeps a chip that opens a row from
            // leaving an empty row above it.
            if (x > 0 && x + size.x > g.tw) {
                y += row_h + 5;
                x = 0;
                row_h = 0;
            }
            out.chips.push_back({ImVec2(x, y), size, text});
            x += size.x + 5;
            row_h = std::max(row_h, size.y);
        }
        // `y` is the top of the last row, so adding that row's height gives the total without a
        // trailing gap.
        out.chips_h = y + row_h;
        out.block += 9 + out.chips_h;
    }
    // The taller of art and text decides the height, with a margin of 10 above and below.
    out.h = std::max(g.art_h, out.block) + 20;
    return out;
}

void draw_art(Ctx& c, const CalendarBanner& b, Rect area, ImU32 accent) {
    ImDrawList* dl = painter();
    // A missing art name and an empty one are treated alike: nothing is requested and the card
    // says there is no artwork.
    const bool named = b.art && !b.art->empty();
    const ui_kit::Texture* tex = named ? banner_art(c.art, *b.art) : nullptr;
    if (tex) {
        const auto crop =
            cover_crop(static_cast<float>(tex->width), static_cast<float>(tex->height), area.w(), area.h());
        dl->AddImageRounded(tex->id, area.min(), area.max(), crop.uv0, crop.uv1, WHITE, 6);
    } else {
        fill(area, IM_COL32(20, 30, 52, 240), 6);
        diamond(dl, area.cx(), area.cy() - 8, 7, CLEAR, 1.2f, with_alpha(TEAL, 140));
        // Asked after banner_art on purpose: a name it has just refused is already marked as
        // failed, so the card does not claim to be loading for a frame.
        const bool waiting = named && !banner_art_failed(c.art, *b.art);
        text_centred(dl, area.cx(), area.cy() + 10, waiting ? "LOADING ARTWORK" : "NO ARTWORK",
                     font(Family::Semi, 9.5f), SLATE);
    }
    stroke(area, with_alpha(accent, 90), 6, 1.0f);
}

void draw_card(Ctx& c, const CalendarBanner& b, const CardGeometry& g) {
    const CardLayout lay = card_layout(b, g);
    // The id comes from the banner's own id and week, not its position, so the hover animation
    // stays with the same banner.
    const ImGuiID id = ImGui::GetID(fmt::format("orv_bcard_{}_{}", b.id, b.week).c_str());
    Rect r;
    bool hovered = false;
    // A card scrolled out of view keeps its space but ends here. Its artwork is therefore not
    // asked for until the card comes into view.
    if (!layout_item(ImVec2(g.l, lay.h), id, r, hovered)) return;
    ImDrawList* dl = painter();
    const auto [x0, y0, x1, y1] = r;
    const ImU32 accent = is_main_scout(b) ? TEAL : PICKUP_ACCENT;
    // `p` drives the hover fade: between 0 and 1 the gradient's alpha goes from 14 to 36 and the
    // border's from 60 to 190.
    const float p = animate_bool(id, hovered, CARD_HOVER_SECONDS);
    fill(r, IM_COL32(13, 20, 36, 240), 8);
    hgrad_rect_within(dl, {x0, y0, x0 + 0.6f * g.l, y1}, with_alpha_f(accent, 22 * p + 14), CLEAR, r, 8);
    fill({x0, y0 + 8, x0 + 3, y1 - 8}, accent, 1.5f);
    stroke(r, with_alpha_f(accent, 130 * p + 60), 8, 1.0f);
    line(x1 - 9, y0 + 1, x1 - 1, y0 + 1, with_alpha(accent, 200), 1.6f);
    line(x1 - 1, y0 + 1, x1 - 1, y0 + 9, with_alpha(accent, 200), 1.6f);

    const float art_top = y0 + (lay.h - g.art_h) * 0.5f;
    draw_art(c, b, {x0 + 13, art_top, x0 + 13 + g.art_w, art_top + g.art_h}, accent);

    const float left = x0 + g.tx;
    // The text block is centred in the height inside the margins. With art 110 high and a block of
    // 60, it starts 10 + 25 = 35 below the card's top; when the text is the taller part, the extra
    // offset is 0.
    const float top = y0 + 10 + std::max((lay.h - 20 - lay.block) * 0.5f, 0.0f);
    const Rect pill{left, top, left + lay.tag.x + 14, top + lay.tag.y + 6};
    fill(pill, with_alpha(accent, 30), 3);
    stroke(pill, with_alpha(accent, 180), 3, 1.0f);
    ImFont* tag_font = font(Family::Display, 9.5f);
    dl->AddText(tag_font, tag_font->FontSize, ImVec2(pill.x0 + 7, pill.y0 + 3), accent, tag_text(b));
    const float title_top = pill.y1 + 7;
    wrapped_text(ImVec2(left, title_top), font(Family::Semi, 14.5f), ICE, banner_title(b), g.tw);
    // Chips exist only when `featured` holds names, so past this point the optional can be
    // dereferenced. card_layout adds one chip for each name in order, which lets the loop use one
    // index for both.
    if (lay.chips.empty()) return;
    const float chips_top = title_top + lay.title_h + 9;
    ImFont* chip_font = font(Family::Proportional, 11.5f);
    for (std::size_t i = 0; i < lay.chips.size(); ++i) {
        const ChipPlace& chip = lay.chips[i];
        const Rect cr{left + chip.at.x, chips_top + chip.at.y, left + chip.at.x + chip.size.x,
                      chips_top + chip.at.y + chip.size.y};
        fill(cr, IM_COL32(245, 197, 86, 22), 4);
        stroke(cr, IM_COL32(245, 197, 86, 120), 4, 0.8f);
        wrapped_text(ImVec2(cr.x0 + 8, cr.y0 + 3), chip_font, CHIP_TEXT, (*b.featured)[i], g.tw - 16);
    }
}

void draw_events(std::uint32_t s, const CalendarWeek& week, float l) {
    ImDrawList* dl = painter();
    gap(4);
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(l, 24));
        const float cy = at.y + 12;
        diamond(dl, at.x + 6, cy, 4, TEAL);
        const Rect text = text_left(dl, at.x + 18, cy, "WEEK " + two_digits(s) + "  //  EVENTS & QUESTS",
                                    font(Family::Display, 11.5f), TEAL);
        // The rule begins 10 after the heading, which itself starts at 18.
        line(at.x + 28 + text.w(), cy, at.x + l, cy, with_alpha(TEAL, 55), 1.0f);
    }
    gap(4);
    ImFont* tag_font = font(Family::Display, 9);
    ImFont* name_font = font(Family::Semi, 12.5f);
    for (const CalendarEvent* e : week.events) {
        const std::string tag = cut_line(upper_case(event_label(*e)));
        const ImVec2 tag_text = text_size(tag, tag_font);
        const ImVec2 tag_size(tag_text.x + 12, tag_text.y + 6);
        // The name starts 28 + 10 beyond the tag's width and stops 12 before the row's edge. With
        // a row of 662 and a tag of 72 that leaves 662 - 110 - 12 = 540; it never goes below 80.
        const float wrap = std::max(l - (tag_size.x + 38) - 12, 80.0f);
        const ImVec2 name = wrapped_size(name_font, event_name(*e), wrap);
        Rect r;
        bool hovered = false;
        const ImGuiID id = ImGui::GetID(fmt::format("orv_event_{}_{}", e->id, e->week).c_str());
        // The row fits the taller of tag and name plus 14 in all. An event out of view draws
        // nothing, but its space and the gap after it still count.
        if (layout_item(ImVec2(l, std::max(tag_size.y, name.y) + 14), id, r, hovered)) {
            fill(r, hovered ? IM_COL32(15, 24, 42, 225) : IM_COL32(15, 24, 42, 190), 6);
            stroke(r, with_alpha(TEAL, hovered ? 90 : 40), 6, 1.0f);
            diamond(dl, r.x0 + 14, r.cy(), 3.5f, GOLD);
            const Rect tr{r.x0 + 28, r.cy() - tag_size.y * 0.5f, r.x0 + 28 + tag_size.x,
                          r.cy() + tag_size.y * 0.5f};
            fill(tr, IM_COL32(245, 197, 86, 24), 3);
            stroke(tr, IM_COL32(245, 197, 86, 130), 3, 0.8f);
            dl->AddText(tag_font, tag_font->FontSize, ImVec2(tr.x0 + 6, tr.y0 + 3), GOLD, tag.c_str());
            wrapped_text(ImVec2(tr.x1 + 10, r.cy() - name.y * 0.5f), name_font, ICE, event_name(*e), wrap);
        }
        gap(5);
    }
}

void draw_stage_body(Ctx& c, Rect stage, std::uint32_t s, const CalendarWeek& week) {
    const Rect body{stage.x0 + 12, stage.y0 + 66 + 10, stage.x1 - 6, stage.y1 - 8};
    ImGui::SetCursorScreenPos(body.min());
    // The id includes the week, so each week has a scroll position of its own and a newly chosen
    // week does not open halfway down.
    const ImGuiID scroll_id = derived_id(ImGui::GetID("orv_cal_stage_scroll"), static_cast<int>(s));
    if (ImGui::BeginChild(scroll_id, ImVec2(body.w(), body.h()), false, ImGuiWindowFlags_NoBackground)) {
        // The content stays 18 short of the child's width, which leaves room for the 6 wide
        // scrollbar.
        const float l = body.w() - 18;
        if (week.scouts.empty()) {
            gap(6);
            // The position is read before Dummy moves the cursor. Text painted through the draw
            // list takes no layout space, so Dummy reserves it.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImFont* f = font(Family::Semi, 12);
            const char* text = "No new character scouts debut this week. Previous banners stay available.";
            const ImVec2 size = wrapped_size(f, text, l);
            ImGui::Dummy(ImVec2(l, size.y));
            wrapped_text(at, f, SLATE, text, l);
            gap(8);
        }
        const CardGeometry g = card_geometry(l);
        for (const CalendarBanner* b : week.scouts) {
            draw_card(c, *b, g);
            gap(8);
        }
        if (!week.events.empty()) draw_events(s, week, l);
        gap(6);
    }
    ImGui::EndChild();
}

void draw_content(Ctx& c, Rect w) {
    const Rect rail{w.x0 + 20, w.y0 + 118, w.x0 + 248, w.y1 - 34};
    const Rect stage{w.x0 + 262, w.y0 + 118, w.x1 - 20, w.y1 - 34};
    fill(rail, IM_COL32(11, 16, 30, 210), 8);
    stroke(rail, with_alpha(TEAL, 42), 8, 1.0f);
    fill(stage, IM_COL32(10, 15, 28, 200), 8);
    stroke(stage, IM_COL32(120, 150, 200, 42), 8, 1.0f);

    // Without a schedule there are no weeks to list, so the stage shows the record's status
    // instead, be it progress or an error.
    if (!c.snap.data) {
        const Rect inner = stage.grown(-20);
        wrapped_text(inner.min(), font(Family::Semi, 13.5f), TEAL, c.snap.status, inner.w());
        return;
    }
    // The list is a reference into the window state. A click in the rail changes only the chosen
    // week, so the list stays valid while its rows are drawn.
    draw_rail(c, rail, listed_weeks(c.state, c.snap), shown_week(c.state, c.snap, c.busy));
    // A row clicked just now shows on the stage in this frame already.
    const std::uint32_t s = shown_week(c.state, c.snap, c.busy);
    const CalendarWeek& week = c.state.index.week(s);
    draw_stage_header(c, stage, s, week);
    draw_stage_body(c, stage, s, week);
}

void draw_footer(const Ctx& c, Rect w) {
    line(w.x0 + 16, w.y1 - 28, w.x1 - 16, w.y1 - 28, with_alpha(TEAL, 40), 1.0f);
    // A long error text stops at the window's edge.
    painter()->PushClipRect(ImVec2(w.x0 + 16, w.y1 - 28), ImVec2(w.x1 - 16, w.y1), true);
    text_left(painter(), w.x0 + 24, w.y1 - 14, c.snap.status, font(Family::Semi, 10.5f), TEAL);
    painter()->PopClipRect();
}

} // namespace

const std::vector<std::uint32_t>& listed_weeks(CalendarWindowState& state,
                                               const CalendarSyncState& snapshot) {
    // Comparing pointers is enough, because a schedule is never changed in place and a new one
    // arrives as a new object. `indexed` also keeps the schedule alive, which the index needs
    // since it points into it.
    if (state.indexed != snapshot.data) {
        state.indexed = snapshot.data;
        state.index = state.indexed ? CalendarIndex(*state.indexed) : CalendarIndex();
        // The remembered query is reset together with the full list, so the two still belong
        // together. If the box holds text, the check below differs and searches the new index.
        state.listed_query.clear();
        state.listed = state.index.search("");
    }
    if (state.listed_query != state.search) {
        state.listed_query = state.search;
        state.listed = state.index.search(state.search);
    }
    return state.listed;
}

// Picks the week for the stage and normally stores it as the choice. During a sync with nothing
// chosen, a banner week of 1 shows week 1 but leaves state.week at 0; when the sync reports week
// 12, the stage moves there. If a search leaves out the banner week, the list's first week is
// shown and stored instead.
std::uint32_t shown_week(CalendarWindowState& state, const CalendarSyncState& snapshot, CalendarBusy busy) {
    const std::uint32_t shown = select_week(state.week, snapshot.banner_week, listed_weeks(state, snapshot));
    // Until the sync has told the save's banner week, a week nobody chose follows it.
    const bool follows_save =
        state.week == 0 && busy.syncing && shown == select_week(0, snapshot.banner_week, {});
    if (!follows_save) state.week = shown;
    return shown;
}

Rect calendar_window_rect(Rect screen) {
    return Rect::centred(screen.cx(), screen.cy(), WINDOW_W, WINDOW_H);
}

std::vector<CalendarClick> draw_calendar_window(CalendarWindowState& state, const CalendarSyncState& snapshot,
                                                CalendarBusy busy, BannerArtCache& art, Rect screen,
                                                float time, bool escape) {
    Ctx c{state, snapshot, busy, art, time, {}, escape};

    // With no item spacing, each item moves the layout by exactly its own size. The gaps between
    // cards and the row height given to the clipper depend on that.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6.0f);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, with_alpha(TEAL, 70));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, with_alpha(TEAL, 120));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, with_alpha(TEAL, 160));

    fill(screen, IM_COL32(3, 6, 14, 212), 18);
    const Rect w = calendar_window_rect(screen);
    // Four strips surround the window without covering it, so clicks inside never count as
    // outside. The top and bottom strips span the full width and the side ones only the window's
    // height. On a 1280 by 720 screen the window covers x from 150 to 1130 and y from 66 to 654.
    const Rect outside[4] = {{screen.x0, screen.y0, screen.x1, w.y0},
                             {screen.x0, w.y1, screen.x1, screen.y1},
                             {screen.x0, w.y0, w.x0, w.y1},
                             {w.x1, w.y0, screen.x1, w.y1}};
    for (int i = 0; i < 4; ++i) {
        const std::string name = fmt::format("cal_out{}", i);
        if (interact(outside[i], name.c_str()).clicked) c.clicks.push_back({CalendarAction::Close});
    }
    draw_body(w);
    draw_header(c, w);
    // The toolbar comes before the content so that an edited search filters the rail in the same
    // frame, and before the Esc check below so that the search box can take the key first.
    draw_toolbar(c, w);
    draw_content(c, w);
    draw_footer(c, w);
    if (c.escape) c.clicks.push_back({CalendarAction::Close});

    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    // A plain return would copy the list, since it is a member of a local and not a local itself.
    return std::move(c.clicks);
}

} // namespace launcher
