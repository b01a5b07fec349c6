#include "platform/os_error.h"

#include "platform/system_message.h"

namespace platform {

std::string system_error_text(int code) {
    return system_message(code) + os_error_suffix(code);
}

std::string last_system_error_text() {
    return system_error_text(last_os_error_code());
}

std::string os_error_suffix(int code) {
    return os_error_suffix(std::to_string(code));
}

std::string os_error_suffix(std::string_view code) {
    std::string suffix = " (os error ";
    suffix += code;
    suffix += ')';
    return suffix;
}

}  // namespace platform
