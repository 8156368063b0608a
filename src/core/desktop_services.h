#pragma once
// The desktop seam: what the window's features ask of the desktop (file dialog, browser and file
// manager, clipboard, window commands, textures, repaint). The entry point fills it with the real
// services; the headless harness records instead, so a click test never blocks on a dialog.
#include "core/jobs.h"
#include "core/texture.h"
#include "platform/image.h"
#include "platform/process.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace launcher {

// Makes a texture of encoded image bytes drawn at `drawn` (logical units) covering it: the picture is
// kept at that size at the display's scale, cut to its shape; all of it when `drawn` is empty.
using TextureLoader = std::function<std::optional<Texture>(
    const std::string& name, std::span<const std::uint8_t> bytes, platform::ImageSize drawn)>;
// Creates `texture` from RGBA pixels or replaces its whole image in place (ui_kit::write_rgba_texture).
using TextureWriter =
    std::function<bool(std::optional<Texture>& texture, const std::uint8_t* rgba, int width, int height)>;
// Makes a texture of a decoded image on the GUI thread (nothing when the GPU refuses it), and
// releases one. Empty: there are no textures (headless runs).
using ImageUploader =
    std::function<std::optional<Texture>(const std::string& name, const platform::RgbaImage& image)>;
using TextureReleaser = std::function<void(Texture& texture)>;

// What the native window offers the frame function.
struct WindowCommands {
    std::function<void()> close;
    std::function<void()> minimise;
    std::function<void()> start_move; // begin a system move of the window (title-bar drag)
};

// The native file-open dialog; tests answer it instead of showing one.
using FileDialog = std::function<std::vector<std::filesystem::path>(
    const std::string& title, const std::string& filter_name, const std::vector<std::string>& extensions,
    bool multi_select)>;

struct DesktopServices {
    Repaint repaint;
    TextureLoader load_texture; // empty: no textures (headless runs)
    // Decoded images (banner art) become textures through these; empty: none (headless runs).
    ImageUploader upload_image;
    TextureReleaser release_texture;
    TextureWriter write_texture; // the video frame's texture; empty: none (headless runs)
    WindowCommands window;
    FileDialog file_dialog;
    // The system's browser and file manager: the opener started, or why not. Tests record instead.
    std::function<Result<platform::ChildProcess>(const std::string& url)> open_url;
    std::function<Result<platform::ChildProcess>(const std::filesystem::path& install_root)> open_save_folder;
    std::function<Result<platform::ChildProcess>(const std::filesystem::path& install_root)> open_log_folder;
    std::function<void(const std::string& text)> set_clipboard;
    // Framebuffer pixels per logical unit; the fonts are baked for it.
    float display_scale = 1.0f;
    // The window's size in logical units, what a background covers; empty: no window (headless runs).
    platform::ImageSize window_size;
};

} // namespace launcher
