// The background-video decoder: pacing against a scripted source and clock, the output size, and
// real H.264 files decoded end to end on the decoder's own thread.
#include "support/local_server.h"
#include "support/temp_dir.h"
#include "support/video_file.h"
#include "video/decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace launcher {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Kind = SourceSample::Kind;

// Time moves only when the decoder sleeps or a scripted read costs something, so the pacing comes
// out exact and a test takes no real time. Everything runs on the test's own thread, which is why
// no field needs a lock.
class FakeClock final : public DecoderClock {
  public:
    std::chrono::steady_clock::time_point t0{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point t = t0;
    std::vector<std::chrono::microseconds> sleeps;
    // Lets a test change the flags in the middle of a wait. It runs after the time has moved on,
    // so ms() already includes the sleep.
    std::function<void()> on_sleep;

    std::chrono::steady_clock::time_point now() override { return t; }
    void sleep_for(std::chrono::microseconds d) override {
        sleeps.push_back(d);
        t += d;
        if (on_sleep) on_sleep();
    }
    double ms() const { return std::chrono::duration<double, std::milli>(t - t0).count(); }
};

// One answer of the scripted source. The cost moves the clock during the read: frame(40, 25) read
// at 0 is ready at 25 ms and leaves 15 ms to wait.
struct Step {
    Kind kind;
    double ts_ms = 0;   // timestamp of a frame
    double cost_ms = 0; // time the read takes (decoding)
};
Step frame(double ts, double cost = 0) {
    return {Kind::Frame, ts, cost};
}
const Step END{Kind::EndOfStream};

// Plays a script; after its last step the source fails, which ends the decoder.
class ScriptedSource final : public FrameSource {
  public:
    // The clock is held by reference and must outlive the source. A size of nullopt makes open()
    // fail, as for a file that is no video.
    ScriptedSource(FakeClock& clock, std::vector<Step> script,
                   std::optional<VideoSize> size = VideoSize{64, 36})
        : clock_(clock), script_(std::move(script)), size_(size) {}

    // A frame's timestamp and the clock time at which it was converted. The comparison is exact,
    // which works because the scripts use whole milliseconds.
    struct Shown {
        double ts_ms, at_ms;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    std::vector<double> rewinds_at_ms;
    std::vector<double> reads_at_ms;
    std::function<void()> on_convert;

    std::optional<VideoSize> open(const std::filesystem::path&) override { return size_; }
    SourceSample read() override {
        // Noted before the cost is added, so this is when the decoder asked for a frame, not when
        // the frame was ready.
        reads_at_ms.push_back(clock_.ms());
        if (next_ >= script_.size()) return {Kind::Failed, 0};
        const Step s = script_[next_++];
        // Costs are given in milliseconds and the clock is moved in whole microseconds. The
        // timestamp returned below is scaled the same way, so 33 ms becomes 33000.
        clock_.t += std::chrono::microseconds(static_cast<std::int64_t>(s.cost_ms * 1000));
        // convert() is not told which frame it is given, so the last one read is kept for it.
        current_ = s;
        return {s.kind, static_cast<std::int64_t>(s.ts_ms * 1000)};
    }
    bool convert(std::span<std::uint8_t> rgba, VideoSize out) override {
        // Four bytes for each pixel: 64 × 36 needs a buffer of 9216 bytes.
        EXPECT_EQ(rgba.size(), std::size_t{out.width} * out.height * 4);
        shown.push_back({current_.ts_ms, clock_.ms()});
        rgba[0] = static_cast<std::uint8_t>(shown.size()); // tells the published frames apart
        // Runs after the frame has been added to shown but before it is published, so a hook still
        // finds the previous frame in the slot.
        if (on_convert) on_convert();
        return true;
    }
    // Only the time is noted and the script goes on with its next step, so the steps after END are
    // the second round.
    void rewind() override { rewinds_at_ms.push_back(clock_.ms()); }

