#include "platform/handle_windows.h"
#include "platform/log_file.h"
#include "platform/os_error.h"

namespace platform {
namespace {

// Others may read, write and delete the file while it is open: the start of
// a run removes the old log, which another instance may hold open, and a
// turn-over renames the log while other threads and processes append to it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Append-only access (FILE_APPEND_DATA without FILE_WRITE_DATA): the system
// puts every write at the end, whatever other writers did. Reading the
// attributes (the file's identity) changes nothing for other openers: only
// read, write and delete access meet their sharing.
constexpr DWORD kAppendAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;

FileHandle open_log_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    return FileHandle(
        ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

core::Result<void> write_log_file(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                  std::string_view text) {
    FileHandle file = open_log_file(path, access, disposition);
    if (!file.valid()) return core::make_error(last_system_error_text());
    ZP_TRY_VOID(write_all(file.get(), text));
    return file.close();
}

// Whether the file at path is the one `file` writes, and not a successor
// that took its name after it moved.
bool is_file_at(HANDLE file, const std::filesystem::path& path) {
    const FileHandle named = open_log_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION written{};
    BY_HANDLE_FILE_INFORMATION found{};
    return named.valid() && ::GetFileInformationByHandle(file, &written) &&
           ::GetFileInformationByHandle(named.get(), &found) &&
           written.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
           written.nFileIndexHigh == found.nFileIndexHigh && written.nFileIndexLow == found.nFileIndexLow;
}

}  // namespace

core::Result<void> append_to_log_file(const std::filesystem::path& path, std::string_view text) {
    return write_log_file(path, kAppendAccess, OPEN_ALWAYS, text);
}

core::Result<LogFileMoved> append_to_log_file(const std::filesystem::path& path, std::string_view text,
                                              const LogTurnOver& turn_over) {
    FileHandle file = open_log_file(path, kAppendAccess, OPEN_ALWAYS);
    if (!file.valid()) return core::make_error(last_system_error_text());
    ZP_TRY_VOID(write_all(file.get(), text));
    // A synchronous write moves the handle's own file pointer to the end of
    // what it wrote, which for an append-only handle is where the system put
    // this text, however the texts of other writers fell around it.
    LARGE_INTEGER end{};
    LogFileMoved moved = LogFileMoved::No;
    if (::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_CURRENT) && end.QuadPart >= 0 &&
        passes_log_limit(static_cast<std::uint64_t>(end.QuadPart), text.size(), turn_over.limit) &&
        is_file_at(file.get(), path) &&
        ::MoveFileExW(path.c_str(), turn_over.older.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        moved = LogFileMoved::Yes;
    }
    ZP_TRY_VOID(file.close());
    return moved;
}

core::Result<void> replace_log_file(const std::filesystem::path& path, std::string_view text) {
    return write_log_file(path, GENERIC_WRITE, CREATE_ALWAYS, text);
}

}  // namespace platform
