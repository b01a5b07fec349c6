#pragma once
// Starting a child process for a test (a daemon, the client under test), its
// standard input from /dev/null and its output into a file.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace zp_test {

enum class OutputMode { Append, Truncate };
enum class ProcessGroup { Inherit, Own };

struct SpawnOptions {
    // Receives the child's standard output and standard error.
    std::filesystem::path output;
    OutputMode output_mode = OutputMode::Append;
    // Own: the child leads a process group of its own, so that the test can stop
    // the helpers it starts together with it.
    ProcessGroup group = ProcessGroup::Inherit;
    // "NAME=value" entries; null for this process's environment.
    const std::vector<std::string>* environment = nullptr;
};

// Starts args[0] (a path) with args; the error is the system's text.
core::Result<pid_t> spawn_process(const std::vector<std::string>& args, const SpawnOptions& options);

}  // namespace zp_test
