/*
 * Downloads several parts at once over a pool of connections, each asking for one byte range and
 * writing it at its own offset in the part's file. The loop in run() drives everything: free gaps
 * go to new transfers, the handlers check each reply and write its chunks, and on_ended either
 * books the result or counts a failure. A transfer's bytes first belong to its Flight, then move
 * into the part's ranges, which checkpoint() saves so that a later start can resume. Failures and
 * waits go through one shared pace, which also sets how many connections may run. The first final
 * reason put in `end_` stops the loop, and the transfers are stopped before the last checkpoint so
 * that what they wrote is kept.
 */
#include "gamedata/range_fetch.h"

#include "core/part_ranges.h"
#include "gamedata/content_headers.h"
#include "gamedata/game_data_requests.h"
#include "gamedata/rate_limit.h"
#include "gamedata/retry_policy.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace launcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A byte in neither `ranges.written` nor `in_flight` is free to be asked for, which is how
// next_gap finds work. `flights` goes up and down together with the entries of `in_flight`.
struct PartState {
    RangedPart part;
    PartRanges ranges;                // written and accepted
    std::vector<ByteRange> in_flight; // asked for by a running transfer
    // Opened by the first reply that passes the checks, then shared by the part's transfers.
    std::optional<platform::OutputFile> out;
    // Empty until a stored one is read or a reply brings one; from then on later replies are
    // compared with it.
    std::string validator;
    bool map_stale = false; // `ranges` holds more than the map on disk
    std::size_t flights = 0;
};

// Why a handler stopped its own transfer. Mismatch and TooLong count as failed attempts and are
// retried; the other faults end the whole fetch. A broken connection leaves None here and is
// judged by the transfer's result.
enum class Fault { None, Mismatch, TooLong, NoRanges, Changed, CannotOpen, DiskError };

// The positions keep the order first <= accepted <= next <= end <= asked_end. A transfer that
// asked for [0, 1000) and is split with `next` at 400 gets `end` 700, while `asked_end` stays 1000
// because the host still sends the whole range.
struct Flight {
    std::size_t part = 0;
    std::uint64_t first = 0;
    std::uint64_t asked_end = 0; // what the request asked for (exclusive)
    std::uint64_t end = 0;       // lowered when the rest went to another connection
    std::uint64_t next = 0;      // the next byte to write
    std::uint64_t accepted = 0;  // [first, accepted) is in the part's ranges already
    SteadyTime asked_at{};
    Clock::time_point asked_on_clock = Clock::now(); // for the host's reply time
    bool replied = false;
    Fault fault = Fault::None;
    std::string error;
    std::optional<std::uint64_t> retry_after;
    bool busy = false; // a 429 or 503
};

// The lowest bytes of [0, size) that are neither written nor asked for, at most `most` of them.
std::optional<ByteRange> next_gap(const PartState& p, std::uint64_t most) {
    // Moves `at` past whatever covers it, and scans both lists again until a pass moves nothing,
    // as a range in one list may end where one in the other begins. With [0, 100) in flight and
    // [100, 200) written, the first pass reaches 100 and the second 200.
    std::uint64_t at = 0;
    for (;;) {
        bool moved = false;
        for (const auto* list : {&p.ranges.written, &p.in_flight}) {
            for (const auto& r : *list) {
                if (r.first <= at && at < r.end) {
                    at = r.end;
                    moved = true;
                }
            }
        }
        if (!moved) break;
    }
    if (at >= p.part.size) return std::nullopt;
    // The gap also ends where the next taken range begins: at 200 with `most` 50 and [230, 300)
    // written, the result is [200, 230).
    std::uint64_t end = std::min(p.part.size, at + most);
    for (const auto* list : {&p.ranges.written, &p.in_flight})
        for (const auto& r : *list)
            if (r.first > at) end = std::min(end, r.first);
    return ByteRange{at, end};
}

// The first byte is enough to tell the entries apart, as no two running transfers of a part start
// at the same byte. The end would not do: after a split, both transfers' entries end at the same
// place.
void remove_in_flight(PartState& p, ByteRange r) {
    auto it = std::find_if(p.in_flight.begin(), p.in_flight.end(),
                           [&](const ByteRange& x) { return x.first == r.first; });
    if (it != p.in_flight.end()) p.in_flight.erase(it);
}

