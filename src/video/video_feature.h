#pragma once
// The background video as a feature: which video plays and its frames as a texture, the two actions
// that change it, and the pause while nothing shows it.
#include "core/desktop_services.h"
#include "core/feature_context.h"
#include "core/feature_parts.h"
#include "core/install_context.h"
#include "core/texture.h"
#include "video/frame_source.h"
#include "video/video_click.h"
#include "video/video_frame.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace launcher {

struct VideoFeature {
    using Click = VideoClick;

    std::optional<VideoHandle> handle; // absent while the static art shows
    std::optional<Texture> texture;    // the "mp4_bg" texture
    std::optional<Texture> hero;       // the still background
    std::uint64_t last_seq = 0;

    // Once, before the first frame: the still art and the first video of the list that exists.
    void set_up(FeatureContext& ctx);
    void tear_down(FeatureContext& ctx);
    void perform(VideoClick click, FeatureContext& ctx);
    std::vector<MenuEntry<VideoClick>> menu_entries() const;
    // What the background shows: the video's newest frame, else the still art; null: neither.
    const Texture* background() const;

    // At construction: the first video of the list that exists.
    void start(const InstallContext& install);
    // Start of every frame: a new frame becomes the texture; paused while a game of this launcher
    // runs, when the settings ask for it.
    // `drawn`: the pixels the picture covers on screen, which the decoder scales to.
    void upload_frame(DesktopServices& desktop, const InstallContext& install, bool game_running,
                      VideoSize drawn = {});
    // A wake while the window is minimised: nothing shows it; the next drawn frame lets it go on.
    void rest();
    // "Change Video (.mp4)", "CHANGE VIDEO (.MP4)"
    void choose(DesktopServices& desktop, InstallContext& install);
    // "STATIC ART"
    void use_static_art(DesktopServices& desktop, InstallContext& install);
};

} // namespace launcher
