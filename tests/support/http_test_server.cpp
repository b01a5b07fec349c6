#include "tests/support/http_test_server.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/ascii.h"
#include "core/panic.h"

namespace zp_test {
namespace {

// Checked before each further read, so the buffered head can pass this by up to one kReadChunk
// before read_request gives up.
constexpr std::size_t kMaxHeaderBytes = 1 << 20;
// Serves as both the receive buffer size and the size of the zero blocks send_endless writes.
constexpr std::size_t kReadChunk = 64 * 1024;

using core::equal_ignoring_ascii_case;

// Strips only spaces and tabs from both ends, so "  text/html\t" becomes "text/html".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The name is compared without regard to ASCII case, and the first match wins when a header is
// repeated.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_ascii_case(key, name)) return value;
    }
    return std::nullopt;
}

// Codes not listed get the generic phrase, so 418 yields the status line "HTTP/1.1 418 Status".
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
    // Example: "GET /a?b=1 HTTP/1.1\r\nHost: x" gives method GET, target "/a?b=1" and one header
    // ("Host", "x"). Header names keep their case as sent; values are trimmed.
    HttpRequest request;
    const std::size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    // When first_space is npos, first_space + 1 wraps to 0; the check below rejects that case
    // anyway, because first_space itself is npos.
    const std::size_t second_space = line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
    request.method = line.substr(0, first_space);
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    if (!line.substr(second_space + 1).starts_with("HTTP/1.")) return std::nullopt;

    // When the head has no CRLF, it is all request line and carries no headers.
    std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view header = head.substr(at, end - at);
        const std::size_t colon = header.find(':');
        // A header line with no colon, or a colon at the start, makes the whole request
        // unparseable.
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        request.headers.emplace_back(header.substr(0, colon), trim(header.substr(colon + 1)));
        at = end + 2;
    }
    return request;
}

// Incomplete means more bytes may finish the body; Malformed ends the connection without a
// request.
enum class Chunked { Incomplete, Malformed, Complete };

// Decodes a chunked body from its start; trailers are skipped.
Chunked decode_chunked(std::string_view data, std::string& body) {
    // The body is rebuilt from scratch because read_request calls this again from the start of the
    // body after every read.
    body.clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t line_end = data.find("\r\n", at);
        if (line_end == std::string_view::npos) return Chunked::Incomplete;
        std::size_t size = 0;
        const char* digits = data.data() + at;
        // Parsing stops at the first non-hex character, so "5;ext=x" reads as 5. A line with no
        // hex digit, or a size that overflows, counts as Malformed.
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
        // Both the chunk's bytes and its closing CRLF must be buffered before they are taken.
        // Example: "5\r\nhello\r\n0\r\n\r\n" gives body "hello" and Complete.
        if (data.size() < at + size + 2) return Chunked::Incomplete;
        body.append(data.substr(at, size));
        if (data.substr(at + size, 2) != "\r\n") return Chunked::Malformed;
        at += size + 2;
    }
}

// Content-Length is added only when the handler gave none and the response is not endless, so an
// endless body runs until the connection closes. For HEAD, the head still states the body's length
// but the body is left out.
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

}  // namespace

// Listens on IPv4 loopback with default options, reads back the port it got, then drops the
// listener. Panics when either step fails.
std::uint16_t unused_loopback_port() {
    // Nothing connects to it, so no connection keeps the port once it is closed.
    auto probe = listen_on_loopback_address(LoopbackFamily::Ipv4, {});
    if (!probe) core::panic("http test server: " + probe.error());
    auto port = local_port(probe->get(), LoopbackFamily::Ipv4);
    if (!port) core::panic("http test server: " + port.error());
    return *port;
}

std::string HttpRequest::path() const {
    // The target up to its first '?': "/a?b=1" gives "/a". A target with no '?' is returned whole.
    return target.substr(0, target.find('?'));
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    return find_header(headers, name);
}

// Content-Length is left to serialise, which counts the body.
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

