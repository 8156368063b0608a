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

constexpr std::size_t COPY_BUFFER_BYTES = 256u * 1024u;

enum class CopyEnd { Copied, Skipped, Damaged, DiskError };

struct CopyResult {
    CopyEnd end = CopyEnd::Copied;
    std::string error; // for DiskError: the system's text
};

// Copies one entry's decompressed bytes into a new file beside the target, then renames it over the
// target (waiting for a scanner that holds either for a moment). When the copy breaks off, the
// partial file is removed again and the target is as it was.
CopyResult copy_entry(platform::ZipEntryReader& entry, const std::filesystem::path& target) {
    std::filesystem::path partial = target;
    partial += ".partial";
    auto out = platform::OutputFile::open(partial, platform::OutputFile::Mode::Truncate);
    if (!out) return {CopyEnd::Skipped, {}};
    std::vector<char> buffer(COPY_BUFFER_BYTES);
    CopyResult result;
    while (true) {
        auto n = entry.read(buffer);
        if (!n) {
            result = {CopyEnd::Damaged, n.error()};
            break;
        }
        if (*n == 0) break;
        if (auto w = out->write(std::span<const char>(buffer.data(), *n)); !w) {
            result = {CopyEnd::DiskError, w.error()};
            break;
        }
    }
    if (auto closed = out->close(); !closed && result.end == CopyEnd::Copied)
        result = {CopyEnd::DiskError, closed.error()};
    if (result.end == CopyEnd::Copied) {
        if (auto replaced = platform::replace_file(partial, target); !replaced)
            result = {CopyEnd::DiskError, replaced.error()};
    }
    if (result.end != CopyEnd::Copied) (void)platform::remove_file(partial);
    return result;
}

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

ApkLibraryCopy extract_apk_libraries(const std::filesystem::path& apk_path,
                                     const std::filesystem::path& install_root) {
    ApkLibraryCopy copy;
    auto apk = platform::ZipArchive::open_file(apk_path);
    if (!apk) return copy;
    const std::filesystem::path out_dir = apk_lib_dir(install_root);
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    for (std::uint64_t i = 0; i < apk->entry_count(); ++i) {
        const auto name = apk->entry_name(i);
        if (!name || !is_rebuild_library_entry(*name)) continue;
        const auto file_name = flattened_library_name(*name);
        if (!file_name) continue;
        auto entry = apk->open_entry(i);
        if (!entry) continue;
        const CopyResult result = copy_entry(*entry, out_dir / platform::path_from_utf8(*file_name));
        if (result.end == CopyEnd::Damaged) copy.damaged.push_back(*file_name);
        if (result.end == CopyEnd::DiskError) {
            copy.disk_error = result.error;
            break; // the disk, not the APK: every later library would fail alike
        }
    }
    return copy;
}

void rebuild_from_apk(const std::filesystem::path& apk_path, const std::filesystem::path& install_root,
                      const SharedJobState& job, const Repaint& repaint) {
    {
        auto state = job.lock();
        state->phase = JobPhase::rebuilding();
        state->status = "Extracting libapp.so from new APK...";
    }
    request_repaint(repaint);

    const ApkLibraryCopy copy = extract_apk_libraries(apk_path, install_root);
    if (copy.disk_error || !copy.damaged.empty()) {
        job.lock()->phase =
            JobPhase::failed(copy.disk_error ? fmt::format("Disk error: {}", *copy.disk_error)
                                             : fmt::format("Rebuild failed \u2014 {} is damaged in the APK",
                                                           copy.damaged.front()));
        request_repaint(repaint);
        return;
    }

    job.lock()->status = "Running incremental recompilation...";
    request_repaint(repaint);

    // The script's path is the only argument; the child inherits everything else (on Windows the
    // interpreter gets a console of its own). The wait has no limit: a recompilation takes as long
    // as it takes.
    platform::ProcessSpec build;
    build.program = python_program(install_root);
    build.args = {platform::path_to_utf8(build_script_path(install_root))};
    build.working_dir = install_root;
    const auto exit_code = platform::run_process_and_wait(build);
    {
        auto state = job.lock();
        if (exit_code && *exit_code == 0) {
            state->phase = JobPhase::ready();
            state->status = "APK updated & rebuilt!";
        } else {
            state->phase = JobPhase::failed("Rebuild failed \u2014 check build.py");
        }
    }
    request_repaint(repaint);
}

} // namespace launcher
