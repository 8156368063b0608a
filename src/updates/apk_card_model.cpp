#include "updates/apk_card_model.h"

namespace launcher {

std::optional<std::string> update_version(const std::optional<AndroidRelease>& latest,
                                          const std::string& installed_version) {
    if (!latest || latest->version == installed_version) return std::nullopt;
    return latest->version;
}

ApkCardModel apk_card_model(const std::optional<std::string>& update, const std::string& installed_version,
                            const std::string& web_domain) {
    if (update) {
        return {true, "UPDATE AVAILABLE  v" + *update + "  \xE2\x80\xBA",
                "Requires new APK from " + web_domain, "Click card to select APK & auto-rebuild"};
    }
    return {false, "SELECT / UPDATE APK   \xE2\x80\xBA", "Active Build: ORVEL:MIXAL v" + installed_version,
            "Local saves are safely preserved on update"};
}

} // namespace launcher
