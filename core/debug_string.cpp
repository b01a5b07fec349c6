/*
 * Produces the debug form of a text. Backslash, double quote, newline, carriage return, tab and
 * NUL get short escapes, and other control bytes get a hexadecimal escape. Every other byte,
 * including bytes above 0x7f, is copied unchanged.
 */
#include "core/debug_string.h"

#include <cstdio>

namespace core {

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {
                // The cast keeps bytes above 0x7f from reading as negative and being taken for
                // control characters.
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7f) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
                    out += escaped;
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace core
