#include "platform/log.h"

#include "platform/files.h"
#include "platform/log_file.h"

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace launcher::platform {
namespace {

struct OpenLog {
    // The logger holds its pool only weakly: both are kept here, the pool outliving the logger.
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::async_logger> logger;
    std::filesystem::path file;
};

std::mutex g_mutex;
std::shared_ptr<OpenLog> g_log; // guarded by g_mutex; copied out so a line never waits for a close
std::atomic<bool> g_open{false};

std::shared_ptr<OpenLog> current_log() {
    std::lock_guard lock(g_mutex);
    return g_log;
}

spdlog::level::level_enum spdlog_level(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Warn:
        return spdlog::level::warn;
    case LogLevel::Error:
        break;
    }
    return spdlog::level::err;
}

std::shared_ptr<OpenLog> make_log(const std::filesystem::path& folder, const LogLimits& limits) {
    if (!create_folders(folder)) {
        return nullptr;
    }
    auto log = std::make_shared<OpenLog>();
    log->file = folder / LOG_FILE_NAME;
    spdlog::file_event_handlers events;
    // Unbuffered: each line reaches the file as the background thread writes it, so a crash report
    // appended after it finds the lines before the crash; and no child process inherits the file.
    events.after_open = [](const spdlog::filename_t&, std::FILE* stream) { prepare_log_stream(stream); };
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(log->file.native(), limits.file_bytes,
                                                                       limits.kept_files, false, events);
    log->pool = std::make_shared<spdlog::details::thread_pool>(limits.queued_lines, 1);
    log->logger = std::make_shared<spdlog::async_logger>("launcher", std::move(sink), log->pool,
                                                         spdlog::async_overflow_policy::overrun_oldest);
    log->logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %L [%t] %v");
    log->logger->set_level(spdlog::level::info);
    // A disk that fills or a file that vanishes loses lines, never the launcher.
    log->logger->set_error_handler([](const std::string&) {});
    return log;
}

} // namespace

bool open_log(const std::filesystem::path& folder, const LogLimits& limits) {
    close_log();
    std::shared_ptr<OpenLog> log;
    try {
        log = make_log(folder, limits);
    } catch (const std::exception&) {
        log = nullptr; // the file cannot be opened (a read-only folder, a name taken by a folder)
    }
    if (!log) {
        return false;
    }
    std::lock_guard lock(g_mutex);
    g_log = std::move(log);
    g_open = true;
    return true;
}

void close_log() {
    std::shared_ptr<OpenLog> log;
    {
        std::lock_guard lock(g_mutex);
        log = std::move(g_log);
        g_open = false;
    }
    if (!log) {
        return;
    }
    try {
        log->logger->flush();
    } catch (...) {
    }
    // The last reference ends the logger and then the pool, whose thread writes every queued line
    // before it stops: usually this one; a line another thread is still handing over holds its own.
}

bool log_is_open() {
    return g_open.load(std::memory_order_relaxed);
}

std::filesystem::path log_file_path() {
    const auto log = current_log();
    return log ? log->file : std::filesystem::path{};
}

void write_log_line(LogLevel level, std::string_view text) noexcept {
    const auto log = current_log();
    if (!log) {
        return;
    }
    try {
        log->logger->log(spdlog_level(level), "{}", text);
    } catch (...) {
    }
}

std::string log_prefix_of(std::string_view text, std::size_t shown) {
    // A short value keeps at least half of itself hidden.
    return std::string(text.substr(0, std::min(shown, text.size() / 2))) + "…";
}

} // namespace launcher::platform
