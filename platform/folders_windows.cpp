#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/folders.h"

namespace platform {
namespace {

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W (the folder of the user, also for SYSTEM processes) exists
// only on newer systems; GetTempPathW everywhere.
GetTempPathFunction temp_path_function() {
    static const GetTempPathFunction function = [] {
        if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
            if (FARPROC found = ::GetProcAddress(kernel, "GetTempPath2W")) {
                return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void*>(found));
            }
        }
        return &::GetTempPathW;
    }();
    return function;
}

}  // namespace

std::filesystem::path temp_dir() {
    // The documented maximum is MAX_PATH + 1 characters with the final separator.
    std::array<wchar_t, MAX_PATH + 2> buffer{};
    const DWORD length = temp_path_function()(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length > 0 && length < buffer.size()) {
        // The system ends the folder with a separator; a root ("C:\\") keeps it.
        std::wstring_view folder(buffer.data(), length);
        if (folder.size() > 3 && folder.back() == L'\\') folder.remove_suffix(1);
        return std::filesystem::path(folder);
    }
    std::error_code error;
    std::filesystem::path fallback = std::filesystem::temp_directory_path(error);
    if (error) return std::filesystem::current_path(error);
    return fallback;
}

std::optional<std::filesystem::path> roaming_app_data_dir() {
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
    // The memory is the caller's whether or not the call succeeded.
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && path != nullptr) folder = std::filesystem::path(path);
    ::CoTaskMemFree(path);
    return folder;
}

std::optional<std::filesystem::path> executable_dir() {
    // Long paths can exceed MAX_PATH: grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