  private:
    FakeClock& clock_;
    std::vector<Step> script_;
    std::optional<VideoSize> size_;
    std::size_t next_ = 0;
    Step current_{Kind::Failed};
};

using Shown = ScriptedSource::Shown;

TEST(VideoPacing, FramesShowAtTheirTimestamps) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        // The first frame sets the base that later ones are timed from. A jump sets a new one:
        // after 0, the frame at 2000 is more than 500 ms ahead, so it shows at once at 0 ms, and
        // 2033 follows 33 ms later. A frame at exactly 500 is still waited for.
        std::vector<Shown> shown;
        // Empty for the rows without END. In the row with one, the rewind comes at 33 ms and
        // becomes the new zero. The next frame is ready at 113, 80 ms late, and is dropped; the
        // frame at 33 is due at 66, 47 ms late, and still shows; the one at 100 waits until 133.
        std::vector<double> rewinds_at_ms = {};
    };
    // In the row on lateness, the frame due at 100 is ready at 180 and is dropped for its 80 ms.
    // The next is due at 200 and ready at 180 + 90 = 270, and with 70 ms it is shown at once.
    const Case cases[] = {
        {"on time: each frame waits for its moment",
         {frame(0), frame(33), frame(66)},
         {{0, 0}, {33, 33}, {66, 66}}},
        {"decoding takes part of the wait", {frame(0), frame(40, 25)}, {{0, 0}, {40, 40}}},
        {"late by 80 ms is dropped, late by 70 ms shows at once",
         {frame(0), frame(100, 180), frame(200, 90)},
         {{0, 0}, {200, 270}}},
        {"a jump of more than half a second re-anchors instead of waiting",
         {frame(0), frame(2000), frame(2033)},
         {{0, 0}, {2000, 0}, {2033, 33}}},
        {"half a second ahead is still waited for", {frame(0), frame(500)}, {{0, 0}, {500, 500}}},
        {"end of stream rewinds and restarts the clock; a first frame 80 ms after it is late",
         {frame(0), frame(33), END, frame(0, 80), frame(33), frame(100)},
         {{0, 0}, {33, 33}, {33, 113}, {100, 133}},
         {33}},
        {"timestamps before the base count as due at once",
         {frame(100), frame(50), frame(133)},
         {{100, 0}, {50, 0}, {133, 33}}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ScriptedSource source(clock, c.script);
        VideoFrameSlot slot;
        VideoFlags flags;
        // Runs on this thread and returns once the script is used up and the source reports a
        // failure.
        run_video_decoder(source, "scripted", slot, flags, clock);
        EXPECT_EQ(source.shown, c.shown) << c.name;
        EXPECT_EQ(source.rewinds_at_ms, c.rewinds_at_ms) << c.name;
        // Every wait is cut into steps of at most 10 ms until at most 12 ms remain.
        for (auto s : clock.sleeps)
            EXPECT_LE(s, VIDEO_FINAL_SLEEP) << c.name;
        // The slot holds the last shown frame with its sequence number.
        const auto last = slot.snapshot();
        ASSERT_TRUE(last) << c.name;
        // Dropped frames take no number: where three are read and one is dropped, the last has
        // number 2.
        EXPECT_EQ(last->seq, c.shown.size()) << c.name;
        // convert() wrote the count into the first byte, so this shows that the pixels and the
        // number belong to the same frame.
        EXPECT_EQ(last->pixels.at(0), c.shown.size()) << c.name;
        EXPECT_EQ(last->width, 64u);
        EXPECT_EQ(last->height, 36u);
    }
}

TEST(VideoPacing, SlowDecodingKeepsTheVideoMoving) {
    // 150 frames 33 ms apart, on machines needing 30, 36 and 40 ms to decode each.
    struct Case {
        double cost_ms;
        // At 30 ms decoding is quicker than the 33 ms between frames, so all 150 must show. At 36
        // and 40 ms the decoder loses 3 and 7 ms on each frame it reads, so some are dropped and
        // only a lower bound can be asked for.
        std::size_t min_shown;
    };
    for (const Case c : {Case{30, 150}, {36, 120}, {40, 110}}) {
        std::vector<Step> script;
        for (int i = 0; i < 150; ++i)
            script.push_back(frame(33.0 * i, c.cost_ms));
        FakeClock clock;
        ScriptedSource source(clock, script);
        VideoFrameSlot slot;
        VideoFlags flags;
        run_video_decoder(source, "scripted", slot, flags, clock);
        SCOPED_TRACE(c.cost_ms);
        EXPECT_GE(source.shown.size(), c.min_shown);
        // front() and back() below need at least one shown frame.
        ASSERT_FALSE(source.shown.empty());
        // Late frames are still dropped, but never more than a short run of them in a row: the
        // picture never stands still for long, up to the end of the file.
        double longest_gap = source.shown.front().at_ms;
        for (std::size_t i = 1; i < source.shown.size(); ++i) {
            longest_gap = std::max(longest_gap, source.shown[i].at_ms - source.shown[i - 1].at_ms);
            // Frames may be left out, but none may be repeated or shown out of order.
            EXPECT_GT(source.shown[i].ts_ms, source.shown[i - 1].ts_ms);
        }
        // The time from the last shown frame to the end of the script counts too, or a run of
        // dropped frames at the end would go unnoticed.
        longest_gap = std::max(longest_gap, clock.ms() - source.shown.back().at_ms);
        // At worst VIDEO_DROP_RUN frames are dropped and the next one is shown, so a gap spans
        // that many reads and one more. The last millisecond is slack.
        EXPECT_LE(longest_gap, (VIDEO_DROP_RUN + 1) * c.cost_ms + 1);
    }
}

TEST(VideoPacing, StopIsSeenWithinOneWaitStep) {
    FakeClock clock;
    ScriptedSource source(clock, {frame(0), frame(400), frame(433)});
    VideoFrameSlot slot;
    VideoFlags flags;
    // Armed while the first frame is converted, so the first sleep on the way to the frame at 400
    // sets the stop. A decoder that looked at the flag only after the whole wait would sleep on to
    // 400 ms.
    source.on_convert = [&] { clock.on_sleep = [&] { flags.video_stop = true; }; };
    run_video_decoder(source, "scripted", slot, flags, clock);
    EXPECT_EQ(clock.sleeps.size(), 1u) << "no second wait step after the stop";
    EXPECT_LE(clock.ms(), 10.0);
    // These are the reads of the frames at 0 and 400; the one at 433 must stay unread.
    EXPECT_EQ(source.reads_at_ms.size(), 2u) << "nothing read after the stop";
}

TEST(VideoPacing, PauseReadsNothingAndPlaysOnWithoutDropping) {
    FakeClock clock;
    ScriptedSource source(clock, {frame(0), frame(33), frame(66)});
    VideoFrameSlot slot;
    VideoFlags flags;
    int steps = 0;
    source.on_convert = [&] {
        // Only the first frame starts a pause. Without this line the next frame would pause again,
        // and as the step count is already past 30, nothing would end that pause.
        if (source.shown.size() != 1) return;
        flags.paused = true;
        clock.on_sleep = [&] {
            // A paused decoder sleeps 10 ms at a time, so the 30th step ends at 300 ms.
            if (++steps == 30) flags.paused = false; // 300 ms later
        };
    };
    run_video_decoder(source, "scripted", slot, flags, clock);
    // Index 1 is the read after the first frame; it must wait until the pause is over.
    EXPECT_EQ(source.reads_at_ms.at(1), 300.0) << "nothing decoded while paused";
    // The clock starts again where the pause ended, so the next frame is not 267 ms late.
    EXPECT_EQ(source.shown, (std::vector<Shown>{{0, 0}, {33, 300}, {66, 333}}));
}

TEST(VideoPacing, DecoderEndsWithoutAFrame) {
    struct Case {
        const char* name;
        std::optional<VideoSize> size;
        // A frame is scripted even where opening has to fail, so a decoder that carried on would
        // publish it and be noticed.
        std::vector<Step> script;
    };
    const Case cases[] = {
        {"not a video", std::nullopt, {frame(0)}},
        {"no picture size", VideoSize{0, 720}, {frame(0)}},
        {"read fails", VideoSize{64, 36}, {}},
        {"a stream without pictures does not rewind for ever", VideoSize{64, 36}, {END, frame(0)}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ScriptedSource source(clock, c.script, c.size);
        VideoFrameSlot slot;
        VideoFlags flags;
        run_video_decoder(source, "scripted", slot, flags, clock);
        EXPECT_FALSE(slot.snapshot()) << c.name;
        // In the last row the stream ends before any picture was shown. A rewind there could
        // repeat without end, so the decoder has to stop instead.
        EXPECT_TRUE(source.rewinds_at_ms.empty()) << c.name;
    }
}

TEST(VideoOutputSize, AtMost1280Wide) {
    // The height follows the scale of the width: 800 × 1280 / 1920 is 533.3 and gives 533. It
    // never falls to zero: 3 × 1280 / 4000 is 0.96 and gives 1. Pictures up to 1280 wide keep
    // their size.
    const std::pair<VideoSize, VideoSize> cases[] = {
        {{3840, 2160}, {1280, 720}}, {{1920, 800}, {1280, 533}}, {{1280, 720}, {1280, 720}},
        {{640, 360}, {640, 360}},    {{1281, 1}, {1280, 1}},     {{4000, 3}, {1280, 1}},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(video_output_size(in), out) << in.width << "x" << in.height;
}

// A new drawn size (the window moved to a display of another scale) reaches the next frame.
TEST(VideoPacing, FramesComeAtTheSizeTheyAreDrawnAt) {
    FakeClock clock;
    ScriptedSource source(clock, {frame(0), frame(33), frame(66)}, VideoSize{640, 360});
    VideoFrameSlot slot;
    VideoFlags flags;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    source.on_convert = [&] {
        // The frame converted before this one is in the slot by now.
        if (const auto f = slot.snapshot()) sizes.emplace_back(f->width, f->height);
        // The width is in the upper 32 bits and the height in the lower, so both change in a
        // single store. The first frame's output size is already fixed when this runs, so it stays
        // 640 × 360 and the second is the first at 320 × 180.
        flags.drawn_size = std::uint64_t{320} << 32 | 180;
    };
    run_video_decoder(source, "scripted", slot, flags, clock);
    // No later conversion records the last frame, so it is taken from the slot after the run.
    if (const auto f = slot.snapshot()) sizes.emplace_back(f->width, f->height);
    EXPECT_EQ(sizes,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{640, 360}, {320, 180}, {320, 180}}));
}

// Scaled to cover the area it is drawn in, cropped there, so each texel is one pixel; never up,
// and never wider than 1280.
TEST(VideoOutputSize, CoversTheDrawnAreaUpTo1280Wide) {
    const struct {
        // The larger of the two scales counts. For 1440 × 1080 drawn at 1152 × 648 the width needs
        // 0.8 and the height 0.6, so 0.8 gives 1152 × 864, with the surplus height cropped when
        // drawn. A drawn size of 0 × 0 leaves only the limit of 1280.
        VideoSize picture, drawn, out;
    } cases[] = {
        {{1920, 1080}, {1152, 648}, {1152, 648}},
        {{1440, 1080}, {1152, 648}, {1152, 864}},
        {{640, 360}, {1152, 648}, {640, 360}},
        {{3840, 2160}, {0, 0}, {1280, 720}},
        {{3840, 2160}, {640, 360}, {640, 360}},
        // Covering the height would take these past 1280 wide.
        {{2560, 600}, {1152, 648}, {1280, 300}},
        {{1920, 800}, {1152, 648}, {1280, 533}},
        {{3840, 2160}, {1728, 972}, {1280, 720}},
        {{2560, 600}, {2304, 1296}, {1280, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(video_output_size(c.picture, c.drawn), c.out) << c.picture.width << "x" << c.picture.height;
}

TEST(VideoConversion, BlueGreenRedBecomesRgbaNearestNeighbour) {
    // 4 × 2 source pixels (b, g, r, x), each channel naming its column and row.
    std::vector<std::uint8_t> bgrx;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bgrx.insert(bgrx.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, 7});
    std::vector<std::uint8_t> rgba(2 * 1 * 4);
    // Halving the width picks source columns 0 and 2 of row 0. Blue holds the column, so the third
    // byte of the two pixels is 0 and 2, and red, stored third in the source, comes first. The
    // source's fourth byte, 7, is not copied; alpha becomes 255.
    ASSERT_TRUE(bgrx_to_rgba(bgrx, {4, 2}, rgba, {2, 1}));
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{200, 0, 0, 255, 200, 0, 2, 255}));

    std::vector<std::uint8_t> same(4 * 2 * 4);
    ASSERT_TRUE(bgrx_to_rgba(bgrx, {4, 2}, same, {4, 2}));
    // Pixel 7 is the last of eight. Its blue at offset 2 holds the column, and its green at offset
    // 1 holds row 1.
    EXPECT_EQ(same[4 * 7 + 2], 3) << "one to one: the last pixel is column 3";
    EXPECT_EQ(same[4 * 7 + 1], 1);

    // One missing byte is enough for the whole picture to be refused.
    bgrx.pop_back();
    EXPECT_FALSE(bgrx_to_rgba(bgrx, {4, 2}, same, {4, 2})) << "a short buffer is skipped";
}

TEST(VideoConversion, Nv12ColoursByMatrixAndRange) {
    struct Case {
        const char* name;
        YuvMatrix matrix;
        bool full_range;
        // In limited range luma runs from 16 to 235, and 128 is neutral chroma, so 235, 128, 128
        // is white. In full range luma is taken as it is, so 77 with neutral chroma is grey 77.
        std::uint8_t y, u, v;
        std::uint8_t r, g, b;
    };
    // Reference values of each standard's colour bars.
    const Case cases[] = {
        {"white, limited", YuvMatrix::Bt601, false, 235, 128, 128, 255, 255, 255},
        {"black, limited", YuvMatrix::Bt709, false, 16, 128, 128, 0, 0, 0},
        {"below black clamps", YuvMatrix::Bt601, false, 4, 128, 128, 0, 0, 0},
        {"all samples 255 clamp", YuvMatrix::Bt709, false, 255, 255, 255, 255, 184, 255},
        {"all samples 0 clamp", YuvMatrix::Bt709, false, 0, 0, 0, 0, 77, 0},
        {"red, BT.601 limited", YuvMatrix::Bt601, false, 81, 90, 240, 255, 0, 0},
        {"green, BT.601 limited", YuvMatrix::Bt601, false, 145, 54, 34, 0, 255, 0},
        {"blue, BT.601 limited", YuvMatrix::Bt601, false, 41, 240, 110, 0, 0, 255},
        {"red, BT.709 limited", YuvMatrix::Bt709, false, 63, 102, 240, 255, 0, 0},
        {"green, BT.709 limited", YuvMatrix::Bt709, false, 173, 42, 26, 0, 255, 0},
        {"red, BT.601 full", YuvMatrix::Bt601, true, 76, 85, 255, 255, 0, 0},
        {"blue, BT.709 full", YuvMatrix::Bt709, true, 18, 255, 116, 0, 0, 255},
        {"grey, full", YuvMatrix::Bt709, true, 77, 128, 128, 77, 77, 77},
    };
    for (const Case& c : cases) {
        // 2 × 2 pixels share one chroma pair.
        const std::vector<std::uint8_t> nv12{c.y, c.y, c.y, c.y, c.u, c.v};
        std::vector<std::uint8_t> rgba(2 * 2 * 4);
        // Two rows of two luma bytes are followed by one row with a single chroma pair, 6 bytes in
        // all.
        ASSERT_TRUE(nv12_to_rgba(nv12, {{2, 2}, 2, 2, c.matrix, c.full_range}, rgba, {2, 2})) << c.name;
        for (int i = 0; i < 4; ++i) {
            // The samples are rounded to 8 bits, so a pure colour does not come back exactly: red
            // in BT.601 gives about 254 instead of 255.
            EXPECT_NEAR(rgba[i * 4 + 0], c.r, 2) << c.name;
            EXPECT_NEAR(rgba[i * 4 + 1], c.g, 2) << c.name;
            EXPECT_NEAR(rgba[i * 4 + 2], c.b, 2) << c.name;
            EXPECT_EQ(rgba[i * 4 + 3], 255) << c.name;
        }
    }
}

TEST(VideoConversion, Nv12PaddedRowsAndPlanesNearestNeighbour) {
    // A 5 × 4 picture in rows of 8 bytes, its luma plane padded to 6 rows; padding is 0xEE. Full
    // range with neutral chroma gives grey = luma, so each output pixel names its source pixel.
    constexpr std::size_t stride = 8, luma_rows = 6;
    // The two extra rows are the chroma plane, one for each pair of picture rows. It starts after
    // the padded luma plane at byte 48, and the whole buffer has 64 bytes.
    std::vector<std::uint8_t> nv12(stride * (luma_rows + 2), 0xEE);
    // The tens digit is the row and the units digit the column, so 23 is row 2, column 3.
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 5; ++x)
            nv12[y * stride + x] = static_cast<std::uint8_t>(10 * y + x);
    // Six bytes and not five: an odd width is rounded up to whole pairs, and the third pair serves
    // column 4 alone.
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 6; ++x)
            nv12[(luma_rows + y) * stride + x] = 128;
    const Nv12Layout layout{{5, 4}, stride, luma_rows, YuvMatrix::Bt601, true};
    // Checks that a pixel is grey and keeps one value for it. Padding read by mistake would show
    // up as 238 when taken for luma, or as a tint when taken for chroma.
    const auto greys = [](const std::vector<std::uint8_t>& rgba) {
        std::vector<int> out;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            EXPECT_TRUE(rgba[i] == rgba[i + 1] && rgba[i] == rgba[i + 2]) << "pixel " << i / 4;
            out.push_back(rgba[i]);
        }
        return out;
    };

    std::vector<std::uint8_t> same(5 * 4 * 4);
    ASSERT_TRUE(nv12_to_rgba(nv12, layout, same, {5, 4}));
    EXPECT_EQ(greys(same),
              (std::vector<int>{0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34}));
    std::vector<std::uint8_t> small(2 * 2 * 4);
    // Each output position is scaled back and rounded down. Column 1 of 2 comes from 1 × 5 / 2 = 2
    // and row 1 from 1 × 4 / 2 = 2, which gives the values 0, 2, 20 and 22.
    ASSERT_TRUE(nv12_to_rgba(nv12, layout, small, {2, 2}));
    EXPECT_EQ(greys(small), (std::vector<int>{0, 2, 20, 22}));

    // The chroma pair of columns 4 and 5 in the lower row pair colours only the last column there.
    nv12[(luma_rows + 1) * stride + 4] = 90;
    // The second byte of the pair is V. At 240 against the neutral 128 it lifts red and lowers
    // green, which the gap of 100 below detects.
    nv12[(luma_rows + 1) * stride + 5] = 240;
    ASSERT_TRUE(nv12_to_rgba(nv12, layout, same, {5, 4}));
    for (std::size_t i = 0; i < 20; ++i) {
        // True for column 4 in rows 2 and 3 only, which are pixels 14 and 19. A chroma row or
        // column that is off by one would tint others.
        const bool coloured = i % 5 == 4 && i / 5 >= 2;
        EXPECT_EQ(same[i * 4] > same[i * 4 + 1] + 100, coloured) << "pixel " << i;
    }

    // The byte cut off is only padding at the end of the last chroma row, yet the buffer is
    // refused: the full row length is required for every row, the last included.
    std::vector<std::uint8_t> cut(nv12.begin(), nv12.end() - 1);
    EXPECT_FALSE(nv12_to_rgba(cut, layout, same, {5, 4})) << "a short buffer is skipped";
    // Five bytes hold a row of luma, but a row of chroma needs three pairs, which is six.
    EXPECT_FALSE(nv12_to_rgba(nv12, {{5, 4}, 5, luma_rows}, same, {5, 4})) << "rows narrower than the pairs";
    EXPECT_FALSE(nv12_to_rgba(nv12, {{5, 4}, stride, 3}, same, {5, 4}))
        << "luma plane shorter than the picture";
}

