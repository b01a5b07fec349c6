#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/files.h"
#include "platform/handle_windows.h"
#include "platform/os_error.h"
#include "platform/secure_random.h"

namespace platform {
namespace {

core::Error last_error() {
    return core::make_error(last_system_error_text());
}

// Readers, writers and deleters elsewhere do not make our open fail.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Removes the temporary file unless it has been moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// The name of a new file beside path before it is moved into place: the
// prefix, then six random characters, as the Linux sibling names them.
std::wstring temporary_prefix(const std::filesystem::path& path) {
    return L"." + path.filename().wstring() + L".";
}
constexpr std::size_t kTemporarySuffixLength = 6;

// Removes new files that a killed replacement left behind; what cannot be
// removed now is tried again by the next replacement.
void remove_left_temporaries(const std::filesystem::path& path) {
    const std::wstring prefix = temporary_prefix(path);
    const std::filesystem::path pattern = path.parent_path() / (prefix + L"*");
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring_view name(found.cFileName);
        if (name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix)) {
            (void)::DeleteFileW((path.parent_path() / found.cFileName).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// A new file beside path under a name no other file has; the open fails
// rather than take an existing file.
core::Result<std::filesystem::path> create_temporary(const std::filesystem::path& path, FileHandle& file) {
    static constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<std::uint8_t, kTemporarySuffixLength> random{};
        ZP_TRY_VOID(fill_secure_random(random));
        std::wstring name = temporary_prefix(path);
        for (const std::uint8_t byte : random) name += kLetters[byte % kLetters.size()];
        std::filesystem::path candidate = path.parent_path() / name;
        const HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file = FileHandle(handle);
            return candidate;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return last_error();
    }
    return core::make_error(system_error_text(ERROR_FILE_EXISTS));
}

}  // namespace

core::Result<bool> file_exists(const std::filesystem::path& path) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    // A missing entry, or a file where a folder of the path should be.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) {
        return false;
    }
    return core::make_error(system_error_text(static_cast<int>(error)));
}

core::Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
    remove_left_temporaries(path);
    FileHandle file(INVALID_HANDLE_VALUE);
    TemporaryFile temporary(ZP_TRY(create_temporary(path, file)));

    ZP_TRY_VOID(write_all(file.get(), bytes));
    if (!::FlushFileBuffers(file.get())) return last_error();
    ZP_TRY_VOID(file.close());
    // Write-through: the call returns once the move is on disk.
    if (!::MoveFileExW(temporary.path().c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return last_error();
    }
    temporary.keep();
    return core::success();
}

core::Result<std::string> read_file(const std::filesystem::path& path) {
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
            return last_error();
        }
        if (count == 0) break;
        content.append(buffer.data(), count);
    }
    return content;
}

core::Result<void> remove_file(const std::filesystem::path& path) {
    if (!::DeleteFileW(path.c_str())) return last_error();
    return core::success();
}

}  // namespace platform
