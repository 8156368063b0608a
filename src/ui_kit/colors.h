#pragma once
// The launcher's colours. Opaque constants are packed words with red in the lowest byte; colours
// with alpha are straight (unmultiplied), which is what the painter blends.
#include <imgui.h>

namespace launcher::ui_kit {

inline constexpr ImU32 TEAL = IM_COL32(44, 229, 212, 255);
inline constexpr ImU32 GOLD = IM_COL32(245, 196, 81, 255);
inline constexpr ImU32 INK = IM_COL32(9, 15, 26, 255);      // text and icons on bright buttons
inline constexpr ImU32 ICE = IM_COL32(242, 247, 255, 255);  // near-white
inline constexpr ImU32 MINT = IM_COL32(120, 248, 240, 255); // light teal
inline constexpr ImU32 SLATE = IM_COL32(190, 204, 226, 255);
inline constexpr ImU32 PURPLE = IM_COL32(124, 58, 237, 255);
inline constexpr ImU32 MUTED = IM_COL32(156, 174, 202, 255);
inline constexpr ImU32 PALE = IM_COL32(195, 210, 232, 255);
inline constexpr ImU32 ERROR_RED = IM_COL32(255, 118, 118, 255);
inline constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 BLACK = IM_COL32(0, 0, 0, 255);
inline constexpr ImU32 CLEAR = 0; // fully transparent

// A fade value k·t + c as a channel: clamped to 0..255, truncated.
int fade(float value);

// (r, g, b, a) with each channel clamped to 0..255.
ImU32 rgba(int r, int g, int b, int a = 255);
ImU32 rgba_f(float r, float g, float b, float a = 255.0f); // each value faded as above

// The red, green and blue of `colour` with alpha `a`.
ImU32 with_alpha(ImU32 colour, int a);
inline ImU32 with_alpha_f(ImU32 colour, float a) {
    return with_alpha(colour, fade(a));
}

// Each channel moved toward white by `amount` (0..1), opaque.
ImU32 lighten(ImU32 colour, float amount);

} // namespace launcher::ui_kit
