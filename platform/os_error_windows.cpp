#include <windows.h>

#include "platform/os_error.h"
#include "platform/system_message_windows.h"

namespace platform {

// GetLastError, which Windows Sockets errors go through as well.
int last_os_error_code() {
    return static_cast<int>(::GetLastError());
}

std::string system_error_text(int code) {
    std::string text = system_message(static_cast<std::uint32_t>(code));
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

std::string last_system_error_text() {
    return system_error_text(last_os_error_code());
}

}  // namespace platform
