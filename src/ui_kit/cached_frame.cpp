/*
 * Keeps the finished picture between frames and repaints only the rectangles its damage trackers
 * report. render takes one of three ways: a full redraw when there is nowhere to keep a picture, a
 * redraw of the changed rectangles with the toolkit's commands clipped to them, or, when a live
 * picture is found in the draw data, a composition of what lies below it, its texture and a kept
 * layer of all above it. The result is drawn into the target directly if that keeps its pixels,
 * otherwise into an offscreen picture that is then copied over. composing_ records which way made
 * the last picture, and a change of way invalidates the trackers that were not kept up.
 */
#include "ui_kit/cached_frame.h"

#include "ui_kit/live_picture.h"
#include "ui_kit/textures.h"

#include <GL/gl.h>
#include <GL/glext.h> // after gl.h: the framebuffer calls' types

#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace launcher::ui_kit {

namespace {

// Framebuffer objects are beyond OpenGL 1.1, which is all Windows' opengl32 exports: looked up
// through the window system, the same way on every platform.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC remove = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
    // The three from here on are left out of complete(): ensure_target asks for use_program
    // itself, and without the other two has_layer_combiner just answers no.
    PFNGLUSEPROGRAMPROC use_program = nullptr;
    PFNGLACTIVETEXTUREPROC active_texture = nullptr;
    void(APIENTRYP multi_tex_coord)(GLenum, GLfloat, GLfloat) = nullptr; // glMultiTexCoord2f

    bool complete() const { return gen && remove && bind && attach && status && blit; }
};

// The lookup happens once, on the first call, and its results are kept, nulls included. A GL
// context has to be current by then, as glfwGetProcAddress needs one.
const FramebufferCalls& gl() {
    static const FramebufferCalls calls = [] {
        FramebufferCalls c;
        c.gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(glfwGetProcAddress("glGenFramebuffers"));
        c.remove = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(glfwGetProcAddress("glDeleteFramebuffers"));
        c.bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(glfwGetProcAddress("glBindFramebuffer"));
        c.attach =
            reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(glfwGetProcAddress("glFramebufferTexture2D"));
        c.status =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(glfwGetProcAddress("glCheckFramebufferStatus"));
        c.blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(glfwGetProcAddress("glBlitFramebuffer"));
        c.use_program = reinterpret_cast<PFNGLUSEPROGRAMPROC>(glfwGetProcAddress("glUseProgram"));
        c.active_texture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(glfwGetProcAddress("glActiveTexture"));
        c.multi_tex_coord =
            reinterpret_cast<decltype(c.multi_tex_coord)>(glfwGetProcAddress("glMultiTexCoord2f"));
        return c;
    }();
    return calls;
}

// PixelRect counts rows from the top, glScissor from the bottom: in a framebuffer 600 high, rows
// 100 to 150 start at 600 − 150 = 450. The colour is fully transparent, which the layer needs
// wherever nothing is drawn on it. The scissor test is left off.
void clear(const PixelRect& r, int fb_height) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x0, fb_height - r.y1, r.width(), r.height());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Draws only what falls inside `box`: every command's clip rectangle cut to it for one pass, and
// the commands outside `range` left out.
void render_within(ImDrawData* data, const PixelRect& box, int fb_height, CommandRange range = {}) {
    // The clip rectangles in the order visited. They are put back after drawing, because the pass
    // for the next rectangle reads the same commands.
    std::vector<ImVec4> saved;
    std::size_t ordinal = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
            saved.push_back(cmd.ClipRect);
            // The ordinal runs on across all lists, the same numbering as LiveSplit's `live`. It
            // advances for skipped commands too, or the range would drift.
            if (!range.contains(ordinal++)) {
                // A command out of range stays in its list with an empty clip rectangle; taking it
                // out would disturb the toolkit's buffers.
                cmd.ClipRect = clip_rect_for(PixelRect{}, *data);
                continue;
            }
            // A command spanning 0 to 200 cut to a box from 150 to 300 leaves 150 to 200. With a
            // box from 250 to 300 the cut would run from 250 to 200, which counts as empty.
            const PixelRect s = command_scissor(cmd, *data, fb_height);
            const PixelRect cut{std::max(s.x0, box.x0), std::max(s.y0, box.y0), std::min(s.x1, box.x1),
                                std::min(s.y1, box.y1)};
            cmd.ClipRect = clip_rect_for(cut.x1 > cut.x0 && cut.y1 > cut.y0 ? cut : PixelRect{}, *data);
        }
    }
    ImGui_ImplOpenGL3_RenderDrawData(data);
    std::size_t i = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            cmd.ClipRect = saved[i++];
    }
}

