// The background video on the GUI thread: which video plays, its frames as a texture, and the two
// actions that change it.
#include "video/video_feature.h"
#include "core/embedded_assets.h"
#include "platform/files.h"
#include "video/background_video.h"
#include "video/decoder.h"

namespace launcher {

void VideoFeature::set_up(FeatureContext& ctx) {
    if (ctx.desktop.load_texture)
        hero = ctx.desktop.load_texture("hero", assets::hero_jpg(), ctx.desktop.window_size);
    start(ctx.install);
}

void VideoFeature::tear_down(FeatureContext& ctx) {
    if (!ctx.desktop.release_texture) return;
    for (auto* t : {&hero, &texture}) {
        if (*t) ctx.desktop.release_texture(**t);
        t->reset();
    }
}

void VideoFeature::perform(VideoClick click, FeatureContext& ctx) {
    switch (click) {
    case VideoClick::ChangeVideo:
        choose(ctx.desktop, ctx.install);
        break;
    case VideoClick::UseStaticArt:
        use_static_art(ctx.desktop, ctx.install);
        break;
    }
}

std::vector<MenuEntry<VideoClick>> VideoFeature::menu_entries() const {
    return {{"Change Video (.mp4)", VideoClick::ChangeVideo}};
}

const Texture* VideoFeature::background() const {
    if (texture) return &*texture;
    return hero ? &*hero : nullptr;
}

void VideoFeature::start(const InstallContext& install) {
    if (auto path = startup_video_path(install.config, install.root)) handle = start_video_decoder(*path);
}

void VideoFeature::rest() {
    if (handle) handle->set_paused(true);
}

void VideoFeature::upload_frame(DesktopServices& desktop, const InstallContext& install, bool game_running,
                                VideoSize drawn) {
    if (!handle) return;
    handle->set_paused(install.config.pause_bg_on_play && game_running);
    handle->set_drawn_size(drawn.width, drawn.height);
    // The decoder holds the slot only to hand over a frame; then this frame simply skips a beat.
    auto slot = handle->slot().try_lock();
    if (!slot) return;
    const std::optional<VideoFrame>& frame = **slot;
    if (!frame || frame->seq == last_seq) return;
    if (desktop.write_texture) {
        (void)desktop.write_texture(texture, frame->pixels.data(), static_cast<int>(frame->width),
                                    static_cast<int>(frame->height));
    }
    last_seq = frame->seq;
}

void VideoFeature::choose(DesktopServices& desktop, InstallContext& install) {
    if (!desktop.file_dialog) return;
    const auto chosen = desktop.file_dialog(VIDEO_DIALOG_TITLE, VIDEO_FILTER_NAME, VIDEO_EXTENSIONS, false);
    if (chosen.empty()) return; // cancelled
    const std::string path = platform::path_to_utf8(chosen.front());
    // The old decoder stops once its handle is replaced; its last picture stays in the texture
    // until the new decoder's first frame takes its place.
    handle = start_video_decoder(path);
    last_seq = 0;
    install.config.custom_bg_video = path;
    install.config.static_bg_art = false;
    install.save_config();
}

void VideoFeature::use_static_art(DesktopServices& desktop, InstallContext& install) {
    handle.reset();
    if (texture && desktop.release_texture) desktop.release_texture(*texture);
    texture.reset();
    last_seq = 0;
    install.config.custom_bg_video.reset();
    install.config.static_bg_art = true;
    install.save_config();
}

} // namespace launcher
