/*
 * Finds the files whose length or CRC-32 differs from what is expected, or that can't be read.
 * Worker threads claim files through one atomic counter and record results under a mutex, while
 * the calling thread sleeps on a condition variable and reports progress. A file ends up counted
 * as checked or as stopped, and the wait is over when the two add up to the whole list.
 */
#include "gamedata/verify.h"

#include "platform/cpu.h"
#include "platform/file_copy.h"
#include "platform/inflate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

namespace launcher {

namespace {

constexpr std::size_t READ_BYTES = 1u << 20;
// Beyond this many threads the disk is the limit, not the CRC.
constexpr unsigned MAX_VERIFY_THREADS = 8;

bool intact(const FileToVerify& file, std::span<char> buffer) {
    auto in = platform::InputFile::open(file.path);
    // The length is compared first, so a file of the wrong size is rejected without reading its
    // contents.
    if (!in || in->size() != file.size) return false;
    std::uint32_t crc = 0;
    for (std::uint64_t at = 0; at < file.size;) {
        auto got = in->read_at(at, buffer);
        // A read of nothing before the expected end counts as damage; without this the loop would
        // never advance.
        if (!got || *got == 0) return false;
        crc = platform::crc32_update(crc, buffer.first(*got));
        at += *got;
    }
    return crc == file.crc;
}

} // namespace

std::vector<std::size_t> find_damaged_files(const std::vector<FileToVerify>& files,
                                            const std::function<void(std::size_t)>& progress,
                                            const std::function<bool()>& should_stop) {
    // Largest first, so that no long file starts last.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });

    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t checked = 0;
    std::size_t stopped = 0; // files left unchecked by a stop
    std::vector<std::size_t> damaged;
    auto work = [&] {
        auto buffer = std::make_unique<char[]>(READ_BYTES);
        for (std::size_t at; (at = next.fetch_add(1)) < order.size();) {
            if (should_stop && should_stop()) {
                // This file and every one after it: no thread takes another.
                const std::size_t left = order.size() - std::min(order.size(), next.exchange(order.size()));
                std::lock_guard lock(mutex);
                stopped += left + 1;
                changed.notify_one();
                break;
            }
            const bool ok = intact(files[order[at]], std::span<char>(buffer.get(), READ_BYTES));
            std::lock_guard lock(mutex);
            if (!ok) damaged.push_back(order[at]);
            ++checked;
            changed.notify_one();
        }
    };
    const unsigned count = static_cast<unsigned>(
        std::min<std::size_t>({platform::usable_cores(), MAX_VERIFY_THREADS, files.size()}));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads that started do the work
        }
    }
    // With no worker the calling thread does everything first, and progress then hears only the
    // final count.
    if (threads.empty()) work();
    {
        std::unique_lock lock(mutex);
        for (std::size_t seen = 0; seen + stopped < files.size();) {
            changed.wait(lock, [&] { return checked != seen || checked + stopped == files.size(); });
            // Woken with nothing newly checked, so the remaining files were all given up by a
            // stop.
            if (checked == seen) break;
            seen = checked;
            // Released so that workers can record results during the callback; several may finish
            // meanwhile and be reported as one jump.
            lock.unlock();
            if (progress) progress(seen);
            lock.lock();
        }
    }
    // The workers use this function's locals, and `damaged` is read below without the lock, so all
    // must have ended.
    for (std::thread& t : threads)
        t.join();
    std::sort(damaged.begin(), damaged.end());
    return damaged;
}

} // namespace launcher
