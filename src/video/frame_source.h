#pragma once
// Where decoded pictures come from: one implementation per platform's media library (FFmpeg on
// POSIX, Media Foundation on Windows). The decoder loop paces what a source delivers; a source only
// decodes, converts and seeks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace launcher {

struct VideoSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const VideoSize&) const = default;
};

struct SourceSample {
    enum class Kind {
        Frame,       // a picture with its timestamp; convert() turns it into RGBA
        NoSample,    // nothing this time (a gap in the stream); read again
        EndOfStream, // past the last picture; rewind() starts over
        Failed,      // the source cannot go on
    };
    Kind kind = Kind::Failed;
    std::int64_t timestamp_us = 0; // presentation time of a Frame, in microseconds
};

// Created, used and destroyed on the decoder's own thread (a source may keep per-thread state,
// such as COM on Windows).
class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Opens the file's first video stream; its picture size, or nothing when the file cannot be
    // opened or holds no video.
    virtual std::optional<VideoSize> open(const std::filesystem::path& path) = 0;

    // The next picture in presentation order.
    virtual SourceSample read() = 0;

    // The picture of the last Frame read, as RGBA at `output` size into `rgba` (width × height × 4
    // bytes, alpha 255). False when that picture is unusable: it is skipped.
    virtual bool convert(std::span<std::uint8_t> rgba, VideoSize output) = 0;

    // Back to the first picture; a failure shows as the next read's outcome.
    virtual void rewind() = 0;
};

// The platform's source.
std::unique_ptr<FrameSource> make_frame_source();

// For sources that hand over 4-byte blue, green, red, ignored pixels at the picture size: converts
// them to RGBA at the output size, picking the nearest source pixel when the output is narrower.
// False when `bgrx` is shorter than the picture (width × height × 4).
bool bgrx_to_rgba(std::span<const std::uint8_t> bgrx, VideoSize picture, std::span<std::uint8_t> rgba,
                  VideoSize output);

// Which YUV to RGB matrix a stream uses; a stream that does not say is BT.601.
enum class YuvMatrix { Bt601, Bt709 };

// Where an NV12 picture lies in its buffer: the luma plane, then the chroma plane of interleaved
// U, V pairs at half the height, both `stride` bytes a row. Decoders often pad the luma plane to a
// multiple of 16 rows, so the chroma plane starts after `luma_rows` rows, not after the picture.
struct Nv12Layout {
    VideoSize picture;
    std::size_t stride = 0;
    std::size_t luma_rows = 0;
    YuvMatrix matrix = YuvMatrix::Bt601;
    bool full_range = false; // 0..255 rather than 16..235 (chroma 16..240)
};

// For sources that hand over NV12: converts it to RGBA at the output size, picking the nearest
// source pixel as bgrx_to_rgba does. False when the layout does not fit in `nv12` (or its rows are
// narrower than the picture): the picture is skipped.
bool nv12_to_rgba(std::span<const std::uint8_t> nv12, const Nv12Layout& layout, std::span<std::uint8_t> rgba,
                  VideoSize output);

} // namespace launcher
