#pragma once
// The shell's two plain-text logs in the temporary folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/panic.h"

namespace shell {

inline constexpr std::string_view kDebugLogFileName = "zelpo-parvel-debug.log";
// Where the debug log's earlier lines go when it grows past its limit.
inline constexpr std::string_view kOlderDebugLogFileName = "zelpo-parvel-debug.log.1";
inline constexpr std::string_view kCrashLogFileName = "zelpo-parvel-crash.log";

// The debug log's limit: about a day and a half of heartbeats. The log and
// the file of its earlier lines hold at most about twice this together,
// however long the client runs.
inline constexpr std::uint64_t kDebugLogLimit = 8 * 1024 * 1024;

std::filesystem::path debug_log_path();
std::filesystem::path older_debug_log_path();
std::filesystem::path crash_log_path();

// Removes the debug log and the file of its earlier lines (failures are
// ignored), so that the two hold the lines of this run only.
void remove_debug_logs();

// Whole milliseconds since the Unix epoch; 0 before it.
std::uint64_t unix_millis(std::chrono::system_clock::time_point time);
std::uint64_t unix_millis_now();

// "[{millis}] {message}\n"
std::string debug_log_line(std::uint64_t millis, std::string_view message);

// "os = {os}, arch = {arch}": the system the client runs on, for the boot lines.
std::string system_line();

// Appends one line to the debug log (one open, one append write, one close)
// and echoes it, followed by an empty line, on stderr. Never fails, and
// never waits for a reader of stderr: a line that stderr cannot take at once
// is not echoed (the log keeps it).
//
// The line that takes the log past `limit` bytes moves the log to the older
// file (replacing an earlier one); the log then goes on in a new file whose
// first line says where the earlier lines are.
void debug_log(std::string_view message, std::uint64_t limit);

// debug_log with kDebugLogLimit.
void debug_log(std::string_view message);

// Where a failure happened.
struct FailureLocation {
    std::string_view file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// "panic: panicked at {location}[:\n{message}]\nlocation: Some(\"{location}\")\n",
// the second location in debug form (backslashes doubled). message may be null.
std::string crash_log_text(const std::string* message, const FailureLocation& location);

// The process-wide panic hook: replaces the crash log with the failure text.
void write_crash_log(const core::PanicInfo& info);

}  // namespace shell
