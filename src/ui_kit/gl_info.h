#pragma once
// The window's OpenGL, in words for the log.

namespace launcher::ui_kit {

// Logs the current context's renderer and version and the scale the window draws at.
void log_graphics_context(float display_scale);

} // namespace launcher::ui_kit
