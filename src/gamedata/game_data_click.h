#pragma once
// What a click on the game data's controls asks for (the main card's button, the import line, the
// menu entries, the settings window's repair).
#include <cstdint>

namespace launcher {

enum class GameDataClick : std::uint8_t {
    Download, // DOWNLOAD
    Pause,    // PAUSE, and STOP REPAIR: the job's stop flag
    Resume,   // RESUME DOWNLOAD
    Import,   // import line, "Import ZIP / .001-.003"
    Repair,   // "Repair Game Data"
};

} // namespace launcher
