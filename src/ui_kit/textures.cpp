#include "ui_kit/textures.h"

#include "platform/image.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h> // Windows' gl.h stops at OpenGL 1.1 (no GL_CLAMP_TO_EDGE)

#include <cstdint>

namespace launcher::ui_kit {

namespace {

GLuint gl_name(ImTextureID id) {
    return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
}

} // namespace

std::optional<Texture> upload_rgba_texture(const std::uint8_t* pixels, int width, int height,
                                           const std::optional<Texture>& existing) {
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint tex = 0;
    bool reuse = existing && existing->width == width && existing->height == height;
    if (reuse) {
        tex = gl_name(existing->id);
        glBindTexture(GL_TEXTURE_2D, tex);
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
    if (glGetError() != GL_NO_ERROR) {
        if (!reuse) glDeleteTextures(1, &tex);
        return std::nullopt;
    }
    Texture t;
    t.id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
    t.width = width;
    t.height = height;
    return t;
}

std::optional<Texture> load_texture_from_bytes(const std::string& /*name*/,
                                               std::span<const std::uint8_t> bytes) {
    auto image = platform::decode_image(bytes);
    if (!image) return std::nullopt;
    return upload_rgba_texture(image->pixels.data(), image->width, image->height);
}

void free_texture(Texture& texture) {
    if (!texture.id) return;
    GLuint tex = gl_name(texture.id);
    glDeleteTextures(1, &tex);
    texture.id = nullptr;
}

} // namespace launcher::ui_kit
