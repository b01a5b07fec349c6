/*
 * Drives HttpTestServer through raw loopback sockets, so each byte of a response is checked as
 * sent. RawClient connects in its constructor, writes requests with send, and reads either with
 * read_all, until the server closes or a deadline passes, or with read_some, for a single read.
 * closed() reports whether read_all reached the end of the stream. A handler such as echo decides
 * each response, and the tests check both the bytes the client got and the requests the server
 * recorded.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace zp_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw client: sends the bytes, then reads until the server closes (or the
// wait runs out).
class RawClient {
public:
    // The connect happens here, so the server must already be listening on port; a failed connect
    // is recorded as a test failure rather than thrown.
    explicit RawClient(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawClient() { ::close(socket_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(std::string_view data) {
        // A short send counts as a failure: each request here is expected to go out in one call.
        EXPECT_EQ(::send(socket_, data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
    }

    // Everything until the end of the stream; nothing more after `wait`.
    std::string read_all(std::chrono::milliseconds wait = 5000ms) {
        std::string received;
        const auto deadline = Clock::now() + wait;
        char chunk[4096];
        for (;;) {
            // The time left is recomputed on each pass, so all reads share one deadline instead of
            // each getting the whole wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) break;
            pollfd watched{.fd = socket_, .events = POLLIN, .revents = 0};
            if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t count = ::recv(socket_, chunk, sizeof chunk, 0);
            // A recv of 0 means the peer closed; an error is taken the same way, so closed_ also
            // turns true after a reset.
            if (count <= 0) {
                closed_ = true;
                break;
            }
            received.append(chunk, static_cast<std::size_t>(count));
        }
        return received;
    }

    // What one read brings within `wait`.
    std::string read_some(std::chrono::milliseconds wait) {
        pollfd watched{.fd = socket_, .events = POLLIN, .revents = 0};
        // A timeout or poll error returns an empty string, the same as a closed stream, so an
        // empty result alone does not tell these apart.
        if (::poll(&watched, 1, static_cast<int>(wait.count())) <= 0) return "";
        char chunk[4096];
        const ssize_t count = ::recv(socket_, chunk, sizeof chunk, 0);
        return count > 0 ? std::string(chunk, static_cast<std::size_t>(count)) : "";
    }

    bool closed() const { return closed_; }

private:
    int socket_;
    bool closed_ = false;
};

HttpResponse echo(const HttpRequest& request) {
    // A 201 that reflects method, target and body back, so a test can see what the server parsed.
    return HttpResponse{
        201, {{"X-Method", request.method}, {"X-Target", request.target}}, request.body, false, false};
}

TEST(HttpTestServerTest, PostWithContentLength) {
    HttpTestServer server(echo);
    RawClient client(server.port());
    client.send(
        "POST /results/7?attempt=2 HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: 11\r\n\r\n{\"ok\":true}");
    const std::string response = client.read_all();
    // The response ends with the server closing the stream, in line with the Connection: close
    // header it sends.
    EXPECT_TRUE(client.closed());
    EXPECT_EQ(response,
              "HTTP/1.1 201 Created\r\nX-Method: POST\r\nX-Target: /results/7?attempt=2\r\n"
              "Content-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}");

    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // path() drops the query string, and header() finds Content-Type under its lowercase name and
    // gives nullopt for an absent one.
    EXPECT_EQ(requests[0].path(), "/results/7");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].header("X-Missing"), std::nullopt);
    EXPECT_EQ(requests[0].body, "{\"ok\":true}");
}

TEST(HttpTestServerTest, ChunkedBodyAndExpectContinue) {
    HttpTestServer server(echo);
    RawClient client(server.port());
    client.send("PUT /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n");
    // The interim answer comes before any of the body is sent.
    EXPECT_EQ(client.read_some(2000ms), "HTTP/1.1 100 Continue\r\n\r\n");
    // Chunk sizes are hexadecimal; the ;ext=1 extension and the trailer must be skipped, leaving 5
    // + 7 bytes of body.
    client.send("5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nTrailer: t\r\n\r\n");
    const std::string response = client.read_all();
    EXPECT_TRUE(response.starts_with("HTTP/1.1 201 Created\r\n")) << response;
    EXPECT_TRUE(response.ends_with("\r\n\r\nhello, world")) << response;
    // The test waits with a bound here rather than reading requests() at once, so it does not rely
    // on the request being recorded by the time the reply has been read.
    ASSERT_TRUE(server.wait_for_requests(1, 1s));
    EXPECT_EQ(server.requests()[0].body, "hello, world");
}

TEST(HttpTestServerTest, HeadAnswersWithoutBody) {
    HttpTestServer server([](const HttpRequest&) { return HttpResponse::ok("twelve bytes", "text/plain"); });
    RawClient client(server.port());
    client.send("HEAD /page HTTP/1.1\r\nHost: x\r\n\r\n");
    // HEAD still reports the body's 12-byte length but sends none of it, so the response ends at
    // the blank line.
    EXPECT_EQ(
        client.read_all(),
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\nConnection: close\r\n\r\n");
}

TEST(HttpTestServerTest, RedirectAndNotFound) {
    HttpTestServer server([](const HttpRequest& request) {
        return request.path() == "/old" ? HttpResponse::redirect("/new", 301)
                                        : HttpResponse::not_found_html();
    });
    RawClient redirected(server.port());
    redirected.send("GET /old HTTP/1.1\r\nHost: x\r\n\r\n");
    // A redirect has an empty body, hence Content-Length: 0.
    EXPECT_EQ(
        redirected.read_all(),
        "HTTP/1.1 301 Moved Permanently\r\nLocation: /new\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    RawClient missing(server.port());
    missing.send("GET /new HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string response = missing.read_all();
    EXPECT_TRUE(response.starts_with("HTTP/1.1 404 Not Found\r\nContent-Type: text/html")) << response;
    EXPECT_TRUE(response.ends_with("</html>\n")) << response;
}

TEST(HttpTestServerTest, MalformedRequestIsClosedUnanswered) {
    HttpTestServer server(echo);
    RawClient client(server.port());
    client.send("NONSENSE\r\n\r\n");
    // A request line that is not method, target and version gets no bytes back, a closed
    // connection, and no recorded request.
    EXPECT_EQ(client.read_all(), "");
    EXPECT_TRUE(client.closed());
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTestServerTest, StopsPromptlyWhileHoldingConnections) {
    auto server =
        std::make_unique<HttpTestServer>([](const HttpRequest&) { return HttpResponse::no_answer(); });
    RawClient held(server->port());
    held.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    RawClient idle(server->port());  // connected, never sends a request
    ASSERT_TRUE(server->wait_for_requests(1, 2s));
    // Nothing within 200 ms and a stream still open: the request is held, not answered or dropped.
    EXPECT_EQ(held.read_all(200ms), "");
    EXPECT_FALSE(held.closed());

    const auto start = Clock::now();
    // Destroying the server has to close both the held and the idle connection, within a second,
    // instead of waiting for them.
    server.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(held.read_all(1000ms), "");
    EXPECT_TRUE(held.closed());
    idle.read_all(1000ms);
    EXPECT_TRUE(idle.closed());
}

TEST(HttpTestServerTest, ServesConcurrentConnections) {
    // A held connection does not stop the next one from being answered.
    HttpTestServer server([](const HttpRequest& request) {
        return request.path() == "/hold" ? HttpResponse::no_answer() : HttpResponse::ok("done", "text/plain");
    });
    RawClient held(server.port());
    held.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(server.wait_for_requests(1, 2s));
    for (int i = 0; i < 5; ++i) {
        RawClient client(server.port());
        client.send("GET /now HTTP/1.1\r\nHost: x\r\n\r\n");
        // Each of the five gets its answer while /hold is still open, so connections are not
        // served one after another.
        EXPECT_TRUE(client.read_all().ends_with("\r\n\r\ndone"));
    }
    // Six: the held request plus the five answered ones.
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST(HttpTestServerTest, EndlessBodyStopsAtItsCeiling) {
    constexpr std::uint64_t kCeiling = 300'000;
    HttpTestServer server(
        [](const HttpRequest&) { return HttpResponse::endless("start", "image/png", kCeiling); });
    RawClient client(server.port());
    client.send("GET /logo.png HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string response = client.read_all();
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\nstart";
    ASSERT_TRUE(response.starts_with(head)) << response.substr(0, 200);
    // The ceiling counts the whole response, head and "start" included, not only the zeros after
    // it.
    EXPECT_EQ(response.size(), kCeiling);
    // Every byte after the head is zero.
    EXPECT_EQ(response.find_first_not_of('\0', head.size()), std::string::npos);
    EXPECT_TRUE(client.closed());
}

TEST(HttpTestServerTest, GivenPortIsServedOrRefused) {
    HttpTestServer taken(echo);
    const auto refused = HttpTestServer::start({.port = taken.port(), .also_ipv6 = false}, echo);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(
        refused.error().starts_with("cannot listen on 127.0.0.1:" + std::to_string(taken.port()) + ": "))
        << refused.error();

    // The server must then listen on exactly the free port it was given, and still do so with
    // also_ipv6 set.
    const std::uint16_t port = unused_loopback_port();
    auto served = HttpTestServer::start({.port = port, .also_ipv6 = true}, echo);
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ((*served)->port(), port);
    RawClient client(port);
    client.send("GET /here HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(client.read_all().starts_with("HTTP/1.1 201 Created\r\n"));
    // wait_for_request waits for a request that matches the predicate, not just for a count of
    // requests.
    EXPECT_TRUE((*served)->wait_for_request([](const HttpRequest& r) { return r.path() == "/here"; }, 2s));
}

}  // namespace
}  // namespace zp_test
