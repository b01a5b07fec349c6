#include "brelt/urlpattern/code_points.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace brelt::urlpattern {

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 code_point = 0;
        U8_NEXT_OR_FFFD(bytes, offset, length, code_point);
        out.push_back(static_cast<char32_t>(code_point));
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t code_point : code_points) append_utf8(out, code_point);
    return out;
}

char32_t first_code_point(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    UChar32 code_point = 0xFFFD;
    if (length > 0) U8_NEXT_OR_FFFD(bytes, offset, length, code_point);
    return static_cast<char32_t>(code_point);
}

bool is_valid_name_code_point(char32_t code_point, bool first) {
    const auto c = static_cast<UChar32>(code_point);
    if (c == '$') return true;
    if (first) return c == '_' || u_hasBinaryProperty(c, UCHAR_ID_START);
    // U+200C ZERO WIDTH NON-JOINER and U+200D ZERO WIDTH JOINER continue names.
    return c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

}  // namespace brelt::urlpattern
