// The background-video decoder's CPU share while it plays 30 s of 1920 × 1080, 30 fps H.264 at the
// size the window draws it at, 1152 × 648 RGBA (the decoder is told the drawn size, as the window
// tells it), beside ffmpeg doing the same work on one thread: decoding, scaling to 1152 × 648 and
// converting to RGBA (`ffmpeg -threads 1 -filter_threads 1 -i FILE -vf scale=1152:648 -pix_fmt
// rgba -f null -`), once with ffmpeg's default scaler and once with the
// fast bilinear one the launcher uses. Each side's CPU time for the video's 900 frames; rounds
// alternate the order; the ratio is ffmpeg's CPU ÷ the launcher's, above 1 when the launcher is
// cheaper.
// Then the GUI thread's cost per frame of writing a 1152 × 648 frame into the "mp4_bg" texture
// (under a real GL context), beside a plain copy of the same bytes.
// Last, the launcher's own NV12 to RGBA conversion (what the Media Foundation source does where the
// reader gives no RGB, as under Wine) of that video's 1920 × 1080 frames to 1152 × 648, beside
// libswscale's nearest-neighbour NV12 to RGBA scaler, one thread each.
#include "bench_compare.h"
#include "bench_util.h"
#include "ui_kit/textures.h"
#include "video/decoder.h"
#include "video/frame_source.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GLFW/glfw3.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

using namespace launcher;
namespace fs = std::filesystem;

namespace {

constexpr double VIDEO_SECONDS = 30.0;
constexpr int VIDEO_FRAMES = 900;
// The panel the background video fills, at scale 1.
constexpr int DRAWN_W = 1152, DRAWN_H = 648;

// Realistic footage for a background: moving test graphics with film-like grain, at a streaming
// bit rate. Kept in the cache, since encoding it takes a while.
fs::path input_video(const bench::Options& o) {
    const fs::path file = o.cache / "bg_1080p30_30s.mp4";
    if (fs::exists(file)) return file;
    std::printf("encoding the input video once (kept in %s)...\n", o.cache.c_str());
    const fs::path tmp = o.cache / "bg_1080p30_30s.partial.mp4";
    if (!bench::run_command(
            "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=1920x1080:rate=30,noise=alls=6:allf=t' "
            "-t 30 -c:v libx264 -preset fast -b:v 8M -maxrate 10M -bufsize 16M -g 60 "
            "-pix_fmt yuv420p " +
            bench::quoted(tmp))) {
        return {};
    }
    fs::rename(tmp, file);
    return file;
}

struct DecoderRun {
    double cpu = 0;
    std::uint64_t frames = 0;
    bool right_size = false;
};

// The launcher's decoder for 30 s of wall time, with the GUI thread's part (a try-lock every 16 ms
// and a look at the frame) beside it.
DecoderRun run_launcher(const fs::path& file) {
    DecoderRun out;
    const double cpu0 = bench::cpu_seconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    std::uint64_t first_seq = 0, last_seq = 0;
    VideoFrameSlot kept;
    {
        VideoHandle video = start_video_decoder(file.string());
        video.set_drawn_size(DRAWN_W, DRAWN_H);
        kept = video.slot();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(VIDEO_SECONDS)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            auto slot = video.slot().try_lock();
            if (!slot || !**slot) continue;
            const VideoFrame& f = ***slot;
            if (first_seq == 0) first_seq = f.seq;
            last_seq = f.seq;
            out.right_size = f.width == DRAWN_W && f.height == DRAWN_H &&
                             f.pixels.size() == std::size_t{DRAWN_W} * DRAWN_H * 4u && f.pixels[3] == 255;
        }
        out.cpu = bench::cpu_seconds(RUSAGE_SELF) - cpu0;
    } // released: the decoder stops within a wait step, and drops its share of the slot
    while (kept.holders() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    out.frames = last_seq >= first_seq && first_seq ? last_seq - first_seq + 1 : 0;
    return out;
}

DecoderRun run_ffmpeg(const fs::path& file, const fs::path& progress, const std::string& scale) {
    DecoderRun out;
    const double cpu0 = bench::cpu_seconds(RUSAGE_CHILDREN);
    const bool ok =
        bench::run_command("ffmpeg -v error -nostdin -threads 1 -filter_threads 1 -i " + bench::quoted(file) +
                           " -vf " + scale + " -pix_fmt rgba -f null - -progress " + bench::quoted(progress));
    out.cpu = bench::cpu_seconds(RUSAGE_CHILDREN) - cpu0;
    if (!ok) return out;
    std::ifstream in(progress);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("frame=", 0) == 0) out.frames = std::stoull(line.substr(6));
    out.right_size = true;
    return out;
}

