// The background picture, cropped to cover the panel, and its three shades.
#include "app/main_window/regions.h"
#include "ui_kit/colors.h"

namespace launcher::main_window {

void draw_background(const MainView& f) {
    using namespace ui_kit;
    const ui_kit::Texture* picture = f.background;
    if (picture && picture->width > 0 && picture->height > 0) {
        const CoverCrop crop = cover_crop(static_cast<float>(picture->width),
                                          static_cast<float>(picture->height), PANEL_W, PANEL_H);
        f.dl->AddImageRounded(picture->id, ImVec2(0, 0), ImVec2(PANEL_W, PANEL_H), crop.uv0, crop.uv1, WHITE,
                              PANEL_ROUNDING);
    }
    // The shades are cut to the panel's rounded outline so its corners stay clear.
    const Rect panel{0, 0, PANEL_W, PANEL_H};
    vgrad_rect_within(f.dl, {0, 0, PANEL_W, 115}, IM_COL32(6, 10, 20, 185), CLEAR, panel, PANEL_ROUNDING);
    vgrad_rect_within(f.dl, {0, PANEL_H - 210, PANEL_W, PANEL_H}, CLEAR, IM_COL32(6, 9, 18, 225), panel,
                      PANEL_ROUNDING);
    hgrad_rect_within(f.dl, {0, 0, 420, PANEL_H}, IM_COL32(7, 10, 20, 155), CLEAR, panel, PANEL_ROUNDING);
}

std::vector<ImVec4> background_opaque_area() {
    // A pixel of the edge blends with what lies under it, and so does the square of each corner.
    constexpr float E = 1.0f, C = PANEL_ROUNDING + 1.0f;
    return {
        {E, C, PANEL_W - E, PANEL_H - C}, {C, E, PANEL_W - C, C}, {C, PANEL_H - C, PANEL_W - C, PANEL_H - E}};
}

} // namespace launcher::main_window
