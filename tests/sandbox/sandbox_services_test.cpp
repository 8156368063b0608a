// The sandbox's stand-ins read through the launcher's own clients and readers: a stand-in that drifts
// from what the launcher expects fails here rather than in front of a newcomer.
#if !defined(_WIN32)
#include "calendar/calendar_requests.h"
#include "calendar/save_weeks.h"
#include "codes/catalog.h"
#include "codes/code_replies.h"
#include "core/config.h"
#include "gamedata/game_data_requests.h"
#include "platform/http.h"
#include "platform/image.h"
#include "platform/process.h"
#include "platform/tcp_probe.h"
#include "processes/bridge_client.h"
#include "processes/links.h"
#include "support/temp_dir.h"
#include "updates/release_feed.h"
#include "updates/release_feed_requests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

// The environment of the test process, handed on to the servers it spawns.
extern char** environ;

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Built from the source folder given at compile time, so the tests do not depend on the folder
// they are run from.
const fs::path SANDBOX_DIR = fs::path(ORVEL_SOURCE_DIR) / "tools" / "sandbox";

// Returns the exit status, or -1 when the program could not be run, so comparing with 0 covers
// both kinds of failure.
int run(const std::string& program, std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    auto status = platform::run_process_and_wait(spec);
    return status ? *status : -1;
}

// `command -v` is built into the shell, hence the call through sh. The name is pasted into the
// command text, so it has to be a plain word.
bool on_path(const std::string& program) {
    return run("sh", {"-c", "command -v " + program + " >/dev/null"}) == 0;
}

