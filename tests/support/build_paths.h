#pragma once
// Where this build keeps what the tests start or read: absolute paths known only to the one file
// that defines these, so no other test's compile line holds a path of this clone.
#include <filesystem>

namespace launcher::testing {

// The folder of the helper programs (tests/helpers) built beside the tests.
std::filesystem::path helper_dir();

} // namespace launcher::testing
