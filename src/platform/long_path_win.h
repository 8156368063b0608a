#pragma once
// Windows only: a path as the wide file calls take it. Past the classic limit of 260 characters
// they fail unless the path is given in its "\\?\" form (or the system's long-path setting is on,
// which it is not by default), and game files lie deep below the install root.
#include <filesystem>
#include <string>

namespace launcher::platform {

// The path itself while it is short, relative or already in that form; otherwise "\\?\C:\..." or
// "\\?\UNC\server\share\...", made whole first (that form takes no "." or ".." and no "/").
inline std::wstring long_path(const std::filesystem::path& path) {
    constexpr std::size_t SHORT_ENOUGH = 240; // leaves room for the names a caller appends
    std::wstring text = path.native();
    if (text.size() < SHORT_ENOUGH || !path.is_absolute() || text.starts_with(L"\\\\?\\")) return text;
    text = path.lexically_normal().native();
    for (auto& c : text)
        if (c == L'/') c = L'\\';
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

} // namespace launcher::platform
