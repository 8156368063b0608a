#include "updates/apk_rebuild.h"

#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/zip_archive.h"

#include <vector>

#include <fmt/format.h>

namespace launcher {

namespace {

#ifdef _WIN32
constexpr const char* BUNDLED_PYTHON = "_toolchain/python/python.exe";
constexpr const char* SEARCH_PATH_PYTHON = "python";
#else
constexpr const char* BUNDLED_PYTHON = "_toolchain/python/bin/python3";
constexpr const char* SEARCH_PATH_PYTHON = "python3";
#endif

// A library passes through memory in pieces of at most 262,144 bytes, whatever its size; one of
// 600,000 bytes takes at least three reads.
constexpr std::size_t COPY_BUFFER_BYTES = 256u * 1024u;

// Skipped means the target could not be created, and the extraction goes on without that library.
// Damaged (reading from the APK) and DiskError (writing) both end the extraction.
enum class CopyEnd { Copied, Skipped, Damaged, DiskError };

struct CopyResult {
    CopyEnd end = CopyEnd::Copied;
    std::string error; // for DiskError: the system's text
};

// Copies one entry's decompressed bytes into a new file. When the copy breaks off after the file
// was created, the partial file is removed again.
CopyResult copy_entry(platform::ZipEntryReader& entry, const std::filesystem::path& target) {
    auto out = platform::OutputFile::open(target, platform::OutputFile::Mode::Truncate);
    if (!out) return {CopyEnd::Skipped, {}};
    std::vector<char> buffer(COPY_BUFFER_BYTES);
    CopyResult result;
    while (true) {
        auto n = entry.read(buffer);
        if (!n) {
            result = {CopyEnd::Damaged, n.error()};
            break;
        }
        // A read of zero bytes is the end of the entry, the one way out of the loop that leaves
        // the result at Copied.
        if (*n == 0) break;
        if (auto w = out->write(std::span<const char>(buffer.data(), *n)); !w) {
            result = {CopyEnd::DiskError, w.error()};
            break;
        }
    }
    // Closing can still report a failed write, which makes a finished copy a DiskError. An earlier
    // failure is kept, since it is the cause. The close also comes before the removal below
    // because Windows may refuse to delete an open file.
    if (auto closed = out->close(); !closed && result.end == CopyEnd::Copied)
        result = {CopyEnd::DiskError, closed.error()};
    if (result.end != CopyEnd::Copied) {
        std::error_code ec;
        std::filesystem::remove(target, ec);
    }
    return result;
}

} // namespace

bool is_rebuild_library_entry(std::string_view entry_name) {
    // "lib/arm64-v8a/libapp.so" passes and "lib/armeabi-v7a/libapp.so" does not. The crash
    // reporter's name is looked for in the whole path, so a folder of that name excludes its
    // contents too.
    return entry_name.starts_with("lib/arm64-v8a/") && entry_name.ends_with(".so") &&
           entry_name.find("crashlytics") == std::string_view::npos;
}

std::optional<std::string> flattened_library_name(std::string_view entry_name) {
    // Both separators count, whichever comes last: "lib/arm64-v8a/sub\x.so" gives "x.so", and a
    // name ending in a separator gives an empty one, refused below.
    const std::size_t sep = entry_name.find_last_of("/\\");
    const std::string_view name = sep == std::string_view::npos ? entry_name : entry_name.substr(sep + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    for (char c : name) {
        // ':' would make "C:x.so" a drive-relative path on Windows; control bytes are no file names.
        if (c == ':' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    return std::string(name);
}

std::filesystem::path python_program(const std::filesystem::path& install_root) {
    const std::filesystem::path bundled =
        install_root / std::filesystem::path(BUNDLED_PYTHON).make_preferred();
    std::error_code ec;
    // With the error code overload, a missing folder or an unreadable path does not throw but
    // falls through to the search path. A directory of that name is not accepted either.
    if (std::filesystem::is_regular_file(bundled, ec)) return bundled;
    return SEARCH_PATH_PYTHON;
}

namespace {

Result<Done> not_an_apk(const std::filesystem::path& apk_path) {
    return fail<Done>(fmt::format("Not an APK: {} has no {}", platform::path_to_utf8(apk_path.filename()),
                                  APK_MAIN_LIBRARY));
}

} // namespace

// A file that does not open as a ZIP and a ZIP without the main library get the same error text.
// Nothing is written, so this can run before a rebuild is started.
Result<Done> check_apk(const std::filesystem::path& apk_path) {
    auto apk = platform::ZipArchive::open_file(apk_path);
    if (apk && apk->find_entry(APK_MAIN_LIBRARY)) return Done{};
    return not_an_apk(apk_path);
}

namespace {

Result<Done> disk_error(const std::string& what, const std::error_code& ec) {
    return fail<Done>(fmt::format("Disk error: {}: {}", what, ec.message()));
}

// The staged folder takes apk_lib's place; on any failure apk_lib is what it was.
Result<Done> swap_in(const std::filesystem::path& staging, const std::filesystem::path& install_root) {
    namespace fs = std::filesystem;
    const fs::path target = apk_lib_dir(install_root);
    const fs::path previous = apk_lib_previous_dir(install_root);
    std::error_code ec;
    // The name must be free before apk_lib is moved there. A previous set that stood alone was
    // already offered back to apk_lib by extract_apk_libraries, so what remains here is normally
    // surplus.
    fs::remove_all(previous, ec);
    const bool had_target = fs::exists(target, ec);
    // The renames wait for a virus scanner or sync client that holds a library for a moment.
    if (had_target) {
        if (auto moved = platform::replace_file(target, previous); !moved)
            return fail<Done>("Disk error: cannot move apk_lib aside: " + moved.error());
    }
    if (auto moved = platform::replace_file(staging, target); !moved) {
        // Without an old apk_lib there is nothing to put back. The outcome of this move is dropped
        // so that the caller gets the first error; a set still stranded under the previous name is
        // picked up by the next extraction.
        if (had_target) (void)platform::replace_file(previous, target);
        return fail<Done>("Disk error: cannot put the new apk_lib in place: " + moved.error());
    }
    // The new set is already in place, so a failed cleanup does not fail the swap; the next swap
    // begins by removing the leftovers.
    fs::remove_all(previous, ec);
    return Done{};
}

} // namespace

Result<Done> extract_apk_libraries(const std::filesystem::path& apk_path,
                                   const std::filesystem::path& install_root) {
    namespace fs = std::filesystem;
    auto apk = platform::ZipArchive::open_file(apk_path);
    // Checked before any folder is touched, so a wrong file leaves the install root unchanged.
    if (!apk || !apk->find_entry(APK_MAIN_LIBRARY)) return not_an_apk(apk_path);
    std::error_code ec;
    // A launcher stopped between the two renames of a swap left the previous set aside.
    if (!fs::exists(apk_lib_dir(install_root), ec) && fs::exists(apk_lib_previous_dir(install_root), ec))
        fs::rename(apk_lib_previous_dir(install_root), apk_lib_dir(install_root), ec);
    const fs::path staging = apk_lib_staging_dir(install_root);
    fs::remove_all(staging, ec); // what an interrupted rebuild left
    fs::create_directories(staging, ec);
    if (ec) return disk_error("cannot create apk_lib.partial", ec);

    std::optional<std::string> failure;
    // The first failure ends the loop, so the reported text belongs to the first library that
    // broke.
    for (std::uint64_t i = 0; i < apk->entry_count() && !failure; ++i) {
        const auto name = apk->entry_name(i);
        if (!name || !is_rebuild_library_entry(*name)) continue;
        const auto file_name = flattened_library_name(*name);
        if (!file_name) continue;
        auto entry = apk->open_entry(i);
        if (!entry) continue;
        const CopyResult result = copy_entry(*entry, staging / platform::path_from_utf8(*file_name));
        if (result.end == CopyEnd::Damaged)
            failure = fmt::format("Rebuild failed \u2014 {} is damaged in the APK", *file_name);
        if (result.end == CopyEnd::DiskError) failure = fmt::format("Disk error: {}", result.error);
    }
    if (!failure) {
        if (auto swapped = swap_in(staging, install_root); !swapped) failure = swapped.error();
    }
    if (failure) {
        // After a failed copy or swap the staged files are useless. On success there is nothing to
        // remove, as the folder itself was renamed to apk_lib.
        fs::remove_all(staging, ec);
        return fail<Done>(*failure);
    }
    return Done{};
}

void record_failed(RebuildState& state, std::string text) {
    state.phase = RebuildPhase::Failed;
    state.failure = std::move(text);
}

void rebuild_from_apk(const std::filesystem::path& apk_path, const std::filesystem::path& install_root,
                      const Task<RebuildState>& task) {
    task.publish([](RebuildState& s) {
        s.phase = RebuildPhase::Rebuilding;
        s.failure.clear();
        s.status = "Extracting libapp.so from new APK...";
    });

    if (auto extracted = extract_apk_libraries(apk_path, install_root); !extracted) {
        task.publish([&](RebuildState& s) { record_failed(s, extracted.error()); });
        return;
    }

    task.publish([](RebuildState& s) { s.status = "Running incremental recompilation..."; });

    // The script's path is the only argument; the child inherits everything else (on Windows the
    // interpreter gets a console of its own). The wait has no limit: a recompilation takes as long
    // as it takes.
    platform::ProcessSpec build;
    build.program = python_program(install_root);
    build.args = {platform::path_to_utf8(build_script_path(install_root))};
    build.working_dir = install_root;
    const auto exit_code = platform::run_process_and_wait(build);
    task.publish([&](RebuildState& s) {
        if (exit_code && *exit_code == 0) {
            s.phase = RebuildPhase::Ready;
            s.status = "APK updated & rebuilt!";
        } else {
            record_failed(s, "Rebuild failed \u2014 check build.py");
        }
    });
}

} // namespace launcher
