#pragma once
// Domain to ASCII through the system: UTS #46 as the URL Standard sets it
// (CheckBidi and CheckJoiners on; CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off; nontransitional). The system's ICU (icu.dll) does it
// where Windows has one; elsewhere IdnToAscii, which has IDNA2008's rules and
// may refuse or map a few names differently.

#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// The ASCII form of a UTF-8 domain, or an error when the system refuses it.
core::Result<std::string> system_domain_to_ascii(std::string_view utf8_domain);

// Whether that is UTS #46 (the system has ICU) rather than IdnToAscii.
bool system_idna_is_uts46();

}  // namespace platform
