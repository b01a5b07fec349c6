#pragma once
// The web server of the end-to-end tests: the tests' HTTP server on a fixed
// loopback port (the client's kiosk origin is built in), on 127.0.0.1 and,
// where the system has it, ::1, since the web view may try either address for
// "localhost". One request per connection. Requests are kept for the test. The
// destructor stops every thread it started.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "tests/support/http_test_server.h"

namespace zp_test {

using E2eRequest = HttpRequest;

// A response with its content type apart, as pages are written.
struct E2eResponse {
    int status = 200;
    std::string content_type = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static E2eResponse html(std::string body) {
        return E2eResponse{200, "text/html; charset=utf-8", {}, std::move(body)};
    }
    static E2eResponse not_found() { return E2eResponse{404, "text/plain", {}, "not found"}; }
};

class E2eServer {
public:
    using Handler = std::function<E2eResponse(const E2eRequest&)>;

    // Serves handler on port; fails when 127.0.0.1:port cannot be bound.
    static core::Result<std::unique_ptr<E2eServer>> start(std::uint16_t port, Handler handler);
    // A handler that serves fixed pages by path and 404 for the rest.
    static Handler pages(std::map<std::string, std::string> html_by_path);

    std::uint16_t port() const { return server_->port(); }
    // "http://localhost:{port}" followed by path.
    std::string url(std::string_view path = "/") const;
    std::vector<E2eRequest> requests() const { return server_->requests(); }
    // Waits until a request that match accepts has arrived; false on time-out.
    bool wait_for_request(const std::function<bool(const E2eRequest&)>& match,
                          std::chrono::milliseconds timeout) const {
        return server_->wait_for_request(match, timeout);
    }

private:
    explicit E2eServer(std::unique_ptr<HttpTestServer> server) : server_(std::move(server)) {}

    std::unique_ptr<HttpTestServer> server_;
};

}  // namespace zp_test
