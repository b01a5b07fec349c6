#include "tests/support/e2e_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zp_test {
namespace {

constexpr std::chrono::milliseconds kReadTimeout{10000};
constexpr std::size_t kMaxRequest = 16 * 1024 * 1024;

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return result;
}

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

int listen_on(int family, std::uint16_t port) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int bound = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits for fd to be readable; false when the server stops or time runs out.
bool readable(int fd, int stop_event, std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_event, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
    }
}

std::optional<E2eRequest> parse_head(std::string_view head) {
    E2eRequest request;
    const std::size_t line_end = head.find("\r\n");
    const std::string_view first = head.substr(0, line_end);
    const std::size_t space = first.find(' ');
    const std::size_t second = first.find(' ', space + 1);
    if (space == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
    request.method = std::string(first.substr(0, space));
    request.target = std::string(first.substr(space + 1, second - space - 1));
    std::string_view rest =
        line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return request;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace

std::string E2eRequest::path() const {
    return target.substr(0, target.find('?'));
}

std::optional<std::string> E2eRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name)) return value;
    }
    return std::nullopt;
}

core::Result<std::unique_ptr<E2eServer>> E2eServer::start(std::uint16_t port, Handler handler) {
    std::unique_ptr<E2eServer> server(new E2eServer(port, std::move(handler)));
    const int ipv4 = listen_on(AF_INET, port);
    if (ipv4 < 0) {
        return core::make_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                std::strerror(errno));
    }
    server->listeners_.push_back(ipv4);
    // ::1 only where the system has IPv6 loopback.
    if (const int ipv6 = listen_on(AF_INET6, port); ipv6 >= 0) server->listeners_.push_back(ipv6);
    server->stop_event_ = eventfd(0, EFD_CLOEXEC);
    if (server->stop_event_ < 0) return core::make_error("eventfd failed");
    E2eServer* raw = server.get();
    server->acceptor_ = std::thread([raw] { raw->accept_loop(); });
    return server;
}

E2eServer::Handler E2eServer::pages(std::map<std::string, std::string> html_by_path) {
    return [html_by_path = std::move(html_by_path)](const E2eRequest& request) {
        const auto found = html_by_path.find(request.path());
        return found == html_by_path.end() ? E2eResponse::not_found() : E2eResponse::html(found->second);
    };
}

E2eServer::E2eServer(std::uint16_t port, Handler handler) : handler_(std::move(handler)), port_(port) {}

E2eServer::~E2eServer() {
    if (stop_event_ >= 0) {
        const std::uint64_t one = 1;
        (void)!write(stop_event_, &one, sizeof one);
    }
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& connection : connections_) {
        if (connection.joinable()) connection.join();
    }
    for (int fd : listeners_) close(fd);
    if (stop_event_ >= 0) close(stop_event_);
}

std::string E2eServer::url(std::string_view path) const {
    return "http://localhost:" + std::to_string(port_) + std::string(path);
}

std::vector<E2eRequest> E2eServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool E2eServer::wait_for_request(const std::function<bool(const E2eRequest&)>& match,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout,
                             [&] { return std::any_of(requests_.begin(), requests_.end(), match); });
}

void E2eServer::accept_loop() {
    std::vector<pollfd> fds;
    for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
    fds.push_back({stop_event_, POLLIN, 0});
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if ((fds.back().revents & POLLIN) != 0) return;
        for (std::size_t index = 0; index + 1 < fds.size(); ++index) {
            if ((fds[index].revents & POLLIN) == 0) continue;
            const int connection = accept4(fds[index].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            // Joined by the destructor; only this thread adds to the list.
            connections_.emplace_back([this, connection] { serve(connection); });
        }
    }
}

void E2eServer::serve(int connection) {
    std::string data;
    std::size_t head_end = std::string::npos;
    char buffer[8192];
    auto read_more = [&]() {
        if (!readable(connection, stop_event_, kReadTimeout)) return false;
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
        return data.size() <= kMaxRequest;
    };
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!read_more()) {
            close(connection);
            return;
        }
    }
    std::optional<E2eRequest> request = parse_head(std::string_view(data).substr(0, head_end));
    if (!request) {
        close(connection);
        return;
    }
    std::size_t length = 0;
    if (auto value = request->header("Content-Length")) length = std::strtoull(value->c_str(), nullptr, 10);
    while (data.size() < head_end + 4 + length) {
        if (!read_more()) break;
    }
    request->body = data.substr(head_end + 4, length);
    const E2eResponse response = handler_(*request);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
    }
    arrived_.notify_all();
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    out += "Content-Type: " + response.content_type + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.body;
    send_all(connection, out);
    shutdown(connection, SHUT_WR);
    close(connection);
}

}  // namespace zp_test
