/*
 * Turns escaped job exceptions into failure text, and logs them and refused group starts.
 */
#include "core/task.h"

#include "platform/log.h"

#include <fmt/format.h>

namespace launcher {

std::string escaped_exception_text(const char* what) {
    // Null comes from the catch-all handler, which has no message.
    return fmt::format("Unexpected error: {}", what && *what ? what : "unknown exception");
}

void log_escaped_exception(const std::string& text) {
    platform::log_error("job ended by an exception: {}", text);
}

void log_refused_start(const StartRefusal& refusal) {
    // Without an open log, reason() and its record lock are skipped.
    if (!platform::log_is_open()) return;
    platform::log_info("start refused: {}", refusal.reason());
}

} // namespace launcher
