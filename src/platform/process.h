#pragma once
// Child processes. Programs are always started with an argument list, never through a shell with
// a built command line (Windows: CreateProcessW with per-argument quoting).
#include "platform/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::platform {

struct EnvVar {
    std::string name, value; // UTF-8
};

struct ProcessSpec {
    // A path, or a bare name looked up the system's way (POSIX: PATH; Windows: the system folders,
    // then the usual CreateProcessW search).
    std::filesystem::path program;
    std::vector<std::string> args;                    // UTF-8, without the program itself
    std::optional<std::filesystem::path> working_dir; // empty: the launcher's own
    // The launcher's own environment plus these; a name given here replaces the inherited one
    // (compared as the OS does: case-insensitive on Windows).
    std::vector<EnvVar> added_env;
    // Inherited variables the child must not see (same name rules as above).
    std::vector<std::string> removed_env;
    // Windows: no console window for a console program (cmd, the game, the bridge server); ignored
    // elsewhere.
    bool no_window = false;
};

// A started child. The launcher asks whether it still runs (the game: the background video holds
// still while it plays) and may wait for it; it never stops it. Copies share one record, filled by
// a background waiter that also reaps the child (POSIX) or closes its handle (Windows), so a child
// whose handles are all dropped runs on untouched. Any thread may ask. The default has no child:
// never running, no exit code.
class ChildProcess {
  public:
    ChildProcess() = default;
    // False once the child has ended.
    bool running() const;
    // Waits up to `limit` for the child to end; then its exit code (POSIX: 128 + signal when killed
    // by a signal; -1 when it could not be learnt), else nothing.
    std::optional<int> wait(std::chrono::milliseconds limit) const;

  private:
    friend Result<ChildProcess> start_process(const ProcessSpec& command);
    // Starts the waiter: a detached thread that runs `wait_for_exit` (which blocks until the child
    // ends and gives its exit code) and then records the code.
    static ChildProcess watched(std::function<int()> wait_for_exit);
    struct Exit;
    explicit ChildProcess(std::shared_ptr<Exit> exit) : exit_(std::move(exit)) {}
    std::shared_ptr<Exit> exit_;
};

// Starts the program and returns without waiting for it.
Result<ChildProcess> start_process(const ProcessSpec& command);

// Starts the program and waits for it without limit; its exit code (POSIX: 128 + signal when
// killed by a signal).
Result<int> run_process_and_wait(const ProcessSpec& command);

// The launcher's own environment variable; empty when unset or not valid text.
std::optional<std::string> environment_variable(std::string_view name);

// `path` in a form a child that reads its arguments and environment through the ANSI code page
// (a narrow `main`) receives intact: the path itself where that code page holds every character of
// it; otherwise its 8.3 short form (the folders that exist shortened, a missing rest kept) when
// that is held; nothing when neither is. A child given the long form would find no such file.
// POSIX: the path itself.
std::optional<std::string> narrow_safe_path(const std::filesystem::path& path);

// Separator of PATH and class-path lists: ';' on Windows, ':' elsewhere.
char path_list_separator();

// "name.exe" on Windows, "name" elsewhere.
std::string executable_file_name(std::string_view stem);

// The Java launcher to use for a background server: "javaw.exe" (no console) on Windows, "java"
// elsewhere.
std::string java_launcher_file_name();

// How this OS opens a web page in the default browser and a folder in the file manager
// (Windows: cmd /C start "" URL and explorer PATH; elsewhere xdg-open).
ProcessSpec web_page_command(const std::string& url);
ProcessSpec folder_command(const std::filesystem::path& folder);
// Whether those openers' exit codes tell a failure: xdg-open's do; explorer ends with 1 even when it
// opened the folder, so on Windows only a failed start counts.
bool opener_exit_code_tells_failure();

} // namespace launcher::platform
