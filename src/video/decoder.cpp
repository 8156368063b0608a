/*
 * Plays a video into a slot that holds one frame, from a thread of its own. start_video_decoder
 * creates the slot and flags and spawns the job; run_video_decoder then loops over reading a
 * sample, waiting until it is due, choosing an output size, converting and publishing. The flags
 * steer the loop from outside: stop, pause and the size drawn on screen. Timing rests on an
 * anchor, a pair of clock time and timestamp, which is set anew after a pause, a rewind or a large
 * gap.
 */
#include "video/decoder.h"

#include "core/jobs.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace launcher {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

class SteadyClock final : public DecoderClock {
  public:
    Clock::time_point now() override { return Clock::now(); }
    void sleep_for(microseconds d) override { std::this_thread::sleep_for(d); }
};

// Hands the frame over to the slot. The buffers trade places, so the lock is held only for the
// swap and the decoder converts the next frame into the slot's previous buffer.
void publish(const VideoFrameSlot& slot, std::vector<std::uint8_t>& rgba, VideoSize size, std::uint64_t seq) {
    {
        auto frame = slot.lock();
        if (!*frame) *frame = VideoFrame{};
        VideoFrame& f = **frame;
        f.pixels.swap(rgba);
        f.width = size.width;
        f.height = size.height;
        f.seq = seq;
    }
    const std::size_t bytes = static_cast<std::size_t>(size.width) * size.height * 4;
    // The buffer received may be empty or of an earlier output size, so it is brought to this
    // frame's size here, outside the lock.
    if (rgba.size() != bytes) rgba.assign(bytes, 255);
}

} // namespace

VideoSize video_output_size(VideoSize picture) {
    if (picture.width <= MAX_VIDEO_WIDTH) return picture;
    // The product is taken in 64 bits so a large height cannot overflow it. A 1920x1080 picture
    // gives 1280 * 1080 / 1920 = 720.
    const auto height =
        static_cast<std::uint32_t>(std::uint64_t{MAX_VIDEO_WIDTH} * picture.height / picture.width);
    return {MAX_VIDEO_WIDTH, std::max<std::uint32_t>(height, 1)};
}

VideoSize video_output_size(VideoSize picture, VideoSize drawn) {
    if (drawn.width == 0 || drawn.height == 0 || picture.width == 0 || picture.height == 0)
        return video_output_size(picture);
    // The larger of the two ratios covers the area; rounded to whole pixels.
    const double sx = static_cast<double>(drawn.width) / picture.width;
    const double sy = static_cast<double>(drawn.height) / picture.height;
    // For a 1920x1080 picture drawn at 960x600 the ratios are 0.5 and 0.556; the larger gives
    // 1067x600, which fills both sides.
    const double s = std::max(sx, sy);
    const VideoSize capped = video_output_size(picture);
    if (s >= 1.0) return capped;
    const auto w = static_cast<std::uint32_t>(std::lround(picture.width * s));
    const auto h = static_cast<std::uint32_t>(std::lround(picture.height * s));
    const VideoSize cover{std::max(w, drawn.width), std::max(h, drawn.height)};
    // A very wide picture covers the height only at a width no frame needs; the cap holds.
    return cover.width > capped.width ? capped : cover;
}

DecoderClock& steady_decoder_clock() {
    // Never destroyed: a decoder thread may still be in a wait step while the process exits.
    static DecoderClock* const clock = new SteadyClock();
    return *clock;
}

