#include "src/services/logo_download.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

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
    std::vector<std::uint8_t> body;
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
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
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
    try {
        transfer.body.insert(transfer.body.end(), data, data + length);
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

}  // namespace

core::Result<std::vector<std::uint8_t>> download_logo(const std::string& url,
                                                      std::chrono::milliseconds timeout) {
    const auto download_error = [&url](const std::string& reason) {
        return core::make_error("Error descargando logo desde '" + url + "': " + reason);
    };
    // A NUL would cut the address short where curl reads it.
    if (url.find('\0') != std::string::npos) return download_error(curl_easy_strerror(CURLE_URL_MALFORMAT));

    if (const CURLcode init = global_init_result(); init != CURLE_OK) {
        return download_error(curl_easy_strerror(init));
    }
    const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) return download_error(curl_easy_strerror(CURLE_FAILED_INIT));
    CURL* curl = handle.get();

    Transfer transfer;
    char detail[CURL_ERROR_SIZE] = {};
    const CURLcode setup[] = {
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail),
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str()),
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
    if (transfer.final_headers_done) {
        return core::make_error("Error leyendo bytes del logo: " + describe(result, detail));
    }
    return download_error(describe(result, detail));
}

}  // namespace printing::logo
