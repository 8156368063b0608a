#include "platform/memory.h"

#include <cstdlib> // defines __GLIBC__ where it is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer or ThreadSanitizer their allocator serves every allocation and glibc's heap
// is never set up: malloc_trim would set it up lazily, unlocked, and two job threads ending together
// then walk a half-made arena. There is nothing of glibc's to trim there anyway.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEL_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVEL_SANITIZER_HEAP 1
#endif
#endif

namespace launcher::platform {

void return_freed_memory() {
#if defined(__GLIBC__) && !defined(ORVEL_SANITIZER_HEAP)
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
