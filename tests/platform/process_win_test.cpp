// What only Windows has: one command line that the child splits itself, an environment block the
// system wants sorted, names compared without case, and programs found in the system folders.
#include "platform/process.h"
#include "support/child_record.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <set>
#include <string_view>

namespace launcher::platform {
namespace {

using launcher::testing::child_recorder_path;
using launcher::testing::ScopedEnv;
using launcher::testing::TempDir;
using launcher::testing::wait_for_records;

std::string upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(ProcessWin, CommandLineQuotesOnlyWhatNeedsItAndEscapesQuotes) {
    TempDir records;
    ProcessSpec command;
    command.program = child_recorder_path();
    command.args = {"plain", "https://x.example/?a=1&b=2", "C:\\dir\\", "C:\\a b\\", "say \"hi\"", "x\\\\\"y",
                    ""};
    command.added_env = {{"ORVEL_TEST_RECORD_DIR", records.path().string()}};
    ASSERT_TRUE(start_process(command));
    auto found = wait_for_records(records.path(), "child_recorder", 1);
    ASSERT_EQ(found.size(), 1u);
    // Backslashes stay single except before a quote; cmd's '&' keeps the URL one argument.
    const std::string expected_tail =
        R"( plain "https://x.example/?a=1&b=2" C:\dir\ "C:\a b\\" "say \"hi\"" "x\\\\\"y" "")";
    EXPECT_TRUE(found[0].command_line.ends_with(expected_tail)) << found[0].command_line;
    EXPECT_EQ(found[0].args, command.args);
}

TEST(ProcessWin, EnvironmentBlockIsSortedAndNamesMatchWithoutCase) {
    TempDir records;
    ScopedEnv inherited("Orvel_Test_Case", "old");
    ScopedEnv late("ZZ_ORVEL_TEST", "z");
    ProcessSpec command;
    command.program = child_recorder_path();
    command.added_env = {{"ORVEL_TEST_RECORD_DIR", records.path().string()},
                         {"ORVEL_TEST_CASE", "new"},
                         {"AA_ORVEL_TEST", "a"}};
    ASSERT_TRUE(start_process(command));
    auto found = wait_for_records(records.path(), "child_recorder", 1);
    ASSERT_EQ(found.size(), 1u);
    const auto& r = found[0];

    // The names the launcher sent. Wine's start-up of the child moves its own variables and
    // SYSTEMDRIVE/SYSTEMROOT to the end of the block, so those are not looked at.
    std::set<std::string> sent = {"ORVEL_TEST_RECORD_DIR", "ORVEL_TEST_CASE", "AA_ORVEL_TEST"};
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            const std::wstring_view line(p);
            const std::wstring name(line.substr(0, line.find(L'=', 1)));
            sent.insert(upper(std::string(name.begin(), name.end()))); // the test's names are ASCII
        }
        FreeEnvironmentStringsW(block);
    }
    std::vector<std::string> names;
    for (const auto& n : r.env_names)
        if (sent.count(upper(n)) && !n.starts_with("=") && !upper(n).starts_with("WINE") &&
            !upper(n).starts_with("SYSTEM"))
            names.push_back(upper(n));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "the block is not in sorted order";
    EXPECT_EQ(std::count(names.begin(), names.end(), "ORVEL_TEST_CASE"), 1);
    EXPECT_EQ(r.env.at("ORVEL_TEST_CASE"), "new");
    EXPECT_EQ(r.env.at("AA_ORVEL_TEST"), "a");
    EXPECT_EQ(r.env.at("ZZ_ORVEL_TEST"), "z");
}

TEST(ProcessWin, EnvironmentVariableThatIsNotTextReadsAsAbsent) {
    // A lone surrogate has no UTF-8 form.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEL_TEST_VALUE", L"a\xD800"));
    EXPECT_EQ(environment_variable("ORVEL_TEST_VALUE"), std::nullopt);
    SetEnvironmentVariableW(L"ORVEL_TEST_VALUE", nullptr);
}

TEST(ProcessWin, BareNamesComeFromTheSystemFolderNotTheWorkingFolder) {
    TempDir work;
    TempDir records;
    // A stand-in named like the shell, in the folder the child starts in.
    launcher::testing::install_child_recorder(work / "cmd.exe");
    ProcessSpec command;
    command.program = "cmd";
    command.args = {"/C", "exit", "5"};
    command.working_dir = work.path();
    command.added_env = {{"ORVEL_TEST_RECORD_DIR", records.path().string()}};
    command.no_window = true;
    auto code = run_process_and_wait(command);
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 5);
    EXPECT_TRUE(launcher::testing::read_records(records.path(), "cmd").empty());
}

} // namespace
} // namespace launcher::platform
