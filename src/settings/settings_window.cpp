/*
 * Draws the modal settings window with ImGui and acts on what is clicked in it. `draw_window`
 * calls `settings_window`, where the chips, toggles and slider of the open tab write straight into
 * the config, while buttons come back as a list of clicks that `draw_window` hands to the sink. A
 * `Column` carries the y position down the tab, so the order of calls is the layout. `perform`
 * opens, closes or resets, and since edits are already in the config, closing only has to save it.
 */
#include "settings/settings_window.h"

#include "core/desktop_services.h"
#include "core/launcher_version.h"
#include "settings/settings_options.h"
#include "ui_kit/colors.h"
#include "ui_kit/fonts.h"
#include "ui_kit/widgets.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

namespace launcher {

namespace {

using namespace ui_kit;

constexpr float WINDOW_W = 668.0f;
constexpr float WINDOW_H = 548.0f;
constexpr ImU32 BACKDROP = IM_COL32(3, 6, 14, 205);
constexpr ImU32 DIM = MUTED;
constexpr ImU32 NOTE = IM_COL32(138, 152, 178, 255);
constexpr float CHIP_H = 30.0f;
constexpr float CHIP_GAP = 8.0f; // between the chips of a row
constexpr float ROW_GAP = 6.0f;  // between the lines of a wrapped row

struct Tab {
    const char* label;
    float width;
    const char* name; // the control's id string, "stab" with the tab's index
};
// The order is a contract with the switch in `settings_window`, which picks the page by this
// index. With gaps of 10 the tabs take 174 + 178 + 148 + 20 = 520 of the window's 668, starting 22
// from its left edge.
constexpr Tab TABS[] = {
    {"GRAPHICS & UPSCALING", 174, "stab0"},
    {"PC EXPERIENCE & AUDIO", 178, "stab1"},
    {"LAUNCHER & PATHS", 148, "stab2"},
};

// The content area, filled top to bottom.
struct Column {
    // Screen coordinates: x0 and x1 bound the column, and y is the top of the next element. Each
    // drawing method leaves y at the bottom of what it drew; gaps are added by the caller with
    // `space`.
    ImDrawList* dl;
    float x0, x1, y;

    void space(float n) { y += n; }

    void text(std::string_view s, ImFont* f, ImU32 colour) {
        const ImVec2 size = text_size(s, f);
        // The y handed over is the middle of the line, hence half the measured height, while the
        // column advances by the whole of it.
        text_left(dl, x0, y + size.y * 0.5f, s, f, colour);
        y += size.y;
    }
    void title(std::string_view s) { text(s, font(Family::Semi, 11.5f), DIM); }

    // Chips of `width` side by side, wrapping onto a new line when the next one would not fit.
    void chips(LauncherConfig& config, ChipRow row, float width) {
        // Ids made until PopID are scoped by the row's number, so a label that occurs in two rows
        // does not give the same ImGui id twice.
        ImGui::PushID(static_cast<int>(row));
        float x = x0;
        for (std::size_t i = 0; i < chip_count(row); ++i) {
            // The first chip of a line is placed even if it is too wide, otherwise a blank line
            // would come before it. Example: in the 624 wide content area the fifth 108 wide chip
            // ends at 4 × 116 + 108 = 572; a sixth would end at 688, so it wraps.
            if (x > x0 && x + width > x1) {
                x = x0;
                y += CHIP_H + ROW_GAP;
            }
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            // A string_view need not end in a zero byte, which the chip's C string must, so the
            // label is copied.
            const std::string label(chip_label(row, i));
            // Stored at once, so the chips after it are drawn with the new value.
            if (option_chip(label.c_str(), chip_selected(config, row, i), width)) choose_chip(config, row, i);
            x += width + CHIP_GAP;
        }
        // Steps past the last line only; the wraps above have already added the earlier ones.
        y += CHIP_H;
        ImGui::PopID();
    }

