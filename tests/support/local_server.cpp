/*
 * Runs an httplib server for tests on a background thread, bound to loopback, and provides a latch
 * that handlers can block on. start() binds before it creates the thread, so the port and
 * base_url() are settled by the time the listening loop begins. stop() ends that loop and then
 * joins the thread, and the destructor takes the same route.
 */
#include "support/local_server.h"

#include <stdexcept>

namespace launcher::testing {

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
LocalHttpServer::LocalHttpServer(X509* cert, EVP_PKEY* key)
    : server_(std::make_unique<httplib::SSLServer>(cert, key)), tls_(true) {}
#endif

LocalHttpServer::~LocalHttpServer() {
    stop();
}

void LocalHttpServer::stop() {
    server_->stop();
    // Before start() or after an earlier stop() there is nothing to join, so stopping twice is
    // harmless.
    if (thread_.joinable()) thread_.join();
}

void LocalHttpServer::start(int port) {
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        // bind_to_port only tells success from failure, so -1 marks the failure for the check
        // below, which throws before a thread exists.
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the loop runs, so wait for it (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

std::string LocalHttpServer::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void Gate::open() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // testing the flag and going to sleep.
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    cv_.notify_all();
}

bool Gate::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return open_; });
}

} // namespace launcher::testing
