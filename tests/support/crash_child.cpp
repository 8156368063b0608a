#include "support/crash_child.h"

#include "platform/files.h"
#include "platform/process.h"

namespace launcher::testing {

Result<int> crash_a_child_at(const std::filesystem::path& install_root, const std::string& kind) {
    platform::ProcessSpec child;
#ifdef _WIN32
    child.program = std::filesystem::path(ORVEL_TEST_HELPER_DIR) / "crash_child.exe";
#else
    child.program = std::filesystem::path(ORVEL_TEST_HELPER_DIR) / "crash_child";
#endif
    child.args = {platform::path_to_utf8(install_root), kind};
    // Under AddressSanitizer the launcher's own handler is what is tested, not the sanitizer's.
    const std::string asan = platform::environment_variable("ASAN_OPTIONS").value_or("");
    child.added_env = {{"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "allow_user_segv_handler=1"}};
    return platform::run_process_and_wait(child);
}

} // namespace launcher::testing
