#pragma once
// What the process entry does before the first line is written to the
// standard error stream, and the writes to that stream.

#include <string_view>

#include "core/result.h"

namespace platform {

// Writes text to the standard error stream without waiting for its reader:
// a pipe, terminal or socket that cannot take the whole text at once gets
// none of it (or, where the system cannot tell beforehand, what it took at
// once) and the call fails; a file takes all of it. A missing or closed
// stream gives an error and nothing else. The stream's own mode is left as
// it is, except on Windows (see standard_streams_windows.cpp).
core::Result<void> write_standard_error(std::string_view text);

// Opens /dev/null on each of the descriptors 0 to 2 that is closed, so that
// no later open (the display connection, a file) takes the number and then
// receives what is written to the stream.
void open_missing_standard_streams();

// Ignores SIGPIPE for the process: a write to a stream whose reader has gone
// then fails with EPIPE instead of ending the process.
void ignore_broken_pipe_signal();

}  // namespace platform
