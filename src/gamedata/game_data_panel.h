#pragma once
// The game data's part of the main window: the import line under the main card's button.
#include "gamedata/game_data_feature.h"
#include "ui_kit/frame_view.h"

namespace launcher {

void draw_main_window_part(const GameDataFeature& feature, const FrameView& frame,
                           const ClickSink<GameDataClick>& clicks);

} // namespace launcher
