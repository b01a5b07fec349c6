#pragma once
// The encoding callbacks of URL patterns: each canonicalises one fixed piece
// of a component the way the URL parser would, through a dummy URL, and fails
// where that piece cannot stand in the component.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brelt::urlpattern {

core::Result<std::string> canonicalize_protocol(std::string_view value);
core::Result<std::string> canonicalize_username(std::string_view value);
core::Result<std::string> canonicalize_password(std::string_view value);
core::Result<std::string> canonicalize_hostname(std::string_view value);
core::Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// Without a protocol the port is canonicalised as one of https.
core::Result<std::string> canonicalize_port(std::string_view value);
core::Result<std::string> canonicalize_port_for_protocol(std::string_view value, std::string_view protocol);
core::Result<std::string> canonicalize_pathname(std::string_view value);
core::Result<std::string> canonicalize_opaque_pathname(std::string_view value);
core::Result<std::string> canonicalize_search(std::string_view value);
core::Result<std::string> canonicalize_hash(std::string_view value);

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme ("file" has none).
std::optional<std::string_view> default_port_text(std::string_view scheme);

}  // namespace brelt::urlpattern
