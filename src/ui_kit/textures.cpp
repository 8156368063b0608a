/*
 * Creates, rewrites and frees the GL textures that the toolkit draws, and keeps a generation
 * number per texture id so that cached pictures can tell when pixels changed. Decoded or raw RGBA
 * pixels go through upload_rgba_texture, which write_rgba_texture also uses for its first image;
 * store_as_coverage gives an existing texture a one-channel format instead. The functions that
 * write pixels put back the 2D texture binding they found, so they can run between other GL work.
 * The generation map and its counter have no lock.
 */
#include "ui_kit/textures.h"

#include "platform/image.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h> // Windows' gl.h stops at OpenGL 1.1 (no GL_CLAMP_TO_EDGE)

#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace launcher::ui_kit {

namespace {

// The toolkit's id is the GL name widened to a pointer; it points at no memory and must not be
// dereferenced.
GLuint gl_name(ImTextureID id) {
    return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
}

ImTextureID texture_id(GLuint tex) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
}

std::unordered_map<ImTextureID, std::uint64_t>& generations() {
    static std::unordered_map<ImTextureID, std::uint64_t> map;
    return map;
}

// One counter serves all textures, so no value is given twice: when the GL hands a freed name to a
// new texture, its generation still differs from the old one's. Counting starts at 1, which leaves
// 0 for ids never recorded.
void changed(ImTextureID id) {
    static std::uint64_t counter = 0;
    generations()[id] = ++counter;
}

} // namespace

std::optional<Texture> upload_rgba_texture(const std::uint8_t* pixels, int width, int height,
                                           const std::optional<Texture>& existing) {
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint tex = 0;
    // glTexSubImage2D can only fill storage that already has this size, so any other size gets a
    // new texture; `existing` is then neither changed nor freed and stays with the caller.
    bool reuse = existing && existing->width == width && existing->height == height;
    if (reuse) {
        tex = gl_name(existing->id);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Rows are tightly packed. The GL's default alignment of 4 would misread one-byte pixels
        // whose width is not a multiple of 4; RGBA rows fit either way.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        glGenTextures(1, &tex);
        if (tex == 0) return std::nullopt;
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    changed(texture_id(tex));
    if (glGetError() != GL_NO_ERROR) {
        // Only a name generated here is deleted; a reused one still belongs to the caller.
        if (!reuse) glDeleteTextures(1, &tex);
        return std::nullopt;
    }
    Texture t;
    t.id = texture_id(tex);
    t.width = width;
    t.height = height;
    return t;
}

std::optional<Texture> load_texture_from_bytes(const std::string& /*name*/,
                                               std::span<const std::uint8_t> bytes,
                                               platform::ImageSize kept) {
    auto image = kept.width > 0 && kept.height > 0 ? platform::decode_image_covering(bytes, kept)
                                                   : platform::decode_image(bytes);
    if (!image) return std::nullopt;
    return upload_rgba_texture(image->pixels.data(), image->width, image->height);
}

bool write_rgba_texture(std::optional<Texture>& texture, const std::uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return false;
    if (!texture) {
        texture = upload_rgba_texture(pixels, width, height);
        return texture.has_value();
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, gl_name(texture->id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture->width == width && texture->height == height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        // Gives the same name new storage, so ids held elsewhere stay valid; filter and wrap
        // settings belong to the texture object and survive.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    changed(texture->id);
    if (glGetError() != GL_NO_ERROR) return false;
    texture->width = width;
    texture->height = height;
    return true;
}

// OpenGL 3.3 has texture swizzles; earlier ones through an extension.
bool can_store_as_coverage() {
    // Worked out once, on the first call, so a context must be current by then. The version stays
    // 0.0 if the GL does not know these queries, which leads on to the extension list; a null list
    // counts as no support.
    static const bool can = [] {
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major > 3 || (major == 3 && minor >= 3)) return true;
        const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return extensions && (std::strstr(extensions, "GL_ARB_texture_swizzle") ||
                              std::strstr(extensions, "GL_EXT_texture_swizzle"));
    }();
    return can;
}

bool store_as_coverage(ImTextureID id, const std::uint8_t* alpha, int width, int height) {
    if (!alpha || width <= 0 || height <= 0 || !can_store_as_coverage()) return false;
    // Drains errors left by earlier calls, so the check at the end reports only what happened
    // here.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, gl_name(id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
    // Sampling yields (1, 1, 1, red): a stored byte of 128 reads as white with alpha of about 0.5.
    const GLint white_with_coverage[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    changed(id);
    return glGetError() == GL_NO_ERROR;
}

void free_texture(Texture& texture) {
    if (!texture.id) return;
    GLuint tex = gl_name(texture.id);
    glDeleteTextures(1, &tex);
    // A freed id gets a new generation too, so a picture cached with it no longer matches.
    // Clearing the id makes a second call do nothing.
    changed(texture.id);
    texture.id = nullptr;
}

std::uint64_t texture_generation(ImTextureID id) {
    const auto& map = generations();
    const auto it = map.find(id);
    return it == map.end() ? 0 : it->second;
}

} // namespace launcher::ui_kit
