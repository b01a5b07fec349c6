/*
 * Closes and moves the owned handle of FileHandle, and writes whole buffers to a handle. A handle
 * equal to INVALID_HANDLE_VALUE or null owns nothing, and a moved-from object is left holding
 * INVALID_HANDLE_VALUE, so only one owner closes a given handle.
 */
#include "platform/handle_windows.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/os_error.h"

namespace platform {

FileHandle::~FileHandle() {
    if (valid()) ::CloseHandle(handle_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        (void)close();
        handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
}

core::Result<void> FileHandle::close() {
    const HANDLE handle = handle_;
    // The handle is cleared before closing, so even a failed CloseHandle counts as closed and the
    // destructor does not try it again.
    handle_ = INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && !::CloseHandle(handle)) {
        return core::make_error(last_system_error_text());
    }
    return core::success();
}

core::Result<void> write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so a view larger than its maximum is written over several
        // calls.
        const DWORD offered =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), offered, &written, nullptr)) {
            return core::make_error(last_system_error_text());
        }
        // A write that takes nothing would repeat forever.
        if (written == 0) return core::make_error("failed to write whole buffer");
        bytes.remove_prefix(written);
    }
    return core::success();
}

}  // namespace platform
