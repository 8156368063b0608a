// The games this launcher started, which the background video pauses for.
#include "app/launcher_app.h"

#include <algorithm>

namespace launcher {

bool LauncherApp::game_running() {
    std::erase_if(games, [](const platform::ChildProcess& g) { return !g.running(); });
    return !games.empty();
}

} // namespace launcher
