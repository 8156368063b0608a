#pragma once
// The banner calendar window: a modal overlay with the searchable week rail, the week's stage with
// its banner cards and events, and the time-jump control. Drawn each frame from a copy of
// CalendarSyncState; what it cannot do itself it returns as clicks.
#include "calendar/banner_art_cache.h"
#include "calendar/calendar_data.h"
#include "calendar/calendar_sync.h"
#include "processes/bridge_client.h"
#include "ui_kit/paint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace launcher {

struct CalendarWindowState {
    std::string search;
    std::uint32_t week = 0;      // shown on the stage; 0: not chosen yet
    bool jump_both_lanes = true; // "BANNER + EVENT", else "BANNER ONLY"

    // Derived from the schedule, rebuilt when the schedule or the query changes.
    std::shared_ptr<const CalendarData> indexed;
    CalendarIndex index;
    std::string listed_query;
    std::vector<std::uint32_t> listed;
};

enum class CalendarAction { Close, Sync, Jump };

struct CalendarClick {
    CalendarAction action;
    std::uint32_t week = 0; // Jump: the target
    CalendarLane lane = CalendarLane::Both;
    bool operator==(const CalendarClick&) const = default;
};

// The weeks the rail lists for the state's query, rebuilt only when the schedule or the query changed.
const std::vector<std::uint32_t>& listed_weeks(CalendarWindowState& state, const CalendarSyncState& snapshot);

// The week the stage shows, by select_week's rules, kept in state.week; only while the sync has not
// yet told the save's banner week does a week nobody chose follow it instead of being kept.
std::uint32_t shown_week(CalendarWindowState& state, const CalendarSyncState& snapshot, CalendarBusy busy);

// Where the window's frame lies over `screen`: every click inside it is the window's.
ui_kit::Rect calendar_window_rect(ui_kit::Rect screen);

// One frame of the window over `screen`, drawn into the current toolkit window (the main window
// gives it a top layer of its own, "cal_modal_overlay"). Visible banner cards ask `art` for their
// artwork. `escape`: Esc was pressed for this window, which closes it as its close button does (a
// search box being typed in is emptied first).
std::vector<CalendarClick> draw_calendar_window(CalendarWindowState& state, const CalendarSyncState& snapshot,
                                                CalendarBusy busy, BannerArtCache& art, ui_kit::Rect screen,
                                                float time, bool escape = false);

} // namespace launcher
