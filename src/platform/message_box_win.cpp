/*
 * Widens both texts through path_from_utf8, since MessageBoxW takes wide strings, then blocks in
 * an ownerless error box that asks for the foreground.
 */
#include "platform/message_box.h"

#include "platform/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace launcher::platform {

void show_start_failure(const std::string& title, const std::string& text) {
    const std::wstring wide_title = path_from_utf8(title).native();
    const std::wstring wide_text = path_from_utf8(text).native();
    MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace launcher::platform
