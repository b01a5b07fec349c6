#include "platform/handle_windows.h"
#include "platform/log_file.h"
#include "platform/os_error.h"

namespace platform {
namespace {

// Others may read, write and delete the file while it is open: the start of
// a run removes the old log, which another instance may hold open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

core::Result<void> write_log_file(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                  std::string_view text) {
    FileHandle file(
        ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return core::make_error(last_system_error_text());
    ZP_TRY_VOID(write_all(file.get(), text));
    return file.close();
}

}  // namespace

core::Result<void> append_to_log_file(const std::filesystem::path& path, std::string_view text) {
    // Append-only access (FILE_APPEND_DATA without FILE_WRITE_DATA): the system
    // puts every write at the end, whatever other writers did.
    return write_log_file(path, FILE_APPEND_DATA, OPEN_ALWAYS, text);
}

core::Result<void> replace_log_file(const std::filesystem::path& path, std::string_view text) {
    return write_log_file(path, GENERIC_WRITE, CREATE_ALWAYS, text);
}

}  // namespace platform
