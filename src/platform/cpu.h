#pragma once
// How many CPUs this process may run on: its affinity when one is set (a pinned run), else every
// online CPU. At least 1.

namespace launcher::platform {

unsigned usable_cores();

} // namespace launcher::platform
