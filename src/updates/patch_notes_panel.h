#pragma once
// The patch-notes area of the release card: header with the web link, accent bar, scrolling notes.
#include "updates/android_release.h"

#include <imgui.h>

#include <optional>
#include <string>

namespace launcher {

class LauncherApp;

// Draws into the rectangle [min, max] of the current window.
void draw_patch_notes_panel(LauncherApp& app, ImVec2 min, ImVec2 max,
                            const std::optional<AndroidRelease>& release,
                            const std::optional<std::string>& release_error);

} // namespace launcher
