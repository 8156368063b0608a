#include "app/launcher_app.h"
#include "app/main_window_regions_gui.h"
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

void LauncherApp::start_calendar_sync() {
    ::launcher::start_calendar_sync(install_root, config.apk_path, calendar_sync, context.repaint,
                                    calendar_job_options(context.endpoints));
}

void LauncherApp::calendar_frame(float time) {
    pump_banner_art(banner_art);
    const CalendarSyncState snapshot = calendar_sync.snapshot();
    const ui_kit::Rect screen{0, 0, main_window::PANEL_W, main_window::PANEL_H};
    // The window is whole once it returns, so its clicks run at once.
    for (const CalendarClick& click : draw_calendar_window(calendar, snapshot, banner_art, screen, time))
        perform_calendar_click(click);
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
        start_time_jump(install_root, config.apk_path, calendar_sync, context.repaint,
                        calendar_job_options(context.endpoints), click.lane, click.week);
        break;
    }
}

} // namespace launcher