// --- real files on the decoder's own thread ---------------------------------------------------

std::filesystem::path make_video(const testing::TempDir& dir, const char* name,
                                 const testing::VideoSpec& spec) {
    const auto path = dir / name;
    EXPECT_EQ(testing::write_test_video(path, spec), "");
    return path;
}

// Polls the slot until `done` holds for its frame or the deadline passes.
std::optional<VideoFrame> wait_for_frame(const VideoFrameSlot& slot,
                                         const std::function<bool(const VideoFrame&)>& done,
                                         std::chrono::seconds limit = 20s) {
    // When the time is up, the slot's frame is returned even if it does not meet the condition, so
    // a caller that depends on the condition must check it again.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The same snapshot is tested and returned. Taking a second one could give a newer frame
        // that was never tested.
        if (auto f = slot.snapshot(); f && done(*f)) return f;
        std::this_thread::sleep_for(5ms);
    }
    return slot.snapshot();
}

// The decoder thread holds its own share of the slot until it has ended; `others` are the shares
// held by the test (and a live handle).
bool wait_for_decoder_end(const VideoFrameSlot& slot, long others = 1) {
    // With a live handle the caller has to pass 2. Left at 1, the handle's own share would keep
    // the loop going until the deadline and the result would be false.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (slot.holders() > others) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(VideoDecoder, AnH264FileLoopsAsRgbaFramesWithRisingSequenceNumbers) {
    testing::TempDir dir;
    testing::VideoSpec spec;
    // Wider than 1280, so the frames must arrive scaled down to 1280 × 533.
    spec.width = 1920;
    spec.height = 800;
    spec.frames = 6;
    const auto path = make_video(dir, "wide.mp4", spec);

    // The handle has to live as long as frames are wanted, since releasing it stops the decoder.
    VideoHandle video = start_video_decoder(path.string());
    std::uint64_t last_seq = 0;
    // Twice through the six frames: the end of the file starts it over.
    auto f = wait_for_frame(video.slot(), [&](const VideoFrame& frame) {
        // Not strictly greater, because the same frame can be polled more than once before the
        // next one arrives.
        EXPECT_GE(frame.seq, last_seq);
        last_seq = frame.seq;
        // Numbers go on rising over the rewind, so reaching 12 in a file of 6 frames takes at
        // least two rounds.
        return frame.seq >= 2 * 6;
    });
    ASSERT_TRUE(f);
    ASSERT_GE(f->seq, 12u);
    EXPECT_EQ(f->width, 1280u);
    EXPECT_EQ(f->height, 533u);
    ASSERT_EQ(f->pixels.size(), 1280u * 533u * 4u);
    for (std::size_t i = 3; i < f->pixels.size(); i += 4)
        ASSERT_EQ(f->pixels[i], 255) << "alpha at byte " << i;
    // The lower half is the picture's plain red, in red-green-blue order.
    const std::uint8_t* p = &f->pixels[(532u * 1280u + 2u) * 4u];
    // H.264 is lossy and the picture passes through YUV on the way, so the colour is compared with
    // a margin of 12.
    EXPECT_NEAR(p[0], spec.r, 12);
    EXPECT_NEAR(p[1], spec.g, 12);
    EXPECT_NEAR(p[2], spec.b, 12);
}

