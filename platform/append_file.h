#pragma once
// A file opened for appending whole writes, as the debug log is written: one
// open, one write and one close per line, from any thread, while others may
// read, write or delete the file.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace platform {

class AppendFile {
public:
    // Opens path for writing at its end: created when missing, never
    // truncated, shared for reading, writing and deleting with other openers.
    // Fails with the system error text.
    static core::Result<AppendFile> open(const std::filesystem::path& path);

    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Appends every byte (write_all); each write lands at the file's end
    // whatever other openers have written meanwhile.
    core::Result<void> write_all(std::string_view bytes) const;

private:
    explicit AppendFile(int fd) : fd_(fd) {}
    void close();

    int fd_ = -1;
};

}  // namespace platform
