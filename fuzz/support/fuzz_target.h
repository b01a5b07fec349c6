#pragma once
// The one function that every fuzz target defines: libFuzzer calls it with
// each generated input, the replay program with each stored one.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
