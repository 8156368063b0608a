#pragma once
// Real video files for the decoder tests and benchmarks, encoded with libavcodec (H.264 through
// libx264) from generated pictures. The Windows test binary has no encoder: it takes the files the
// Linux tests made (scripts/test-windows runs them first with ORVEL_TEST_VIDEO_EXPORT set, then
// passes that folder on as ORVEL_TEST_VIDEOS).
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

// Writes an MP4 (or the container the extension names); an error text, empty on success.
std::string write_test_video(const std::filesystem::path& path, const VideoSpec& spec);

// The name under which a made file is passed from the Linux tests to the Windows ones: every field
// of the spec and the container.
std::string exported_video_name(const std::filesystem::path& path, const VideoSpec& spec);

} // namespace launcher::testing
