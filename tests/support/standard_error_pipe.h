#pragma once
// A pipe of 64 KiB in place of this process's standard error (descriptor 2;
// the C run-time's descriptor 2 on Windows) for the life of the object:
// nobody reads it but the test. The stream that was there before comes back
// afterwards.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace testing_support {

class StandardErrorPipe {
public:
    StandardErrorPipe();
    ~StandardErrorPipe();
    StandardErrorPipe(const StandardErrorPipe&) = delete;
    StandardErrorPipe& operator=(const StandardErrorPipe&) = delete;

    // Whether the pipe stands in for standard error.
    bool ok() const { return ok_; }

    // Writes into the pipe until it takes no more, without waiting and
    // without leaving the stream in a mode of its own; the bytes it took.
    std::size_t fill();

    // What the pipe holds, up to `most` bytes, read without waiting.
    std::string drain(std::size_t most = std::numeric_limits<std::size_t>::max());

    static constexpr std::size_t kSize = 64 * 1024;

private:
    bool ok_ = false;
    // The saved stream and the pipe's read end, in the system's own terms.
    std::intptr_t saved_ = -1;
    std::intptr_t read_end_ = -1;
};

}  // namespace testing_support
