#pragma once
// Handing memory the process freed back to the system. The allocator keeps freed pages for later
// (in the heap and in each thread's arena); after the start-up's decoding and after a job, most of
// them would stay resident for nothing.

namespace launcher::platform {

void return_freed_memory();

} // namespace launcher::platform
