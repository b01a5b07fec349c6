#include "tests/unit/printing/logo/endless_body_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "tests/support/loopback_socket.h"

namespace logo_test {
namespace {

constexpr int kSliceMs = 50;          // how often a wait looks at the stop flag
constexpr int kIdleLimitMs = 20'000;  // a client that neither connects nor reads for this long is given up

// Waits for events on socket in slices; false when stopping or past the idle limit.
bool wait_for(int socket, short events, const std::atomic<bool>& stopping) {
    for (int waited = 0; waited < kIdleLimitMs; waited += kSliceMs) {
        if (stopping.load()) return false;
        pollfd watched{.fd = socket, .events = events, .revents = 0};
        const int ready = ::poll(&watched, 1, kSliceMs);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

}  // namespace

EndlessBodyServer::EndlessBodyServer(std::uint64_t ceiling) : ceiling_(ceiling) {
    const zp_test::LoopbackSocket listener = zp_test::listen_on_loopback();
    listen_socket_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
}

EndlessBodyServer::~EndlessBodyServer() {
    stopping_ = true;
    thread_.join();
    ::close(listen_socket_);
}

std::string EndlessBodyServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/logo.png";
}

void EndlessBodyServer::serve() {
    if (!wait_for(listen_socket_, POLLIN, stopping_)) return;
    const int connection = ::accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;

    // The request: everything up to the blank line.
    std::string request;
    std::array<char, 4096> buffer{};
    while (request.find("\r\n\r\n") == std::string::npos && wait_for(connection, POLLIN, stopping_)) {
        const ssize_t count = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (count <= 0) break;
        request.append(buffer.data(), static_cast<std::size_t>(count));
    }

    constexpr std::string_view kHead =
        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n\x89PNG\r\n\x1a\n";
    std::vector<char> chunk(kHead.begin(), kHead.end());
    std::size_t offset = 0;
    std::uint64_t sent = 0;
    while (sent < ceiling_ && wait_for(connection, POLLOUT, stopping_)) {
        const ssize_t count = ::send(connection, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
        if (count <= 0) break;  // the client hung up
        offset += static_cast<std::size_t>(count);
        sent += static_cast<std::uint64_t>(count);
        if (offset < chunk.size()) continue;
        chunk.assign(1 << 16, '\0');
        offset = 0;
    }
    ::close(connection);
}

}  // namespace logo_test
