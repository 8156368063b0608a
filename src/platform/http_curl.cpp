#include "platform/http.h"

#include "platform/log.h"
#include "platform/system_proxy.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace launcher::platform {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool starts_https(std::string_view url) {
    return url.size() >= 8 && iequals(url.substr(0, 8), "https://");
}

#ifdef SOCK_CLOEXEC
// The transfer's sockets are made close-on-exec from the start, so no program the launcher starts
// meanwhile can hold a connection open.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}
#endif

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

enum class Mode { Head, Whole, Stream };

// Host and path of an address for the log: no user name, password, query or fragment, which is where
// anything private would sit.
std::string loggable_address(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const std::string_view path = slash == std::string_view::npos ? "/" : url.substr(slash);
    return fmt::format("{} {}", authority, path);
}

// Everything the callbacks of one transfer share.
struct Transfer {
    Mode mode = Mode::Whole;
    const HttpRequest* request = nullptr;
    const StreamHandlers* handlers = nullptr;
    CURL* curl = nullptr;

    const std::function<bool()>* should_stop = nullptr; // may be null or empty

    HttpResponse response;
    std::string pending; // streamed bytes not yet handed over (libcurl hands 16 KiB pieces)
    std::chrono::milliseconds read_timeout{0};
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> request_sent; // the head's wait starts here
    bool head_complete = false;
    bool started = false; // head handed over (stream) or status checked (whole)
    bool stopped = false; // the caller asked to stop
    bool refuse_redirects = false;
    std::string own_error;  // a failure this wrapper decided on (status, size cap, handler)
    bool timed_out = false; // own_error is the read time-out's
    HttpFailure failure = HttpFailure::None;
};

// A new socket's receive buffer, before it connects (the window is set up from it then).
int on_socket_open(void* user, curl_socket_t socket, curlsocktype purpose) {
    const std::size_t bytes = static_cast<const Transfer*>(user)->request->receive_buffer_bytes;
    if (purpose != CURLSOCKTYPE_IPCXN || bytes == 0) return CURL_SOCKOPT_OK;
#ifdef __linux__
    // Linux reserves twice the size asked for (half of it for its own bookkeeping).
    const int size = static_cast<int>(std::min<std::size_t>(bytes / 2, 1u << 30));
#else
    const int size = static_cast<int>(std::min<std::size_t>(bytes, 1u << 30));
#endif
    // A refusal leaves the system's buffer: the rate limit still holds, only with a larger first burst.
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    return CURL_SOCKOPT_OK;
}

// Called once the final reply's head is complete and before any body byte.
// Returns false when the transfer must end here.
bool begin_body(Transfer& t) {
    if (t.started) return true;
    t.started = true;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.response.status);
    if (t.response.status >= 400) {
        t.own_error = fmt::format("{}: status code {}", t.request->url, t.response.status);
        if (t.mode == Mode::Stream && t.handlers->on_error_reply) t.handlers->on_error_reply(t.response);
        return false;
    }
    if (t.refuse_redirects && t.response.status >= 300) {
        if (auto target = t.response.header("Location")) {
            t.own_error = fmt::format("{}: refused a redirect to {}", t.request->url, *target);
            return false;
        }
    }
    if (t.mode == Mode::Stream && t.handlers->on_start) {
        if (t.handlers->on_start(t.response) == StreamAction::Stop) {
            t.stopped = true;
            return false;
        }
    }
    return true;
}

// Hands the pending bytes to the caller as one chunk. Returns false when the transfer must end.
bool stop_asked(const Transfer& t) {
    return t.should_stop && *t.should_stop && (*t.should_stop)();
}

