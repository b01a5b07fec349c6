// The HTTP download over WinHTTP, one session per call. Redirects are
// followed here rather than by WinHTTP, so that each target's scheme is
// checked before it is requested and the count is ours; each blocking call
// gets the time that is left of the one deadline as its time-outs.

#include <windows.h>
// After windows.h:
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "core/ascii.h"
#include "platform/http_body.h"
#include "platform/http_failure_windows.h"
#include "platform/http_get.h"
#include "platform/http_proxy_windows.h"
#include "platform/os_error.h"
#include "platform/wide_text_windows.h"
#include "platform/winhttp_handle_windows.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;
// The longest redirect target taken.
constexpr DWORD kMaxUrlLength = 64 * 1024;

class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds timeout) : end_(Clock::now() + timeout) {}

    // The milliseconds left, at least 1 (WinHTTP reads 0 as no time-out); nothing once it has passed.
    std::optional<int> left() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        return static_cast<int>(std::min<std::int64_t>(left, std::int64_t{1} << 30));
    }

private:
    Clock::time_point end_;
};

HttpGetFailure failure_of(DWORD code, HttpGetStage stage) {
    return {stage, winhttp_error_text(code, stage)};
}

HttpGetFailure last_failure(HttpGetStage stage) {
    return failure_of(::GetLastError(), stage);
}

// A URL's parts as WinHTTP's calls take them.
struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path_and_query;  // without the fragment, which stays with the client
};

// The scheme of an absolute URL, lower case; nothing when it has none.
std::optional<std::string> scheme_of(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        c = core::ascii_lower(c);
        const bool valid =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!valid) return std::nullopt;
    }
    return scheme;
}

std::variant<Target, HttpGetFailure> target_of(const std::wstring& url,
                                               std::span<const std::string_view> allowed_schemes) {
    const std::optional<std::string> scheme = scheme_of(to_utf8(url));
    if (!scheme) return HttpGetFailure{HttpGetStage::Request, http_failure_text(HttpFailure::MalformedUrl)};
    if (std::find(allowed_schemes.begin(), allowed_schemes.end(), *scheme) == allowed_schemes.end() ||
        (*scheme != "http" && *scheme != "https")) {
        return HttpGetFailure{HttpGetStage::Request, failure_text(HttpFailure::UnsupportedScheme, *scheme)};
    }
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // -1: the parts are found in place, not copied.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        return last_failure(HttpGetStage::Request);
    }
    Target target;
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    target.path_and_query.erase(std::min(target.path_and_query.find(L'#'), target.path_and_query.size()));
    if (target.path_and_query.empty()) target.path_and_query = L"/";
    return target;
}

// A session for the requests of one scheme (https when secure): the
// environment's proxy for that scheme when it names one (a session's proxy
// is the one every system honours; one per request is not), else the
// system's, its automatic detection and configuration script where it has
// them and its fixed proxy otherwise.
std::variant<WinHttpHandle, HttpGetFailure> open_session(bool secure) {
    WinHttpHandle session;
    if (const std::optional<NamedProxy> proxy = environment_proxy(secure)) {
        session.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy->server.c_str(),
                                    proxy->bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy->bypass.c_str(),
                                    0));
    } else {
        session.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session && ::GetLastError() == ERROR_INVALID_PARAMETER) {
            // Systems before Windows 8.1 have no automatic access type.
            session.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0));
        }
    }
    if (!session) return last_failure(HttpGetStage::Request);
    return session;
}

// The sessions of one download, opened when a request of their scheme comes.
class Sessions {
public:
    std::variant<HINTERNET, HttpGetFailure> get(bool secure) {
        WinHttpHandle& session = sessions_[secure ? 1 : 0];
        if (!session) {
            auto opened = open_session(secure);
            if (auto* failure = std::get_if<HttpGetFailure>(&opened)) return std::move(*failure);
            session = std::move(std::get<WinHttpHandle>(opened));
        }
        return session.get();
    }

private:
    std::array<WinHttpHandle, 2> sessions_;
};

template <typename T>
bool set_option(HINTERNET handle, DWORD option, T value) {
    return ::WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// Bounds the next blocking call by the time that is left.
std::optional<HttpGetFailure> bound_next_call(HINTERNET request, const Deadline& deadline,
                                              HttpGetStage stage) {
    const std::optional<int> left = deadline.left();
    if (!left) return failure_of(ERROR_WINHTTP_TIMEOUT, stage);
    if (!::WinHttpSetTimeouts(request, *left, *left, *left, *left) ||
        !set_option(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(*left))) {
        return last_failure(stage);
    }
    return std::nullopt;
}

// A failed call's failure; a time-out when the deadline passed meanwhile,
// whatever the call made of it.
HttpGetFailure call_failure(const Deadline& deadline, HttpGetStage stage) {
    const DWORD code = ::GetLastError();
    return failure_of(deadline.left() ? code : ERROR_WINHTTP_TIMEOUT, stage);
}

// A response header's value; nothing when the response has none.
std::optional<std::wstring> header(HINTERNET request, DWORD query) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 ||
        size > kMaxUrlLength * sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

// One request on its own connection, sent and answered up to the headers.
struct Exchange {
    WinHttpHandle connection;
    WinHttpHandle request;
    DWORD status = 0;
};

std::variant<Exchange, HttpGetFailure> send_request(HINTERNET session, const Target& target,
                                                    const Deadline& deadline) {
    constexpr HttpGetStage kStage = HttpGetStage::Request;
    Exchange exchange;
    exchange.connection.reset(::WinHttpConnect(session, target.host.c_str(), target.port, 0));
    if (!exchange.connection) return last_failure(kStage);
    // The client's one default header of its own: any type is accepted.
    LPCWSTR accept_types[] = {L"*/*", nullptr};
    exchange.request.reset(::WinHttpOpenRequest(exchange.connection.get(), L"GET",
                                                target.path_and_query.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                accept_types, target.secure ? WINHTTP_FLAG_SECURE : 0));
    HINTERNET request = exchange.request.get();
    if (!request) return last_failure(kStage);
    // Redirects are ours to follow; no cookies are kept from one hop to the next.
    if (!set_option(request, WINHTTP_OPTION_REDIRECT_POLICY, DWORD{WINHTTP_OPTION_REDIRECT_POLICY_NEVER}) ||
        !set_option(request, WINHTTP_OPTION_DISABLE_FEATURE,
                    DWORD{WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES})) {
        return last_failure(kStage);
    }
    if (auto bounded = bound_next_call(request, deadline, kStage)) return *bounded;
    if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return call_failure(deadline, kStage);
    }
    if (auto bounded = bound_next_call(request, deadline, kStage)) return *bounded;
    if (!::WinHttpReceiveResponse(request, nullptr)) return call_failure(deadline, kStage);
    DWORD size = sizeof exchange.status;
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &exchange.status, &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return last_failure(kStage);
    }
    return exchange;
}

