// The install as a player sees it: the real launcher window, shown and drawing on a display of its
// own (Xvfb with a window manager), downloads the three parts of the game data shaped like real
// game data (81,447 entries) from a local nginx at full speed, and the time runs from the last byte
// of the last part on disk to the launcher's own record of the install (launcher_config.json saying
// "game_data_installed": true, written after the installed marker). Beside it a user without the
// launcher: the same parts fetched with curl from the same host, then straight away, the parts
// still dirty in the page cache, `cat parts | bsdtar -x` and `cat parts > merged; unzip`, each
// followed by `sync` (the launcher puts every file on the disk before its marker). Each side's
// tree is checked (sizes, CRCs, no file more), each side's peak RSS and CPU and the X server's CPU
// over the timed span are printed. Xvfb and the window manager run on the launcher's cores; nginx
// and this program's polling on a core beside them when one is left.
// Beside them the disk's floor: as many writers as cores writing the output's byte count at once,
// after the same download, then sync; and the same writers making the output's own files (names,
// folders and sizes) instead of a few large ones.
// Options: --rounds N, --cache DIR (the corpus and its parts, kept between runs), --cores N,N...
// (2 and 4 unless given), --prepare (only make the corpus and its parts, no display needed),
// --corpus-from DIR (a tree on disk such as /usr instead, zipped by Info-ZIP; more than once for
// several trees; --corpus-limit-gb N takes its first N GB).
#include "archive_corpus.h"
#include "bench_util.h"
#include "bench_x_server.h"
#include "core/game_data_files.h"
#include "core/install_paths.h"
#include "core/part_ranges.h"
#include "disk_floor.h"
#include "gamedata/part_transfer.h"
#include "local_nginx.h"
#include "tree_corpus.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "x_frame_times.h" // last: Xlib defines plain words as macros

using namespace launcher;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A field of /proc/PID/status in KiB (VmRSS, VmHWM), -1 when the process is gone.
long status_kib(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

double children_cpu_seconds() {
    struct rusage u {};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Page cache not yet on the disk (dirty and under write-back), in MB.
double unwritten_mb() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long kib = 0, total = 0;
    while (in >> key >> kib) {
        if (key == "Dirty:" || key == "Writeback:") total += kib;
        in.ignore(64, '\n');
    }
    return static_cast<double>(total) / 1024;
}

bool pin_thread(const std::vector<int>& cpus) {
    if (cpus.empty()) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus)
        CPU_SET(c, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

bool alive(pid_t pid) {
    return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

bool wait_until(double seconds, const std::function<bool()>& done, int step_ms = 2) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        sleep_ms(step_ms);
    }
    return true;
}

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Body bytes of the successful GET replies in the host's access log (nginx writes a line once a
// reply has been sent whole).
std::uint64_t sent_bytes(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    std::uint64_t total = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::uint64_t bytes = 0;
        int status = 0;
        fields >> bytes >> status;
        if ((status == 200 || status == 206) && line.size() >= 4 &&
            line.compare(line.size() - 4, 4, " GET") == 0)
            total += bytes;
    }
    return total;
}

struct Figures {
    std::vector<double> rss_mib, cpu_percent, x_cpu_percent, unwritten;
};

void print_figures(const char* side, const Figures& f) {
    const bench::Spread r = bench::spread_of(f.rss_mib), c = bench::spread_of(f.cpu_percent),
                        x = bench::spread_of(f.x_cpu_percent), d = bench::spread_of(f.unwritten);
    std::printf("  %-22s peak RSS %7.1f MiB (%.1f-%.1f)  CPU %4.0f %% (%.0f-%.0f)  X server %3.0f %% "
                "(%.0f-%.0f)  unwritten at the last byte %5.0f MB (%.0f-%.0f)\n",
                side, r.median, r.low, r.high, c.median, c.low, c.high, x.median, x.low, x.high, d.median,
                d.low, d.high);
}

struct Setup {
    bench::Corpus corpus;
    std::vector<fs::path> parts; // as the host serves them
    std::string base_url;
    fs::path launcher_exe, work, host_log;
    pid_t x_server = 0, window_manager = 0;
    std::vector<int> cpus; // what this program may use
};

