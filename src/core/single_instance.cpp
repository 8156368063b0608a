#include "core/single_instance.h"

#include "core/install_paths.h"
#include "platform/files.h"

#include <fmt/format.h>

#include <charconv>
#include <random>
#include <string>
#include <thread>

namespace launcher {

namespace {

constexpr std::size_t TOKEN_HEX_DIGITS = 32;

std::string random_token() {
    std::random_device rd;
    std::string token;
    while (token.size() < TOKEN_HEX_DIGITS)
        token += fmt::format("{:08x}", rd());
    return token.substr(0, TOKEN_HEX_DIGITS);
}

struct Doorbell {
    std::uint16_t port = 0;
    std::string token;
};

// The lock file's text: "<port> <token>\n". Anything else (a launcher still writing it, or a file
// left by an older build) reads as nothing.
std::optional<Doorbell> parse_doorbell(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    Doorbell d;
    const char* end = text.data() + space;
    auto [ptr, ec] = std::from_chars(text.data(), end, d.port);
    if (ec != std::errc() || ptr != end || d.port == 0) return std::nullopt;
    std::string_view token = text.substr(space + 1);
    if (!token.empty() && token.back() == '\n') token.remove_suffix(1);
    if (token.size() != TOKEN_HEX_DIGITS) return std::nullopt;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    d.token = std::string(token);
    return d;
}

// The running launcher writes its doorbell just after taking the lock, so a start that comes a
// moment later may find the file empty for a while.
void ask_running_launcher_to_show(const std::filesystem::path& lock_file, std::chrono::milliseconds ask_for) {
    const auto deadline = std::chrono::steady_clock::now() + ask_for;
    do {
        if (auto text = platform::read_file_text(lock_file)) {
            if (auto bell = parse_doorbell(*text)) {
                if (platform::ring_doorbell(bell->port, bell->token, std::chrono::milliseconds(500))) return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
}

// The lock file for a root where none can be made: one name per root path (FNV-1a of its text).
std::filesystem::path fallback_lock_path(const std::filesystem::path& install_root) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(install_root, ec);
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : platform::path_to_utf8(ec ? install_root : absolute.lexically_normal())) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return (ec ? std::filesystem::path() : temp) / fmt::format("orvel-launcher-{:016x}.lock", hash);
}

} // namespace

InstanceClaim::InstanceClaim(const std::filesystem::path& install_root, std::function<void()> on_show_request,
                             std::chrono::milliseconds ask_for)
    : lock_(std::make_unique<platform::FileLock>(instance_lock_path(install_root))),
      lock_file_(instance_lock_path(install_root)) {
    if (lock_->state() == platform::FileLock::State::Unavailable) {
        lock_file_ = fallback_lock_path(install_root);
        lock_ = std::make_unique<platform::FileLock>(lock_file_);
    }
    switch (lock_->state()) {
    case platform::FileLock::State::Held: {
        std::string token = random_token();
        doorbell_ = platform::LoopbackDoorbell::open(token, std::move(on_show_request));
        // Without a doorbell a later start still steps aside; it just cannot raise this window.
        lock_->write(doorbell_ ? fmt::format("{} {}\n", doorbell_->port(), token) : std::string());
        break;
    }
    case platform::FileLock::State::HeldByOther:
        ask_running_launcher_to_show(lock_file_, ask_for);
        break;
    case platform::FileLock::State::Unavailable:
        break; // not even the temporary folder takes a file: nothing to guard with
    }
}

} // namespace launcher
