#pragma once
// What the replaced global allocation functions (allocation_failure.cpp)
// need of the system: aligned blocks, and a way out that runs nothing more.

#include <cstddef>
#include <string_view>

namespace platform::allocation {

// An aligned block, freed only by release_aligned; null when there is no memory.
void* aligned_block(std::size_t size, std::size_t alignment) noexcept;
void release_aligned(void* block) noexcept;

// Writes line on stderr and ends the process where it stands: nothing is
// unwound, no exit handler runs.
[[noreturn]] void end_process_after(std::string_view line) noexcept;

}  // namespace platform::allocation
