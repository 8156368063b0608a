#include "platform/memory.h"

#include <malloc.h>

namespace launcher::platform {

void return_freed_memory() {
    (void)_heapmin();
}

void bound_allocator_caches() {} // the system's heap needs no bounds set

} // namespace launcher::platform
