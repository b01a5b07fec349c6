#pragma once
// UTF-8 <-> UTF-16 for the wide-character Windows calls, done here only.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The UTF-16 form of a UTF-8 text; ill-formed sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view utf16);

// As to_utf8, but absent when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8_strict(std::wstring_view utf16);

}  // namespace platform
