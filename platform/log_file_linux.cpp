#include <fcntl.h>

#include "platform/descriptor_linux.h"
#include "platform/log_file.h"
#include "platform/os_error.h"

namespace platform {
namespace {

constexpr mode_t kLogFileMode = 0644;

core::Result<void> write_log_file(const std::filesystem::path& path, int flags, std::string_view text) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, kLogFileMode));
    if (!fd.valid()) return core::make_error(last_system_error_text());
    ZP_TRY_VOID(write_all(fd.get(), text));
    return fd.close();
}

}  // namespace

core::Result<void> append_to_log_file(const std::filesystem::path& path, std::string_view text) {
    // O_APPEND: each write lands at the end, whatever other writers did.
    return write_log_file(path, O_APPEND, text);
}

core::Result<void> replace_log_file(const std::filesystem::path& path, std::string_view text) {
    return write_log_file(path, O_TRUNC, text);
}

}  // namespace platform
