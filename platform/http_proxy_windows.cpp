#include "platform/http_proxy_windows.h"

#include <string_view>

#include "core/ascii.h"
#include "platform/environment.h"
#include "platform/wide_text_windows.h"

namespace platform {
namespace {

// The variable's value when it is set and not empty.
std::optional<std::string> set_value(std::string_view name) {
    std::optional<std::string> value = environment_variable(name);
    // An empty variable counts as unset, so "http_proxy=" falls through to all_proxy.
    if (value && value->empty()) return std::nullopt;
    return value;
}

// "host:port" of "[http://]host:port[/...]"; nothing for another protocol or
// a user name.
std::optional<std::string> proxy_server(std::string_view value) {
    constexpr std::string_view kHttp = "http://";
    if (const std::size_t separator = value.find("://"); separator != std::string_view::npos) {
        if (!core::equal_ignoring_ascii_case(value.substr(0, separator + 3), kHttp)) return std::nullopt;
        value.remove_prefix(separator + 3);
    }
    value = value.substr(0, value.find('/'));
    if (value.empty() || value.find('@') != std::string_view::npos) return std::nullopt;
    return std::string(value);
}

// no_proxy's "a.org, .b.org" as WinHTTP's "a.org;*.a.org;*.b.org;b.org": a
// name stands for itself and the names below it.
std::string bypass_list(std::string_view no_proxy) {
    std::string list;
    const auto add = [&list](std::string_view entry) {
        if (!list.empty()) list += ';';
        list += entry;
    };
    while (!no_proxy.empty()) {
        const std::size_t comma = no_proxy.find(',');
        std::string_view entry = no_proxy.substr(0, comma);
        // On the last entry find gives npos, so the rest is consumed whole and the loop ends.
        no_proxy.remove_prefix(comma == std::string_view::npos ? no_proxy.size() : comma + 1);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        // ".b.org" becomes "b.org", giving the same two entries as "b.org" itself.
        if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        if (entry.empty()) continue;
        add(entry);
        add("*." + std::string(entry));
    }
    return list;
}

}  // namespace

std::optional<NamedProxy> environment_proxy(bool secure) {
    std::optional<std::string> value = set_value(secure ? "https_proxy" : "http_proxy");
    if (!value) value = set_value("all_proxy");
    if (!value) return std::nullopt;
    const std::optional<std::string> server = proxy_server(*value);
    const std::string no_proxy = set_value("no_proxy").value_or("");
    // no_proxy "*" exempts every host, so no proxy applies; an unusable server value also gives
    // nothing, with no fallback to all_proxy.
    if (!server || no_proxy == "*") return std::nullopt;
    return NamedProxy{to_wide(*server), to_wide(bypass_list(no_proxy))};
}

}  // namespace platform
