// A launcher stand-in that crashes on purpose, for the crash-report tests: it sets up the log and
// the crash reporter under the install root given, as the launcher's entry does, then faults.
// usage: crash_child INSTALL_ROOT segv|abort|thread
#include "core/launcher_log.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The first page is never mapped. Not null, which a sanitizer would stop at before the fault.
volatile std::uintptr_t g_unmapped = 16;

// Out of line and of external linkage, as the launcher's own functions are, so the report's
// backtrace names them; two functions, so an optimiser has no cold branch to split off unnamed.
[[gnu::noinline]] void abort_on_purpose() {
    std::abort();
}

[[gnu::noinline]] void fault_on_purpose() {
    *reinterpret_cast<volatile int*>(g_unmapped) = 42;
}

int main(int argc, char** argv) {
    // As UTF-8 on Windows too, where a narrow argv would lose a root named outside the code page.
    const std::vector<std::string> arguments = launcher::platform::program_arguments(argc, argv);
    if (arguments.size() != 2) return 2;
    const std::string& kind = arguments[1];
    launcher::start_launcher_log(launcher::platform::path_from_utf8(arguments[0]));
    launcher::platform::log_info("crash_child: about to fault ({})", kind);
    // The lines so far reach the file; the report is appended after them.
    launcher::platform::close_log();
    if (kind == "thread") {
        std::thread([] { fault_on_purpose(); }).join();
    } else if (kind == "abort") {
        abort_on_purpose();
    } else {
        fault_on_purpose();
    }
    return 0;
}
