// The dialog is zenity's, run as a child process with an argument list (no shell) and read from its
// standard output.
#include "platform/file_dialog.h"

#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace launcher::platform {

namespace {

// Unit separator: it cannot be part of a file name a user picks in a dialog by any normal means.
constexpr char SEPARATOR = '\x1f';

std::string filter_argument(const std::string& name, const std::vector<std::string>& extensions) {
    std::string arg = "--file-filter=" + name + " |";
    for (const auto& ext : extensions)
        arg += " *." + ext;
    return arg;
}

} // namespace

std::vector<std::filesystem::path> open_file_dialog(const std::string& title, const std::string& filter_name,
                                                    const std::vector<std::string>& extensions,
                                                    bool multi_select) {
    std::vector<std::string> args = {"zenity", "--file-selection", "--title=" + title};
    if (!extensions.empty()) args.push_back(filter_argument(filter_name, extensions));
    if (multi_select) {
        args.push_back("--multiple");
        args.push_back(std::string("--separator=") + SEPARATOR);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // The dialog sees its pipe as standard output and none of the launcher's other descriptors.
    int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    if (rc == 0) rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return {};
    }

    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // zenity exits with 1 on cancel and 5 on its own time-out; only 0 is a choice.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};

    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    std::vector<std::filesystem::path> chosen;
    std::string_view rest = out;
    const char sep = multi_select ? SEPARATOR : '\n';
    while (!rest.empty()) {
        auto cut = rest.find(sep);
        std::string_view item = rest.substr(0, cut);
        if (!item.empty()) chosen.push_back(path_from_utf8(item));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return chosen;
}

} // namespace launcher::platform