void run_video_decoder(FrameSource& source, const std::filesystem::path& path, const VideoFrameSlot& slot,
                       const VideoFlags& flags, DecoderClock& clock) {
    const auto picture = source.open(path);
    if (!picture || picture->width == 0 || picture->height == 0) return;
    std::vector<std::uint8_t> rgba;

    const auto stopped = [&flags] { return flags.video_stop.load(); };
    auto start = clock.now();
    std::optional<std::int64_t> base; // timestamp shown at `start`
    std::uint64_t seq = 0;
    bool frame_since_rewind = false;
    int dropped_in_row = 0;

    while (!stopped()) {
        if (flags.paused.load()) {
            while (flags.paused.load() && !stopped())
                clock.sleep_for(VIDEO_WAIT_STEP);
            // Playback goes on from here rather than racing to catch up with the paused time.
            start = clock.now();
            // The next sample sets the base again, so it is due at the new start whatever its
            // timestamp.
            base.reset();
            continue;
        }
        const SourceSample sample = source.read();
        if (sample.kind == SourceSample::Kind::Failed) break;
        // The video loops here. Samples without a picture don't set frame_since_rewind, so a pass
        // that yields none ends the decoder.
        if (sample.kind == SourceSample::Kind::EndOfStream) {
            // A stream without a single picture would loop here at full speed for ever.
            if (!frame_since_rewind) break;
            frame_since_rewind = false;
            source.rewind();
            start = clock.now();
            base.reset();
            continue;
        }
        if (sample.kind == SourceSample::Kind::NoSample) continue;
        frame_since_rewind = true;

        if (!base) base = sample.timestamp_us;
        // With a base of 1,000,000 a sample at 1,040,000 is due 40 ms after start. One stamped
        // before the base counts as due at start.
        const auto due = start + microseconds(std::max<std::int64_t>(sample.timestamp_us - *base, 0));
        auto now = clock.now();
        if (due - now > VIDEO_EARLY_THRESHOLD) {
            base = sample.timestamp_us;
            start = now;
        } else if (due > now) {
            // A wait of 40 ms takes three steps of 10 and leaves 10 for the final sleep. The clock
            // is read after each step because a sleep may overrun.
            while (due - now > VIDEO_FINAL_SLEEP && !stopped()) {
                clock.sleep_for(VIDEO_WAIT_STEP);
                now = clock.now();
            }
            if (due > now && !stopped()) clock.sleep_for(duration_cast<microseconds>(due - now));
        } else if (now - due > VIDEO_LATE_THRESHOLD) {
            // Skipping before the conversion saves its cost. The counter reaches 1, 2 and 3 on
            // dropped frames; the fourth late one falls through and becomes the new anchor. A
            // frame less late than the threshold is shown at once with the anchor kept, so
            // playback can catch up.
            if (++dropped_in_row <= VIDEO_DROP_RUN) continue;
            base = sample.timestamp_us;
            start = now;
        }
        dropped_in_row = 0;

        // Width sits in the upper 32 bits and height in the lower, so one load yields a matching
        // pair. It is read for each frame shown, so a resize takes effect with the next one.
        const std::uint64_t drawn = flags.drawn_size.load();
        const VideoSize out = video_output_size(*picture, {static_cast<std::uint32_t>(drawn >> 32),
                                                           static_cast<std::uint32_t>(drawn & 0xFFFFFFFFu)});
        const std::size_t bytes = static_cast<std::size_t>(out.width) * out.height * 4;
        if (rgba.size() != bytes) rgba.assign(bytes, 255);
        // On failure nothing is published: the slot keeps its earlier frame and seq does not
        // advance.
        if (!source.convert(rgba, out)) continue;
        publish(slot, rgba, out, ++seq);
    }
}

VideoHandle start_video_decoder(const std::string& path_text) {
    VideoFrameSlot slot;
    auto flags = std::make_shared<VideoFlags>();
    // The path is converted before the job starts, so the thread does not depend on the caller's
    // string. The shared flags stay alive as long as either the thread or the handle holds them.
    spawn_job([path = platform::path_from_utf8(path_text), slot, flags] {
        // Created on the decoder thread, so whatever the source loads when it is constructed does
        // not hold up the caller.
        auto source = make_frame_source();
        run_video_decoder(*source, path, slot, *flags, steady_decoder_clock());
    });
    return VideoHandle(std::move(slot), std::move(flags));
}

bool bgrx_to_rgba(std::span<const std::uint8_t> bgrx, VideoSize picture, std::span<std::uint8_t> rgba,
                  VideoSize output) {
    const std::size_t src_row = static_cast<std::size_t>(picture.width) * 4;
    // Both sizes are checked before the first write, so a false result leaves the output
    // untouched. Source rows must be packed without padding.
    if (bgrx.size() < src_row * picture.height) return false;
    if (rgba.size() < static_cast<std::size_t>(output.width) * output.height * 4) return false;
    std::uint8_t* dst = rgba.data();
    for (std::uint32_t y = 0; y < output.height; ++y) {
        const std::uint64_t sy = std::uint64_t{y} * picture.height / output.height;
        const std::uint8_t* row = bgrx.data() + sy * src_row;
        for (std::uint32_t x = 0; x < output.width; ++x) {
            // Picks the nearest source pixel at or before the position, without blending: from
            // 1920 to 1280 wide, x = 2 reads column 3 and x = 1279 reads column 1918, still inside
            // the row.
            const std::uint64_t sx = std::uint64_t{x} * picture.width / output.width;
            const std::uint8_t* p = row + sx * 4;
            // Red and blue trade places, and the unused fourth byte becomes opaque alpha.
            dst[0] = p[2];
            dst[1] = p[1];
            dst[2] = p[0];
            dst[3] = 255;
            dst += 4;
        }
    }
    return true;
}

} // namespace launcher
