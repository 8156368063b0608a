/*
 * Writes the current OpenGL context's renderer and version strings to the log with the display
 * scale, using "unknown" for a string the GL returns as null.
 */
#include "ui_kit/gl_info.h"

#include "core/launcher_log.h"

#include <GLFW/glfw3.h>

#include <string_view>

namespace launcher::ui_kit {
namespace {

std::string_view gl_text(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? std::string_view(text) : std::string_view("unknown");
}

} // namespace

void log_graphics_context(float display_scale) {
    log_window_start(gl_text(GL_RENDERER), gl_text(GL_VERSION), display_scale);
}

} // namespace launcher::ui_kit
