#pragma once
// The launcher's version and the commit it was built from: what --version prints, the log's first
// line and the settings window show, and what the Windows version resource carries.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

std::string_view launcher_version();
std::string_view launcher_build(); // the commit, or "unknown" for a build outside a clone
// "ORVEL:MIXAL Native PC Launcher 0.1.0 (build 1a2b3c4d5e)"
std::string launcher_version_text();

// What the command line asks for before any window opens: --version prints the version and the
// program ends with the status returned. Nothing for an ordinary start (other arguments are ignored).
std::optional<int> answer_command_line(const std::vector<std::string>& arguments);

} // namespace launcher
