#pragma once
// The patch-notes area of the release card: header with the web link, accent bar, scrolling notes.
#include "core/android_release.h"

#include <imgui.h>

#include <optional>
#include <string>

namespace launcher {

// Draws into the rectangle [min, max] of the current window; true when the "WEB" link was clicked.
bool draw_patch_notes_panel(ImVec2 min, ImVec2 max, const std::optional<AndroidRelease>& release,
                            const std::optional<std::string>& release_error);

} // namespace launcher
