#include "calendar/banner_art_cache.h"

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
    cache.requested.erase(r.name);
    std::optional<Texture> texture;
    if (cache.upload) texture = cache.upload("cal_art_" + r.name, r.image);
    if (!texture) {
        cache.failed.insert(r.name);
        return;
    }
    auto [it, fresh] = cache.textures.try_emplace(r.name, *texture);
    if (!fresh) {
        if (cache.release) cache.release(it->second);
        it->second = *texture;
    }
}

} // namespace

const Texture* banner_art(BannerArtCache& cache, std::string_view name) {
    if (auto it = cache.textures.find(name); it != cache.textures.end()) return &it->second;
    if (cache.requested.contains(name) || cache.failed.contains(name)) return nullptr;
    if (!is_plain_art_name(name)) {
        cache.failed.emplace(name);
        return nullptr;
    }
    if (cache.requested.size() >= MAX_ART_FETCHES || !cache.main_thread) return nullptr;
    std::string art(name);
    cache.requested.insert(art);
    ArtDelivery deliver = [queue = cache.main_thread, target = &cache,
                           alive = std::weak_ptr<int>(cache.lifetime)](ArtResult result) {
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
    shared->clear();
    cache.failed.clear();
}

void pump_banner_art(BannerArtCache& cache) {
    if (cache.requested.empty()) return;
    if (auto shared = cache.fetch_states.try_lock()) {
        std::erase_if(cache.requested, [&](const std::string& name) {
            if (!(*shared)->contains(name)) return false;
            cache.failed.insert(name);
            return true;
        });
    }
}

} // namespace launcher
