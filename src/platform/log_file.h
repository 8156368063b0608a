#pragma once
// The system side of the log's file: how its stream is set up once opened.
#include <cstdio>

namespace launcher::platform {

// No buffering (every line is in the file once written) and no inheritance by child processes.
void prepare_log_stream(std::FILE* stream) noexcept;

} // namespace launcher::platform