bool flush_pending(Transfer& t) {
    if (t.pending.empty()) return true;
    if (stop_asked(t)) {
        t.stopped = true;
        return false;
    }
    StreamAction action = StreamAction::Continue;
    if (t.handlers->on_chunk)
        action = t.handlers->on_chunk(std::span<const char>(t.pending.data(), t.pending.size()));
    t.pending.clear();
    if (action == StreamAction::Stop) {
        t.stopped = true;
        return false;
    }
    return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t.last_activity = std::chrono::steady_clock::now();
    std::string_view line(data, bytes);
    // A new status line starts a new reply (redirect hop, 100 Continue): forget the old headers.
    if (line.starts_with("HTTP/")) {
        t.response.headers.clear();
        t.head_complete = false;
        return bytes;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) { // the blank end-of-head line
        t.head_complete = true;
        return bytes;
    }
    t.response.headers.push_back(
        HttpHeader{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t.last_activity = std::chrono::steady_clock::now();
    try {
        if (!begin_body(t)) return 0;
        if (t.mode == Mode::Stream) {
            if (t.pending.size() + bytes > STREAM_CHUNK_BYTES && !flush_pending(t)) return 0;
            t.pending.append(data, bytes);
            return bytes;
        }
        if (t.response.body.size() + bytes > t.request->max_body) {
            t.own_error = fmt::format("{}: reply larger than the limit of {} bytes", t.request->url,
                                      t.request->max_body);
            return 0;
        }
        t.response.body.append(data, bytes);
        return bytes;
    } catch (const std::exception& e) {
        t.own_error = fmt::format("{}: {}", t.request->url, e.what());
        return 0;
    }
}

// Runs after every socket read and at least about once a second while the transfer idles.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    try {
        if (t.mode == Mode::Stream && !flush_pending(t)) return 1;
        if (stop_asked(t)) {
            t.stopped = true;
            return 1;
        }
        if (t.read_timeout.count() > 0) {
            // Until the request has gone out, connecting is what is being waited for.
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(t.curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer == 0) {
                t.last_activity = now;
            } else {
                if (!t.request_sent) t.request_sent = now;
                if (now - t.last_activity > t.read_timeout) {
                    t.timed_out = true;
                    t.own_error = fmt::format("{}: Operation too slow: no data received for {} ms",
                                              t.request->url, t.read_timeout.count());
                    return 1;
                }
                if (!t.head_complete && now - *t.request_sent > t.read_timeout) {
                    t.timed_out = true;
                    t.own_error = fmt::format("{}: Operation too slow: no complete reply within {} ms",
                                              t.request->url, t.read_timeout.count());
                    return 1;
                }
            }
        }
    } catch (const std::exception& e) {
        t.own_error = fmt::format("{}: {}", t.request->url, e.what());
        return 1;
    }
    return 0;
}

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (iequals(h.name, name)) return h.value;
    }
    return std::nullopt;
}

