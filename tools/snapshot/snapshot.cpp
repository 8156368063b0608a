// orvel_snapshot [--out DIR] [--check] [--scale S] [STATE...]
// Draws the main window in chosen states into an offscreen framebuffer of 1152 × 648 (times S, as the
// window draws on a display of that scale) and writes one PNG per state, each drawn the way the window draws
// (kept between frames, only what changed drawn again) and checked against the same frame drawn whole. With
// --check it also tests a few pixels.
#include "app/launcher_app.h"
#include "ui_kit/cached_frame.h"
#include "ui_kit/display_scale.h"
#include "ui_kit/textures.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace launcher;

namespace {

constexpr int W = 1152, H = 648; // logical
// The display scale and the framebuffer it gives.
float g_scale = 1.0f;
int g_fb_w = W, g_fb_h = H;
// A fixed frame clock, chosen so that no sheen crosses the buttons: the pictures stay comparable.
constexpr float FRAME_CLOCK = 2.5f;
constexpr int SETTLE_FRAMES = 30;

struct Pixel {
    int r, g, b, a;
};

struct Expectation {
    int x, y;
    Pixel colour;
    int tolerance;
};

struct State {
    const char* name;
    std::function<void(LauncherApp&)> apply; // run before every frame, so no job can change it
    ImVec2 mouse = ImVec2(-10000, -10000);
    std::vector<Expectation> checks;
    bool composed = false; // its frames are composed around the background video
};

void set_job(LauncherApp& app, GameDataPhase phase, float progress, std::string status) {
    auto job = app.feature<GameDataFeature>().jobs.record().lock();
    job->phase = std::move(phase);
    job->progress = progress;
    job->status = std::move(status);
}

// Keeps a job of `slot` running for the rest of the run, so its window draws the busy look.
template <class Record> void hold_running(TaskSlot<Record>& slot) {
    static const std::shared_future<void> never = (new std::promise<void>)->get_future().share();
    slot.try_start([gate = never] { gate.wait(); });
}

// The button body left of its icon; the side bar strip; the panel's transparent corner.
constexpr int BODY_X = 885, BODY_Y = 600;
const Expectation SIDE_BAR{28, 300, {9, 12, 22, 255}, 30};
const Expectation CORNER{0, 0, {0, 0, 0, 0}, 0};
Expectation body(Pixel p) {
    return {BODY_X, BODY_Y, p, 45};
}
const Pixel TEAL_BODY{44, 229, 212, 255};
const Pixel TEAL_PROGRESS{22, 168, 178, 255};
const Pixel GOLD_PROGRESS{245, 168, 42, 255};
const Pixel EMPTY_HERO{10, 15, 28, 255};
const Expectation MODAL_BODY{700, 520, {8, 12, 24, 255}, 20};

// A schedule of a few weeks with art for most banners: week 7 has four character scouts, week 8 one
// without art, and every week three events.
std::shared_ptr<const CalendarData> sample_schedule() {
    static const char* const NAMES[] = {"[A] Mira", "Tovan", "[S] Elsa", "Rovik", "Nayla"};
    CalendarData d;
    d.weeks = 50;
    std::uint64_t id = 1;
    for (std::uint32_t w = 1; w <= 12; ++w) {
        const int cards = w == 7 ? 4 : 1 + static_cast<int>(w % 2);
        for (int n = 0; n < cards; ++n, ++id) {
            CalendarBanner b{
                id,
                "character",
                n == 0 ? "main" : "pickup",
                w,
                "Verdance Scout: Chronicle " + std::to_string(id),
                std::vector<std::string>{NAMES[id % 5], NAMES[(id + 1) % 5], NAMES[(id + 2) % 5]},
                (n == 3 || w == 8) ? std::nullopt : std::optional<std::string>("art_" + std::to_string(id))};
            d.banners.push_back(std::move(b));
        }
        for (int e = 0; e < 3; ++e) {
            d.events.push_back(
                {id++, "Chronicle gate " + std::to_string(e + 1) + " opens", e == 0 ? "Raid" : "Story", w});
        }
    }
    return std::make_shared<const CalendarData>(std::move(d));
}

// A purple-to-teal picture with a bright diagonal band, as banner art would be.
std::vector<unsigned char> sample_art(int w, int h, int seed) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool band = std::abs((x - y * 2 + seed * 40) % 160) < 18;
            p[0] = static_cast<unsigned char>(band ? 250 : 124 - (x * 80) / w);
            p[1] = static_cast<unsigned char>(band ? 240 : 58 + (x * 171) / w);
            p[2] = static_cast<unsigned char>(band ? 200 : 237 - (y * 25) / h);
            p[3] = 255;
        }
    }
    return px;
}

