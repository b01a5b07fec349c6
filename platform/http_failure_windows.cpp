/*
 * Turns WinHTTP error codes into failure texts. kind_of maps a code to an HttpFailure kind, and
 * the stage decides how a closed connection is read. winhttp_error_text then puts that kind's
 * words from kWords before the system's own text of the code. A code with no kind keeps the system
 * text alone.
 */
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
    {HttpFailure::MalformedUrl, "malformed URL"},
    {HttpFailure::UnsupportedScheme, "URL scheme not supported"},
    {HttpFailure::TooManyRedirects, "too many redirects"},
    {HttpFailure::CouldNotConnect, "could not connect to the server"},
    {HttpFailure::TimedOut, "timed out"},
    {HttpFailure::BodyCutShort, "response body ended before its announced length"},
};

struct CodeKind {
    DWORD code;
    HttpFailure failure;
};

// Only these codes, plus a closed connection during the body, gain a kind's words; any other code
// keeps its plain system text.
constexpr CodeKind kKinds[] = {
    {ERROR_WINHTTP_INVALID_URL, HttpFailure::MalformedUrl},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, HttpFailure::UnsupportedScheme},
    {ERROR_WINHTTP_CANNOT_CONNECT, HttpFailure::CouldNotConnect},
    {ERROR_WINHTTP_TIMEOUT, HttpFailure::TimedOut},
};

std::optional<HttpFailure> kind_of(DWORD code, HttpGetStage stage) {
    // During the body stage a dropped connection means the response stopped early; in the request
    // stage the same code gets no kind.
    if (stage == HttpGetStage::Body && code == ERROR_WINHTTP_CONNECTION_ERROR)
        return HttpFailure::BodyCutShort;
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
    // For example, ERROR_WINHTTP_TIMEOUT gives "timed out: " followed by the system text of that
    // code.
    return kind ? failure_text(*kind, system_text) : system_text;
}

}  // namespace platform
