#pragma once
// The program's command line and its answers on the terminal it was started from.
#include <string>
#include <vector>

namespace launcher::platform {

// The arguments after the program's name, as UTF-8. Windows reads its own wide command line and
// ignores what is passed here.
std::vector<std::string> program_arguments(int argc, char** argv);

// Writes `text` to standard output. A Windows program without a console writes to the console of
// the command prompt that started it, or, started from Explorer, shows the text in a message box.
void show_console_text(const std::string& text);

} // namespace launcher::platform
