#pragma once
// A fresh folder under the system temp folder, removed with everything in it at scope end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  private:
    std::filesystem::path path_;
};

// Writes `data` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view data);
// Creates a file of `size` bytes (sparse where the OS allows).
void write_sized_file(const std::filesystem::path& path, std::uint64_t size);
std::string read_file(const std::filesystem::path& path);

} // namespace launcher::testing
