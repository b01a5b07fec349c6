#include "platform/system_message.h"

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/wide_text_windows.h"

namespace platform {
namespace {

constexpr DWORD kMessageCapacity = 2048;

// The HTTP client's codes are not in the system's table but in winhttp.dll's.
// WinINet uses the same numbers and its table serves where winhttp.dll has
// none (wine's).
constexpr int kFirstInternetCode = 12000;
constexpr int kLastInternetCode = 12999;
constexpr const wchar_t* kInternetMessageModules[] = {L"winhttp.dll", L"wininet.dll"};

struct ModuleFree {
    void operator()(HMODULE module) const noexcept { ::FreeLibrary(module); }
};
using LoadedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

using MessageBuffer = std::array<wchar_t, kMessageCapacity>;

// The message's length in buffer; 0 when the table has none.
DWORD format_message(DWORD source, HMODULE module, int code, MessageBuffer& buffer) {
    return ::FormatMessageW(source | FORMAT_MESSAGE_IGNORE_INSERTS, module, static_cast<DWORD>(code), 0,
                            buffer.data(), kMessageCapacity, nullptr);
}

// The HTTP client's message for an internet code, from the first module
// whose table has it (loaded as data only); 0 when none does.
DWORD format_internet_message(int code, MessageBuffer& buffer) {
    for (const wchar_t* name : kInternetMessageModules) {
        const LoadedModule module(
            ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!module) continue;
        const DWORD length = format_message(FORMAT_MESSAGE_FROM_HMODULE, module.get(), code, buffer);
        if (length != 0) return length;
    }
    return 0;
}

// White_Space characters of Unicode (the system ends its messages with ".\r\n").
bool is_white_space(wchar_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string os_error_prefix(int code) {
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned ";
}

}  // namespace

// FormatMessageW from the system's table (for the internet codes, that of the
// HTTP client's module first), trailing white space removed;
// "OS Error N (FormatMessageW() returned error E)" when the system has no
// message for the code, "OS Error N (FormatMessageW() returned invalid UTF-16)"
// when its message is not well-formed.
std::string system_message(int code) {
    MessageBuffer buffer{};
    DWORD length = 0;
    if (code >= kFirstInternetCode && code <= kLastInternetCode)
        length = format_internet_message(code, buffer);
    if (length == 0) length = format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, buffer);
    if (length == 0) return os_error_prefix(code) + "error " + std::to_string(::GetLastError()) + ")";
    std::wstring_view message(buffer.data(), length);
    while (!message.empty() && is_white_space(message.back())) message.remove_suffix(1);
    std::optional<std::string> text = to_utf8_strict(message);
    if (!text) return os_error_prefix(code) + "invalid UTF-16)";
    return std::move(*text);
}

}  // namespace platform
