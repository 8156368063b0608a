#include "app/desktop_window_gui.h"

#include "app/early_start.h"
#include "app/frame_loop.h"
#include "app/launcher_app.h"
#include "app/start_failure.h"
#include "core/config.h"
#include "core/embedded_assets.h"
#include "core/install_paths.h"
#include "core/jobs.h"
#include "core/launcher_log.h"
#include "core/single_instance.h"
#include "platform/image.h"
#include "platform/local_time.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/session_end.h"
#include "platform/window_move.h"
#include "ui_kit/cached_frame.h"
#include "ui_kit/display_scale.h"
#include "ui_kit/fonts.h"
#include "ui_kit/gl_info.h"
#include "ui_kit/window_present.h"

#include <GLFW/glfw3.h>
#ifdef _WIN32
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>
#endif
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace launcher {

namespace {

std::string g_last_glfw_error;
// Jobs, the doorbell and the session-end watch wake the loop from their own threads and may outlive
// it. The check and the post hold this lock, and the loop's end clears the flag under it, so no post
// is still under way when GLFW shuts down (it would write to GLFW's closed wake-up descriptor).
std::mutex g_wake_mutex;
bool g_loop_alive = false; // guarded by g_wake_mutex
// A later start of the launcher asked for this window (set from the doorbell's thread).
std::atomic<bool> g_show_requested{false};
// The window was uncovered or restored: it shows nothing of the kept picture, so all of it goes out.
bool g_present_all = true;
// The toolkit sees a key only in the state it has when a frame starts, so a tap that goes down and
// up between two frames would be lost; Esc presses are latched here until the next frame.
bool g_escape_pressed = false;
// The window moved to a monitor of another scale (or the system's scale changed).
bool g_rescale_requested = false;
// The system is ending the launcher (a signal, a logout): the loop ends as after the close button.
std::atomic<bool> g_end_requested{false};

void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) g_escape_pressed = true;
}

void on_glfw_error(int code, const char* description) {
    g_last_glfw_error = std::to_string(code) + ": " + (description ? description : "unknown error");
}

void wake_event_loop() {
    std::lock_guard lock(g_wake_mutex);
    if (g_loop_alive) glfwPostEmptyEvent();
}

void set_loop_alive(bool alive) {
    std::lock_guard lock(g_wake_mutex);
    g_loop_alive = alive;
}

void* native_window(GLFWwindow* w) {
#ifdef _WIN32
    return glfwGetWin32Window(w);
#else
    (void)w;
    return nullptr;
#endif
}

// About the mean colour of the embedded hero and banner art: what their places show for the frame
// or two before the pictures are in.
constexpr EarlyStart::Rgba ART_PLACEHOLDER = {30, 38, 74, 255};

// A drag on the title strip moves the window: the system's own move where it has one, else the
// window follows the cursor until the button is released. The press only arms it; the move starts
// once the pointer has gone a few pixels with the button held.
struct WindowDrag {
    platform::WindowMoveGesture gesture;
    bool following = false;
    double grab_x = 0, grab_y = 0;

    void start(GLFWwindow* w) {
        double cx = 0, cy = 0;
        glfwGetCursorPos(w, &cx, &cy);
        gesture.press(cx, cy);
        following = false;
    }
    void update(GLFWwindow* w) {
        const bool down = glfwGetMouseButton(w, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
        double cx = 0, cy = 0;
        glfwGetCursorPos(w, &cx, &cy);
        if (gesture.should_start(down, cx, cy)) {
            grab_x = gesture.press_x();
            grab_y = gesture.press_y();
            // The way gone before the threshold first, so the point pressed stays under the pointer.
            follow(w, cx, cy);
            if (platform::run_system_window_move(native_window(w))) return;
            following = true;
            return;
        }
        if (!following) return;
        if (!down) {
            following = false;
            return;
        }
        follow(w, cx, cy);
    }
    // Moves the window so the grabbed point is at the pointer (window coordinates).
    void follow(GLFWwindow* w, double cx, double cy) const {
        int wx = 0, wy = 0;
        glfwGetWindowPos(w, &wx, &wy);
        const int dx = static_cast<int>(cx - grab_x), dy = static_cast<int>(cy - grab_y);
        if (dx != 0 || dy != 0) glfwSetWindowPos(w, wx + dx, wy + dy);
    }
};

void bring_to_front(GLFWwindow* window) {
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) glfwRestoreWindow(window);
    glfwShowWindow(window);
    glfwFocusWindow(window);
}

