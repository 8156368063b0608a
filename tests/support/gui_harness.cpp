/*
 * Runs the launcher's interface without a real window and lets a test drive it frame by frame.
 * Each frame sets a display and pointer in pixels, has them turned into logical units, lets the
 * app or a test body draw, and closes the toolkit's frame. Callbacks note the controls being drawn
 * in one map, which is swapped with the queryable one only when the frame ends. Lookups and clicks
 * by name therefore rely on a finished frame, so run one first. Requests to the window, desktop,
 * file dialog and clipboard land in a shared record.
 */
#include "support/gui_harness.h"

#include "app/launcher_app.h"
#include "ui_kit/display_scale.h"
#include "ui_kit/style.h"
#include "ui_kit/widgets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace launcher::testing {

GuiHarness::GuiHarness(const std::function<void(const std::filesystem::path&)>& prepare,
                       const std::function<void(AppContext&)>& configure, float display_scale)
    : display_scale_(display_scale) {
    if (prepare) prepare(root_.path());
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep the toolkit from reading or writing its settings and log files in the
    // working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1152, 648);
    io.DeltaTime = FRAME_SECONDS;
    io.BackendFlags |= ui_kit::RENDERER_BACKEND_FLAGS; // as the real window's renderer

    AppContext ctx;
    ctx.install_root = root_.path();
    // Nothing listens there: anything that tries the network fails at once.
    ctx.endpoints.download_base = "http://127.0.0.1:9";
    ctx.endpoints.bridge_port = 9;
    ctx.display_scale = display_scale;
    // The callbacks share ownership of the record, so it lives as long as the longest-lived of
    // them.
    auto calls = calls_;
    ctx.window.close = [calls] { ++calls->close; };
    ctx.window.minimise = [calls] { ++calls->minimise; };
    ctx.window.start_move = [calls] { ++calls->start_move; };
    // The request is recorded before the error is checked, so a failed attempt shows up in the
    // list too.
    const auto opened = [calls](std::string what) -> Result<platform::ChildProcess> {
        calls->opened.push_back(std::move(what));
        if (calls->opener_error) return fail<platform::ChildProcess>(*calls->opener_error);
        return platform::ChildProcess{};
    };
    ctx.open_url = [opened](const std::string& url) { return opened(url); };
    ctx.open_save_folder = [opened](const std::filesystem::path& root) {
        return opened("folder:" + root.string());
    };
    ctx.open_log_folder = [opened](const std::filesystem::path& root) {
        return opened("log folder:" + root.string());
    };
    ctx.set_clipboard = [calls](const std::string& text) { calls->clipboard.push_back(text); };
    // A real dialog would block the test; record the request and answer it.
    ctx.file_dialog = [calls](const std::string& title, const std::string&, const std::vector<std::string>&,
                              bool) {
        calls->dialog_titles.push_back(title);
        return calls->dialog_answer;
    };
    // Runs after the defaults are set, so a test can replace any of them.
    if (configure) configure(ctx);
    // The first callback adds an entry and the second fills in its label and state. Controls
    // sharing a name are kept in drawing order, which is what `nth` counts.
    ui_kit::watch_controls(
        {[this](std::string_view name, ui_kit::Rect r) {
             auto it = drawing_.find(name);
             if (it == drawing_.end())
                 it = drawing_.emplace(std::string(name), std::vector<DrawnControl>{}).first;
             it->second.push_back({r, {}, false});
             // Growing the vector can move its elements, so the pointer is taken afresh after each
             // insertion.
             last_drawn_ = &it->second.back();
         },
         [this](std::string_view label, bool disabled) {
             if (!last_drawn_) return;
             last_drawn_->label = std::string(label);
             last_drawn_->disabled = disabled;
         }});
    app_ = std::make_unique<LauncherApp>(std::move(ctx)); // builds the fonts into this context
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // No renderer uploads the atlas here, so its pixels are requested directly; the results
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

GuiHarness::~GuiHarness() {
    // The callbacks capture this harness, so they are cleared before anything they use goes away.
    ui_kit::watch_controls({});
    // The app goes while its toolkit context still exists; left to the member destructors, it
    // would go after it.
    app_.reset();
    ImGui::DestroyContext(context_);
}

void GuiHarness::begin_frame() {
    ImGui::SetCurrentContext(context_);
    drawing_.clear();
    last_drawn_ = nullptr;
    // What the window's platform layer leaves before the toolkit's frame: a window of pixels and a
    // pointer in them, turned into the logical display as the real window does.
    ImGuiIO& io = ImGui::GetIO();
    // Pixel sizes are set again every frame because the conversion below overwrites them with
    // logical ones.
    io.DisplaySize = ImVec2(static_cast<float>(ui_kit::scaled_length(1152, display_scale_)),
                            static_cast<float>(ui_kit::scaled_length(648, display_scale_)));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.MousePos = pointer_;
    ui_kit::use_logical_display(io, ImVec2(1152, 648));
    ImGui::NewFrame();
}

void GuiHarness::end_frame() {
    // Kept now because the next NewFrame resets the shape to the arrow.
    cursor_ = ImGui::GetMouseCursor();
    ImGui::Render();
    // The swap leaves the previous frame's controls in drawing_, and begin_frame clears them.
    controls_.swap(drawing_);
    last_drawn_ = nullptr;
}

std::vector<Click> GuiHarness::frame() {
    begin_frame();
    std::vector<Click> clicks = app_->frame();
    end_frame();
    return clicks;
}

void GuiHarness::frames(int n) {
    for (int i = 0; i < n; ++i)
        frame();
}

void GuiHarness::widget_frame(const std::function<void()>& body) {
    begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("widget_test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    end_frame();
}

// Reads the draw data of the last render; before the first one there is none and the result is 0.
int GuiHarness::largest_draw_list() const {
    const ImDrawData* data = ImGui::GetDrawData();
    int most = 0;
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        most = std::max(most, data->CmdLists[i]->VtxBuffer.Size);
    return most;
}

// Only stores the position, which the next begin_frame passes on. At scale 1.5, logical (100, 40)
// becomes pixel (150, 60).
void GuiHarness::move_mouse(float x, float y) {
    pointer_ = ImVec2(x * display_scale_, y * display_scale_);
}

void GuiHarness::mouse_button(bool down) {
    ImGui::GetIO().MouseDown[0] = down;
}

// The first frame lets the control notice the pointer before the press. Press and release need a
// frame each, as the toolkit reads the button once per frame.
std::vector<Click> GuiHarness::click(float x, float y) {
    std::vector<Click> all;
    auto add = [&](std::vector<Click> more) { all.insert(all.end(), more.begin(), more.end()); };
    move_mouse(x, y);
    add(frame());
    mouse_button(true);
    add(frame());
    mouse_button(false);
    add(frame());
    return all;
}

// Down and up each get a frame so the toolkit sees both changes; clicks returned by those frames
// are dropped.
void GuiHarness::press_key(ImGuiKey key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[key] = key; // the toolkit's own key index stands in for the native key code
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    frame();
}

// An unknown name and an index past the end both give nullopt. The result is a copy, so later
// frames do not change it.
std::optional<GuiHarness::DrawnControl> GuiHarness::control(const std::string& name, std::size_t nth) const {
    auto it = controls_.find(name);
    if (it == controls_.end() || nth >= it->second.size()) return std::nullopt;
    return it->second[nth];
}

std::optional<ui_kit::Rect> GuiHarness::control_rect(const std::string& name, std::size_t nth) const {
    const auto c = control(name, nth);
    if (!c) return std::nullopt;
    return c->rect;
}

std::string GuiHarness::control_label(const std::string& name, std::size_t nth) const {
    const auto c = control(name, nth);
    return c ? c->label : std::string();
}

std::vector<std::string> GuiHarness::labels_of(const std::string& prefix) const {
    std::vector<std::string> out;
    // The count so far is the next index, so the first gap ends the list: with 0, 1 and 3 drawn,
    // two labels return.
    while (const auto c = control(prefix + std::to_string(out.size())))
        out.push_back(c->label);
    return out;
}

std::vector<Click> GuiHarness::click_control(const std::string& name, std::size_t nth) {
    const auto r = control_rect(name, nth);
    if (!r) {
        // Marks the test as failed without stopping it; no frame runs and the caller gets no
        // clicks.
        ADD_FAILURE() << "the last frame drew no control named \"" << name << "\"";
        return {};
    }
    return click(r->cx(), r->cy());
}

ImGuiMouseCursor GuiHarness::cursor() const {
    return cursor_;
}

} // namespace launcher::testing
