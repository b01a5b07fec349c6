#include "shell/logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/debug_string.h"
#include "platform/file_io.h"
#include "platform/folders.h"

namespace shell {
namespace {

std::string location_text(const FailureLocation& location) {
    return std::string(location.file) + ":" + std::to_string(location.line) + ":" +
           std::to_string(location.column);
}

}  // namespace

std::filesystem::path debug_log_path() {
    return platform::temp_dir() / DEBUG_LOG_FILE_NAME;
}

std::filesystem::path crash_log_path() {
    return platform::temp_dir() / CRASH_LOG_FILE_NAME;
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
    const int fd = ::open(debug_log_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)platform::write_all(fd, line);
        ::close(fd);
    }
    // One write keeps the echo whole; a missing stderr simply fails silently.
    (void)platform::write_all(STDERR_FILENO, line + '\n');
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
    const int fd = ::open(crash_log_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)platform::write_all(fd, text);
    ::close(fd);
}

}  // namespace shell
