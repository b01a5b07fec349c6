#pragma once
// Percent-encoding and -decoding with the encode sets of the URL Standard.

#include <string>
#include <string_view>

namespace brelt::url {

enum class EncodeSet {
    C0Control,     // C0 controls and every byte above 0x7E
    Fragment,      // C0Control, space, " < > `
    Query,         // C0Control, space, " # < >
    SpecialQuery,  // Query and '
    Path,          // Query and ? ^ ` { }
    Userinfo,      // Path and / : ; = @ [ \ ] |
    Component,     // Userinfo and $ % & + ,
};

// Whether a byte of UTF-8 text is written as %XX under `set`. Every byte of a
// multi-byte sequence is, whatever the set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte` to `out`, as %XX (upper-case hex digits) when it is in `set`.
void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set);

// Appends the UTF-8 text `text` to `out`, percent-encoding the bytes in `set`.
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// The bytes of `text` with each %XX (two hex digits) turned into its byte; a
// '%' that is not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace brelt::url
