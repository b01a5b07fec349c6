#include "src/services/spooler_text.h"

#include <algorithm>
#include <array>

namespace printing {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct CodePoint {
    char32_t value;
    bool valid;
};

// Decodes the code point at `pos` and moves past it. An ill-formed sequence
// gives an invalid code point and moves past its maximal subpart only, the way
// the WHATWG UTF-8 decoder does, so the byte that broke it is read again.
CodePoint decode_next(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return {lead, true};
    int continuation_count = 0;
    char32_t value = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_count = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) lower = 0xA0;  // no overlong forms
        if (lead == 0xED) upper = 0x9F;  // no surrogates
        continuation_count = 2;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) lower = 0x90;  // no overlong forms
        if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        continuation_count = 3;
        value = lead & 0x07u;
    } else {
        return {kReplacement, false};
    }
    for (int i = 0; i < continuation_count; ++i) {
        if (pos >= text.size()) return {kReplacement, false};
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < lower || byte > upper) return {kReplacement, false};
        lower = 0x80;
        upper = 0xBF;
        value = (value << 6) | (byte & 0x3Fu);
        ++pos;
    }
    return {value, true};
}

}  // namespace

bool is_unicode_white_space(char32_t code_point) {
    // The White_Space property of the Unicode Character Database (PropList.txt).
    static constexpr std::array<char32_t, 9> kSingles = {0x0020, 0x0085, 0x00A0, 0x1680, 0x2028,
                                                         0x2029, 0x202F, 0x205F, 0x3000};
    if (code_point >= 0x0009 && code_point <= 0x000D) return true;
    if (code_point >= 0x2000 && code_point <= 0x200A) return true;
    return std::find(kSingles.begin(), kSingles.end(), code_point) != kSingles.end();
}

std::string_view trim_printer_name(std::string_view name) {
    std::size_t begin = name.size();  // start of the first code point that is not white space
    std::size_t end = 0;              // end of the last one
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const CodePoint code_point = decode_next(name, pos);
        if (code_point.valid && is_unicode_white_space(code_point.value)) continue;
        begin = std::min(begin, start);
        end = pos;
    }
    return begin < end ? name.substr(begin, end - begin) : std::string_view();
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const CodePoint code_point = decode_next(text, pos);
        if (code_point.valid) {
            out.append(text.substr(start, pos - start));
        } else {
            out += kReplacementUtf8;
        }
    }
    return out;
}

}  // namespace printing
