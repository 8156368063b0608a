#pragma once
// A headless GUI: a toolkit context with the real fonts and no GPU, a display of 1152 × 648, a
// LauncherApp in a fresh install root, scripted mouse input and any number of frames.
#include "app/launcher_app.h"
#include "support/temp_dir.h"
#include "ui_kit/paint.h"

#include <imgui.h>

#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace launcher::testing {

struct WindowCalls {
    int close = 0;
    int minimise = 0;
    int start_move = 0;
    std::vector<std::string> dialog_titles;           // every file dialog the app asked for
    std::vector<std::filesystem::path> dialog_answer; // what each dialog "chooses" (empty: cancel)
    std::vector<std::string> opened;                  // URLs and folders handed to the desktop
    std::optional<std::string> opener_error;          // set: the desktop's opener fails so
    std::vector<std::string> clipboard;               // every text put on the clipboard
};

class GuiHarness {
  public:
    static constexpr float FRAME_SECONDS = 1.0f / 60.0f;

    // `prepare` runs on the install root before the app is built (part files, settings...);
    // `configure` may change the context the app is built with (e.g. endpoints of a fake host);
    // `display_scale` draws the window that many pixels per logical unit (the mouse still moves in
    // logical units).
    explicit GuiHarness(const std::function<void(const std::filesystem::path&)>& prepare = {},
                        const std::function<void(AppContext&)>& configure = {}, float display_scale = 1.0f);
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    LauncherApp& app() { return *app_; }
    const std::filesystem::path& root() const { return root_.path(); }
    const WindowCalls& window_calls() const { return *calls_; }
    // The files the next file dialogs return; empty (the default) is a cancel.
    void answer_dialogs_with(std::vector<std::filesystem::path> files) {
        calls_->dialog_answer = std::move(files);
    }
    // From now on the desktop's opener fails with `error` (nothing: it works again).
    void fail_openers_with(std::optional<std::string> error) { calls_->opener_error = std::move(error); }

    // One frame, exactly as the event loop runs LauncherApp::frame; returns the main window's clicks.
    std::vector<Click> frame();
    void frames(int n);
    // One frame drawing `body` inside a window covering the display (for widget tests).
    void widget_frame(const std::function<void()>& body);

    void move_mouse(float x, float y);
    void mouse_button(bool down);
    // Moves there, then presses and releases across three main-window frames; returns their clicks.
    std::vector<Click> click(float x, float y);

    // Presses and releases a key across two main-window frames.
    void press_key(ImGuiKey key);

    // Clicks the control drawn under `name` in the last frame (the `nth` one when several share the
    // name); fails the test when the last frame drew no such control.
    std::vector<Click> click_control(const std::string& name, std::size_t nth = 0);
    // A control as the last frame drew it: where, what it said and whether it took clicks.
    struct DrawnControl {
        ui_kit::Rect rect;
        std::string label; // its text, or the tooltip of an icon button
        bool disabled = false;
    };
    std::optional<DrawnControl> control(const std::string& name, std::size_t nth = 0) const;
    // Where the last frame drew the control, if it did.
    std::optional<ui_kit::Rect> control_rect(const std::string& name, std::size_t nth = 0) const;
    bool drew_control(const std::string& name) const { return control_rect(name).has_value(); }
    // The label the last frame drew on the control; empty when it drew none.
    std::string control_label(const std::string& name, std::size_t nth = 0) const;
    // The labels of the controls named prefix0, prefix1... in order, as far as they go (the menu's
    // "mitem" entries).
    std::vector<std::string> labels_of(const std::string& prefix) const;

    // The cursor shape asked for by the last frame.
    ImGuiMouseCursor cursor() const;
    // Vertices of the fullest window of the last frame (a window's draw list indexes 16 bits at a
    // time, and each vertex costs the frame time).
    int largest_draw_list() const;

  private:
    void begin_frame();
    void end_frame();

    float display_scale_ = 1.0f;
    ImVec2 pointer_{-FLT_MAX, -FLT_MAX}; // in window pixels, as the platform reports it
    TempDir root_;
    std::shared_ptr<WindowCalls> calls_ = std::make_shared<WindowCalls>();
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<LauncherApp> app_;
    ImGuiMouseCursor cursor_ = ImGuiMouseCursor_Arrow;
    using Drawn = std::map<std::string, std::vector<DrawnControl>, std::less<>>;
    Drawn drawing_;                      // this frame's controls
    DrawnControl* last_drawn_ = nullptr; // the one a description belongs to
    Drawn controls_;                     // the last whole frame's
};

} // namespace launcher::testing
