#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/descriptor_linux.h"
#include "platform/log_file.h"
#include "platform/os_error.h"

namespace platform {
namespace {

constexpr mode_t kLogFileMode = 0644;

int open_log_file(const std::filesystem::path& path, int flags) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, kLogFileMode);
}

core::Result<void> write_log_file(const std::filesystem::path& path, int flags, std::string_view text) {
    FileDescriptor fd(open_log_file(path, flags));
    if (!fd.valid()) return core::make_error(last_system_error_text());
    ZP_TRY_VOID(write_all(fd.get(), text));
    return fd.close();
}

// Whether the file at path is the one fd writes, and not a successor that
// took its name after it moved.
bool is_file_at(int fd, const std::filesystem::path& path) {
    struct stat written {};
    struct stat named {};
    return ::fstat(fd, &written) == 0 && ::stat(path.c_str(), &named) == 0 &&
           written.st_dev == named.st_dev && written.st_ino == named.st_ino;
}

}  // namespace

core::Result<void> append_to_log_file(const std::filesystem::path& path, std::string_view text) {
    // O_APPEND: each write lands at the end, whatever other writers did.
    return write_log_file(path, O_APPEND, text);
}

core::Result<LogFileMoved> append_to_log_file(const std::filesystem::path& path, std::string_view text,
                                              const LogTurnOver& turn_over) {
    FileDescriptor fd(open_log_file(path, O_APPEND));
    if (!fd.valid()) return core::make_error(last_system_error_text());
    ZP_TRY_VOID(write_all(fd.get(), text));
    // After an O_APPEND write the descriptor's own offset is the end of this
    // text, however the texts of other writers fell around it.
    const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
    LogFileMoved moved = LogFileMoved::No;
    if (end >= 0 && passes_log_limit(static_cast<std::uint64_t>(end), text.size(), turn_over.limit) &&
        is_file_at(fd.get(), path) && std::rename(path.c_str(), turn_over.older.c_str()) == 0) {
        moved = LogFileMoved::Yes;
    }
    ZP_TRY_VOID(fd.close());
    return moved;
}

core::Result<void> replace_log_file(const std::filesystem::path& path, std::string_view text) {
    return write_log_file(path, O_TRUNC, text);
}

}  // namespace platform
