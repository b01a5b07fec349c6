#include "platform/system_message.h"

#include <windows.h>

#include <array>
#include <optional>
#include <string_view>

#include "platform/wide_text_windows.h"

namespace platform {
namespace {

constexpr DWORD kMessageCapacity = 2048;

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

// FormatMessageW from the system's table, trailing white space removed;
// "OS Error N (FormatMessageW() returned error E)" when the system has no
// message for the code, "OS Error N (FormatMessageW() returned invalid UTF-16)"
// when its message is not well-formed.
std::string system_message(int code) {
    std::array<wchar_t, kMessageCapacity> buffer{};
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(code), 0, buffer.data(), kMessageCapacity, nullptr);
    if (length == 0) return os_error_prefix(code) + "error " + std::to_string(::GetLastError()) + ")";
    std::wstring_view message(buffer.data(), length);
    while (!message.empty() && is_white_space(message.back())) message.remove_suffix(1);
    std::optional<std::string> text = to_utf8_strict(message);
    if (!text) return os_error_prefix(code) + "invalid UTF-16)";
    return std::move(*text);
}

}  // namespace platform
