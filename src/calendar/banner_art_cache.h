#pragma once
// The GUI thread's side of the banner artwork: which names are ready as textures, which are in
// flight or failed, and how finished decodes become textures.
#include "calendar/banner_art.h"
#include "core/desktop_services.h"
#include "core/main_thread_queue.h"
#include "core/texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace launcher {

// The textures kept between frames hold at most this much (about 75 cards of BANNER_ART_SIZE); past
// it, the art drawn longest ago goes and is decoded from the disk cache again when it is next shown.
inline constexpr std::uint64_t ART_KEPT_MEMORY = 48ull << 20;

class BannerArtCache {
  public:
    BannerArtCache() = default;
    ~BannerArtCache();
    BannerArtCache(const BannerArtCache&) = delete;
    BannerArtCache& operator=(const BannerArtCache&) = delete;

    // Set once by the owner before the first frame. Finished decodes become textures through
    // `main_thread`, whose owner drains it at the start of every frame.
    std::filesystem::path cache_dir;
    Endpoints endpoints;
    Repaint repaint;
    ImageUploader upload;
    TextureReleaser release;
    SharedMainThreadQueue main_thread;

    // GUI thread only.
    std::map<std::string, Texture, std::less<>> textures;
    std::set<std::string, std::less<>> requested; // in flight
    // Failed names as this thread has seen them: taken over from `fetch_states`, plus images no
    // texture could be made of. A name leaves `requested` only into `textures` or here, so a failed
    // name is not started again until the window next opens, however busy the shared set's lock is.
    std::set<std::string, std::less<>> failed;
    // Which frame last drew each texture; frames are counted by pump_banner_art.
    std::map<std::string, std::uint64_t, std::less<>> last_drawn;
    std::uint64_t frame = 0;
    std::uint64_t kept_limit = ART_KEPT_MEMORY;

    ArtFailures fetch_states;
    // Work queued for this cache runs only while it lives.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

// The texture of `name` when it is ready. Otherwise starts its fetch when it is a plain name, not in
// flight, has not failed and fewer than MAX_ART_FETCHES are in flight; a later frame tries again.
const Texture* banner_art(BannerArtCache& cache, std::string_view name);

// Whether `name` failed in this opening of the window: its card says so instead of waiting.
bool banner_art_failed(const BannerArtCache& cache, std::string_view name);

// When the calendar window opens: names that failed before are asked for again (once per opening,
// never frame by frame), so a site that was down or a portal page does not last the whole run.
void retry_failed_banner_art(BannerArtCache& cache);

// Once per frame while the calendar is open, before the cards ask for their art: failed names stop
// counting as in flight (the shared set is read only when no job holds it right now; a busy one
// waits for a later frame), and textures past ART_KEPT_MEMORY are released, the ones drawn longest
// ago first; art drawn in the frame before is kept whatever it holds.
void pump_banner_art(BannerArtCache& cache);

// What the kept textures hold, at four bytes a texel.
std::uint64_t banner_art_kept_bytes(const BannerArtCache& cache);

} // namespace launcher
