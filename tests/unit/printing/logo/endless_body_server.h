#pragma once
// A loopback HTTP server for one request whose response never ends: a 200
// with no Content-Length, the PNG signature, then zeros until the client
// hangs up or a ceiling of bytes has gone out. It stops by itself; the
// destructor ends it early and joins its thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace logo_test {

class EndlessBodyServer {
public:
    // ceiling bounds what one response may send, so the server ends even if
    // the client under test never stops reading.
    explicit EndlessBodyServer(std::uint64_t ceiling);
    ~EndlessBodyServer();
    EndlessBodyServer(const EndlessBodyServer&) = delete;
    EndlessBodyServer& operator=(const EndlessBodyServer&) = delete;

    std::string url() const;

private:
    void serve();

    int listen_socket_ = -1;
    std::uint16_t port_ = 0;
    std::uint64_t ceiling_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace logo_test
