#pragma once
// Domain to ASCII (UTS #46 through ICU) as the URL host parser needs it.

#include <string>
#include <string_view>

#include "core/result.h"

namespace brelt::url {

// The ASCII form of a domain (valid UTF-8, already percent-decoded), with
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off and CheckBidi and
// CheckJoiners on, non-transitional. Fails when UTS #46 reports an error, the
// result is empty or it holds a forbidden domain code point.
core::Result<std::string> domain_to_ascii(std::string_view domain);

// U+0000, tab, LF, CR, space, # / : < > ? @ [ \ ] ^ |
bool is_forbidden_host_code_point(unsigned char c);
// A forbidden host code point, a C0 control, '%' or DEL.
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace brelt::url
