#pragma once
// Rebuilding the PC game from a new APK: its native ARM64 libraries go to apk_lib, then the
// build script recompiles the game from them.
#include "core/job_state.h"
#include "core/task.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr const char* APK_DIALOG_TITLE = "Select New ORVEL-MIXAL APK";
inline constexpr const char* APK_FILTER_NAME = "Android APK";
inline constexpr const char* APK_FILTER_EXTENSION = "apk";

// The rebuild job's record: Idle, Rebuilding, then Ready or Failed with its text.
struct RebuildState {
    JobPhase phase;
    std::string status;
};

// The entries the game is rebuilt from: lib/arm64-v8a/*.so without the crash reporter (all
// tests case-sensitive, as the APK's own names are).
bool is_rebuild_library_entry(std::string_view entry_name);

// The file name an entry lands under in apk_lib: the name's last component ("/" or "\"
// separated), so deeper folders are flattened. Nothing when that name is empty or could reach
// outside apk_lib (".", "..", a drive prefix, control characters).
std::optional<std::string> flattened_library_name(std::string_view entry_name);

std::filesystem::path apk_lib_dir(const std::filesystem::path& install_root);
std::filesystem::path build_script_path(const std::filesystem::path& install_root);

// The interpreter for the build script: the private one under _toolchain when it exists,
// otherwise the bare name the system finds on its program search path.
std::filesystem::path python_program(const std::filesystem::path& install_root);

// What step one of the rebuild left behind.
struct ApkLibraryCopy {
    std::vector<std::string> damaged;      // libraries whose bytes failed in the APK (removed again)
    std::optional<std::string> disk_error; // the first failed write; nothing more was copied after it
};

// Step one of the rebuild: copies every library entry of the APK into apk_lib (created when
// missing; older files stay unless overwritten). An APK that cannot be read, an entry that cannot
// be opened and a file that cannot be created are skipped: the build script still runs and decides.
// A library whose bytes fail half-way is removed again and named (damaged in the APK, or more bytes
// than it declares) or stops the copy (a write failed): a truncated library must never reach the
// build.
ApkLibraryCopy extract_apk_libraries(const std::filesystem::path& apk_path,
                                     const std::filesystem::path& install_root);

// Body of the rebuild job; leaves Ready or Failed in its record.
void rebuild_from_apk(const std::filesystem::path& apk_path, const std::filesystem::path& install_root,
                      const Task<RebuildState>& task);

} // namespace launcher
