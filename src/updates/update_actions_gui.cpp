#include "main/launcher_app.h"

#include "updates/release_feed.h"

namespace launcher {

void LauncherApp::start_release_feed() {
    spawn_job([job = job, repaint = context.repaint, endpoints = context.endpoints] {
        check_release_feed(job, repaint, endpoints);
    });
}

// The APK selection and rebuild are wired here once the file dialog exists.
void LauncherApp::select_apk_and_rebuild() {}

} // namespace launcher
