// The lines jobs leave in the log, read back through the log's file.
#include "core/job_log.h"

#include "core/game_data_files.h"
#include "gamedata/download.h"
#include "platform/files.h"
#include "support/game_data_fixture.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace launcher {
namespace {

using ::testing::HasSubstr;

TEST(JobLog, AFailingDownloadNamesHostStatusAndRetries) {
    testing::LogCapture log;
    testing::GameDataHost host;
    host.server.push_faults(host.part_path_on_host(0), testing::Fault{testing::FaultKind::Status, 500}, 16);
    testing::GuiHarness gui;
    LauncherApp& app = gui.app();
    std::atomic<bool> ended{false};
    // The feature's own end, with the download's body on the fixture's quick retries.
    ASSERT_TRUE(app.feature<GameDataFeature>()
                    .jobs
                    .try_start([](GameDataState&) {},
                               [&host, task = GameDataTask{app.feature<GameDataFeature>().jobs.task()}] {
                                   log_job_start("download");
                                   download_game_data(host.root.path(), task, host.endpoints, host.options);
                               },
                               [&ended, done = app.feature<GameDataFeature>().on_job_done(app.install(),
                                                                                          "download")] {
                                   done();
                                   ended = true;
                               })
                    .started());
    ASSERT_TRUE(testing::eventually([&] {
        gui.frame();
        return ended.load();
    }));
    const std::string text = log.text();

    const std::string where =
        host.endpoints.download_base.substr(host.endpoints.download_base.find("://") + 3);
    const std::string part = host.part_path_on_host(0);
    EXPECT_THAT(text, HasSubstr("download: started"));
    EXPECT_THAT(text, HasSubstr("http GET " + where + " " + part));
    EXPECT_THAT(text, HasSubstr(": status 500, "));
    EXPECT_THAT(text, HasSubstr("retry 1 of 15 in "));
    EXPECT_THAT(text, HasSubstr("retry 15 of 15 in "));
    EXPECT_THAT(text, HasSubstr("download: failed: Download failed (" + std::string(PART_NAMES[0]) +
                                "): " + host.endpoints.download_base + part + ": status code 500"));
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_LT(lines, 80) << "a line per request and retry, none per chunk or per second:\n" << text;
}

TEST(JobLog, ABusyHostsWaitIsOneLineWithItsRetryAfter) {
    testing::LogCapture log;
    testing::GameDataHost host;
    testing::Fault busy{testing::FaultKind::Status, 503};
    busy.retry_after = "3";
    host.server.push_faults(host.part_path_on_host(1), busy, 1);
    testing::JobRecorder rec;
    download_game_data(host.root.path(), rec.context(make_stop_flag()), host.endpoints, host.options);
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr(std::string(PART_NAMES[1]) +
                                ": the host is busy (Retry-After 3 s): retry 1 of 15 in 3 s"));
    EXPECT_EQ(text.find("Retry-After"), text.rfind("Retry-After")) << "one line for the whole wait";
    EXPECT_THAT(text, HasSubstr(" files, 0 failed")) << "the extraction that followed, with its counts";
}

TEST(JobLog, ARefusedApkSaysWhy) {
    testing::LogCapture log;
    testing::GuiHarness gui;
    testing::write_file(gui.root() / "x.apk", "a text file named like an APK");
    gui.frame();
    gui.answer_dialogs_with({gui.root() / "x.apk"});
    gui.click_control("card2_apk");
    EXPECT_THAT(log.text(), HasSubstr("APK rebuild: " + platform::path_to_utf8(gui.root() / "x.apk") +
                                      " refused: Not an APK: x.apk has no lib/arm64-v8a/libapp.so"));
}

} // namespace
} // namespace launcher
