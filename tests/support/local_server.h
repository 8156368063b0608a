#pragma once
// A cpp-httplib server on an ephemeral 127.0.0.1 port, listening on its own thread from
// construction to destruction. Routes are registered on `server` before start().
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace launcher::testing {

class LocalHttpServer {
  public:
    LocalHttpServer();
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    // An HTTPS server with the given certificate and key (the server takes neither's ownership).
    LocalHttpServer(X509* cert, EVP_PKEY* key);
#endif
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& server() { return *server_; }
    // Binds (an ephemeral port unless `port` is given), starts the listener thread and waits until it
    // accepts connections.
    void start(int port = 0);
    // Stops the listener and waits for every handler to return (the destructor does it too); call it
    // first when handlers use state that is torn down before the server.
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https).
    std::string base_url() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
};

// A gate that scripted handlers wait on ("stall here until released"); released at the latest
// when it is destroyed, so a stalled handler never outlives its test.
class Gate {
  public:
    ~Gate() { open(); }
    void open();
    // Waits until opened or `limit` passed; true when opened.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

} // namespace launcher::testing
