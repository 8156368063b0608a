/*
 * Opens the four FFmpeg libraries by versioned name, fills the function table from them and keeps
 * the outcome for later calls. The table is handed out only when complete, so callers test one
 * pointer rather than each function.
 */
#include "video/ffmpeg_library.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include <array>
#include <optional>

namespace launcher {

namespace {

// The versions the launcher was built against: another major version has another ABI.
constexpr std::array LIBRARY_NAMES = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
};

std::optional<FfmpegLibrary> load() {
    std::array<void*, LIBRARY_NAMES.size()> handles{};
    for (std::size_t i = 0; i < LIBRARY_NAMES.size(); ++i) {
        // Kept for the life of the process, as a linked library would be.
        handles[i] = dlopen(LIBRARY_NAMES[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) return std::nullopt;
    }
    // Tries the libraries in turn, so the function list need not say which one holds a name.
    const auto find = [&handles](const char* name) -> void* {
        for (void* h : handles)
            if (void* f = dlsym(h, name)) return f;
        return nullptr;
    };
    FfmpegLibrary lib;
    bool complete = true;
// One list entry supplies the member, its type and the symbol name, so they cannot drift apart. A
// single missing symbol makes the whole load fail.
#define ORVEL_FFMPEG_LOAD(name)                                                                              \
    lib.name = reinterpret_cast<decltype(lib.name)>(find(#name));                                            \
    complete = complete && lib.name;
    ORVEL_FFMPEG_FUNCTIONS(ORVEL_FFMPEG_LOAD)
#undef ORVEL_FFMPEG_LOAD
    if (!complete) return std::nullopt;
    return lib;
}

} // namespace

const FfmpegLibrary* ffmpeg_library() {
    // A local static is initialised once even when threads race here. A failure is kept too, so it
    // is not retried.
    static const std::optional<FfmpegLibrary> lib = load();
    return lib ? &*lib : nullptr;
}

} // namespace launcher
