#include "platform/spooler_api.h"

#include "platform/os_error.h"

namespace platform {

std::string spooler_error_text(const SpoolerError& error) {
    return error.message + os_error_suffix(error.code);
}

}  // namespace platform
