#include "printing/logo/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "brelt/url/url.h"
#include "core/ascii.h"

namespace printing::logo {
namespace {

// Only these schemes may be fetched or redirected to: a page must not make
// the client read local files (file:) or speak other protocols for it.
constexpr const char* kAllowedProtocols = "http,https";
constexpr long kMaxRedirects = 10;

CURLcode global_init_result() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

struct EasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

// What the callbacks gather during one transfer.
struct Transfer {
    std::size_t max_body = 0;
    std::vector<std::uint8_t> body;
    // The body grew past max_body and was cut off.
    bool too_long = false;
    // Set once the headers of a response that is not followed further (not
    // informational, not a redirect with a Location) are complete: from then
    // on a failure happens while the body is read.
    bool final_headers_done = false;
    long status = 0;
    bool has_location = false;
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (core::ascii_lower(text[i]) != core::ascii_lower(prefix[i])) return false;
    }
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (starts_with_nocase(line, "HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx).
        const std::size_t space = line.find(' ');
        transfer.status =
            space == std::string_view::npos ? 0 : std::strtol(line.data() + space + 1, nullptr, 10);
        transfer.has_location = false;
    } else if (starts_with_nocase(line, "location:")) {
        transfer.has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        const bool interim = transfer.status >= 100 && transfer.status < 200;
        const bool followed = transfer.status >= 300 && transfer.status < 400 && transfer.has_location;
        if (!interim && !followed) transfer.final_headers_done = true;
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::vector<std::uint8_t>& body = transfer.body;
    if (length > transfer.max_body - body.size()) {
        transfer.too_long = true;
        return 0;  // fails the transfer
    }
    try {
        // Growth by powers of two, never past the largest body allowed: the
        // last step then goes from half the limit to the limit, so the old and
        // the new buffer together stay at one and a half times the limit.
        if (length > body.capacity() - body.size()) {
            body.reserve(std::min(transfer.max_body, std::bit_ceil(body.size() + length)));
        }
        body.insert(body.end(), data, data + length);
    } catch (...) {
        // Nothing may unwind through curl; a short count fails the transfer.
        return 0;
    }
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

// The address curl is given: the URL parser's serialisation of an absolute
// http or https URL. Anything else (a relative reference, a host and port
// without a scheme, another scheme) is refused here, before curl could guess
// a scheme for it. The error is the reason alone.
core::Result<std::string> fetchable_address(const std::string& url) {
    // A NUL would cut the address short where curl reads it.
    if (url.find('\0') != std::string::npos) return core::make_error(curl_easy_strerror(CURLE_URL_MALFORMAT));
    const brelt::Url parsed = ZP_TRY(brelt::Url::parse(url));
    if (parsed.scheme() != "http" && parsed.scheme() != "https") {
        return core::make_error(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
    }
    return parsed.href();
}

}  // namespace

core::Result<std::vector<std::uint8_t>> download_logo(const std::string& url,
                                                      std::chrono::milliseconds timeout,
                                                      std::size_t max_body) {
    const auto download_error = [&url](const std::string& reason) {
        return core::make_error("Error descargando logo desde '" + url + "': " + reason);
    };
    auto address = fetchable_address(url);
    if (!address) return download_error(address.error());

    if (const CURLcode init = global_init_result(); init != CURLE_OK) {
        return download_error(curl_easy_strerror(init));
    }
    const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) return download_error(curl_easy_strerror(CURLE_FAILED_INIT));
    CURL* curl = handle.get();

    Transfer transfer;
    transfer.max_body = max_body;
    char detail[CURL_ERROR_SIZE] = {};
    const CURLcode setup[] = {
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail),
        curl_easy_setopt(curl, CURLOPT_URL, address->c_str()),
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols),
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols),
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects),
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())),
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
        if (code != CURLE_OK) return download_error(describe(code, detail));
    }

    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) return std::move(transfer.body);
    if (transfer.too_long) {
        return core::make_error("Error leyendo bytes del logo: response body longer than " +
                                std::to_string(max_body) + " bytes");
    }
    if (transfer.final_headers_done) {
        return core::make_error("Error leyendo bytes del logo: " + describe(result, detail));
    }
    return download_error(describe(result, detail));
}

}  // namespace printing::logo
