#pragma once
// The choices the settings window offers as chips, and what picking one stores.
#include "core/config.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace launcher {

inline constexpr std::array<std::string_view, 3> DISPLAY_MODES = {"WINDOWED", "BORDERLESS", "FULLSCREEN"};

struct LabelledValue {
    std::string_view label;
    std::uint32_t value;
};
inline constexpr std::array<LabelledValue, 5> RENDER_SCALES{
    {{"75%", 75}, {"100%", 100}, {"125%", 125}, {"150%", 150}, {"200%", 200}}};
inline constexpr std::array<LabelledValue, 5> FPS_LIMITS{
    {{"30", 30}, {"45", 45}, {"60", 60}, {"120", 120}, {"UNCAPPED", 0}}};
// MB/s; 0 is no limit.
// A frame limit typed into the file (144, 165, 240...) is the player's own and stays; only values no
// display runs at are brought to the nearest end. 0 is no limit.
inline constexpr std::uint32_t MIN_FPS_LIMIT = 30;
inline constexpr std::uint32_t MAX_FPS_LIMIT = 1000;
inline constexpr std::array<LabelledValue, 6> DOWNLOAD_LIMITS{
    {{"OFF", 0}, {"2 MB/s", 2}, {"5 MB/s", 5}, {"10 MB/s", 10}, {"25 MB/s", 25}, {"50 MB/s", 50}}};

// One row of chips per setting chosen from a table.
enum class ChipRow { DisplayMode, Resolution, Upscaler, RenderScale, FpsLimit, DownloadLimit };

std::size_t chip_count(ChipRow row);
std::string_view chip_label(ChipRow row, std::size_t index);
// A stored value that no chip stands for (a hand-edited file) selects none.
bool chip_selected(const LauncherConfig& config, ChipRow row, std::size_t index);
// Stores the chip's index or value. An unlimited or above-60 frame rate also turns V-Sync off,
// which would cap it at the display's rate.
void choose_chip(LauncherConfig& config, ChipRow row, std::size_t index);

// A hand-edited file may hold anything: each value is brought into the range the window offers
// (volume 0 to 100, a mode, resolution and upscaler of the tables, a render scale of 75 to 200 %, a
// frame limit of 30 to 1000 or none), so its label, its control and the game's environment agree.
// A value inside the range stays, even when no chip stands for it.
void clamp_to_offered(LauncherConfig& config);

} // namespace launcher
