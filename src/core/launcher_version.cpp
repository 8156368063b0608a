/*
 * Builds the version text from the build's configured constants and answers --version with it on
 * the console.
 */
#include "core/launcher_version.h"

#include "launcher_version_config.h"
#include "platform/console.h"

#include <fmt/format.h>

namespace launcher {

std::string_view launcher_version() {
    return ORVEL_LAUNCHER_VERSION;
}

std::string_view launcher_build() {
    return ORVEL_LAUNCHER_BUILD;
}

std::string launcher_version_text() {
    return fmt::format("ORVEL:MIXAL Native PC Launcher {} (build {})", launcher_version(), launcher_build());
}

std::optional<int> answer_command_line(const std::vector<std::string>& arguments) {
    // The match is exact but may stand anywhere: "--other --version" prints and returns 0, while
    // "--version=1" is passed over.
    for (const std::string& argument : arguments) {
        if (argument == "--version") {
            platform::show_console_text(launcher_version_text() + "\n");
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace launcher