namespace {

// What every handle of a client or a pool is set up with.
struct Setup {
    HttpClientOptions options;
    // The system's proxy, read once per client or pool (a job's requests).
    std::optional<ProxySetting> http_proxy = system_proxy(false);
    std::optional<ProxySetting> https_proxy = system_proxy(true);
};

// What libcurl points into while a handle runs.
struct HandleScratch {
    char error_buffer[CURL_ERROR_SIZE] = {};
    Slist headers;
};

void configure(CURL* curl, Transfer& t, const Setup& setup, HandleScratch& scratch,
               std::optional<std::string_view> post_body, std::string_view content_type, bool fresh_connect) {
    const HttpClientOptions& options = setup.options;
    t.curl = curl;
    t.refuse_redirects = !options.follow_redirects;

    curl_easy_setopt(curl, CURLOPT_URL, t.request->url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, scratch.error_buffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on https, a redirect never drops back to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     starts_https(t.request->url) ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Schannel fails a handshake whose revocation servers it cannot reach (corporate networks,
    // VPNs, HTTPS-inspecting antivirus); a certificate known to be revoked is still refused.
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (const auto& proxy = starts_https(t.request->url) ? setup.https_proxy : setup.http_proxy) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy->proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy->no_proxy.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "orvel-launcher");
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &on_socket_open);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &t);
    if (fresh_connect) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
#ifdef SOCK_CLOEXEC
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
#endif
    if (!options.trusted_certificates_pem.empty()) {
        curl_blob blob{const_cast<char*>(options.trusted_certificates_pem.data()),
                       options.trusted_certificates_pem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
    // The 16 KiB default buffer costs throughput on multi-gigabyte downloads.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(STREAM_CHUNK_BYTES));

    if (options.connect_timeout.count() > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    t.read_timeout = options.read_timeout;
    t.last_activity = std::chrono::steady_clock::now();
    if (t.request->total_timeout.count() > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(t.request->total_timeout.count()));

    auto add_header = [&scratch](const std::string& line) {
        curl_slist* next = curl_slist_append(scratch.headers.get(), line.c_str());
        if (next) {
            (void)scratch.headers.release();
            scratch.headers.reset(next);
        }
    };
    for (const auto& h : t.request->headers)
        add_header(h.name + ": " + h.value);
    if (post_body) {
        add_header("Content-Type: " + std::string(content_type));
        add_header("Expect:"); // no 100-continue round trip for small JSON bodies
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
        // Never a null pointer: libcurl would then read the body from stdin.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->empty() ? "" : post_body->data());
    }
    if (scratch.headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, scratch.headers.get());

    if (t.mode == Mode::Head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// The handle must not keep pointers into a transfer that ends.
void detach(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
}

HttpFailure failure_of(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::Refused;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return HttpFailure::Dropped;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::TimedOut;
    default:
        return HttpFailure::Other;
    }
}

// The outcome of a transfer libcurl has finished with `code`; on success `t.response` holds the
// final status and headers.
Result<Done> finish(Transfer& t, CURLcode code, const HandleScratch& scratch) {
    if (!t.own_error.empty()) {
        t.failure = t.response.status >= 400 ? HttpFailure::Status
                    : t.timed_out            ? HttpFailure::TimedOut
                                             : HttpFailure::Other;
        return fail<Done>(t.own_error);
    }
    if (t.stopped) return Done{};
    if (code == CURLE_UNSUPPORTED_PROTOCOL && starts_https(t.request->url)) {
        // libcurl's wording ("Protocol not supported") would point at the wrong cause.
        const char* where = nullptr;
        curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &where);
        t.failure = HttpFailure::Other;
        return fail<Done>(
            fmt::format("{}: refused a redirect away from https ({})", t.request->url, where ? where : "?"));
    }
    if (code != CURLE_OK) {
        t.failure = failure_of(code);
        return fail<Done>(scratch.error_buffer[0] ? std::string(scratch.error_buffer)
                                                  : std::string(curl_easy_strerror(code)));
    }
    // An empty body never reached the write callback: check the status and hand over the head now.
    if (!begin_body(t)) {
        if (t.own_error.empty()) return Done{};
        t.failure = t.response.status >= 400 ? HttpFailure::Status : HttpFailure::Other;
        return fail<Done>(t.own_error);
    }
    if (t.mode == Mode::Stream) {
        try {
            flush_pending(t);
        } catch (const std::exception& e) {
            t.failure = HttpFailure::Other;
            return fail<Done>(fmt::format("{}: {}", t.request->url, e.what()));
        }
    }
    return Done{};
}

void log_request(const Transfer& t, bool post, const Result<Done>& outcome,
                 std::chrono::steady_clock::duration took) {
    if (!log_is_open()) return;
    long status = t.response.status;
    if (status == 0) curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t bytes = 0;
    curl_easy_getinfo(t.curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    std::string range;
    for (const auto& h : t.request->headers) {
        if (iequals(h.name, "Range")) range = fmt::format(" ({})", h.value);
    }
    const char* method = t.mode == Mode::Head ? "HEAD" : post ? "POST" : "GET";
    const double seconds = std::chrono::duration<double>(took).count();
    const std::string where = loggable_address(t.request->url);
    if (!outcome) {
        log_warn("http {} {}{}: status {}, {} bytes in {:.2f} s, failed: {}", method, where, range, status,
                 bytes, seconds, outcome.error());
    } else {
        log_info("http {} {}{}: status {}, {} bytes in {:.2f} s{}", method, where, range, status, bytes,
                 seconds, t.stopped ? ", stopped early" : "");
    }
}

} // namespace

struct HttpClient::Impl {
    Setup setup;
    CURL* curl = nullptr;
    // Transfers run through a multi handle of their own so the callbacks are polled every
    // POLL_INTERVAL while a transfer idles (the easy interface polls once a second); its connection
    // cache keeps a job's connections between requests.
    CURLM* multi = nullptr;
    // The receive buffer the kept connections were opened with (0: the system's).
    std::size_t connection_receive_buffer = 0;
    HttpFailure last_failure = HttpFailure::None;
    long last_status = 0;

    ~Impl() {
        if (curl) curl_easy_cleanup(curl);
        if (multi) curl_multi_cleanup(multi);
    }

    CURLcode run() {
        if (!multi) return curl_easy_perform(curl);
        if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
        CURLcode result = CURLE_OK;
        int running = 1;
        while (running > 0) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running > 0 && curl_multi_poll(multi, nullptr, 0, static_cast<int>(POLL_INTERVAL.count()),
                                               nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
        }
        curl_multi_remove_handle(multi, curl);
        return result;
    }

    Result<Done> perform(Transfer& t, std::optional<std::string_view> post_body,
                         std::string_view content_type) {
        last_failure = HttpFailure::Other;
        last_status = 0;
        if (!curl) return fail<Done>("could not create an HTTP handle");
        // Reset keeps the connection cache, so a job's requests reuse their connections.
        curl_easy_reset(curl);
        HandleScratch scratch;
        const bool fresh = t.request->receive_buffer_bytes != connection_receive_buffer;
        connection_receive_buffer = t.request->receive_buffer_bytes;
        configure(curl, t, setup, scratch, post_body, content_type, fresh);
        const auto started = std::chrono::steady_clock::now();
        const CURLcode code = run();
        detach(curl);
        Result<Done> outcome = finish(t, code, scratch);
        log_request(t, post_body.has_value(), outcome, std::chrono::steady_clock::now() - started);
        last_failure = outcome ? HttpFailure::None : t.failure;
        last_status = t.response.status;
        return outcome;
    }
};

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
    global_init();
    impl_->setup.options = options;
    impl_->curl = curl_easy_init();
    impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpFailure HttpClient::last_failure() const {
    return impl_->last_failure;
}

long HttpClient::last_status() const {
    return impl_->last_status;
}

Result<std::optional<std::string>> HttpClient::head_header(const HttpRequest& request,
                                                           std::string_view header_name,
                                                           const std::function<bool()>& should_stop) {
    Transfer t;
    t.mode = Mode::Head;
    t.request = &request;
    t.should_stop = &should_stop;
    auto done = impl_->perform(t, std::nullopt, {});
    if (!done) return fail<std::optional<std::string>>(done.error());
    if (t.stopped) return fail<std::optional<std::string>>(request.url + ": stopped");
    return t.response.header(header_name);
}

Result<HttpResponse> HttpClient::get(const HttpRequest& request) {
    Transfer t;
    t.request = &request;
    auto done = impl_->perform(t, std::nullopt, {});
    if (!done) return fail<HttpResponse>(done.error());
    return std::move(t.response);
}

Result<HttpResponse> HttpClient::post(const HttpRequest& request, std::string_view body,
                                      std::string_view content_type) {
    Transfer t;
    t.request = &request;
    auto done = impl_->perform(t, body, content_type);
    if (!done) return fail<HttpResponse>(done.error());
    return std::move(t.response);
}

Result<StreamEnd> HttpClient::get_stream(const HttpRequest& request, const StreamHandlers& handlers) {
    Transfer t;
    t.mode = Mode::Stream;
    t.request = &request;
    t.handlers = &handlers;
    t.should_stop = &handlers.should_stop;
    auto done = impl_->perform(t, std::nullopt, {});
    if (!done) return fail<StreamEnd>(done.error());
    return t.stopped ? StreamEnd::Stopped : StreamEnd::Complete;
}

} // namespace launcher::platform

namespace launcher::platform {

struct HttpPool::Impl {
    struct Running {
        HttpRequest request;
        StreamHandlers handlers;
        Transfer t;
        HandleScratch scratch;
        CURL* curl = nullptr;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    };

    Setup setup;
    CURLM* multi = nullptr;
    std::vector<CURL*> idle; // finished handles, kept for their settings' allocations
    std::map<TransferId, std::unique_ptr<Running>> running;
    TransferId next_id = 1;
    std::size_t connection_receive_buffer = 0;
    // After the receive buffer changed, this many requests still open connections of their own.
    std::size_t fresh_left = 0;

    ~Impl() {
        for (auto& [id, r] : running) {
            curl_multi_remove_handle(multi, r->curl);
            curl_easy_cleanup(r->curl);
        }
        for (CURL* c : idle)
            curl_easy_cleanup(c);
        if (multi) curl_multi_cleanup(multi);
    }

    void release(Running& r) {
        curl_multi_remove_handle(multi, r.curl);
        detach(r.curl);
        idle.push_back(r.curl);
    }
};

HttpPool::HttpPool(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
    global_init();
    impl_->setup.options = options;
    impl_->multi = curl_multi_init();
    // Separate connections, also where a host offers HTTP/2 streams on one, unless asked otherwise.
    if (impl_->multi)
        curl_multi_setopt(impl_->multi, CURLMOPT_PIPELINING,
                          static_cast<long>(options.multiplex ? CURLPIPE_MULTIPLEX : CURLPIPE_NOTHING));
}

HttpPool::~HttpPool() = default;

HttpPool::TransferId HttpPool::start(HttpRequest request, StreamHandlers handlers) {
    auto r = std::make_unique<Impl::Running>();
    r->request = std::move(request);
    r->handlers = std::move(handlers);
    r->t.mode = Mode::Stream;
    r->t.request = &r->request;
    r->t.handlers = &r->handlers;
    r->t.should_stop = &r->handlers.should_stop;
    const TransferId id = impl_->next_id++;
    if (!impl_->idle.empty()) {
        r->curl = impl_->idle.back();
        impl_->idle.pop_back();
        curl_easy_reset(r->curl);
    } else {
        r->curl = curl_easy_init();
    }
    if (r->request.receive_buffer_bytes != impl_->connection_receive_buffer) {
        impl_->connection_receive_buffer = r->request.receive_buffer_bytes;
        impl_->fresh_left = impl_->running.size() + 16;
    }
    const bool fresh = impl_->fresh_left > 0;
    if (fresh) --impl_->fresh_left;
    if (r->curl && impl_->multi) {
        configure(r->curl, r->t, impl_->setup, r->scratch, std::nullopt, {}, fresh);
        // Wait for the first connection to say whether it takes streams rather than open more.
        if (impl_->setup.options.multiplex) curl_easy_setopt(r->curl, CURLOPT_PIPEWAIT, 1L);
        if (curl_multi_add_handle(impl_->multi, r->curl) == CURLM_OK) {
            impl_->running.emplace(id, std::move(r));
            return id;
        }
    }
    // Reported by the next poll, as every other failure.
    r->t.own_error = "could not create an HTTP handle";
    if (r->curl) {
        detach(r->curl);
        impl_->idle.push_back(r->curl);
        r->curl = nullptr;
    }
    impl_->running.emplace(id, std::move(r));
    return id;
}

void HttpPool::cancel(TransferId id) {
    auto it = impl_->running.find(id);
    if (it == impl_->running.end()) return;
    if (it->second->curl) impl_->release(*it->second);
    impl_->running.erase(it);
}

std::vector<HttpPool::Ended> HttpPool::poll(std::chrono::milliseconds wait) {
    std::vector<Ended> ended;
    auto end_transfer = [&](TransferId id, CURLcode code) {
        auto it = impl_->running.find(id);
        if (it == impl_->running.end()) return;
        Impl::Running& r = *it->second;
        Ended e;
        e.id = id;
        if (!r.curl) {
            r.t.failure = HttpFailure::Other;
            e.result = fail<StreamEnd>(r.t.own_error);
        } else {
            auto done = finish(r.t, code, r.scratch);
            log_request(r.t, false, done, std::chrono::steady_clock::now() - r.started);
            e.result = done ? Result<StreamEnd>(r.t.stopped ? StreamEnd::Stopped : StreamEnd::Complete)
                            : fail<StreamEnd>(done.error());
            impl_->release(r);
        }
        e.failure = r.t.failure;
        impl_->running.erase(it);
        ended.push_back(std::move(e));
    };
    // Handles that could never start.
    for (auto it = impl_->running.begin(); it != impl_->running.end();) {
        const TransferId id = it->first;
        ++it;
        if (!impl_->running.at(id)->curl) end_transfer(id, CURLE_FAILED_INIT);
    }
    if (impl_->running.empty() || !impl_->multi) return ended;
    int still = 0;
    curl_multi_perform(impl_->multi, &still);
    bool any_done = false;
    auto collect = [&] {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(impl_->multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            for (auto& [id, r] : impl_->running) {
                if (r->curl == message->easy_handle) {
                    end_transfer(id, message->data.result);
                    any_done = true;
                    break;
                }
            }
        }
    };
    collect();
    if (!any_done && !impl_->running.empty() && wait.count() > 0) {
        curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(std::min(wait, POLL_INTERVAL).count()),
                        nullptr);
        curl_multi_perform(impl_->multi, &still);
        collect();
    }
    return ended;
}

std::size_t HttpPool::running() const {
    return impl_->running.size();
}

} // namespace launcher::platform
