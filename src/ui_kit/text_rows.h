#pragma once
// Long lists of text inside a scroll area: each line cut at MAX_DRAWN_LINE, wrapped at the area's
// width once, and only the rows in view drawn each frame, so neither a huge line nor a huge list
// can outgrow a draw list or stall a frame.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace launcher::ui_kit {

class TextRows {
  public:
    // Lays the lines out anew when `generation` differs from the last one (the lines are made only
    // then, by `make_lines`), or the font or the width changed; cheap otherwise. `gap_after_line` is
    // the space below each line's last row.
    template <class MakeLines>
    void update_for(std::uint64_t generation, MakeLines&& make_lines, ImFont* font, float width,
                    float gap_after_line = 0.0f) {
        if (generation_ != generation || !laid_out_) {
            generation_ = generation;
            set_lines(make_lines());
        }
        layout(font, width, gap_after_line);
    }

    float height() const { return height_; }

    // In the current window (a scroll area): takes up the whole height at the cursor and draws the
    // rows that the window's clip rectangle shows.
    void draw(ImU32 colour) const;

  private:
    struct Row {
        std::uint32_t line;
        std::uint32_t begin, end; // bytes of the (cut) line
        float y;                  // from the top of the list
    };
    void set_lines(std::vector<std::string> lines);
    void layout(ImFont* font, float width, float gap_after_line);

    std::vector<std::string> lines_; // as drawn: cut
    std::vector<Row> rows_;
    ImFont* font_ = nullptr;
    float width_ = -1.0f, gap_ = 0.0f, height_ = 0.0f;
    std::uint64_t generation_ = 0;
    bool laid_out_ = false, dirty_ = true;
};

} // namespace launcher::ui_kit
