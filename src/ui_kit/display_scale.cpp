/*
 * Fits a layout in logical units onto physical pixels. One factor serves both axes, ImGui's io is
 * rewritten so that layout and pointer share logical units, and the finished vertices are then
 * nudged in place, which has to happen before they are drawn.
 */
#include "ui_kit/display_scale.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace launcher::ui_kit {

float fitted_scale(float content_scale, int logical_w, int logical_h, int work_w, int work_h) {
    float scale = content_scale > 0.0f ? content_scale : 1.0f;
    // The smaller ratio wins: 1200 × 800 units at content scale 2 on an 1800 × 1400 area give 1.5
    // by width and 1.75 by height, so 1.5.
    if (work_w > 0 && logical_w > 0) scale = std::min(scale, static_cast<float>(work_w) / logical_w);
    if (work_h > 0 && logical_h > 0) scale = std::min(scale, static_cast<float>(work_h) / logical_h);
    return scale;
}

int scaled_length(int logical, float scale) {
    return static_cast<int>(std::lround(static_cast<float>(logical) * scale));
}

void use_logical_display(ImGuiIO& io, ImVec2 logical) {
    const ImVec2 window = io.DisplaySize;
    if (window.x <= 0 || window.y <= 0 || logical.x <= 0 || logical.y <= 0) return; // minimised
    const ImVec2 to_logical(logical.x / window.x, logical.y / window.y);
    io.DisplaySize = logical;
    // Size times scale must stay the same framebuffer: 1500 window pixels at ratio 1 shown as 1000
    // units need a ratio of 1.5.
    io.DisplayFramebufferScale =
        ImVec2(io.DisplayFramebufferScale.x / to_logical.x, io.DisplayFramebufferScale.y / to_logical.y);
    // ImGui marks an absent pointer with -FLT_MAX; scaling that would turn it into an ordinary
    // position.
    if (io.MousePos.x > -FLT_MAX && io.MousePos.y > -FLT_MAX)
        io.MousePos = ImVec2(io.MousePos.x * to_logical.x, io.MousePos.y * to_logical.y);
}

void snap_glyphs_to_rows(ImDrawData& data, const ImFontAtlas& atlas) {
    const float scale = data.FramebufferScale.y;
    if (scale <= 0 || std::fabs(scale - std::round(scale)) < 1e-4f) return; // rows on whole units already
    const ImVec2 white = atlas.TexUvWhitePixel;
    // Thick lines are drawn from a strip of the atlas too; they are shapes, not glyphs.
    ImVec2 lines_min(2, 2), lines_max(-1, -1);
    // The box starts inverted, so without a packed strip no uv falls inside it.
    if (atlas.PackIdLines >= 0 && atlas.PackIdLines < atlas.CustomRects.Size && atlas.TexWidth > 0 &&
        atlas.TexHeight > 0) {
        const ImFontAtlasCustomRect& r = atlas.CustomRects[atlas.PackIdLines];
        lines_min =
            ImVec2(static_cast<float>(r.X) / atlas.TexWidth, static_cast<float>(r.Y) / atlas.TexHeight);
        lines_max = ImVec2(static_cast<float>(r.X + r.Width) / atlas.TexWidth,
                           static_cast<float>(r.Y + r.Height) / atlas.TexHeight);
    }
    const auto is_glyph = [&](const ImVec2& uv) {
        if (uv.x == white.x && uv.y == white.y) return false;
        return !(uv.x >= lines_min.x && uv.x <= lines_max.x && uv.y >= lines_min.y && uv.y <= lines_max.y);
    };
    const float top = data.DisplayPos.y;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback || cmd.TextureId != atlas.TexID) continue;
            for (unsigned int i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
                ImDrawVert& v =
                    list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i)])];
                // At scale 1.5 a vertex 11 units down lies at row 16.5, rounds to 17 and moves to
                // 11.33 units.
                if (!is_glyph(v.uv)) continue;
                // Rounding is idempotent, so a vertex shared by two triangles moves once.
                v.pos.y = top + std::round((v.pos.y - top) * scale) / scale;
            }
        }
    }
}

} // namespace launcher::ui_kit