bool run_core_count(const Setup& s, const bench::Options& options, int cores) {
    const std::vector<int> measured(s.cpus.begin(), s.cpus.begin() + cores);
    const std::vector<int> beside(s.cpus.begin() + cores, s.cpus.end());
    bench::pin_process(s.x_server, measured);
    bench::pin_process(s.window_manager, measured);
    std::printf("  X server and window manager on cpus %s; polling and nginx on %s\n",
                bench::cpu_list(measured).c_str(),
                beside.empty() ? "the same cpus" : bench::cpu_list(beside).c_str());

    std::uint64_t total = 0;
    for (const fs::path& p : s.parts)
        total += fs::file_size(p);
    const std::uint64_t last_part_size = fs::file_size(s.parts.back());
    // Every side starts from the same state: the previous side's writes on the disk, the host's
    // files read through.
    auto settle = [&] { bench::sync_and_warm(s.parts); };

    // --- the launcher in its window ----------------------------------------------------------
    const fs::path root = s.work / "launcher";
    const fs::path config = config_path(root), last_part = downloads_dir(root) / fs::path(PART_NAMES[2]);
    pid_t launcher = 0;
    bool at_last_byte = false;
    double cpu0 = 0, x0 = 0;
    Figures ours_fig;
    std::vector<double> idle_rss, at_last_byte_rss, marker_lag_ms, fps, longest_gap_ms;
    // The window's frames over the timed span: it must go on drawing while it installs.
    std::vector<bench::FrameClock::time_point> frames;
    std::atomic<bool> frames_stop{false};
    std::thread frame_counter;
    Window window = 0;
    auto installed = [&] {
        std::ifstream in(config);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("\"game_data_installed\": true") != std::string::npos;
    };
    const bench::Contender ours{
        "launcher window",
        [&] {
            pin_thread(measured);
            stop(launcher);
            at_last_byte = false;
            fs::remove_all(root);
            fs::create_directories(root);
            std::error_code cleared;
            fs::resize_file(s.host_log, 0, cleared); // nginx appends: the count starts again
            fs::copy_file(s.launcher_exe, root / "orvel-launcher");
            std::ofstream(root / "build.py").put('\n');
            settle();
            launcher = spawn({"./orvel-launcher"}, root, s.work / "launcher.log");
            std::string wid;
            if (!wait_until(
                    30,
                    [&] {
                        wid = output_of("xdotool search --all --pid " + std::to_string(launcher) +
                                        " --name . 2>/dev/null | head -1");
                        return !wid.empty() || !alive(launcher);
                    },
                    50) ||
                wid.empty()) {
                std::printf("  no launcher window\n");
                return;
            }
            window = static_cast<Window>(std::stoul(wid));
            sleep_ms(2000); // shown and drawing, like a player's window before the click
            idle_rss.push_back(static_cast<double>(status_kib(launcher, "VmRSS:")) / 1024);
            bench::run_command("xdotool mousemove --window " + wid +
                               " 995 586 sleep 0.3 click 1 mousemove 1270 790");
            pin_thread(beside); // the polling stays off the launcher's cores
            // The last byte: the host has logged every byte of the parts sent and the last part
            // file holds all of them (a part file made at its full size at once would pass the
            // second test alone).
            const bool arrived = wait_until(300, [&] {
                std::error_code ec;
                return (sent_bytes(s.host_log) >= total && fs::file_size(last_part, ec) == last_part_size) ||
                       !alive(launcher);
            });
            if (!arrived || !alive(launcher)) {
                std::printf("  the download did not end (last part %s)\n", last_part.c_str());
                return;
            }
            at_last_byte_rss.push_back(static_cast<double>(status_kib(launcher, "VmRSS:")) / 1024);
            std::ofstream("/proc/" + std::to_string(launcher) + "/clear_refs") << "5"; // the peak from here
            cpu0 = bench::process_cpu_seconds(launcher);
            x0 = bench::process_cpu_seconds(s.x_server);
            ours_fig.unwritten.push_back(unwritten_mb());
            frames.clear();
            frames_stop = false;
            frame_counter = std::thread([&] { bench::frame_times(window, 3600, frames, &frames_stop); });
            at_last_byte = true;
        },
        [&] {
            if (!at_last_byte) return false;
            const auto t0 = Clock::now();
            const bool done = wait_until(600, [&] { return installed() || !alive(launcher); }) && installed();
            const auto t1 = Clock::now();
            const double span = std::chrono::duration<double>(t1 - t0).count();
            frames_stop = true;
            frame_counter.join();
            fps.push_back(static_cast<double>(frames.size()) / span);
            double gap = 0;
            for (std::size_t i = 0; i <= frames.size(); ++i) {
                const auto from = i == 0 ? t0 : frames[i - 1], to = i == frames.size() ? t1 : frames[i];
                gap = std::max(gap, std::chrono::duration<double, std::milli>(to - from).count());
            }
            longest_gap_ms.push_back(gap);
            ours_fig.rss_mib.push_back(static_cast<double>(status_kib(launcher, "VmHWM:")) / 1024);
            ours_fig.cpu_percent.push_back((bench::process_cpu_seconds(launcher) - cpu0) / span * 100);
            ours_fig.x_cpu_percent.push_back((bench::process_cpu_seconds(s.x_server) - x0) / span * 100);
            struct stat m {
            }, c{};
            if (::stat(installed_marker_path(root).c_str(), &m) == 0 && ::stat(config.c_str(), &c) == 0) {
                auto ms = [](const timespec& t) {
                    return static_cast<double>(t.tv_sec) * 1e3 + t.tv_nsec / 1e6;
                };
                marker_lag_ms.push_back(ms(c.st_mtim) - ms(m.st_mtim));
            }
            pin_thread(measured);
            return done;
        },
        [&] {
            stop(launcher);
            // The parts stay (the launcher keeps them by default), each with the validator it resumes
            // with and the map of its written ranges, and nothing else is left beside them (no joined
            // archive, no temporary file).
            std::size_t parts_whole = 0;
            bool stray = false;
            for (const auto& e : fs::directory_iterator(downloads_dir(root))) {
                bool known = false;
                for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
                    const fs::path part = downloads_dir(root) / fs::path(PART_NAMES[i]);
                    if (e.path() == part && e.file_size() == fs::file_size(s.parts[i])) {
                        ++parts_whole;
                        known = true;
                    }
                    known =
                        known || e.path() == part_validator_path(part) || e.path() == part_ranges_path(part);
                }
                if (!known) std::printf("    left in downloads: %s\n", e.path().filename().c_str());
                stray = stray || !known;
            }
            return parts_whole == PART_NAMES.size() && !stray &&
                   bench::tree_matches(contents_dir(root), s.corpus, "contents/");
        }};

    // --- cat + a tool, on parts fetched from the same host with curl ------------------------
    const fs::path tool_dir = s.work / "tool", tool_parts = tool_dir / "parts", out = tool_dir / "out",
                   merged = tool_dir / "merged.zip";
    std::string cat_args;
    for (const std::string_view name : PART_NAMES)
        cat_args += " " + bench::quoted(tool_parts / fs::path(name));
    Figures bsdtar_fig, unzip_fig;
    double tools_x0 = 0;
    auto fetch_like_a_user = [&](Figures& fig) {
        pin_thread(measured); // also after a launcher round that failed while polling
        fs::remove_all(tool_dir);
        fs::create_directories(tool_parts);
        fs::create_directories(out);
        settle();
        std::string fetch = "curl -s --fail";
        for (const std::string_view part : PART_NAMES)
            fetch += " -o " + bench::quoted(tool_parts / fs::path(part)) + " '" + s.base_url +
                     "/data/android/v1/" + std::string(part) + "'";
        if (!bench::run_command(fetch)) std::printf("  curl failed\n");
        fig.unwritten.push_back(unwritten_mb());
    };
    auto tool = [&](std::string name, std::string line, Figures& fig) {
        return bench::Contender{
            std::move(name), [&] { fetch_like_a_user(fig); },
            [&, line] {
                const double cpu = children_cpu_seconds();
                tools_x0 = bench::process_cpu_seconds(s.x_server);
                const auto t0 = Clock::now();
                const long kib = bench::run_command_peak_rss_kib(line);
                const double span = std::chrono::duration<double>(Clock::now() - t0).count();
                fig.rss_mib.push_back(static_cast<double>(kib) / 1024);
                fig.cpu_percent.push_back((children_cpu_seconds() - cpu) / span * 100);
                fig.x_cpu_percent.push_back((bench::process_cpu_seconds(s.x_server) - tools_x0) / span * 100);
                return kib >= 0;
            },
            [&] { return bench::tree_matches(out, s.corpus, ""); }};
    };
    const bench::Contender bsdtar =
        tool("cat | bsdtar -x, sync",
             "cat" + cat_args + " | bsdtar -xf - -C " + bench::quoted(out) + " && sync", bsdtar_fig);
    const bench::Contender unzip =
        tool("cat > merged, unzip, sync",
             "cat" + cat_args + " > " + bench::quoted(merged) + " && unzip -q -o " + bench::quoted(merged) +
                 " -d " + bench::quoted(out) + " && sync",
             unzip_fig);

    Figures floor_fig;
    bench::DiskFloor floor_writer;
    const auto writers = static_cast<unsigned>(cores);
    const bench::Contender floor{
        std::to_string(cores) + " writers + sync (floor)",
        [&] {
            fetch_like_a_user(floor_fig);
            floor_writer.prepare();
        },
        [&] { return floor_writer.write(out, s.corpus.uncompressed, writers); },
        [&] { return bench::DiskFloor::verify(out, s.corpus.uncompressed, writers); }, true};
    Figures files_floor_fig;
    const bench::Contender files_floor{
        std::to_string(cores) + " writers, same files + sync",
        [&] {
            fetch_like_a_user(files_floor_fig);
            floor_writer.prepare();
        },
        [&] { return floor_writer.write_files(out, s.corpus.entries, writers); },
        [&] { return bench::DiskFloor::verify_files(out, s.corpus.entries); }, true};

    const bench::Comparison run =
        bench::compare("last byte -> installed, in the shown window, parts just downloaded (" +
                           std::to_string(total >> 20) + " MiB, not synced)",
                       ours, {bsdtar, unzip, floor, files_floor}, s.parts, options.rounds, false);
    frames_stop = true;
    if (frame_counter.joinable()) frame_counter.join();
    stop(launcher);
    // Each round's times beside what the kernel had not yet written at its last byte: a side that
    // found its parts already written had less to wait for.
    const std::size_t n = static_cast<std::size_t>(options.rounds);
    if (ours_fig.unwritten.size() == n && bsdtar_fig.unwritten.size() == n &&
        unzip_fig.unwritten.size() == n && floor_fig.unwritten.size() == n &&
        files_floor_fig.unwritten.size() == n) {
        for (std::size_t r = 0; r < n; ++r)
            std::printf(
                "  round %zu (%s first): launcher %.2f s (%.0f MB unwritten), bsdtar %.2f s (%.0f MB), "
                "unzip %.2f s (%.0f MB), floor %.2f s (%.0f MB), same-files floor %.2f s (%.0f MB)\n",
                r + 1, r % 2 ? "tools" : "launcher", run.ours[r], ours_fig.unwritten[r], run.theirs[0][r],
                bsdtar_fig.unwritten[r], run.theirs[1][r], unzip_fig.unwritten[r], run.theirs[2][r],
                floor_fig.unwritten[r], run.theirs[3][r], files_floor_fig.unwritten[r]);
    }
    const bench::Spread f = bench::spread_of(fps), g = bench::spread_of(longest_gap_ms);
    std::printf("  the window while it installed: %.1f frames/s (%.1f-%.1f), longest time without a frame "
                "%.0f ms (%.0f-%.0f)\n",
                f.median, f.low, f.high, g.median, g.low, g.high);
    const bench::Spread idle = bench::spread_of(idle_rss), last = bench::spread_of(at_last_byte_rss),
                        lag = bench::spread_of(marker_lag_ms);
    std::printf(
        "  over the timed span (CPU in %% of one core; the tools' RSS is their shell's largest process):\n");
    print_figures("launcher window", ours_fig);
    print_figures("cat | bsdtar", bsdtar_fig);
    print_figures("cat > merged, unzip", unzip_fig);
    std::printf("  launcher RSS: shown and idle before the click %.1f MiB (%.1f-%.1f), at the last byte %.1f "
                "MiB (%.1f-%.1f); settings saved %.0f ms (%.0f-%.0f) after the installed marker\n",
                idle.median, idle.low, idle.high, last.median, last.low, last.high, lag.median, lag.low,
                lag.high);
    fs::remove_all(s.work);
    return run.ok;
}

} // namespace

