#pragma once
// Images uploaded to the GPU for the toolkit to draw.
#include "core/texture.h"
#include "platform/image.h"

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

namespace launcher::ui_kit {

// The features keep textures without the toolkit's headers, so its id must stay a plain pointer.
static_assert(std::is_same_v<ImTextureID, void*>);
using Texture = launcher::Texture;

// Decodes PNG/JPEG/WebP bytes and uploads them as an RGBA texture with linear filtering, clamped
// edges and no mipmaps: the part covering `kept` pixels at that size (platform::decode_image_covering),
// all of it when `kept` is empty. Nothing when the bytes do not decode. Needs a current GL context.
std::optional<Texture> load_texture_from_bytes(const std::string& name, std::span<const std::uint8_t> bytes,
                                               platform::ImageSize kept = {});

// Uploads raw RGBA pixels (width * height * 4); reuses `existing` when the size matches.
std::optional<Texture> upload_rgba_texture(const std::uint8_t* pixels, int width, int height,
                                           const std::optional<Texture>& existing = std::nullopt);

// A texture that is written again and again (the video frame): created from the first image, then
// its whole image replaced in place; a new size re-specifies the same texture. False when the GL
// refuses, in which case a texture that already existed keeps its old picture.
bool write_rgba_texture(std::optional<Texture>& texture, const std::uint8_t* pixels, int width, int height);

void free_texture(Texture& texture);

// Re-specifies the texture of `id` as one channel of coverage (`alpha`, width * height bytes) that
// the GL hands out as white with that alpha, as the toolkit's RGBA font texture does: a quarter of
// its memory. False, the texture untouched, where the GL cannot swizzle channels.
bool store_as_coverage(ImTextureID id, const std::uint8_t* alpha, int width, int height);
// Whether the current GL context can swizzle channels, so store_as_coverage can work.
bool can_store_as_coverage();

// Changes whenever the pixels of the texture of this id are replaced (any upload, write or free),
// so a cached picture that shows the texture knows to draw it again. GUI thread only.
std::uint64_t texture_generation(ImTextureID id);

} // namespace launcher::ui_kit
