/*
 * Runs HttpClient against a real HTTP server on the loopback interface, covering whole-body,
 * header-only, posted and streamed requests. The fixture registers the routes and starts the
 * server before each test; a test then makes its own client and checks the returned value or error
 * text, or what the stream handlers recorded. Two routes stall on a shared gate that stays shut
 * until teardown, so a test that uses them ends by a time-out or a stop check and not by a
 * finished reply.
 */
#include "platform/http.h"
#include "support/local_server.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

namespace launcher::platform {
namespace {

using launcher::testing::Gate;
using launcher::testing::LocalHttpServer;
using ::testing::HasSubstr;

// Builds a body in which misplaced bytes show up. Stepping by 7 modulo 26 alone would repeat every
// 26 bytes, so i / 251 shifts the sequence by one letter every 251 bytes: index 250 gives 1750 %
// 26 = 8, 'i', and index 251 gives (1757 + 1) % 26 = 16, 'q', where the plain step would give 'p'.
std::string pattern_body(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Sets just the URL; limits, time-outs and extra headers keep their defaults unless the test
// changes them. The path must start with a slash.
HttpRequest request_for(const LocalHttpServer& srv, const std::string& path) {
    HttpRequest r;
    r.url = srv.base_url() + path;
    return r;
}

// The server is declared first so the gate (declared after it) is opened before the server stops.
class HttpClientTest : public ::testing::Test {
  protected:
    LocalHttpServer srv;
    Gate gate;
    // 3 MiB, or 3145728 bytes, which takes several chunks to deliver.
    const std::string big = pattern_body(3u << 20);
    std::atomic<int> connections_seen{0};
    // Client-side ports seen by /hello. A new connection comes from a new port, so the size of the
    // set tells whether a connection was reused. Handlers run on the server's threads, so
    // ports_mutex must be held to touch it.
    std::set<int> remote_ports;
    std::mutex ports_mutex;

    // Handlers read members declared after `srv` (e.g. `big` while an aborted reply is still being
    // written): let them finish before those members go.
    void TearDown() override {
        // The gate goes first: a handler waiting on it cannot return while it is shut, and the
        // server could not finish its work.
        gate.open();
        srv.stop();
    }

    void SetUp() override {
        auto& s = srv.server();
        s.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(ports_mutex);
                remote_ports.insert(req.remote_port);
            }
            // The padding and the leading zeros are deliberate: the client is expected to trim the
            // blanks but leave the digits as sent.
            res.set_header("X-Part-Size", "  00123 ");
            res.set_content("hello world", "text/plain");
        });
        s.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // Gives error replies a header that the streaming test can look for in on_error_reply.
            res.set_header("Content-Range", "bytes */42");
            res.set_content("error page", "text/plain");
        });
        s.Post("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
        });
        // Start of a chain of two redirects with different codes: /old answers 302, httplib's
        // default, /hop answers 301, and /new gives the real reply.
        s.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hop"); });
        s.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new", 301); });
        s.Get("/new", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Final", "yes");
            res.set_content("arrived", "text/plain");
        });
        s.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 206;
            // Both ends of a Content-Range are inclusive, so a body of 3145728 bytes that starts
            // at 100 ends at 3145827, which is size + 99. The total is left unknown with "*".
            res.set_header("Content-Range", "bytes 100-" + std::to_string(big.size() + 99) + "/*");
            res.set_content_provider(big.size(), "application/octet-stream",
                                     [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // Hands over at most 1 MiB per call; httplib calls again
                                         // with a higher offset until the whole length is written.
                                         std::size_t n = std::min<std::size_t>(length, 1u << 20);
                                         return sink.write(big.data() + offset, n);
                                     });
        });
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Empty", "1");
            res.set_content("", "text/plain");
        });
        // Sends a little, then stalls until the gate opens.
        s.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // The first call has offset 0 and sends ten bytes.
                                                 // The next one comes with offset 10 and blocks,
                                                 // leaving the client with a started body and an
                                                 // open, silent connection.
                                                 if (offset == 0) return sink.write("0123456789", 10);
                                                 gate.wait();
                                                 sink.done();
                                                 return true;
                                             });
        });
        s.Get("/stall-head", [this](const httplib::Request&, httplib::Response& res) {
            // Nothing is sent before the gate opens, not even the status line.
            gate.wait();
            res.set_content("late", "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Joins type and body with "|" so one comparison covers both.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        // Started last, so that no request can arrive while routes are still being added.
        srv.start();
    }
};

TEST_F(HttpClientTest, WholeGetGivesStatusHeadersAndBodyAndReusesTheConnection) {
    HttpClient client;
    for (int i = 0; i < 2; ++i) {
        auto r = client.get(request_for(srv, "/hello"));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "hello world");
        // The lookup ignores case: the server sent the name as X-Part-Size.
        EXPECT_EQ(r->header("x-part-size"), "00123");
        EXPECT_EQ(r->header("Content-Type"), "text/plain");
        EXPECT_EQ(r->header("X-Missing"), std::nullopt);
    }
    std::lock_guard lock(ports_mutex);
    EXPECT_EQ(remote_ports.size(), 1u) << "the second request should reuse the first connection";
}

