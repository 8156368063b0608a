#pragma once
// Images uploaded to the GPU for the toolkit to draw.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace launcher::ui_kit {

struct Texture {
    ImTextureID id = nullptr;
    int width = 0;
    int height = 0;
};

// Decodes PNG/JPEG/WebP bytes and uploads them as an RGBA texture with linear filtering, clamped
// edges and no mipmaps. Nothing when the bytes do not decode. Needs a current GL context.
std::optional<Texture> load_texture_from_bytes(const std::string& name, std::span<const std::uint8_t> bytes);

// Uploads raw RGBA pixels (width * height * 4); reuses `existing` when the size matches.
std::optional<Texture> upload_rgba_texture(const std::uint8_t* pixels, int width, int height,
                                           const std::optional<Texture>& existing = std::nullopt);

void free_texture(Texture& texture);

} // namespace launcher::ui_kit
