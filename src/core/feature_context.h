#pragma once
// What every feature is set up with and performs its clicks in: how jobs wake the window, the
// main-thread queue, the install it works on and the desktop's services.
#include "core/desktop_services.h"
#include "core/install_context.h"
#include "core/jobs.h"
#include "core/main_thread_queue.h"

namespace launcher {

struct FeatureContext {
    Repaint repaint;
    SharedMainThreadQueue main_thread;
    InstallContext& install;
    DesktopServices& desktop;
};

} // namespace launcher
