#pragma once
// The background-video decoder: a thread per video that reads frames from a FrameSource, paces
// them by their timestamps and publishes the newest one into its VideoFrameSlot.
#include "video/frame_source.h"
#include "video/video_frame.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace launcher {

inline constexpr std::uint32_t MAX_VIDEO_WIDTH = 1280;
// A frame due further ahead than this is a jump in the timestamps: the clock re-anchors on it.
inline constexpr std::chrono::milliseconds VIDEO_EARLY_THRESHOLD{500};
// A frame later than this is dropped...
inline constexpr std::chrono::milliseconds VIDEO_LATE_THRESHOLD{75};
// ...but after this many drops in a row the next late frame is shown and the clock re-anchors on it,
// so a machine that decodes slower than real time plays the video at the pace it can.
inline constexpr int VIDEO_DROP_RUN = 3;
// Waits are cut into steps this long so a stop is seen quickly...
inline constexpr std::chrono::milliseconds VIDEO_WAIT_STEP{10};
// ...until no more than this remains, which is slept in one go.
inline constexpr std::chrono::milliseconds VIDEO_FINAL_SLEEP{12};

// At most 1280 wide, the height scaled with it (rounded down, at least 1).
VideoSize video_output_size(VideoSize picture);
// The picture scaled to cover `drawn` (the area it fills on screen, cropped to it), so each texel
// is one pixel there; never larger than the picture itself nor than the first form, which is also
// the size while `drawn` is empty.
VideoSize video_output_size(VideoSize picture, VideoSize drawn);

// Time as the decoder sees it; tests script it.
class DecoderClock {
  public:
    virtual ~DecoderClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_for(std::chrono::microseconds d) = 0;
};
DecoderClock& steady_decoder_clock();

// The decoder thread's body: opens `path`, then paces and publishes frames, looping the video, until
// video_stop is set or the source fails. Returns without a frame when the file is not a video.
void run_video_decoder(FrameSource& source, const std::filesystem::path& path, const VideoFrameSlot& slot,
                       const VideoFlags& flags, DecoderClock& clock);

// Starts a decoder thread on the platform's source for the file named by `path_text` (UTF-8) and
// returns at once, before the file is opened.
VideoHandle start_video_decoder(const std::string& path_text);

} // namespace launcher