void show_calendar(LauncherApp& a, std::uint32_t week) {
    a.show_overlay<CalendarFeature>();
    if (!a.feature<CalendarFeature>().record.snapshot().data) {
        auto data = sample_schedule();
        auto s = a.feature<CalendarFeature>().record.lock();
        s->data = data;
        s->banner_week = 5;
        s->week = 6;
        s->status = calendar_ready_text(*data);
        a.feature<CalendarFeature>().window.week = week;
    }
    for (const CalendarBanner& b : a.feature<CalendarFeature>().record.snapshot().data->banners) {
        if (!b.art || a.feature<CalendarFeature>().art.textures.contains(*b.art)) continue;
        const auto px = sample_art(680, 240, static_cast<int>(b.id));
        if (auto t = ui_kit::upload_rgba_texture(px.data(), 680, 240))
            a.feature<CalendarFeature>().art.textures[*b.art] = *t;
    }
}

// A test picture that moves with `frame`: colour ramps, a one-pixel checker (a picture shifted by a
// texel shows there) and a diagonal band.
void show_video_frame(LauncherApp& a, int w, int h) {
    static int frame = 0;
    ++frame;
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool checker = x < w / 4 && ((x + y + frame) & 1);
            const bool band = std::abs((x + y * 3 + frame * 7) % 211) < 9;
            p[0] = static_cast<unsigned char>(checker ? 255 : (x * 255) / w);
            p[1] = static_cast<unsigned char>(band ? 255 : (y * 255) / h);
            p[2] = static_cast<unsigned char>(checker ? 0 : (frame * 37 + x + y) % 256);
            p[3] = 255;
        }
    }
    (void)ui_kit::write_rgba_texture(a.feature<VideoFeature>().texture, px.data(), w, h);
}

// The gift-code window: the selected preset's row, the dimmed main window beside the window, and
// the window's body between two columns.
const Expectation CODES_SELECTED_ROW{600, 200, {24, 54, 78, 255}, 12};
const Expectation DIMMED_SIDE_BAR{28, 300, {4, 7, 16, 255}, 8};
const Expectation CODES_FRAME_BODY{298, 330, {8, 12, 24, 255}, 8};

// A catalogue of a few presets in two categories, and three codes on the plate.
void show_codes(LauncherApp& a, bool failed) {
    a.show_overlay<CodesFeature>();
    auto c = a.feature<CodesFeature>().catalog.lock();
    c->presets = {{3, "3,000 Diamond Cubes", "Diamond Cubes", 3000, 0},
                  {7, "10,000 Diamond Cubes", "Diamond Cubes", 10000, 0},
                  {8, "Legendary Starter Bundle of the Verdant Crown Expedition", "Diamond Cubes", 1, 0},
                  {101, "1,500 Mixal Points (Beta Thanks)", "Mixal Points", 1500, 0},
                  {4, "50 Skip Tickets", "Tickets & Items", 50, 0}};
    c->generated = make_code_batch(
        {"MXL-7Q2KD-9XWPL-33HZA-K0RTM", "MXL-B1N8F-44GUE-XX0PA-7HQWE", "MXL-ZC5RT-0PLMN-2DX7Q-FG8A1"});
    c->status = failed ? "Request failed: http://127.0.0.1:28080/mixal/codes/redeem: status code 500"
                       : "TALIRON GENERATOR READY  \xE2\x80\xA2  5 OFFICIAL PRESETS LOADED";
    c->status_is_error = failed;
}

