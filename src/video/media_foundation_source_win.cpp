// The frame source on Media Foundation's source reader. The reader's video processor turns the
// decoder's pictures into 32-bit blue, green, red, ignored pixels. Where no such conversion exists
// (Wine's reader refuses RGB32 and hands out the decoder's NV12), the reader is asked for NV12 and
// the picture is converted here.
//
// Media Foundation is loaded at run time: Windows editions without it (N and KN without the Media
// Feature Pack, Server Core) would otherwise refuse to start the program at all. Without it the
// source does not open, and the window keeps its static art.
#include "platform/com_ptr_win.h"
#include "video/frame_source.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <objbase.h>
#include <propidl.h>

#include <system_error>

namespace launcher {

namespace {

using platform::ComPtr;

// Used when the stream does not give its picture size.
constexpr VideoSize FALLBACK_SIZE{1280, 720};
constexpr DWORD VIDEO_STREAM = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

enum class PixelFormat { Bgrx, Nv12 };

// The five entry points taken from the two libraries; the libraries stay loaded for the process's
// life (the objects they make may outlive any one source).
struct MediaFoundationApi {
    HRESULT(WINAPI* startup)(ULONG, DWORD) = nullptr;
    HRESULT(WINAPI* shutdown)() = nullptr;
    HRESULT(WINAPI* create_attributes)(IMFAttributes**, UINT32) = nullptr;
    HRESULT(WINAPI* create_media_type)(IMFMediaType**) = nullptr;
    HRESULT(WINAPI* create_source_reader_from_url)(LPCWSTR, IMFAttributes*, IMFSourceReader**) = nullptr;
};

template <typename F> void take_proc(HMODULE library, const char* name, F& out) {
    // Through the one function type the compiler lets every other be cast from.
    out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

std::optional<MediaFoundationApi> load_media_foundation() {
    // Only from the system folder: a DLL of that name beside the program or in the working folder
    // must not be taken instead.
    HMODULE platform = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE readwrite =
        platform ? LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) : nullptr;
    if (!platform || !readwrite) return std::nullopt;
    MediaFoundationApi api;
    take_proc(platform, "MFStartup", api.startup);
    take_proc(platform, "MFShutdown", api.shutdown);
    take_proc(platform, "MFCreateAttributes", api.create_attributes);
    take_proc(platform, "MFCreateMediaType", api.create_media_type);
    take_proc(readwrite, "MFCreateSourceReaderFromURL", api.create_source_reader_from_url);
    if (!api.startup || !api.shutdown || !api.create_attributes || !api.create_media_type ||
        !api.create_source_reader_from_url) {
        return std::nullopt;
    }
    return api;
}

// Loaded once, on the first source's open; nothing when the system has no Media Foundation.
const MediaFoundationApi* media_foundation() {
    static const std::optional<MediaFoundationApi> api = load_media_foundation();
    return api ? &*api : nullptr;
}

class MediaFoundationSource final : public FrameSource {
  public:
    // On the decoder thread, which keeps COM (multithreaded) for the source's whole life.
    MediaFoundationSource() : com_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}

    ~MediaFoundationSource() override {
        sample_.reset();
        reader_.reset();
        if (started_) mf_->shutdown();
        if (com_) CoUninitialize();
    }

    MediaFoundationSource(const MediaFoundationSource&) = delete;
    MediaFoundationSource& operator=(const MediaFoundationSource&) = delete;

    std::optional<VideoSize> open(const std::filesystem::path& path) override {
        // Only ever a local file: the reader would also fetch an http or similar URL, and a path
        // setting must not make the launcher do that. A full path with its drive (or a UNC share)
        // is always taken as a file.
        std::error_code error;
        const std::filesystem::path file = std::filesystem::absolute(path, error);
        if (error || !std::filesystem::is_regular_file(file, error)) return std::nullopt;

        mf_ = media_foundation();
        if (!mf_ || FAILED(mf_->startup(MF_VERSION, MFSTARTUP_LITE))) return std::nullopt;
        started_ = true;
        ComPtr<IMFAttributes> attributes;
        if (FAILED(mf_->create_attributes(attributes.put(), 2))) return std::nullopt;
        (void)attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
        if (FAILED(mf_->create_source_reader_from_url(file.c_str(), attributes.get(), reader_.put()))) {
            return std::nullopt;
        }
        // Only the picture: an audio stream nobody reads would pile up its samples in the reader.
        (void)reader_->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
        (void)reader_->SetStreamSelection(VIDEO_STREAM, TRUE);
        if (!ask_for(MFVideoFormat_RGB32) && !ask_for(MFVideoFormat_NV12)) return std::nullopt;
        if (!read_format()) return std::nullopt;
        return picture_;
    }