// Keeps references to the caller's objects, so they must outlive it. It serves a single run:
// `end_` and the state of the parts are not reset.
class RangeFetch {
  public:
    RangeFetch(const Endpoints& endpoints, std::span<const RangedPart> parts, const GameDataTask& ctx,
               const GameDataOptions& options, const RangedHooks& hooks, const RangedRules& rules)
        : endpoints_(endpoints), ctx_(ctx), options_(options), hooks_(hooks), rules_(rules), time_{options},
          pool_(options.client) {
        for (const auto& wanted : parts) {
            PartState p;
            p.part = wanted;
            p.ranges = part_on_disk(wanted.file);
            // An older map for another size is of another file: nothing of it is trusted.
            if (p.ranges.size != wanted.size) {
                // A recorded size of 0 names no other file, so its ranges stay and just take on
                // the wanted size.
                if (p.ranges.size != 0) p.ranges.written.clear();
                p.ranges.size = wanted.size;
                p.map_stale = true;
            }
            // Nothing past the part's end counts (an older, longer file is complete, not cut).
            std::vector<ByteRange> kept;
            // With a wanted size of 1000, [800, 1200) is kept as [800, 1000) and [1300, 1400) is
            // dropped.
            for (const auto& r : p.ranges.written)
                if (r.first < wanted.size) kept.push_back({r.first, std::min(r.end, wanted.size)});
            if (kept != p.ranges.written) p.map_stale = true;
            p.ranges.written = std::move(kept);
            // Without a readable validator file the part starts with none, and the first reply
            // that has one sets it.
            p.validator = platform::read_file_text(part_validator_path(wanted.file)).value_or("");
            parts_.push_back(std::move(p));
        }
        // One request first: a host that is down or busy meets one request per launcher, not a pool.
        pace_ = start_pace(rules.first_connections, rules.max_connections, rules.met_outage, time_.now(),
                           time_.jitter(), rules.outage_ceiling);
    }

    RangedOutcome run();

  private:
    const Endpoints& endpoints_;
    const GameDataTask& ctx_;
    const GameDataOptions& options_;
    const RangedHooks& hooks_;
    const RangedRules& rules_;
    RetryTime time_;
    platform::HttpPool pool_;
    std::vector<PartState> parts_;
    // Each Flight has its own allocation because the handlers hold a reference to it from before
    // it enters the map; its address must not change while the transfer runs.
    std::map<platform::HttpPool::TransferId, std::unique_ptr<Flight>> flights_;
    // Empty while the fetch goes on.
    std::optional<RangedOutcome> end_;

    // The pool's size, its failures and the host's waits; and the growth's measure.
    HostPace pace_;
    // grow() opens no measuring window until this reaches the number of connections added last.
    std::uint64_t replies_since_change_ = 0;
    std::size_t added_at_change_ = 0;
    // Bytes count from here: a while after the step, once the new connections have left their first
    // burst and the old ones have made room for them.
    std::optional<Clock::time_point> window_start_;
    std::uint64_t window_bytes_ = 0;
    // Below 0 there is no earlier measure to compare with, and the next one becomes the base.
    double rate_before_ = -1; // bytes/s with `n_before_` connections
    std::size_t n_before_ = 0;
    std::optional<Clock::time_point> grow_again_at_;
    // Until the first measure that did not pay, and unless a failure came, the pool doubles: a host
    // that caps each connection is met at full width in about a second. Afterwards one at a time.
    bool first_climb_ = true;
    double reply_seconds_ = 0; // smoothed time from asking to the reply's head

    // Set when the current wait comes from a Retry-After. `busy_shown_` is the whole second told
    // last, so each is told once; -1 means none yet.
    bool busy_wait_ = false;
    std::size_t busy_part_ = 0;
    std::int64_t busy_shown_ = -1;

    // Reporting and the limit.
    std::uint64_t received_ = 0; // bytes written since the last poll (for the limit)
    std::uint64_t since_publish_ = 0;
    // Smoothed MB/s, below 0 until the first bytes have come.
    double speed_ = -1;
    Clock::time_point published_at_ = Clock::now();
    Clock::time_point checkpoint_at_ = Clock::now();
    TokenBucket bucket_;

