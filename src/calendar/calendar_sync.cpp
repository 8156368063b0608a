/*
 * Runs the calendar's two background jobs and publishes what they find to one shared record. The
 * sync shows the cached schedule first, replaces it with the web copy when that can be read, then
 * asks the bridge server for the save's weeks. The time jump makes sure the server runs, sends the
 * move and works out the new weeks from the reply. Both do their slow work before publishing, so
 * the callbacks mostly just copy results into the record.
 */
#include "calendar/calendar_sync.h"

#include "calendar/calendar_requests.h"
#include "core/install_paths.h"
#include "core/job_log.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/utf8.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>

namespace launcher {

namespace {

// A missing file and an unreadable one both give nothing; the sync then simply goes on to the web
// copy.
std::optional<CalendarData> read_cache(const std::filesystem::path& path) {
    auto text = platform::read_file_text(path);
    if (!text) return std::nullopt;
    auto data = read_calendar_data(*text);
    if (!data) return std::nullopt;
    return std::move(*data);
}

// The web copy, or nothing. The cache is rewritten only with a document that reads well, and
// through a temporary file, so a failed fetch or a crash never spoils the copy on disk.
std::optional<CalendarData> fetch_web_copy(const std::filesystem::path& install_root,
                                           const Endpoints& endpoints) {
    platform::HttpClient client;
    auto body = fetch_calendar_document(client, endpoints);
    if (!body) return std::nullopt;
    // The cleaned text is both parsed and written to the cache, so the next start reads exactly
    // what was accepted here.
    const std::string text = platform::utf8_lossy(*body);
    auto data = read_calendar_data(text);
    if (!data) return std::nullopt;
    const auto cache = calendar_cache_path(install_root);
    std::error_code ec;
    // This overload reports through `ec` instead of throwing. The write below is tried either way,
    // and its failure is logged.
    std::filesystem::create_directories(cache.parent_path(), ec);
    // The schedule still shows; only the next start's cached copy is missing.
    if (auto saved = platform::write_file_atomically(cache, text); !saved)
        platform::log_warn("calendar: the schedule was not cached: {}", saved.error());
    return std::move(*data);
}

// The save's weeks as the running bridge server reports them.
std::optional<SaveWeeks> reported_save_weeks(const CalendarJobOptions& options) {
    // This does not start the server itself: both callers get past ensure_bridge_server first.
    auto reply = request_bridge_calendar(options.endpoints, options.bridge_timeouts);
    if (!reply) return std::nullopt;
    auto snap = read_save_calendar_reply(*reply);
    if (!snap) return std::nullopt;
    return weeks_after_calendar(*snap);
}

// When the server cannot start or its reply cannot be read, the result is empty and the sync
// leaves the record's weeks as they were.
std::optional<SaveWeeks> save_weeks(const std::filesystem::path& install_root, const std::string& apk_path,
                                    const CalendarJobOptions& options) {
    if (!ensure_bridge_server(install_root, apk_path, options.bridge)) return std::nullopt;
    return reported_save_weeks(options);
}

std::string unreadable_jump_text(std::uint32_t week) {
    return fmt::format("TIME JUMP TO WEEK {} SENT, BUT ITS REPLY WAS UNREADABLE", two_digits(week));
}

} // namespace

CalendarJobOptions calendar_job_options(const Endpoints& endpoints) {
    return {endpoints, bridge_start_options(endpoints), {}};
}

// Both slots get the same record, so a jump and a sync update the same weeks and status.
CalendarSlots make_calendar_slots(const SharedCalendarSync& record, const Repaint& repaint) {
    return {CalendarSlot(record, repaint), CalendarSlot(record, repaint)};
}

CalendarBusy calendar_busy(const CalendarSlots& jobs) {
    return {jobs.sync.running(), jobs.jump.running()};
}

namespace {

// A calendar job's end line, read from its record once the job is done.
std::function<void()> log_end_of(std::string job, const SharedCalendarSync& record) {
    return [job = std::move(job), record] { log_job_end(job, record.snapshot().status, false); };
}

} // namespace

bool start_calendar_sync(CalendarSlot& slot, const std::filesystem::path& install_root,
                         const std::string& apk_path, const CalendarJobOptions& options) {
    // The first callback changes nothing, so the old status stays up until the job publishes. The
    // job captures by value because it can outlive the references passed in here.
    return slot
        .try_start([](CalendarSyncState&) {},
                   [=, task = slot.task()] {
                       log_job_start("calendar sync");
                       run_calendar_sync(install_root, apk_path, task, options);
                   },
                   log_end_of("calendar sync", slot.record()))
        .started();
}

void run_calendar_sync(const std::filesystem::path& install_root, const std::string& apk_path,
                       const Task<CalendarSyncState>& task, const CalendarJobOptions& options) {
    // Holds the best schedule so far: the cached one, then the web copy if it arrives. A failed
    // fetch leaves the cached one in place.
    std::shared_ptr<const CalendarData> loaded;
    if (auto cached = read_cache(calendar_cache_path(install_root))) {
        loaded = std::make_shared<const CalendarData>(std::move(*cached));
        // Published before the network work, so the window can show the cached schedule while the
        // fetch and the bridge server take their time.
        task.publish([&](CalendarSyncState& s) {
            s.data = loaded;
            s.status = fmt::format("Loaded local cache • Syncing with {}...", web_domain(options.endpoints));
        });
    }
    if (auto web = fetch_web_copy(install_root, options.endpoints)) {
        loaded = std::make_shared<const CalendarData>(std::move(*web));
    }
    const auto weeks = save_weeks(install_root, apk_path, options);
    // Weeks, schedule and status go out in one publish, so a frame does not see a new status
    // beside old weeks. Without a loaded schedule, `data` is left untouched.
    task.publish([&](CalendarSyncState& s) {
        if (weeks) {
            s.banner_week = weeks->banner_week;
            s.week = weeks->week;
        }
        if (loaded) {
            s.status = calendar_ready_text(*loaded);
            s.data = loaded;
        } else {
            s.status = CALENDAR_UNAVAILABLE_TEXT;
        }
    });
}

std::string calendar_ready_text(const CalendarData& data) {
    return fmt::format("TALIRON ARCHIVE READY  •  {} WEEKS  •  {} BANNERS  •  {} EVENTS", data.weeks,
                       data.banners.size(), data.events.size());
}

bool start_time_jump(CalendarSlot& slot, const std::filesystem::path& install_root,
                     const std::string& apk_path, const CalendarJobOptions& options, CalendarLane lane,
                     std::uint32_t week) {
    return slot
        .try_start(
            [&](CalendarSyncState& s) {
                // The window shows this text while the job works; the job's own publish replaces
                // it with the outcome.
                s.status = fmt::format("SYSTEM CALL :: SHIFTING {} TIMELINE TO WEEK {}...",
                                       upper_case(lane_text(lane)), two_digits(week));
            },
            [=, task = slot.task()] {
                log_job_start("calendar time jump", fmt::format("{} to week {}", lane_text(lane), week));
                run_time_jump(install_root, apk_path, task, options, lane, week);
            },
            log_end_of("calendar time jump", slot.record()))
        .started();
}

void run_time_jump(const std::filesystem::path& install_root, const std::string& apk_path,
                   const Task<CalendarSyncState>& task, const CalendarJobOptions& options, CalendarLane lane,
                   std::uint32_t week) {
    if (!ensure_bridge_server(install_root, apk_path, options.bridge)) {
        // A specific reason for the failed start is preferred; the general text is used only when
        // there is none.
        const std::string why = bridge_start_problem(apk_path).value_or(BRIDGE_DOWN_TEXT);
        task.publish([&](CalendarSyncState& s) { s.status = why; });
        return;
    }
    auto reply = request_calendar_move(options.endpoints, lane, week, options.bridge_timeouts);
    // There are two layers: empty means the request itself failed, while a held error means a
    // reply came but could not be read. The callback below must therefore rule out `!reply` before
    // it looks inside.
    std::optional<Result<SaveCalendarReply>> snap;
    std::optional<SaveWeeks> reported; // asked for when the move's reply cannot be read
    if (reply) {
        snap = read_save_calendar_reply(*reply);
        if (!*snap) reported = reported_save_weeks(options);
    }
    task.publish([&](CalendarSyncState& s) {
        if (!reply) {
            s.status = "Time jump failed: " + reply.error();
        } else if (*snap) {
            // The weeks are read inside the callback, so they are the record's values at this
            // moment, including what a sync published while the move was under way. The braces
            // pass the event week first and the banner week second.
            const SaveWeeks now = weeks_after_move({s.week, s.banner_week}, *snap, lane, week);
            s.week = now.week;
            s.banner_week = now.banner_week;
            // The first number is the week that was asked for; the other two are the record's
            // weeks after the move.
            s.status = fmt::format(
                "TIMELINE SHIFTED TO WEEK {}!  (BANNER: W{} • EVENT: W{})  —  START GAME TO PULL!",
                two_digits(week), two_digits(s.banner_week), two_digits(s.week));
        } else if (reported) {
            // The move may or may not have happened: show what the save says, not what was asked.
            s.week = reported->week;
            s.banner_week = reported->banner_week;
            s.status = fmt::format("{}  •  THE SAVE REPORTS BANNER: W{} • EVENT: W{}",
                                   unreadable_jump_text(week), two_digits(s.banner_week), two_digits(s.week));
        } else {
            s.status = fmt::format("{}  •  THE SAVE'S WEEKS COULD NOT BE READ: PRESS SYNC",
                                   unreadable_jump_text(week));
        }
    });
}

} // namespace launcher
