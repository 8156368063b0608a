#pragma once
// The APK card's texts, and whether the release feed announces a build other than the installed one.
#include "core/android_release.h"

#include <optional>
#include <string>

namespace launcher {

// The feed's version when it is not exactly the installed version (an older one counts too).
std::optional<std::string> update_version(const std::optional<AndroidRelease>& latest,
                                          const std::string& installed_version);

struct ApkCardModel {
    bool update = false; // gold card and gold title
    std::string title;
    std::string subtitle;
    std::string note;
};

ApkCardModel apk_card_model(const std::optional<std::string>& update_version,
                            const std::string& installed_version, const std::string& web_domain);

} // namespace launcher