void decoder_cpu(const bench::Options& o, const fs::path& file, bool& ok) {
    const fs::path progress = bench::scratch_dir("video") / "progress.txt";
    struct Peer {
        const char* name;
        std::string scale;
        std::vector<double> cpu, ratios;
    };
    std::vector<Peer> peers = {{"ffmpeg, default scaler", "scale=1152:648", {}, {}},
                               {"ffmpeg, fast bilinear", "scale=1152:648:flags=fast_bilinear", {}, {}}};
    std::vector<double> ours;
    for (int r = 0; r < o.rounds; ++r) {
        DecoderRun mine;
        std::vector<DecoderRun> theirs(peers.size());
        auto launcher_side = [&] {
            bench::sync_and_warm({file});
            mine = run_launcher(file);
        };
        auto peer_sides = [&] {
            for (std::size_t i = 0; i < peers.size(); ++i) {
                bench::sync_and_warm({file});
                theirs[i] = run_ffmpeg(file, progress, peers[i].scale);
            }
        };
        if (r % 2 == 0) {
            launcher_side();
            peer_sides();
        } else {
            peer_sides();
            launcher_side();
        }
        // The launcher shows the video in real time: at most a few late frames may be dropped.
        if (!mine.right_size || mine.frames < VIDEO_FRAMES * 95 / 100) {
            std::printf("  launcher: %llu frames shown in 30 s%s\n",
                        static_cast<unsigned long long>(mine.frames),
                        mine.right_size ? "" : ", WRONG frame size");
            ok = false;
        }
        ours.push_back(mine.cpu / VIDEO_SECONDS);
        std::printf("  round %d: launcher %.1f%% of a core (%llu frames)", r + 1, 100 * ours.back(),
                    static_cast<unsigned long long>(mine.frames));
        for (std::size_t i = 0; i < peers.size(); ++i) {
            if (theirs[i].frames != VIDEO_FRAMES) {
                std::printf("\n  %s: %llu frames, expected %d", peers[i].name,
                            static_cast<unsigned long long>(theirs[i].frames), VIDEO_FRAMES);
                ok = false;
            }
            peers[i].cpu.push_back(theirs[i].cpu / VIDEO_SECONDS);
            peers[i].ratios.push_back(theirs[i].cpu / mine.cpu);
            std::printf(", %s %.1f%%", peers[i].name, 100 * peers[i].cpu.back());
        }
        std::printf("\n");
    }
    const auto o_s = bench::spread_of(ours);
    std::printf("decode + scale + RGBA, 30 s of 1920x1080 30 fps H.264 -> 1152x648 (%d rounds, load %s)\n",
                o.rounds, bench::load_average().c_str());
    std::printf("  launcher decoder                  median %5.1f%% of one core (%.1f-%.1f)\n",
                100 * o_s.median, 100 * o_s.low, 100 * o_s.high);
    for (const Peer& p : peers) {
        const auto c = bench::spread_of(p.cpu), q = bench::spread_of(p.ratios);
        std::printf("  %-33s median %5.1f%% of one core (%.1f-%.1f)   ratio ffmpeg/launcher median %.2f "
                    "(range %.2f-%.2f)\n",
                    p.name, 100 * c.median, 100 * c.low, 100 * c.high, q.median, q.low, q.high);
    }
}

// Writing a frame into the texture on the GUI thread, with glFinish so the upload is really done.
void upload_cost(bool& ok) {
    if (!glfwInit()) {
        std::printf("upload: no display for a GL context, skipped\n");
        return;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(64, 64, "upload bench", nullptr, nullptr);
    if (!window) {
        std::printf("upload: no GL context, skipped\n");
        glfwTerminate();
        return;
    }
    glfwMakeContextCurrent(window);
    constexpr int W = DRAWN_W, H = DRAWN_H, FRAMES = 300;
    std::vector<std::vector<std::uint8_t>> frames(4, std::vector<std::uint8_t>(std::size_t{W} * H * 4));
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t b = 0; b < frames[i].size(); ++b)
            frames[i][b] = static_cast<std::uint8_t>(b * 7 + i * 31);
    std::optional<ui_kit::Texture> texture;
    std::vector<double> upload_ms, copy_ms;
    std::vector<std::uint8_t> copy(frames[0].size());
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i) {
            ok = ui_kit::write_rgba_texture(texture, frames[i % 4].data(), W, H) && ok;
            glFinish();
        }
        upload_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
            FRAMES);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i)
            std::memcpy(copy.data(), frames[i % 4].data(), copy.size());
        copy_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
            FRAMES);
    }
    // The texture holds the last frame written.
    std::vector<std::uint8_t> back(frames[0].size());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture->id)));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    const bool same = back == frames[(FRAMES - 1) % 4];
    if (!same) ok = false;
    const auto u = bench::spread_of(upload_ms), c = bench::spread_of(copy_ms);
    std::printf("texture upload of a 1152x648 frame on the GUI thread (%s)\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("  write_rgba_texture + glFinish  median %.2f ms (%.2f-%.2f), %.0f%% of a 16 ms frame\n",
                u.median, u.low, u.high, 100 * u.median / 16);
    std::printf("  memcpy of the same 3.5 MiB     median %.2f ms (%.2f-%.2f); ratio %.1f\n", c.median, c.low,
                c.high, u.median / c.median);
    std::printf("  texture content %s\n", same ? "verified" : "WRONG");
    ui_kit::free_texture(*texture);
    glfwDestroyWindow(window);
    glfwTerminate();
}

