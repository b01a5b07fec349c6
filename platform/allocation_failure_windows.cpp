// The system's part of the replaced allocation functions on Windows. Aligned
// blocks come from _aligned_malloc, which only _aligned_free may release.

#include <malloc.h>
#include <windows.h>

#include <cstdlib>

#include "platform/allocation_blocks.h"

namespace platform::allocation {
namespace {

// The code abort() ends a Windows process with; abort itself would first
// write a text of its own on stderr.
constexpr UINT kAbortExitCode = 3;

}  // namespace

void* aligned_block(std::size_t size, std::size_t alignment) noexcept {
    return ::_aligned_malloc(size, alignment);
}

void release_aligned(void* block) noexcept {
    ::_aligned_free(block);
}

void end_process_after(std::string_view line) noexcept {
    const HANDLE stream = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!line.empty() && stream != nullptr && stream != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        (void)::WriteFile(stream, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    // Ends every thread where it stands: no exit handlers, no destructors.
    ::TerminateProcess(::GetCurrentProcess(), kAbortExitCode);
    std::_Exit(static_cast<int>(kAbortExitCode));
}

}  // namespace platform::allocation
