#pragma once
// The proxies that the environment names, in the form WinHTTP takes them, for
// the Windows HTTP files of this folder only. WinHTTP itself reads only the
// system's settings.

#include <optional>
#include <string>

namespace platform {

struct NamedProxy {
    std::wstring server;  // "host:port"
    // Hosts reached directly, ';'-separated ("*.example.org;example.org").
    std::wstring bypass;
};

// The proxy of requests of one scheme (https when secure), from http_proxy
// or https_proxy, else all_proxy, and the hosts that no_proxy exempts
// (Windows reads the names in any case). A value is a host and port,
// optionally after "http://" and before a path; other proxy protocols and
// user names in it are not supported, and such a value is ignored. Nothing
// when no proxy applies (none set, or no_proxy "*").
std::optional<NamedProxy> environment_proxy(bool secure);

}  // namespace platform
