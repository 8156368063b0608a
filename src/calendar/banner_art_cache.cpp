/*
 * Keeps banner textures for the GUI thread and starts jobs for the missing ones. banner_art()
 * returns a texture, or null while it spawns or awaits a job. A decoded image comes back through
 * the main-thread queue to install(), and a failed name through `fetch_states`, from which the
 * pump copies it into `failed`. pump_banner_art() also advances the frame count that decides which
 * textures may be released, so it belongs once in each drawn frame.
 */
#include "calendar/banner_art_cache.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace launcher {

BannerArtCache::~BannerArtCache() {
    if (!release) return;
    for (auto& [name, texture] : textures)
        release(texture);
}

namespace {

// GUI thread: the texture of a finished decode.
void install(BannerArtCache& cache, ArtResult& r) {
    // Whatever the upload gives, the job is over and its fetch slot is free.
    cache.requested.erase(r.name);
    std::optional<Texture> texture;
    if (cache.upload) texture = cache.upload("cal_art_" + r.name, r.image);
    if (!texture) {
        cache.failed.insert(r.name);
        return;
    }
    auto [it, fresh] = cache.textures.try_emplace(r.name, *texture);
    // A texture already held under this name is released before its handle is overwritten.
    if (!fresh) {
        if (cache.release) cache.release(it->second);
        it->second = *texture;
    }
    // Counts as drawn: the card that asked for it shows it in the coming frame.
    cache.last_drawn[r.name] = cache.frame;
}

std::uint64_t texture_bytes(const Texture& t) {
    // Four bytes per pixel: 680 by 240 takes 652,800 bytes. A negative side counts as zero.
    return static_cast<std::uint64_t>(std::max(t.width, 0)) *
           static_cast<std::uint64_t>(std::max(t.height, 0)) * 4u;
}

void release_least_recently_drawn(BannerArtCache& cache) {
    std::uint64_t kept = banner_art_kept_bytes(cache);
    while (kept > cache.kept_limit) {
        auto oldest = cache.textures.end();
        std::uint64_t oldest_frame = 0;
        for (auto it = cache.textures.begin(); it != cache.textures.end(); ++it) {
            const auto drawn = cache.last_drawn.find(it->first);
            const std::uint64_t at = drawn == cache.last_drawn.end() ? 0 : drawn->second;
            // The pump has just advanced the frame: at frame 10, a texture drawn in 9 stays and
            // one drawn in 8 may go.
            if (at + 1 >= cache.frame) continue;
            if (oldest == cache.textures.end() || at < oldest_frame) {
                oldest = it;
                oldest_frame = at;
            }
        }
        // All that remain were drawn too recently, so the total may stay above the limit.
        if (oldest == cache.textures.end()) return;
        kept -= texture_bytes(oldest->second);
        if (cache.release) cache.release(oldest->second);
        // Must precede the erase below, which destroys the key `oldest` points to.
        cache.last_drawn.erase(oldest->first);
        cache.textures.erase(oldest);
    }
}

} // namespace

const Texture* banner_art(BannerArtCache& cache, std::string_view name) {
    if (auto it = cache.textures.find(name); it != cache.textures.end()) {
        cache.last_drawn.insert_or_assign(it->first, cache.frame);
        return &it->second;
    }
    if (cache.requested.contains(name) || cache.failed.contains(name)) return nullptr;
    if (!is_plain_art_name(name)) {
        cache.failed.emplace(name);
        return nullptr;
    }
    // The name is not recorded here, so a later call asks again once a slot is free.
    if (cache.requested.size() >= MAX_ART_FETCHES || !cache.main_thread) return nullptr;
    std::string art(name);
    cache.requested.insert(art);
    ArtDelivery deliver = [queue = cache.main_thread, target = &cache,
                           alive = std::weak_ptr<int>(cache.lifetime)](ArtResult result) {
        // The job outlives this call, so the queued step touches the cache only if its `lifetime`
        // token still exists.
        queue->post([target, alive, r = std::make_shared<ArtResult>(std::move(result))] {
            if (alive.lock()) install(*target, *r);
        });
    };
    // Each name is its own job; `requested` caps how many run and keeps a name from running twice.
    spawn_job(
        [dir = cache.cache_dir, art, deliver = std::move(deliver),
         failures = Task<ArtNames>{cache.fetch_states, cache.repaint, {}, {}},
         endpoints = cache.endpoints] { fetch_banner_art_job(dir, art, deliver, failures, endpoints); });
    return nullptr;
}

bool banner_art_failed(const BannerArtCache& cache, std::string_view name) {
    return cache.failed.contains(name) || !is_plain_art_name(name);
}

void retry_failed_banner_art(BannerArtCache& cache) {
    // A job that failed but is not yet taken over by the pump is finished too.
    auto shared = cache.fetch_states.lock();
    for (const std::string& name : *shared)
        cache.requested.erase(name);
    // Names left here would be marked failed again at the next pump.
    shared->clear();
    cache.failed.clear();
}

void pump_banner_art(BannerArtCache& cache) {
    ++cache.frame;
    release_least_recently_drawn(cache);
    if (cache.requested.empty()) return;
    // If a job holds the lock, the GUI thread does not wait; a later pump picks the failures up.
    if (auto shared = cache.fetch_states.try_lock()) {
        std::erase_if(cache.requested, [&](const std::string& name) {
            if (!(*shared)->contains(name)) return false;
            cache.failed.insert(name);
            return true;
        });
    }
}

std::uint64_t banner_art_kept_bytes(const BannerArtCache& cache) {
    std::uint64_t bytes = 0;
    for (const auto& [name, texture] : cache.textures)
        bytes += texture_bytes(texture);
    return bytes;
}

} // namespace launcher
