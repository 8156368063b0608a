#pragma once
// What a click on START GAME and "Launch Game Now" asks for.
#include <cstdint>

namespace launcher {

enum class LaunchClick : std::uint8_t {
    StartGame,
};

} // namespace launcher