// The start text is sent first. The ceiling counts every byte written, head included.
HttpResponse HttpResponse::endless(std::string start, std::string content_type, std::uint64_t ceiling) {
    HttpResponse response = ok(std::move(start), std::move(content_type));
    response.endless_up_to = ceiling;
    return response;
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    // Panics on failure; start() returns the error instead.
    if (auto opened = open({}); !opened) core::panic("http test server: " + opened.error());
}

core::Result<std::unique_ptr<HttpTestServer>> HttpTestServer::start(const HttpServerOptions& options,
                                                                    Handler handler) {
    // Built unopened so that an error from open reaches the caller instead of panicking.
    std::unique_ptr<HttpTestServer> server(new HttpTestServer(std::move(handler), Unopened{}));
    ZP_TRY_VOID(server->open(options));
    return server;
}

core::Result<void> HttpTestServer::open(const HttpServerOptions& options) {
    auto ipv4 = listen_on_loopback_address(LoopbackFamily::Ipv4, ListenOptions::on_port(options.port));
    if (!ipv4) {
        return core::make_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                                ipv4.error());
    }
    // port_ comes from the bound socket rather than from options.port.
    port_ = ZP_TRY(local_port(ipv4->get(), LoopbackFamily::Ipv4));
    listen_sockets_.push_back(std::move(*ipv4));
    // ::1 only where the system has IPv6 loopback.
    if (options.also_ipv6) {
        // IPv6 uses the same port as IPv4, and a failure here is ignored.
        if (auto ipv6 = listen_on_loopback_address(LoopbackFamily::Ipv6, ListenOptions::on_port(port_))) {
            listen_sockets_.push_back(std::move(*ipv6));
        }
    }
    // Started only after every listener is in listen_sockets_, because accept_loop reads that list
    // just once.
    acceptor_ = std::thread([this] { accept_loop(); });
    return core::success();
}

HttpTestServer::~HttpTestServer() {
    if (acceptor_.joinable()) {
        // stop_ wakes the acceptor and any worker blocked in wait_ready or wait_for_stop. Joining
        // the acceptor first means no worker is added while workers_ is joined below.
        stop_.raise();
        acceptor_.join();
    }
    for (Worker& worker : workers_) worker.thread.join();
}

std::string HttpTestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> HttpTestServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

// Counts every request recorded since start. Returns false when fewer than count arrived before
// the timeout.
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

// Blocks with no timeout and watches stop_ next to the socket, so blocked I/O ends when the server
// stops. Stop is checked first, so it wins when both are ready.
bool HttpTestServer::wait_ready(Socket socket, bool to_write) const {
    WatchedSocket watched[2] = {WatchedSocket::to_read(stop_.watch()),
                                to_write ? WatchedSocket::to_write(socket) : WatchedSocket::to_read(socket)};
    for (;;) {
        const int ready = wait_for_sockets(watched, -1);
        if (ready < 0 || watched[0].ready) return false;
        if (watched[1].ready) return true;
    }
}

