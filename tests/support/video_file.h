#pragma once
// Real video files for the decoder tests and benchmarks, encoded with libavcodec (H.264 through
// libx264) from generated pictures.
#include <cstdint>
#include <filesystem>
#include <string>

namespace launcher::testing {

struct VideoSpec {
    int width = 320;
    int height = 180;
    int frames = 12;
    int fps = 30;
    // Every picture is this colour with a white bar in its upper half that moves one step per
    // frame, so frames differ and a colour mix-up shows in the lower half.
    std::uint8_t r = 220, g = 30, b = 30;
    // Encoder speed against size; "ultrafast" for tests, something slower for realistic files.
    std::string preset = "ultrafast";
    std::int64_t bit_rate = 0; // 0: constant quality
};

// What write_test_video answers where this build cannot encode video.
inline constexpr const char* NO_VIDEO_ENCODER = "no video encoder in this build";

// Writes an MP4 (or the container the extension names); an error text, empty on success.
std::string write_test_video(const std::filesystem::path& path, const VideoSpec& spec);

} // namespace launcher::testing
