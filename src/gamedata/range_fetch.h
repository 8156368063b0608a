#pragma once
// The parts fetched as byte ranges on a pool of connections at once, all parts in flight together:
// a host that caps each connection, or a long lossy path where one TCP connection fills little of
// the link, gives the sum of the connections instead. The pool starts small and grows while the
// total rate still grows, shrinks when the host is busy or drops connections, and the whole host
// waits as one (backoff, Retry-After). Each part's range map (core/part_ranges.h) says what is on
// disk, so a pause, a kill or a dropped connection resumes only the missing ranges.
#include "core/endpoints.h"
#include "core/game_data_task.h"
#include "gamedata/options.h"
#include "gamedata/part_transfer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace launcher {

struct RangedPart {
    std::string name; // on the host and in messages
    std::filesystem::path file;
    std::uint64_t size = 0; // the host's own figure
};

enum class RangedEnd {
    Complete,       // every part's map covers the part
    Paused,         // the pause flag was seen; every connection stopped
    NoRanges,       // the host answered a range with the whole file (ignores Range, or the file
                    // changed under If-Range): the rest is for one connection, as before
    Changed,        // a 206 of another version of `part` than the one on disk
    CannotOpen,     // a part file could not be opened for writing
    DiskError,      // a received chunk could not be written
    RequestsFailed, // the attempt limit ran out on requests that got no usable reply
    ReadsFailed,    // ... on replies that broke off
};

struct RangedOutcome {
    RangedEnd end = RangedEnd::Complete;
    std::size_t part = 0; // index into the parts the end concerns
    std::string error;    // the last failure's text
};

struct RangedProgress {
    std::uint64_t done_bytes = 0; // over the given parts, on disk and arriving
    double speed_mb_s = -1;       // smoothed over the connections; below 0 until measured
    bool arriving = false;        // bytes came since the last report
    std::size_t lowest_incomplete = 0;
    std::size_t connections = 0;
};

struct RangedHooks {
    // Every publish interval while anything runs (and once at the start, with no speed).
    std::function<void(const RangedProgress&)> on_progress;
    // A failure the whole host now waits for; while a busy host's Retry-After runs, again every
    // second with the whole seconds left.
    std::function<void(PartRetry why, std::size_t part, std::uint32_t attempts, std::uint64_t done_bytes,
                       std::chrono::seconds left)>
        on_retry;
};

struct RangedRules {
    std::size_t first_connections = 4;
    std::size_t max_connections = 16; // for the host, over every part
    std::uint64_t range_bytes = std::uint64_t{4} << 20;
    // A range still in flight is halved for an idle connection while both halves are at least this.
    std::uint64_t min_split_bytes = std::uint64_t{256} << 10;
    // Another connection is kept while each one added raised the total by this fraction of the
    // total before (10 %), or by half an average connection's share where that is less (a host that
    // caps each connection: the eleventh of equals adds only a tenth).
    double growth_per_connection = 0.10;
    // After each step the pool settles for this long, then the total is measured for as long; or
    // for four of the host's reply times each where that is longer (a long path's new connections
    // are still in slow start), at most 2 s.
    std::chrono::milliseconds measure_window{250};
    std::chrono::milliseconds checkpoint_interval{2000}; // data flushed, then the maps written
    std::uint32_t give_up_at = 16;
    // The start already had to wait for the host (it was down or busy): the connections come back
    // one at a time, as after an outage.
    bool met_outage = false;
    std::chrono::milliseconds outage_ceiling{0}; // the longest wait of that start's last retry
};

// Fetches every byte the parts' maps lack. `parts` must have sizes the host reported.
RangedOutcome fetch_parts_by_ranges(const Endpoints& endpoints, std::span<const RangedPart> parts,
                                    const GameDataTask& ctx, const GameDataOptions& options,
                                    const RangedHooks& hooks, const RangedRules& rules = {});

} // namespace launcher