std::vector<State> states() {
    const std::string downloading_status = "1910 / 4338 MB  \xE2\x80\xA2  11.4 MB/s";
    return {
        {"idle", [](LauncherApp&) {}, {}, {SIDE_BAR, CORNER, body(TEAL_BODY)}},
        {"downloading_42",
         [=](LauncherApp& a) { set_job(a, GameDataPhase::downloading(), 0.42f, downloading_status); },
         {},
         {SIDE_BAR, CORNER, body(TEAL_PROGRESS), {1110, 600, EMPTY_HERO, 30}}},
        // The labels over the bar in ink, over the track in white; the bar's edge line inside the
        // rounded ends.
        {"downloading_20",
         [](LauncherApp& a) {
             set_job(a, GameDataPhase::downloading(), 0.20f, "36 / 179 MB  \xE2\x80\xA2  6.0 MB/s");
         },
         {},
         {SIDE_BAR, CORNER}},
        {"downloading_60",
         [](LauncherApp& a) {
             set_job(a, GameDataPhase::downloading(), 0.60f, "106 / 179 MB  \xE2\x80\xA2  6.0 MB/s");
         },
         {},
         {SIDE_BAR, CORNER, body(TEAL_PROGRESS)}},
        {"downloading_97",
         [](LauncherApp& a) {
             set_job(a, GameDataPhase::downloading(), 0.97f, "173 / 179 MB  \xE2\x80\xA2  6.0 MB/s");
         },
         {},
         {SIDE_BAR, CORNER, body(TEAL_PROGRESS)}},
        {"downloading_99",
         [](LauncherApp& a) {
             set_job(a, GameDataPhase::downloading(), 0.99f, "177 / 179 MB  \xE2\x80\xA2  6.0 MB/s");
         },
         {},
         {SIDE_BAR, CORNER, body(TEAL_PROGRESS)}},
        {"paused",
         [](LauncherApp& a) { set_job(a, GameDataPhase::paused(), 0.42f, "1910 / 4338 MB"); },
         {},
         {SIDE_BAR, CORNER, body(GOLD_PROGRESS)}},
        {"failed",
         [](LauncherApp& a) {
             set_job(a, GameDataPhase::failed("Part 2 failed: Timeout was reached"), 0.42f,
                     "Download failed");
         },
         {},
         {SIDE_BAR, CORNER, body(TEAL_BODY)}},
        {"extracting",
         [](LauncherApp& a) {
             set_job(a, GameDataPhase::extracting(), 0.67f, "Extracting 2817 / 4204 files");
         },
         {},
         {SIDE_BAR, CORNER, body(TEAL_PROGRESS)}},
        {"repairing",
         [](LauncherApp& a) { set_job(a, GameDataPhase::repairing(), 0.3f, "Checking part 1 of 3"); },
         {},
         {SIDE_BAR, CORNER, body(GOLD_PROGRESS)}},
        {"ready",
         [](LauncherApp& a) {
             a.install().config.game_data_installed = true;
             set_job(a, GameDataPhase::ready(), 0.0f, "Game data ready");
         },
         {},
         {SIDE_BAR, CORNER, body(TEAL_BODY)}},
        {"rebuilding",
         [](LauncherApp& a) {
             a.feature<UpdatesFeature>().rebuild.publish([](RebuildState& r) {
                 r.phase = RebuildPhase::Rebuilding;
                 r.status = "Rebuilding from APK...";
             });
         },
         {},
         {SIDE_BAR, CORNER, body(GOLD_PROGRESS)}},
        {"menu_open",
         [](LauncherApp& a) { a.main_window().menu_open = true; },
         ImVec2(760, 468), // over the second entry
         {SIDE_BAR, CORNER, body(TEAL_BODY), {700, 540, {8, 12, 24, 255}, 30}}},
        // The settings window on each tab; a point of its body where no control is drawn.
        {"settings_graphics",
         [](LauncherApp& a) {
             a.feature<SettingsFeature>().open = true;
             a.feature<SettingsFeature>().tab = 0;
         },
         {},
         {SIDE_BAR, CORNER, MODAL_BODY}},
        {"settings_audio",
         [](LauncherApp& a) {
             a.feature<SettingsFeature>().open = true;
             a.feature<SettingsFeature>().tab = 1;
         },
         {},
         {SIDE_BAR, CORNER, MODAL_BODY}},
        {"settings_paths",
         [](LauncherApp& a) {
             a.feature<SettingsFeature>().open = true;
             a.feature<SettingsFeature>().tab = 2;
         },
         {},
         {SIDE_BAR, CORNER, MODAL_BODY}},
        {"failed_cyrillic",
         [](LauncherApp& a) {
             set_job(a,
                     GameDataPhase::failed(
                         "C:\\Users\\\xD0\x98\xD0\xB3\xD0\xBE\xD1\x80\\Game: "
                         "\xD0\xBD\xD0\xB5\xD1\x82 \xD0\xB4\xD0\xBE\xD1\x81\xD1\x82\xD1\x83\xD0\xBF\xD0\xB0"),
                     0.0f, "Download failed");
             a.feature<UpdatesFeature>().release_feed.record().lock()->latest_release = AndroidRelease{
                 "1.9.62", 196200,
                 std::string(
                     "\xCE\x94\xCE\xB9\xCE\xBF\xCF\x81\xCE\xB8\xCF\x8E\xCF\x83\xCE\xB5\xCE\xB9\xCF\x82 "
                     "Greek "
                     "notes\n\xD0\x98\xD1\x81\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8"
                     "\xD1\x8F "
                     "Cyrillic notes"),
                 std::nullopt};
         },
         ImVec2(28, 532), // over "side_discord": its tooltip
         {SIDE_BAR, CORNER, body(TEAL_BODY)}},
        {"update_available",
         [](LauncherApp& a) {
             a.install().config.game_data_installed = true;
             set_job(a, GameDataPhase::ready(), 0.0f, "Game data ready");
             a.feature<UpdatesFeature>().release_feed.record().lock()->latest_release =
                 AndroidRelease{"1.9.70", 197000, std::string("Fixes"), std::nullopt};
         },
         {},
         {SIDE_BAR, CORNER, body(TEAL_BODY)}},
        {"codes_open",
         [](LauncherApp& a) { show_codes(a, false); },
         ImVec2(400, 240),
         {CORNER, CODES_SELECTED_ROW, DIMMED_SIDE_BAR}},
        {"codes_failed", [](LauncherApp& a) { show_codes(a, true); }, {}, {CORNER, CODES_FRAME_BODY}},
        {"codes_delivering",
         [](LauncherApp& a) {
             show_codes(a, false);
             a.feature<CodesFeature>().window.selected_preset_id =
                 8; // a label that takes two lines in the panel
             hold_running(a.feature<CodesFeature>().slots.request);
             auto c = a.feature<CodesFeature>().catalog.lock();
             c->generated = make_code_batch();
             c->status =
                 "DELIVERING  Legendary Starter Bundle of the Verdant Crown Expedition x3  TO YOUR SAVE...";
         },
         ImVec2(900, 308), // over the disabled send button
         {CORNER, {800, 318, {72, 92, 112, 255}, 12}}},
        {"codes_loading",
         [](LauncherApp& a) {
             a.show_overlay<CodesFeature>();
             hold_running(a.feature<CodesFeature>().slots.presets);
             auto c = a.feature<CodesFeature>().catalog.lock();
             c->status = "Connecting to local MixalBridgeServer...";
         },
         {},
         {CORNER, {1000, 222, {15, 22, 38, 255}, 12}}},
        // The backdrop dims the main window; the rail's selected row and the stage are drawn.
        {"calendar",
         [](LauncherApp& a) { show_calendar(a, 7); },
         ImVec2(700, 250),
         {CORNER, {40, 10, {3, 6, 14, 255}, 20}}},
        {"calendar_week_8", [](LauncherApp& a) { show_calendar(a, 8); }, ImVec2(700, 470), {CORNER}},
        {"calendar_loading", [](LauncherApp& a) { a.show_overlay<CalendarFeature>(); }, {}, {CORNER}},
        // The background video: a new picture every frame, composed under the kept layers above it,
        // once scaled by the renderer and once at the size it is drawn; the pointer on the main
        // button, whose hover fade changes those layers meanwhile.
        {"video",
         [](LauncherApp& a) { show_video_frame(a, 1280, 720); },
         ImVec2(BODY_X, BODY_Y),
         {CORNER},
         true},
        {"video_fitted",
         [](LauncherApp& a) { show_video_frame(a, g_fb_w, g_fb_h); },
         ImVec2(BODY_X, BODY_Y),
         {CORNER},
         true},
    };
}

