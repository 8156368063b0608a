#pragma once
// The disk's floor for an install: N writers at once, each writing its share of the output's byte
// count into a file of its own, then `sync`. Nothing to read, inflate or name, so no install of
// those bytes can be faster. The bytes come from a pool of pseudo-random data made once (a virtual
// disk may write zeros or repeats faster than real data), each writer starting at its own offset
// and every 4 KiB block stamped with its writer and place;
// the pool is made before the timed part and dropped after it, so it never sits in the figures of
// the process that holds it.
// Beside it the same floor over the output's own files: the writers share out the corpus's entries
// and write each file at its size under its name (its folders made as they come), then `sync`. What
// it adds to the first floor is what making tens of thousands of files costs the file system.
#include "archive_corpus.h"
#include "bench_compare.h"
#include "corpus_content.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace launcher::bench {

class DiskFloor {
  public:
    static constexpr std::size_t CHUNK = 1u << 20;
    static constexpr std::size_t POOL = 64u << 20;

    // Untimed, before write().
    void prepare() {
        pool_.resize(POOL);
        Xorshift rng(97);
        for (std::size_t i = 0; i + 8 <= pool_.size(); i += 8) {
            const std::uint64_t v = rng.next();
            std::memcpy(pool_.data() + i, &v, 8);
        }
    }

    // Writes `bytes` in `writers` files under `dir` and syncs; false when a write failed. The pool
    // is dropped afterwards.
    bool write(const std::filesystem::path& dir, std::uint64_t bytes, unsigned writers) {
        const bool ok = write_all(dir, bytes, writers);
        std::vector<char>().swap(pool_);
        return ok;
    }

    // Writes every file of `files` under `dir` at its size, shared out over `writers`, and syncs.
    bool write_files(const std::filesystem::path& dir, const std::vector<CorpusEntry>& files,
                     unsigned writers) {
        const bool ok = write_each(dir, files, writers);
        std::vector<char>().swap(pool_);
        return ok;
    }

    // Every file there at its size.
    static bool verify_files(const std::filesystem::path& dir, const std::vector<CorpusEntry>& files) {
        std::error_code ec;
        for (const CorpusEntry& e : files)
            if (std::filesystem::file_size(dir / e.name, ec) != e.size || ec) return false;
        return true;
    }

  private:
    // `n` bytes of the pool from `at` into `chunk`, each 4 KiB block stamped with `stamp` and its place.
    void fill(std::vector<char>& chunk, std::size_t at, std::size_t n, std::uint64_t stamp,
              std::uint64_t place) const {
        std::memcpy(chunk.data(), pool_.data() + at, n);
        for (std::size_t b = 0; b + 16 <= n; b += 4096) {
            const std::uint64_t mark[2] = {stamp, place + b};
            std::memcpy(chunk.data() + b, mark, sizeof mark);
        }
    }

    // `size` bytes of the pool from `at` to `fd`, every 4 KiB block stamped with `stamp` and its
    // place: no two blocks alike. `at` moves on, so the next file starts where this one ended.
    bool write_stamped(int fd, std::vector<char>& chunk, std::size_t& at, std::uint64_t size,
                       std::uint64_t stamp) const {
        for (std::uint64_t left = size, place = 0; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, left));
            fill(chunk, at, n, stamp, place);
            if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) return false;
            left -= n;
            place += n;
            at = (at + CHUNK) % pool_.size();
        }
        return true;
    }

    bool write_each(const std::filesystem::path& dir, const std::vector<CorpusEntry>& files,
                    unsigned writers) const {
        if (pool_.empty()) return false;
        std::atomic<bool> ok{true};
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < writers; ++w) {
            threads.emplace_back([&, w] {
                std::vector<char> chunk(CHUNK);
                std::size_t at = (pool_.size() / writers * w) / CHUNK * CHUNK;
                for (std::size_t i; ok && (i = next.fetch_add(1)) < files.size();) {
                    const std::filesystem::path file = dir / files[i].name;
                    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (fd < 0) {
                        std::error_code ec;
                        std::filesystem::create_directories(file.parent_path(), ec);
                        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    }
                    if (fd < 0) {
                        ok = false;
                        break;
                    }
                    if (!write_stamped(fd, chunk, at, files[i].size, i)) ok = false;
                    ::close(fd);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        ::sync();
        return ok;
    }

    bool write_all(const std::filesystem::path& dir, std::uint64_t bytes, unsigned writers) const {
        if (pool_.empty()) return false;
        std::atomic<bool> ok{true};
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < writers; ++w) {
            const std::uint64_t share = bytes / writers + (w == 0 ? bytes % writers : 0);
            const std::filesystem::path file = dir / ("floor-" + std::to_string(w));
            threads.emplace_back([this, share, file, w, writers, &ok] {
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0) {
                    ok = false;
                    return;
                }
                std::size_t at = (pool_.size() / writers * w) / CHUNK * CHUNK;
                std::vector<char> chunk(CHUNK);
                if (!write_stamped(fd, chunk, at, share, w)) ok = false;
                ::close(fd);
            });
        }
        for (std::thread& t : threads)
            t.join();
        ::sync();
        return ok;
    }

  public:
    static bool verify(const std::filesystem::path& dir, std::uint64_t bytes, unsigned writers) {
        std::uint64_t total = 0;
        std::error_code ec;
        for (unsigned w = 0; w < writers; ++w)
            total += std::filesystem::file_size(dir / ("floor-" + std::to_string(w)), ec);
        return !ec && total == bytes;
    }

  private:
    std::vector<char> pool_;
};

} // namespace launcher::bench
