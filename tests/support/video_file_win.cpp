#include "support/video_file.h"

#include <cstdlib>

namespace launcher::testing {

// No encoder here: the file comes from the Linux side, made by the same test with the same spec.
std::string write_test_video(const std::filesystem::path& path, const VideoSpec& spec) {
    const char* made = std::getenv("ORVEL_TEST_VIDEOS");
    if (!made || !*made) return "ORVEL_TEST_VIDEOS is not set: scripts/test-windows makes the test videos";
    const std::filesystem::path source = std::filesystem::path(made) / exported_video_name(path, spec);
    std::error_code ec;
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? "no test video " + source.string() + " from the Linux side: " + ec.message() : std::string();
}

} // namespace launcher::testing
