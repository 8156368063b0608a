// The frame function: state in, one panel of drawing out, clicks run at the end.
#include "app/apk_card_model.h"
#include "app/launcher_app.h"
#include "app/main_window_regions_gui.h"
#include "core/install_paths.h"
#include "platform/files.h"
#include "ui_kit/colors.h"
#include "ui_kit/style.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <imgui.h>

namespace launcher {

using namespace main_window;

void LauncherApp::rest() {
    main_thread->drain();
    video.rest();
    check_openers();
}

std::vector<Click> LauncherApp::frame() {
    // The event loop paces frames; jobs wake it early through context.repaint.
    main_thread->drain();
    // Before anything is drawn, so this frame shows the newest picture. The picture covers the
    // panel, which is the whole display: frames come at its size in pixels.
    const ImGuiIO& io = ImGui::GetIO();
    const VideoSize panel{
        static_cast<std::uint32_t>(std::max(io.DisplaySize.x * io.DisplayFramebufferScale.x, 0.0f)),
        static_cast<std::uint32_t>(std::max(io.DisplaySize.y * io.DisplayFramebufferScale.y, 0.0f))};
    video.upload_frame(context, install, game_launch.game_running(), panel);
    std::vector<Click> clicks = draw();
    // A limit picked in the settings reaches a running transfer at its next chunk.
    game_data.download_limit->store(install.config.download_limit_mb_s);
    escape_pressed = false;
    for (const Click& click : clicks)
        perform(click);
    check_openers();
    return clicks;
}

std::optional<ui_kit::LivePicture> LauncherApp::live_picture() const {
    if (!video.texture || !video.texture->id) return std::nullopt;
    // Decoded frames are opaque (alpha 255), drawn in white: the picture hides what lies under it.
    return ui_kit::LivePicture{video.texture->id, video.texture->width, video.texture->height,
                               background_opaque_area()};
}

std::vector<Click> LauncherApp::draw() {
    ui_kit::apply_base_style(ImGui::GetStyle());
    std::vector<Click> clicks;
    auto sink_of = [&clicks]<class C>(std::type_identity<C>) {
        return ClickSink<C>([&clicks](C c) { clicks.emplace_back(std::move(c)); },
                            [&clicks] { clicks.clear(); });
    };
    const MainSink main_sink = sink_of(std::type_identity<MainClick>{});

    // One copy of each record per frame; everything below draws from them.
    const std::optional<ui_kit::Texture>& picture = video.texture ? video.texture : hero_texture;
    // A settings file that could not be written is said where a refused start would be.
    std::optional<std::string> line = current_notice();
    if (!line) line = install.game_files->standing_refusal();
    if (!line) line = install.settings_save_error;
    MainView f{game_data.jobs.snapshot(),
               updates.rebuild.snapshot(),
               updates.release_feed.snapshot(),
               std::move(line),
               std::nullopt,
               install.config,
               web_domain(install.endpoints),
               picture ? &*picture : nullptr,
               banner_texture ? &*banner_texture : nullptr,
               app_icon_texture ? &*app_icon_texture : nullptr,
               escape_pressed,
               frame_clock(),
               nullptr};
    // The update check reads the same copy (one lock per frame is enough).
    f.update_version = update_version(f.feed.latest_release, install.config.installed_version);
    f.launching = game_launch.running();
    const FrameView frame{f.t, {0, 0, PANEL_W, PANEL_H}, escape_pressed};

    // The central panel covers the whole window.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(PANEL_W, PANEL_H));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, PANEL_ROUNDING);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("central_panel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoNav);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    f.dl = ImGui::GetWindowDrawList();
    f.dl->AddRectFilled(ImVec2(0, 0), ImVec2(PANEL_W, PANEL_H), PANEL_FILL, PANEL_ROUNDING);
    f.dl->AddRect(ImVec2(0, 0), ImVec2(PANEL_W, PANEL_H), ui_kit::with_alpha(ui_kit::TEAL, 90),
                  PANEL_ROUNDING, 0, 1.3f);

    draw_background(f, main_sink);
    draw_side_bar(f, main_sink);
    draw_title_bar(f, main_sink);
    draw_top_bar(f, main_sink);
    draw_title_drag(f, main_sink); // after the buttons above it, so they take their clicks first
    draw_release_card(f, main_sink);
    draw_apk_card(f, main_sink);
    draw_main_card(f, main_sink);
    if (menu_open) draw_options_menu(f, main_sink);
    // Settings: inside the central panel after the menu, with its own backdrop over the whole panel.
    if (settings_open) {
        settings.draw(frame, install.config,
                      {platform::path_to_utf8(install.root), video.handle.has_value(), frame.t,
                       settings_notice, platform::path_to_utf8(log_dir(install.root))},
                      sink_of(std::type_identity<SettingsClick>{}));
    }
    // The open modal window, in its own top layer; it closes itself.
    for_each_modal([&]<class F>(Overlay which, F& feature) {
        if (overlay != which) return;
        in_top_layer(F::LAYER, F::window_rect(frame.screen),
                     [&] { feature.draw(frame, sink_of(std::type_identity<typename F::ClickType>{})); });
    });
    ImGui::End();
    return clicks;
}

} // namespace launcher
