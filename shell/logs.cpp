#include "shell/logs.h"

#include <chrono>
#include <system_error>

#include "core/debug_string.h"
#include "platform/folders.h"
#include "platform/log_file.h"
#include "platform/standard_streams.h"
#include "platform/system_names.h"

namespace shell {
namespace {

std::string location_text(const FailureLocation& location) {
    return std::string(location.file) + ":" + std::to_string(location.line) + ":" +
           std::to_string(location.column);
}

// A path as UTF-8 text on every system (path::string() would convert to the
// ANSI code page on Windows, which need not hold every name).
std::string display_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// One line, written as it is, on stderr with an empty line after it.
void echo(const std::string& line) {
    // One write keeps the echo whole; a missing or full stderr drops it.
    (void)platform::write_standard_error(line + '\n');
}

}  // namespace

std::filesystem::path debug_log_path() {
    return platform::temp_dir() / kDebugLogFileName;
}

std::filesystem::path older_debug_log_path() {
    return platform::temp_dir() / kOlderDebugLogFileName;
}

std::filesystem::path crash_log_path() {
    return platform::temp_dir() / kCrashLogFileName;
}

// The older file goes too: it holds the lines of an earlier run, whose later
// lines this start removes, and would otherwise pass for this run's. It
// would also keep up to another limit's worth of the temporary folder (held
// in memory on a kiosk) for nothing.
void remove_debug_logs() {
    std::error_code ignored;
    std::filesystem::remove(debug_log_path(), ignored);
    std::filesystem::remove(older_debug_log_path(), ignored);
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    if (since_epoch.count() < 0) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::uint64_t unix_millis_now() {
    return unix_millis(std::chrono::system_clock::now());
}

std::string system_line() {
    return "os = " + std::string(platform::os_name()) + ", arch = " + std::string(platform::arch_name());
}

std::string debug_log_line(std::uint64_t millis, std::string_view message) {
    std::string line;
    line.reserve(message.size() + 24);
    line += '[';
    line += std::to_string(millis);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

void debug_log(std::string_view message, std::uint64_t limit) {
    const std::filesystem::path path = debug_log_path();
    const std::string line = debug_log_line(unix_millis_now(), message);
    const platform::LogTurnOver turn_over{limit, older_debug_log_path()};
    const auto appended = platform::append_to_log_file(path, line, turn_over);
    std::string first;
    if (appended.ok() && *appended == platform::LogFileMoved::Yes) {
        // Written right after the move, and not held to the limit: the first
        // line of the new file never moves it. A line that another thread
        // writes between the move and this one comes before it.
        first = debug_log_line(unix_millis_now(),
                               "debug log continued: earlier lines are in " + display_text(turn_over.older));
        (void)platform::append_to_log_file(path, first);
    }
    echo(line);
    if (!first.empty()) echo(first);
}

void debug_log(std::string_view message) {
    debug_log(message, kDebugLogLimit);
}

std::string crash_log_text(const std::string* message, const FailureLocation& where) {
    const std::string location = location_text(where);
    std::string text = "panic: panicked at " + location;
    if (message != nullptr) {
        text += ":\n";
        text += *message;
    }
    text += "\nlocation: Some(" + core::debug_quoted(location) + ")\n";
    return text;
}

void write_crash_log(const core::PanicInfo& info) {
    const std::string text = crash_log_text(
        info.message, {info.location.file_name(), info.location.line(), info.location.column()});
    (void)platform::replace_log_file(crash_log_path(), text);
}

}  // namespace shell