// httplib answers HEAD from the GET route, so Content-Length is the 11 bytes of "hello world". A
// header that is absent is a success holding nullopt, which callers can tell apart from a failed
// request.
TEST_F(HttpClientTest, HeadGivesTheRawTextOfOneHeader) {
    HttpClient client;
    auto size = client.head_header(request_for(srv, "/hello"), "Content-Length");
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(*size, "11");
    auto missing = client.head_header(request_for(srv, "/hello"), "X-Nothing");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(*missing, std::nullopt);
}

// Starts at the boundary value 400 and checks that all four kinds of call fail with the same text,
// "<url>: status code 404" for example.
TEST_F(HttpClientTest, StatusFromFourHundredUpIsAFailureNamingUrlAndCode) {
    HttpClient client;
    for (int code : {400, 404, 500, 503}) {
        SCOPED_TRACE(code);
        const auto req = request_for(srv, "/status/" + std::to_string(code));
        const std::string expected = req.url + ": status code " + std::to_string(code);

        auto got = client.get(req);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), expected);

        auto head = client.head_header(req, "Content-Length");
        ASSERT_FALSE(head);
        EXPECT_EQ(head.error(), expected);

        auto posted = client.post(req, "{}", "application/json");
        ASSERT_FALSE(posted);
        EXPECT_EQ(posted.error(), expected);

        bool started = false, chunk = false;
        // For an error status the stream must pass the reply's head to on_error_reply alone;
        // on_start and on_chunk are reserved for replies that are accepted.
        HttpResponse error_head;
        StreamHandlers h;
        h.on_start = [&](const HttpResponse&) {
            started = true;
            return StreamAction::Continue;
        };
        h.on_error_reply = [&](const HttpResponse& reply) { error_head = reply; };
        h.on_chunk = [&](std::span<const char>) {
            chunk = true;
            return StreamAction::Continue;
        };
        auto streamed = client.get_stream(req, h);
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error(), expected);
        EXPECT_FALSE(started);
        EXPECT_FALSE(chunk);
        EXPECT_EQ(error_head.status, code);
        EXPECT_EQ(error_head.header("Content-Range"), "bytes */42");
    }
    // The client is still usable after failures.
    EXPECT_TRUE(client.get(request_for(srv, "/hello")));
}

TEST_F(HttpClientTest, EachRequestLeavesALineWithHostPathStatusAndBytes) {
    launcher::testing::LogCapture log;
    HttpClient client;
    HttpRequest ranged = request_for(srv, "/hello?token=secret#part");
    // Skips the six bytes of "hello " and leaves "world", hence status 206 and 5 bytes in the
    // expected log line.
    ranged.headers.push_back({"Range", "bytes=6-"});
    ASSERT_TRUE(client.get(ranged));
    ASSERT_FALSE(client.head_header(request_for(srv, "/status/500"), "Content-Length"));
    ASSERT_FALSE(client.post(request_for(srv, "/status/503"), "{}", "application/json"));
    const std::string text = log.text();

    const std::string host = "127.0.0.1:" + std::to_string(srv.port());
    EXPECT_THAT(text, HasSubstr("http GET " + host + " /hello (bytes=6-): status 206, 5 bytes in "));
    EXPECT_THAT(text, HasSubstr("http HEAD " + host + " /status/500: status 500, 0 bytes in "));
    EXPECT_THAT(text, HasSubstr("failed: " + srv.base_url() + "/status/500: status code 500"));
    EXPECT_THAT(text, HasSubstr("http POST " + host + " /status/503: status 503"));
    // The query and the fragment must stay out of the log, since a query can carry a token.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("secret")));
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndTheFinalReplyIsReported) {
    HttpClient client;
    auto r = client.get(request_for(srv, "/old"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "arrived");
    EXPECT_EQ(r->header("X-Final"), "yes");
    // /new sends no Location, so finding one would mean that headers were collected across hops.
    EXPECT_EQ(r->header("Location"), std::nullopt) << "headers of a redirect hop leaked into the final reply";

    long status = 0;
    std::string body;
    StreamHandlers h;
    h.on_start = [&](const HttpResponse& head) {
        status = head.status;
        return StreamAction::Continue;
    };
    h.on_chunk = [&](std::span<const char> c) {
        body.append(c.data(), c.size());
        return StreamAction::Continue;
    };
    auto s = client.get_stream(request_for(srv, "/old"), h);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(status, 200);
    // A hop's body passed to on_chunk would show up here as extra text.
    EXPECT_EQ(body, "arrived");
}

// With redirects switched off, a redirect becomes an error that names both the requested URL and
// the target, for whole and streamed requests alike.
TEST_F(HttpClientTest, AClientThatRefusesRedirectsFailsOnTheFirstHop) {
    platform::HttpClientOptions options;
    options.follow_redirects = false;
    HttpClient client(options);
    auto r = client.get(request_for(srv, "/old"));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("/old: refused a redirect to /hop"));
    auto s = client.get_stream(request_for(srv, "/old"), {});
    ASSERT_FALSE(s);
    EXPECT_THAT(s.error(), HasSubstr("refused a redirect"));
    EXPECT_TRUE(client.get(request_for(srv, "/new"))) << "other replies are read as usual";
}

