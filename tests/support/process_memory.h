#pragma once
// The most memory the test process has held, for tests that bound growth.

#include <cstdint>

namespace zp_test {

// The peak resident set (Linux) or peak working set (Windows) so far, in bytes.
std::uint64_t peak_resident_bytes();

}  // namespace zp_test
