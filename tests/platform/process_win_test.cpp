// What only Windows has: one command line that the child splits itself, an environment block the
// system wants sorted, names compared without case, and programs found in the system folders.
#include "platform/files.h"
#include "platform/process.h"
#include "support/child_record.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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

// A path of no single ANSI code page ("ü" is missing from the Far East ones, Cyrillic and Greek
// from the Western ones): a narrow-`main` child must get it in a form it reads back intact.
TEST(ProcessWin, PathsOutsideTheAnsiCodePageArePassedAsTheirShortForm) {
    TempDir dir;
    const std::filesystem::path folder =
        dir.path() / std::filesystem::path(L"J\u00fcrgen \u041e\u0420\u0412\u0415\u041b \u0395\u03bb");
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "app.apk";
    {
        std::FILE* f = _wfopen(file.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fputs("apk", f);
        std::fclose(f);
    }
    const bool utf8_code_page = GetACP() == CP_UTF8;
    struct Case {
        std::filesystem::path path;
        bool exists;
    };
    const Case cases[] = {
        {file, true},
        {folder, true},
        {folder / "orvel_last.log", false}, // a file the child will write: the folder shortened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(path_to_utf8(c.path));
        const auto passed = narrow_safe_path(c.path);
        ASSERT_TRUE(passed);
        if (utf8_code_page) continue;
        // What the child's narrow view holds, and what its narrow calls find there.
        const std::wstring wide = path_from_utf8(*passed).native();
        BOOL lossy = FALSE;
        std::string ansi(wide.size() * 2 + 1, '\0');
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi.data(),
                                          static_cast<int>(ansi.size()), nullptr, &lossy);
        ASSERT_GT(n, 0);
        EXPECT_FALSE(lossy) << *passed;
        EXPECT_EQ(GetFileAttributesA(ansi.c_str()) != INVALID_FILE_ATTRIBUTES, c.exists) << *passed;
        if (!c.exists) {
            EXPECT_TRUE(passed->ends_with("\\orvel_last.log")) << *passed;
        }
    }
    // Plain names pass as they are.
    EXPECT_EQ(narrow_safe_path(dir.path() / "plain.apk"), path_to_utf8(dir.path() / "plain.apk"));
    // A missing file whose own name the code page cannot hold has no form that works.
    if (!utf8_code_page) {
        EXPECT_FALSE(narrow_safe_path(dir.path() / std::filesystem::path(L"\u041e\u0420\u0412.apk")));
    }
}

} // namespace
} // namespace launcher::platform
