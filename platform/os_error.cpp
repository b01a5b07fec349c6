#include "platform/os_error.h"

#include "platform/system_message.h"

namespace platform {

std::string system_error_text(int code) {
    std::string text = system_message(code);
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

std::string last_system_error_text() {
    return system_error_text(last_os_error_code());
}

}  // namespace platform
