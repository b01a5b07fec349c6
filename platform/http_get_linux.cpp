/*
 * Runs one blocking GET through libcurl's easy interface, with curl following redirects within the
 * allowed protocols, the redirect count and the total time. Two callbacks share a Transfer.
 * on_header tracks each response's status and Location to tell when the final headers are
 * complete, and on_body feeds bytes into a size-bounded HttpBody. Afterwards the result is the
 * body, or a failure whose stage depends on whether the body overflowed or the final headers had
 * arrived.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/ascii.h"
#include "platform/http_body.h"
#include "platform/http_get.h"

namespace platform {
namespace {

CURLcode global_init_result() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    // call_once runs curl_global_init once per process, even when several threads start downloads
    // together; a failed result is kept and returned to every later call.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

struct EasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

// What the callbacks gather during one transfer.
struct Transfer {
    explicit Transfer(std::size_t max_body) : body(max_body) {}

    HttpBody body;
    // Set once the headers of a response that is not followed further (not
    // informational, not a redirect with a Location) are complete: from then
    // on a failure happens while the body is read.
    bool final_headers_done = false;
    long status = 0;
    bool has_location = false;
};

// Header names and the status line's protocol, whatever the locale.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           core::equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (starts_with_nocase(line, "HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx).
        const std::size_t space = line.find(' ');
        // The status is the number after the first space, so "HTTP/1.1 302 Found" gives 302. A
        // line with no space gives 0, which counts as a final response.
        transfer.status =
            space == std::string_view::npos ? 0 : std::strtol(line.data() + space + 1, nullptr, 10);
        transfer.has_location = false;
    } else if (starts_with_nocase(line, "location:")) {
        transfer.has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        // A blank line ends one response's headers. Only a 1xx, or a 3xx carrying Location, leaves
        // more to come; a 302 without Location is final. Once set, final_headers_done is never
        // cleared.
        const bool interim = transfer.status >= 100 && transfer.status < 200;
        const bool followed = transfer.status >= 300 && transfer.status < 400 && transfer.has_location;
        if (!interim && !followed) transfer.final_headers_done = true;
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // A short count fails the transfer; nothing may unwind through curl.
    if (!transfer.body.append({reinterpret_cast<const std::uint8_t*>(data), length})) return 0;
    return length;
}

std::string describe(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail != nullptr && detail[0] != '\0') {
        text += " (";
        text += detail;
        text += ')';
    }
    return text;
}

// curl's list form: "http,https".
std::string protocol_list(std::span<const std::string_view> schemes) {
    std::string list;
    for (const std::string_view scheme : schemes) {
        if (!list.empty()) list += ',';
        list += scheme;
    }
    return list;
}

HttpGetFailure request_failure(std::string text) {
    return {HttpGetStage::Request, std::move(text)};
}

}  // namespace

HttpGetResult http_get(const std::string& url, const HttpGetLimits& limits) {
    if (const CURLcode init = global_init_result(); init != CURLE_OK) {
        return request_failure(curl_easy_strerror(init));
    }
    const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) return request_failure(curl_easy_strerror(CURLE_FAILED_INIT));
    CURL* curl = handle.get();

    Transfer transfer(limits.max_body_bytes);
    const std::string protocols = protocol_list(limits.allowed_schemes);
    // curl writes its message here during the transfer. It starts zeroed, so describe sees an
    // empty text when curl wrote none.
    char detail[CURL_ERROR_SIZE] = {};
    // Every option is set before any code is checked, and the first non-OK one, in this order,
    // becomes the failure. A zero timeout leaves curl without a time limit, and the same list
    // bounds redirect targets.
    const CURLcode setup[] = {
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail),
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str()),
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols.c_str()),
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols.c_str()),
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(limits.max_redirects)),
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count())),
        // Time-outs without signals: the process has other threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L),
        // A proxy's CONNECT answer is not the response whose body we want.
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header),
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer),
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body),
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer),
    };
    for (const CURLcode code : setup) {
        if (code != CURLE_OK) return request_failure(describe(code, detail));
    }

    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) return std::move(transfer.body).take();
    // Overflow is checked first, because on_body's refusal ends in a write error whose curl text
    // would not name the limit.
    if (transfer.body.too_long()) return HttpGetFailure{HttpGetStage::Body, transfer.body.too_long_text()};
    // Any other failure after the final headers, such as a time-out while reading, belongs to the
    // body stage. A failure before them, including one in a redirect hop, belongs to the request
    // stage.
    if (transfer.final_headers_done) return HttpGetFailure{HttpGetStage::Body, describe(result, detail)};
    return request_failure(describe(result, detail));
}

std::string http_failure_text(HttpFailure failure) {
    struct Words {
        HttpFailure failure;
        CURLcode code;
    };
    static constexpr Words kWords[] = {
        {HttpFailure::MalformedUrl, CURLE_URL_MALFORMAT},
        {HttpFailure::UnsupportedScheme, CURLE_UNSUPPORTED_PROTOCOL},
        {HttpFailure::TooManyRedirects, CURLE_TOO_MANY_REDIRECTS},
        {HttpFailure::CouldNotConnect, CURLE_COULDNT_CONNECT},
        {HttpFailure::TimedOut, CURLE_OPERATION_TIMEDOUT},
        {HttpFailure::BodyCutShort, CURLE_PARTIAL_FILE},
    };
    const auto* words = std::find_if(std::begin(kWords), std::end(kWords),
                                     [failure](const Words& entry) { return entry.failure == failure; });
    // Not reached: every kind has its code above.
    if (words == std::end(kWords)) return "unknown HTTP failure";
    // The words are curl's own message for the matching code, so a URL refused up front reads the
    // same as a transfer that failed with that code.
    return curl_easy_strerror(words->code);
}

}  // namespace platform
