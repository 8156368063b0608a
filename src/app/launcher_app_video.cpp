// The background video on the GUI thread: which video plays, its frames as a texture, and the two
// actions that change it.
#include "app/launcher_app.h"
#include "platform/files.h"
#include "video/background_video.h"
#include "video/decoder.h"

#include <algorithm>

namespace launcher {

void LauncherApp::start_background_video() {
    if (auto path = startup_video_path(install.config, install.root)) video = start_video_decoder(*path);
}

bool LauncherApp::game_running() {
    std::erase_if(games, [](const platform::ChildProcess& g) { return !g.running(); });
    return !games.empty();
}

void LauncherApp::upload_video_frame() {
    if (!video) return;
    video->set_paused(install.config.pause_bg_on_play && game_running());
    // The decoder holds the slot only to hand over a frame; then this frame simply skips a beat.
    auto slot = video->slot().try_lock();
    if (!slot) return;
    const std::optional<VideoFrame>& frame = **slot;
    if (!frame || frame->seq == last_video_seq) return;
    if (context.write_texture) {
        (void)context.write_texture(video_texture, frame->pixels.data(), static_cast<int>(frame->width),
                                    static_cast<int>(frame->height));
    }
    last_video_seq = frame->seq;
}

void LauncherApp::choose_background_video() {
    if (!context.file_dialog) return;
    const auto chosen = context.file_dialog(VIDEO_DIALOG_TITLE, VIDEO_FILTER_NAME, VIDEO_EXTENSIONS, false);
    if (chosen.empty()) return; // cancelled
    const std::string path = platform::path_to_utf8(chosen.front());
    // The old decoder stops once its handle is replaced; its last picture stays in the texture
    // until the new decoder's first frame takes its place.
    video = start_video_decoder(path);
    last_video_seq = 0;
    install.config.custom_bg_video = path;
    install.config.static_bg_art = false;
    install.save_config();
}

void LauncherApp::use_static_art() {
    video.reset();
    if (video_texture && context.release_texture) context.release_texture(*video_texture);
    video_texture.reset();
    last_video_seq = 0;
    install.config.custom_bg_video.reset();
    install.config.static_bg_art = true;
    install.save_config();
}

} // namespace launcher
