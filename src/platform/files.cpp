#include "platform/files.h"

#include "platform/file_copy.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

namespace launcher::platform {

// Both go through the platform's own opens, which keep the files out of child processes.
std::optional<std::string> read_file_text(const std::filesystem::path& path) {
    return read_file_text_up_to(path, std::string().max_size() - 1);
}

std::optional<std::string> read_file_text_up_to(const std::filesystem::path& path, std::size_t max_bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(open_file_for_reading(path), &std::fclose);
    if (!in) return std::nullopt;
    std::string data;
    // Sized once from the file's length (a hint: the loop reads whatever is there), so a large
    // file is not copied again at every doubling of the string.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size < max_bytes) data.reserve(static_cast<std::size_t>(size) + 1);
    char buffer[65536];
    for (;;) {
        const std::size_t want = std::min(sizeof buffer, max_bytes + 1 - data.size());
        const std::size_t n = std::fread(buffer, 1, want, in.get());
        data.append(buffer, n);
        if (data.size() > max_bytes) return std::nullopt;
        if (n < want) break;
    }
    if (std::ferror(in.get())) return std::nullopt;
    return data;
}

namespace {

// Fills a temporary file beside `path` through `fill` (told the file and its name), flushes it,
// then renames it over `path`.
template <typename Fill> Result<Done> replace_atomically(const std::filesystem::path& path, Fill fill) {
    // The rename would replace a file the user made read-only; writing it in place would fail, so fail.
    std::error_code st_ec;
    const auto st = std::filesystem::status(path, st_ec);
    if (!st_ec && std::filesystem::exists(st) &&
        (st.permissions() & (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                             std::filesystem::perms::others_write)) == std::filesystem::perms::none) {
        return fail<Done>("read-only file " + path_to_utf8(path));
    }
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    auto written = [&]() -> Result<Done> {
        auto out = OutputFile::open(tmp, OutputFile::Mode::Truncate);
        if (!out) return fail<Done>("cannot create " + path_to_utf8(tmp));
        if (auto filled = fill(*out, tmp); !filled) return filled;
        // On the disk before the rename: otherwise a power cut may leave the new name over no data.
        if (auto flushed = out->flush(); !flushed) return fail<Done>("cannot write " + path_to_utf8(tmp));
        if (!out->close()) return fail<Done>("cannot write " + path_to_utf8(tmp));
        return Done{};
    }();
    if (!written) {
        (void)remove_file(tmp);
        return written;
    }
    if (auto replaced = replace_file(tmp, path); !replaced) {
        (void)remove_file(tmp);
        return replaced;
    }
    // The rename itself lasts only once the folder is on the disk; the file is in place either way.
    (void)sync_folder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
    return Done{};
}

} // namespace

Result<Done> write_file_atomically(const std::filesystem::path& path, std::string_view data) {
    return replace_atomically(path, [&](OutputFile& out, const std::filesystem::path& tmp) -> Result<Done> {
        if (!out.write(std::span<const char>(data.data(), data.size())))
            return fail<Done>("cannot write " + path_to_utf8(tmp));
        return Done{};
    });
}

Result<Done> copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& path) {
    return replace_atomically(path, [&](OutputFile& out, const std::filesystem::path&) -> Result<Done> {
        if (auto copied = copy_file_into(source, out); !copied)
            return fail<Done>("cannot copy " + path_to_utf8(source) + ": " + copied.error());
        return Done{};
    });
}

std::optional<std::uint64_t> file_size_if_exists(const std::filesystem::path& path) {
    // One look: the size of anything but a regular file is an error.
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

std::optional<std::uint64_t> free_disk_space(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path at = path;
    while (!at.empty() && !std::filesystem::exists(at, ec)) {
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    const auto info = std::filesystem::space(at.empty() ? std::filesystem::path(".") : at, ec);
    if (ec || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return static_cast<std::uint64_t>(info.available);
}

namespace {

struct DiskStepHook {
    std::mutex mutex;
    DiskStepObserver observer;
    std::atomic<bool> set{false};
};

DiskStepHook& disk_step_hook() {
    static DiskStepHook hook;
    return hook;
}

} // namespace

void observe_disk_steps(DiskStepObserver observer) {
    DiskStepHook& hook = disk_step_hook();
    std::lock_guard lock(hook.mutex);
    hook.set = static_cast<bool>(observer);
    hook.observer = std::move(observer);
}

void note_disk_step(DiskStep step, const std::filesystem::path& path) {
    DiskStepHook& hook = disk_step_hook();
    if (!hook.set) return; // the product never sets one: no lock per flush
    std::lock_guard lock(hook.mutex);
    if (hook.observer) hook.observer(step, path);
}

std::filesystem::path path_from_utf8(std::string_view text) {
    std::u8string u8(text.begin(), text.end());
    return std::filesystem::path(u8);
}

} // namespace launcher::platform