TEST_F(HttpClientTest, StreamGivesTheHeadFirstThenTheWholeBodyInLargeChunks) {
    HttpClient client;
    std::vector<std::string> events;
    std::string body;
    std::size_t largest = 0;
    StreamHandlers h;
    h.on_start = [&](const HttpResponse& head) {
        events.push_back("start " + std::to_string(head.status) + " " +
                         head.header("Content-Range").value_or("-"));
        return StreamAction::Continue;
    };
    h.on_chunk = [&](std::span<const char> c) {
        // Notes a chunk only when the head is the sole event so far. A head followed by any number
        // of chunks therefore leaves exactly two events, while a body that came without a head
        // before it would leave none.
        if (events.size() == 1) events.push_back("chunk");
        largest = std::max(largest, c.size());
        body.append(c.data(), c.size());
        return StreamAction::Continue;
    };
    auto r = client.get_stream(request_for(srv, "/big"), h);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, StreamEnd::Complete);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "start 206 bytes 100-" + std::to_string(big.size() + 99) + "/*");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 3 MiB strings.
    EXPECT_TRUE(body == big) << "body differs; got " << body.size() << " bytes";
    EXPECT_LE(largest, STREAM_CHUNK_BYTES);
    EXPECT_GT(largest, 16u * 1024u) << "the receive buffer was not raised above libcurl's default";
}

// With no body bytes there is no chunk to trigger on_start, so the head has to be delivered
// anyway. A missing header compares unequal to "1" and leaves started false.
TEST_F(HttpClientTest, StreamOfAnEmptyBodyStillGivesTheHead) {
    HttpClient client;
    bool started = false;
    StreamHandlers h;
    h.on_start = [&](const HttpResponse& head) {
        started = head.header("X-Empty") == "1";
        return StreamAction::Continue;
    };
    auto r = client.get_stream(request_for(srv, "/empty"), h);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, StreamEnd::Complete);
    EXPECT_TRUE(started);
}

// Stopping is the caller's choice, so it comes back as a successful result with StreamEnd::Stopped
// and not as an error. The first case stops at the head and must see no chunk; the second stops at
// the first chunk and leaves on_start unset, which is allowed.
TEST_F(HttpClientTest, StreamStopsWhenAHandlerSaysSo) {
    HttpClient client;
    {
        int chunks = 0;
        StreamHandlers h;
        h.on_start = [](const HttpResponse&) { return StreamAction::Stop; };
        h.on_chunk = [&](std::span<const char>) {
            ++chunks;
            return StreamAction::Continue;
        };
        auto r = client.get_stream(request_for(srv, "/big"), h);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, StreamEnd::Stopped);
        EXPECT_EQ(chunks, 0);
    }
    {
        std::size_t received = 0;
        StreamHandlers h;
        h.on_chunk = [&](std::span<const char> c) {
            received += c.size();
            return StreamAction::Stop;
        };
        auto r = client.get_stream(request_for(srv, "/big"), h);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, StreamEnd::Stopped);
        // More than one chunk's worth would mean that data kept coming after Stop.
        EXPECT_LE(received, STREAM_CHUNK_BYTES);
    }
    // After stopped transfers the client still works.
    auto again = client.get(request_for(srv, "/hello"));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->body, "hello world");
}

