#pragma once
// The updates' part of the main window: the release card with its patch notes, and the APK card.
#include "ui_kit/frame_view.h"
#include "updates/updates_feature.h"

namespace launcher {

void draw_main_window_part(const UpdatesFeature& feature, const FrameView& frame,
                           const ClickSink<UpdatesClick>& clicks);

} // namespace launcher
