#pragma once
// Banner artwork: the disk cache under the install root, the fetch job that fills it and decodes
// the image off the GUI thread, and what the jobs share with the GUI thread.
#include "core/endpoints.h"
#include "core/jobs.h"
#include "core/shared.h"
#include "platform/image.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// At most this many art names are fetched at the same time.
inline constexpr std::size_t MAX_ART_FETCHES = 10;

struct ArtResult {
    std::string name;
    platform::RgbaImage image;
};

// Shared between the fetch jobs and the GUI thread, each behind its own lock.
struct BannerArtQueues {
    Shared<std::vector<ArtResult>> results;                  // decoded, waiting to become textures
    Shared<std::set<std::string, std::less<>>> fetch_states; // names that failed; never fetched again
};

// Only a plain file name may name a cache file: not empty, not "." or "..", no path separators,
// drive or stream colons, characters file systems refuse, or device names.
bool is_plain_art_name(std::string_view name);

// cache folder / (name + ".webp").
std::filesystem::path art_cache_file(const std::filesystem::path& cache_dir, std::string_view name);

// Body of the fetch job: the cached file, else the website's copy (which is then cached), decoded
// to RGBA. Success appends to `results` and asks for a repaint; any failure adds the name to
// `fetch_states`. A cached file that does not decode stays on disk.
void fetch_banner_art_job(const std::filesystem::path& cache_dir, const std::string& name,
                          const BannerArtQueues& queues, const Repaint& repaint, const Endpoints& endpoints);

} // namespace launcher