TEST_F(HttpClientTest, StreamStopsFromThePollWhileTheServerStalls) {
    HttpClient client;
    std::atomic<bool> stop{false};
    StreamHandlers h;
    h.on_chunk = [&](std::span<const char>) {
        stop = true; // asked while no further byte is coming
        return StreamAction::Continue;
    };
    // on_chunk returns Continue, so a Stopped result can come from this check alone.
    h.should_stop = [&] { return stop.load(); };
    auto r = client.get_stream(request_for(srv, "/stall-body"), h);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, StreamEnd::Stopped);
}

TEST_F(HttpClientTest, WholeBodyBeyondTheCapFails) {
    HttpClient client;
    auto req = request_for(srv, "/big");
    // Far below the 3145728 bytes of the body; the error must name both the URL and this limit.
    req.max_body = 1000;
    auto r = client.get(req);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr(req.url));
    EXPECT_THAT(r.error(), HasSubstr("1000"));

    // The cap is inclusive: a body of exactly max_body bytes is accepted.
    req.max_body = big.size();
    auto exact = client.get(req);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->body.size(), big.size());
}

TEST_F(HttpClientTest, PostSendsTheBodyWithItsContentType) {
    HttpClient client;
    auto r = client.post(request_for(srv, "/echo"), R"({"presetId":7,"count":3})", "application/json");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, R"(application/json|{"presetId":7,"count":3})");
    // An empty body must still be posted with its content type, so the echo ends right after the
    // separator.
    auto empty = client.post(request_for(srv, "/echo"), "", "text/plain");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->body, "text/plain|");
}

TEST_F(HttpClientTest, TotalTimeOutEndsARequestThatGetsNoReply) {
    HttpClient client;
    auto req = request_for(srv, "/stall-head");
    // Limits the whole request, however far it has got; the gate stays shut, so no reply can come
    // first.
    req.total_timeout = std::chrono::milliseconds(200);
    auto r = client.get(req);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("timed out"));
}

// The read time-out measures silence, not total time: ten bytes arrive, then nothing for 300 ms.
// The result is an error with its own wording, "no data received", as opposed to the "timed out"
// of the total limit.
TEST_F(HttpClientTest, ReadTimeOutEndsATransferThatStopsSendingBytes) {
    HttpClient client(
        {.connect_timeout = std::chrono::milliseconds(1000), .read_timeout = std::chrono::milliseconds(300)});
    std::string got;
    StreamHandlers h;
    h.on_chunk = [&](std::span<const char> c) {
        got.append(c.data(), c.size());
        return StreamAction::Continue;
    };
    auto r = client.get_stream(request_for(srv, "/stall-body"), h);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("no data received"));
    EXPECT_EQ(got, "0123456789") << "bytes that arrived before the stall are handed over";

    // Whole-body calls obey the same rule.
    auto whole = client.get(request_for(srv, "/stall-body"));
    ASSERT_FALSE(whole);
    EXPECT_THAT(whole.error(), HasSubstr("no data received"));
}

// The check answers false three times and true on the fourth, so the call ends only if it keeps
// asking while it waits. Unlike get_stream, head_header reports a stop as an error, "<url>:
// stopped".
TEST_F(HttpClientTest, HeadHonoursTheStopCheckWhileTheReplyStalls) {
    HttpClient client;
    std::atomic<int> polls{0};
    auto r =
        client.head_header(request_for(srv, "/stall-head"), "Content-Length", [&] { return ++polls > 3; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), request_for(srv, "/stall-head").url + ": stopped");
}

// Borrows a port from a server that is then destroyed, which gives an address where a connection
// should be refused. It needs none of the fixture's routes, so it is a plain test.
TEST(HttpClientErrors, RefusedConnectionCarriesLibcurlsWording) {
    int port = 0;
    {
        LocalHttpServer gone;
        gone.start();
        port = gone.port();
    } // stopped and closed: nothing listens there now
    HttpClient client;
    HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    // Bounds the test in case the connection attempt hangs instead of being refused.
    req.total_timeout = std::chrono::seconds(20);
    auto r = client.get(req);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("127.0.0.1"));
    // Without its first letter the word matches both "Connect" and "connect" in libcurl's message.
    EXPECT_THAT(r.error(), HasSubstr("onnect"));
}

} // namespace
} // namespace launcher::platform
