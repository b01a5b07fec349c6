#pragma once
// Text rules of spooler printer names: trimming by the Unicode White_Space
// property and UTF-8 that is made valid before it reaches the page.

#include <string>
#include <string_view>

namespace printing::spooler {

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// The name without leading and trailing white space (Unicode White_Space);
// white space inside it stays. Bytes that are not valid UTF-8 count as text.
std::string_view trim_printer_name(std::string_view name);

}  // namespace printing::spooler
