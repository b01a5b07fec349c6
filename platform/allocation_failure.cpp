// Replaces the global allocation functions so that running out of memory ends
// the process at once with one line on stderr: no unwinding, no crash log.
// The nothrow forms end it as well: no caller is left to handle a null.

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/allocation_blocks.h"

namespace {

// Formats into a stack buffer because the heap is exhausted. The longest possible text is 55
// bytes: 21 for "memory allocation of ", at most 20 digits for a 64-bit size, and 14 for " bytes
// failed\n". That always fits the 96 bytes.
[[noreturn]] void allocation_failed(std::size_t size) noexcept {
    // No allocation here: there is no memory left.
    char line[96];
    // snprintf returns a negative value only on an encoding error; the line is then passed on as
    // empty rather than with a wrapped-around length.
    const int length = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", size);
    platform::allocation::end_process_after(
        std::string_view(line, length > 0 ? static_cast<std::size_t>(length) : 0));
}

void* allocate(std::size_t size) noexcept {
    // A zero-byte request asks for one byte, because malloc(0) may return null, which would be
    // taken for a failure; operator new must return a distinct non-null pointer.
    void* block = std::malloc(size == 0 ? 1 : size);
    // The size reported is the one the caller asked for, not the rounded-up one.
    if (block == nullptr) allocation_failed(size);
    return block;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
    // Blocks from aligned_block must be released with release_aligned, which every aligned delete
    // form below calls.
    void* block =
        platform::allocation::aligned_block(size == 0 ? 1 : size, static_cast<std::size_t>(alignment));
    if (block == nullptr) allocation_failed(size);
    return block;
}

void release(void* block) noexcept {
    // Pairs only with allocate's malloc blocks; the unaligned delete forms use it.
    std::free(block);
}

using platform::allocation::release_aligned;

}  // namespace

// The throwing forms never throw: a failure ends the process inside allocate.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// The nothrow forms never return null either, since allocate ends the process first.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate_aligned(size, a);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, a);
}

void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
// The size passed to sized delete is ignored; free needs none.
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}
// Every aligned form releases through release_aligned to match aligned_block. Using free here
// instead would pair wrongly on Windows, where _aligned_free is required.
void operator delete(void* block, std::align_val_t) noexcept {
    release_aligned(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    release_aligned(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    release_aligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    release_aligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(block);
}
