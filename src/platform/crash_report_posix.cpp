/*
 * Turns a fatal signal into a time-stamped line and a backtrace in the log, plus a marker file
 * holding the signal's name. Installation fixes the paths and the UTC offset in static storage,
 * loads the unwinder and sets up a separate stack before it registers the handler. The handler
 * builds its text in fixed buffers, writes the log first and the marker second, and raises the
 * signal again so that the process still ends by it.
 */
#include "platform/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <limits.h>

namespace launcher::platform {
namespace {

// Everything below runs inside a signal handler: only async-signal-safe calls (open, write, close,
// backtrace_symbols_fd, raise) on memory prepared before the fault.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

char g_log_path[PATH_MAX];
char g_marker_path[PATH_MAX];
long g_utc_offset_seconds = 0;                 // the log's times are local; taken at installation
std::array<char, 64 * 1024> g_alternate_stack; // room to report a stack overflow

// An empty result switches that output off, since the handler tests the first character. The
// strict comparison leaves room for the terminator.
void copy_path(char (&to)[PATH_MAX], const std::filesystem::path& from) {
    const std::string& text = from.native();
    const std::size_t n = text.size() < PATH_MAX ? text.size() : 0; // too long: no report there
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// Text built without allocation. It carries its length instead of a terminator, and whatever
// exceeds the 256 bytes is dropped.
struct Line {
    char text[256];
    std::size_t size = 0;

    void add(const char* s) {
        while (*s && size < sizeof text)
            text[size++] = *s++;
    }
    void add_number(unsigned long long value, unsigned base = 10, int width = 1) {
        char digits[32];
        int n = 0;
        // Digits come out lowest first and are written in reverse after the zero padding: 7 with
        // width 3 gives "007". The do loop makes 0 print as "0".
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && n < 32);
        for (int pad = n; pad < width; ++pad)
            add("0");
        while (n > 0 && size < sizeof text)
            text[size++] = digits[--n];
    }
};

const char* signal_name(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "signal";
}

// Local time as the log writes it ("2027-01-04 00:52:30.123"), by hand: localtime is not safe here.
void add_time(Line& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = static_cast<long long>(now.tv_sec) + g_utc_offset_seconds;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates toward zero, so a time before 1970 needs a floor: -3600 seconds becomes
    // day -1 with 82800 seconds left, which is 23:00.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (H. Hinnant's algorithm).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // Years start in March here, which puts the leap day last. For 2027-01-04, days is 740290
    // after the shift, era 5, doe 9805, yoe 26, doy 309 and mp 10. That gives day 4, month 1 and
    // year 26 + 2000 + 1, as January and February belong to the next civil year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    line.add_number(static_cast<unsigned long long>(year), 10, 4);
    line.add("-");
    line.add_number(month, 10, 2);
    line.add("-");
    line.add_number(day, 10, 2);
    line.add(" ");
    line.add_number(static_cast<unsigned long long>(rest / 3600), 10, 2);
    line.add(":");
    line.add_number(static_cast<unsigned long long>(rest / 60 % 60), 10, 2);
    line.add(":");
    line.add_number(static_cast<unsigned long long>(rest % 60), 10, 2);
    line.add(".");
    line.add_number(static_cast<unsigned long long>(now.tv_nsec / 1000000), 10, 3);
}

// Continues after a short write; on an error the rest is dropped, since the handler has no one to
// tell.
void write_line(int fd, const Line& line) {
    std::size_t done = 0;
    while (done < line.size) {
        const ssize_t n = write(fd, line.text + done, line.size - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    Line head;
    add_time(head);
    head.add(" E [");
    head.add_number(static_cast<unsigned long long>(syscall(SYS_gettid)));
    head.add("] crash: ");
    head.add(signal_name(signal));
    head.add(" (signal ");
    head.add_number(static_cast<unsigned long long>(signal));
    head.add(")");
    if (signal != SIGABRT && info != nullptr) {
        head.add(" at address 0x");
        head.add_number(reinterpret_cast<unsigned long long>(info->si_addr), 16);
    }
    head.add("; backtrace:\n");

    if (g_log_path[0] != '\0') {
        const int fd = open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            write_line(fd, head);
            void* frames[64];
            const int count = backtrace(frames, 64);
            backtrace_symbols_fd(frames, count, fd);
            close(fd);
        }
    }
    // Independent of the log, so a log that cannot be opened does not stop the marker. Truncating
    // leaves only the latest crash in it.
    if (g_marker_path[0] != '\0') {
        const int fd = open(g_marker_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            Line marker;
            marker.add(signal_name(signal));
            marker.add("\n");
            write_line(fd, marker);
            close(fd);
        }
    }
    errno = saved_errno;
    // The handler was reset to the default on entry: the process ends as it would have without it.
    raise(signal);
}

} // namespace

CrashReportKind crash_report_kind() {
    return CrashReportKind::LogBacktrace;
}

void install_crash_reporter(const CrashReportPlaces& places) {
    copy_path(g_log_path, places.log_file);
    copy_path(g_marker_path, places.marker);
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) g_utc_offset_seconds = local.tm_gmtoff;
    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* frame[1];
    backtrace(frame, 1);

    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack.data();
    alternate.ss_size = g_alternate_stack.size();
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // SA_ONSTACK lets the handler run when the normal stack is exhausted. SA_RESETHAND restores
    // the default action on entry, so a repeat of the same signal cannot re-enter the handler. The
    // signal also stays blocked meanwhile, so the final raise takes effect when the handler
    // returns.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : FATAL_SIGNALS) {
        sigaction(signal, &action, nullptr);
    }
}

} // namespace launcher::platform
