#include "ui_kit/cached_frame.h"

#include "ui_kit/textures.h"

#include <GL/gl.h>
#include <GL/glext.h> // after gl.h: the framebuffer calls' types

#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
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

    bool complete() const { return gen && remove && bind && attach && status && blit; }
};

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
        return c;
    }();
    return calls;
}

void clear(const PixelRect& r, int fb_height) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x0, fb_height - r.y1, r.width(), r.height());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Draws only what falls inside `box`: every command's clip rectangle cut to it for one pass.
void render_within(ImDrawData* data, const PixelRect& box, int fb_height) {
    std::vector<ImVec4> saved;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
            saved.push_back(cmd.ClipRect);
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

} // namespace

CachedFrameRenderer::~CachedFrameRenderer() {
    release();
}

void CachedFrameRenderer::release() {
    if (fbo_) gl().remove(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
    fbo_ = colour_ = 0;
    width_ = height_ = 0;
}

bool CachedFrameRenderer::ensure_offscreen(int width, int height) {
    if (offscreen_unavailable_) return false;
    if (fbo_ && width == width_ && height == height_) return true;
    release();
    if (!gl().complete()) {
        offscreen_unavailable_ = true;
        return false;
    }
    GLint previous_texture = 0, previous_fbo = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_fbo);
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl().gen(1, &fbo_);
    gl().bind(GL_FRAMEBUFFER, fbo_);
    gl().attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    const bool ok = gl().status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    gl().bind(GL_FRAMEBUFFER, static_cast<GLuint>(previous_fbo));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
    if (!ok) {
        release();
        offscreen_unavailable_ = true;
        return false;
    }
    width_ = width;
    height_ = height;
    damage_.invalidate(); // a new picture holds nothing yet
    return true;
}

std::vector<PixelRect> CachedFrameRenderer::render(ImDrawData* data, bool present_all) {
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
        stats_ = {whole.area(), 1};
        return {whole};
    }
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    const std::vector<PixelRect> rects = damage_.update(*data, fb_w, fb_h, texture_generation);
    if (rects.empty() && !present_all) return {};
    if (offscreen) gl().bind(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, fb_w, fb_h);
    for (const PixelRect& r : rects) {
        clear(r, fb_h);
        if (r == whole)
            ImGui_ImplOpenGL3_RenderDrawData(data);
        else
            render_within(data, r, fb_h);
        stats_.pixels_drawn += r.area();
    }
    stats_.rects = static_cast<int>(rects.size());
    if (!offscreen) return present_all ? std::vector<PixelRect>{whole} : rects;
    gl().bind(GL_READ_FRAMEBUFFER, fbo_);
    gl().bind(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    gl().blit(0, 0, fb_w, fb_h, 0, 0, fb_w, fb_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl().bind(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    return {whole}; // a swapped target holds nothing of the last frame: all of it goes out
}

} // namespace launcher::ui_kit
