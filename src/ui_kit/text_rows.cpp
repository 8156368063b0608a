/*
 * Turns lines into wrapped rows at fixed heights, then paints the rows that meet the clip
 * rectangle. New lines only mark the layout stale; the layout pass measures them and stores byte
 * ranges, with which the draw pass slices the same strings. Those ranges fit only the lines they
 * were measured from, so a layout must follow new lines before the next draw.
 */
#include "ui_kit/text_rows.h"

#include "core/text.h"

#include <algorithm>

namespace launcher::ui_kit {

void TextRows::set_lines(std::vector<std::string> lines) {
    for (std::string& line : lines)
        if (line.size() > MAX_DRAWN_LINE) line = cut_line(line);
    lines_ = std::move(lines);
    dirty_ = true;
}

void TextRows::layout(ImFont* font, float width, float gap_after_line) {
    if (!dirty_ && font == font_ && width == width_ && gap_after_line == gap_) return;
    font_ = font;
    width_ = width;
    gap_ = gap_after_line;
    dirty_ = false;
    laid_out_ = true;
    rows_.clear();
    float y = 0.0f;
    const float line_h = font->FontSize;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const char* const begin = lines_[i].data();
        const char* const end = begin + lines_[i].size();
        const char* s = begin;
        // The body runs once even for an empty line, which gets a row of zero bytes and keeps its
        // height.
        do {
            const char* row_end =
                s < end ? font->CalcWordWrapPositionA(1.0f, s, end, std::max(width, 1.0f)) : end;
            if (row_end == s && s < end) ++row_end; // a glyph wider than the row still takes one
            rows_.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(s - begin),
                             static_cast<std::uint32_t>(row_end - begin), y});
            y += line_h;
            s = row_end;
            // Blanks after a break go into no row, so the next row starts flush left.
            while (s < end && (*s == ' ' || *s == '\t' || *s == '\n'))
                ++s;
        } while (s < end);
        y += gap_after_line;
    }
    height_ = y;
}

void TextRows::draw(ImU32 colour) const {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (font_) {
        const float line_h = font_->FontSize;
        const float top = dl->GetClipRectMin().y - origin.y;
        const float bottom = dl->GetClipRectMax().y - origin.y;
        // Rows are sorted by y, so a binary search finds the first that may show: with 16-pixel
        // rows and a view starting at 100, it begins at y 84.
        auto it = std::lower_bound(rows_.begin(), rows_.end(), top - line_h,
                                   [](const Row& r, float y) { return r.y < y; });
        for (; it != rows_.end() && it->y <= bottom; ++it) {
            const std::string& line = lines_[it->line];
            dl->AddText(font_, font_->FontSize, ImVec2(origin.x, origin.y + it->y), colour,
                        line.data() + it->begin, line.data() + it->end);
        }
    }
    // Claims the full height, so the scroll range also covers rows not drawn.
    ImGui::Dummy(ImVec2(std::max(width_, 0.0f), height_));
}

} // namespace launcher::ui_kit
