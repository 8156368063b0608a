#pragma once
// The tables that turn the stored resolution and upscaler indices into what the game is told; the
// settings window shows their labels.
#include <array>
#include <cstdint>
#include <string_view>

namespace launcher {

struct Resolution {
    std::string_view label;
    std::uint32_t width;
    std::uint32_t height;
};

struct Upscaler {
    std::string_view label;
    std::string_view id; // sent to the game
};

inline constexpr std::array<Resolution, 5> RESOLUTIONS{{
    {"1280 × 720 (HD)", 1280, 720},
    {"1600 × 900 (HD+)", 1600, 900},
    {"1920 × 1080 (FHD)", 1920, 1080},
    {"2560 × 1440 (2K)", 2560, 1440},
    {"3840 × 2160 (4K)", 3840, 2160},
}};

inline constexpr std::array<Upscaler, 6> UPSCALERS{{
    {"OFF", "off"},
    {"FSR 1.0", "fsr1"},
    {"AMD CAS", "cas"},
    {"NVIDIA NIS", "nis"},
    {"BICUBIC", "bicubic"},
    {"ANIME4K", "anime4k"},
}};

// An index past the end counts as the last entry (a hand-edited settings file may hold anything).
inline const Resolution& resolution_for(std::uint64_t index) {
    return RESOLUTIONS[index < RESOLUTIONS.size() ? index : RESOLUTIONS.size() - 1];
}
inline const Upscaler& upscaler_for(std::uint64_t index) {
    return UPSCALERS[index < UPSCALERS.size() ? index : UPSCALERS.size() - 1];
}

} // namespace launcher