void wait_for_events(GLFWwindow* window, std::optional<LoopClock::duration> timeout) {
    if (!timeout) {
        glfwWaitEvents();
    } else if (*timeout <= LoopClock::duration::zero()) {
        glfwPollEvents();
    } else {
        glfwWaitEventsTimeout(std::chrono::duration<double>(*timeout).count());
    }
    if (g_show_requested.exchange(false)) bring_to_front(window);
}

bool resting(GLFWwindow* window) {
    const bool rest =
        glfwGetWindowAttrib(window, GLFW_ICONIFIED) || !glfwGetWindowAttrib(window, GLFW_VISIBLE);
    if (rest) g_present_all = true;
    return rest;
}

void set_window_icon(GLFWwindow* window, EarlyStart& early) {
#ifdef _WIN32
    // The executable's icon resource, drawn at 16 and 32 px, is the window's already; the 192 px
    // image would only be scaled down over it.
    (void)window;
    (void)early;
#else
    const platform::RgbaImage* icon = early.image(assets::app_icon_png());
    if (!icon) return; // no icon then
    GLFWimage image{icon->width, icon->height, const_cast<unsigned char*>(icon->pixels.data())};
    glfwSetWindowIcon(window, 1, &image);
#endif
}

// The monitor holding the window's centre; the primary one when none does (or no window yet).
GLFWmonitor* monitor_of(GLFWwindow* window) {
    if (window) {
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetWindowPos(window, &x, &y);
        glfwGetWindowSize(window, &w, &h);
        const int cx = x + w / 2, cy = y + h / 2;
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        for (int i = 0; i < count; ++i) {
            int mx = 0, my = 0, mw = 0, mh = 0;
            glfwGetMonitorWorkarea(monitors[i], &mx, &my, &mw, &mh);
            if (cx >= mx && cx < mx + mw && cy >= my && cy < my + mh) return monitors[i];
        }
    }
    return glfwGetPrimaryMonitor();
}

// The scale the window is drawn at on its monitor: that monitor's, or less where the work area is
// smaller than the window would be.
float display_scale_for(GLFWwindow* window) {
    float sx = 1.0f, sy = 1.0f;
    GLFWmonitor* monitor = monitor_of(window);
    if (window)
        glfwGetWindowContentScale(window, &sx, &sy);
    else if (monitor)
        glfwGetMonitorContentScale(monitor, &sx, &sy);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    if (monitor) glfwGetMonitorWorkarea(monitor, &wx, &wy, &ww, &wh);
    return ui_kit::fitted_scale(std::max(sx, sy), WINDOW_WIDTH, WINDOW_HEIGHT, ww, wh);
}

// Sizes the window and bakes the fonts again for a new scale, between two frames.
void rescale(GLFWwindow* window, float& scale) {
    const float next = display_scale_for(window);
    if (next == scale) return;
    scale = next;
    glfwSetWindowSize(window, ui_kit::scaled_length(WINDOW_WIDTH, scale),
                      ui_kit::scaled_length(WINDOW_HEIGHT, scale));
    ui_kit::build_fonts(*ImGui::GetIO().Fonts, scale);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ui_kit::create_fonts_texture();
    ui_kit::release_uploaded_fonts(*ImGui::GetIO().Fonts);
    g_present_all = true;
}

} // namespace

