#include "support/fake_part_server.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace launcher::testing {

namespace {

// Upper bound of one write. The pacing sleep follows each piece, so this is also how coarse a rate
// limit gets: at 65536 bytes a second, a full piece is followed by a one second pause.
constexpr std::size_t SEND_PIECE = 64 * 1024;

struct AskedRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last; // inclusive; nothing: to the end
};

// "bytes=A-" or "bytes=A-B" (the forms the launcher sends); nothing for anything else.
std::optional<AskedRange> asked_range(const std::string& header) {
    // rfind from position 0 can match only at the start, so it serves as a prefix test.
    const std::string prefix = "bytes=";
    if (header.rfind(prefix, 0) != 0) return std::nullopt;
    const char* at = header.data() + prefix.size();
    const char* end = header.data() + header.size();
    AskedRange range;
    auto [ptr, ec] = std::from_chars(at, end, range.first);
    // No number at all, as in "bytes=-500", fails here, and so does a number without a dash. The
    // end is tested before ptr is read.
    if (ec != std::errc() || ptr == end || *ptr != '-') return std::nullopt;
    // Nothing after the dash leaves last empty, which means up to the end of the file.
    if (++ptr == end) return range;
    std::uint64_t last = 0;
    auto [tail, ec2] = std::from_chars(ptr, end, last);
    // The second number has to use up the rest of the text, so a list such as "bytes=0-1,5-6" is
    // refused, as is a reversed range such as "bytes=9-3".
    if (ec2 != std::errc() || tail != end || last < range.first) return std::nullopt;
    range.last = last;
    return range;
}

// Sends data[from, to) in pieces, paced when a rate is set; false when the client went away.
template <typename Pacing>
bool send_span(httplib::DataSink& sink, const std::string& data, std::uint64_t from, std::uint64_t to,
               Pacing& pacing) {
    // An empty span writes nothing and counts as success, which is what a fault with after_bytes 0
    // relies on.
    while (from < to) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(SEND_PIECE, to - from));
        if (!sink.write(data.data() + from, n)) return false;
        // Counted after the write succeeded, so a piece the client did not take is left out.
        pacing.sent += n;
        from += n;
        // Read again for each piece, so a new rate also reaches replies already under way. 65536
        // bytes at 1048576 bytes a second sleep for 62500 microseconds.
        if (const std::uint64_t rate = pacing.bytes_per_second.load(); rate > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000ULL / rate));
    }
    return true;
}

} // namespace

FakePartServer::FakePartServer() : FakePartServer(0) {}

