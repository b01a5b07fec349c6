#include "printing/spooler/spooler_text.h"

#include <algorithm>
#include <array>

#include "core/utf8.h"

namespace printing::spooler {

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
        const core::Utf8CodePoint code_point = core::decode_utf8(name, pos);
        if (code_point.valid && is_unicode_white_space(code_point.value)) continue;
        begin = std::min(begin, start);
        end = pos;
    }
    return begin < end ? name.substr(begin, end - begin) : std::string_view();
}

}  // namespace printing::spooler