// A texture mapped onto a rectangle: the coordinates at its top-left and bottom-right corners.
struct Mapped {
    GLuint texture = 0;
    // uv0 need not be the smaller one: for a texture whose rows run bottom-up, uv0.y is above
    // uv1.y.
    ImVec2 uv0, uv1;
    bool nearest = false; // sampled so, whatever the texture's own filter
};

// The layer blended over what the first unit gives, in that unit's combiner: colour and alpha are
// previous × (1 − layer alpha) + layer, premultiplied over.
bool has_layer_combiner() {
    // Decided once, on the first call. In a core profile glGetString gives null for GL_EXTENSIONS,
    // which counts as no.
    static const bool has = [] {
        const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return list && gl().active_texture && gl().multi_tex_coord &&
               std::string_view(list).find("GL_ATI_texture_env_combine3") != std::string_view::npos;
    }();
    return has;
}

// Sets up the unit that is active, so the caller selects the layer's unit first. With 0.8 from the
// first unit and a layer of colour 0.3 and alpha 0.5, the result is 0.8 × 0.5 + 0.3 = 0.7.
void set_layer_combiner() {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    for (const auto& [combine, source0, operand0, source1, operand1, source2, operand2, colour] :
         {std::tuple{GL_COMBINE_RGB, GL_SOURCE0_RGB, GL_OPERAND0_RGB, GL_SOURCE1_RGB, GL_OPERAND1_RGB,
                     GL_SOURCE2_RGB, GL_OPERAND2_RGB, true},
          std::tuple{GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, GL_SOURCE1_ALPHA,
                     GL_OPERAND1_ALPHA, GL_SOURCE2_ALPHA, GL_OPERAND2_ALPHA, false}}) {
        // arg0 × arg2 + arg1
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE_ADD_ATI);
        glTexEnvi(GL_TEXTURE_ENV, source0, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, operand0, colour ? GL_SRC_COLOR : GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, source1, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, operand1, colour ? GL_SRC_COLOR : GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, source2, GL_TEXTURE);
        // For colour and alpha alike the factor is one minus the layer's alpha, so this operand
        // does not depend on `colour`.
        glTexEnvi(GL_TEXTURE_ENV, operand2, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Binds `m` to the texture unit active now, sampling it as it asks; gives back what to restore.
std::pair<GLint, GLint> bind_mapped(const Mapped& m) {
    glBindTexture(GL_TEXTURE_2D, m.texture);
    // Filters belong to the texture object, not to the unit, so a change left in place would show
    // wherever else the texture is used. They stay 0 when nothing was changed, and unbind_mapped
    // then ignores them.
    GLint min_filter = 0, mag_filter = 0;
    if (m.nearest) {
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glEnable(GL_TEXTURE_2D);
    return {min_filter, mag_filter};
}

// Acts on the unit active now and the texture bound to it, so it must run with the same unit and
// `m` as the matching bind_mapped.
void unbind_mapped(const Mapped& m, std::pair<GLint, GLint> filters) {
    if (m.nearest) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filters.first);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filters.second);
    }
    glDisable(GL_TEXTURE_2D);
}

