/*
 * Starts child programs through posix_spawn and turns their wait status into a single exit code.
 * Both start functions go through spawn(), which builds the argument and environment arrays, and
 * log the outcome; start_process then hands the pid to a background waiter, while
 * run_process_and_wait blocks in the calling thread. Each pid is waited for in exactly one place,
 * since a second waitpid would find the child already reaped. The remaining functions give the
 * POSIX answers for names, separators and openers.
 */
#include "platform/process.h"
#include "platform/process_log.h"

#include "platform/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace launcher::platform {

namespace {

// Decodes each sequence to its code point, then checks the value. The bytes E2 82 AC give 0x2,
// then 0x82, then 0x20AC, which is valid for three bytes. Empty text is valid.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A length of 0 is a stray continuation byte or an impossible lead byte. Checking the
        // remaining size here keeps the loop below from reading past the end.
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // A value that would fit in fewer bytes is refused: C0 80 decodes to 0, below the 0x80
        // that two bytes start at. Surrogates and values past 0x10FFFF are refused below.
        const bool overlong =
            (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// The inherited environment less `removed`, with `added` laid over it, as "NAME=value" strings.
std::vector<std::string> merged_environment(const std::vector<EnvVar>& added,
                                            const std::vector<std::string>& removed) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        // Names compare exactly, case included. An inherited entry that is about to be replaced is
        // dropped as well, so the child doesn't see both values.
        bool dropped = std::find(removed.begin(), removed.end(), name) != removed.end();
        for (const auto& a : added)
            dropped = dropped || a.name == name;
        if (!dropped) out.emplace_back(entry);
    }
    for (const auto& a : added)
        out.push_back(a.name + "=" + a.value);
    return out;
}

// The result borrows the strings' own buffers, so the vector must outlive it and stay unchanged
// until the spawn call is done. The closing null is how the system finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

Result<pid_t> spawn(const ProcessSpec& command) {
    const std::string program = command.program.string();
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_strings = merged_environment(command.added_env, command.removed_env);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string dir = command.working_dir ? command.working_dir->string() : std::string();
    // Applied in the child only; the launcher's own working directory, which its other threads
    // share, stays as it is.
    if (command.working_dir) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Only standard input, output and error reach the child: a descriptor another thread opened
    // without close-on-exec (libcurl's socket pair, a download's connection) must not outlive us in
    // a bridge server that runs on after the launcher.
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return fail<pid_t>(fmt::format("could not start {}: {}", program, std::strerror(rc)));
    }

    // The child starts with default signal handling, whatever the launcher (or libcurl) changed.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, unlike a handled one, so SIGPIPE has to be
    // reset explicitly.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // Only a name without a slash, such as "xdg-open", is looked up in PATH; anything else is
    // taken as a path.
    const bool search = program.find('/') == std::string::npos;
    const int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
                          : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn calls return the error number themselves, so the message is made from rc and
    // not from errno.
    if (rc != 0) return fail<pid_t>(fmt::format("could not start {}: {}", program, std::strerror(rc)));
    return pid;
}

// A child that returns 3 gives 3; one killed by SIGKILL (9) gives 137.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled by this thread can interrupt the wait while the child still runs, so
        // only other errors end it.
        if (errno != EINTR) return -1;
    }
    return exit_code_of(status);
}

} // namespace

Result<ChildProcess> start_process(const ProcessSpec& command) {
    auto pid = spawn(command);
    log_process_start(command, pid ? nullptr : &pid.error());
    if (!pid) return fail<ChildProcess>(pid.error());
    // The waiter also reaps the child, so it never lingers as a zombie.
    return ChildProcess::watched([p = *pid] { return wait_for(p); });
}

Result<int> run_process_and_wait(const ProcessSpec& command) {
    auto pid = spawn(command);
    log_process_start(command, pid ? nullptr : &pid.error());
    if (!pid) return fail<int>(pid.error());
    const int code = wait_for(*pid);
    log_process_exit(command, code);
    // Real exit codes are never negative here, so -1 can only mean that the wait itself failed.
    if (code < 0) return fail<int>(fmt::format("could not wait for {}", command.program.string()));
    return code;
}

// The name is copied because getenv needs a terminating NUL, which a string_view doesn't promise.
// A value that isn't valid UTF-8 counts as unset.
std::optional<std::string> environment_variable(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v || !valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> narrow_safe_path(const std::filesystem::path& path) {
    return path.string();
}

char path_list_separator() {
    return ':';
}

std::string executable_file_name(std::string_view stem) {
    return std::string(stem);
}

std::string java_launcher_file_name() {
    return "java";
}

ProcessSpec web_page_command(const std::string& url) {
    ProcessSpec command;
    command.program = "xdg-open";
    command.args = {url};
    return command;
}

ProcessSpec folder_command(const std::filesystem::path& folder) {
    ProcessSpec command;
    command.program = "xdg-open";
    command.args = {path_to_utf8(folder)};
    return command;
}

bool opener_exit_code_tells_failure() {
    return true;
}

} // namespace launcher::platform