struct Offscreen {
    GLuint fbo = 0, colour = 0;
    bool create() {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g_fb_w, g_fb_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~Offscreen() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (colour) glDeleteTextures(1, &colour);
    }
};

std::vector<unsigned char> render_state(const State& state, const fs::path& root) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(W, H);
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(g_fb_w) / W, static_cast<float>(g_fb_h) / H);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplOpenGL3_Init("#version 130");
    std::vector<unsigned char> pixels(static_cast<std::size_t>(g_fb_w) * g_fb_h * 4);
    {
        AppContext ctx;
        ctx.install_root = root;
        ctx.display_scale = g_scale;
        ctx.load_texture = ui_kit::load_texture_from_bytes;
        ctx.release_texture = ui_kit::free_texture;
        // Nothing listens there: the feed and any art request fail at once.
        ctx.endpoints.download_base = "http://127.0.0.1:9";
        ctx.endpoints.website_base = "http://127.0.0.1:9";
        LauncherApp app(std::move(ctx));
        // The window's own renderer: the last frames come from its kept picture, so a picture that
        // differs from a full redraw would show here.
        ui_kit::CachedFrameRenderer renderer(true); // the offscreen target keeps its pixels
        bool composed = false;
        for (int i = 0; i < SETTLE_FRAMES; ++i) {
            state.apply(app);
            app.fix_clock(FRAME_CLOCK);
            io.MousePos = state.mouse;
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            (void)app.draw(); // a picture runs no clicks
            ImGui::Render();
            ui_kit::snap_glyphs_to_rows(*ImGui::GetDrawData(), *io.Fonts);
            const std::optional<ui_kit::LivePicture> live = app.live_picture();
            (void)renderer.render(ImGui::GetDrawData(), false, live ? &*live : nullptr);
            composed = renderer.last_frame().composed;
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, g_fb_w, g_fb_h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The same last frame drawn whole: the kept picture must not differ from it in one byte.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        std::vector<unsigned char> whole(pixels.size());
        glReadPixels(0, 0, g_fb_w, g_fb_h, GL_RGBA, GL_UNSIGNED_BYTE, whole.data());
        // Composed around a live picture, the layers above it are blended as one: where several
        // translucent ones lie over each other their 8-bit rounding adds up differently (1, now and
        // then 2), and the picture is filtered at coordinates a rounding apart, which shows a few
        // more where it jumps from dark to bright within a texel. A texel out of place or a layer
        // blended wrongly is far more, and in many pixels.
        const int allowed = composed ? 8 : 0;
        int worst = 0;
        std::size_t beyond_rounding = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const int d = std::abs(static_cast<int>(whole[i]) - static_cast<int>(pixels[i]));
            worst = std::max(worst, d);
            beyond_rounding += d > 2 ? 1 : 0;
        }
        if (worst > allowed || beyond_rounding > whole.size() / 1000) {
            std::fprintf(stderr,
                         "%s: the kept picture differs from the frame drawn whole by up to %d (%zu values by "
                         "more than 2)\n",
                         state.name, worst, beyond_rounding);
            pixels.clear();
        } else if (composed != state.composed) {
            std::fprintf(stderr, "%s: the frame was %s around a live picture\n", state.name,
                         composed ? "composed" : "not composed");
            pixels.clear();
        }
    }
    if (pixels.empty()) return {};
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    // OpenGL rows run bottom-up.
    std::vector<unsigned char> flipped(pixels.size());
    const std::size_t row = static_cast<std::size_t>(g_fb_w) * 4;
    for (int y = 0; y < g_fb_h; ++y) {
        std::copy_n(pixels.begin() +
                        static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(g_fb_h - 1 - y)),
                    row, flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    }
    return flipped;
}