    // Accepted bytes are counted in the ranges and the newer ones in their flight, so none counts
    // twice: with `accepted` at 300 and `next` at 450, the flight adds 150.
    std::uint64_t done_bytes() const {
        std::uint64_t sum = 0;
        for (const auto& p : parts_)
            sum += written_bytes(p.ranges);
        for (const auto& [id, f] : flights_)
            sum += f->next - f->accepted;
        return sum;
    }
    std::size_t lowest_incomplete() const {
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (!part_complete(parts_[i].ranges)) return i;
        // With everything complete the last part is named, so the index is valid unless there are
        // no parts at all.
        return parts_.empty() ? 0 : parts_.size() - 1;
    }
    bool all_complete() const {
        return std::all_of(parts_.begin(), parts_.end(),
                           [](const PartState& p) { return part_complete(p.ranges); });
    }
    // Read anew on each call, so a limit changed during the download takes effect; 0 means no
    // limit.
    std::uint32_t limit_mb_s() const { return options_.speed_limit ? options_.speed_limit->load() : 0; }

    // Hands the newly written bytes from the flight to the part. Calling it again without new
    // bytes changes nothing, so checkpoints and the end of a transfer can both use it.
    void accept(Flight& f) {
        if (f.next > f.accepted) {
            add_range(parts_[f.part].ranges.written, {f.accepted, f.next});
            parts_[f.part].map_stale = true;
            f.accepted = f.next;
        }
    }

    // The data first, then the map that names it.
    void checkpoint() {
        // Running transfers are booked too, so an interrupted download loses at most what came
        // after the last checkpoint, not whole ranges.
        for (auto& [id, f] : flights_)
            accept(*f);
        for (auto& p : parts_) {
            if (!p.map_stale) continue;
            if (p.out) {
                // A map saved ahead of its data could claim bytes that never reached the file, and
                // a resume would skip them. So a failed flush ends the fetch before this part's
                // map is written.
                if (auto flushed = p.out->flush(); !flushed) {
                    end_with(RangedEnd::DiskError, 0, flushed.error());
                    return;
                }
            }
            // A map that cannot be written leaves the older one, which claims less: only a refetch.
            if (write_part_ranges(p.part.file, p.ranges)) p.map_stale = false;
        }
        checkpoint_at_ = Clock::now();
    }

    void end_with(RangedEnd end, std::size_t part, std::string error) {
        // The first reason stays; later ones are often just its consequences.
        if (!end_) end_ = RangedOutcome{end, part, std::move(error)};
    }

    // Books what each transfer has written before dropping it, so a checkpoint must follow for
    // those bytes to be in the map. The transfers are cancelled before their flights are
    // destroyed, as the handlers refer to them.
    void stop_all() {
        for (auto& [id, f] : flights_) {
            pool_.cancel(id);
            accept(*f);
            remove_in_flight(parts_[f->part], {f->first, f->asked_end});
            --parts_[f->part].flights;
        }
        flights_.clear();
    }

    bool gated() const { return pace_waiting(pace_, time_.now()); }
    // Four reply times, at most 2 seconds, but never below the configured window. With replies
    // after 0.3 s this is 1.2 s, unless the window is longer. grow() uses it both for settling and
    // for measuring.
    std::chrono::duration<double> measure_seconds() const {
        return std::chrono::duration<double>(std::max(
            std::chrono::duration<double>(rules_.measure_window).count(), std::min(2.0, 4 * reply_seconds_)));
    }

    void start_flights();
    void start_flight(std::size_t part, ByteRange range);
    bool split_tail();
    platform::StreamHandlers handlers_for(Flight& f);
    void on_ended(const platform::HttpPool::Ended& e);
    void count_fault(PartRetry why, std::size_t part, const std::string& error, RangedEnd give_up,
                     std::optional<std::uint64_t> retry_after, std::chrono::milliseconds base,
                     bool shrink_hard, SteadyTime asked_at);
    void grow();
    void publish(bool force);
    void hold_for_limit();
    void wait_out_gate();
};

