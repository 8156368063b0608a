/*
 * Runs the gift-code window's clicks and the two jobs behind it, the preset sync and a code
 * request. Both jobs take their inputs from the same root, APK path and endpoints.
 */
#include "app/launcher_app.h"

#include <imgui.h>

namespace launcher {

void toolkit_clipboard(const std::string& text) {
    // ImGui takes a C string, so text after an embedded NUL is not copied.
    ImGui::SetClipboardText(text.c_str());
}

void LauncherApp::start_preset_sync() {
    ::launcher::start_preset_sync(code_slots.presets,
                                  code_job_inputs(install_root, config.apk_path, context.endpoints));
}

void LauncherApp::start_code_request(CodeRequest request) {
    ::launcher::start_code_request(code_slots.request,
                                   code_job_inputs(install_root, config.apk_path, context.endpoints),
                                   std::move(request));
}

void LauncherApp::perform_codes_click(const CodesClick& click) {
    switch (click.action) {
    case CodesAction::Close:
        codes_open = false;
        break;
    case CodesAction::Request:
        start_code_request(click.request);
        break;
    case CodesAction::Copy:
        // Calling an empty std::function throws, so without a clipboard hook the click does
        // nothing.
        if (context.set_clipboard) context.set_clipboard(click.clipboard);
        break;
    }
}

} // namespace launcher