void HttpTestServer::accept_loop() {
    // Slot 0 is the stop signal; slots 1 and on follow listen_sockets_ in order.
    std::vector<WatchedSocket> watched{WatchedSocket::to_read(stop_.watch())};
    for (const TestSocket& listener : listen_sockets_) {
        watched.push_back(WatchedSocket::to_read(listener.get()));
    }
    for (;;) {
        const int ready = wait_for_sockets(watched, -1);
        if (ready < 0 || watched[0].ready) return;
        for (std::size_t index = 1; index < watched.size(); ++index) {
            if (!watched[index].ready) continue;
            TestSocket socket = accept_connection(watched[index].socket);
            if (!socket.valid()) continue;  // the peer gave up already
            // Joins finished workers before adding one, so workers_ does not grow with dead
            // threads over a long test.
            reap_finished_workers();
            // The flag is set under mutex_ once serve returns, which lets reap_finished_workers
            // join that thread without waiting on a live request.
            auto done = std::make_shared<bool>(false);
            std::thread thread([this, connection = std::move(socket), done] {
                serve(connection.get());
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
            // Read under mutex_ because the worker writes it under the same lock.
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

void HttpTestServer::serve(Socket socket) {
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
    // A never_answer response sends nothing. A failed send ends the worker without shutting down
    // the socket.
    if (!response.never_answer && !send_all(socket, head_and_body)) return;
    if (response.endless_up_to != 0 && !head_only)
        send_endless(socket, head_and_body.size(), response.endless_up_to);
    if (response.never_answer || response.keep_open) {
        // Held until the server stops; whatever the peer sends is ignored.
        wait_for_stop();
        return;
    }
    // Signals the end of the response; the socket itself is owned by the worker's closure.
    shutdown_sending(socket);
}

void HttpTestServer::send_endless(Socket socket, std::uint64_t sent, std::uint64_t ceiling) const {
    const std::string zeros(kReadChunk, '\0');
    // Example: a 1,000,000-byte ceiling with 150 bytes already sent writes 15 full 64 KiB blocks
    // and then 16,810 bytes.
    while (sent < ceiling) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), ceiling - sent));
        if (!send_all(socket, std::string_view(zeros).substr(0, size))) return;  // the peer hung up
        sent += size;
    }
}

void HttpTestServer::wait_for_stop() const {
    WatchedSocket watched = WatchedSocket::to_read(stop_.watch());
    // Loops while the wait reports nothing ready, and returns on stop or on an error.
    while (wait_for_sockets({&watched, 1}, -1) == 0) {
    }
}

std::optional<HttpRequest> HttpTestServer::read_request(Socket socket) {
    std::string data;
    std::vector<char> chunk(kReadChunk);
    // Each call adds one received chunk, retrying on Again. It returns false when the peer ends or
    // the server stops.
    const auto read_more = [&]() {
        for (;;) {
            if (!wait_ready(socket, false)) return false;
            const IoResult received = receive_some(socket, chunk);
            if (received.status == Io::Again) continue;
            if (received.status == Io::Ended) return false;
            data.append(chunk.data(), received.count);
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
    // chunked wins over Content-Length when both are given.
    const bool chunked = encoding && equal_ignoring_ascii_case(*encoding, "chunked");
    if (!chunked && !length_text) return request;  // no body

    std::size_t length = 0;
    if (!chunked) {
        const char* end = length_text->data() + length_text->size();
        const auto [parsed_end, error] = std::from_chars(length_text->data(), end, length);
        // The length must be all digits to the end of the trimmed value; a sign or a trailing
        // character rejects the request.
        if (error != std::errc() || parsed_end != end) return std::nullopt;
    }
    const std::optional<std::string> expect = request->header("Expect");
    // 100 Continue is sent only when no body bytes came with the head, since a client that already
    // sent them is not waiting.
    if (expect && equal_ignoring_ascii_case(*expect, "100-continue") && data.size() == body_start) {
        if (!send_all(socket, "HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;
    }
    if (chunked) {
        for (;;) {
            // Re-decodes from the body's start after each read and stops once the terminating
            // chunk and trailers are in.
            const Chunked state = decode_chunked(std::string_view(data).substr(body_start), request->body);
            if (state == Chunked::Complete) return request;
            if (state == Chunked::Malformed || !read_more()) return std::nullopt;
        }
    }
    while (data.size() - body_start < length) {
        if (!read_more()) return std::nullopt;
    }
    // Bytes beyond Content-Length are ignored.
    request->body = data.substr(body_start, length);
    return request;
}

// Handles partial sends by looping. Returns false when the server stops or the peer ends.
bool HttpTestServer::send_all(Socket socket, std::string_view data) const {
    while (!data.empty()) {
        if (!wait_ready(socket, true)) return false;
        const IoResult sent = send_some(socket, data);
        if (sent.status == Io::Again) continue;
        if (sent.status == Io::Ended) return false;
        data.remove_prefix(sent.count);
    }
    return true;
}

}  // namespace zp_test
