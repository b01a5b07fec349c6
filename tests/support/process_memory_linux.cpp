/*
 * Peak resident set from getrusage, which reports kilobytes, turned into bytes.
 */
#include <sys/resource.h>

#include "tests/support/process_memory.h"

namespace zp_test {

std::uint64_t peak_resident_bytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
}

}  // namespace zp_test
