#pragma once
// The logo download: one blocking GET with an HTTP client of its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "printing/logo/decode.h"

namespace printing::logo {

inline constexpr std::chrono::milliseconds kDownloadTimeout{30'000};
// No body larger than the decoder's allocation limit could ever decode, so a
// longer one is cut off instead of being held in memory.
inline constexpr std::size_t kMaxBodyBytes = kMaxDecodeAllocation;

// GETs `url`, which must be an absolute http or https URL, as the URL parser
// serialises it, with the HTTP client's default request headers, following up
// to 10 redirects, over http and https only; `timeout` bounds the whole
// exchange, body included. The status is not looked at: any body of at most `max_body`
// bytes that arrives is returned. Errors are "Error descargando logo desde
// '{url}': {e}" before the final response's headers are in, "Error leyendo
// bytes del logo: {e}" while its body is read or once it grows too long.
core::Result<std::vector<std::uint8_t>> download_logo(const std::string& url,
                                                      std::chrono::milliseconds timeout,
                                                      std::size_t max_body = kMaxBodyBytes);

}  // namespace printing::logo
