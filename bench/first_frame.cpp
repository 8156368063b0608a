// Exec to first frame on the screen: the real launcher (its own build that says when its first frame
// is presented and finished) beside a bare window of the same toolkit and size that clears and
// presents one frame. Each start is timed from just before the exec to the side's line on standard
// output, which it writes only after its present and glFinish; the picture is then read back from
// the X server and checked (the launcher's screen, the bare window's clear colour) before the side is
// told to close. Rounds alternate the order of the three sides: the launcher on a fresh install root
// (first start: nothing of it on disk yet), the launcher on a root it started from before (what a
// returning player gets), and the bare window. Warm starts only: every side runs once untimed first;
// the page cache is left alone (dropping it would slow everyone else on the machine). Every side and
// the X server run pinned to 2 cores (--cores N,N... for other counts), and each round prints its
// three figures with the machine's load, so a round that met a busy moment shows as such.
//
// usage: bench_first_frame [--rounds N] [--cores N,N] [--keep-frame FILE.ppm]   (needs a display:
// scripts/bench
//                                                                  runs it under xvfb-run; the
//        started-before launcher's frame goes to FILE.ppm.again.ppm)
//        bench_first_frame --bare-window                           the bare reference window
#include "bench_compare.h"
#include "bench_x_server.h"

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using launcher::bench::Spread;
using launcher::bench::spread_of;

constexpr int WIDTH = 1152, HEIGHT = 648;
constexpr float BARE_CLEAR[3] = {0.03f, 0.05f, 0.09f};
constexpr const char* PRESENTED = "presented";

// Tells the bench the frame is out, then keeps the window until the bench closes standard input.
void report_presented_and_wait() {
    std::printf("%s\n", PRESENTED);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}

// The same window the launcher asks for (undecorated, transparent, GL 3.2 or 3.0), one cleared frame.
int bare_window() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE);
    GLFWwindow* window = glfwCreateWindow(WIDTH, HEIGHT, "bench bare window", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glClearColor(BARE_CLEAR[0], BARE_CLEAR[1], BARE_CLEAR[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glFinish();
    report_presented_and_wait();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

struct Child {
    pid_t pid = -1;
    int to_child = -1;   // its standard input: closing it closes the window
    int from_child = -1; // its standard output
};

std::optional<Child> spawn(const std::vector<std::string>& argv, const fs::path& cwd) {
    int in[2], out[2];
    if (pipe(in) != 0) return std::nullopt;
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child c;
    const int err = posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    c.to_child = in[1];
    c.from_child = out[0];
    if (err != 0) {
        close(in[1]);
        close(out[0]);
        return std::nullopt;
    }
    return c;
}

// Reads the child's output until its line comes (true) or it ends or the deadline passes.
bool wait_for_line(const Child& c, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string seen;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{c.from_child, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        const ssize_t n = read(c.from_child, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find(std::string(PRESENTED) + "\n") != std::string::npos) return true;
    }
}

void finish(Child& c) {
    close(c.to_child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(c.from_child);
}

// The top-level window the process put on the display.
Window window_of(Display* d, pid_t pid) {
    const Atom net_wm_pid = XInternAtom(d, "_NET_WM_PID", True);
    if (net_wm_pid == None) return 0;
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(d, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &value) == Success &&
            value) {
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid)
                found = children[i];
            XFree(value);
        }
    }
    if (children) XFree(children);
    return found;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB per pixel
};

std::optional<Picture> read_window(Display* d, Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Picture p;
    p.width = attrs.width;
    p.height = attrs.height;
    p.rgb.reserve(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return p;
}

// The launcher's screen: its size, and art and text (a real frame has thousands of colours; a
// window that shows nothing or one fill has a handful).
bool looks_like_launcher(const Picture& p) {
    if (p.width != WIDTH || p.height != HEIGHT) return false;
    std::set<std::uint32_t> colours(p.rgb.begin(), p.rgb.end());
    return colours.size() > 500;
}

bool looks_like_bare(const Picture& p) {
    const auto channel = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
    const int want[3] = {channel(BARE_CLEAR[0]), channel(BARE_CLEAR[1]), channel(BARE_CLEAR[2])};
    if (p.width != WIDTH || p.height != HEIGHT) return false;
    for (std::uint32_t c : p.rgb) {
        const int got[3] = {static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF),
                            static_cast<int>(c & 0xFF)};
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 1) return false;
    }
    return true;
}

