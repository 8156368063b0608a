// What needs a raw socket server to show.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace launcher::platform {
namespace {

// A host that answers with a status line and then one header line every 50 ms, never ending the head.
class TricklingHost {
  public:
    // Binds to port 0, so the system picks a free port, and reads it back with getsockname for
    // url(). Listening starts before the thread does, so a client can connect at once even if
    // accept has not been reached.
    TricklingHost() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            const int conn = ::accept(listener_, nullptr, nullptr);
            if (conn < 0) return;
            char request[4096];
            (void)::recv(conn, request, sizeof request, 0);
            std::string line = "HTTP/1.1 200 OK\r\n";
            for (int i = 0; i < 400 && !done_; ++i) { // 20 s at most
                // MSG_NOSIGNAL turns a client that hung up into an error return; without it
                // SIGPIPE would end the test program.
                if (::send(conn, line.data(), line.size(), MSG_NOSIGNAL) < 0) break;
                // Each line ends in a single CRLF and no blank line follows, so the client keeps
                // waiting for the end of the head.
                line = "X-Line-" + std::to_string(i) + ": more\r\n";
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ::close(conn);
        });
    }
    ~TricklingHost() {
        // The flag ends the sending loop and the shutdown wakes a thread still blocked in accept.
        // The socket is closed after the join, so its number cannot be reused while the thread may
        // still use it.
        done_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/slow"; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Bytes arrive every 50 ms, so a timer that restarts with each byte would not reach 300 ms. The
// limit has to cover the whole head, which cuts it off after about six lines.
TEST(HttpClientTimeOuts, AHeadSentLineByLineIsBoundedByTheReadTimeOut) {
    TricklingHost host;
    HttpClient client(
        {.connect_timeout = std::chrono::milliseconds(1000), .read_timeout = std::chrono::milliseconds(300)});
    HttpRequest req;
    req.url = host.url();
    auto r = client.head_header(req, "Content-Length");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), req.url + ": Operation too slow: no complete reply within 300 ms");
}

} // namespace
} // namespace launcher::platform