// The redirect target of a response that is followed; nothing for the others.
std::optional<std::wstring> redirect_location(const Exchange& exchange) {
    constexpr std::array<DWORD, 6> kFollowed = {300, 301, 302, 303, 307, 308};
    if (std::find(kFollowed.begin(), kFollowed.end(), exchange.status) == kFollowed.end())
        return std::nullopt;
    return header(exchange.request.get(), WINHTTP_QUERY_LOCATION);
}

// location, relative to the URL that answered with it.
std::variant<std::wstring, HttpGetFailure> resolve(const std::wstring& base, const std::wstring& location) {
    std::wstring combined(kMaxUrlLength, L'\0');
    DWORD length = kMaxUrlLength;
    const HRESULT result = ::UrlCombineW(base.c_str(), location.c_str(), combined.data(), &length, 0);
    if (FAILED(result)) {
        return HttpGetFailure{HttpGetStage::Request, failure_text(HttpFailure::MalformedUrl,
                                                                  system_error_text(HRESULT_CODE(result)))};
    }
    combined.resize(length);
    return combined;
}

// The length the response announces, when it is the length of its body.
std::optional<std::uint64_t> announced_length(HINTERNET request, DWORD status) {
    if (status == 204 || status == 304 || header(request, WINHTTP_QUERY_TRANSFER_ENCODING))
        return std::nullopt;
    const std::optional<std::wstring> text = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text) return std::nullopt;
    const std::string digits = to_utf8(*text);
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return length;
}

HttpGetResult read_body(const Exchange& exchange, const Deadline& deadline, std::size_t max_body_bytes) {
    constexpr HttpGetStage kStage = HttpGetStage::Body;
    HINTERNET request = exchange.request.get();
    const std::optional<std::uint64_t> announced = announced_length(request, exchange.status);
    HttpBody body(max_body_bytes);
    std::vector<std::uint8_t> chunk(kReadChunk);
    std::uint64_t received = 0;
    for (;;) {
        if (auto bounded = bound_next_call(request, deadline, kStage)) return *bounded;
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request, &available)) return call_failure(deadline, kStage);
        if (available == 0) break;
        DWORD read = 0;
        const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(chunk.size()));
        if (!::WinHttpReadData(request, chunk.data(), wanted, &read)) return call_failure(deadline, kStage);
        if (read == 0) break;
        if (!body.append({chunk.data(), read})) {
            if (body.too_long()) return HttpGetFailure{kStage, body.too_long_text()};
            return failure_of(ERROR_NOT_ENOUGH_MEMORY, kStage);
        }
        received += read;
    }
    if (announced && received < *announced) {
        return HttpGetFailure{kStage, failure_text(HttpFailure::BodyCutShort,
                                                   std::to_string(received) + " of " +
                                                       std::to_string(*announced) + " bytes arrived")};
    }
    return std::move(body).take();
}

template <typename T>
T* value_or_failure(std::variant<T, HttpGetFailure>& step, HttpGetResult& result) {
    if (auto* failure = std::get_if<HttpGetFailure>(&step)) {
        result = std::move(*failure);
        return nullptr;
    }
    return &std::get<T>(step);
}

}  // namespace

HttpGetResult http_get(const std::string& url, const HttpGetLimits& limits) {
    const Deadline deadline(limits.timeout);
    HttpGetResult failed;
    Sessions sessions;
    std::wstring current = to_wide(url);
    for (unsigned redirects = 0;; ++redirects) {
        auto targeted = target_of(current, limits.allowed_schemes);
        const Target* target = value_or_failure(targeted, failed);
        if (!target) return failed;
        auto opened = sessions.get(target->secure);
        HINTERNET* session = value_or_failure(opened, failed);
        if (!session) return failed;
        auto sent = send_request(*session, *target, deadline);
        const Exchange* exchange = value_or_failure(sent, failed);
        if (!exchange) return failed;
        const std::optional<std::wstring> location = redirect_location(*exchange);
        if (!location) return read_body(*exchange, deadline, limits.max_body_bytes);
        if (redirects == limits.max_redirects) {
            return HttpGetFailure{
                HttpGetStage::Request,
                failure_text(HttpFailure::TooManyRedirects,
                             "more than " + std::to_string(limits.max_redirects) + " followed")};
        }
        auto resolved = resolve(current, *location);
        std::wstring* next = value_or_failure(resolved, failed);
        if (!next) return failed;
        current = std::move(*next);
    }
}

}  // namespace platform
