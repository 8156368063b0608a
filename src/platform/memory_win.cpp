#include "platform/memory.h"

#include <malloc.h>

namespace launcher::platform {

void return_freed_memory() {
    (void)_heapmin();
}

} // namespace launcher::platform
