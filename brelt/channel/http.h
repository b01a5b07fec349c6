#pragma once
// HTTP-shaped requests and responses of custom URI schemes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelt::channel {

// Header names keep their case; lookups ignore ASCII case. Order is kept.
class HttpHeaders {
public:
    void append(std::string name, std::string value);
    // Replaces every header of that name with one value.
    void set(std::string name, std::string value);
    std::optional<std::string_view> get(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

struct HttpRequest {
    std::string method;  // upper case, e.g. "POST"
    std::string uri;     // the full address as the web view sent it
    HttpHeaders headers;
    std::vector<std::uint8_t> body;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    std::vector<std::uint8_t> body;
};

// A one-shot answer channel. Calling it more than once is a broken invariant;
// dropping it unanswered leaves the request unanswered.
template <typename T>
class Responder {
public:
    using Sink = std::function<void(T)>;
    Responder() = default;
    explicit Responder(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

    explicit operator bool() const { return sink_ && *sink_; }

    void respond(T answer) {
        if (!sink_ || !*sink_) return;
        Sink sink = std::move(*sink_);
        *sink_ = nullptr;
        sink(std::move(answer));
    }

private:
    std::shared_ptr<Sink> sink_;
};

using HttpResponder = Responder<HttpResponse>;

}  // namespace brelt::channel
