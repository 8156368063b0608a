/*
 * Reports no system proxy, whatever scheme is asked for.
 */
#include "platform/system_proxy.h"

namespace launcher::platform {

std::optional<ProxySetting> system_proxy(bool) {
    return std::nullopt;
}

} // namespace launcher::platform
