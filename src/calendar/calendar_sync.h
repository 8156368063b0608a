#pragma once
// The calendar's shared record and its two jobs: the sync (cache, web copy, the save's weeks) and
// the time jump that moves the save's timeline through the bridge server.
#include "calendar/calendar_data.h"
#include "calendar/save_weeks.h"
#include "core/endpoints.h"
#include "core/task.h"
#include "processes/bridge_client.h"
#include "processes/bridge_start.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace launcher {

inline constexpr const char* CALENDAR_SYNC_START_TEXT = "Synchronizing Taliron Chronicle...";
inline constexpr const char* CALENDAR_UNAVAILABLE_TEXT =
    "Unable to load calendar-data.json — check internet connection.";
inline constexpr const char* BRIDGE_DOWN_TEXT = "Error: MixalBridgeServer could not start.";

struct CalendarSyncState {
    std::string status = CALENDAR_SYNC_START_TEXT;
    // The schedule in use; never changed in place, so a frame's copy of the record shares it.
    std::shared_ptr<const CalendarData> data;
    std::uint32_t banner_week = 1; // the save's active banner week
    std::uint32_t week = 1;        // the save's active event week
};

inline void record_failed(CalendarSyncState& state, std::string text) {
    state.status = std::move(text);
}

using SharedCalendarSync = Shared<CalendarSyncState>;
using CalendarSlot = TaskSlot<CalendarSyncState>;

// The calendar's two jobs share one record; each runs at most once at a time.
struct CalendarSlots {
    CalendarSlot sync;
    CalendarSlot jump;
};
CalendarSlots make_calendar_slots(const SharedCalendarSync& record, const Repaint& repaint);

// Which of the calendar's jobs run, as one frame saw it.
struct CalendarBusy {
    bool syncing = false;
    bool moving = false;
};
CalendarBusy calendar_busy(const CalendarSlots& jobs);

// Where the jobs reach the website and the bridge server; tests shrink the timings.
struct CalendarJobOptions {
    Endpoints endpoints;
    BridgeStartOptions bridge;
    BridgeTimeouts bridge_timeouts;
};
CalendarJobOptions calendar_job_options(const Endpoints& endpoints);

// Starts one sync job unless one is running (then nothing happens); true when it started one.
bool start_calendar_sync(CalendarSlot& slot, const std::filesystem::path& install_root,
                         const std::string& apk_path, const CalendarJobOptions& options);

// Body of the sync job.
void run_calendar_sync(const std::filesystem::path& install_root, const std::string& apk_path,
                       const Task<CalendarSyncState>& task, const CalendarJobOptions& options);

// "TALIRON ARCHIVE READY  •  50 WEEKS  •  3 BANNERS  •  4 EVENTS"
std::string calendar_ready_text(const CalendarData& data);

// Starts one time jump of `lane` to `week` unless one is running; true when it started one.
bool start_time_jump(CalendarSlot& slot, const std::filesystem::path& install_root,
                     const std::string& apk_path, const CalendarJobOptions& options, CalendarLane lane,
                     std::uint32_t week);

// Body of the time-jump job.
void run_time_jump(const std::filesystem::path& install_root, const std::string& apk_path,
                   const Task<CalendarSyncState>& task, const CalendarJobOptions& options, CalendarLane lane,
                   std::uint32_t week);

} // namespace launcher
