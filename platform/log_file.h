#pragma once
// Log files that keep no handle open: every write opens the file, writes the
// whole text and closes it, so a crash loses nothing already written, and
// lines that several threads write at once stay whole. Other processes may
// read, write or delete the file meanwhile.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace platform {

// Appends text at the end of the file, creating the file when it is missing.
core::Result<void> append_to_log_file(const std::filesystem::path& path, std::string_view text);

// Replaces the file's content with text, creating the file when it is missing.
core::Result<void> replace_log_file(const std::filesystem::path& path, std::string_view text);

// A log file that moves aside when it grows past a limit, so that a log
// written for months keeps to about twice the limit with the file of its
// earlier lines.
struct LogTurnOver {
    // Bytes the file may hold; 0 for no limit.
    std::uint64_t limit = 0;
    // Where the full file goes, replacing what is there.
    std::filesystem::path older;
};

enum class LogFileMoved { No, Yes };

// Appends text as above. The one text that takes the file past the limit
// moves the file to turn_over.older; the next append starts a new file at
// the path. Yes: this call moved the file. A move that fails (another
// process holds the older file, say) leaves the file where it is: the text
// that takes it past the next multiple of the limit tries again.
core::Result<LogFileMoved> append_to_log_file(const std::filesystem::path& path, std::string_view text,
                                              const LogTurnOver& turn_over);

// Whether a text of `size` bytes that ends at byte `end` of a file takes the
// file past the limit or a later multiple of it: for every multiple, exactly
// one text of the file does, because appended texts lie end to end.
bool passes_log_limit(std::uint64_t end, std::uint64_t size, std::uint64_t limit);

}  // namespace platform
