#include <cerrno>
#include <cstring>

#include "platform/os_error.h"
#include "platform/system_message.h"

namespace platform {

int last_os_error_code() {
    return errno;
}

std::string system_message(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return message != nullptr ? message : "";
}

}  // namespace platform
