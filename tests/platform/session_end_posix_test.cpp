// The signals a logout or a terminal sends reach the launcher as a request to end, on a thread of
// the watch's own; a second one of the same kind ends the process.
#include "platform/session_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>

namespace launcher::platform {
namespace {

TEST(SessionEnd, EachSignalAsksToEndByName) {
    for (const auto& [number, name] :
         {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
        std::promise<std::pair<std::string, std::thread::id>> heard;
        auto result = heard.get_future();
        {
            SessionEndWatch watch([&heard](const std::string& why) {
                heard.set_value({why, std::this_thread::get_id()});
            });
            ASSERT_EQ(raise(number), 0) << name;
            ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
        }
        const auto [why, thread] = result.get();
        EXPECT_EQ(why, name);
        EXPECT_NE(thread, std::this_thread::get_id()) << "never inside the signal handler";
    }
}

TEST(SessionEndDeathTest, ASecondSignalEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SessionEndWatch watch([](const std::string&) {});
            raise(SIGTERM);
            raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SessionEndDeathTest, OnceTheWatchEndsASignalDoesWhatItDidBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                SessionEndWatch watch([](const std::string&) {});
            }
            raise(SIGHUP);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGHUP), "");
}

} // namespace
} // namespace launcher::platform
