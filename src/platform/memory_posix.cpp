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

} // namespace launcher::platform
