#include "platform/spooler_api.h"

namespace platform {

std::string spooler_error_text(const SpoolerError& error) {
    std::string text = error.message;
    text += " (os error ";
    text += std::to_string(error.code);
    text += ')';
    return text;
}

}  // namespace platform
