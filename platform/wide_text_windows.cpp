// Conversions of our own rather than MultiByteToWideChar / WideCharToMultiByte:
// the system calls' handling of ill-formed input differs between versions,
// and both directions need the exact replacement rules above.

#include "platform/wide_text_windows.h"

#include "core/utf8.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Decodes utf16 into UTF-8; false at the first unpaired surrogate when strict.
bool decode_utf16(std::wstring_view utf16, bool strict, std::string& out) {
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(utf16[i]);
        char32_t code_point = unit;
        if (is_high_surrogate(unit) && i + 1 < utf16.size() &&
            is_low_surrogate(static_cast<char16_t>(utf16[i + 1]))) {
            const char32_t low = static_cast<char16_t>(utf16[++i]);
            code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            if (strict) return false;
            code_point = kReplacement;
        }
        core::append_utf8(out, code_point);
    }
    return true;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t code_point = core::decode_utf8(utf8, pos).value;
        if (code_point >= 0x10000) {
            const char32_t offset = code_point - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(code_point));
        }
    }
    return out;
}

std::string to_utf8(std::wstring_view utf16) {
    std::string out;
    (void)decode_utf16(utf16, false, out);
    return out;
}

std::optional<std::string> to_utf8_strict(std::wstring_view utf16) {
    std::string out;
    if (!decode_utf16(utf16, true, out)) return std::nullopt;
    return out;
}

}  // namespace platform
