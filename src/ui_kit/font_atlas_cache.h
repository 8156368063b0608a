#pragma once
// The baked fonts kept on disk between starts: restoring them takes a small part of the time
// rasterising every glyph of every size takes. A kept copy names everything it was baked from
// (the faces' bytes, sizes, glyph ranges and options, the scale, the toolkit's version) and its own
// checksum; a copy of anything else, or a damaged one, is not taken.
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

namespace launcher::ui_kit {

// The copy to keep of an atlas build_fonts baked at `scale`.
std::string font_atlas_bytes(const ImFontAtlas& atlas, float scale);

// The display scale a kept copy was baked at; nothing for bytes that are not a kept copy.
std::optional<float> kept_fonts_scale(std::string_view bytes);

// Makes `atlas` what build_fonts(atlas, scale) would, from a kept copy. False when the copy does
// not fit the sources or is damaged; the atlas then holds the sources unbaked (build_fonts bakes it).
bool restore_fonts(ImFontAtlas& atlas, float scale, std::string_view bytes);

} // namespace launcher::ui_kit
