#pragma once
// Telling the player why the launcher cannot start, before there is a window to say it in.
#include <string>

namespace launcher::platform {

// Windows: a modal message box with an error icon (a program without a console has no standard
// error anyone sees); returns when it is closed. Elsewhere: the text on standard error.
void show_start_failure(const std::string& title, const std::string& text);

} // namespace launcher::platform
