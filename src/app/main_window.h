#pragma once
// The main window: one frame of drawing, and the clicks it produced.
#include "app/main_actions.h"

#include <vector>

namespace launcher {

class LauncherApp;

// Frame steps 2–21: draws everything and returns the clicks of this frame, in the order they
// happened on screen. LauncherApp::frame runs them afterwards.
std::vector<MainClick> draw_main_window(LauncherApp& app);

// Runs one click: a flag change, a window command or one of the app's actions.
void perform_main_click(LauncherApp& app, const MainClick& click);

} // namespace launcher