TEST(VideoDecoder, FilesThatAreNotVideosGiveNoFrame) {
    testing::TempDir dir;
    testing::write_file(dir / "notes.mp4", "just some text, not a video\n");
    testing::write_sized_file(dir / "zeros.mov", 4096);
    for (const char* name : {"notes.mp4", "zeros.mov", "missing.mkv"}) {
        VideoHandle video = start_video_decoder((dir / name).string());
        // This copy refers to the same slot and counts as a holder. Together with the handle that
        // makes 2, so a third share means that the decoder is still running.
        VideoFrameSlot slot = video.slot();
        ASSERT_TRUE(wait_for_decoder_end(slot, 2)) << name << ": ends on its own, the handle still held";
        EXPECT_FALSE(slot.snapshot()) << name;
    }
}

TEST(VideoDecoder, APathSettingNeverFetchesAUrl) {
    testing::TempDir dir;
    const auto path = make_video(dir, "served.mp4", {});
    const std::string bytes = testing::read_file(path);
    // The handler runs on the server's thread, so the counter has to be atomic.
    std::atomic<int> requests{0};
    testing::LocalHttpServer host;
    // The address serves a real video, so a decoder that did fetch it would raise the counter and
    // could publish a frame.
    host.server().Get("/served.mp4", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(bytes, "video/mp4");
    });
    host.start();
    VideoHandle video = start_video_decoder(host.base_url() + "/served.mp4");
    VideoFrameSlot slot = video.slot();
    ASSERT_TRUE(wait_for_decoder_end(slot, 2));
    EXPECT_FALSE(slot.snapshot());
    // The server is stopped before the count is read, so a late request cannot slip past the
    // check.
    host.stop();
    EXPECT_EQ(requests.load(), 0);
}