// The handlers write into `f`, so it must live until the transfer has ended or been cancelled.
// They note what went wrong in it and stop; on_ended decides what follows.
platform::StreamHandlers RangeFetch::handlers_for(Flight& f) {
    platform::StreamHandlers h;
    h.on_start = [this, &f](const platform::HttpResponse& head) {
        PartState& p = parts_[f.part];
        auto refuse = [&](Fault fault, std::string why) {
            f.fault = fault;
            f.error = fmt::format("{}: {}", game_data_part_request(endpoints_, p.part.name).url, why);
            return platform::StreamAction::Stop;
        };
        // Such a body starts at byte 0, so writing it at this range's offset would corrupt the
        // part. Asking again would not help, so this fault is not retried.
        if (head.status == 200) return refuse(Fault::NoRanges, "the host sent the whole file for a range");
        const auto header = head.header("Content-Range");
        const auto range = header ? parse_content_range(*header) : std::nullopt;
        const std::string asked = fmt::format("bytes {}-{}", f.first, f.asked_end - 1);
        // The reply must cover exactly the bytes asked for: for [1000, 2000) that is first 1000
        // and last 1999, since the header's last byte is inclusive. A total length, where given,
        // must equal the part's size.
        if (head.status != 206 || !range || !range->satisfied || range->first != f.first ||
            range->last + 1 != f.asked_end ||
            (range->complete_length && *range->complete_length != p.part.size)) {
            return refuse(Fault::Mismatch,
                          fmt::format("asked for {}/{}, got status {} with {}", asked, p.part.size,
                                      head.status, header ? *header : std::string("no Content-Range")));
        }
        const auto length = head.header("Content-Length");
        if (const auto n = length ? parse_content_length(*length) : std::nullopt;
            n && *n > f.asked_end - f.first)
            return refuse(Fault::TooLong, fmt::format("a body of {} bytes for {}", *n, asked));
        // Compared even when the request carried no validator: transfers started together on a
        // fresh part may be answered from different versions, and their bytes must not be mixed in
        // one file.
        if (validator_differs(p.validator, head))
            return refuse(Fault::Changed, fmt::format("the file changed on the host (validator {}, was {})",
                                                      validator_of(head), p.validator));
        // The first reply with a validator fixes the version for the whole part, and the stored
        // copy lets a later start go on with it.
        if (p.validator.empty()) {
            p.validator = validator_of(head);
            if (!p.validator.empty())
                (void)platform::write_file_atomically(part_validator_path(p.part.file), p.validator);
        }
        // Opened after all the checks, so a refused reply does not touch the file.
        if (!p.out) {
            auto opened = platform::OutputFile::open(p.part.file, platform::OutputFile::Mode::Update);
            if (!opened) {
                f.fault = Fault::CannotOpen;
                f.error = opened.error(); // the system's own text, as the card names the part
                return platform::StreamAction::Stop;
            }
            p.out.emplace(std::move(*opened));
        }
        f.replied = true;
        const double took = std::chrono::duration<double>(Clock::now() - f.asked_on_clock).count();
        // The first time is taken as it is, later ones count for a fifth: 0.2 s followed by 0.7 s
        // gives 0.3 s.
        reply_seconds_ = reply_seconds_ > 0 ? 0.8 * reply_seconds_ + 0.2 * took : took;
        if (pace_.probing) pace_replied(pace_, time_.now(), time_.jitter());
        ++replies_since_change_;
        return platform::StreamAction::Continue;
    };
    h.on_chunk = [this, &f](std::span<const char> chunk) {
        PartState& p = parts_[f.part];
        if (chunk.size() > f.asked_end - f.next) {
            // Past what was asked: nothing of this reply since the last checkpoint is trusted.
            f.fault = Fault::TooLong;
            f.error = fmt::format("{}: the body runs past byte {}",
                                  game_data_part_request(endpoints_, p.part.name).url, f.asked_end - 1);
            // The bytes may be in the file already, but they never enter the ranges, so they are
            // asked for and written again.
            f.next = f.accepted;
            return platform::StreamAction::Stop;
        }
        // Bytes past a lowered `end` are dropped. With `next` at 680, `end` at 700 and a chunk of
        // 64 bytes, 20 are written and the transfer stops.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), f.end - f.next));
        if (n > 0) {
            if (auto w = p.out->write_at(f.next, chunk.first(n)); !w) {
                f.fault = Fault::DiskError;
                f.error = w.error();
                return platform::StreamAction::Stop;
            }
        }
        f.next += n;
        received_ += n;
        since_publish_ += n;
        // `window_start_` may lie in the future; until then the bytes are stored but not measured.
        if (window_start_ && Clock::now() >= *window_start_) window_bytes_ += n;
        if (n > 0) pace_.new_bytes = true;
        // The rest of the asked range is another connection's now.
        return f.next >= f.end && f.end < f.asked_end ? platform::StreamAction::Stop
                                                      : platform::StreamAction::Continue;
    };
    h.on_error_reply = [&f](const platform::HttpResponse& head) {
        // Other error statuses count as ordinary failed requests. A busy host that names no time
        // still sets `busy`, which asks the pace for the harder cut in connections.
        if (head.status != 429 && head.status != 503) return;
        f.busy = true;
        // The clock is needed because Retry-After may hold a date instead of seconds.
        if (const auto value = head.header("Retry-After"))
            f.retry_after = parse_retry_after(*value, std::chrono::system_clock::now());
    };
    return h;
}

