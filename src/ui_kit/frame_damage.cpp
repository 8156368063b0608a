/*
 * Folds a frame's triangles into one hash per framebuffer tile and turns the tiles whose hash
 * differs from the last frame's into a short list of rectangles. update() does the hashing, fed by
 * command_scissor() and vertex_hash(), and dirty_rects() joins the changed tiles. The hashes of
 * two frames live in two vectors that swap places at the end of update(), so it has to run once
 * per frame and before drawn_within(), which reads the tiles it marked. clip_rect_for() goes the
 * other way, from a pixel rectangle to a clip rectangle that command_scissor() maps back.
 */
#include "ui_kit/frame_damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace launcher::ui_kit {

namespace {

constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;

// The result depends on the order of the calls, so a tile's hash changes when two overlapping
// triangles swap places in the drawing order.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + K + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

// Packs the raw bits rather than comparing values, so 0.0f and -0.0f count as different; that
// costs at most a needless repaint.
std::uint64_t pair(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) |
           (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(b)) << 32);
}

std::uint64_t vertex_hash(std::uint64_t h, const ImDrawVert& v) {
    h = mix(h, pair(v.pos.x, v.pos.y));
    h = mix(h, pair(v.uv.x, v.uv.y));
    return mix(h, v.col);
}

// Tile rows of dirty runs, merged downwards where a run spans the same columns as the one above.
std::vector<PixelRect> dirty_rects(const std::vector<bool>& dirty, int cols, int rows, int fb_w, int fb_h,
                                   std::size_t max_rects = FrameDamage::MAX_RECTS) {
    constexpr int T = FrameDamage::TILE;
    std::vector<PixelRect> rects;
    std::vector<std::size_t> open; // rects that ended on the previous row
    for (int r = 0; r < rows; ++r) {
        std::vector<std::size_t> now;
        for (int c = 0; c < cols;) {
            if (!dirty[static_cast<std::size_t>(r * cols + c)]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < cols && dirty[static_cast<std::size_t>(r * cols + end)])
                ++end;
            // The last column and row may be partial tiles. In a framebuffer 100 pixels wide, a
            // run over columns 2 and 3 gives x0 = 64 and x1 = min(128, 100) = 100.
            const int x0 = c * T, x1 = std::min(end * T, fb_w);
            const int y0 = r * T, y1 = std::min((r + 1) * T, fb_h);
            // Only an exact match of both sides extends a rectangle; a wider or narrower run
            // starts a new one. Runs in a row are separated by a clean tile, so at most one open
            // rectangle can match.
            auto above = std::find_if(open.begin(), open.end(),
                                      [&](std::size_t i) { return rects[i].x0 == x0 && rects[i].x1 == x1; });
            if (above != open.end()) {
                rects[*above].y1 = y1;
                now.push_back(*above);
            } else {
                rects.push_back({x0, y0, x1, y1});
                now.push_back(rects.size() - 1);
            }
            c = end;
        }
        // Rectangles without a run in this row drop out here, so one clean row ends a rectangle
        // even if the same columns are dirty again below.
        open = std::move(now);
    }
    // The bounding box also takes in the clean tiles between the rectangles: the result may cover
    // more than the dirty tiles, but not less.
    if (rects.size() > max_rects) rects.assign(1, bounding_box(rects));
    return rects;
}

} // namespace

PixelRect bounding_box(const std::vector<PixelRect>& rects) {
    if (rects.empty()) return {};
    // Starts from a real rectangle; starting from a zeroed one would stretch the box to the
    // origin.
    PixelRect box = rects.front();
    for (const PixelRect& r : rects) {
        box.x0 = std::min(box.x0, r.x0);
        box.y0 = std::min(box.y0, r.y0);
        box.x1 = std::max(box.x1, r.x1);
        box.y1 = std::max(box.y1, r.y1);
    }
    return box;
}

PixelRect command_scissor(const ImDrawCmd& cmd, const ImDrawData& data, int fb_height) {
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const ImVec2 lo((cmd.ClipRect.x - off.x) * scale.x, (cmd.ClipRect.y - off.y) * scale.y);
    const ImVec2 hi((cmd.ClipRect.z - off.x) * scale.x, (cmd.ClipRect.w - off.y) * scale.y);
    if (hi.x <= lo.x || hi.y <= lo.y) return {};
    // As glScissor receives it: x, bottom-up y, width, height, each truncated.
    const int x = static_cast<int>(lo.x);
    // Truncation acts on the bottom-up y, so the top edge is not simply lo.y cut to an integer.
    // With fb_height 100, lo.y 10 and hi.y 40.5, y = 59 and h = 30, which returns rows 11 to 41.
    const int y = static_cast<int>(static_cast<float>(fb_height) - hi.y);
    const int w = static_cast<int>(hi.x - lo.x);
    const int h = static_cast<int>(hi.y - lo.y);
    if (w <= 0 || h <= 0) return {};
    return {x, fb_height - y - h, x + w, fb_height - y};
}

