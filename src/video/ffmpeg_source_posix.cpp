// The frame source on FFmpeg: libavformat demuxes, libavcodec decodes with frame threads and
// libswscale scales and converts to RGBA at the output size.
#include "video/frame_source.h"

#include "video/ffmpeg_library.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

namespace launcher {

namespace {

// Enough to keep up with a 4K background; each thread holds frames of its own.
constexpr int MAX_DECODE_THREADS = 4;
constexpr double ONE_THREAD_PIXEL_RATE = 1920.0 * 1088 * 30.5;

class FfmpegSource final : public FrameSource {
  public:
    FfmpegSource() {
        // A file that is not a video is an expected case, not something to print about.
        static std::once_flag quiet;
        if (ff_) std::call_once(quiet, [this] { ff_->av_log_set_level(AV_LOG_QUIET); });
    }

    ~FfmpegSource() override {
        if (!ff_) return;
        ff_->sws_freeContext(shrink_);
        ff_->sws_freeContext(to_rgba_);
        ff_->av_frame_free(&scaled_);
        ff_->av_frame_free(&frame_);
        ff_->av_packet_free(&packet_);
        ff_->avcodec_free_context(&codec_);
        ff_->avformat_close_input(&format_);
    }

    FfmpegSource(const FfmpegSource&) = delete;
    FfmpegSource& operator=(const FfmpegSource&) = delete;

    std::optional<VideoSize> open(const std::filesystem::path& path) override {
        if (!ff_) return std::nullopt;
        // Only ever a local file: a path setting must not make the launcher fetch a URL.
        AVDictionary* options = nullptr;
        ff_->av_dict_set(&options, "protocol_whitelist", "file", 0);
        const std::string url = "file:" + path.string();
        const int opened = ff_->avformat_open_input(&format_, url.c_str(), nullptr, &options);
        ff_->av_dict_free(&options);
        if (opened < 0) return std::nullopt;
        if (ff_->avformat_find_stream_info(format_, nullptr) < 0) return std::nullopt;

        const AVCodec* decoder = nullptr;
        stream_ = ff_->av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) return std::nullopt;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
        }
        const AVStream* stream = format_->streams[stream_];
        time_base_ = stream->time_base;
        start_pts_ = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

        codec_ = ff_->avcodec_alloc_context3(decoder);
        if (!codec_ || ff_->avcodec_parameters_to_context(codec_, stream->codecpar) < 0) return std::nullopt;
        codec_->pkt_timebase = stream->time_base;
        codec_->thread_type = FF_THREAD_FRAME;
        // Up to 1080p at 30 frames a second one thread keeps up with room to spare, and frame
        // threads would cost about a tenth more for the hand-overs between them.
        const double rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0
                                ? static_cast<double>(stream->avg_frame_rate.num) / stream->avg_frame_rate.den
                                : 30.0;
        const double pixels_per_second = static_cast<double>(codec_->width) * codec_->height * rate;
        codec_->thread_count =
            pixels_per_second <= ONE_THREAD_PIXEL_RATE
                ? 1
                : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MAX_DECODE_THREADS);
        if (ff_->avcodec_open2(codec_, decoder, nullptr) < 0) return std::nullopt;

