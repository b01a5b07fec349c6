#pragma once
// One blocking HTTP GET with a client made for it alone, within limits that
// the caller sets. The URL must already be checked: an absolute URL in the
// form the URL parser serialises.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

struct HttpGetLimits {
    // The schemes (lower case) the request and every redirect may use.
    std::span<const std::string_view> allowed_schemes;
    unsigned max_redirects = 0;
    // Bounds the whole exchange: the wait for the response and the reading of its body.
    std::chrono::milliseconds timeout{0};
    // A longer body fails the transfer instead of being held in memory.
    std::size_t max_body_bytes = 0;
};

// Where a failed transfer stopped.
enum class HttpGetStage {
    // Before the headers of the final response (the one that is not
    // informational nor a redirect that is followed) were complete.
    Request,
    // While that response's body was read, or once it grew past the limit.
    Body,
};

struct HttpGetFailure {
    HttpGetStage stage;
    // The HTTP client's description of the failure.
    std::string text;
};

using HttpGetResult = std::variant<std::vector<std::uint8_t>, HttpGetFailure>;

// GETs url with the client's default request headers (no headers of the
// caller's), following redirects; proxies come from the environment and the
// system's settings. The status is not looked at: whatever body arrives, an
// error page included, is the result.
HttpGetResult http_get(const std::string& url, const HttpGetLimits& limits);

// Kinds of failure the HTTP client has words of its own for.
enum class HttpFailure {
    MalformedUrl,
    UnsupportedScheme,
    TooManyRedirects,
    CouldNotConnect,
    TimedOut,
    BodyCutShort,
};

// The HTTP client's words for a kind of failure: what a caller that refuses a
// URL before the transfer answers, and how the text of a transfer that failed
// so begins.
std::string http_failure_text(HttpFailure failure);

}  // namespace platform
