#pragma once
// The local time zone read once, not on every time conversion: with TZ unset, glibc's mktime
// looks at /etc/localtime again on every call, and libzip converts each entry's time as it opens
// an archive (a stat per entry, a third of planning an install of the game data). Call it before
// any thread starts: it may change the environment.

namespace launcher::platform {

void settle_local_time_zone();

} // namespace launcher::platform
