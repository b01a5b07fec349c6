#include "printing/logo/download.h"

#include <array>
#include <string_view>
#include <variant>

#include "brelt/url/url.h"
#include "platform/http_get.h"

namespace printing::logo {
namespace {

// Only these schemes may be fetched or redirected to: a page must not make
// the client read local files (file:) or speak other protocols for it.
constexpr std::array<std::string_view, 2> kAllowedSchemes = {"http", "https"};
constexpr unsigned kMaxRedirects = 10;

// The address the HTTP client is given: the URL parser's serialisation of an
// absolute http or https URL. Anything else (a relative reference, a host and
// port without a scheme, another scheme) is refused here, before the client
// could guess a scheme for it. The error is the reason alone.
core::Result<std::string> fetchable_address(const std::string& url) {
    // A NUL would cut the address short where the client reads it.
    if (url.find('\0') != std::string::npos) {
        return core::make_error(platform::http_failure_text(platform::HttpFailure::MalformedUrl));
    }
    const brelt::url::Url parsed = ZP_TRY(brelt::url::Url::parse(url));
    if (parsed.scheme() != "http" && parsed.scheme() != "https") {
        return core::make_error(platform::http_failure_text(platform::HttpFailure::UnsupportedScheme));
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

    const platform::HttpGetLimits limits{kAllowedSchemes, kMaxRedirects, timeout, max_body};
    platform::HttpGetResult result = platform::http_get(*address, limits);
    if (const auto* failure = std::get_if<platform::HttpGetFailure>(&result)) {
        if (failure->stage == platform::HttpGetStage::Body) {
            return core::make_error("Error leyendo bytes del logo: " + failure->text);
        }
        return download_error(failure->text);
    }
    return std::get<std::vector<std::uint8_t>>(std::move(result));
}

}  // namespace printing::logo
