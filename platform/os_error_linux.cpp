#include <cerrno>

#include "platform/os_error.h"

namespace platform {

int last_os_error_code() {
    return errno;
}

}  // namespace platform
