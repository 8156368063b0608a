#pragma once
// Banner artwork: the disk cache under the install root and the fetch job that fills it and
// decodes the image off the GUI thread.
#include "core/endpoints.h"
#include "core/task.h"
#include "platform/image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace launcher {

// At most this many art names are fetched at the same time.
inline constexpr std::size_t MAX_ART_FETCHES = 10;
// And their decodes hold at most this much memory between them (a decode that needs more runs
// alone); ten banners of the usual 680 × 240 decode side by side.
inline constexpr std::uint64_t ART_DECODE_MEMORY = 160ull << 20;
// The size art is made for. A card draws it smaller, so a decode keeps no more than this of any
// image: the middle cut to this shape, reduced to it.
inline constexpr platform::ImageSize BANNER_ART_SIZE{680, 240};

struct ArtResult {
    std::string name;
    platform::RgbaImage image;
};

// Hands a decoded image to the GUI thread, which makes the texture of it.
using ArtDelivery = std::function<void(ArtResult result)>;

// Names whose fetch or decode failed, shared by the jobs that add them and the GUI thread.
using ArtNames = std::set<std::string, std::less<>>;
using ArtFailures = Shared<ArtNames>;

// Only a plain file name may name a cache file: not empty, not "." or "..", no path separators,
// drive or stream colons, characters file systems refuse, or device names.
bool is_plain_art_name(std::string_view name);

// cache folder / (name + ".webp").
std::filesystem::path art_cache_file(const std::filesystem::path& cache_dir, std::string_view name);

// Body of the fetch job: the cached file when it decodes, else the website's copy, decoded to RGBA
// at no more than BANNER_ART_SIZE off the GUI thread and handed to `deliver`; any failure adds the name to
// `failures` instead. Only a body that decoded is written to the cache (whole, through a temporary file). An
// image whose header declares a side beyond platform::MAX_IMAGE_SIDE fails before anything is decoded.
void fetch_banner_art_job(const std::filesystem::path& cache_dir, const std::string& name,
                          const ArtDelivery& deliver, const Task<ArtNames>& failures,
                          const Endpoints& endpoints);

} // namespace launcher
