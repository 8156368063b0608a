/*
 * Joins the distribution's name from os-release to what uname tells of the kernel; when either is
 * missing the other still makes a description, and with neither it reads "unknown system".
 */
#include "platform/system_info.h"

#include "platform/files.h"

#include <fmt/format.h>
#include <sys/utsname.h>

#include <sstream>

namespace launcher::platform {
namespace {

// PRETTY_NAME of os-release, unquoted; empty when the file says nothing.
std::string distribution_name() {
    const auto text = read_file_text("/etc/os-release");
    if (!text) return {};
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        // 12 is the length of "PRETTY_NAME=".
        std::string value = line.substr(12);
        // Only a matching pair of quotes comes off: "Debian" with its quotes is 8 characters and
        // keeps the 6 inside, while a lone quote stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::string system_description() {
    utsname names{};
    std::string kernel = "unknown system";
    if (uname(&names) == 0) kernel = fmt::format("{} {} {}", names.sysname, names.release, names.machine);
    const std::string distribution = distribution_name();
    return distribution.empty() ? kernel : fmt::format("{}, {}", distribution, kernel);
}

} // namespace launcher::platform
