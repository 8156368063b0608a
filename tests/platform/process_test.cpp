/*
 * Starts a real recorder program as the child and checks what reached it, how its end is reported,
 * and what happens when a program is missing. The child writes a record into the folder named by
 * ORVEL_TEST_RECORD_DIR, and the tests compare that record with the ProcessSpec. start_process
 * returns while the child may still be running, so its tests wait for records to appear; after
 * run_process_and_wait they can be read at once. Shorter tests cover environment lookup and the
 * TCP probe.
 */
#include "platform/process.h"
#include "platform/tcp_probe.h"
#include "support/child_record.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace launcher::platform {
namespace {

using launcher::testing::child_recorder_path;
using launcher::testing::ChildRecord;
using launcher::testing::ScopedEnv;
using launcher::testing::TempDir;
using launcher::testing::wait_for_records;

TEST(Process, StartsWithArgumentListWorkingFolderAndAddedEnvironmentWithoutAShell) {
    TempDir records;
    TempDir work;
    // Three variables set in the parent before the start meet three fates: one is passed on, one
    // is overridden and one is taken out.
    ScopedEnv inherited("ORVEL_TEST_INHERITED", "from parent");
    ScopedEnv replaced("ORVEL_TEST_REPLACED", "old");
    ScopedEnv removed("ORVEL_TEST_REMOVED", "inherited");

    ProcessSpec command;
    command.program = child_recorder_path();
    // Texts a shell or a naive command line would split, expand or run, and the backslash runs
    // that Windows' command-line rules treat specially next to quotes.
    command.args = {"plain",          "with space",      "",          "quote\"inside",
                    "trailing\\",     "two\\\\\"q\\",    "tab\there", "a\\b\\ c\\\\",
                    "$HOME; echo no", "100% & <x> | ^!", "wörld ✓"};
    command.working_dir = work.path();
    // The value a=b shows that a name ends at the first equals sign and the rest belongs to the
    // value.
    command.added_env = {{"ORVEL_TEST_RECORD_DIR", records.path().string()},
                         {"ORVEL_TEST_REPLACED", "new"},
                         {"ORVEL_TEST_ADDED", "a=b"}};
    command.removed_env = {"ORVEL_TEST_REMOVED"};
    auto started = start_process(command);
    ASSERT_TRUE(started) << started.error();

    auto found = wait_for_records(records.path(), "child_recorder", 1);
    ASSERT_EQ(found.size(), 1u);
    const ChildRecord& r = found[0];
    // Comparing the whole list also proves that the empty argument survives and that the order
    // holds.
    EXPECT_EQ(r.args, command.args);
    EXPECT_EQ(std::filesystem::path(r.cwd), work.path());
    EXPECT_EQ(r.env.at("ORVEL_TEST_INHERITED"), "from parent");
    EXPECT_EQ(r.env.at("ORVEL_TEST_REPLACED"), "new");
    EXPECT_EQ(r.env.at("ORVEL_TEST_ADDED"), "a=b");
    // The removed variable must be missing altogether, not merely empty.
    EXPECT_EQ(r.env.count("ORVEL_TEST_REMOVED"), 0u);
}

TEST(Process, RunAndWaitGivesTheExitCode) {
    TempDir records;
    // A non-zero exit code is still a successful run: the Result holds the code, and an error is
    // kept for a run that could not be made.
    for (int code : {0, 3, 42}) {
        ProcessSpec command;
        command.program = child_recorder_path();
        command.args = {"x"};
        command.added_env = {{"ORVEL_TEST_EXIT_CODE", std::to_string(code)},
                             {"ORVEL_TEST_RECORD_DIR", records.path().string()}};
        auto r = run_process_and_wait(command);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, code);
    }
    // It waited: every run's record is already there.
    EXPECT_EQ(launcher::testing::read_records(records.path(), "child_recorder").size(), 3u);
}

TEST(Process, TheHandleTellsWhenTheChildHasEnded) {
    TempDir records;
    ProcessSpec command;
    command.program = child_recorder_path();
    command.added_env = {{"ORVEL_TEST_RECORD_DIR", records.path().string()},
                         {"ORVEL_TEST_SLEEP_MS", "1500"},
                         {"ORVEL_TEST_EXIT_CODE", "7"}};
    auto child = start_process(command);
    ASSERT_TRUE(child) << child.error();
    // Taken while the child still runs, so the checks below can show that a copy learns of the end
    // as well.
    const ChildProcess copy = *child;
    // The record appears before the child's sleep is over, which leaves a window in which it has
    // surely started and not yet ended.
    ASSERT_EQ(wait_for_records(records.path(), "child_recorder", 1).size(), 1u);
    EXPECT_TRUE(child->running()) << "still in its sleep";
    // A wait that runs out gives nullopt, the same as having no exit code yet.
    EXPECT_EQ(child->wait(std::chrono::milliseconds(10)), std::nullopt);

    // Nobody has to wait for it: the end shows by itself, in every copy.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only the copy is polled, and without calling wait. The deadline makes a stuck child fail the
    // test instead of hanging it.
    while (copy.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(copy.running());
    EXPECT_FALSE(child->running());
    // A zero timeout is enough once the child has ended, and the earlier wait that ran out did not
    // lose the code.
    EXPECT_EQ(child->wait(std::chrono::milliseconds(0)), 7) << "the code stays known";

    // A handle dropped at once leaves its child to run; it still writes its record.
    command.added_env = {{"ORVEL_TEST_RECORD_DIR", records.path().string()}};
    // The returned handle is a temporary, gone at the end of this statement.
    ASSERT_TRUE(start_process(command));
    // Two, because the first child's record is still in the same folder.
    EXPECT_EQ(wait_for_records(records.path(), "child_recorder", 2).size(), 2u);

    EXPECT_FALSE(ChildProcess{}.running()) << "no child";
    EXPECT_EQ(ChildProcess{}.wait(std::chrono::milliseconds(0)), std::nullopt);
}

TEST(Process, AMissingProgramIsAFailure) {
    TempDir dir;
    ProcessSpec command;
    command.program = dir / "no-such-program";
    auto started = start_process(command);
    ASSERT_FALSE(started);
    // The error has to name the program, so that a user can tell what was not found.
    EXPECT_THAT(started.error(), ::testing::HasSubstr("no-such-program"));
    EXPECT_FALSE(run_process_and_wait(command));
    // A bare name has no folder and must be looked up, unlike the full path above; both have to
    // fail at the start.
    command.program = "orvel-no-such-program-on-path";
    EXPECT_FALSE(start_process(command));
}

TEST(Process, EnvironmentVariableReadsSetValuesOnly) {
    {
        ScopedEnv set("ORVEL_TEST_VALUE", "abc");
        // The inner scope ends the variable's life, so the same lookup after it must give nullopt
        // and not an empty string.
        EXPECT_EQ(environment_variable("ORVEL_TEST_VALUE"), "abc");
    }
    EXPECT_EQ(environment_variable("ORVEL_TEST_VALUE"), std::nullopt);
}

TEST(TcpProbe, TellsWhetherSomethingListens) {
    // Kept outside the block so that the same port can be probed again after the server is
    // destroyed.
    int port = 0;
    {
        launcher::testing::LocalHttpServer srv;
        srv.start();
        port = srv.port();
        EXPECT_TRUE(
            tcp_connects("127.0.0.1", static_cast<std::uint16_t>(port), std::chrono::milliseconds(500)));
    }
    EXPECT_FALSE(tcp_connects("127.0.0.1", static_cast<std::uint16_t>(port), std::chrono::milliseconds(100)));
}

} // namespace
} // namespace launcher::platform
