/*
 * Compiles remote grant patterns and decides whether one grant admits one call.
 * GrantOrigin::remote compiles its text once through compile_remote_url_pattern and keeps the
 * result shared, so admits only compares origin kinds and tests the page URL against that pattern.
 * CommandGrant::matches checks the origin first, then accepts the first web-view or window label
 * pattern that matches. command_key and module_of_manifest build and trim the string keys the
 * tables are looked up by.
 */
#include "brelt/acl/access_table.h"

#include "brelt/url/url.h"
#include "brelt/urlpattern/constructor_string_parser.h"

namespace brelt::acl {

core::Result<urlpattern::UrlPattern> compile_remote_url_pattern(std::string_view pattern_text) {
    urlpattern::UrlPatternInit init = ZP_TRY(urlpattern::parse_constructor_string(pattern_text));
    if (!init.protocol) {
        return core::make_error("URL pattern \"" + std::string(pattern_text) + "\" is relative");
    }
    // An absent or empty search or hash becomes "*", so the pattern does not restrict the query or
    // fragment at all.
    if (!init.search || init.search->empty()) init.search = "*";
    if (!init.hash || init.hash->empty()) init.hash = "*";
    if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";
    auto pattern = urlpattern::UrlPattern::create(init, std::nullopt);
    if (!pattern)
        return core::make_error("URL pattern \"" + std::string(pattern_text) + "\": " + pattern.error());
    return std::move(pattern).value();
}

core::Result<GrantOrigin> GrantOrigin::remote(std::string pattern_text) {
    urlpattern::UrlPattern pattern = ZP_TRY(compile_remote_url_pattern(pattern_text));
    return GrantOrigin(OriginKind::Remote, std::move(pattern_text),
                       std::make_shared<const urlpattern::UrlPattern>(std::move(pattern)));
}

bool GrantOrigin::admits(const CallOrigin& origin) const {
    if (origin.kind != kind_) return false;
    if (kind_ == OriginKind::Local) return true;
    // A Remote call without a URL, or a grant without a compiled pattern, is refused.
    return origin.url != nullptr && url_pattern_ != nullptr && url_pattern_->test(*origin.url);
}

bool CommandGrant::matches(const CommandScope& call) const {
    // Labels count only after the origin admits the call; a grant with both label lists empty
    // never matches.
    if (!origin.admits(call.origin)) return false;
    for (const LabelPattern& pattern : webview_labels) {
        if (pattern.matches(call.webview_label)) return true;
    }
    for (const LabelPattern& pattern : window_labels) {
        if (pattern.matches(call.window_label)) return true;
    }
    return false;
}

std::string command_key(std::string_view module, std::string_view command) {
    std::string key(kFrameworkCommandPrefix);
    key += module;
    key += '|';
    key += command;
    return key;
}

std::string_view module_of_manifest(std::string_view manifest_key) {
    constexpr std::string_view kCorePrefix = "core:";
    if (manifest_key.starts_with(kCorePrefix)) manifest_key.remove_prefix(kCorePrefix.size());
    return manifest_key;
}

}  // namespace brelt::acl