    void toggle(const char* label, bool& value) {
        ImGui::SetCursorScreenPos(ImVec2(x0, y));
        toggle_row(label, value);
        // A fixed row height: the column does not follow ImGui's own cursor, so y has to be moved
        // by hand after a widget.
        y += 20;
    }
};

void graphics_tab(Column& c, LauncherConfig& config) {
    c.title("DISPLAY MODE  (Alt+Enter / F11 in-game)");
    c.space(4);
    c.chips(config, ChipRow::DisplayMode, 180);
    c.space(12);
    c.title("RESOLUTION");
    c.space(4);
    c.chips(config, ChipRow::Resolution, 108);
    c.space(12);
    c.title("UPSCALING TECHNOLOGY  (Spatial \xE2\x80\x94 Works on All GPUs)");
    c.space(4);
    c.chips(config, ChipRow::Upscaler, 96);
    c.space(6);
    c.text("Universal shaders (NVIDIA / AMD / Intel). DLSS 2/3/4, FSR 2/3/4, XeSS 1/2 require 3D motion "
           "vectors.",
           font(Family::Semi, 10), NOTE);
    c.space(10);
    c.title("RENDER SCALE  (Internal GPU Supersampling)");
    c.space(4);
    c.chips(config, ChipRow::RenderScale, 114);
    c.space(10);
    c.title("FRAMERATE LIMIT  (FPS)");
    c.space(4);
    c.chips(config, ChipRow::FpsLimit, 108);
    c.space(12);
    // Two toggles share this line, so `Column::toggle`, which moves down after each one, is not
    // used. The FPS chips above have already stored their choice: picking 120 shows V-Sync
    // switched off in the same frame.
    ImGui::SetCursorScreenPos(ImVec2(c.x0, c.y));
    toggle_row("V-Sync (Prevent Screen Tearing)", config.vsync);
    ImGui::SameLine(0, 18);
    toggle_row("Anisotropic Sharp Textures", config.sharp_textures);
    c.y += 20;
}

void volume_slider(Column& c, LauncherConfig& config) {
    ImGui::SetCursorScreenPos(ImVec2(c.x0, c.y));
    ImGui::SetNextItemWidth(c.x1 - c.x0);
    // Six colours and two style variables are pushed here, and the counts in the pops below must
    // match; a push added without its pop would leak into later widgets and unbalance ImGui's
    // stack.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(15 / 255.0f, 21 / 255.0f, 38 / 255.0f, 190 / 255.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(1, 1, 1, 22 / 255.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(1, 1, 1, 30 / 255.0f));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImGui::ColorConvertU32ToFloat4(TEAL));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ImGui::ColorConvertU32ToFloat4(MINT));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ICE));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 10.0f);
    // A hand-edited value above 100 is kept until the slider is moved.
    int volume = static_cast<int>(std::min<std::uint32_t>(config.master_volume, 100));
    // True only in a frame where the value changed. AlwaysClamp also holds a number typed with
    // Ctrl+click to 0 to 100, so the cast to unsigned never meets a negative one.
    if (ImGui::SliderInt("##master_volume", &volume, 0, 100, "%d", ImGuiSliderFlags_AlwaysClamp)) {
        config.master_volume = static_cast<std::uint32_t>(volume);
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(6);
    c.y += ImGui::GetFrameHeight();
}

void experience_tab(Column& c, LauncherConfig& config) {
    // Drawn before the slider, so a drag shows in this percentage one frame later.
    c.text("MASTER VOLUME:  " + std::to_string(config.master_volume) + "%", font(Family::Semi, 12), ICE);
    c.space(4);
    volume_slider(c, config);
    c.space(14);
    c.toggle("Mute Audio Automatically When Alt-Tabbed (Unfocused)", config.mute_on_unfocus);
    c.space(10);
    c.toggle("Show Live FPS & Frame Time in Window Title", config.show_fps);
    c.space(10);
    c.toggle("Skip Opening Intro Video Automatically", config.skip_intro);
    c.space(10);
    c.toggle("Pause Launcher Video Background While Playing (Saves GPU)", config.pause_bg_on_play);
    c.space(14);
    c.text("PC Hotkeys In-Game:  Alt+Enter / F11 = Toggle Borderless Fullscreen   \xE2\x80\xA2   Esc = Exit",
           font(Family::Semi, 11), TEAL);
}

// Toggles and the download limit change the config directly. What reaches beyond the config, such
// as a repair or a new video, is only added to `clicks` for the caller to carry out.
void paths_tab(Column& c, LauncherConfig& config, const SettingsWindowView& view,
               std::vector<SettingsClick>& clicks) {
    c.text("GAME DIRECTORY", font(Family::Semi, 11), DIM);
    c.text(view.install_root, font(Family::Proportional, 12), ICE);
    c.space(8);
    c.text("ACTIVE APK", font(Family::Semi, 11), DIM);
    c.text(config.apk_path, font(Family::Proportional, 12), ICE);
    c.space(12);
    c.toggle("Force Offline Mode (ORVEL_OFFLINE=1)", config.offline_mode);
    c.space(10);
    c.toggle("KEEP DOWNLOADED PARTS", config.keep_downloaded_parts);
    c.space(14);
    c.title("DOWNLOAD SPEED LIMIT  (Game Data, Applies at Once)");
    c.space(4);
    c.chips(config, ChipRow::DownloadLimit, 96);
    c.space(14);
    ImGui::SetCursorScreenPos(ImVec2(c.x0, c.y));
    // The constant true draws this chip in its selected look, whatever the settings hold; the
    // other action chips pass false.
    if (option_chip("REPAIR GAME DATA", true, 165)) clicks.push_back(SettingsClick::RepairGameData);
    ImGui::SameLine(0, CHIP_GAP);
    if (option_chip("CHANGE VIDEO (.MP4)", false, 180)) clicks.push_back(SettingsClick::ChangeVideo);
    if (view.video_playing) {
        ImGui::SameLine(0, CHIP_GAP);
        if (option_chip("STATIC ART", false, 110)) clicks.push_back(SettingsClick::UseStaticArt);
    }
    c.y += CHIP_H;
    // No room is kept for a notice: when there is one, the lines below move down by 8 plus its
    // height.
    if (view.notice) {
        c.space(8);
        c.text(*view.notice, font(Family::Semi, 11), GOLD);
    }
    // What support asks for first: which build this is and where its log is.
    c.space(16);
    c.text("LAUNCHER VERSION  \xE2\x80\xA2  LOG FOLDER", font(Family::Semi, 11), DIM);
    c.text(
        fmt::format("{} (build {})  \xE2\x80\xA2  {}", launcher_version(), launcher_build(), view.log_folder),
        font(Family::Proportional, 12), ICE);
    c.space(8);
    ImGui::SetCursorScreenPos(ImVec2(c.x0, c.y));
    if (option_chip("OPEN LOG FOLDER", false, 150)) clicks.push_back(SettingsClick::OpenLogFolder);
    c.y += CHIP_H;
}

void tabs(ImDrawList* dl, Rect w, std::size_t& tab) {
    float x = w.x0 + 22;
    // The id is taken once in the current ImGui window and each tab derives its own from it and
    // its index.
    const ImGuiID base = ImGui::GetID("stab");
    for (std::size_t i = 0; i < std::size(TABS); ++i) {
        const Rect r{x, w.y0 + 76, x + TABS[i].width, w.y0 + 104};
        x = r.x1 + 10;
        const Interaction in = interact(r, derived_id(base, static_cast<int>(i)), TABS[i].name);
        if (in.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // Set before the drawing below and before the caller picks the page, so the clicked tab
        // lights up and shows its page in the same frame.
        if (in.clicked) tab = i;
        const bool selected = tab == i;
        if (selected) {
            dl->AddRectFilled(r.min(), r.max(), with_alpha(TEAL, 36), 6.0f);
            dl->AddRect(r.min(), r.max(), with_alpha(TEAL, 165), 6.0f, 0, 1.0f);
        } else if (in.hovered) {
            dl->AddRectFilled(r.min(), r.max(), with_alpha(WHITE, 16), 6.0f);
        }
        text_centred(dl, r.cx(), r.cy(), TABS[i].label, font(Family::Display, 11.5f), selected ? MINT : DIM);
    }
}

// Only reports the click; the settings stay as they are until `perform` handles ResetDefaults.
bool reset_button(ImDrawList* dl, Rect r) {
    const Interaction in = interact(r, "set_reset");
    if (in.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl->AddRectFilled(r.min(), r.max(), with_alpha(WHITE, in.hovered ? 24 : 12), 6.0f);
    dl->AddRect(r.min(), r.max(), with_alpha(WHITE, 45), 6.0f, 0, 1.0f);
    text_centred(dl, r.cx(), r.cy(), "RESET DEFAULTS", font(Family::Semi, 11), DIM);
    return in.clicked;
}

} // namespace

// Draws back to front: backdrop, frame, header, tabs, the clipped page, then the footer buttons.
// `config` and `tab` are changed in place during the call, and the returned clicks are in drawing
// order, empty when no button was pressed.
std::vector<SettingsClick> settings_window(Rect panel, LauncherConfig& config, std::size_t& tab,
                                           const SettingsWindowView& view) {
    std::vector<SettingsClick> clicks;
    // Goes into the parent's draw list, because the child window has not begun yet, and so lies
    // beneath the settings window.
    ImGui::GetWindowDrawList()->AddRectFilled(panel.min(), panel.max(), BACKDROP, 18.0f);

    const Rect w = Rect::centred(panel.cx() + 18, panel.cy(), WINDOW_W, WINDOW_H);
    // The window is a child region of the panel: under it, the panel's own controls get no hover.
    // It reaches past the frame by the frame's shadow.
    const Rect area = w.grown(6);
    ImGui::SetCursorScreenPos(area.min());
    // With zero item spacing ImGui adds no gaps of its own, and the distances are those written in
    // the code.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild("settings_window", ImVec2(area.w(), area.h()), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                          ImGuiWindowFlags_NoNav);
    // Fetched after BeginChild, since the child has its own draw list; the parent's would put the
    // frame outside the child's clipping.
    ImDrawList* dl = ImGui::GetWindowDrawList();

    modal_frame(dl, w);
    emblem(dl, w.x0 + 34, w.y0 + 34, view.time);
    text_left(dl, w.x0 + 60, w.y0 + 21, "SYSTEM CALL  //  TALIRON DISPLAY CONFIG", font(Family::Semi, 10),
              TEAL);
    text_left(dl, w.x0 + 60, w.y0 + 41, "PC GRAPHICS & SYSTEM SETTINGS", font(Family::Display, 18), ICE);
    if (close_button(Rect::centred(w.x1 - 28, w.y0 + 34, 28, 28), "set_close")) {
        clicks.push_back(SettingsClick::SaveAndClose);
    }
    tabs(dl, w, tab);
    dl->AddLine(ImVec2(w.x0 + 20, w.y0 + 112), ImVec2(w.x1 - 20, w.y0 + 112), with_alpha(WHITE, 24), 1.0f);

    const Rect content{w.x0 + 22, w.y0 + 124, w.x1 - 22, w.y1 - 62};
    // Limits the page to 624 by 362 (548 less 124 above and 62 below), so a tab that grows too
    // long is cut off instead of running over the footer. ImGui's own clip rectangle also stops
    // the mouse from hovering controls outside it. It has to be popped before the footer is drawn.
    ImGui::PushClipRect(content.min(), content.max(), true);
    Column column{dl, content.x0, content.x1, content.y0};
    switch (tab) {
    case 0:
        graphics_tab(column, config);
        break;
    case 1:
        experience_tab(column, config);
        break;
    // Index 2, and also any number beyond the table, shows the paths page.
    default:
        paths_tab(column, config, view, clicks);
        break;
    }
    ImGui::PopClipRect();

    if (pill_button({w.x1 - 178, w.y1 - 48, w.x1 - 22, w.y1 - 14}, "set_save", "SAVE & APPLY",
                    font(Family::Display, 13), view.time, {false, true, ButtonIcon::Play})) {
        clicks.push_back(SettingsClick::SaveAndClose);
    }
    if (reset_button(dl, {w.x0 + 22, w.y1 - 46, w.x0 + 160, w.y1 - 16}))
        clicks.push_back(SettingsClick::ResetDefaults);

    // ImGui wants EndChild whatever BeginChild returned, which is why that result is not looked
    // at. The style variable pushed before the child is popped after it, in reverse order.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    return clicks;
}

// The guard makes a second close harmless: the close button and Esc in one frame can send
// SaveAndClose twice, and only the first one saves. Clearing the notice keeps an old message from
// showing when the window is opened again.
void SettingsFeature::close() {
    if (!open) return;
    install->save_config();
    open = false;
    notice.reset();
}

void SettingsFeature::perform(SettingsClick click, FeatureContext& ctx) {
    switch (click) {
    case SettingsClick::Toggle:
        if (open) {
            // Toggling an open window shut takes the same path as SAVE & APPLY, so edits are saved
            // this way too; no route here discards them.
            close();
        } else {
            open = true;
        }
        break;
    case SettingsClick::SaveAndClose:
        close();
        break;
    case SettingsClick::ResetDefaults:
        // The window stays open on its tab; only the settings change.
        ctx.install.config = reset_to_defaults(ctx.install.config);
        // Saved at once, unlike edits made with chips and toggles, which wait for `close`.
        ctx.install.save_config();
        break;
    case SettingsClick::OpenLogFolder:
        // The service may be unset, in which case the click does nothing. The cast marks the
        // result as dropped on purpose.
        if (ctx.desktop.open_log_folder) (void)ctx.desktop.open_log_folder(ctx.install.root);
        break;
    case SettingsClick::RepairGameData: // the app's: it asks the game data first
    case SettingsClick::ChangeVideo:    // left in the sink as the video's
    case SettingsClick::UseStaticArt:
        break;
    }
}

// Translates the two video clicks into VideoClick, so the sink receives them under the video's own
// type, and passes the others on unchanged. The page has already written its edits to
// `install->config` by the time the first click is handed over.
void SettingsFeature::draw_window(const FrameView& frame, const SettingsWindowView& view,
                                  const ClickSink<Emits>& clicks) {
    for (SettingsClick c : settings_window(frame.screen, install->config, tab, view)) {
        if (c == SettingsClick::ChangeVideo) {
            clicks(VideoClick::ChangeVideo);
        } else if (c == SettingsClick::UseStaticArt) {
            clicks(VideoClick::UseStaticArt);
        } else {
            clicks(c);
        }
    }
    // Esc closes it as its close button does, saving.
    if (frame.escape_pressed) clicks(SettingsClick::SaveAndClose);
}

} // namespace launcher
