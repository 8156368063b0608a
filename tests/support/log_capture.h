#pragma once
// The launcher's log opened in a folder of its own for one test, read back through its file.
#include "platform/log.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>

namespace launcher::testing {

class LogCapture {
  public:
    explicit LogCapture(const platform::LogLimits& limits = {});
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Closes the log (writing out what is queued) and returns the text of launcher.log.
    std::string text();

  private:
    TempDir dir_;
    std::filesystem::path folder_;
};

} // namespace launcher::testing