// One textured rectangle through the fixed-function pipeline, whose fragments are plain texture
// fetches: on a software renderer far less work than the toolkit's shader and blending. With
// `layer`, that is blended over in the same pass (one write of each pixel instead of two passes).
// `blend`: the result goes premultiplied over what the target holds.
void draw_texture_rect(const PixelRect& r, int fb_w, int fb_h, const Mapped& first, const Mapped* layer,
                       bool blend) {
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    const auto first_filters = bind_mapped(first);
    // Replace takes the texel as it is, so the current vertex colour has no part in the result.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    std::pair<GLint, GLint> layer_filters;
    if (layer) {
        // The second unit stays active from here until the clean-up after glEnd.
        gl().active_texture(GL_TEXTURE1);
        layer_filters = bind_mapped(*layer);
        set_layer_combiner();
    }
    // Pixels to clip coordinates: x = 200 of 800 gives −0.5, and y = 150 of 600 gives 0.5, as y
    // points up in GL. The vertices still pass through the fixed pipeline's matrices, so this
    // relies on those being the identity.
    const auto x = [fb_w](int px) { return 2.0f * static_cast<float>(px) / static_cast<float>(fb_w) - 1.0f; };
    const auto y = [fb_h](int py) { return 1.0f - 2.0f * static_cast<float>(py) / static_cast<float>(fb_h); };
    const auto corner = [&](bool right, bool bottom) {
        const auto uv = [&](const Mapped& m) {
            return ImVec2(right ? m.uv1.x : m.uv0.x, bottom ? m.uv1.y : m.uv0.y);
        };
        const ImVec2 a = uv(first);
        if (layer) {
            const ImVec2 b = uv(*layer);
            // glTexCoord2f sets the first unit only, so with a layer both units get theirs by
            // name. Either way this comes before glVertex2f, which emits the vertex with the
            // coordinates current at that moment.
            gl().multi_tex_coord(GL_TEXTURE0, a.x, a.y);
            gl().multi_tex_coord(GL_TEXTURE1, b.x, b.y);
        } else {
            glTexCoord2f(a.x, a.y);
        }
        glVertex2f(x(right ? r.x1 : r.x0), y(bottom ? r.y1 : r.y0));
    };
    // The corners go round the edge, top-left, top-right, bottom-right, bottom-left; in another
    // order the quad would cross itself.
    glBegin(GL_QUADS);
    corner(false, false);
    corner(true, false);
    corner(true, true);
    corner(false, true);
    glEnd();
    if (layer) {
        // Undone in reverse while the second unit is still active. Left enabled, it would take
        // part in the next draw that has no layer. GL_MODULATE is GL's initial mode.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        unbind_mapped(*layer, layer_filters);
        glBindTexture(GL_TEXTURE_2D, 0);
        gl().active_texture(GL_TEXTURE0);
    }
    unbind_mapped(first, first_filters);
    glDisable(GL_BLEND);
}

// The toolkit's draw data of the commands before `last` (and it), sharing nothing it changes.
struct PartialDrawData {
    // A shallow copy whose CmdLists points into `lists`, where the last entry may be `cut`; both
    // have to live as long as it is drawn from.
    ImDrawData data;
    std::vector<ImDrawList*> lists;
    std::unique_ptr<ImDrawList> cut; // the list `last` is in, ending with it

    // With lists of 3 and 4 commands and `last` = 4, the first list is taken whole, as 0 + 3 ≤ 4,
    // and the second is cut to 4 − 3 + 1 = 2 commands. Whole lists are shared by pointer; only the
    // cut one is copied.
    PartialDrawData(const ImDrawData& whole, std::size_t last) : data(whole) {
        std::size_t ordinal = 0;
        for (int l = 0; l < whole.CmdListsCount; ++l) {
            ImDrawList* list = whole.CmdLists[l];
            const auto n = static_cast<std::size_t>(list->CmdBuffer.Size);
            if (ordinal + n <= last) {
                lists.push_back(list);
                ordinal += n;
                continue;
            }
            const auto keep = static_cast<int>(last - ordinal + 1);
            // Made without the toolkit's shared data, as its buffers are filled by hand and no
            // drawing calls are made on it.
            cut = std::make_unique<ImDrawList>(nullptr);
            cut->CmdBuffer.resize(keep);
            std::copy_n(list->CmdBuffer.Data, keep, cut->CmdBuffer.Data);
            const ImDrawCmd& end = list->CmdBuffer[keep - 1];
            // Commands take their indices in order, so the end of the last one kept is the end of
            // all that are needed.
            const auto indices = static_cast<int>(end.IdxOffset + end.ElemCount);
            // One more than the highest vertex the kept commands refer to: an index of 7 in a
            // command with VtxOffset 100 needs at least 108 vertices.
            unsigned int vertices = 0;
            for (const ImDrawCmd& cmd : cut->CmdBuffer) {
                for (unsigned int i = 0; i < cmd.ElemCount; ++i)
                    vertices = std::max(
                        vertices, cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + 1u);
            }
            cut->IdxBuffer.resize(indices);
            std::copy_n(list->IdxBuffer.Data, indices, cut->IdxBuffer.Data);
            cut->VtxBuffer.resize(static_cast<int>(vertices));
            std::copy_n(list->VtxBuffer.Data, vertices, cut->VtxBuffer.Data);
            lists.push_back(cut.get());
            break;
        }
        data.CmdLists = lists.data();
        data.CmdListsCount = static_cast<int>(lists.size());
        // The copied totals still count the lists and commands left out, so they are added up
        // again from what was kept.
        data.TotalIdxCount = data.TotalVtxCount = 0;
        for (const ImDrawList* list : lists) {
            data.TotalIdxCount += list->IdxBuffer.Size;
            data.TotalVtxCount += list->VtxBuffer.Size;
        }
    }
};

