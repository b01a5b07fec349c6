#pragma once
// The HTTP/1.1 server of the tests, on 127.0.0.1 (a free port, or a given one
// and then also ::1): every request goes to one handler that returns the
// response; one connection per request (the server answers with
// "Connection: close"). Requests are also kept, in the order they arrived,
// for the test to look at. The server runs on threads of its own and its
// destructor stops them all, also connections held without an answer or
// still sending a body, within a bounded time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/result.h"
#include "tests/support/test_socket.h"

namespace zp_test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;   // as sent: path and query
    HttpHeaders headers;  // in the order sent, names as sent
    std::string body;     // after Content-Length or chunked decoding

    // The target without its query.
    std::string path() const;
    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    // Sent as given. Content-Length is added from the body unless given here
    // (a larger value makes a truncated body); "Connection: close" always.
    HttpHeaders headers;
    std::string body;
    // Keep the connection open and never answer, until the server stops.
    bool never_answer = false;
    // Send the response, then keep the connection open (no end of stream)
    // until the server stops: with a larger Content-Length, a body that stalls.
    bool keep_open = false;
    // When not 0: sent without Content-Length, the body followed by zeros until
    // this many bytes of response have gone out or the peer hangs up (a body
    // that never ends, bounded so that the server ends by itself).
    std::uint64_t endless_up_to = 0;

    static HttpResponse ok(std::string body, std::string content_type = "application/octet-stream");
    static HttpResponse redirect(std::string location, int status = 302);
    // 404 with a small HTML page, as a web server's error page.
    static HttpResponse not_found_html();
    static HttpResponse no_answer();
    // A 200 whose body starts with start and never ends (see endless_up_to).
    static HttpResponse endless(std::string start, std::string content_type, std::uint64_t ceiling);
};

struct HttpServerOptions {
    // 0: a free port.
    std::uint16_t port = 0;
    // Also listen on ::1 (the same port) where the system has it, for clients
    // that may try either address of "localhost".
    bool also_ipv6 = false;
};

// A port of 127.0.0.1 on which nothing listens (bound once, then released),
// for connections that must be refused.
std::uint16_t unused_loopback_port();

class HttpTestServer {
public:
    // Called on a connection's own thread, possibly on several at once.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Binds a free port of 127.0.0.1 and starts serving; a set-up failure is a
    // panic (the test fails).
    explicit HttpTestServer(Handler handler);
    // Binds as options say and starts serving; fails when the port cannot be bound.
    static core::Result<std::unique_ptr<HttpTestServer>> start(const HttpServerOptions& options,
                                                               Handler handler);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:{port}" followed by path (which should start with "/").
    std::string url(std::string_view path = "/") const;

    std::vector<HttpRequest> requests() const;
    // Whether at least count requests had arrived before the time-out passed.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Whether a request that match accepts had arrived before the time-out passed.
    bool wait_for_request(const std::function<bool(const HttpRequest&)>& match,
                          std::chrono::milliseconds timeout) const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;  // written under mutex_
    };

    struct Unopened {};
    HttpTestServer(Handler handler, Unopened) : handler_(std::move(handler)) {}
    using Socket = TestSocket::Native;
    core::Result<void> open(const HttpServerOptions& options);
    void accept_loop();
    // After the response's head and body: zeros up to its ceiling.
    void send_endless(Socket socket, std::uint64_t sent, std::uint64_t ceiling) const;
    void serve(Socket socket);
    // Reads one request; nothing when the peer went away, the request was
    // malformed or the server is stopping.
    std::optional<HttpRequest> read_request(Socket socket);
    bool send_all(Socket socket, std::string_view data) const;
    // Waits until the socket is ready to read (or to write); false when the
    // server stops first or the wait fails.
    bool wait_ready(Socket socket, bool to_write) const;
    void wait_for_stop() const;
    void reap_finished_workers();

    Handler handler_;
    std::vector<TestSocket> listen_sockets_;
    StopSignal stop_;  // raised once to stop every thread
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<HttpRequest> requests_;
    std::vector<Worker> workers_;  // changed by the accepting thread only, until it is joined

    std::thread acceptor_;
};

}  // namespace zp_test
