/*
 * Connects the calendar's jobs, art cache and window. set_up builds both job slots around the one
 * shared record and gives the art cache its callbacks; drawing then reads that record and passes
 * clicks to a sink, and perform turns them into jobs.
 */
#include "calendar/calendar_feature.h"

#include "core/install_paths.h"

namespace launcher {

void CalendarFeature::set_up(FeatureContext& ctx) {
    const InstallContext& install = ctx.install;
    const DesktopServices& desktop = ctx.desktop;
    SharedMainThreadQueue main_thread = ctx.main_thread;
    slots = make_calendar_slots(record, desktop.repaint);
    art.cache_dir = banner_cache_dir(install.root);
    art.endpoints = install.endpoints;
    art.repaint = desktop.repaint;
    art.upload = desktop.upload_image;
    art.release = desktop.release_texture;
    art.main_thread = std::move(main_thread);
}

void CalendarFeature::open(FeatureContext& ctx) {
    retry_failed_banner_art(art);
    sync(ctx.install);
}

void CalendarFeature::sync(const InstallContext& install) {
    start_calendar_sync(slots.sync, install.root, install.config.apk_path,
                        calendar_job_options(install.endpoints));
}

void CalendarFeature::draw_window(const FrameView& frame, const ClickSink<CalendarClick>& clicks) {
    // Finished art is taken in before the cards look up their names, so it can show in this same
    // frame.
    pump_banner_art(art);
    // One snapshot serves the whole frame, so the header, rail and stage agree even if a job
    // publishes while they are drawn.
    const CalendarSyncState shown = record.snapshot();
    for (const CalendarClick& c : draw_calendar_window(window, shown, calendar_busy(slots), art, frame.screen,
                                                       frame.t, frame.escape_pressed))
        clicks(c);
}

bool CalendarFeature::perform(const CalendarClick& click, FeatureContext& ctx) {
    const InstallContext& install = ctx.install;
    switch (click.action) {
    case CalendarAction::Close:
        return false;
    case CalendarAction::Sync:
        sync(install);
        break;
    case CalendarAction::Jump:
        start_time_jump(slots.jump, install.root, install.config.apk_path,
                        calendar_job_options(install.endpoints), click.lane, click.week);
        break;
    }
    return true;
}

} // namespace launcher
