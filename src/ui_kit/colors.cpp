/*
 * Packs channel arithmetic into ImGui colours: floats pass through fade and whole numbers through
 * a clamp, so no channel can spill into its neighbour's bits.
 */
#include "ui_kit/colors.h"

#include <algorithm>

namespace launcher::ui_kit {

int fade(float value) {
    if (!(value > 0.0f)) return 0; // also NaN
    return static_cast<int>(std::min(value, 255.0f));
}

ImU32 rgba(int r, int g, int b, int a) {
    auto c = [](int v) { return static_cast<ImU32>(std::clamp(v, 0, 255)); };
    return IM_COL32(c(r), c(g), c(b), c(a));
}

ImU32 rgba_f(float r, float g, float b, float a) {
    return rgba(fade(r), fade(g), fade(b), fade(a));
}

ImU32 with_alpha(ImU32 colour, int a) {
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::clamp(a, 0, 255)) << IM_COL32_A_SHIFT);
}

ImU32 lighten(ImU32 colour, float amount) {
    auto ch = [&](int shift) {
        // A channel of 100 with amount 0.5 becomes 100 + 155 × 0.5 = 177.5, cut to 177.
        float c = static_cast<float>((colour >> shift) & 0xFF);
        return fade(c + (255.0f - c) * amount);
    };
    return rgba(ch(IM_COL32_R_SHIFT), ch(IM_COL32_G_SHIFT), ch(IM_COL32_B_SHIFT), 255);
}

} // namespace launcher::ui_kit
