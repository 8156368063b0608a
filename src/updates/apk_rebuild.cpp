#include "updates/apk_rebuild.h"

namespace launcher {

namespace {

#ifdef _WIN32
constexpr const char* BUNDLED_PYTHON = "_toolchain/python/python.exe";
constexpr const char* SEARCH_PATH_PYTHON = "python";
#else
constexpr const char* BUNDLED_PYTHON = "_toolchain/python/bin/python3";
constexpr const char* SEARCH_PATH_PYTHON = "python3";
#endif

} // namespace

bool is_rebuild_library_entry(std::string_view entry_name) {
    return entry_name.starts_with("lib/arm64-v8a/") && entry_name.ends_with(".so") &&
           entry_name.find("crashlytics") == std::string_view::npos;
}

std::optional<std::string> flattened_library_name(std::string_view entry_name) {
    const std::size_t sep = entry_name.find_last_of("/\\");
    const std::string_view name = sep == std::string_view::npos ? entry_name : entry_name.substr(sep + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    for (char c : name) {
        // ':' would make "C:x.so" a drive-relative path on Windows; control bytes are no file names.
        if (c == ':' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    return std::string(name);
}

std::filesystem::path apk_lib_dir(const std::filesystem::path& install_root) {
    return install_root / "apk_lib";
}

std::filesystem::path build_script_path(const std::filesystem::path& install_root) {
    return install_root / "build.py";
}

std::filesystem::path python_program(const std::filesystem::path& install_root) {
    const std::filesystem::path bundled =
        install_root / std::filesystem::path(BUNDLED_PYTHON).make_preferred();
    std::error_code ec;
    if (std::filesystem::is_regular_file(bundled, ec)) return bundled;
    return SEARCH_PATH_PYTHON;
}

} // namespace launcher