    SourceSample read() override {
        sample_.reset();
        DWORD flags = 0;
        LONGLONG timestamp = 0; // 100 ns units
        ComPtr<IMFSample> sample;
        if (FAILED(reader_->ReadSample(VIDEO_STREAM, 0, nullptr, &flags, &timestamp, sample.put())) ||
            (flags & MF_SOURCE_READERF_ERROR)) {
            return {SourceSample::Kind::Failed, 0};
        }
        // A sample that comes with the end is not shown.
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return {SourceSample::Kind::EndOfStream, 0};
        if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) && !read_format()) {
            return {SourceSample::Kind::Failed, 0};
        }
        if (!sample) return {SourceSample::Kind::NoSample, 0};
        sample_ = std::move(sample);
        return {SourceSample::Kind::Frame, timestamp / 10};
    }

    bool convert(std::span<std::uint8_t> rgba, VideoSize output) override {
        if (!sample_) return false;
        ComPtr<IMFMediaBuffer> buffer;
        if (FAILED(sample_->ConvertToContiguousBuffer(buffer.put()))) return false;
        BYTE* data = nullptr;
        DWORD length = 0;
        if (FAILED(buffer->Lock(&data, nullptr, &length))) return false;
        bool done = false;
        if (data) {
            const std::span<const std::uint8_t> bytes(data, length);
            done = format_ == PixelFormat::Bgrx ? bgrx_to_rgba(bytes, picture_, rgba, output)
                                                : nv12_to_rgba(bytes, nv12_, rgba, output);
        }
        buffer->Unlock();
        return done;
    }

    void rewind() override {
        PROPVARIANT position;
        PropVariantInit(&position);
        position.vt = VT_I8;
        position.hVal.QuadPart = 0;
        (void)reader_->SetCurrentPosition(GUID_NULL, position);
    }

  private:
    bool ask_for(const GUID& subtype) {
        ComPtr<IMFMediaType> type;
        return SUCCEEDED(mf_->create_media_type(type.put())) &&
               SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) &&
               SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, subtype)) &&
               SUCCEEDED(reader_->SetCurrentMediaType(VIDEO_STREAM, nullptr, type.get()));
    }

    // The picture size and layout the reader now delivers.
    bool read_format() {
        ComPtr<IMFMediaType> type;
        if (FAILED(reader_->GetCurrentMediaType(VIDEO_STREAM, type.put()))) return false;
        GUID subtype{};
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) return false;
        if (subtype == MFVideoFormat_RGB32) {
            format_ = PixelFormat::Bgrx;
        } else if (subtype == MFVideoFormat_NV12) {
            format_ = PixelFormat::Nv12;
        } else {
            return false;
        }
        // The buffer's layout: the frame size, which a decoder may pad beyond the picture.
        UINT32 width = 0, height = 0;
        if (FAILED(MFGetAttributeSize(type.get(), MF_MT_FRAME_SIZE, &width, &height))) {
            width = FALLBACK_SIZE.width;
            height = FALLBACK_SIZE.height;
        }
        picture_ = {width, height};
        if (format_ == PixelFormat::Bgrx) return true;

        // The shown part of a padded NV12 frame starts at its top left.
        MFVideoArea aperture{};
        if (SUCCEEDED(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&aperture),
                                    sizeof aperture, nullptr)) &&
            aperture.OffsetX.value == 0 && aperture.OffsetY.value == 0 && aperture.Area.cx > 0 &&
            aperture.Area.cy > 0 && static_cast<UINT32>(aperture.Area.cx) <= width &&
            static_cast<UINT32>(aperture.Area.cy) <= height) {
            picture_ = {static_cast<std::uint32_t>(aperture.Area.cx),
                        static_cast<std::uint32_t>(aperture.Area.cy)};
        }
        const auto stride = static_cast<INT32>(MFGetAttributeUINT32(type.get(), MF_MT_DEFAULT_STRIDE, width));
        nv12_.picture = picture_;
        nv12_.stride = stride > 0 ? static_cast<std::size_t>(stride) : width;
        nv12_.luma_rows = height;
        nv12_.matrix = MFGetAttributeUINT32(type.get(), MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT601) ==
                               MFVideoTransferMatrix_BT709
                           ? YuvMatrix::Bt709
                           : YuvMatrix::Bt601;
        nv12_.full_range = MFGetAttributeUINT32(type.get(), MF_MT_VIDEO_NOMINAL_RANGE,
                                                MFNominalRange_16_235) == MFNominalRange_0_255;
        return true;
    }

    bool com_ = false;
    const MediaFoundationApi* mf_ = nullptr;
    bool started_ = false;
    ComPtr<IMFSourceReader> reader_;
    ComPtr<IMFSample> sample_; // of the last Frame read
    PixelFormat format_ = PixelFormat::Bgrx;
    VideoSize picture_;
    Nv12Layout nv12_;
};

} // namespace

std::unique_ptr<FrameSource> make_frame_source() {
    return std::make_unique<MediaFoundationSource>();
}

} // namespace launcher
