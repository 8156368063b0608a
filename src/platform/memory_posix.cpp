#include "platform/memory.h"

#include <cstdlib> // defines __GLIBC__ where it is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace launcher::platform {

void return_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0); // every arena, and the free pages inside the heap, not only its top
#endif
}

void bound_allocator_caches() {
#if defined(__GLIBC__)
    // Below this, buffers a job takes and frees again and again stay in the heap (no page faults).
    constexpr int LARGE_BLOCK_BYTES = 2 << 20;
    ::mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
    ::mallopt(M_TRIM_THRESHOLD, LARGE_BLOCK_BYTES);
    ::mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace launcher::platform
