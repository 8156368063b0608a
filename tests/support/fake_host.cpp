/*
 * Runs a local HTTP server that answers from a table of scripted replies and logs each request it
 * handles. The test thread fills the table and reads the log while server threads do the opposite,
 * so both sit in one State behind one mutex. A reply can be held back, delayed or sent in slow
 * pieces to imitate a poor connection.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace launcher::testing {

// Shared between the host and the request handler, which holds its own reference. One gate serves
// all stalled replies, so opening it frees them together.
struct FakeHost::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, FakeReply> replies;
    std::vector<FakeRequest> log;
    Gate stalled;
};

FakeHost::FakeHost(int port)
    : state_(std::make_shared<State>()), server_(std::make_unique<LocalHttpServer>()) {
    auto handler = [state = state_](const httplib::Request& req, httplib::Response& res) {
        FakeReply r;
        bool scripted = false;
        {
            // The reply is copied out under the lock, and the waits below run without it.
            // Otherwise a stalled request would block other requests, and the test could not read
            // the log.
            std::lock_guard lock(state->mutex);
            state->log.push_back({req.method, req.path, req.target, req.body,
                                  req.get_header_value("Content-Type"), req.get_header_value("Range"),
                                  req.get_header_value("If-Range")});
            if (auto it = state->replies.find(req.path); it != state->replies.end()) {
                r = it->second;
                scripted = true;
            }
        }
        // The request is logged and announced before any stall, so a test can wait for it to
        // arrive and then release it.
        state->changed.notify_all();
        if (!scripted) {
            res.status = 404;
            return;
        }
        if (r.stall) state->stalled.wait();
        if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
        res.status = r.status;
        if (!r.location.empty()) res.set_header("Location", r.location);
        if (r.body_pace.count() > 0 && !r.body.empty()) {
            const std::size_t size = r.body.size();
            res.set_content_provider(size, r.content_type,
                                     [body = r.body, pace = r.body_pace](std::size_t offset, std::size_t,
                                                                         httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(pace);
                                         // Sleeps before each piece of an eighth of the body: 100
                                         // bytes go out as eight pieces of 12 and a last one of 4.
                                         // The minimum of 1 keeps bodies under 8 bytes moving,
                                         // where the division gives 0.
                                         const std::size_t piece = std::max<std::size_t>(1, body.size() / 8);
                                         sink.write(body.data() + offset,
                                                    std::min(piece, body.size() - offset));
                                         return true;
                                     });
            return;
        }
        res.set_content(r.body, r.content_type);
    };
    auto& srv = server_->server();
    srv.Get(".*", handler);
    srv.Post(".*", handler);
    srv.Put(".*", handler);
    srv.Delete(".*", handler);
    server_->start(port);
}

FakeHost::~FakeHost() {
    // The gate opens first, since a handler still waiting on it could not finish while the server
    // stops.
    state_->stalled.open();
    server_->stop();
}

void FakeHost::reply(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->mutex);
    // Replaces an earlier script for the path; a request already being answered keeps its copy.
    state_->replies[path] = std::move(reply);
}

void FakeHost::reply(const std::string& path, std::string body, int status) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    reply(path, std::move(r));
}

void FakeHost::release_stalled() {
    state_->stalled.open();
}

std::vector<FakeRequest> FakeHost::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

std::vector<FakeRequest> FakeHost::requests_to(const std::string& path) const {
    std::vector<FakeRequest> out;
    for (auto& r : requests())
        if (r.path == path) out.push_back(std::move(r));
    return out;
}

FakeRequest FakeHost::last() const {
    std::lock_guard lock(state_->mutex);
    return state_->log.empty() ? FakeRequest{} : state_->log.back();
}

bool FakeHost::wait_for_requests(const std::string& path, std::size_t n,
                                 std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    // Counts matches in the whole log, so n includes requests made before this call. Returns at
    // once if there are enough, and false when the limit runs out.
    return state_->changed.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(
                   std::count_if(state_->log.begin(), state_->log.end(),
                                 [&](const FakeRequest& r) { return r.path == path; })) >= n;
    });
}

int FakeHost::port() const {
    return server_->port();
}

std::string FakeHost::base_url() const {
    return server_->base_url();
}

Endpoints FakeHost::endpoints() const {
    // Starts from the built-in endpoints and redirects these four fields; the others keep their
    // built-in values.
    Endpoints e = build_endpoints();
    e.download_base = base_url();
    e.website_base = base_url();
    e.bridge_host = "127.0.0.1";
    e.bridge_port = static_cast<std::uint16_t>(port());
    return e;
}

} // namespace launcher::testing