bool check(const State& state, const std::vector<unsigned char>& px) {
    bool ok = true;
    for (const Expectation& e : state.checks) {
        // Checks name logical points; at a scale, the pixel that point falls in.
        const auto x = static_cast<std::size_t>(static_cast<float>(e.x) * g_scale);
        const auto y = static_cast<std::size_t>(static_cast<float>(e.y) * g_scale);
        const unsigned char* p = &px[(y * static_cast<std::size_t>(g_fb_w) + x) * 4];
        const Pixel got{p[0], p[1], p[2], p[3]};
        const bool match =
            std::abs(got.r - e.colour.r) <= e.tolerance && std::abs(got.g - e.colour.g) <= e.tolerance &&
            std::abs(got.b - e.colour.b) <= e.tolerance && std::abs(got.a - e.colour.a) <= e.tolerance;
        if (!match) {
            std::fprintf(stderr, "%s: pixel (%d, %d) is (%d, %d, %d, %d), expected (%d, %d, %d, %d) +- %d\n",
                         state.name, e.x, e.y, got.r, got.g, got.b, got.a, e.colour.r, e.colour.g, e.colour.b,
                         e.colour.a, e.tolerance);
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    fs::path out = "snapshots";
    bool run_checks = false;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--check") {
            run_checks = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            g_scale = std::strtof(argv[++i], nullptr);
            if (!(g_scale >= 0.5f && g_scale <= 4.0f)) {
                std::fprintf(stderr, "--scale takes a display scale from 0.5 to 4\n");
                return 2;
            }
            g_fb_w = ui_kit::scaled_length(W, g_scale);
            g_fb_h = ui_kit::scaled_length(H, g_scale);
        } else if (arg == "--help") {
            std::printf("usage: orvel_snapshot [--out DIR] [--check] [--scale S] [STATE...]\nstates:");
            for (const State& s : states())
                std::printf(" %s", s.name);
            std::printf("\n");
            return 0;
        } else {
            wanted.push_back(arg);
        }
    }

    if (!glfwInit()) {
        std::fprintf(stderr, "no display: cannot initialise GLFW\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(64, 64, "snapshot", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "cannot create an OpenGL context\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);

    int status = 0;
    {
        Offscreen target;
        if (!target.create()) {
            std::fprintf(stderr, "cannot create the offscreen framebuffer\n");
            status = 1;
        }
        std::error_code ec;
        fs::create_directories(out, ec);
        for (const State& state : states()) {
            if (status != 0) break;
            if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), state.name) == wanted.end())
                continue;
            const fs::path root = out / (std::string(".root_") + state.name);
            fs::remove_all(root, ec);
            fs::create_directories(root, ec);
            const auto pixels = render_state(state, root);
            fs::remove_all(root, ec);
            if (pixels.empty()) {
                status = 1;
                continue;
            }
            const fs::path file = out / (std::string(state.name) + ".png");
            if (!stbi_write_png(file.string().c_str(), g_fb_w, g_fb_h, 4, pixels.data(), g_fb_w * 4)) {
                std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
                status = 1;
                continue;
            }
            std::printf("%s\n", file.string().c_str());
            if (run_checks && !check(state, pixels)) status = 1;
        }
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}
