/*
 * Finds the one command that draws a given texture and recovers, from its vertices alone, the
 * linear map from framebuffer pixels to texture coordinates. find_live_picture() gives up with
 * nullopt as soon as the frame breaks one of its conditions, so a returned split has passed them
 * all. The rectangle helpers do the cutting around such a picture; intersect() may return an
 * inverted rectangle, and empty() is the test that recognises it.
 */
#include "ui_kit/live_picture.h"

#include <algorithm>
#include <cmath>

namespace launcher::ui_kit {

bool empty(const PixelRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// Rectangles that do not meet give inverted sides, not zeros: {0, 0, 10, 10} and {20, 0, 30, 10}
// give x0 = 20 and x1 = 10. Check the result with empty() before using its size.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

std::vector<PixelRect> subtract(const PixelRect& r, const std::vector<PixelRect>& holes) {
    std::vector<PixelRect> parts{r};
    for (const PixelRect& hole : holes) {
        std::vector<PixelRect> next;
        for (const PixelRect& p : parts) {
            const PixelRect h = intersect(p, hole);
            if (empty(h)) {
                next.push_back(p);
                continue;
            }
            // The strips above and below take the full width, those left and right only the hole's
            // rows, so no pieces overlap. Cutting {2, 3, 5, 6} out of {0, 0, 10, 10} leaves areas
            // 30 + 40 + 6 + 15 = 91, which is 100 less the hole's 9.
            const PixelRect pieces[] = {{p.x0, p.y0, p.x1, h.y0},
                                        {p.x0, h.y1, p.x1, p.y1},
                                        {p.x0, h.y0, h.x0, h.y1},
                                        {h.x1, h.y0, p.x1, h.y1}};
            for (const PixelRect& piece : pieces) {
                if (!empty(piece)) next.push_back(piece);
            }
        }
        parts = std::move(next);
    }
    return parts;
}

std::optional<LiveSplit> find_live_picture(const ImDrawData& data, const LivePicture& live) {
    std::optional<LiveSplit> split;
    const ImDrawList* live_list = nullptr;
    const ImDrawCmd* live_cmd = nullptr;
    std::size_t ordinal = 0;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
            if (cmd.UserCallback) return std::nullopt;
            if (cmd.TextureId == live.texture && cmd.ElemCount > 0) {
                // A second command with the texture ends the search, as the split can name only
                // one position.
                if (live_cmd) return std::nullopt;
                live_list = data.CmdLists[l];
                live_cmd = &cmd;
                split.emplace();
                split->live = ordinal;
            }
            ++ordinal;
        }
    }
    if (!live_cmd || live.width <= 0 || live.height <= 0) return std::nullopt;
    const ImDrawVert* vtx = live_list->VtxBuffer.Data + live_cmd->VtxOffset;
    const ImDrawIdx* idx = live_list->IdxBuffer.Data + live_cmd->IdxOffset;
    // The map from positions to texture coordinates, from the vertices of full alpha: the toolkit
    // clamps the coordinates of the anti-aliased fringe outside the picture's rectangle.
    const ImDrawVert *left = nullptr, *right = nullptr, *top = nullptr, *bottom = nullptr;
    ImVec2 uv_min(1e30f, 1e30f), uv_max(-1e30f, -1e30f);
    for (unsigned int i = 0; i < live_cmd->ElemCount; ++i) {
        const ImDrawVert* v = &vtx[idx[i]];
        uv_min = ImVec2(std::min(uv_min.x, v->uv.x), std::min(uv_min.y, v->uv.y));
        uv_max = ImVec2(std::max(uv_max.x, v->uv.x), std::max(uv_max.y, v->uv.y));
        if ((v->col & IM_COL32_A_MASK) != IM_COL32_A_MASK) continue;
        if (!left || v->pos.x < left->pos.x) left = v;
        if (!right || v->pos.x > right->pos.x) right = v;
        if (!top || v->pos.y < top->pos.y) top = v;
        if (!bottom || v->pos.y > bottom->pos.y) bottom = v;
    }
    // The four extremes are first set by the same vertex, so testing left covers them all; it
    // stays null when no vertex has full alpha. The minimum spans keep the divisions below away
    // from zero.
    if (!left || right->pos.x - left->pos.x < 1.0f || bottom->pos.y - top->pos.y < 1.0f) return std::nullopt;
    // Slope and offset of u = au * x + bu. With u = 0 at x = 100 and u = 1 at x = 300, au = 0.005
    // and bu = -0.5.
    const float au = (right->uv.x - left->uv.x) / (right->pos.x - left->pos.x);
    const float bu = left->uv.x - au * left->pos.x;
    const float av = (bottom->uv.y - top->uv.y) / (bottom->pos.y - top->pos.y);
    const float bv = top->uv.y - av * top->pos.y;
    // Two vertices per axis fixed the map, so every vertex is now checked against it. The clamp
    // reproduces the fringe's limited coordinates; a rotated picture fails here.
    for (unsigned int i = 0; i < live_cmd->ElemCount; ++i) {
        const ImDrawVert& v = vtx[idx[i]];
        const float u = std::clamp(au * v.pos.x + bu, uv_min.x, uv_max.x);
        const float w = std::clamp(av * v.pos.y + bv, uv_min.y, uv_max.y);
        if (std::abs(u - v.uv.x) > 1e-4f || std::abs(w - v.uv.y) > 1e-4f) return std::nullopt;
    }
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    split->texture = live.texture;
    // A position is pixel / scale + off. Put into u = au * position + bu, that gives the factor au
    // / scale and the constant au * off + bu.
    split->ku = au / scale.x;
    split->cu = au * off.x + bu;
    split->kv = av / scale.y;
    split->cv = av * off.y + bv;
    // In texels: t = k * pixel + c; one to one when k is 1 and c whole, so that a pixel's centre
    // falls on a texel's centre and no filter changes what it shows.
    const auto whole = [](float c) { return std::abs(c - std::round(c)) < 1e-3f; };
    const float kx = split->ku * static_cast<float>(live.width),
                cx = split->cu * static_cast<float>(live.width);
    const float ky = split->kv * static_cast<float>(live.height),
                cy = split->cv * static_cast<float>(live.height);
    // The tolerance on the factor is tight because its error grows with distance: 1e-5 over 2000
    // pixels is already 0.02 texel.
    split->one_to_one = std::abs(kx - 1.0f) < 1e-5f && std::abs(ky - 1.0f) < 1e-5f && whole(cx) && whole(cy);
    for (const ImVec4& r : live.opaque) {
        // Rounds inwards so that no partly covered pixel counts as opaque. The 1e-3 absorbs float
        // noise: an edge at 10.0004 still gives 10, not 11.
        const PixelRect p{static_cast<int>(std::ceil((r.x - off.x) * scale.x - 1e-3f)),
                          static_cast<int>(std::ceil((r.y - off.y) * scale.y - 1e-3f)),
                          static_cast<int>(std::floor((r.z - off.x) * scale.x + 1e-3f)),
                          static_cast<int>(std::floor((r.w - off.y) * scale.y + 1e-3f))};
        if (!empty(p)) split->opaque.push_back(p);
    }
    return split;
}

} // namespace launcher::ui_kit
