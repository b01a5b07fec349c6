#pragma once
// The resolved grants of the framework's commands: for each command key
// ("plugin:{module}|{command}"), which pages in which windows may call it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/acl/command_scope.h"
#include "brelt/acl/label_pattern.h"
#include "brelt/acl/permission_manifest.h"
#include "brelt/urlpattern/url_pattern.h"
#include "core/result.h"

namespace brelt::acl {

// The kind of page that a grant admits: the application's own pages (Local),
// or other pages whose URL matches a URL pattern (Remote). The pattern is
// compiled when the grant is made; matching a call never compiles.
class GrantOrigin {
public:
    static GrantOrigin local() { return GrantOrigin(OriginKind::Local, {}, nullptr); }
    // Compiles the pattern text as compile_remote_url_pattern does.
    static core::Result<GrantOrigin> remote(std::string pattern_text);

    OriginKind kind() const { return kind_; }
    // The pattern as written; empty for Local.
    const std::string& pattern_text() const { return pattern_text_; }
    const urlpattern::UrlPattern* url_pattern() const { return url_pattern_.get(); }

    // A Local grant admits Local calls; a Remote grant admits Remote calls
    // whose URL matches its pattern.
    bool admits(const CallOrigin& origin) const;

private:
    GrantOrigin(OriginKind kind, std::string pattern_text,
                std::shared_ptr<const urlpattern::UrlPattern> pattern)
        : kind_(kind), pattern_text_(std::move(pattern_text)), url_pattern_(std::move(pattern)) {}

    OriginKind kind_;
    std::string pattern_text_;
    std::shared_ptr<const urlpattern::UrlPattern> url_pattern_;  // shared by copies of the grant
};

// The pattern text read as a constructor string without a base URL, with an
// absent or empty search and hash, and an absent, empty or "/" pathname, made
// "*": "https://example.com" admits every page of that origin on the default
// port, "http://localhost:8081" every page on that port.
core::Result<urlpattern::UrlPattern> compile_remote_url_pattern(std::string_view pattern_text);

struct CommandGrant {
    GrantOrigin origin = GrantOrigin::local();
    std::vector<LabelPattern> window_labels;
    std::vector<LabelPattern> webview_labels;
    std::optional<std::uint64_t> scope_id;  // a key of AccessTable::command_scopes

    // The origin admits the call, and a web-view label pattern matches the
    // calling web view or a window label pattern the window that holds it.
    bool matches(const CommandScope& call) const;
};

using CommandGrants = ByteOrderedMap<std::vector<CommandGrant>>;

struct AccessTable {
    CommandGrants allowed;
    CommandGrants denied;
    std::map<std::uint64_t, std::vector<JsonText>> command_scopes;
    ByteOrderedMap<std::vector<JsonText>> global_scopes;  // by module name
    // When true the application's own commands are resolved as well.
    bool check_app_commands = false;
};

inline constexpr std::string_view kFrameworkCommandPrefix = "plugin:";
// The channel's own data-fetch command, admitted without a grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__BRELT_CHANNEL__|fetch";

// "plugin:" + module + "|" + command.
std::string command_key(std::string_view module, std::string_view command);
// The module of a manifest: its key after "core:" ("core:window" -> "window").
std::string_view module_of_manifest(std::string_view manifest_key);

}  // namespace brelt::acl