int run_desktop_window(const DesktopWindowOptions& options) {
    platform::bound_allocator_caches(); // before any thread starts
    platform::settle_local_time_zone(); // before any thread starts
    // One launcher per install root: a later start brings the running window to the front and ends.
    const std::optional<std::filesystem::path> root = locate_install_root();
    std::optional<InstanceClaim> claim;
    if (root) {
        claim.emplace(*root, [] {
            g_show_requested = true;
            wake_event_loop();
        });
        if (claim->another_launcher_runs()) return 0;
        start_launcher_log(*root);
    }

    platform::SessionEndWatch session_end([](const std::string& why) {
        platform::log_info("ending on {}", why);
        g_end_requested = true;
        wake_event_loop();
    });

    // The icon and the fonts are made on threads while the window system and GL come up; the
    // large art only after the first frame.
    auto early = std::make_unique<EarlyStart>();
    early->decode({assets::hero_jpg(), assets::banner_png()}, true);
    early->decode({assets::app_icon_png()}, false);

    // The fonts from here on at the scale they were last baked at (1 at a first start), before
    // the window system can tell the display's.
    early->bake_fonts_ahead(1.0f, root ? std::optional(font_atlas_cache_path(*root)) : std::nullopt);
    glfwSetErrorCallback(on_glfw_error);
    const auto cannot_start = [&root](StartFailure failure, const std::string& detail) {
        report_start_failure(root, failure, detail, platform::show_start_failure);
        return 1;
    };
    if (!glfwInit()) return cannot_start(StartFailure::WindowSystem, g_last_glfw_error);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    // OpenGL 3.2 lets the renderer honour vertex offsets (ui_kit::RENDERER_BACKEND_FLAGS); a system
    // without it still gets a window on 3.0, where the bounds on every drawn text keep frames small.
    // Drawn at the display's scale: the same logical layout, the window and its pixels larger.
    float scale = display_scale_for(nullptr);
    early->fonts_scale_known(scale);
    GLFWwindow* window = nullptr;
    for (const auto& [major, minor, profile] :
         {std::tuple{3, 2, GLFW_OPENGL_COMPAT_PROFILE}, std::tuple{3, 0, GLFW_OPENGL_ANY_PROFILE}}) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
        glfwWindowHint(GLFW_OPENGL_PROFILE, profile);
        window =
            glfwCreateWindow(ui_kit::scaled_length(WINDOW_WIDTH, scale),
                             ui_kit::scaled_length(WINDOW_HEIGHT, scale), WINDOW_TITLE, nullptr, nullptr);
        if (window) break;
    }
    if (!window) {
        glfwTerminate();
        return cannot_start(StartFailure::NoOpenGl3, g_last_glfw_error);
    }
    glfwMakeContextCurrent(window);
    ui_kit::log_graphics_context(scale);
    glfwSwapInterval(1);
    set_window_icon(window, *early);

    IMGUI_CHECKVERSION();
    // The context only borrows the atlas: it must outlive the context.
    const std::unique_ptr<ImFontAtlas> fonts = early->take_fonts();
    ImGui::CreateContext(fonts.get());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the launcher keeps no toolkit layout file in the user's folders
    io.LogFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 130") ||
        !ui_kit::create_renderer_objects()) {
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return cannot_start(StartFailure::NoOpenGl3, "the OpenGL 3.0 renderer could not be set up");
    }

    glfwSetKeyCallback(window, on_key); // chained to the toolkit's own
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { g_present_all = true; });
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow*, float, float) { g_rescale_requested = true; });
    g_rescale_requested = true; // the monitor the window opened on may not be the primary one

    WindowDrag drag;
    {
        AppContext ctx;
        ctx.install_root = root;
        ctx.locate_install_root = nullptr; // already looked: no root means no game folder
        ctx.repaint = wake_event_loop;
        ctx.load_texture = [&early, &scale](const std::string& name, std::span<const std::uint8_t> bytes,
                                            platform::ImageSize drawn) {
            // Kept at the pixels it is drawn at, no more.
            const platform::ImageSize kept{ui_kit::scaled_length(drawn.width, scale),
                                           ui_kit::scaled_length(drawn.height, scale)};
            if (early)
                if (auto texture = early->texture(bytes, ART_PLACEHOLDER, kept)) return texture;
            return ui_kit::load_texture_from_bytes(name, bytes, kept);
        };
        ctx.write_texture = ui_kit::write_rgba_texture;
        ctx.upload_image = [](const std::string&, const platform::RgbaImage& image) {
            return ui_kit::upload_rgba_texture(image.pixels.data(), image.width, image.height);
        };
        ctx.release_texture = ui_kit::free_texture;
        ctx.window.close = [window] { glfwSetWindowShouldClose(window, GLFW_TRUE); };
        ctx.window.minimise = [window] { glfwIconifyWindow(window); };
        ctx.window.start_move = [window, &drag] { drag.start(window); };
        ctx.display_scale = scale;
        ctx.window_size = {WINDOW_WIDTH, WINDOW_HEIGHT};
        // What the features start in their set-up runs once the first frame is out.
        hold_jobs();
        LauncherApp app(std::move(ctx));
        set_loop_alive(true);

        FrameLoopHooks hooks;
        hooks.now = [] { return LoopClock::now(); };
        hooks.wait_events = [window](std::optional<LoopClock::duration> timeout) {
            wait_for_events(window, timeout);
        };
        hooks.should_close = [window] {
            return glfwWindowShouldClose(window) != 0 || g_end_requested.load();
        };
        session_end.watch_window(native_window(window), [&app](const std::string& why) {
            platform::log_info("ending on {}", why);
            let_jobs_go();
            app.shut_down();
            g_end_requested = true;
        });
        hooks.resting = [window] { return resting(window); };
        hooks.rest_tick = [&app] { app.rest(); };
        // A frame draws and sends only what changed: into a back buffer that is never swapped where
        // the GL can show parts of it, else into a kept offscreen picture copied out on a change.
        const ui_kit::PartialPresent present_part = ui_kit::partial_presenter();
        ui_kit::CachedFrameRenderer renderer(static_cast<bool>(present_part));
        bool first_presented = false;
        hooks.draw_frame = [window, &drag, &app, &renderer, &present_part, &scale, &options, &early,
                            &first_presented] {
            // The large art is decoded and goes in once the first frame is out; until then its
            // placeholder shows.
            if (early && first_presented && early->upload_decoded()) {
                early.reset();
                platform::return_freed_memory(); // the decoded art, the font bake's arena
            }
            drag.update(window);
            if (std::exchange(g_rescale_requested, false)) rescale(window, scale);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ui_kit::use_logical_display(ImGui::GetIO(), ImVec2(WINDOW_WIDTH, WINDOW_HEIGHT));
            ImGui::NewFrame();
            if (std::exchange(g_escape_pressed, false)) app.press_escape();
            app.frame();
            ImGui::Render();
            ImDrawData* data = ImGui::GetDrawData();
            ui_kit::snap_glyphs_to_rows(*data, *ImGui::GetIO().Fonts);
            const std::optional<ui_kit::LivePicture> live = app.live_picture();
            const auto changed =
                renderer.render(data, std::exchange(g_present_all, false), live ? &*live : nullptr);
            if (present_part) {
                const int fb_h = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
                for (const ui_kit::PixelRect& r : changed)
                    present_part(r, fb_h);
            } else if (!changed.empty()) {
                glfwSwapBuffers(window);
            }
            if (!first_presented && !changed.empty()) {
                first_presented = true;
                if (options.after_first_present) {
                    glFinish();
                    if (options.after_first_present()) glfwSetWindowShouldClose(window, GLFW_TRUE);
                }
                ui_kit::release_uploaded_fonts(*ImGui::GetIO().Fonts); // the renderer has them now
                if (early) early->decode_later();
                let_jobs_go();
            }
        };
        run_frame_loop(hooks);
        let_jobs_go();   // closed before its first frame: the end waits for what they do
        app.shut_down(); // however the window was closed
        session_end.watch_window(nullptr, nullptr);
        session_end.finished();
        set_loop_alive(false);
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    end_launcher_log();
    return 0;
}

} // namespace launcher
