#pragma once
// What the program runs on, in words for the log: "Debian GNU/Linux 12 (bookworm), Linux
// 6.1.0-18-amd64 x86_64" or "Windows 10.0 build 19045 (Wine 8.0)".
#include <string>

namespace launcher::platform {

std::string system_description();

} // namespace launcher::platform
