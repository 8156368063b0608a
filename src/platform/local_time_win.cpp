#include "platform/local_time.h"

namespace launcher::platform {

// The C runtime reads the zone once on its own.
void settle_local_time_zone() {}

} // namespace launcher::platform
