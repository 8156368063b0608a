#include "platform/local_time.h"

#include <cstdlib>

namespace launcher::platform {

void settle_local_time_zone() {
    // The same zone as an unset TZ; the leading ':' names the file, which glibc then reads once.
    ::setenv("TZ", ":/etc/localtime", 0);
}

} // namespace launcher::platform
