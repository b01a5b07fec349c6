#include "platform/system_names.h"

namespace platform {

std::string_view arch_name() {
    // The compiler's target, which is what the program runs as (an x86_64
    // build under emulation still reports x86_64).
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#else
    return "unknown";
#endif
}

}  // namespace platform
