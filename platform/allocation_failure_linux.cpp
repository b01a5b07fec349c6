// The system's part of the replaced allocation functions on Linux.

#include <unistd.h>

#include <cstdlib>

#include "platform/allocation_blocks.h"

namespace platform::allocation {

void* aligned_block(std::size_t size, std::size_t alignment) noexcept {
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return rounded < size ? nullptr : std::aligned_alloc(alignment, rounded);
}

void release_aligned(void* block) noexcept {
    std::free(block);
}

void end_process_after(std::string_view line) noexcept {
    if (!line.empty()) (void)!::write(STDERR_FILENO, line.data(), line.size());
    std::abort();
}

}  // namespace platform::allocation
