#pragma once
// The start-up decisions that depend only on the disk: settings adjustments and the first phase.
#include "core/config.h"
#include "core/game_data_state.h"

#include <filesystem>
#include <string>

namespace launcher {

// In memory only, never saved: the built-in video replaces an absent or "2160p" choice when it
// exists; the installed marker sets game_data_installed, and its absence clears the flag when part
// files or half-written extracted files show an install that never finished.
void apply_startup_adjustments(LauncherConfig& config, const std::filesystem::path& install_root,
                               const std::string& builtin_video = BUILTIN_BG_VIDEO);

// "Connecting to <domain>..."
std::string connecting_status(const std::string& web_domain);

// The job record the main card starts from: Ready when installed, Paused when part files hold
// bytes, else Idle.
GameDataState initial_game_data_state(const std::filesystem::path& install_root, bool game_data_installed,
                                      const std::string& web_domain);

} // namespace launcher
