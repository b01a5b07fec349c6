#include "platform/system_message.h"

#include <cstring>

namespace platform {

std::string system_message(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return message != nullptr ? message : "";
}

}  // namespace platform