FakePartServer::FakePartServer(int port) : server_(std::make_unique<httplib::Server>()) {
    server_->set_keep_alive_max_count(1000);
    // Without the server's default SO_REUSEPORT: a second host on a fixed port (another checkout's
    // test run) must fail to bind instead of silently taking half of the connections.
    server_->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const bool portal = [&] {
            std::lock_guard lock(mutex_);
            return portal_;
        }();
        if (portal) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(
                    {req.method, req.path, req.get_header_value("Range"), req.get_header_value("If-Range")});
            }
            res.status = 200;
            if (req.method == "HEAD") {
                res.set_header("Content-Length", std::to_string(std::string_view(PORTAL_PAGE).size()));
                res.set_header("Content-Type", "text/html");
            } else {
                res.set_content(PORTAL_PAGE, "text/html");
            }
            return;
        }
        if (req.method == "HEAD") { // the server routes HEAD to the GET handlers
            std::shared_ptr<const std::string> file;
            std::string tag;
            int refuse = 0;
            bool stall = false;
            std::optional<std::string> announced;
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(
                    {"HEAD", req.path, req.get_header_value("Range"), req.get_header_value("If-Range")});
                if (head_refusals_left_ != 0) refuse = head_status_;
                if (refuse && head_refusals_left_ > 0) --head_refusals_left_;
                stall = stall_head_;
                hook = stall_hook_;
                if (auto it = files_.find(req.path); it != files_.end()) file = it->second;
                tag = etags_[req.path];
                if (auto it = announced_.find(req.path); it != announced_.end()) announced = it->second;
            }
            if (stall) {
                if (hook) hook();
                std::unique_lock lock(stalls_->mutex);
                stalls_->cv.wait(lock, [&] { return stalls_->released; });
            }
            if (refuse) {
                res.status = refuse;
                return;
            }
            if (!file) {
                res.status = 404;
                return;
            }
            res.status = 200;
            res.set_header("Content-Length", announced.value_or(std::to_string(file->size())));
            res.set_header("Content-Type", "application/octet-stream");
            res.set_header("ETag", tag);
            return;
        }
        std::shared_ptr<const std::string> file;
        std::string tag;
        std::optional<Fault> fault;
        std::function<void()> hook;
        std::string range = req.get_header_value("Range");
        const std::string if_range = req.get_header_value("If-Range");
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({"GET", req.path, range, if_range});
            if (auto it = files_.find(req.path); it != files_.end()) file = it->second;
            tag = etags_[req.path];
            if (auto it = faults_.find(req.path); it != faults_.end() && !it->second.empty()) {
                fault = it->second.front();
                it->second.pop_front();
            }
            hook = stall_hook_;
        }
        if (!file) {
            res.status = 404;
            return;
        }
        if (fault && fault->kind == FaultKind::Status) {
            res.status = fault->status;
            if (!fault->retry_after.empty()) res.set_header("Retry-After", fault->retry_after);
            return;
        }
        // Changed since: the whole file, unless the host is one that does not look.
        if (!if_range.empty() && if_range != tag && !(fault && fault->kind == FaultKind::IgnoreIfRange))
            range.clear();
        res.set_header("ETag", tag);
        const std::uint64_t size = file->size();
        std::uint64_t start = 0;
        std::uint64_t stop = size; // one past the last byte sent
        if (!range.empty()) {
            auto asked = asked_range(range);
            if (!asked || asked->first >= size) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            start = asked->first;
            if (asked->last) stop = std::min(size, *asked->last + 1); // a range past the end is cut there
        }
        const bool ignore_range = fault && (fault->kind == FaultKind::IgnoreRange ||
                                            (fault->kind == FaultKind::DropAfter && fault->ignore_range));
        if (ignore_range || (fault && fault->kind == FaultKind::WholePart206)) start = 0, stop = size;
        if (fault && fault->kind == FaultKind::WrongRangeStart) {
            const std::uint64_t length = stop - start;
            start = std::min(size - 1, start + fault->shift);
            stop = std::min(size, start + length);
        }
        const bool partial = !range.empty() && !ignore_range;
        if (partial) {
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                std::to_string(stop - 1) + "/" + std::to_string(size));
        } else {
            res.status = 200;
        }

        // A chunked provider keeps the server's own range handling out of the way, so each reply is
        // exactly what the test set up.
        auto stalls = stalls_;
        auto pacing = pacing_;
        const int bodies = ++pacing->bodies;
        for (int peak = pacing->peak_bodies.load();
             bodies > peak && !pacing->peak_bodies.compare_exchange_weak(peak, bodies);) {
        }
        res.set_chunked_content_provider(
            "application/octet-stream",
            [file, fault, start, stop, stalls, pacing, hook](std::size_t, httplib::DataSink& sink) {
                std::uint64_t end = stop;
                if (fault && (fault->kind == FaultKind::DropAfter || fault->kind == FaultKind::EndEarly ||
                              fault->kind == FaultKind::Stall)) {
                    end = std::min(stop, start + fault->after_bytes);
                }
                if (!send_span(sink, *file, start, end, *pacing)) return false;
                if (fault && fault->kind == FaultKind::DropAfter) return false;
                if (fault && fault->kind == FaultKind::LongBody) {
                    const std::string more(static_cast<std::size_t>(fault->after_bytes), 'X');
                    if (!send_span(sink, more, 0, more.size(), *pacing)) return false;
                }
                if (fault && fault->kind == FaultKind::Stall) {
                    if (hook) hook();
                    std::unique_lock lock(stalls->mutex);
                    stalls->cv.wait(lock, [&] { return stalls->released; });
                    return false;
                }
                sink.done();
                return true;
            },
            [pacing](bool) { --pacing->bodies; });
    });

    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", port)) {
        port_ = port;
    }
    if (port_ <= 0) {
        throw std::runtime_error(port == 0 ? "fake part server could not bind"
                                           : "port " + std::to_string(port) + " of 127.0.0.1 is taken");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakePartServer::~FakePartServer() {
    // Workers blocked in a stall must be let go first, or the join would wait for them forever.
    // The join then ensures that no handler still uses the members when they are destroyed.
    release_stalls();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakePartServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakePartServer::serve(const std::string& path, std::string content) {
    // The tag depends on nothing but the bytes, so serving the same content again keeps it and an
    // earlier If-Range still matches.
    std::uint64_t h = 1469598103934665603ULL; // FNV-1a: a tag that changes with the bytes
    for (unsigned char c : content) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    std::lock_guard lock(mutex_);
    // Tag and file are replaced under one lock, so a request sees a matching pair.
    etags_[path] = "\"" + std::to_string(h) + "\"";
    files_[path] = std::make_shared<const std::string>(std::move(content));
}

std::string FakePartServer::etag(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = etags_.find(path);
    return it == etags_.end() ? std::string() : it->second;
}

void FakePartServer::announce_size(const std::string& path, std::string content_length) {
    std::lock_guard lock(mutex_);
    announced_[path] = std::move(content_length);
}

void FakePartServer::refuse_head(int status, int count) {
    std::lock_guard lock(mutex_);
    head_status_ = status;
    head_refusals_left_ = count;
}

void FakePartServer::stall_head() {
    std::lock_guard lock(mutex_);
    stall_head_ = true;
}

void FakePartServer::captive_portal(bool on) {
    std::lock_guard lock(mutex_);
    portal_ = on;
}

void FakePartServer::push_fault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path].push_back(fault);
}

