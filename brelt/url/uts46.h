#pragma once
// UTS #46 ToASCII of a domain that is not plain ASCII: ICU on Linux, the
// system's IDNA on Windows.

#include <string>
#include <string_view>

#include "core/result.h"

namespace brelt::url {

// The settings of domain_to_ascii (idna.h); fails when UTS #46 reports an error.
core::Result<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace brelt::url
