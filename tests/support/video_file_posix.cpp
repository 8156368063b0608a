/*
 * Encodes generated pictures to H.264 with libavcodec and stores them through libavformat. The
 * encoder is opened and the container header written first; then each picture is painted, sent and
 * its finished packets drained, and at the end the encoder is flushed before the trailer. Errors
 * travel back as text, and the unique_ptr deleters release whatever was allocated up to an early
 * return. A finished file is also copied to the export folder when the environment names one.
 */
#include "support/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace launcher::testing {

namespace {

struct Yuv {
    std::uint8_t y, u, v;
};

// BT.601, limited range: what the decoder's scaler assumes for a stream that says nothing.
Yuv to_yuv(int r, int g, int b) {
    // Adding 0.5 before the truncating cast rounds to the nearest value. White gives y = 16 +
    // 0.859 * 255 = 235.045, stored as 235, while its u and v weights cancel out and leave 128.
    const auto clamp = [](double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
    return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b), clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
            clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

void paint(AVFrame* f, const VideoSpec& spec, int index) {
    const Yuv base = to_yuv(spec.r, spec.g, spec.b);
    const Yuv bar = to_yuv(255, 255, 255);
    // Width and position are both forced even because one chroma sample covers two luma columns;
    // an odd edge would leave a column with mixed colours. At width 320 the bar is 20 wide, so
    // frame 3 has it at x = 60, and frame 15 would wrap to 300 % 300 = 0.
    const int bar_w = std::max(2, spec.width / 16) & ~1;
    const int bar_x = (index * bar_w) % std::max(1, spec.width - bar_w) & ~1;
    // The bar runs through the upper half only: the lower half is always the plain colour.
    for (int y = 0; y < spec.height; ++y) {
        // Rows are linesize bytes apart, which may be more than the width because of alignment
        // padding.
        std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < spec.width; ++x)
            row[x] = (y < spec.height / 2 && x >= bar_x && x < bar_x + bar_w) ? bar.y : base.y;
    }
    // In YUV420P the chroma planes have half the width and height, so coordinates are doubled to
    // compare them with the bar. At height 180 the bar fills luma rows 0 to 89 and chroma rows 0
    // to 44.
    for (int y = 0; y < spec.height / 2; ++y) {
        std::uint8_t* u = f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1];
        std::uint8_t* v = f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2];
        for (int x = 0; x < spec.width / 2; ++x) {
            const bool in_bar = y * 2 < spec.height / 2 && x * 2 >= bar_x && x * 2 < bar_x + bar_w;
            u[x] = in_bar ? bar.u : base.u;
            v[x] = in_bar ? bar.v : base.v;
        }
    }
}

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string encode(const std::filesystem::path& path, const VideoSpec& spec) {
    // The encoder's statistics are noise in test output.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return "no H.264 encoder in this libavcodec";
    AVFormatContext* raw_out = nullptr;
    if (avformat_alloc_output_context2(&raw_out, nullptr, nullptr, path.c_str()) < 0 || !raw_out)
        return "no container for " + path.string();
    // The output file has to be closed before the context that holds its handle is freed; pb is
    // still null if encoding stops before avio_open.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> out(raw_out, [](AVFormatContext* c) {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    });
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> enc(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    enc->width = spec.width;
    enc->height = spec.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, spec.fps};
    enc->framerate = AVRational{spec.fps, 1};
    enc->gop_size = spec.fps;
    if (spec.bit_rate > 0) enc->bit_rate = spec.bit_rate;
    // Containers with this flag keep the codec's parameter sets in their own header. The encoder
    // must know before avcodec_open2, because it prepares them while opening.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(enc->priv_data, "preset", spec.preset.c_str(), 0);
    int rc = avcodec_open2(enc.get(), codec, nullptr);
    if (rc < 0) return "cannot open the encoder: " + averror(rc);

    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream) return "cannot add a stream";
    stream->time_base = enc->time_base;
    avcodec_parameters_from_context(stream->codecpar, enc.get());
    if ((rc = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return "cannot write the file: " + averror(rc);
    if ((rc = avformat_write_header(out.get(), nullptr)) < 0)
        return "cannot write the header: " + averror(rc);

    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                       [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* p) { av_packet_free(&p); });
    frame->format = enc->pix_fmt;
    frame->width = spec.width;
    frame->height = spec.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return "cannot allocate a frame";

    const auto drain = [&]() -> std::string {
        for (;;) {
            const int r = avcodec_receive_packet(enc.get(), packet.get());
            // EAGAIN means the encoder wants another picture first, and EOF that it is fully
            // flushed; both are normal ends of a drain.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
            if (r < 0) return "encoding failed: " + averror(r);
            // The muxer may replace the stream's time base when the header is written, so
            // timestamps are converted from the encoder's. With a stream base of 1/15360, pts 1 at
            // 30 fps becomes 512.
            av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out.get(), packet.get()) < 0) return "cannot write a packet";
        }
    };
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer. This call gives
        // the frame a buffer of its own in that case, so painting does not alter a queued picture.
        if (av_frame_make_writable(frame.get()) < 0) return "frame not writable";
        paint(frame.get(), spec, i);
        // The time base is 1/fps, so the picture's index is its timestamp: picture 15 at 30 fps
        // shows at half a second.
        frame->pts = i;
        if ((rc = avcodec_send_frame(enc.get(), frame.get())) < 0) return "encoding failed: " + averror(rc);
        if (auto e = drain(); !e.empty()) return e;
    }
    // A null frame starts the flush. The encoder can hold pictures back for lookahead and
    // reordering, and without this the last ones would be absent from the file.
    avcodec_send_frame(enc.get(), nullptr);
    if (auto e = drain(); !e.empty()) return e;
    if (av_write_trailer(out.get()) < 0) return "cannot finish the file";
    return {};
}

} // namespace

std::string write_test_video(const std::filesystem::path& path, const VideoSpec& spec) {
    std::string error = encode(path, spec);
    const char* exported = std::getenv("ORVEL_TEST_VIDEO_EXPORT");
    // An encoding error is returned before any copy is tried, and an unset or empty variable means
    // no export.
    if (!error.empty() || !exported || !*exported) return error;
    std::error_code ec;
    std::filesystem::copy_file(path, std::filesystem::path(exported) / exported_video_name(path, spec),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? "cannot keep the file for the Windows tests: " + ec.message() : std::string();
}

} // namespace launcher::testing
