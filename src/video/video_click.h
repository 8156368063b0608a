#pragma once
// What a click on the background video's controls asks for.
#include <cstdint>

namespace launcher {

enum class VideoClick : std::uint8_t {
    ChangeVideo,  // "Change Video (.mp4)", CHANGE VIDEO (.MP4)
    UseStaticArt, // STATIC ART
};

} // namespace launcher
