#pragma once
// Properties that the code under test must keep for every input. A broken
// one ends the process at once, so that libFuzzer keeps the input as a
// finding and the replay test fails on it.

#include <string_view>

namespace fuzz {

// Prints `what` on standard error and aborts when `holds` is false.
void require(bool holds, std::string_view what);

}  // namespace fuzz
