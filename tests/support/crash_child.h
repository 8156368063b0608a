#pragma once
// Runs tests/helpers/crash_child: the launcher's log and crash set-up under `install_root`, then the
// deliberate fault of `kind` ("segv", "abort", "thread"). Its exit status, or why it did not start.
#include "platform/result.h"

#include <filesystem>
#include <string>

namespace launcher::testing {

Result<int> crash_a_child_at(const std::filesystem::path& install_root, const std::string& kind);

} // namespace launcher::testing
