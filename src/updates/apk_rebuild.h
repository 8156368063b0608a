#pragma once
// Rebuilding the PC game from a new APK: its native ARM64 libraries go to apk_lib, then the
// build script recompiles the game from them.
#include "core/install_paths.h"
#include "core/task.h"
#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr const char* APK_DIALOG_TITLE = "Select New ORVEL-MIXAL APK";
inline constexpr const char* APK_FILTER_NAME = "Android APK";
inline constexpr const char* APK_FILTER_EXTENSION = "apk";

enum class RebuildPhase { Idle, Rebuilding, Ready, Failed };

// The rebuild job's record: Idle, Rebuilding, then Ready or Failed with its text.
struct RebuildState {
    RebuildPhase phase = RebuildPhase::Idle;
    std::string status;
    std::string failure; // set only when Failed
    bool operator==(const RebuildState&) const = default;
};

void record_failed(RebuildState& state, std::string text);

// The entries the game is rebuilt from: lib/arm64-v8a/*.so without the crash reporter (all
// tests case-sensitive, as the APK's own names are).
bool is_rebuild_library_entry(std::string_view entry_name);

// The file name an entry lands under in apk_lib: the name's last component ("/" or "\"
// separated), so deeper folders are flattened. Nothing when that name is empty or could reach
// outside apk_lib (".", "..", a drive prefix, control characters).
std::optional<std::string> flattened_library_name(std::string_view entry_name);

// The interpreter for the build script: the private one under _toolchain when it exists,
// otherwise the bare name the system finds on its program search path.
std::filesystem::path python_program(const std::filesystem::path& install_root);

// The library the game is rebuilt around; an archive without it is no APK of the game.
inline constexpr const char* APK_MAIN_LIBRARY = "lib/arm64-v8a/libapp.so";

// Whether the file is a ZIP archive holding APK_MAIN_LIBRARY; the error is the text the player sees
// ("Not an APK: x.apk has no lib/arm64-v8a/libapp.so").
Result<Done> check_apk(const std::filesystem::path& apk_path);

// Step one of the rebuild: every library entry of the APK is copied into a fresh folder beside
// apk_lib, which then takes apk_lib's place; only a complete set is swapped in, so apk_lib never
// mixes two APKs' libraries and a failure leaves the previous set as it was. An entry that cannot be
// opened or a file that cannot be created is skipped (the build script decides). Failures, as the
// text the player sees: no APK (see check_apk), a library whose bytes fail in the APK, a write or a
// folder swap the disk refused.
Result<Done> extract_apk_libraries(const std::filesystem::path& apk_path,
                                   const std::filesystem::path& install_root);

// Body of the rebuild job; leaves Ready or Failed in its record.
void rebuild_from_apk(const std::filesystem::path& apk_path, const std::filesystem::path& install_root,
                      const Task<RebuildState>& task);

} // namespace launcher
