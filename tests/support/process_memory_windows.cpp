/*
 * Queries this process's memory counters and returns the peak working set in bytes, or 0 when the
 * query fails.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "tests/support/process_memory.h"

namespace zp_test {

std::uint64_t peak_resident_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace zp_test
