#pragma once
// Handing memory the process freed back to the system. The allocator keeps freed pages for later
// (in the heap and in each thread's arena); after the start-up's decoding and after a job, most of
// them would stay resident for nothing.

namespace launcher::platform {

void return_freed_memory();

// Run before any thread starts. Large blocks (decoded pictures, pixel copies) come from the system
// and go back to it when freed, a heap keeps no more than a little free memory at its end, and the
// threads share two arenas instead of one each: where the allocator tunes itself instead, one large
// free makes it keep tens of megabytes that return_freed_memory cannot reach (thread arenas' ends).
void bound_allocator_caches();

} // namespace launcher::platform