void FakePartServer::push_faults(const std::string& path, Fault fault, int count) {
    for (int i = 0; i < count; ++i)
        push_fault(path, fault);
}

void FakePartServer::on_stall(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    // A request copies the hook when it arrives, so a new one applies to later requests only.
    stall_hook_ = std::move(hook);
}

void FakePartServer::release_stalls() {
    {
        // The flag stays set, so a stall that begins later runs its hook and passes straight
        // through the wait. Setting it under the mutex keeps a waiter from missing the wake-up
        // between its check and its sleep.
        std::lock_guard lock(stalls_->mutex);
        stalls_->released = true;
    }
    stalls_->cv.notify_all();
}

void FakePartServer::limit_rate(std::uint64_t bytes_per_second) {
    pacing_->bytes_per_second = bytes_per_second;
}

std::uint64_t FakePartServer::body_bytes_sent() const {
    // Covers what the chunked provider sent, LongBody filler included; portal pages are not
    // counted.
    return pacing_->sent.load();
}

int FakePartServer::peak_concurrent_bodies() const {
    return pacing_->peak_bodies.load();
}

int FakePartServer::concurrent_bodies() const {
    return pacing_->bodies.load();
}

void FakePartServer::reset_peak_concurrent_bodies() {
    pacing_->peak_bodies = pacing_->bodies.load();
}

std::vector<RecordedRequest> FakePartServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakePartServer::get_count() const {
    // GETs answered by the portal or with an error count too, since each is recorded before its
    // reply is chosen.
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : requests_)
        n += r.method == "GET";
    return n;
}

std::size_t FakePartServer::get_count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : requests_)
        n += r.method == "GET" && r.path == path;
    return n;
}

} // namespace launcher::testing
