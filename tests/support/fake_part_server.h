#pragma once
// An HTTP server on 127.0.0.1 that serves files from memory with byte ranges, open ("bytes=A-") or
// closed ("bytes=A-B", answered with exactly those bytes), each file with an ETag that If-Range is
// checked against, and on cue misbehaves the way real download hosts and networks do:
// 5xx replies, dropped connections, short bodies, ignored ranges, ranges that start elsewhere,
// stalls, HEAD refused or stalled, a captive portal answering everything with its sign-in page.
// Every request is recorded.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace launcher::testing {

enum class FaultKind {
    Status,          // answer `status` (e.g. 503) without a body
    DropAfter,       // send `after_bytes` of the body, then close the connection mid-body
    EndEarly,        // send `after_bytes`, then end the body cleanly (chunked) as if it were whole
    IgnoreRange,     // answer 200 with the whole file even though a range was asked for
    WrongRangeStart, // answer 206 whose Content-Range starts `shift` bytes after the asked offset
    Stall,           // send `after_bytes`, then send nothing until released or stopped
    LongBody,        // send the asked bytes, then `after_bytes` more (chunked, no length), then end
    IgnoreIfRange,   // answer a range with 206 from the asked offset even when If-Range no longer matches
    WholePart206,    // answer any range with 206 and the whole file ("bytes 0-LAST/SIZE")
};

struct Fault {
    FaultKind kind = FaultKind::Status;
    int status = 503;
    std::uint64_t after_bytes = 0;
    std::uint64_t shift = 0;
    std::string retry_after = {}; // with Status: the Retry-After header, none when empty
    bool ignore_range = false;    // with DropAfter: answer 200 with the whole file whatever was asked
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string range;    // the "Range" header as sent, empty when none
    std::string if_range; // the "If-Range" header as sent, empty when none
};

class FakePartServer {
  public:
    FakePartServer();
    // Listens on this port of 127.0.0.1 (0: an ephemeral one); throws when it is taken.
    explicit FakePartServer(int port);
    ~FakePartServer();
    FakePartServer(const FakePartServer&) = delete;
    FakePartServer& operator=(const FakePartServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string base_url() const;

    // Serves `content` at `path` from now on, with a new ETag when the content changed.
    void serve(const std::string& path, std::string content);
    std::string etag(const std::string& path) const;
    // HEAD requests for `path` announce this Content-Length text instead of the file's size.
    void announce_size(const std::string& path, std::string content_length);
    // HEAD requests for every path are answered with this status (e.g. 405) instead of the size: the
    // next `count` of them, or every one when `count` is negative.
    void refuse_head(int status, int count = -1);
    // HEAD requests stall like a Stall fault (the on_stall hook runs) until released or stopped.
    void stall_head();
    // While on, every request is answered 200 with this HTML page whatever was asked, HEAD included
    // (with the page's length), without any validator.
    void captive_portal(bool on);
    static constexpr const char* PORTAL_PAGE =
        "<!DOCTYPE html><html><head><title>Sign in</title></head>"
        "<body><form action=\"/login\">Accept the terms to use this network</form></body></html>";
    // The next GETs of `path` misbehave in this order, one fault per request.
    void push_fault(const std::string& path, Fault fault);
    void push_faults(const std::string& path, Fault fault, int count);
    // Called (on a server thread) when a Stall fault starts stalling.
    void on_stall(std::function<void()> hook);
    // Lets stalled replies go on (they then drop their connection).
    void release_stalls();
    // Paces every body to about this many bytes a second (0: as fast as possible).
    void limit_rate(std::uint64_t bytes_per_second);
    // Body bytes handed to the connections so far, over all replies.
    std::uint64_t body_bytes_sent() const;
    // The most GET bodies being sent at one moment since the start or the last reset.
    int peak_concurrent_bodies() const;
    int concurrent_bodies() const; // being sent now
    void reset_peak_concurrent_bodies();

    std::vector<RecordedRequest> requests() const;
    std::size_t get_count() const;
    std::size_t get_count(const std::string& path) const;

  private:
    struct Stalls {
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
    };
    struct Pacing {
        std::atomic<std::uint64_t> bytes_per_second{0};
        std::atomic<std::uint64_t> sent{0};
        std::atomic<int> bodies{0}; // being sent now
        std::atomic<int> peak_bodies{0};
    };

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::shared_ptr<Stalls> stalls_ = std::make_shared<Stalls>();
    std::shared_ptr<Pacing> pacing_ = std::make_shared<Pacing>();

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;
    std::map<std::string, std::deque<Fault>> faults_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, std::string> etags_;
    std::map<std::string, std::string> announced_;
    int head_status_ = 0;
    int head_refusals_left_ = -1;
    bool stall_head_ = false;
    bool portal_ = false;
    std::function<void()> stall_hook_;
};

} // namespace launcher::testing