// A stand-in server process for the length of a test; stopped (and reaped) when it goes.
class ServerProcess {
  public:
    // Takes the arguments by value because `posix_spawnp` wants pointers to writable text. They
    // point into `argv`, which lives until the constructor ends, and the list must end with a null
    // pointer.
    ServerProcess(std::vector<std::string> argv, const fs::path& cwd) {
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The folder is changed in the child only; the test process keeps its own.
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        // A failed spawn leaves -1, which `running` reports as not running and `stop` passes over.
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess() { stop(); }
    // Two objects with the same process id would both try to stop and reap one child.
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // With WNOHANG, `waitpid` returns at once, and 0 means that the child exists and has not
    // ended.
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Returns only when the child has ended, so its port and files are no longer in use
    // afterwards. Resetting the id makes another call do nothing, which lets a test stop the
    // server before the destructor does.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Tests the condition before looking at the clock, so it is tried at least once even with a limit
// of zero. It also serves for conditions that end early, such as "ready or no longer running"; the
// caller must then find out which one came true.
template <class Pred> bool wait_until(Pred pred, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Binds to port 0, which lets the system pick a free port, and reads the number back with
// `getsockname`. The socket is closed again so that the server can bind the port itself.
std::uint16_t free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Binary mode keeps the bytes of the zip as they are. A file that cannot be opened gives an empty
// string, which the suite setup relies on.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Result<platform::HttpResponse> http_get(const std::string& url,
                                        std::vector<platform::HttpHeader> headers = {}) {
    platform::HttpClient client;
    platform::HttpRequest r;
    r.url = url;
    r.headers = std::move(headers);
    r.total_timeout = 10s;
    // 64 << 20 is 67108864 bytes, well above the 4 MB demo, so a whole part fits into one reply.
    r.max_body = 64u << 20;
    return client.get(r);
}

// The download host and the website with a small demo (4 MB, unpaced), on free ports.
class SandboxHosts : public ::testing::Test {
  protected:
    // Runs once for all tests of the suite, as the demo data is generated on the way. An ASSERT is
    // not used here: each early return leaves `endpoints_` empty, and `SetUp` turns that into a
    // skip without python3 or a failure with it.
    static void SetUpTestSuite() {
        if (!on_path("python3")) return;
        dir_ = new testing::TempDir;
        const fs::path data = *dir_ / "hosts";
        // Port 0 leaves the choice of both ports to the script, which reports the addresses
        // through the ready file.
        hosts_ = new ServerProcess({"python3", (SANDBOX_DIR / "hosts.py").string(), "serve", "--data",
                                    data.string(), "--download-port", "0", "--website-port", "0", "--size-mb",
                                    "4", "--pace-mb-s", "0", "--art-gen", ORVEL_ART_GEN_PATH, "--ready",
                                    (data / "ready").string(), "--log", (data / "requests.log").string()},
                                   dir_->path());
        // Stops waiting early if the script dies. The ready file is then absent and reads as
        // empty, so the addresses stay empty and `SetUp` reports the failure.
        if (!wait_until([&] { return fs::exists(data / "ready") || !hosts_->running(); }, 120s)) return;
        std::istringstream ready(read_text(data / "ready"));
        std::string role, url;
        // The file holds pairs of a role and an address. "download" sets the download base, and
        // any other role sets the website base.
        while (ready >> role >> url)
            (role == "download" ? endpoints_.download_base : endpoints_.website_base) = url;
        zip_ = data / "game-data" / "game-data.zip";
    }
    static void TearDownTestSuite() {
        // The server goes first, because it works in the folder that is removed next. Both
        // pointers are still null if python3 was absent, and deleting null does nothing.
        delete hosts_;
        delete dir_;
    }
    void SetUp() override {
        if (!on_path("python3")) GTEST_SKIP() << "no python3";
        ASSERT_FALSE(endpoints_.website_base.empty()) << "the sandbox's hosts did not start";
    }

    static inline testing::TempDir* dir_ = nullptr;
    static inline ServerProcess* hosts_ = nullptr;
    static inline Endpoints endpoints_;
    static inline fs::path zip_;
};

TEST_F(SandboxHosts, PartsAreTheGeneratedZipCutInThreeAndAnswerRangesLikeARealHost) {
    const std::string zip = read_text(zip_);
    platform::HttpClient client(game_data_client_options());
    std::string joined;
    for (const char* name : {"ORVEL-MIXAL-game-data-v1.zip.001", "ORVEL-MIXAL-game-data-v1.zip.002",
                             "ORVEL-MIXAL-game-data-v1.zip.003"}) {
        auto length = fetch_part_content_length(client, endpoints_, name);
        // Two layers: the request must succeed, and it must have brought a length. The length is
        // text, which is why the body size is turned into a string for the comparison.
        ASSERT_TRUE(length && *length) << name;
        auto whole = http_get(game_data_part_request(endpoints_, name).url);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(whole->status, 200);
        EXPECT_EQ(std::to_string(whole->body.size()), **length) << name;
        joined += whole->body;
    }
    // The parts were appended in the order of their numbers, so this also shows that simple
    // joining gives back the zip.
    EXPECT_EQ(joined, zip);

    const std::string url = game_data_part_request(endpoints_, "ORVEL-MIXAL-game-data-v1.zip.002").url;
    const std::string part = http_get(url)->body;
    const std::size_t n = part.size();
    struct Case {
        std::string range;
        long status; // 0: refused
        std::string body;
    };
    // Both ends of a range count, so 10-19 is ten bytes, and -7 means the last seven. With a part
    // of 5000 bytes, "4999-" would give one byte, while "5000-" starts past the end and is
    // refused.
    const Case cases[] = {
        {"bytes=1000-", 206, part.substr(1000)},
        {"bytes=10-19", 206, part.substr(10, 10)},
        {"bytes=-7", 206, part.substr(n - 7)},
        {"bytes=" + std::to_string(n - 1) + "-", 206, part.substr(n - 1)},
        {"bytes=" + std::to_string(n) + "-", 0, ""},
        {"bytes=0-1,5-6", 200, part}, // several ranges: the whole file, as a host may answer
    };
    for (const Case& c : cases) {
        auto reply = http_get(url, {{"Range", c.range}});
        // The client returns status 416 as an error and not as a reply, so the number is looked
        // for in the error text.
        if (c.status == 0) {
            ASSERT_FALSE(reply) << c.range;
            EXPECT_NE(reply.error().find("status code 416"), std::string::npos) << reply.error();
            continue;
        }
        ASSERT_TRUE(reply) << c.range << ": " << reply.error();
        EXPECT_EQ(reply->status, c.status) << c.range;
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(reply->body == c.body) << c.range;
    }
}

TEST_F(SandboxHosts, ReleaseFeedAnnouncesANewerBuildWhoseLinkIsTheDownloadPage) {
    platform::HttpClient client;
    auto reply = fetch_release_feed(client, endpoints_);
    ASSERT_TRUE(reply) << reply.error();
    auto feed = parse_latest_json(reply->body);
    ASSERT_TRUE(feed) << feed.error();
    // The announced version must differ from the launcher's default installed version, or there
    // would be no update to show.
    EXPECT_NE(feed->android.version, DEFAULT_INSTALLED_VERSION);
    ASSERT_TRUE(feed->android.notes.has_value());
    // More than three line breaks, so the notes run over at least five lines if text follows the
    // last break.
    EXPECT_GT(std::count(feed->android.notes->begin(), feed->android.notes->end(), '\n'), 3);
    ASSERT_TRUE(feed->android.url.has_value());
    // The feed's link must be exactly the one the launcher builds for the same endpoints, and the
    // page behind it must mention the announced version.
    EXPECT_EQ(*feed->android.url, download_page_link(endpoints_));
    auto page = http_get(*feed->android.url);
    ASSERT_TRUE(page) << page.error();
    EXPECT_NE(page->body.find(feed->android.version), std::string::npos);
}

TEST_F(SandboxHosts, CalendarHasFiftyWeeksOfBannersAndEventsAndEveryArtNameIsServedAsWebP) {
    platform::HttpClient client;
    auto text = fetch_calendar_document(client, endpoints_);
    ASSERT_TRUE(text) << text.error();
    const auto doc = nlohmann::json::parse(*text);
    ASSERT_EQ(doc.at("weeks"), 50);
    std::set<std::uint32_t> scout_weeks, pickup_weeks, event_weeks, other_kind_weeks;
    // A set, so art shared by several banners is fetched and decoded once.
    std::set<std::string> art;
    for (const auto& b : doc.at("banners")) {
        const std::uint32_t week = b.at("week");
        ASSERT_TRUE(week >= 1 && week <= 50) << b.dump();
        // A banner without a kind counts as another kind, and a character banner without a role
        // counts as a pickup. Only the role "main" goes to the scout weeks.
        if (b.value("kind", "") != "character") {
            other_kind_weeks.insert(week);
        } else {
            (b.value("role", "pickup") == "main" ? scout_weeks : pickup_weeks).insert(week);
        }
        if (b.contains("art")) art.insert(b.at("art").get<std::string>());
    }
    for (const auto& e : doc.at("events")) {
        const std::uint32_t week = e.at("week");
        ASSERT_TRUE(week >= 1 && week <= 50) << e.dump();
        event_weeks.insert(week);
    }
    EXPECT_GE(scout_weeks.size(), 10u);
    EXPECT_GE(pickup_weeks.size(), 5u);
    EXPECT_GE(event_weeks.size(), 10u);
    EXPECT_FALSE(other_kind_weeks.empty());

    for (const auto& name : art) {
        auto bytes = fetch_banner_art(client, endpoints_, name);
        ASSERT_TRUE(bytes) << name << ": " << bytes.error();
        const auto image =
            platform::decode_image({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, 680);
        EXPECT_EQ(image->height, 240);
    }
    // An unknown name must be an error; a placeholder image would hide a misspelt name from the
    // loop above.
    EXPECT_FALSE(fetch_banner_art(client, endpoints_, "no_such_banner"));
}

// The bridge stand-in, compiled from its source and run on a free port with a save folder of its own.
class SandboxBridge : public ::testing::Test {
  protected:
    // Compiles the server into a temp folder for each test, so every test starts with an empty
    // save folder.
    void SetUp() override {
        if (!on_path("java") || !on_path("javac")) GTEST_SKIP() << "no Java";
        ASSERT_EQ(run("javac", {"-d", (dir / "classes").string(),
                                (SANDBOX_DIR / "bridge" / "MixalBridgeServer.java").string()}),
                  0);
        // Chosen once and kept, so that a restart within a test uses the same port and the
        // endpoints stay valid.
        endpoints.bridge_port = free_port();
        start();
    }
    // Also called in the middle of a test to restart the server. The save folder is the same each
    // time, so the new process finds what the last one stored.
    void start() {
        bridge = std::make_unique<ServerProcess>(
            std::vector<std::string>{"java", "-Dmixal.dataRoot=" + (dir / "save").string(),
                                     "-Dmixal.port=" + std::to_string(endpoints.bridge_port), "-cp",
                                     (dir / "classes").string(), "MixalBridgeServer"},
            dir.path());
        // Ends when the port answers or when the process has died; the check below tells the two
        // apart.
        ASSERT_TRUE(wait_until([&] {
            return platform::tcp_connects("127.0.0.1", endpoints.bridge_port, 100ms) || !bridge->running();
        }));
        ASSERT_TRUE(bridge->running());
    }
    // Asks the running server for its weeks. Any failure is reported here and gives 0 and 0, which
    // cannot pass for real weeks because those start at 1.
    SaveWeeks calendar_weeks() {
        auto reply = request_bridge_calendar(endpoints);
        EXPECT_TRUE(reply) << reply.error();
        auto snap = read_save_calendar_reply(reply ? *reply : "");
        EXPECT_TRUE(snap) << snap.error();
        return snap ? weeks_after_calendar(*snap).value_or(SaveWeeks{0, 0}) : SaveWeeks{0, 0};
    }

    // Declared before `bridge`, so it is destroyed after it: the server has stopped by the time
    // its folder is removed.
    testing::TempDir dir;
    Endpoints endpoints;
    std::unique_ptr<ServerProcess> bridge;
};

TEST_F(SandboxBridge, CatalogueCoversEveryCategoryAndTheQuickGrantsAndCodesComeBackForKnownPresets) {
    auto reply = request_presets(endpoints);
    ASSERT_TRUE(reply) << reply.error();
    auto catalogue = read_preset_catalog_reply(*reply);
    ASSERT_TRUE(catalogue) << catalogue.error();
    const auto& presets = catalogue->presets;
    EXPECT_GE(presets.size(), 55u);
    EXPECT_LE(presets.size(), 70u);

    std::set<std::int32_t> ids;
    for (const auto& p : presets)
        EXPECT_TRUE(ids.insert(p.id).second) << "id " << p.id << " twice";
    // Adds up the matches of each category with an empty search text. Exactly one preset may be
    // left over at the end, so a misspelt category name in the catalogue would raise that number.
    std::size_t in_categories = 0;
    for (std::string_view category : CODE_CATEGORIES) {
        const std::size_t n = filter_presets(presets, category, "").size();
        EXPECT_GT(n, 0u) << category;
        in_categories += n;
    }
    EXPECT_EQ(presets.size() - in_categories, 1u) << "presets in no category";
    EXPECT_GE(std::count_if(presets.begin(), presets.end(),
                            [](const CodePreset& p) { return p.label.size() > 38; }),
              2);
    const std::map<std::int32_t, std::string> quick_grants = {
        {7, "Diamond Cubes"}, {101, "Mixal Points"}, {4, "Tickets & Items"}};
    for (const auto& [id, category] : quick_grants) {
        auto it =
            std::find_if(presets.begin(), presets.end(), [&](const CodePreset& p) { return p.id == id; });
        ASSERT_NE(it, presets.end()) << "no preset " << id;
        EXPECT_EQ(it->category, category);
    }

    // "MXL" and four groups of five capitals or digits, for example MXL-AB12C-00000-ZZZZZ-9X9X9.
    const std::regex code_form("MXL(-[A-Z0-9]{5}){4}");
    struct Case {
        std::int32_t preset;
        std::uint32_t count;
        bool redeem;
        bool ok;
    };
    // The unknown preset and the count of 0 are answered with `ok` false and no codes. They are
    // not failed requests, so reply and reading must still succeed.
    for (const Case& c : {Case{7, 3, false, true}, Case{101, 1, true, true}, Case{4, 10, true, true},
                          Case{424242, 1, false, false}, Case{7, 0, true, false}}) {
        auto gen = request_codes(endpoints, c.preset, c.count, c.redeem);
        ASSERT_TRUE(gen) << gen.error();
        auto resp = read_generated_codes_reply(*gen);
        ASSERT_TRUE(resp) << resp.error();
        EXPECT_EQ(resp->ok, c.ok) << "preset " << c.preset << " x" << c.count;
        EXPECT_EQ(resp->codes.size(), c.ok ? c.count : 0u);
        for (const auto& code : resp->codes)
            EXPECT_TRUE(std::regex_match(code, code_form)) << code;
    }
    // Redeemed codes land in the save's gift box; generated ones do not.
    auto save = http_get(bridge_base_url(endpoints) + "/mixal/save");
    ASSERT_TRUE(save) << save.error();
    // The two successful redeems bring 1 and 10 codes, which makes 11. The 3 codes that were only
    // generated would make it 14.
    EXPECT_EQ(nlohmann::json::parse(save->body).at("giftBox").size(), 11u);
}

TEST_F(SandboxBridge, MovesShiftTheirLanesAndTheSaveKeepsThemAcrossARestart) {
    // A fresh save starts with both lanes in week 1.
    EXPECT_EQ(calendar_weeks(), (SaveWeeks{1, 1}));
    struct Case {
        CalendarLane lane;
        std::uint32_t target;
        SaveWeeks after; // event week, banner week
    };
    SaveWeeks weeks{1, 1};
    // Each move builds on the one before: the banner goes to 12 alone, then both go to 20, then
    // the event goes back to 5 while the banner stays at 20. The reply is known to be readable
    // here, so the weeks come from the server and not from the fallback on the requested week.
    for (const Case& c : {Case{CalendarLane::Banner, 12, {1, 12}}, Case{CalendarLane::Both, 20, {20, 20}},
                          Case{CalendarLane::Event, 5, {5, 20}}}) {
        auto reply = request_calendar_move(endpoints, c.lane, c.target);
        ASSERT_TRUE(reply) << reply.error();
        auto snap = read_save_calendar_reply(*reply);
        ASSERT_TRUE(snap) << snap.error();
        weeks = weeks_after_move(weeks, snap, c.lane, c.target);
        EXPECT_EQ(weeks, c.after) << lane_text(c.lane) << " " << c.target;
    }
    // The nearest values outside the calendar's weeks 1 to 50. The server answers 400, which the
    // client returns as an error.
    for (std::uint32_t outside : {0u, 51u}) {
        auto refused = request_calendar_move(endpoints, CalendarLane::Both, outside);
        ASSERT_FALSE(refused) << "week " << outside;
        EXPECT_NE(refused.error().find("status code 400"), std::string::npos) << refused.error();
    }

    // `stop` waits for the process to end, so the port is free when the next one binds it.
    bridge->stop();
    start();
    // Read from the new process, so the weeks must have come from the save folder. It also shows
    // that the two refused moves changed nothing.
    EXPECT_EQ(calendar_weeks(), (SaveWeeks{5, 20}));
}

} // namespace
} // namespace launcher
#endif
