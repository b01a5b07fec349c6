#include <windows.h>

#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/wide_text_windows.h"

namespace platform {

// The process block that GetEnvironmentVariableW and SetEnvironmentVariableW
// share (and child processes inherit), not the C run-time's copy of it.
std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wide_name = to_wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        // The last error tells a missing variable from an empty one.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // Too small: length is the size needed, its terminating zero included.
        if (length >= value.size()) {
            value.resize(length);
            continue;
        }
        value.resize(length);
        return to_utf8(value);
    }
}

core::Result<void> set_environment_variable(std::string_view name, std::string_view value) {
    if (!::SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str())) {
        return core::make_error(last_system_error_text());
    }
    return core::success();
}

}  // namespace platform