void RangeFetch::start_flight(std::size_t part, ByteRange range) {
    PartState& p = parts_[part];
    auto f = std::make_unique<Flight>();
    f->part = part;
    f->first = f->next = f->accepted = range.first;
    f->asked_end = f->end = range.end;
    f->asked_at = time_.now();
    // The request's last byte is inclusive, so [0, 1000) is asked for as 0 to 999.
    PartResume resume{range.first, p.validator, range.end - 1};
    platform::HttpRequest request = game_data_part_request(endpoints_, p.part.name, resume);
    const std::uint64_t limit = std::uint64_t{limit_mb_s()} << 20;
    // Each connection gets its share of the limit: 8 MB/s over 4 connections is 2097152 bytes/s
    // each. The lower bound of 1 keeps a target of 0 from dividing by zero.
    request.receive_buffer_bytes = receive_buffer_for_rate(limit / std::max<std::size_t>(1, pace_.target));
    const auto id = pool_.start(std::move(request), handlers_for(*f));
    // Marked as taken at once, so the next search for a gap in the same round does not hand it out
    // twice.
    p.in_flight.push_back(range);
    ++p.flights;
    flights_.emplace(id, std::move(f));
}

// Used when no unasked bytes are left, so that free connections can help with the largest
// remainder. With `next` at 400 and `end` at 1000 the new one takes [700, 1000). A remainder below
// twice `min_split_bytes` is left alone, which keeps both halves at least that long.
bool RangeFetch::split_tail() {
    Flight* widest = nullptr;
    for (auto& [id, f] : flights_)
        if (f->fault == Fault::None && (!widest || f->end - f->next > widest->end - widest->next))
            widest = f.get();
    if (!widest || widest->end - widest->next < 2 * rules_.min_split_bytes) return false;
    const std::uint64_t cut = widest->next + (widest->end - widest->next) / 2;
    const ByteRange rest{cut, widest->end};
    // The running transfer keeps its asked range in flight until it ends; the rest is asked anew.
    widest->end = cut;
    start_flight(widest->part, rest);
    return true;
}

void RangeFetch::start_flights() {
    // Running transfers go on during a wait; just new ones are held back.
    if (gated()) return;
    pace_tick(pace_, time_.now(), time_.jitter());
    while (flights_.size() < connections_allowed(pace_, time_.now())) {
        // The part with the fewest connections that still has bytes nobody asked for.
        std::optional<std::size_t> pick;
        std::optional<ByteRange> range;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            // On equal counts the earlier part wins, and a part without a gap is never picked, so
            // it cannot block the others.
            if (pick && parts_[i].flights >= parts_[*pick].flights) continue;
            if (auto gap = next_gap(parts_[i], rules_.range_bytes)) {
                pick = i;
                range = gap;
            }
        }
        if (pick) {
            start_flight(*pick, *range);
            continue;
        }
        // Nothing left is worth splitting, so fewer connections run than are allowed.
        if (!split_tail()) return;
    }
}

