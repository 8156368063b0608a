// The frame function: state in, one panel of drawing out, clicks run at the end.
#include "app/launcher_app.h"
#include "app/main_window/regions.h"
#include "core/install_paths.h"
#include "platform/files.h"
#include "ui_kit/colors.h"
#include "ui_kit/style.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include <imgui.h>

namespace launcher {

using namespace main_window;

namespace {

// The top bar's own opener: a link, not a window.
constexpr Opener CLOUD_SAVES_OPENER{"top_cloud", "CLOUD SAVES", OpenerIcon::Cloud, ui_kit::TEAL, 124};

} // namespace

void LauncherApp::rest() {
    main_thread_->drain();
    feature<VideoFeature>().rest();
    check_openers(main_window_, frame_clock());
}

std::vector<Click> LauncherApp::frame() {
    // The event loop paces frames; jobs wake it early through the desktop's repaint.
    main_thread_->drain();
    // Before anything is drawn, so this frame shows the newest picture. The picture covers the
    // panel, which is the whole display: frames come at its size in pixels.
    const ImGuiIO& io = ImGui::GetIO();
    const VideoSize panel{
        static_cast<std::uint32_t>(std::max(io.DisplaySize.x * io.DisplayFramebufferScale.x, 0.0f)),
        static_cast<std::uint32_t>(std::max(io.DisplaySize.y * io.DisplayFramebufferScale.y, 0.0f))};
    feature<VideoFeature>().upload_frame(desktop_, install_, feature<GameLaunchFeature>().game_running(),
                                         panel);
    std::vector<Click> clicks = draw();
    // A limit picked in the settings reaches a running transfer at its next chunk.
    feature<GameDataFeature>().download_limit->store(install_.config.download_limit_mb_s);
    escape_pressed_ = false;
    for (const Click& click : clicks)
        perform(click);
    check_openers(main_window_, frame_clock());
    return clicks;
}

std::optional<ui_kit::LivePicture> LauncherApp::live_picture() const {
    const std::optional<ui_kit::Texture>& texture = feature<VideoFeature>().texture;
    if (!texture || !texture->id) return std::nullopt;
    // Decoded frames are opaque (alpha 255), drawn in white: the picture hides what lies under it.
    return ui_kit::LivePicture{texture->id, texture->width, texture->height, background_opaque_area()};
}

std::vector<Click> LauncherApp::draw() {
    ui_kit::apply_base_style(ImGui::GetStyle());
    std::vector<Click> clicks;
    // A sink of one feature's clicks; one that may leave other features' clicks too takes a variant.
    auto sink_of = [&clicks]<class C>(std::type_identity<C>) {
        return ClickSink<C>(
            [&clicks](C c) {
                if constexpr (requires { std::variant_size<C>::value; }) {
                    std::visit([&clicks](auto one) { clicks.emplace_back(std::move(one)); }, std::move(c));
                } else {
                    clicks.emplace_back(std::move(c));
                }
            },
            [&clicks] { clicks.clear(); });
    };
    const MainSink main_sink = sink_of(std::type_identity<Click>{});

    // One copy of each record per frame; everything below draws from them.
    // A settings file that could not be written is said where a refused start would be.
    // Esc reaches the top window only: an open modal window, else the settings, else the menu.
    const bool escape = escape_pressed_ || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    const bool escape_below_modal = escape && !any_overlay_open();
    const bool escape_in_main = escape_below_modal && !feature<SettingsFeature>().open;
    std::optional<std::string> line = current_notice();
    if (!line) line = card_notice();
    if (!line) line = install_.settings_save_error;
    MainView f{feature<GameDataFeature>().jobs.snapshot(),
               feature<UpdatesFeature>().rebuild.snapshot(),
               std::move(line),
               install_.config,
               web_domain(install_.endpoints),
               feature<VideoFeature>().background(),
               main_window_.app_icon ? &*main_window_.app_icon : nullptr,
               escape_in_main,
               frame_clock(),
               nullptr,
               feature<GameLaunchFeature>().running(),
               {},
               {}};
    std::vector<std::pair<Opener, Click>> openers;
    std::size_t index = 0;
    for_each_feature([&]<class F>(F& feature) {
        if constexpr (ModalWindow<F>) {
            openers.emplace_back(F::OPENER,
                                 ShellClick{ShellAction::ToggleOverlay, static_cast<std::uint8_t>(index)});
        }
        if (main_window_.menu_open) {
            for (const auto& e : feature.menu_entries())
                f.menu.push_back({e.label, Click(e.click), e.warning});
        }
        ++index;
    });
    openers.emplace_back(CLOUD_SAVES_OPENER, ShellClick{ShellAction::OpenCloudSaves});
    f.openers = place_openers(openers);
    f.menu.push_back({"Open Save Folder", ShellClick{ShellAction::OpenSaveFolder}});
    const FrameView frame{f.t, {0, 0, PANEL_W, PANEL_H}, escape};
    const FrameView main_frame{frame.t, frame.screen, escape_in_main};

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

    draw_background(f);
    draw_side_bar(f, main_sink);
    draw_title_bar(f, main_sink);
    draw_top_bar(f, main_sink);
    draw_title_drag(f, main_sink); // after the buttons above it, so they take their clicks first
    draw_main_card(f, main_sink);
    // Each feature's own part of the main window, in the list's order.
    for_each_feature([&]<class F>(F& feature) {
        if constexpr (DrawsInMainWindow<F>)
            draw_main_window_part(std::as_const(feature), main_frame,
                                  sink_of(std::type_identity<Emits<F>>{}));
    });
    // After every control it covers: a press outside it closes it and does nothing else.
    if (main_window_.menu_open) draw_options_menu(f, main_sink);
    // Settings: inside the central panel after the menu, with its own backdrop over the whole panel.
    if (SettingsFeature& settings = feature<SettingsFeature>(); settings.open) {
        settings.draw_window(FrameView{frame.t, frame.screen, escape_below_modal},
                             {platform::path_to_utf8(install_.root),
                              feature<VideoFeature>().handle.has_value(), frame.t, settings.notice,
                              platform::path_to_utf8(log_dir(install_.root))},
                             sink_of(std::type_identity<Emits<SettingsFeature>>{}));
    }
    // The open modal window, in its own top layer; it closes itself.
    const ui_kit::Rect live_strip = live_button_strip(f.openers);
    index = 0;
    for_each_feature([&]<class F>(F& feature) {
        if constexpr (ModalWindow<F>) {
            if (overlay_ == index) {
                in_top_layer(F::LAYER, live_strip, F::window_rect(frame.screen),
                             [&] { feature.draw_window(frame, sink_of(std::type_identity<Emits<F>>{})); });
            }
        }
        ++index;
    });
    ImGui::End();
    return clicks;
}

} // namespace launcher
