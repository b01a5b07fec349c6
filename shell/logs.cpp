#include "shell/logs.h"

#include <chrono>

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

}  // namespace

std::filesystem::path debug_log_path() {
    return platform::temp_dir() / kDebugLogFileName;
}

std::filesystem::path crash_log_path() {
    return platform::temp_dir() / kCrashLogFileName;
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

void debug_log(std::string_view message) {
    const std::string line = debug_log_line(unix_millis_now(), message);
    (void)platform::append_to_log_file(debug_log_path(), line);
    // One write keeps the echo whole; a missing stderr simply fails silently.
    (void)platform::write_standard_error(line + '\n');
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
