/*
 * Reads back the text files in which a helper program records how it was started, and turns each
 * into a ChildRecord. A test installs the recorder under the name of the program to be launched,
 * lets the code under test start it, and then waits for records whose file names begin with a
 * given stem. ScopedEnv changes one environment variable of the test process for the length of a
 * scope.
 */
#include "support/child_record.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace launcher::testing {

namespace fs = std::filesystem;

namespace {

// No value removes the variable. On Windows an empty string removes it too, so the two cases
// differ only on other systems.
void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

ChildRecord parse_record(const fs::path& file) {
    ChildRecord r;
    // A record is written whole and then renamed into place, so once it has its name it is all there;
    // but on Windows the rename's own handle of the file refuses other openers until the writer
    // closes it, a moment later.
    std::ifstream in;
    // If the file cannot be opened within five seconds, the reading loop ends at once and the
    // record comes back empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (in.open(file, std::ios::binary); !in && std::chrono::steady_clock::now() < deadline;
         in.open(file, std::ios::binary)) {
        in.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("cwd=")) {
            r.cwd = line.substr(4);
        } else if (line.starts_with("cmdline=")) {
            r.command_line = line.substr(8);
        } else if (line.starts_with("arg=")) {
            r.args.push_back(line.substr(4));
        } else if (line.starts_with("env=")) {
            const std::string entry = line.substr(4);
            // The search starts at 1 because Windows has variables whose names begin with an
            // equals sign: "=C:=C:\dir" splits into "=C:" and "C:\dir".
            const auto eq = entry.find('=', 1);
            r.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
            // The map holds one value per name, while this list keeps each entry in file order, so
            // a name passed twice remains visible.
            r.env_names.push_back(entry.substr(0, eq));
        } else if (line.starts_with("fd=")) {
            r.fds.push_back(line.substr(3));
        }
    }
    return r;
}

} // namespace

fs::path child_recorder_path() {
    fs::path p = fs::path(ORVEL_TEST_HELPER_DIR) / "child_recorder";
#ifdef _WIN32
    p += ".exe";
#endif
    return p;
}

void install_child_recorder(const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(child_recorder_path(), target, fs::copy_options::overwrite_existing);
}

std::vector<ChildRecord> read_records(const fs::path& dir, const std::string& stem) {
    std::vector<ChildRecord> out;
    // With an error code, a folder that does not exist yet yields an empty list instead of an
    // exception, which lets the function be polled early.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // The dash ends the stem, so "game" does not match "game2-1.txt". Records come in
        // directory order, which is unspecified.
        if (name.starts_with(stem + "-") && name.ends_with(".txt")) out.push_back(parse_record(entry.path()));
    }
    return out;
}

// Looks at least once, even with a limit of zero. On timeout it returns what it has found, so
// callers must check the count.
std::vector<ChildRecord> wait_for_records(const fs::path& dir, const std::string& stem, std::size_t count,
                                          std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto found = read_records(dir, stem);
        if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The old value is copied before the change, since getenv's pointer may not survive it.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
    // A variable that was not set before is removed again.
    set_env(name_, old_);
}

} // namespace launcher::testing
