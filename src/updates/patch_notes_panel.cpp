#include "updates/patch_notes_panel.h"

#include "main/launcher_app.h"

namespace launcher {

// Filled in with the release feed.
void draw_patch_notes_panel(LauncherApp&, ImVec2, ImVec2, const std::optional<AndroidRelease>&,
                            const std::optional<std::string>&) {}

} // namespace launcher
