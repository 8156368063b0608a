#pragma once
// The log's lines about child processes, written the same way on every system.
#include "platform/process.h"

#include <string>

namespace launcher::platform {

// The program, its arguments and the variables added to its environment (never secret here), or
// why it did not start.
void log_process_start(const ProcessSpec& command, const std::string* failure);
void log_process_exit(const ProcessSpec& command, int code);

} // namespace launcher::platform