// Reports a failure to the shared pace, which answers whether it counts and how long to wait. The
// failed range needs no handling here: it is a gap again and start_flights hands it out after the
// wait.
void RangeFetch::count_fault(PartRetry why, std::size_t part, const std::string& error, RangedEnd give_up,
                             std::optional<std::uint64_t> retry_after, std::chrono::milliseconds base,
                             bool shrink_hard, SteadyTime asked_at) {
    HostFault fault{shrink_hard, false, retry_after, Backoff{base, options_.retry_cap}, asked_at};
    // The failed transfer has already left `flights_`, so this looks at the others alone.
    for (const auto& [id, other] : flights_)
        fault.others_delivering = fault.others_delivering || (other->replied && other->fault == Fault::None);
    const FaultWait wait = pace_fault(pace_, fault, time_.now(), time_.jitter());
    // A failure the pace does not count changes nothing: no retry is told and the growth measure
    // goes on.
    if (!wait.counted) return;
    const std::uint32_t attempts = pace_.attempts;
    const std::size_t connections = pace_.target;
    // With `give_up_at` 16, the count of 16 ends the fetch, which is why the log speaks of 15
    // retries.
    if (attempts >= rules_.give_up_at) return end_with(give_up, part, error);
    // Rates from before the failure no longer compare with what follows, so the measuring starts
    // over and the pool grows one connection at a time.
    first_climb_ = false;
    rate_before_ = -1;
    window_start_.reset();
    const std::string& name = parts_[part].part.name;
    const std::chrono::milliseconds delay = wait.delay;
    if (retry_after) {
        platform::log_warn(
            "{}: the host is busy (Retry-After {} s): retry {} of {} in {} s after: {}; {} connections", name,
            *retry_after, attempts, rules_.give_up_at - 1,
            std::chrono::duration_cast<std::chrono::seconds>(delay).count(), error, connections);
        busy_wait_ = true;
        busy_part_ = lowest_incomplete();
        // Makes the next look at the wait tell its seconds, even when they equal those of an
        // earlier wait. The hook is not called here but by the loop, once a second.
        busy_shown_ = -1;
    } else {
        busy_wait_ = false;
        platform::log_warn("{}: retry {} of {} in {} ms after: {}; {} connections", name, attempts,
                           rules_.give_up_at - 1, delay.count(), error, connections);
        if (hooks_.on_retry)
            hooks_.on_retry(why, lowest_incomplete(), attempts, done_bytes(), std::chrono::seconds(0));
    }
}

void RangeFetch::on_ended(const platform::HttpPool::Ended& e) {
    auto it = flights_.find(e.id);
    // A transfer no longer in the map has been settled already.
    if (it == flights_.end()) return;
    // Taken out of the map before anything else, so that count_fault does not see it as a running
    // one, yet kept alive to the end of this function.
    std::unique_ptr<Flight> owned = std::move(it->second);
    flights_.erase(it);
    Flight& f = *owned;
    PartState& p = parts_[f.part];
    // From here on, whatever was not written counts as a gap and can be asked for again.
    remove_in_flight(p, {f.first, f.asked_end});
    --p.flights;
    // Must come before count_fault, whose progress figure would otherwise miss these bytes.
    if (f.fault != Fault::TooLong) accept(f);
    const bool brought = f.next > f.first;
    const std::string url = game_data_part_request(endpoints_, p.part.name).url;

    switch (f.fault) {
    case Fault::CannotOpen:
        return end_with(RangedEnd::CannotOpen, f.part, f.error);
    case Fault::DiskError:
        return end_with(RangedEnd::DiskError, f.part, f.error);
    case Fault::NoRanges:
        return end_with(RangedEnd::NoRanges, f.part, f.error);
    case Fault::Changed:
        return end_with(RangedEnd::Changed, f.part, f.error);
    case Fault::Mismatch:
    case Fault::TooLong:
        return count_fault(PartRetry::RequestFailed, f.part, f.error, RangedEnd::RequestsFailed, std::nullopt,
                           options_.retry_pause, false, f.asked_at);
    case Fault::None:
        break;
    }
    if (e.result) {
        // The lowered end counts after a split: the rest belongs to the other connection.
        if (f.next >= f.end) return;
        // A clean end before the asked range's last byte: the rest is asked again.
        return count_fault(
            PartRetry::ReadFailed, f.part,
            fmt::format("{}: the body ended at byte {} of {}-{}", url, f.next, f.first, f.asked_end - 1),
            RangedEnd::RequestsFailed, std::nullopt, options_.short_body_pause, false, f.asked_at);
    }
    // An accepted reply makes it a broken read, otherwise the request itself failed. This picks
    // both the message and the kind of end if the attempts run out.
    const bool read_failed = f.replied || brought;
    count_fault(read_failed ? PartRetry::ReadFailed : PartRetry::RequestFailed, f.part, e.result.error(),
                read_failed ? RangedEnd::ReadsFailed : RangedEnd::RequestsFailed, f.retry_after,
                options_.retry_pause, f.busy, f.asked_at);
}

