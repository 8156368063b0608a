/*
 * Prints title and text, joined by a colon, as one standard error line.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace launcher::platform {

void show_start_failure(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

} // namespace launcher::platform
