// debug_quoted: the text in double quotes with backslash, quote and control
// characters escaped, and every other byte (UTF-8 included) as it is.

#include "core/debug_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace core {
namespace {

using namespace std::string_view_literals;

TEST(DebugQuoted, EscapesBackslashQuoteAndControlCharacters) {
    struct Case {
        std::string_view text;
        std::string_view quoted;
    };
    const Case cases[] = {
        {""sv, R"("")"sv},
        {"plain text"sv, R"("plain text")"sv},
        {R"(a\b)"sv, R"("a\\b")"sv},
        {R"(say "hi")"sv, R"("say \"hi\"")"sv},
        {"'single'"sv, R"("'single'")"sv},
        {"line\n"sv, R"("line\n")"sv},
        {"\r\t"sv, R"("\r\t")"sv},
        {"a\0b"sv, R"("a\0b")"sv},
        // Other controls and DEL by their code, in lower-case hex without padding.
        {"\x01"sv, R"("\u{1}")"sv},
        {"\x1b[0m"sv, R"("\u{1b}[0m")"sv},
        {"\x1f"sv, R"("\u{1f}")"sv},
        {"\x7f"sv, R"("\u{7f}")"sv},
        {"\x0b\x0c"sv, R"("\u{b}\u{c}")"sv},
        // The first byte that is not a control, and bytes above ASCII, stay.
        {" ~"sv, R"(" ~")"sv},
        {"caf\xc3\xa9"sv, "\"caf\xc3\xa9\""sv},
        {"\x80\xff"sv, "\"\x80\xff\""sv},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.quoted;
    }
}

}  // namespace
}  // namespace core
