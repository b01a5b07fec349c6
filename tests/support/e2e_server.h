#pragma once
// The web server of the end-to-end tests: serves the pages the client loads
// on a fixed loopback port (the client's kiosk origin is built in), on
// 127.0.0.1 and, where the system has it, ::1, since the web view may try
// either address for "localhost". One request per connection. Requests are
// kept for the test. The destructor stops every thread it started.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zp_test {

struct E2eRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string path() const;                                        // the target without its query
    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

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
    ~E2eServer();
    E2eServer(const E2eServer&) = delete;
    E2eServer& operator=(const E2eServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://localhost:{port}" followed by path.
    std::string url(std::string_view path = "/") const;
    std::vector<E2eRequest> requests() const;
    // Waits until a request that match accepts has arrived; false on time-out.
    bool wait_for_request(const std::function<bool(const E2eRequest&)>& match,
                          std::chrono::milliseconds timeout) const;

private:
    E2eServer(std::uint16_t port, Handler handler);
    void accept_loop();
    void serve(int connection);

    Handler handler_;
    std::uint16_t port_;
    std::vector<int> listeners_;
    int stop_event_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<E2eRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace zp_test
