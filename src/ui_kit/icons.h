#pragma once
// Small vector icons, each centred on (x, y).
#include <imgui.h>

namespace launcher::ui_kit {

// The icon at the left of the pill and main-card buttons.
enum class ButtonIcon { Download, Pause, Play, Spinner };

void icon_download(ImDrawList* dl, float x, float y, ImU32 colour);
void icon_pause(ImDrawList* dl, float x, float y, ImU32 colour);
void icon_play(ImDrawList* dl, float x, float y, ImU32 colour);
void icon_spinner(ImDrawList* dl, float x, float y, ImU32 colour, float time);
void crosshair(ImDrawList* dl, float x, float y, ImU32 colour);
void button_icon(ImDrawList* dl, ButtonIcon icon, float x, float y, ImU32 colour, float time);

// "↗" drawn as lines: the faces have no glyph for it. `size` is the arrow's box.
void icon_external_link(ImDrawList* dl, float x, float y, float size, ImU32 colour);

} // namespace launcher::ui_kit
