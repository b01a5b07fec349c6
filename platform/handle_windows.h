#pragma once
// File handles for the Windows files of this folder only: the portable
// headers hand out our own types instead.

#include <windows.h>

#include <string_view>

#include "core/result.h"

namespace platform {

// Owns a handle and closes it when it goes, unless close() already did.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Closes now and reports the failure.
    core::Result<void> close();

private:
    HANDLE handle_;
};

// Writes all of bytes to handle with WriteFile, continuing after short
// writes; fails with the system error text. The bytes go out unchanged: no
// text-mode translation of "\n" as the C run-time's descriptors would do.
core::Result<void> write_all(HANDLE handle, std::string_view bytes);

}  // namespace platform
