#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/ascii.h"
#include "core/panic.h"
#include "platform/os_error.h"

namespace zp_test {
namespace {

constexpr std::size_t kMaxHeaderBytes = 1 << 20;
constexpr std::size_t kReadChunk = 64 * 1024;

[[noreturn]] void fail(const char* what) {
    core::panic(std::string("http test server: ") + what + ": " + platform::last_system_error_text());
}

using core::equal_ignoring_ascii_case;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_ascii_case(key, name)) return value;
    }
    return std::nullopt;
}

const char* reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Parses the request line and the header lines (the text before the blank line).
std::optional<HttpRequest> parse_head(std::string_view head) {
    HttpRequest request;
    const std::size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
    request.method = line.substr(0, first_space);
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    if (!line.substr(second_space + 1).starts_with("HTTP/1.")) return std::nullopt;

    std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view header = head.substr(at, end - at);
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        request.headers.emplace_back(header.substr(0, colon), trim(header.substr(colon + 1)));
        at = end + 2;
    }
    return request;
}

enum class Chunked { Incomplete, Malformed, Complete };

// Decodes a chunked body from its start; trailers are skipped.
Chunked decode_chunked(std::string_view data, std::string& body) {
    body.clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t line_end = data.find("\r\n", at);
        if (line_end == std::string_view::npos) return Chunked::Incomplete;
        std::size_t size = 0;
        const char* digits = data.data() + at;
        const auto [end, error] = std::from_chars(digits, data.data() + line_end, size, 16);
        if (error != std::errc() || end == digits) return Chunked::Malformed;
        at = line_end + 2;
        if (size == 0) {
            // Trailer lines up to an empty one.
            for (;;) {
                const std::size_t trailer_end = data.find("\r\n", at);
                if (trailer_end == std::string_view::npos) return Chunked::Incomplete;
                if (trailer_end == at) return Chunked::Complete;
                at = trailer_end + 2;
            }
        }
        if (data.size() < at + size + 2) return Chunked::Incomplete;
        body.append(data.substr(at, size));
        if (data.substr(at + size, 2) != "\r\n") return Chunked::Malformed;
        at += size + 2;
    }
}

std::string serialise(const HttpResponse& response, bool head_only) {
    std::string out =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (response.endless_up_to == 0 && !find_header(response.headers, "Content-Length")) {
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!head_only) out += response.body;
    return out;
}

// A listening socket on the loopback address of family; the system's error text on failure.
core::Result<int> listen_on(int family, std::uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return core::make_error(platform::last_system_error_text());
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int bound = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
        std::string error = platform::last_system_error_text();
        ::close(fd);
        return core::make_error(std::move(error));
    }
    return fd;
}

}  // namespace

std::uint16_t unused_loopback_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), length) < 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        fail("bind");
    }
    ::close(probe);
    return ntohs(address.sin_port);
}

std::string HttpRequest::path() const {
    return target.substr(0, target.find('?'));
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    return find_header(headers, name);
}

HttpResponse HttpResponse::ok(std::string body, std::string content_type) {
    return HttpResponse{200, {{"Content-Type", std::move(content_type)}}, std::move(body), false, false};
}

HttpResponse HttpResponse::redirect(std::string location, int status) {
    return HttpResponse{status, {{"Location", std::move(location)}}, "", false, false};
}

HttpResponse HttpResponse::not_found_html() {
    return HttpResponse{
        404,
        {{"Content-Type", "text/html; charset=utf-8"}},
        "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
        "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n",
        false,
        false};
}

HttpResponse HttpResponse::no_answer() {
    return HttpResponse{0, {}, "", true, false};
}

HttpResponse HttpResponse::endless(std::string start, std::string content_type, std::uint64_t ceiling) {
    HttpResponse response = ok(std::move(start), std::move(content_type));
    response.endless_up_to = ceiling;
    return response;
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    if (auto opened = open({}); !opened) core::panic("http test server: " + opened.error());
}

core::Result<std::unique_ptr<HttpTestServer>> HttpTestServer::start(const HttpServerOptions& options,
                                                                    Handler handler) {
    std::unique_ptr<HttpTestServer> server(new HttpTestServer(std::move(handler), Unopened{}));
    ZP_TRY_VOID(server->open(options));
    return server;
}

core::Result<void> HttpTestServer::open(const HttpServerOptions& options) {
    auto ipv4 = listen_on(AF_INET, options.port);
    if (!ipv4) {
        return core::make_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                                ipv4.error());
    }
    listen_sockets_.push_back(*ipv4);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(*ipv4, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        return core::make_error("getsockname: " + platform::last_system_error_text());
    }
    port_ = ntohs(address.sin_port);
    // ::1 only where the system has IPv6 loopback.
    if (options.also_ipv6) {
        if (auto ipv6 = listen_on(AF_INET6, port_)) listen_sockets_.push_back(*ipv6);
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) return core::make_error("eventfd: " + platform::last_system_error_text());
    acceptor_ = std::thread([this] { accept_loop(); });
    return core::success();
}

HttpTestServer::~HttpTestServer() {
    if (acceptor_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) core::panic("http test server: cannot stop its threads");
        acceptor_.join();
    }
    for (Worker& worker : workers_) worker.thread.join();
    if (wake_ >= 0) ::close(wake_);
    for (const int socket : listen_sockets_) ::close(socket);
}

