/*
 * Counts the set bits of the process affinity mask (0b1011 gives 3), or else asks the standard
 * library.
 */
#include "platform/cpu.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace launcher::platform {

unsigned usable_cores() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown.
    return n > 0 ? n : 1;
}

} // namespace launcher::platform
