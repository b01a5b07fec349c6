/*
 * Answers os_name with the fixed text "linux", as the logs write it.
 */
#include "platform/system_names.h"

namespace platform {

std::string_view os_name() {
    return "linux";
}

}  // namespace platform
