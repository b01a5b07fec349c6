#include <cerrno>
#include <cstring>

#include "platform/os_error.h"

namespace platform {

int last_os_error_code() {
    return errno;
}

std::string system_error_text(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    std::string text = message != nullptr ? message : "";
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

std::string last_system_error_text() {
    return system_error_text(last_os_error_code());
}

}  // namespace platform
