/*
 * Opens the log in a folder inside a temporary directory, and closes it before reading so the file
 * is complete.
 */
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace launcher::testing {

LogCapture::LogCapture(const platform::LogLimits& limits) : folder_(dir_ / "logs") {
    EXPECT_TRUE(platform::open_log(folder_, limits));
}

LogCapture::~LogCapture() {
    platform::close_log();
}

std::string LogCapture::text() {
    platform::close_log();
    return read_file(folder_ / platform::LOG_FILE_NAME);
}

} // namespace launcher::testing