std::string HttpTestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> HttpTestServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

bool HttpTestServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool HttpTestServer::wait_for_request(const std::function<bool(const HttpRequest&)>& match,
                                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::any_of(requests_.begin(), requests_.end(), match); });
}

bool HttpTestServer::wait_ready(int socket, short events) const {
    pollfd watched[2] = {{.fd = wake_, .events = POLLIN, .revents = 0},
                         {.fd = socket, .events = events, .revents = 0}};
    for (;;) {
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || watched[0].revents != 0) return false;
        if (watched[1].revents != 0) return true;
    }
}

void HttpTestServer::accept_loop() {
    std::vector<pollfd> watched{{.fd = wake_, .events = POLLIN, .revents = 0}};
    for (const int listener : listen_sockets_)
        watched.push_back({.fd = listener, .events = POLLIN, .revents = 0});
    for (;;) {
        const int ready = ::poll(watched.data(), watched.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || watched[0].revents != 0) return;
        for (std::size_t index = 1; index < watched.size(); ++index) {
            if ((watched[index].revents & POLLIN) == 0) continue;
            const int socket = ::accept4(watched[index].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) continue;  // the peer gave up already
            reap_finished_workers();
            auto done = std::make_shared<bool>(false);
            std::thread thread([this, socket, done] {
                serve(socket);
                ::close(socket);
                const std::lock_guard lock(mutex_);
                *done = true;
            });
            workers_.push_back({std::move(thread), std::move(done)});
        }
    }
}

void HttpTestServer::reap_finished_workers() {
    std::vector<Worker> running;
    for (Worker& worker : workers_) {
        bool done = false;
        {
            const std::lock_guard lock(mutex_);
            done = *worker.done;
        }
        if (done) {
            worker.thread.join();
        } else {
            running.push_back(std::move(worker));
        }
    }
    workers_ = std::move(running);
}

void HttpTestServer::serve(int socket) {
    std::optional<HttpRequest> request = read_request(socket);
    if (!request) return;
    // Kept once the handler has run, so that a test that saw the request also
    // sees what its handler did.
    const HttpResponse response = handler_(*request);
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(*request);
    }
    changed_.notify_all();

    const bool head_only = request->method == "HEAD";
    const std::string head_and_body = serialise(response, head_only);
    if (!response.never_answer && !send_all(socket, head_and_body)) return;
    if (response.endless_up_to != 0 && !head_only)
        send_endless(socket, head_and_body.size(), response.endless_up_to);
    if (response.never_answer || response.keep_open) {
        // Held until the server stops; whatever the peer sends is ignored.
        wait_for_stop();
        return;
    }
    ::shutdown(socket, SHUT_WR);
}

void HttpTestServer::send_endless(int socket, std::uint64_t sent, std::uint64_t ceiling) const {
    const std::string zeros(kReadChunk, '\0');
    while (sent < ceiling) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), ceiling - sent));
        if (!send_all(socket, std::string_view(zeros).substr(0, size))) return;  // the peer hung up
        sent += size;
    }
}

void HttpTestServer::wait_for_stop() const {
    pollfd watched{.fd = wake_, .events = POLLIN, .revents = 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

std::optional<HttpRequest> HttpTestServer::read_request(int socket) {
    std::string data;
    std::vector<char> chunk(kReadChunk);
    const auto read_more = [&]() {
        for (;;) {
            if (!wait_ready(socket, POLLIN)) return false;
            const ssize_t count = ::recv(socket, chunk.data(), chunk.size(), 0);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (count <= 0) return false;
            data.append(chunk.data(), static_cast<std::size_t>(count));
            return true;
        }
    };

    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeaderBytes || !read_more()) return std::nullopt;
    }
    std::optional<HttpRequest> request = parse_head(std::string_view(data).substr(0, head_end));
    if (!request) return std::nullopt;
    const std::size_t body_start = head_end + 4;

    const std::optional<std::string> length_text = request->header("Content-Length");
    const std::optional<std::string> encoding = request->header("Transfer-Encoding");
    const bool chunked = encoding && equal_ignoring_ascii_case(*encoding, "chunked");
    if (!chunked && !length_text) return request;  // no body

    std::size_t length = 0;
    if (!chunked) {
        const char* end = length_text->data() + length_text->size();
        const auto [parsed_end, error] = std::from_chars(length_text->data(), end, length);
        if (error != std::errc() || parsed_end != end) return std::nullopt;
    }
    const std::optional<std::string> expect = request->header("Expect");
    if (expect && equal_ignoring_ascii_case(*expect, "100-continue") && data.size() == body_start) {
        if (!send_all(socket, "HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;
    }
    if (chunked) {
        for (;;) {
            const Chunked state = decode_chunked(std::string_view(data).substr(body_start), request->body);
            if (state == Chunked::Complete) return request;
            if (state == Chunked::Malformed || !read_more()) return std::nullopt;
        }
    }
    while (data.size() - body_start < length) {
        if (!read_more()) return std::nullopt;
    }
    request->body = data.substr(body_start, length);
    return request;
}

bool HttpTestServer::send_all(int socket, std::string_view data) const {
    while (!data.empty()) {
        if (!wait_ready(socket, POLLOUT)) return false;
        const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace zp_test
