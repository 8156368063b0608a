#pragma once
// What the background-video decoder shares with the GUI thread: the newest frame and the flags
// that stop or hold the decoder.
#include "core/shared.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace launcher {

// One decoded frame: RGBA rows top to bottom, back to back, alpha always 255.
struct VideoFrame {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t seq = 0; // 1 for a decoder's first published frame, then +1 per frame
};

// Written only by its decoder, which replaces the whole frame; read by the GUI thread without
// waiting. It keeps the last frame after the decoder has ended.
using VideoFrameSlot = Shared<std::optional<VideoFrame>>;

struct VideoFlags {
    std::atomic<bool> video_stop{false}; // set once, when the handle is released
    std::atomic<bool> paused{false};     // while set the decoder decodes nothing; the last frame stays
    // The size (pixels, width << 32 | height) of the area the picture covers on screen, 0 while not
    // known: frames come at the size they are shown at.
    std::atomic<std::uint64_t> drawn_size{0};
};

// The slot and flags of one running decoder, held by the GUI thread. Releasing the handle (replacing
// it, resetting it or destroying it) sets video_stop; the decoder ends at its next check.
class VideoHandle {
  public:
    VideoHandle(VideoFrameSlot slot, std::shared_ptr<VideoFlags> flags)
        : slot_(std::move(slot)), flags_(std::move(flags)) {}
    ~VideoHandle() { release(); }
    VideoHandle(const VideoHandle&) = delete;
    VideoHandle& operator=(const VideoHandle&) = delete;
    VideoHandle(VideoHandle&& other) noexcept : slot_(other.slot_), flags_(std::move(other.flags_)) {}
    VideoHandle& operator=(VideoHandle&& other) noexcept {
        if (this != &other) {
            release();
            slot_ = other.slot_;
            flags_ = std::move(other.flags_);
        }
        return *this;
    }

    const VideoFrameSlot& slot() const { return slot_; }
    void set_paused(bool paused) {
        if (flags_) flags_->paused.store(paused);
    }
    bool paused() const { return flags_ && flags_->paused.load(); }
    // The picture covers `width` × `height` pixels on screen (cropped to fill them).
    void set_drawn_size(std::uint32_t width, std::uint32_t height) {
        if (flags_) flags_->drawn_size.store(std::uint64_t{width} << 32 | height);
    }

  private:
    void release() {
        if (flags_) flags_->video_stop.store(true);
        flags_.reset();
    }

    VideoFrameSlot slot_;
    std::shared_ptr<VideoFlags> flags_;
};

} // namespace launcher