        packet_ = ff_->av_packet_alloc();
        frame_ = ff_->av_frame_alloc();
        if (!packet_ || !frame_) return std::nullopt;
        return VideoSize{static_cast<std::uint32_t>(std::max(codec_->width, 0)),
                         static_cast<std::uint32_t>(std::max(codec_->height, 0))};
    }

    SourceSample read() override {
        for (;;) {
            const int got = ff_->avcodec_receive_frame(codec_, frame_);
            if (got == 0) return {SourceSample::Kind::Frame, timestamp_us()};
            if (got == AVERROR_EOF) return {SourceSample::Kind::EndOfStream, 0};
            if (got != AVERROR(EAGAIN)) return {SourceSample::Kind::Failed, 0};

            const int r = ff_->av_read_frame(format_, packet_);
            if (r == AVERROR_EOF || (r < 0 && format_->pb && ff_->avio_feof(format_->pb))) {
                // Out of packets: let the decoder hand over what it still holds.
                if (ff_->avcodec_send_packet(codec_, nullptr) < 0)
                    return {SourceSample::Kind::EndOfStream, 0};
                continue;
            }
            if (r == AVERROR(EAGAIN)) continue;
            if (r < 0) return {SourceSample::Kind::Failed, 0};
            // A damaged packet is skipped; the decoder conceals what it can.
            if (packet_->stream_index == stream_) (void)ff_->avcodec_send_packet(codec_, packet_);
            ff_->av_packet_unref(packet_);
        }
    }

    // Two steps, both in libswscale: the YUV planes are scaled down to the output size, then turned
    // into RGBA by the scaler's vectorised same-size path. Scaling straight to RGBA runs the scaler's
    // plain-C output code instead and costs about three times as much per frame; the intermediate
    // is YUV at the output size, so no full-size RGB picture is ever made.
    bool convert(std::span<std::uint8_t> rgba, VideoSize output) override {
        const int out_w = static_cast<int>(output.width), out_h = static_cast<int>(output.height);
        if (rgba.size() < static_cast<std::size_t>(output.width) * output.height * 4) return false;
        if (frame_->width <= 0 || frame_->height <= 0) return false;
        const auto format = static_cast<AVPixelFormat>(frame_->format);
        const AVFrame* picture = frame_;
        const bool same_size = frame_->width == out_w && frame_->height == out_h;
        if (!same_size && ff_->sws_isSupportedOutput(format)) {
            if (!scaled_ || scaled_->width != out_w || scaled_->height != out_h ||
                scaled_->format != format) {
                ff_->av_frame_free(&scaled_);
                scaled_ = ff_->av_frame_alloc();
                if (!scaled_) return false;
                scaled_->format = format;
                scaled_->width = out_w;
                scaled_->height = out_h;
                if (ff_->av_frame_get_buffer(scaled_, 0) < 0) {
                    ff_->av_frame_free(&scaled_);
                    return false;
                }
            }
            // Bilinear on this path is the scaler's cheapest filter (its point filter is slower).
            shrink_ = ff_->sws_getCachedContext(shrink_, frame_->width, frame_->height, format, out_w, out_h,
                                                format, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
            if (!shrink_) return false;
            if (ff_->sws_scale(shrink_, frame_->data, frame_->linesize, 0, frame_->height, scaled_->data,
                               scaled_->linesize) <= 0) {
                return false;
            }
            picture = scaled_;
        }
        to_rgba_ = ff_->sws_getCachedContext(to_rgba_, picture->width, picture->height, format, out_w, out_h,
                                             AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!to_rgba_) {
            matrix_key_ = {};
            return false;
        }
        // A new context starts with the default matrix: the stream's own is set whenever the
        // context or the stream's colour description changes.
        const MatrixKey key{to_rgba_,           format, picture->width, picture->height, frame_->colorspace,
                            frame_->color_range};
        if (!(key == matrix_key_)) {
            set_colour_matrix();
            matrix_key_ = key;
        }
        std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {out_w * 4, 0, 0, 0};
        return ff_->sws_scale(to_rgba_, picture->data, picture->linesize, 0, picture->height, planes,
                              strides) > 0;
    }

    void rewind() override {
        (void)ff_->av_seek_frame(format_, stream_, start_pts_, AVSEEK_FLAG_BACKWARD);
        ff_->avcodec_flush_buffers(codec_);
    }

  private:
    std::int64_t timestamp_us() {
        std::int64_t pts = frame_->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame_->pts;
        if (pts == AV_NOPTS_VALUE) {
            // No time at all: one frame interval after the last one.
            const AVRational rate = codec_->framerate.num > 0 ? codec_->framerate : AVRational{30, 1};
            last_us_ += ff_->av_rescale_q(1, av_inv_q(rate), AVRational{1, 1000000});
            return last_us_;
        }
        last_us_ = ff_->av_rescale_q(pts, time_base_, AVRational{1, 1000000});
        return last_us_;
    }

    // The stream's own YUV matrix and range rather than the scaler's default (BT.601, limited).
    void set_colour_matrix() {
        int* inv_table = nullptr;
        int* table = nullptr;
        int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
        if (ff_->sws_getColorspaceDetails(to_rgba_, &inv_table, &src_range, &table, &dst_range, &brightness,
                                          &contrast, &saturation) < 0) {
            return; // an RGB source: nothing to set
        }
        int space = SWS_CS_DEFAULT;
        switch (frame_->colorspace) {
        case AVCOL_SPC_BT709:
            space = SWS_CS_ITU709;
            break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            space = SWS_CS_BT2020;
            break;
        default:
            break;
        }
        const int full_range = frame_->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        ff_->sws_setColorspaceDetails(to_rgba_, ff_->sws_getCoefficients(space), full_range, table, 1,
                                      brightness, contrast, saturation);
    }

    const FfmpegLibrary* ff_ = ffmpeg_library();
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    struct MatrixKey {
        SwsContext* context = nullptr;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int width = 0, height = 0;
        AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
        AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
        bool operator==(const MatrixKey&) const = default;
    };
    MatrixKey matrix_key_;
    SwsContext* shrink_ = nullptr;  // YUV at the picture size -> YUV at the output size
    SwsContext* to_rgba_ = nullptr; // YUV at the output size -> RGBA
    AVFrame* scaled_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    AVRational time_base_{1, 1};
    std::int64_t start_pts_ = 0;
    std::int64_t last_us_ = 0;
};

} // namespace

std::unique_ptr<FrameSource> make_frame_source() {
    return std::make_unique<FfmpegSource>();
}

} // namespace launcher
