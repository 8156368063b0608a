/*
 * Builds small icons from lines, rectangles, triangles and circles added straight to an ImGui draw
 * list. Nearly all sizes are fixed pixel offsets from the centre; only the external link arrow
 * scales. button_icon() picks one by its enum value, and nothing is kept between calls, so the
 * spinner's motion comes entirely from the time passed in.
 */
#include "ui_kit/icons.h"

#include "ui_kit/colors.h"

#include <algorithm>
#include <cmath>

namespace launcher::ui_kit {

namespace {

void line(ImDrawList* dl, float ax, float ay, float bx, float by, ImU32 col, float width) {
    dl->AddLine(ImVec2(ax, ay), ImVec2(bx, by), col, width);
}

} // namespace

void icon_download(ImDrawList* dl, float x, float y, ImU32 colour) {
    line(dl, x, y - 7, x, y + 3.5f, colour, 2.2f);
    line(dl, x - 5, y - 1, x, y + 4, colour, 2.2f);
    line(dl, x + 5, y - 1, x, y + 4, colour, 2.2f);
    line(dl, x - 6.5f, y + 7, x + 6.5f, y + 7, colour, 2.2f);
}

void icon_pause(ImDrawList* dl, float x, float y, ImU32 colour) {
    for (float bx : {x - 3.5f, x + 3.5f}) {
        dl->AddRectFilled(ImVec2(bx - 1.6f, y - 6), ImVec2(bx + 1.6f, y + 6), colour, 1.0f);
    }
}

void icon_play(ImDrawList* dl, float x, float y, ImU32 colour) {
    // The tip reaches 8 to the right against 5 to the left, which puts the centroid within a pixel
    // of x: (-5 + 8 - 5) / 3 is about -0.7.
    dl->AddTriangleFilled(ImVec2(x - 5, y - 7), ImVec2(x + 8, y), ImVec2(x - 5, y + 7), colour);
}

void icon_spinner(ImDrawList* dl, float x, float y, ImU32 colour, float time) {
    for (int i = 0; i < 6; ++i) {
        // 1.047 radians is a sixth of a turn, which spaces the six dots evenly. Alpha climbs from
        // 80 to 80 + 28 * 5 = 220, so the brightest dot leads as the angle grows with time.
        const float a = 1.047f * static_cast<float>(i) + 5.0f * time;
        dl->AddCircleFilled(ImVec2(x + 6.5f * std::cos(a), y + 6.5f * std::sin(a)), 1.8f,
                            with_alpha(colour, 80 + 28 * i));
    }
}

void crosshair(ImDrawList* dl, float x, float y, ImU32 colour) {
    dl->AddCircle(ImVec2(x, y), 7.5f, colour, 0, 1.5f);
    line(dl, x - 7.5f, y, x + 7.5f, y, colour, 1.5f);
    line(dl, x, y - 7.5f, x, y + 7.5f, colour, 1.5f);
    dl->AddCircle(ImVec2(x, y), 3.6f, colour, 0, 1.1f);
}

void button_icon(ImDrawList* dl, ButtonIcon icon, float x, float y, ImU32 colour, float time) {
    switch (icon) {
    case ButtonIcon::Download:
        icon_download(dl, x, y, colour);
        break;
    case ButtonIcon::Pause:
        icon_pause(dl, x, y, colour);
        break;
    case ButtonIcon::Play:
        icon_play(dl, x, y, colour);
        break;
    case ButtonIcon::Spinner:
        icon_spinner(dl, x, y, colour, time);
        break;
    }
}

void icon_external_link(ImDrawList* dl, float x, float y, float size, ImU32 colour) {
    const float h = size * 0.5f;
    // Line width follows the size but stops at one pixel: size 10 gives 1.3, size 6 would give
    // 0.78 and is raised to 1.
    const float w = std::max(1.0f, size * 0.13f);
    line(dl, x - h, y + h, x + h, y - h, colour, w);
    line(dl, x - h * 0.15f, y - h, x + h, y - h, colour, w);
    line(dl, x + h, y - h, x + h, y + h * 0.15f, colour, w);
}

} // namespace launcher::ui_kit
