#pragma once
// The banner calendar as a feature: its window state, its record, the sync and jump slots and the
// banner art. It draws from the frame, leaves its clicks in a sink, and runs them after the frame.
#include "calendar/banner_art_cache.h"
#include "calendar/calendar_sync.h"
#include "calendar/calendar_window.h"
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/install_context.h"
#include "core/main_thread_queue.h"
#include "ui_kit/colors.h"
#include "ui_kit/frame_view.h"

#include <vector>

namespace launcher {

class CalendarFeature {
  public:
    // As a modal window of the launcher: its click, its top layer and where it stands.
    using Click = CalendarClick;
    static constexpr const char* LAYER = "cal_modal_overlay";
    static constexpr Opener OPENER{"top_cal", "BANNER CALENDAR", OpenerIcon::Crosshair, ui_kit::GOLD, 154};
    static ui_kit::Rect window_rect(ui_kit::Rect screen) { return calendar_window_rect(screen); }

    CalendarWindowState window; // search, shown week, lanes
    SharedCalendarSync record;
    CalendarSlots slots;
    BannerArtCache art;

    CalendarFeature() = default;
    CalendarFeature(const CalendarFeature&) = delete;
    CalendarFeature& operator=(const CalendarFeature&) = delete;

    // Once, before the first frame: where the art is cached and how its textures are made.
    void set_up(FeatureContext& ctx);
    // Opening the window: art that failed before is asked for again, and the sync starts.
    void open(FeatureContext& ctx);
    // The SYNC chip, and opening: the sync (unless one runs).
    void sync(const InstallContext& install);
    void draw_window(const FrameView& frame, const ClickSink<CalendarClick>& clicks);
    // False when the click closes the window.
    bool perform(const CalendarClick& click, FeatureContext& ctx);
    std::vector<MenuEntry<CalendarClick>> menu_entries() const { return {}; }
};

} // namespace launcher
