#pragma once
// How long an end-to-end step may take before the test gives up on it: sized
// for a slow, loaded machine. A ceiling, never a pace: every wait under it
// ends as soon as the state it waits for is there.

#include <chrono>

namespace zp_test {

inline constexpr std::chrono::seconds kE2eCeiling{60};

}  // namespace zp_test
