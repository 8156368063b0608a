#pragma once
// The one HTTP(S) client of the launcher, over libcurl. It offers what the jobs need and nothing
// more: HEAD with one header's raw text, GET streamed in chunks with an early stop, whole-body GET
// and POST with a size cap.
//
// Rules shared by every call:
// - redirects are followed (from an https address only to https ones) unless the client refuses
//   them, when a 3xx reply is a failure: "<URL>: refused a redirect to <target>"; the reported
//   status and headers are those of the final reply;
// - certificates and host names are verified;
// - a final status of 400 or above is a failure whose text is "<request URL>: status code <N>";
// - every other failure carries libcurl's own wording (its error buffer), except the read time-out,
//   which libcurl lacks: "<URL>: Operation too slow: no data received for <N> ms", and a refused
//   redirect: "<URL>: refused a redirect away from https (<target>)";
// - the read time-out counts from the last byte received (or the start of the exchange); it also
//   bounds the wait for the reply's head as a whole, so a host that sends a header line now and then
//   cannot hold a request open for ever;
// - stop checks and time-outs are polled at least every POLL_INTERVAL, also while nothing arrives;
// - streamed chunks are what one socket read brought (up to STREAM_CHUNK_BYTES), handed over
//   after the read; libcurl itself delivers 16 KiB pieces, which are joined here.
#include "platform/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::platform {

struct HttpClientOptions {
    std::chrono::milliseconds connect_timeout{0}; // 0: libcurl's default
    std::chrono::milliseconds read_timeout{0};    // 0: none; else fail when no byte arrives for this long
    // PEM certificates to trust for this client's requests (a test host's own); empty: the system's store.
    std::string trusted_certificates_pem = {};
    // False for a local service: its requests must never be carried to another host.
    bool follow_redirects = true;
    // HttpPool only: HTTP/2 transfers to one host share a connection as streams. Off for downloads,
    // since hosts cap and networks drop per connection; on only to measure the difference.
    bool multiplex = false;
};

struct HttpHeader {
    std::string name, value;
};

struct HttpRequest {
    std::string url;
    std::vector<HttpHeader> headers;
    std::chrono::milliseconds total_timeout{0}; // 0: none
    std::size_t max_body = 16u << 20;           // whole-body calls fail beyond this many bytes
    // Above 0: the socket's receive buffer (SO_RCVBUF) in bytes reserved, set before it connects,
    // so a slow reader holds the host back from the first byte; a kept connection of another size is
    // not reused. The window it offers is at most this (on Linux about half to most of it). 0: the
    // system's own, growing as it sees fit.
    std::size_t receive_buffer_bytes = 0;
};

struct HttpResponse {
    long status = 0;
    std::vector<HttpHeader> headers; // of the final reply, in arrival order
    std::string body;                // empty for HEAD and streamed GET

    // The first header of that name (case-insensitive), value as sent minus surrounding blanks.
    std::optional<std::string> header(std::string_view name) const;
};

enum class StreamAction { Continue, Stop };

struct StreamHandlers {
    // Final status and headers, before the first body byte (also for an empty body).
    std::function<StreamAction(const HttpResponse& head)> on_start;
    // The body in arrival order, in chunks of up to STREAM_CHUNK_BYTES.
    std::function<StreamAction(std::span<const char> chunk)> on_chunk;
    // Polled before every chunk and at least every POLL_INTERVAL (also while stalled).
    std::function<bool()> should_stop;
    // The head of a reply with status 400 or above, just before the request fails as usual.
    std::function<void(const HttpResponse& head)> on_error_reply;
};

enum class StreamEnd { Complete, Stopped };

// What kind of failure ended a request, for callers that treat a busy or lost host differently.
enum class HttpFailure {
    None,
    Status,   // a reply with status 400 or above
    Refused,  // no connection (refused, unreachable, name not found)
    Dropped,  // the connection broke or closed before the reply was whole
    TimedOut, // connect, read or total time-out
    Other,
};

inline constexpr std::size_t STREAM_CHUNK_BYTES = 256u * 1024u;
inline constexpr std::chrono::milliseconds POLL_INTERVAL{50};

// One per job; owns one libcurl handle, so connections are reused between its calls. Not to be
// shared between threads.
class HttpClient {
  public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The raw text of the named header of the final reply, or empty when the reply has none. A true
    // `should_stop` abandons the request ("<URL>: stopped").
    Result<std::optional<std::string>> head_header(const HttpRequest& request, std::string_view header_name,
                                                   const std::function<bool()>& should_stop = {});
    // Whole body, capped at request.max_body.
    Result<HttpResponse> get(const HttpRequest& request);
    Result<HttpResponse> post(const HttpRequest& request, std::string_view body,
                              std::string_view content_type);
    // Stopped: a handler returned Stop or should_stop() turned true; the transfer is abandoned.
    Result<StreamEnd> get_stream(const HttpRequest& request, const StreamHandlers& handlers);
    // What ended the last call (None when it succeeded) and the status of its reply (0 without one),
    // for callers that wait out a host that is down or busy.
    HttpFailure last_failure() const;
    long last_status() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Many streamed GETs at once on the calling thread: one easy handle per transfer over one multi
// handle, whose connection cache keeps the connections alive between requests (HTTP/1.1 keep-alive;
// an HTTP/2 host gets a connection per transfer too, unless `multiplex` is set). Each transfer follows the
// rules above; a new receive buffer size is opened on new connections. Not to be shared between threads.
class HttpPool {
  public:
    using TransferId = std::uint64_t;
    struct Ended {
        TransferId id = 0;
        Result<StreamEnd> result = StreamEnd::Complete;
        HttpFailure failure = HttpFailure::None;
    };

    explicit HttpPool(HttpClientOptions options = {});
    ~HttpPool();
    HttpPool(const HttpPool&) = delete;
    HttpPool& operator=(const HttpPool&) = delete;

    // Starts a streamed GET; its handlers run inside poll(). `handlers.should_stop` is polled too.
    TransferId start(HttpRequest request, StreamHandlers handlers);
    // Abandons a running transfer at once; it is not reported as ended.
    void cancel(TransferId id);
    // Moves every transfer on, waiting up to `wait` for the network when nothing is ready; returns
    // the transfers that ended meanwhile.
    std::vector<Ended> poll(std::chrono::milliseconds wait);
    std::size_t running() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace launcher::platform