// The rectangles of both lists, without those another one holds; their bounding box when many.
std::vector<PixelRect> merged(std::vector<PixelRect> a, const std::vector<PixelRect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::vector<PixelRect> out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        bool held = false;
        // Equal rectangles hold each other, so only an earlier equal one drops a later one.
        // Without j < i both copies would go and their area would not be repainted.
        for (std::size_t j = 0; j < a.size() && !held; ++j)
            held = j != i && contains(a[j], a[i]) && (a[i] != a[j] || j < i);
        if (!held) out.push_back(a[i]);
    }
    if (out.size() > FrameDamage::MAX_RECTS) out.assign(1, bounding_box(out));
    return out;
}

// An offscreen framebuffer with one colour texture of `width` × `height`, made anew when the size
// differs. Fresh: it holds nothing yet.
enum class Ensured { Kept, Fresh, Unavailable };

// The names are zeroed, so a second call does nothing. `unavailable` is left as it is, for
// ensure_target to decide.
void release_target(OffscreenTarget& t) {
    if (t.fbo) gl().remove(1, &t.fbo);
    if (t.colour) glDeleteTextures(1, &t.colour);
    t.fbo = t.colour = 0;
    t.width = t.height = 0;
}

// A failure is remembered in `unavailable`, so it is not tried again on every frame. The size is
// stored only on success, and a change of size releases the old target before the new one is made.
Ensured ensure_target(OffscreenTarget& t, int width, int height) {
    if (t.unavailable) return Ensured::Unavailable;
    if (t.fbo && width == t.width && height == t.height) return Ensured::Kept;
    release_target(t);
    if (!gl().complete() || !gl().use_program) {
        t.unavailable = true;
        return Ensured::Unavailable;
    }
    // Both bindings are put back below. render reads the framebuffer binding just after this to
    // learn its target, and would otherwise take the new object for it.
    GLint previous_texture = 0, previous_fbo = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_fbo);
    glGenTextures(1, &t.colour);
    glBindTexture(GL_TEXTURE_2D, t.colour);
    // The texture has a single level, and GL's initial minifying filter expects mipmaps, without
    // which it could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl().gen(1, &t.fbo);
    gl().bind(GL_FRAMEBUFFER, t.fbo);
    gl().attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    const bool ok = gl().status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    gl().bind(GL_FRAMEBUFFER, static_cast<GLuint>(previous_fbo));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
    if (!ok) {
        release_target(t);
        t.unavailable = true;
        return Ensured::Unavailable;
    }
    t.width = width;
    t.height = height;
    return Ensured::Fresh;
}

} // namespace

// Deletes GL objects, so the context they were made in must still be current.
CachedFrameRenderer::~CachedFrameRenderer() {
    release_target(picture_);
    release_target(layer_);
}

bool CachedFrameRenderer::ensure_offscreen(int width, int height) {
    const Ensured e = ensure_target(picture_, width, height);
    if (e == Ensured::Fresh) {
        damage_.invalidate(); // a new picture holds nothing yet
        // The two branches of render recover differently: the composing one invalidates its own
        // trackers when this is false, the plain one relies on the line above.
        composing_ = false;
    }
    return e != Ensured::Unavailable;
}

