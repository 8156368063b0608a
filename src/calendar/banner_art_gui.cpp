/*
 * Turns banner names into textures for the cards. A lookup that misses hands a fetch to start_job
 * and marks the name as in flight; pump_banner_art later uploads the finished images, which moves
 * each name into textures or failed.
 */
#include "calendar/banner_art_gui.h"

#include <utility>
#include <vector>

namespace launcher {

BannerArtCache::~BannerArtCache() {
    if (!release) return;
    for (auto& [name, texture] : textures)
        release(texture);
}

const ui_kit::Texture* banner_art(BannerArtCache& cache, std::string_view name) {
    if (auto it = cache.textures.find(name); it != cache.textures.end()) return &it->second;
    if (cache.requested.contains(name) || cache.failed.contains(name)) return nullptr;
    // A name that is not plain goes straight to failed, so later frames stop at the check above.
    if (!is_plain_art_name(name)) {
        cache.failed.emplace(name);
        return nullptr;
    }
    if (cache.requested.size() >= MAX_ART_FETCHES) return nullptr;
    std::string art(name);
    cache.requested.insert(art);
    cache.start_job(
        [dir = cache.cache_dir, art, queues = cache.queues, repaint = cache.repaint,
         endpoints = cache.endpoints] { fetch_banner_art_job(dir, art, queues, repaint, endpoints); });
    return nullptr;
}

void pump_banner_art(BannerArtCache& cache) {
    std::vector<ArtResult> arrived;
    // try_lock never makes the frame wait for a job. The swap empties the shared list, and the
    // lock is gone before the uploads begin.
    if (auto results = cache.queues.results.try_lock()) arrived.swap(**results);
    for (ArtResult& r : arrived) {
        cache.requested.erase(r.name);
        std::optional<ui_kit::Texture> texture;
        if (cache.upload) texture = cache.upload("cal_art_" + r.name, r.image);
        if (!texture) {
            cache.failed.insert(r.name);
            continue;
        }
        auto [it, fresh] = cache.textures.try_emplace(r.name, *texture);
        // try_emplace leaves an existing entry alone, so the old texture is released before its
        // handle is overwritten.
        if (!fresh) {
            if (cache.release) cache.release(it->second);
            it->second = *texture;
        }
    }
    if (cache.requested.empty()) return;
    if (auto shared = cache.queues.fetch_states.try_lock()) {
        std::erase_if(cache.requested, [&](const std::string& name) {
            if (!(*shared)->contains(name)) return false;
            cache.failed.insert(name);
            return true;
        });
    }
}

} // namespace launcher
