#include "launch_fixture.h"
#include "platform/files.h"
#include "processes/bridge_start.h"

#include <atomic>
#include <thread>

namespace launcher {
namespace {

using platform::path_to_utf8;

TEST_F(LaunchFixture, ClosedPortStartsJavaWithTheBridgeCommandLineAndWaitsForIt) {
    install_java();
    ASSERT_TRUE(ensure_bridge_server(root.path(), "/apks/my game.apk", quick_bridge()));
    auto starts = testing::read_records(records.path(), java_stem);
    ASSERT_EQ(starts.size(), 1u);

    // Below the install root (the working folder) by relative names, which any code page holds.
    const char sep = platform::path_list_separator();
    const std::filesystem::path backend = std::filesystem::path("build") / "backend";
    const std::string class_path =
        path_to_utf8(backend / "bridge") + sep + path_to_utf8(backend / "gson.jar") + sep +
        path_to_utf8(backend / "org-json.jar") + sep + path_to_utf8(backend / "classes1.jar") + sep +
        path_to_utf8(backend / "mixal_backend.jar");
    const std::vector<std::string> expected = {
        "-Xverify:none",
        "-Dmixal.dataRoot=" + path_to_utf8(std::filesystem::path("build") / "fs" / "data" / "user" / "0" /
                                           "com.quellaris.orvelx"),
        "-Dmixal.apk=/apks/my game.apk",
        "-cp",
        class_path,
        "MixalBridgeServer"};
    // Compared argument by argument, so the space in my game.apk must arrive inside a single
    // argument.
    EXPECT_EQ(starts[0].args, expected);
    EXPECT_EQ(std::filesystem::path(starts[0].cwd), root.path());
}

TEST_F(LaunchFixture, BridgeAlreadyListeningStartsNoJava) {
    // Java is installed although it must not run: otherwise an empty record list would prove
    // nothing.
    install_java();
    testing::LocalHttpServer bridge;
    bridge.start();
    auto opts = quick_bridge();
    opts.port = static_cast<std::uint16_t>(bridge.port());
    EXPECT_TRUE(ensure_bridge_server(root.path(), "a.apk", opts));
    EXPECT_TRUE(testing::read_records(records.path(), java_stem).empty());
}

TEST_F(LaunchFixture, MissingJavaIsFalseWithoutStartingAnything) {
    EXPECT_FALSE(ensure_bridge_server(root.path(), "a.apk", quick_bridge()));
    EXPECT_TRUE(testing::read_records(records.path(), java_stem).empty());
}

TEST_F(LaunchFixture, JavaThatNeverListensIsFalseAfterTheProbes) {
    install_java();
    testing::ScopedEnv no_listen("ORVEL_TEST_NO_LISTEN", "1");
    EXPECT_FALSE(ensure_bridge_server(root.path(), "a.apk", quick_bridge(5)));
    // Waits for the record because the call can give up before the new process has written it.
    EXPECT_EQ(testing::wait_for_records(records.path(), java_stem, 1).size(), 1u);
}

TEST_F(LaunchFixture, ConcurrentCallersStartOneServer) {
    install_java();
    // The stand-in takes a while to listen, so both callers see the port closed at first.
    testing::ScopedEnv slow("ORVEL_TEST_LISTEN_DELAY_MS", "300");
    // Plain bools suffice: each is written by one thread and read only after both joins.
    bool a = false, b = false;
    std::thread first([&] { a = ensure_bridge_server(root.path(), "a.apk", quick_bridge()); });
    std::thread second([&] { b = ensure_bridge_server(root.path(), "a.apk", quick_bridge()); });
    first.join();
    second.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(testing::read_records(records.path(), java_stem).size(), 1u);
}

TEST_F(LaunchFixture, ACallerBehindAnotherKeepsItsOwnBound) {
    install_java();
    // Keeps the port closed for 2000 ms, long enough for the second, impatient call to start and
    // give up while the first is still waiting.
    testing::ScopedEnv slow("ORVEL_TEST_LISTEN_DELAY_MS", "2000");
    testing::ScopedEnv lifetime("ORVEL_TEST_LIFETIME_MS", "500");
    // Atomic because it is read below while the starter thread may still be running; first is read
    // only after the join.
    std::atomic<bool> first_done = false;
    bool first = false;
    std::thread starter([&] {
        first = ensure_bridge_server(root.path(), "a.apk", quick_bridge(400));
        first_done = true;
    });
    // The first caller has started the server and waits for it to listen, holding the start.
    ASSERT_EQ(testing::wait_for_records(records.path(), java_stem, 1).size(), 1u);
    auto brief = quick_bridge(2);
    brief.first_probe_timeout = std::chrono::milliseconds(20);
    EXPECT_FALSE(ensure_bridge_server(root.path(), "a.apk", brief));
    // Has to come before the join, after which the flag would be true in any case.
    EXPECT_FALSE(first_done) << "the second caller waited for the first one to finish";
    starter.join();
    EXPECT_TRUE(first);
    EXPECT_EQ(testing::read_records(records.path(), java_stem).size(), 1u) << "one server started";
}

} // namespace
} // namespace launcher
