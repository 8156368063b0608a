#pragma once
// What a click on the updates' controls asks for: the APK card and its menu entry, the patch notes'
// link.
#include <cstdint>

namespace launcher {

enum class UpdatesClick : std::uint8_t {
    ChooseApk,        // APK card, "Update with New APK"
    OpenDownloadPage, // "WEB" of the patch notes
};

} // namespace launcher