// With scale 1, no offset and a height of 100, box {10, 20, 30, 40} becomes (10.25, 19.5, 30.5,
// 39.75). command_scissor() then gets x = 10, y = int(60.25) = 60, w = int(20.25) = 20 and h = 20,
// which is the box again.
ImVec4 clip_rect_for(const PixelRect& box, const ImDrawData& data) {
    if (box.width() <= 0 || box.height() <= 0) return ImVec4(0, 0, 0, 0);
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    // Quarter-pixel offsets keep the renderer's truncations on the intended side of each edge.
    return ImVec4((static_cast<float>(box.x0) + 0.25f) / scale.x + off.x,
                  (static_cast<float>(box.y0) - 0.5f) / scale.y + off.y,
                  (static_cast<float>(box.x1) + 0.5f) / scale.x + off.x,
                  (static_cast<float>(box.y1) - 0.25f) / scale.y + off.y);
}

std::vector<PixelRect> FrameDamage::update(const ImDrawData& data, int fb_width, int fb_height,
                                           const TextureGeneration& generation, CommandRange range) {
    // Returns before any member changes, so the hashes of the last frame with a real size stay the
    // reference.
    if (fb_width <= 0 || fb_height <= 0) return {};
    if (fb_width != fb_width_ || fb_height != fb_height_) {
        fb_width_ = fb_width;
        fb_height_ = fb_height;
        // Rounds up so that a partial tile at the edge has its own hash: 100 pixels need (100 +
        // 31) / 32 = 4 columns.
        cols_ = (fb_width + TILE - 1) / TILE;
        rows_ = (fb_height + TILE - 1) / TILE;
        valid_ = false;
    }
    const std::size_t tiles = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
    // After the swap in the last call this vector holds older hashes, so it must be zeroed.
    // previous_ is only resized: what it holds after a size change goes unread, because valid_ is
    // false then.
    current_.assign(tiles, 0);
    previous_.resize(tiles, 0);
    drawn_.assign(tiles, false);

    bool unhashable = false; // a draw callback or a NaN position: no telling what it touches
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    std::size_t ordinal = 0;
    for (int l = 0; l < data.CmdListsCount && !unhashable; ++l) {
        const ImDrawList* list = data.CmdLists[l];
        const ImDrawVert* vtx = list->VtxBuffer.Data;
        const ImDrawIdx* idx = list->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // The counter advances for skipped commands too, so positions keep the meaning they
            // have in find_live_picture(), which counts across the lists in the same way.
            if (!range.contains(ordinal++)) continue;
            if (cmd.UserCallback) {
                unhashable = true;
                break;
            }
            const PixelRect clip = command_scissor(cmd, data, fb_height);
            const PixelRect screen{std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, fb_width),
                                   std::min(clip.y1, fb_height)};
            if (screen.x1 <= screen.x0 || screen.y1 <= screen.y0) continue;
            std::uint64_t state = mix(K, reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            // Without a generation callback, new pixels under an unchanged texture id leave the
            // hash as it was.
            state = mix(state, generation ? generation(cmd.TextureId) : 0);
            // The clip goes in before it is cut to the framebuffer. A clip edge that moves
            // therefore changes every tile the command's triangles touch, not just those the edge
            // crosses.
            state = mix(state, static_cast<std::uint64_t>(static_cast<std::uint32_t>(clip.x0)) |
                                   (static_cast<std::uint64_t>(static_cast<std::uint32_t>(clip.y0)) << 32));
            state = mix(state, static_cast<std::uint64_t>(static_cast<std::uint32_t>(clip.x1)) |
                                   (static_cast<std::uint64_t>(static_cast<std::uint32_t>(clip.y1)) << 32));
            for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert& a = vtx[cmd.VtxOffset + idx[cmd.IdxOffset + i]];
                const ImDrawVert& b = vtx[cmd.VtxOffset + idx[cmd.IdxOffset + i + 1]];
                const ImDrawVert& c = vtx[cmd.VtxOffset + idx[cmd.IdxOffset + i + 2]];
                // The pixels the triangle can touch, a pixel of margin around its corners.
                const float min_x = (std::min({a.pos.x, b.pos.x, c.pos.x}) - off.x) * scale.x;
                const float max_x = (std::max({a.pos.x, b.pos.x, c.pos.x}) - off.x) * scale.x;
                const float min_y = (std::min({a.pos.y, b.pos.y, c.pos.y}) - off.y) * scale.y;
                const float max_y = (std::max({a.pos.y, b.pos.y, c.pos.y}) - off.y) * scale.y;
                // A NaN is unequal to itself and fails this test; converting it to int below would
                // be undefined.
                if (!(min_x == min_x && max_x == max_x && min_y == min_y && max_y == max_y)) {
                    unhashable = true;
                    break;
                }
                const int x0 = std::max(screen.x0, static_cast<int>(std::max(std::floor(min_x) - 1, -1e6f)));
                const int y0 = std::max(screen.y0, static_cast<int>(std::max(std::floor(min_y) - 1, -1e6f)));
                const int x1 = std::min(screen.x1, static_cast<int>(std::min(std::ceil(max_x) + 1, 1e6f)));
                const int y1 = std::min(screen.y1, static_cast<int>(std::min(std::ceil(max_y) + 1, 1e6f)));
                if (x1 <= x0 || y1 <= y0) continue;
                std::uint64_t h = vertex_hash(vertex_hash(vertex_hash(state, a), b), c);
                // x1 and y1 are exclusive, hence the - 1: x1 = 64 ends in tile 63 / 32 = 1 and
                // leaves tile 2 alone.
                for (int ty = y0 / TILE; ty <= (y1 - 1) / TILE; ++ty) {
                    const auto first = static_cast<std::size_t>(ty * cols_);
                    std::uint64_t* row = &current_[first];
                    for (int tx = x0 / TILE; tx <= (x1 - 1) / TILE; ++tx) {
                        // Each tile under the triangle's bounds gets the hash of the whole
                        // triangle. One that moves thus changes the tiles it left as well as those
                        // it entered.
                        row[tx] = mix(row[tx], h);
                        drawn_[first + static_cast<std::size_t>(tx)] = true;
                    }
                }
            }
            if (unhashable) break;
        }
    }

    std::vector<PixelRect> rects;
    if (unhashable || !valid_) {
        rects.push_back({0, 0, fb_width, fb_height});
    } else {
        std::vector<bool> dirty(tiles);
        bool any = false;
        for (std::size_t i = 0; i < tiles; ++i) {
            // A tile whose triangles are all gone is back at 0 and differs from its old hash, so
            // vanished content is repainted too.
            dirty[i] = current_[i] != previous_[i];
            any = any || dirty[i];
        }
        if (any) rects = dirty_rects(dirty, cols_, rows_, fb_width, fb_height);
    }
    // Incomplete hashes are no reference for the next frame.
    valid_ = !unhashable;
    // The loops stopped early, so the marks are incomplete; marking all tiles keeps drawn_within()
    // from leaving out something that was drawn.
    if (unhashable) drawn_.assign(tiles, true);
    std::swap(previous_, current_);
    return rects;
}

