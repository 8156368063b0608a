#include "calendar/banner_art.h"

#include "calendar/calendar_requests.h"
#include "core/memory_budget.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <span>
#include <system_error>

namespace launcher {

namespace {

bool is_device_name(std::string_view name) {
    // Windows opens these as devices whatever the folder or extension.
    static constexpr std::array<std::string_view, 22> DEVICES = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    // Only the part before the first dot counts, in lower case and without trailing spaces, so
    // "CON.art" and "con .x" both reduce to "con".
    std::string stem(name.substr(0, name.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    return std::find(DEVICES.begin(), DEVICES.end(), stem) != DEVICES.end();
}

MemoryBudget& art_decode_memory() {
    // Never destroyed: the art jobs are detached, and one may still give its share back while the
    // process exits and runs the static destructors.
    static MemoryBudget* const budget = new MemoryBudget(ART_DECODE_MEMORY);
    return *budget;
}

// The header says how much the decode will take; a size the decoder refuses is not reserved for.
std::optional<platform::RgbaImage> decode_art(const std::string& bytes) {
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    const auto peak = platform::covering_decode_peak_bytes(data, BANNER_ART_SIZE);
    if (!peak) return std::nullopt;
    const MemoryBudget::Reservation share = art_decode_memory().reserve(*peak);
    return platform::decode_image_covering(data, BANNER_ART_SIZE);
}

std::optional<platform::RgbaImage> decoded(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    return decode_art(bytes);
}

// The cached copy, when there is one that still decodes.
std::optional<platform::RgbaImage> cached_image(const std::filesystem::path& file) {
    const auto size = platform::file_size_if_exists(file);
    // The size is checked before reading, so an empty or oversized file is never loaded and counts
    // as a cache miss.
    if (!size || *size == 0 || *size > MAX_BANNER_ART_BYTES) return std::nullopt;
    const auto bytes = platform::read_file_text(file);
    return bytes ? decoded(*bytes) : std::nullopt;
}

// The website's copy. Only a body that decodes is cached, so a portal page or a cut-off reply is
// asked for again next time instead of failing from the cache for ever.
std::optional<platform::RgbaImage> fetched_image(const std::filesystem::path& file, const std::string& name,
                                                 const Endpoints& endpoints) {
    platform::HttpClient client;
    const auto body = fetch_banner_art(client, endpoints, name);
    if (!body) return std::nullopt;
    auto image = decoded(*body);
    if (image) {
        if (auto saved = platform::write_file_atomically(file, *body); !saved)
            platform::log_warn("banner art {}: not cached: {}", name, saved.error());
    }
    return image;
}

} // namespace

bool is_plain_art_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        // Compared as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and get
        // rejected as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        if (std::string_view(R"(/\:*?"<>|)").find(ch) != std::string_view::npos) return false;
    }
    return !is_device_name(name);
}

std::filesystem::path art_cache_file(const std::filesystem::path& cache_dir, std::string_view name) {
    // The suffix is appended to the name, not swapped for its extension, so "a.png" and "a.jpg"
    // keep separate cache files.
    return cache_dir / platform::path_from_utf8(std::string(name) + ".webp");
}

void fetch_banner_art_job(const std::filesystem::path& cache_dir, const std::string& name,
                          const ArtDelivery& deliver, const Task<ArtNames>& failures,
                          const Endpoints& endpoints) {
    std::optional<platform::RgbaImage> image;
    // An unsuitable name skips both disk and network and falls through to the failure branch
    // below.
    if (is_plain_art_name(name)) {
        std::error_code ec;
        // An error is not reported here: without the folder the cache lookup misses, but the
        // download can still deliver an image.
        std::filesystem::create_directories(cache_dir, ec);
        const auto file = art_cache_file(cache_dir, name);
        image = cached_image(file);
        if (!image) image = fetched_image(file, name, endpoints);
    }
    // Each normal run ends in exactly one of the two outcomes, which is how the requester learns
    // that the name is no longer in flight.
    if (!image) {
        failures.publish([&](ArtNames& names) { names.insert(name); });
        return;
    }
    deliver({name, std::move(*image)});
}

} // namespace launcher