TEST(VideoDecoder, SwitchingVideosTwoDecodersEachWriteTheirOwnSlot) {
    testing::TempDir dir;
    testing::VideoSpec red;
    const auto first_path = make_video(dir, "first.mp4", red);
    testing::VideoSpec blue;
    blue.width = 256;
    blue.height = 144;
    blue.r = 20, blue.g = 40, blue.b = 230;
    const auto second_path = make_video(dir, "second.mkv", blue);

    std::optional<VideoHandle> video = start_video_decoder(first_path.string());
    // The slot is kept apart from the handle, so it can still be read after that handle has been
    // released.
    const VideoFrameSlot first = video->slot();
    ASSERT_TRUE(wait_for_frame(first, [](const VideoFrame&) { return true; }));

    // The right side is built first, so the second decoder is already started when the first
    // handle goes. For a short time both may run, which is why each needs a slot of its own.
    video = start_video_decoder(second_path.string()); // the first handle is released here
    const VideoFrameSlot second = video->slot();
    // Only the test's own copy of the slot is left now, so the default of one share is right.
    ASSERT_TRUE(wait_for_decoder_end(first)) << "the first decoder stops";
    const auto last_of_first = first.snapshot();
    ASSERT_TRUE(last_of_first) << "its slot keeps the last frame";
    EXPECT_EQ(last_of_first->width, 320u);

    const auto f = wait_for_frame(second, [](const VideoFrame& fr) { return fr.seq >= 3; });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 256u);
    EXPECT_EQ(f->height, 144u);
    // By now the second decoder has published at least three frames, so a write that went to the
    // wrong slot would have had time to show.
    EXPECT_EQ(first.snapshot()->seq, last_of_first->seq) << "nothing more arrives in the old slot";

    // Releasing the handle must be enough to end the decoder, even though its file loops without
    // end.
    video.reset();
    EXPECT_TRUE(wait_for_decoder_end(second));
}

} // namespace
} // namespace launcher
