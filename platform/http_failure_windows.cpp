#include <windows.h>
// After windows.h:
#include <winhttp.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/http_failure_windows.h"
#include "platform/os_error.h"

namespace platform {
namespace {

struct Words {
    HttpFailure failure;
    const char* text;
};

constexpr Words kWords[] = {
    {HttpFailure::malformed_url, "malformed URL"},
    {HttpFailure::unsupported_scheme, "URL scheme not supported"},
    {HttpFailure::too_many_redirects, "too many redirects"},
    {HttpFailure::could_not_connect, "could not connect to the server"},
    {HttpFailure::timed_out, "timed out"},
    {HttpFailure::body_cut_short, "response body ended before its announced length"},
};

struct CodeKind {
    DWORD code;
    HttpFailure failure;
};

constexpr CodeKind kKinds[] = {
    {ERROR_WINHTTP_INVALID_URL, HttpFailure::malformed_url},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, HttpFailure::unsupported_scheme},
    {ERROR_WINHTTP_CANNOT_CONNECT, HttpFailure::could_not_connect},
    {ERROR_WINHTTP_TIMEOUT, HttpFailure::timed_out},
};

std::optional<HttpFailure> kind_of(DWORD code, HttpGetStage stage) {
    if (stage == HttpGetStage::body && code == ERROR_WINHTTP_CONNECTION_ERROR)
        return HttpFailure::body_cut_short;
    const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [code](const CodeKind& entry) { return entry.code == code; });
    if (kind == std::end(kKinds)) return std::nullopt;
    return kind->failure;
}

}  // namespace

std::string http_failure_text(HttpFailure failure) {
    const auto* words = std::find_if(std::begin(kWords), std::end(kWords),
                                     [failure](const Words& entry) { return entry.failure == failure; });
    // Not reached: every kind has its words above.
    if (words == std::end(kWords)) return "unknown HTTP failure";
    return words->text;
}

std::string failure_text(HttpFailure failure, std::string_view detail) {
    std::string text = http_failure_text(failure);
    text += ": ";
    text += detail;
    return text;
}

std::string winhttp_error_text(DWORD code, HttpGetStage stage) {
    std::string system_text = system_error_text(static_cast<int>(code));
    const std::optional<HttpFailure> kind = kind_of(code, stage);
    return kind ? failure_text(*kind, system_text) : system_text;
}

}  // namespace platform