// A fresh layer clears composing_, which makes render invalidate both composing trackers and so
// fill the layer again in full.
bool CachedFrameRenderer::ensure_layer(int width, int height) {
    const Ensured e = ensure_target(layer_, width, height);
    if (e == Ensured::Fresh) composing_ = false; // the layer holds nothing yet
    return e != Ensured::Unavailable;
}

// Returns the rectangles of the target to present. An empty list means nothing was drawn, because
// nothing changed or the framebuffer has no area, as with a minimised window.
std::vector<PixelRect> CachedFrameRenderer::render(ImDrawData* data, bool present_all,
                                                   const LivePicture* live) {
    // The framebuffer size exactly as the OpenGL renderer works it out.
    const int fb_w = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int fb_h = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    stats_ = {};
    if (fb_w <= 0 || fb_h <= 0) return {};
    const PixelRect whole{0, 0, fb_w, fb_h};
    const bool offscreen = !target_keeps_pixels_ && ensure_offscreen(fb_w, fb_h);
    if (!target_keeps_pixels_ && !offscreen) { // nowhere to keep the picture: all of it, every frame
        glViewport(0, 0, fb_w, fb_h);
        clear(whole, fb_h);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        stats_ = {whole.area(), 1, false};
        return {whole};
    }
    // The framebuffer bound on entry is the target, and need not be the default one.
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    std::optional<LiveSplit> split = live && live->texture ? find_live_picture(*data, *live) : std::nullopt;
    // Without a layer the frame is still drawn, by the plain way below.
    if (split && !ensure_layer(fb_w, fb_h)) split.reset();
    std::vector<PixelRect> rects;
    if (split) {
        // These trackers were not updated while frames were drawn the plain way, so what they
        // remember no longer matches the picture.
        if (!composing_) {
            base_damage_.invalidate();
            layer_damage_.invalidate();
            composing_ = true;
        }
        // With the picture at command 5, the base covers commands 0 to 5 and the layer everything
        // from 6 on, so each command is tracked exactly once.
        const CommandRange above{split->live + 1, SIZE_MAX};
        const std::vector<PixelRect> base =
            base_damage_.update(*data, fb_w, fb_h, texture_generation, {0, split->live + 1});
        const std::vector<PixelRect> layer =
            layer_damage_.update(*data, fb_w, fb_h, texture_generation, above);
        // Only the layer's own damage is redrawn into it. A change confined to the picture or what
        // lies under it leaves the layer untouched.
        if (!layer.empty()) {
            gl().bind(GL_FRAMEBUFFER, layer_.fbo);
            glViewport(0, 0, fb_w, fb_h);
            for (const PixelRect& r : layer) {
                clear(r, fb_h);
                render_within(data, r, fb_h, above);
            }
            // Back to the target, since without an offscreen picture the composition below goes
            // straight there.
            gl().bind(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        }
        rects = merged(base, layer);
    } else {
        if (composing_) {
            damage_.invalidate(); // the picture was made another way meanwhile
            composing_ = false;
        }
        rects = damage_.update(*data, fb_w, fb_h, texture_generation);
    }
    // With present_all the code goes on even when nothing changed: the kept picture is copied out
    // again, or the whole target is reported.
    if (rects.empty() && !present_all) return {};
    if (offscreen) gl().bind(GL_FRAMEBUFFER, picture_.fbo);
    glViewport(0, 0, fb_w, fb_h);
    if (split) {
        compose(data, *split, rects, fb_w, fb_h);
    } else {
        for (const PixelRect& r : rects) {
            clear(r, fb_h);
            // A full rectangle needs no clipping, so the rewriting of the clip rectangles is
            // spared.
            if (r == whole)
                ImGui_ImplOpenGL3_RenderDrawData(data);
            else
                render_within(data, r, fb_h);
        }
    }
    for (const PixelRect& r : rects)
        stats_.pixels_drawn += r.area();
    stats_.rects = static_cast<int>(rects.size());
    stats_.composed = split.has_value();
    // The target was drawn into directly and still has the rest from earlier frames, so there is
    // nothing to copy.
    if (!offscreen) return present_all ? std::vector<PixelRect>{whole} : rects;
    gl().bind(GL_READ_FRAMEBUFFER, picture_.fbo);
    gl().bind(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    gl().blit(0, 0, fb_w, fb_h, 0, 0, fb_w, fb_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl().bind(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    return {whole}; // a swapped target holds nothing of the last frame: all of it goes out
}

// Each rectangle again from scratch: what lies under the picture where it is not opaque, the
// picture, and the kept layer of all above it blended over.
void CachedFrameRenderer::compose(ImDrawData* data, const LiveSplit& split,
                                  const std::vector<PixelRect>& rects, int fb_w, int fb_h) {
    // Built on first use, as it copies buffers: when the picture's opaque part covers all the
    // rectangles it is not needed.
    std::optional<PartialDrawData> below;
    const auto picture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(split.texture));
    const bool combine = has_layer_combiner();
    // The program and the texture binding are changed below and put back at the end.
    GLint program = 0, texture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    for (const PixelRect& r : rects) {
        // Outside the opaque part the toolkit draws everything up to and including the picture
        // itself, so the picture blends over what is below it.
        for (const PixelRect& rest : subtract(r, split.opaque)) {
            if (!below) below.emplace(*data, split.live);
            clear(rest, fb_h);
            render_within(&below->data, rest, fb_h);
        }
        // draw_texture_rect works only without a shader program. This comes after render_within,
        // which draws with the toolkit's shader.
        gl().use_program(0);
        // The layer's rows run bottom-up, as every framebuffer's.
        const auto fw = static_cast<float>(fb_w), fh = static_cast<float>(fb_h);
        // Row 150 of 600 gives v = (600 − 150) / 600 = 0.75, and row 300 gives 0.5.
        const auto layer_at = [&](const PixelRect& q) {
            return Mapped{layer_.colour,
                          ImVec2(static_cast<float>(q.x0) / fw, static_cast<float>(fb_h - q.y0) / fh),
                          ImVec2(static_cast<float>(q.x1) / fw, static_cast<float>(fb_h - q.y1) / fh), false};
        };
        // The coordinates are taken at the corners of `q`, so a piece shows its own part of the
        // picture rather than the whole of it squeezed in.
        const auto picture_at = [&](const PixelRect& q) {
            return Mapped{picture, split.uv(q.x0, q.y0), split.uv(q.x1, q.y1), split.one_to_one};
        };
        // The layer only where anything lies above the picture: over the opaque part in the same
        // pass as the picture where the GL can, elsewhere blended over what is there.
        std::vector<PixelRect> layer_alone = subtract(r, split.opaque);
        for (const PixelRect& o : split.opaque) {
            const PixelRect part = intersect(r, o);
            if (empty(part)) continue;
            const std::vector<PixelRect> covered = layer_damage_.drawn_within(part);
            // An opaque picture replaces whatever the target held, so these parts are neither
            // cleared first nor blended.
            if (combine) {
                for (const PixelRect& q : covered) {
                    const Mapped layer = layer_at(q);
                    draw_texture_rect(q, fb_w, fb_h, picture_at(q), &layer, false);
                }
                for (const PixelRect& q : subtract(part, covered))
                    draw_texture_rect(q, fb_w, fb_h, picture_at(q), nullptr, false);
            } else {
                // Without the combiner the picture goes down alone, and the covered parts join
                // layer_alone to be blended in a second pass.
                draw_texture_rect(part, fb_w, fb_h, picture_at(part), nullptr, false);
                layer_alone.insert(layer_alone.end(), covered.begin(), covered.end());
            }
        }
        // Last for this rectangle: the layer lies above everything else, so all it blends over
        // must already be in place.
        for (const PixelRect& q : layer_alone) {
            for (const PixelRect& d : layer_damage_.drawn_within(q))
                draw_texture_rect(d, fb_w, fb_h, layer_at(d), nullptr, true);
        }
    }
    gl().use_program(static_cast<GLuint>(program));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
}

} // namespace launcher::ui_kit
