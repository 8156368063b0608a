/*
 * Builds a file name from the spec: the defaults with an .mp4 path give
 * 320x180-12f-30fps-220.30.30-ultrafast-0.mp4.
 */
#include "support/video_file.h"

#include <fmt/format.h>

namespace launcher::testing {

std::string exported_video_name(const std::filesystem::path& path, const VideoSpec& spec) {
    return fmt::format("{}x{}-{}f-{}fps-{}.{}.{}-{}-{}{}", spec.width, spec.height, spec.frames, spec.fps,
                       spec.r, spec.g, spec.b, spec.preset, spec.bit_rate, path.extension().string());
}

} // namespace launcher::testing
