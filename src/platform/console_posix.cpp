/*
 * Copies the arguments into owned strings, and flushes each answer at once so that it does not
 * wait in the stdio buffer.
 */
#include "platform/console.h"

#include <cstdio>

namespace launcher::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

void show_console_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace launcher::platform
