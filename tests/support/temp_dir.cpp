/*
 * Gives a test its own folder and helpers that write, size and read whole files in binary mode.
 * The folder name joins a clock reading, a random number and a counter shared by the process, so
 * folders alive at the same time get different paths. The destructor deletes the whole tree.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

namespace launcher::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() / ("orvel-test-" + std::to_string(stamp) + "-" + std::to_string(rd()) +
                                         "-" + std::to_string(counter++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is not thrown; an exception leaving a destructor would
    // end the process.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view data) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_sized_file(const fs::path& path, std::uint64_t size) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    { std::ofstream out(path, std::ios::binary | std::ios::trunc); }
    // Growing the empty file makes it read as zeros, without passing `size` bytes through a
    // stream.
    fs::resize_file(path, size);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace launcher::testing