void write_ppm(const Picture& p, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << p.width << " " << p.height << "\n255\n";
    for (std::uint32_t c : p.rgb) {
        const char px[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        out.write(px, 3);
    }
}

struct Side {
    std::string name;
    std::vector<std::string> argv;
    std::function<fs::path()> folder; // untimed: the folder it starts in (a fresh root, the kept one)
    std::function<bool(const Picture&)> check;
};

// One start: seconds from the exec to its line, or nothing when it did not draw what it should.
std::optional<double> start_once(Display* d, const Side& side, const fs::path& keep_frame) {
    const fs::path cwd = side.folder();
    const auto t0 = std::chrono::steady_clock::now();
    std::optional<Child> child = spawn(side.argv, cwd);
    if (!child) {
        std::printf("  %s: cannot start\n", side.name.c_str());
        return std::nullopt;
    }
    const bool reported = wait_for_line(*child, std::chrono::seconds(30));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool right = false;
    if (reported) {
        // The frame was finished by the side's GL; the X server may take a moment more to show it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::optional<Picture> last;
        do {
            XSync(d, False);
            if (const Window w = window_of(d, child->pid)) last = read_window(d, w);
            right = last && side.check(*last);
        } while (!right && std::chrono::steady_clock::now() < deadline);
        if (last && !keep_frame.empty()) write_ppm(*last, keep_frame);
    }
    finish(*child);
    if (!reported) std::printf("  %s: no first frame reported\n", side.name.c_str());
    if (reported && !right) std::printf("  %s: WRONG PICTURE on the screen\n", side.name.c_str());
    if (!right) return std::nullopt;
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0) return bare_window();
    const launcher::bench::Options options = launcher::bench::parse_options(argc, argv);
    fs::path keep_frame;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--keep-frame") == 0) keep_frame = argv[i + 1];
    if (!std::getenv("DISPLAY")) {
        std::printf("skipped: needs a display (scripts/bench runs it under xvfb-run)\n");
        return 0;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::printf("FAIL: cannot open the display\n");
        return 1;
    }

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path launcher_exe = ORVEL_FIRST_FRAME_LAUNCHER_EXE;
    // Install roots beside the build (one file system, so the launcher is linked in, not copied:
    // every root starts the same cached executable).
    const fs::path work = self.parent_path() / "first_frame_roots";
    std::error_code ec;
    fs::remove_all(work, ec);
    int fresh_count = 0;
    const auto make_root = [&](const std::string& name) {
        const fs::path root = work / name;
        fs::create_directories(root);
        std::ofstream(root / "build.py").put('\n');
        fs::create_hard_link(launcher_exe, root / "orvel-launcher", ec);
        if (ec) fs::copy_file(launcher_exe, root / "orvel-launcher", ec);
        return root;
    };
    const fs::path kept_root = make_root("returning");
    const Side fresh{"launcher, first start",
                     {"./orvel-launcher"},
                     [&] { return make_root("fresh_" + std::to_string(fresh_count++)); },
                     looks_like_launcher};
    const Side again{
        "launcher, started before", {"./orvel-launcher"}, [&] { return kept_root; }, looks_like_launcher};
    const Side bare{
        "bare toolkit window", {self.string(), "--bare-window"}, [&] { return work; }, looks_like_bare};
    const std::vector<const Side*> sides = {&fresh, &again, &bare};

    // Pinned like a player's small machine, the X server on the same cores: the start competes
    // with the server's drawing as it does there.
    const pid_t x_server = launcher::bench::x_server_pid();
    const bool ok = launcher::bench::for_each_core_count(options, {2}, [&] {
        const std::vector<int> cpus = launcher::bench::allowed_cpus();
        if (x_server > 0) launcher::bench::pin_process(x_server, cpus);
        bool fine = true;
        for (const Side* s : sides) // warm-up: libraries, the executable and the kept root, alike
            fine = start_once(d, *s, {}).has_value() && fine;

        std::vector<std::vector<double>> times(sides.size());
        for (int r = 0; r < options.rounds; ++r) {
            // The order turns each round, so each side in turn starts first and last.
            for (std::size_t k = 0; k < sides.size(); ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(r)) % sides.size();
                fs::path keep;
                if (!keep_frame.empty() && sides[i] != &bare)
                    keep = sides[i] == &fresh ? keep_frame : fs::path(keep_frame.string() + ".again.ppm");
                const auto t = start_once(d, *sides[i], keep);
                if (!t) fine = false;
                times[i].push_back(t.value_or(0));
            }
            const std::size_t at = static_cast<std::size_t>(r);
            std::printf(
                "  round %d: first start %.0f ms, started before %.0f ms, bare window %.0f ms (load %s)\n",
                r + 1, times[0][at] * 1e3, times[1][at] * 1e3, times[2][at] * 1e3,
                launcher::bench::load_average().c_str());
        }

        std::printf("exec -> first frame presented (%d rounds, %zu cores with the X server, load %s; warm "
                    "starts)\n",
                    options.rounds, cpus.size(), launcher::bench::load_average().c_str());
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const Spread s = spread_of(times[i]);
            std::printf("  %-26s median %6.0f ms  (%.0f-%.0f)\n", sides[i]->name.c_str(), s.median * 1e3,
                        s.low * 1e3, s.high * 1e3);
        }
        for (const Side* s : {&fresh, &again}) {
            const std::size_t i = s == &fresh ? 0 : 1;
            std::vector<double> ratio, inverse;
            for (int r = 0; r < options.rounds; ++r) {
                const double ours = times[i][static_cast<std::size_t>(r)];
                const double floor = times[2][static_cast<std::size_t>(r)];
                if (ours > 0 && floor > 0) {
                    ratio.push_back(floor / ours);
                    inverse.push_back(ours / floor);
                }
            }
            const Spread q = spread_of(ratio), v = spread_of(inverse);
            std::printf("  %-26s ratio bare/launcher median %.2f (range %.2f-%.2f); launcher/bare %.2fx "
                        "(%.2f-%.2f)\n",
                        s->name.c_str(), q.median, q.low, q.high, v.median, v.low, v.high);
        }
        return fine;
    });
    XCloseDisplay(d);
    std::printf("  pictures %s\n", ok ? "checked on every side" : "NOT ALL CHECKED");
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
}
