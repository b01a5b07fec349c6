#pragma once
// The URL record the parser works on, component by component.

#include <cstdint>
#include <optional>
#include <string>

#include "brelt/url/host.h"

namespace brelt::url {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<Host> host;
    std::optional<std::uint16_t> port;
    // The path in serialised form: each segment preceded by '/' ("" is the
    // empty list), or the opaque path itself when `opaque_path` is set.
    std::string path;
    bool opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool includes_credentials() const { return !username.empty() || !password.empty(); }
};

}  // namespace brelt::url
