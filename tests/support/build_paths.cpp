/*
 * Turns the compile-time macro ORVEL_TEST_HELPER_DIR into a path for callers.
 */
#include "support/build_paths.h"

namespace launcher::testing {

std::filesystem::path helper_dir() {
    return ORVEL_TEST_HELPER_DIR;
}

} // namespace launcher::testing
