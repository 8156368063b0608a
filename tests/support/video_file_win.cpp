#include "support/video_file.h"

namespace launcher::testing {

// The Windows build has no encoder library; tests that need a real file skip on this text.
std::string write_test_video(const std::filesystem::path&, const VideoSpec&) {
    return std::string(NO_VIDEO_ENCODER);
}

} // namespace launcher::testing