// The host of a run that ended without stopping it (a crash) still holds the port.
void stop_left_over_host(const fs::path& dir) {
    pid_t pid = 0;
    std::ifstream(dir / "nginx.pid") >> pid;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (pid > 0 && args.find("nginx") != std::string::npos && args.find(dir.string()) != std::string::npos) {
        ::kill(pid, SIGQUIT);
        wait_until(
            10, [&] { return ::kill(pid, 0) != 0; }, 50);
    }
}

int main(int argc, char** argv) {
    // Descriptors this was given (a lock held by `flock`) are not handed on: the daemons started
    // here would hold them past this program's end.
    for (int fd = 3; fd < 256; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    const bench::Options options = bench::parse_options(argc, argv);
    bool prepare = false;
    for (int i = 1; i < argc; ++i)
        prepare = prepare || std::string(argv[i]) == "--prepare";

    Setup s;
    const bench::TreeCorpusOptions trees = bench::tree_corpus_options(argc, argv);
    s.corpus = trees.trees.empty() ? bench::corpus(options, bench::small_files_spec())
                                   : bench::corpus_from_trees(options, trees);
    s.parts = bench::cut_into_parts(s.corpus);
    if (prepare) return 0;

    // A display of its own, with a window manager, like a player's desktop.
    if (!std::getenv("ORVEL_BENCH_DISPLAY")) {
        for (const char* tool :
             {"xvfb-run", "xdotool", "xprop", "openbox", "nginx", "bsdtar", "unzip", "curl"}) {
            if (!bench::run_command(std::string("command -v ") + tool + " >/dev/null")) {
                std::printf("skipped: %s missing (scripts/setup installs it)\n", tool);
                return 0;
            }
        }
        ::setenv("ORVEL_BENCH_DISPLAY", "1", 1);
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x800x24")};
        const std::string self = fs::canonical("/proc/self/exe").string();
        args.push_back(const_cast<char*>(self.c_str()));
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("bench_window_install: xvfb-run");
        return 1;
    }

    s.launcher_exe = ORVEL_BENCH_LAUNCHER_EXE;
    s.work = options.cache / "window-install-run";
    s.cpus = bench::allowed_cpus();
    fs::remove_all(s.work);
    fs::create_directories(s.work);
    s.x_server = bench::x_server_pid();
    if (s.x_server == 0) {
        std::fprintf(stderr, "cannot find the X server of %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    s.window_manager = spawn({"openbox"}, {}, "/dev/null");
    if (!wait_until(
            10, [] { return bench::run_command("xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1"); },
            50)) {
        std::fprintf(stderr, "the window manager did not start\n");
        return 1;
    }
    bench::run_command("xdotool mousemove 1270 790"); // the pointer rests outside the window

    // The host on the last allowed cpu, beside the measured ones.
    pin_thread({s.cpus.back()});
    stop_left_over_host(options.cache / "window-install-nginx");
    bench::LocalNginx nginx(options.cache / "window-install-nginx", ORVEL_BENCH_WINDOW_PORT);
    pin_thread(s.cpus);
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx did not start on port %d\n", ORVEL_BENCH_WINDOW_PORT);
        stop(s.window_manager);
        return 1;
    }
    s.base_url = nginx.base_url();
    s.host_log = options.cache / "window-install-nginx" / "logs" / "access.log";
    const fs::path served = nginx.www() / "data" / "android" / "v1";
    fs::create_directories(served);
    for (std::size_t i = 0; i < PART_NAMES.size(); ++i) {
        std::error_code ec;
        fs::remove(served / fs::path(PART_NAMES[i]), ec);
        fs::create_symlink(s.parts[i], served / fs::path(PART_NAMES[i]));
    }
    std::printf("corpus %s: %zu entries, %.2f GB in 3 parts -> %.2f GB; host %s\n", s.corpus.archive.c_str(),
                s.corpus.entries.size(), static_cast<double>(fs::file_size(s.corpus.archive)) / 1e9,
                static_cast<double>(s.corpus.uncompressed) / 1e9, s.base_url.c_str());

    const bool ok = bench::for_each_core_count(options, {2, 4}, [&] {
        return run_core_count(s, options, static_cast<int>(bench::allowed_cpus().size()));
    });
    std::printf("uptime: %s\n", output_of("uptime").c_str());
    stop(s.window_manager);
    return ok ? 0 : 1;
}
