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
inline constexpr std::string_view kCrashLogFileName = "zelpo-parvel-crash.log";

std::filesystem::path debug_log_path();
std::filesystem::path crash_log_path();

// Whole milliseconds since the Unix epoch; 0 before it.
std::uint64_t unix_millis(std::chrono::system_clock::time_point time);
std::uint64_t unix_millis_now();

// "[{millis}] {message}\n"
std::string debug_log_line(std::uint64_t millis, std::string_view message);

// "os = {os}, arch = {arch}": the system the client runs on, for the boot lines.
std::string system_line();

// Appends one line to the debug log (one open, one append write, one close)
// and echoes it, followed by an empty line, on stderr. Never fails.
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
