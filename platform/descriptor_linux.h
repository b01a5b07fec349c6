#pragma once
// File descriptors for the Linux files of this folder only: the portable
// headers hand out our own types instead.

#include <string_view>

#include "core/result.h"

namespace platform {

// Owns a descriptor and closes it when it goes, unless close() already did.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the failure; an interrupted close counts as done.
    core::Result<void> close();

private:
    int fd_;
};

// Writes all of bytes to fd, continuing after short and interrupted writes;
// fails with the system error text.
core::Result<void> write_all(int fd, std::string_view bytes);

// Repeats an fsync (or another call on fd) that a signal interrupted.
int retry_on_interrupt(int (*call)(int), int fd);

}  // namespace platform
