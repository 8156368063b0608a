/*
 * Connects the calendar window to its jobs: a click closes the window, starts a sync or starts a
 * time jump. Both jobs work from the same install root, APK path and endpoints.
 */
#include "app/launcher_app.h"
#include "core/install_paths.h"

namespace launcher {

void LauncherApp::set_up_banner_art() {
    banner_art.cache_dir = banner_cache_dir(install_root);
    banner_art.endpoints = context.endpoints;
    banner_art.repaint = context.repaint;
    banner_art.upload = context.upload_image;
    banner_art.release = context.release_texture;
    banner_art.main_thread = main_thread;
}

// The qualified call reaches the free function; the bare name would find this member, which takes
// no arguments.
void LauncherApp::start_calendar_sync() {
    ::launcher::start_calendar_sync(calendar_slots.sync, install_root, config.apk_path,
                                    calendar_job_options(context.endpoints));
}

void LauncherApp::perform_calendar_click(const CalendarClick& click) {
    switch (click.action) {
    case CalendarAction::Close:
        calendar_open = false;
        break;
    case CalendarAction::Sync:
        start_calendar_sync();
        break;
    case CalendarAction::Jump:
        // Lane and week are read from the click for this action only.
        start_time_jump(calendar_slots.jump, install_root, config.apk_path,
                        calendar_job_options(context.endpoints), click.lane, click.week);
        break;
    }
}

} // namespace launcher