// Called on every turn of the loop and works in steps: wait for the newest connections to answer,
// let them settle, measure, then compare with the rate before the last growth and add more or
// settle.
void RangeFetch::grow() {
    const auto now = Clock::now();
    // Under a speed limit the rate would show the limit and not what more connections bring, so
    // the pool does not grow.
    if (!pace_steady(pace_, time_.now()) || limit_mb_s() > 0) {
        window_start_.reset();
        return;
    }
    if (grow_again_at_ && now < *grow_again_at_) return;
    if (pace_.target >= pace_.cap) return pace_settled(pace_);
    if (!pace_may_grow(pace_, time_.now())) return;
    if (!window_start_) {
        // Measured once the connections added last have answered.
        if (replies_since_change_ < std::max<std::size_t>(1, added_at_change_) ||
            flights_.size() < pace_.target)
            return;
        // Set in the future on purpose: the time until then lets the rates settle, and the measure
        // proper takes about as long again.
        window_start_ = now + std::chrono::duration_cast<Clock::duration>(measure_seconds());
        window_bytes_ = 0;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - *window_start_).count();
    if (seconds < measure_seconds().count()) return;
    const double rate = static_cast<double>(window_bytes_) / seconds;
    window_start_.reset();
    bool keep_growing = true;
    std::size_t worth = pace_.target;
    // Needs an earlier rate on fewer connections. Say 10 MB/s on 4 became 11 on 8, with
    // `growth_per_connection` 0.05: each added one brought 0.25, below the 0.5 asked for, so
    // growth stops. The gain of 1 would have paid for 2 connections, so 6 are kept.
    if (rate_before_ > 0 && pace_.target > n_before_) {
        const double per_added = (rate - rate_before_) / static_cast<double>(pace_.target - n_before_);
        const double share = rate_before_ / static_cast<double>(n_before_);
        const double enough = std::min(rules_.growth_per_connection * rate_before_, 0.5 * share);
        keep_growing = per_added > enough;
        // Of a step of several, as many are kept as the gain would have paid for one by one.
        const double paid = std::max(0.0, (rate - rate_before_) / std::max(1.0, enough));
        worth = std::max<std::size_t>(1, std::min(pace_.target, n_before_ + static_cast<std::size_t>(paid)));
    }
    rate_before_ = rate;
    n_before_ = pace_.target;
    if (!keep_growing) {
        pace_.target = worth;
        first_climb_ = false;
        platform::log_info("download: {:.1f} MB/s on {} connections, no more for now", rate / 1048576.0,
                           pace_.target);
        // The link is full (or the host will give no more): look again later, conditions change.
        grow_again_at_ = now + std::chrono::seconds(30);
        // The next look begins with a fresh base rate, then adds one connection and compares.
        rate_before_ = -1;
        pace_settled(pace_);
        return;
    }
    grow_again_at_.reset();
    platform::log_info("download: {:.1f} MB/s on {} connections, trying more", rate / 1048576.0,
                       pace_.target);
    // Doubles during the first climb, for instance from 4 to 8. The pace reports how many it
    // really added, and that many replies are awaited before the next measure.
    const std::size_t step = first_climb_ ? pace_.target : 1;
    added_at_change_ = pace_grow(pace_, step, time_.now(), time_.jitter());
    replies_since_change_ = 0;
}

void RangeFetch::publish(bool force) {
    const auto now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - published_at_).count();
    if (!force && seconds < std::chrono::duration<double>(options_.publish_interval).count()) return;
    const bool arriving = since_publish_ > 0;
    if (seconds > 0 && !force) {
        const double rate = static_cast<double>(since_publish_) / 1048576.0 / seconds;
        // The first rate is taken whole; later ones pull the value along by an amount that depends
        // on the time passed, so uneven intervals do not distort it. After half a second it moves
        // about 22 percent: a stall takes 10 MB/s to 7.8.
        if (speed_ < 0) {
            if (arriving) speed_ = rate;
        } else {
            // About two seconds of memory: steady under bursts, yet a stall shows within seconds.
            speed_ += (1.0 - std::exp(-seconds / 2.0)) * (rate - speed_);
        }
    }
    since_publish_ = 0;
    published_at_ = now;
    // Silent while a wait runs with no transfer left, so the retry line told by on_retry is not
    // overwritten.
    if (hooks_.on_progress && !(gated() && flights_.empty()))
        hooks_.on_progress(
            RangedProgress{done_bytes(), speed_, arriving, lowest_incomplete(), flights_.size()});
}

