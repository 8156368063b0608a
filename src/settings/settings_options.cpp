/*
 * Maps each chip row to its table and to the config field it sets. Display mode, resolution and
 * upscaler are stored as a table index, the other rows as the table's value, and `chip_selected`
 * and `choose_chip` must agree on which. `clamp_to_offered` brings stored indices and values back
 * into range.
 */
#include "settings/settings_options.h"

#include "core/display_tables.h"

#include <algorithm>

namespace launcher {

std::size_t chip_count(ChipRow row) {
    switch (row) {
    case ChipRow::DisplayMode:
        return DISPLAY_MODES.size();
    case ChipRow::Resolution:
        return RESOLUTIONS.size();
    case ChipRow::Upscaler:
        return UPSCALERS.size();
    case ChipRow::RenderScale:
        return RENDER_SCALES.size();
    case ChipRow::FpsLimit:
        return FPS_LIMITS.size();
    case ChipRow::DownloadLimit:
        return DOWNLOAD_LIMITS.size();
    }
    // Reached only by a number that is no enumerator; a count of zero makes a loop over the row
    // draw nothing.
    return 0;
}

std::string_view chip_label(ChipRow row, std::size_t index) {
    switch (row) {
    case ChipRow::DisplayMode:
        // `at` throws std::out_of_range for an index past the table instead of reading beyond it.
        return DISPLAY_MODES.at(index);
    case ChipRow::Resolution:
        return RESOLUTIONS.at(index).label;
    case ChipRow::Upscaler:
        return UPSCALERS.at(index).label;
    case ChipRow::RenderScale:
        return RENDER_SCALES.at(index).label;
    case ChipRow::FpsLimit:
        return FPS_LIMITS.at(index).label;
    case ChipRow::DownloadLimit:
        return DOWNLOAD_LIMITS.at(index).label;
    }
    return {};
}

bool chip_selected(const LauncherConfig& config, ChipRow row, std::size_t index) {
    switch (row) {
    case ChipRow::DisplayMode:
        return config.display_mode == index;
    case ChipRow::Resolution:
        return config.resolution_idx == index;
    case ChipRow::Upscaler:
        return config.upscaler == index;
    case ChipRow::RenderScale:
        return config.render_scale == RENDER_SCALES.at(index).value;
    case ChipRow::FpsLimit:
        return config.fps_limit == FPS_LIMITS.at(index).value;
    case ChipRow::DownloadLimit:
        return config.download_limit_mb_s == DOWNLOAD_LIMITS.at(index).value;
    }
    return false;
}

void choose_chip(LauncherConfig& config, ChipRow row, std::size_t index) {
    switch (row) {
    case ChipRow::DisplayMode:
        config.display_mode = index;
        break;
    case ChipRow::Resolution:
        config.resolution_idx = index;
        break;
    case ChipRow::Upscaler:
        config.upscaler = index;
        break;
    case ChipRow::RenderScale:
        config.render_scale = RENDER_SCALES.at(index).value;
        break;
    case ChipRow::FpsLimit: {
        const std::uint32_t fps = FPS_LIMITS.at(index).value;
        config.fps_limit = fps;
        // 0 means uncapped and needs its own test, as it is not above 60: 60 leaves V-Sync as it
        // was, 120 and 0 turn it off.
        if (fps == 0 || fps > 60) config.vsync = false;
        break;
    }
    case ChipRow::DownloadLimit:
        config.download_limit_mb_s = DOWNLOAD_LIMITS.at(index).value;
        break;
    }
}

void clamp_to_offered(LauncherConfig& config) {
    // Highest valid index: three display modes give 2, so a stored 7 becomes 2. The tables must
    // not be empty, or size - 1 would wrap around.
    const auto last = [](std::size_t size) { return static_cast<std::uint64_t>(size - 1); };
    config.master_volume = std::min<std::uint32_t>(config.master_volume, 100);
    config.display_mode = std::min(config.display_mode, last(DISPLAY_MODES.size()));
    config.resolution_idx = std::min(config.resolution_idx, last(RESOLUTIONS.size()));
    config.upscaler = std::min(config.upscaler, last(UPSCALERS.size()));
    // Compares values, so the table need not be sorted. The ends are 75 and 200: 90 stays, 10
    // becomes 75.
    const auto [min_scale, max_scale] =
        std::minmax_element(RENDER_SCALES.begin(), RENDER_SCALES.end(),
                            [](const LabelledValue& a, const LabelledValue& b) { return a.value < b.value; });
    config.render_scale = std::clamp(config.render_scale, min_scale->value, max_scale->value);
    // 0 is left out because the clamp would turn no limit into 30; 144 stays and 5000 becomes
    // 1000.
    if (config.fps_limit != 0) config.fps_limit = std::clamp(config.fps_limit, MIN_FPS_LIMIT, MAX_FPS_LIMIT);
}

} // namespace launcher