std::vector<PixelRect> FrameDamage::drawn_within(const PixelRect& box) const {
    std::vector<bool> mask(drawn_.size());
    // Raising negative edges to 0 keeps the tile index in range. Before the first update there are
    // no rows, so the result is empty.
    for (int r = std::max(box.y0, 0) / TILE; r < rows_ && r * TILE < box.y1; ++r) {
        for (int c = std::max(box.x0, 0) / TILE; c < cols_ && c * TILE < box.x1; ++c) {
            const auto i = static_cast<std::size_t>(r * cols_ + c);
            mask[i] = drawn_[i];
        }
    }
    std::vector<PixelRect> rects = dirty_rects(mask, cols_, rows_, fb_width_, fb_height_, MAX_DRAWN_RECTS);
    std::vector<PixelRect> out;
    for (const PixelRect& r : rects) {
        const PixelRect cut{std::max(r.x0, box.x0), std::max(r.y0, box.y0), std::min(r.x1, box.x1),
                            std::min(r.y1, box.y1)};
        // An empty box inside a tile still selects that tile, since {10, 10, 10, 10} passes both
        // loops with 0 < 10; it is dropped here.
        if (cut.x1 > cut.x0 && cut.y1 > cut.y0) out.push_back(cut);
    }
    return out;
}

} // namespace launcher::ui_kit