// The first frames of the video as NV12, tightly packed, via the ffmpeg command.
std::vector<std::vector<std::uint8_t>> nv12_frames(const fs::path& video, int count) {
    const fs::path raw = bench::scratch_dir("video") / "frames.nv12";
    if (!bench::run_command("ffmpeg -v error -y -i " + bench::quoted(video) + " -frames:v " +
                            std::to_string(count) + " -pix_fmt nv12 -f rawvideo " + bench::quoted(raw))) {
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> frame(std::size_t{1920} * 1080 * 3 / 2);
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size())))
        frames.push_back(frame);
    return frames;
}

// Mean difference per channel from a bicubic reference of the same frame: nearest-neighbour output
// of the right picture stays within a few steps on natural footage.
double mean_error(const std::vector<std::uint8_t>& rgba, const std::vector<std::uint8_t>& reference) {
    double sum = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i)
        sum += std::abs(static_cast<int>(rgba[i]) - static_cast<int>(reference[i]));
    return sum / static_cast<double>(rgba.size());
}

void nv12_conversion(const bench::Options& o, const fs::path& video, bool& ok) {
    constexpr int SW = 1920, SH = 1080, W = DRAWN_W, H = DRAWN_H, FRAMES = 60;
    const auto frames = nv12_frames(video, FRAMES);
    if (frames.size() != FRAMES) {
        std::printf("nv12: ffmpeg could not extract the frames\n");
        ok = false;
        return;
    }
    const auto sws_convert = [&](int flags, const std::vector<std::uint8_t>& nv12,
                                 std::vector<std::uint8_t>& out, SwsContext*& ctx) {
        ctx = sws_getCachedContext(ctx, SW, SH, AV_PIX_FMT_NV12, W, H, AV_PIX_FMT_RGBA, flags, nullptr,
                                   nullptr, nullptr);
        const std::uint8_t* planes[2] = {nv12.data(), nv12.data() + std::size_t{SW} * SH};
        const int strides[2] = {SW, SW};
        std::uint8_t* dst[1] = {out.data()};
        const int dst_strides[1] = {W * 4};
        return ctx && sws_scale(ctx, planes, strides, 0, SH, dst, dst_strides) == H;
    };
    std::vector<std::uint8_t> reference(std::size_t{W} * H * 4), ours(reference.size()),
        theirs(reference.size());
    SwsContext* point = nullptr;
    SwsContext* bicubic = nullptr;
    const Nv12Layout layout{{SW, SH}, SW, SH};
    const bench::Contender launcher_side{"launcher nv12_to_rgba", [] {},
                                         [&] {
                                             bool done = true;
                                             for (const auto& f : frames)
                                                 done = nv12_to_rgba(f, layout, ours, {W, H}) && done;
                                             return done;
                                         },
                                         [&] {
                                             return sws_convert(SWS_BICUBIC, frames.back(), reference,
                                                                bicubic) &&
                                                    mean_error(ours, reference) < 6;
                                         }};
    const bench::Contender tool_side{"libswscale SWS_POINT", [] {},
                                     [&] {
                                         bool done = true;
                                         for (const auto& f : frames)
                                             done = sws_convert(SWS_POINT, f, theirs, point) && done;
                                         return done;
                                     },
                                     [&] {
                                         return sws_convert(SWS_BICUBIC, frames.back(), reference, bicubic) &&
                                                mean_error(theirs, reference) < 6;
                                     }};
    const auto result =
        bench::compare("NV12 1920x1080 -> RGBA 1152x648, " + std::to_string(FRAMES) + " frames",
                       launcher_side, {tool_side}, {}, o.rounds);
    std::printf(
        "  launcher per frame median %.2f ms; mean error from bicubic: launcher %.2f, libswscale %.2f\n",
        1000 * bench::spread_of(result.ours).median / FRAMES, mean_error(ours, reference),
        mean_error(theirs, reference));
    ok = result.ok && ok;
    sws_freeContext(point);
    sws_freeContext(bicubic);
}

} // namespace

int main(int argc, char** argv) {
    const bench::Options o = bench::parse_options(argc, argv);
    bool ok = true;
    upload_cost(ok);
    const fs::path file = input_video(o);
    if (file.empty()) {
        std::printf("ffmpeg could not make the input video (scripts/setup installs it)\n");
        return 1;
    }
    decoder_cpu(o, file, ok);
    nv12_conversion(o, file, ok);
    std::printf("  outputs %s\n", ok ? "verified on every side" : "NOT ALL VERIFIED");
    return ok ? 0 : 1;
}
