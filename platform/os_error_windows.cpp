#include <windows.h>

#include "platform/os_error.h"

namespace platform {

// GetLastError, which Windows Sockets errors go through as well.
int last_os_error_code() {
    return static_cast<int>(::GetLastError());
}

}  // namespace platform
