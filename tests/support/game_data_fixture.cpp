#include "support/game_data_fixture.h"

#include "core/config.h"
#include "core/game_data_files.h"

#include <algorithm>
#include <thread>

namespace launcher::testing {

GameDataHost::GameDataHost(std::size_t payload_bytes)
    : GameDataHost({{"contents/manifest/version_android_zip.manifestenc", "marker", false},
                    {"contents/data.bin", pseudo_random_bytes(payload_bytes, 77), false},
                    {"contents/readme.txt", std::string(5000, 'r'), true}}) {}

GameDataHost::GameDataHost(const std::vector<ZipEntrySpec>& entries, std::vector<std::size_t> cuts) {
    for (const auto& e : entries)
        if (e.name == "contents/data.bin") payload = e.data;
    TempDir scratch;
    write_zip(scratch / "a.zip", entries);
    archive = read_file(scratch / "a.zip");
    if (cuts.empty()) cuts = {archive.size() / 3, 2 * (archive.size() / 3)};
    parts = {archive.substr(0, cuts[0]), archive.substr(cuts[0], cuts[1] - cuts[0]), archive.substr(cuts[1])};
    for (std::size_t i = 0; i < 3; ++i)
        server.serve(part_path_on_host(i), parts[i]);
    endpoints.download_base = server.base_url();
    options.client.connect_timeout = std::chrono::milliseconds(2000);
    options.client.read_timeout = std::chrono::milliseconds(5000);
    options.retry_pause = std::chrono::milliseconds(1);
    options.short_body_pause = std::chrono::milliseconds(1);
    options.retry_cap = std::chrono::milliseconds(1);
    options.publish_interval = std::chrono::milliseconds(0);
    options.verified_note_time = std::chrono::milliseconds(0);
    options.free_space = [](const std::filesystem::path&) {
        return std::optional<std::uint64_t>(1ull << 40);
    };
}

std::string GameDataHost::part_path_on_host(std::size_t i) const {
    return "/data/android/v1/" + std::string(PART_NAMES[i]);
}

std::filesystem::path GameDataHost::part_file(std::size_t i) const {
    return downloads_dir(root.path()) / std::string(PART_NAMES[i]);
}

bool GameDataHost::parts_match_host() const {
    for (std::size_t i = 0; i < 3; ++i) {
        // A missing file counts as a mismatch and is tested first, so no digest is asked of it.
        if (!std::filesystem::exists(part_file(i)) || file_digest(part_file(i)) != bytes_digest(parts[i]))
            return false;
    }
    return true;
}

bool GameDataHost::installed() const {
    return read_file(installed_marker_path(root.path())) == "marker" &&
           read_file(contents_dir(root.path()) / "data.bin") == payload;
}

bool GameDataHost::installed_as(const std::vector<ZipEntrySpec>& entries) const {
    const std::filesystem::path contents = contents_dir(root.path());
    for (const auto& e : entries) {
        // contents_dir already stands for the "contents/" folder, so that prefix is cut off:
        // "contents/data.bin" becomes "data.bin". Each entry name has to begin with it.
        const auto file = contents / e.name.substr(std::string_view("contents/").size());
        if (!std::filesystem::is_regular_file(file) || read_file(file) != e.data) return false;
    }
    return true;
}

std::vector<std::string> JobRecorder::statuses() const {
    std::vector<std::string> out;
    for (const auto& s : seen()) {
        // Joins only neighbouring repeats: A, A, B, A gives A, B, A, so a status that comes back
        // is listed again.
        if (out.empty() || out.back() != s.status) out.push_back(s.status);
    }
    return out;
}

bool JobRecorder::saw_status(const std::string& text) const {
    const auto all = seen();
    return std::any_of(all.begin(), all.end(), [&](const GameDataState& s) { return s.status == text; });
}

bool JobRecorder::saw_status_starting(const std::string& prefix) const {
    const auto all = seen();
    return std::any_of(all.begin(), all.end(),
                       [&](const GameDataState& s) { return s.status.starts_with(prefix); });
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it runs at least once even with a limit of
    // zero, and once more after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace launcher::testing
