#include "brelt/page_address.h"

namespace brelt {
namespace {

// The host of a custom scheme's addresses in the native form.
constexpr std::string_view kNativeHost = "localhost";

std::string scheme_prefix(bool https) {
    return https ? "https://" : "http://";
}

}  // namespace

std::string custom_scheme_origin(std::string_view scheme, channel::SchemeForm form, bool https) {
    if (form == channel::SchemeForm::Native) return std::string(scheme) + "://" + std::string(kNativeHost);
    return scheme_prefix(https) + std::string(scheme) + ".localhost";
}

std::string custom_scheme_address(std::string_view address, channel::SchemeForm form, bool https) {
    if (form == channel::SchemeForm::Native) return std::string(address);
    const std::size_t separator = address.find("://");
    // An address without "://", or with an empty scheme before it, is returned unchanged even in
    // the host form.
    if (separator == std::string_view::npos || separator == 0) return std::string(address);
    // The scheme's whole address space lives under its one host, so what
    // followed "NAME://" becomes the path; a native root (NAME://localhost/...)
    // maps to that host's root.
    std::string_view rest = address.substr(separator + 3);
    if (rest == kNativeHost || rest.starts_with(std::string(kNativeHost) + "/")) {
        rest.remove_prefix(kNativeHost.size());
    }
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return custom_scheme_origin(address.substr(0, separator), form, https) + "/" + std::string(rest);
}

core::Result<std::string> resolve_page_address(const PageUrl& page, const AppConfig& config,
                                               channel::SchemeForm form, bool use_https_scheme) {
    switch (page.kind) {
        case PageUrl::Kind::External:
            if (!page.url) return core::make_error("an external page address needs a URL");
            return page.url->href();
        case PageUrl::Kind::CustomProtocol:
            if (!page.url) return core::make_error("a custom-protocol page address needs a URL");
            return custom_scheme_address(page.url->href(), form, use_https_scheme);
        case PageUrl::Kind::App:
            break;
    }
    std::string path = page.path.generic_string();
    // Only a front-end value that holds a URL is used. Any other kind of value falls through to
    // the content origin below.
    const auto* frontend =
        config.build.frontend_dist ? std::get_if<url::Url>(&*config.build.frontend_dist) : nullptr;
    if (frontend != nullptr) {
        auto resolved = url::Url::parse(path, frontend);
        if (!resolved.ok()) {
            return core::make_error("the application page \"" + path + "\" does not resolve against " +
                                    frontend->href() + ": " + resolved.error());
        }
        return resolved->href();
    }
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    return custom_scheme_origin(kContentScheme, form, use_https_scheme) + "/" + path;
}

}  // namespace brelt
