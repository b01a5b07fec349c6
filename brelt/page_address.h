#pragma once
// The addresses web views load: a window's start page and the origins of the
// custom schemes, in the scheme form of the backend.

#include <string>
#include <string_view>

#include "brelt/app_config.h"
#include "brelt/channel/channel.h"
#include "core/result.h"

namespace brelt {

// The framework's own content scheme (the application's packaged assets).
inline constexpr std::string_view kContentScheme = "brelt";
// The command channel's scheme.
inline constexpr std::string_view kIpcScheme = "ipc";

// The root of a custom scheme: "NAME://localhost" (Native) or
// "http://NAME.localhost" ("https://" when https is set; HttpHost).
std::string custom_scheme_origin(std::string_view scheme, channel::SchemeForm form, bool https);

// A custom-scheme address "NAME://rest" as the web view loads it: unchanged in
// the native form, "http://NAME.localhost/rest" (or https) in the host form,
// where "NAME://localhost/path" becomes "http://NAME.localhost/path".
std::string custom_scheme_address(std::string_view address, channel::SchemeForm form, bool https);

// The address a window's web view starts on. App pages are resolved against
// the configuration's front-end URL when it has one, else against the
// framework's content origin.
core::Result<std::string> resolve_page_address(const PageUrl& page, const AppConfig& config,
                                               channel::SchemeForm form, bool use_https_scheme);

}  // namespace brelt
