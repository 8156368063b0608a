#pragma once
// FFmpeg's libraries, loaded when the first video is opened rather than when the launcher starts:
// linked in, they and what they pull in (about 130 libraries) take longer to load and relocate
// than the window takes to open. Linux only (Windows uses Media Foundation).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace launcher {

// Every FFmpeg function the frame source calls.
#define ORVEL_FFMPEG_FUNCTIONS(X)                                                                            \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_find_best_stream)                                                                                   \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_log_set_level)                                                                                      \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_rescale_q)                                                                                          \
    X(av_seek_frame)                                                                                         \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_open_input)                                                                                   \
    X(avio_feof)                                                                                             \
    X(sws_freeContext)                                                                                       \
    X(sws_getCachedContext)                                                                                  \
    X(sws_getCoefficients)                                                                                   \
    X(sws_getColorspaceDetails)                                                                              \
    X(sws_isSupportedOutput)                                                                                 \
    X(sws_scale)                                                                                             \
    X(sws_setColorspaceDetails)

struct FfmpegLibrary {
#define ORVEL_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    ORVEL_FFMPEG_FUNCTIONS(ORVEL_FFMPEG_POINTER)
#undef ORVEL_FFMPEG_POINTER
};

// The loaded libraries (loaded on the first call, from any thread); null when they or one of the
// functions cannot be found, then no video plays.
const FfmpegLibrary* ffmpeg_library();

} // namespace launcher
