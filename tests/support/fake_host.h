#pragma once
// One scripted HTTP host for every test that talks to an outside service: the bridge server, the
// download host's feed and the website. Each path answers with a scripted reply; every request is
// kept in one log. Handlers share their state with the host through a handle, so no test has to
// care in which order the host and its state are torn down.
#include "core/endpoints.h"
#include "support/local_server.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace launcher::testing {

struct FakeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    bool stall = false;                     // hold the reply until release_stalled() (or teardown)
    std::chrono::milliseconds delay{0};     // answer after this long
    std::chrono::milliseconds body_pace{0}; // with a body: send it in pieces, this long apart
    std::string location = {};              // sent as the Location header when not empty
};

struct FakeRequest {
    std::string method;
    std::string path;   // decoded path
    std::string target; // as sent, with its query and percent-encoding
    std::string body;
    std::string content_type;
    std::string range;
    std::string if_range;
};

class FakeHost {
  public:
    // Starts at once on an ephemeral 127.0.0.1 port; `port` binds that one instead.
    explicit FakeHost(int port = 0);
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Every method on `path` gets this reply from now on; unscripted paths get 404.
    void reply(const std::string& path, FakeReply reply);
    void reply(const std::string& path, std::string body, int status = 200);
    void release_stalled();

    std::vector<FakeRequest> requests() const;
    std::vector<FakeRequest> requests_to(const std::string& path) const;
    FakeRequest last() const; // an empty request when none came
    // Waits until `n` requests reached `path`; false after `limit`.
    bool wait_for_requests(const std::string& path, std::size_t n,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    int port() const;
    std::string base_url() const;
    // Endpoints whose bridge, download host and website are this host.
    Endpoints endpoints() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<LocalHttpServer> server_;
};

// The bridge server's and the web service's stand-ins are the same kind of host.
using FakeBridge = FakeHost;
using FakeWebHost = FakeHost;

} // namespace launcher::testing
