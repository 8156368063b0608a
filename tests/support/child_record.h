#pragma once
// Reading what the child_recorder helper wrote about one of its runs, and placing the helper where
// the launcher expects a program.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace launcher::testing {

struct ChildRecord {
    std::string cwd;
    std::string command_line; // Windows: the raw command line the child received
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::vector<std::string> env_names; // in the order of the child's environment
    std::vector<std::string> fds;       // "<n> <target>" of each descriptor the child started with (Linux)
};

// The helper executable built beside the tests.
std::filesystem::path child_recorder_path();

// Copies the helper to `target` (creating folders), keeping it executable.
void install_child_recorder(const std::filesystem::path& target);

// The records in `dir` of runs under the program name `stem`, once at least `count` exist or the
// deadline passes (then whatever is there).
std::vector<ChildRecord> wait_for_records(const std::filesystem::path& dir, const std::string& stem,
                                          std::size_t count,
                                          std::chrono::milliseconds limit = std::chrono::seconds(20));

// The records present now.
std::vector<ChildRecord> read_records(const std::filesystem::path& dir, const std::string& stem);

// Sets (or with nullopt unsets) an environment variable of the test process for one scope.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace launcher::testing