void RangeFetch::hold_for_limit() {
    const std::uint64_t rate = std::uint64_t{limit_mb_s()} << 20;
    // `received_` sums the bytes of all connections, so the limit holds for them together.
    const auto hold = bucket_.take(received_, rate, time_.now());
    received_ = 0;
    // Not reading holds every connection's host back: their windows fill and they wait.
    if (hold.count() > 0)
        time_.wait(std::chrono::ceil<std::chrono::milliseconds>(hold),
                   [this] { return ctx_.pause_requested(); });
}

void RangeFetch::wait_out_gate() {
    const auto now = time_.now();
    if (!pace_waiting(pace_, now)) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*pace_.wait_until - now);
    const auto pause = [this] { return ctx_.pause_requested(); };
    // A plain backoff was told once when it began, so it is slept through in one go; a pause
    // request ends it early.
    if (!busy_wait_) return time_.wait(left, pause);
    // A busy host's own word, told on the card every second of the wait.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left);
    if (hooks_.on_retry && busy_shown_ != seconds.count()) {
        busy_shown_ = seconds.count();
        hooks_.on_retry(PartRetry::HostBusy, busy_part_, pace_.attempts, done_bytes(), seconds);
    }
    // Sleeps just to the next whole second. With 4300 ms left, 5 seconds are shown and the wait is
    // 300 ms; then 4 are shown and it is 1000 ms.
    time_.wait(std::min<std::chrono::milliseconds>(left, left - std::chrono::seconds(seconds.count() - 1)),
               pause);
}

RangedOutcome RangeFetch::run() {
    // The sizes go beside the parts at once: a later start shows the true total.
    checkpoint();
    publish(true);
    for (;;) {
        // Tested first on every turn, and the waits below end early on it, so a pause takes effect
        // soon.
        if (ctx_.pause_requested()) {
            stop_all();
            checkpoint();
            // An end noted earlier, or a flush that failed in the checkpoint just made, outranks
            // the pause.
            return end_ ? *end_ : RangedOutcome{RangedEnd::Paused, lowest_incomplete(), {}};
        }
        if (end_ || all_complete()) break;
        start_flights();
        if (flights_.empty()) {
            if (gated()) {
                wait_out_gate();
                continue;
            }
            if (all_complete()) break;
        }
        // Waits a limited time even when nothing arrives, so the pause request, the progress and
        // the checkpoints keep their turn.
        for (const auto& ended : pool_.poll(platform::POLL_INTERVAL))
            on_ended(ended);
        hold_for_limit();
        grow();
        publish(false);
        if (Clock::now() - checkpoint_at_ >= rules_.checkpoint_interval) checkpoint();
        // wait_out_gate runs only once no transfer is left, so until then the seconds are told
        // from here.
        if (busy_wait_ && gated() && !flights_.empty()) {
            // The busy wait runs while the other connections finish what they have.
            const auto left = std::chrono::ceil<std::chrono::seconds>(*pace_.wait_until - time_.now());
            if (hooks_.on_retry && busy_shown_ != left.count()) {
                busy_shown_ = left.count();
                hooks_.on_retry(PartRetry::HostBusy, busy_part_, pace_.attempts, done_bytes(), left);
            }
        }
    }
    // The order matters: stopping books the last bytes, the checkpoint flushes and maps them, then
    // the files are closed. The result is read last because that checkpoint can still turn a
    // complete download into a disk error.
    stop_all();
    checkpoint();
    for (auto& p : parts_)
        if (p.out) (void)p.out->close();
    return end_ ? *end_ : RangedOutcome{RangedEnd::Complete, lowest_incomplete(), {}};
}

} // namespace

// Blocks until the parts are complete, a pause is requested or a final failure comes. A later call
// with the same parts resumes from the maps and validators beside their files.
RangedOutcome fetch_parts_by_ranges(const Endpoints& endpoints, std::span<const RangedPart> parts,
                                    const GameDataTask& ctx, const GameDataOptions& options,
                                    const RangedHooks& hooks, const RangedRules& rules) {
    RangeFetch fetch(endpoints, parts, ctx, options, hooks, rules);
    return fetch.run();
}

} // namespace launcher
