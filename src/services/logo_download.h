#pragma once
// The logo download: one blocking GET with a fresh libcurl handle.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace printing::logo {

inline constexpr std::chrono::milliseconds kDownloadTimeout{30'000};

// GETs `url` as given, with curl's default request headers, following up to
// 10 redirects, over http and https only; `timeout` bounds the whole
// exchange, body included. The status is not looked at: any body that
// arrives is returned. Errors are "Error descargando logo desde '{url}': {e}"
// before the final response's headers are in, "Error leyendo bytes del logo:
// {e}" while its body is read.
core::Result<std::vector<std::uint8_t>> download_logo(const std::string& url,
                                                      std::chrono::milliseconds timeout);

}  // namespace printing::logo
