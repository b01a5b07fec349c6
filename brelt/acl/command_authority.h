#pragma once
// The framework's command authority: decides whether a page may call one of the
// framework's own commands ("plugin:..." names).
//
// Placeholder until the permission tables exist: it admits nothing, so the
// channel refuses every framework command except its own data-fetch command.

#include <memory>
#include <mutex>
#include <string_view>

#include "brelt/url/url.h"

namespace brelt::acl {

struct ManifestTable {};
struct AccessTable {};

enum class OriginKind { Local, Remote };

struct CallOrigin {
    OriginKind kind = OriginKind::Remote;
    const Url* url = nullptr;  // the call's page URL (used for Remote grants)
};

// One framework command call to be resolved.
struct CommandScope {
    std::string_view key;  // "plugin:{module}|{command}", exactly as sent
    std::string_view window_label;
    std::string_view webview_label;
    CallOrigin origin;
};

class CommandAuthority {
public:
    CommandAuthority() = default;
    CommandAuthority(ManifestTable manifests, AccessTable access_table);

    // True when at least one grant matches; takes the lock for the resolution only.
    bool is_allowed(const CommandScope& call) const;
    bool check_app_commands() const { return false; }

    const ManifestTable& manifests() const { return manifests_; }
    const AccessTable& access_table() const { return access_table_; }

private:
    ManifestTable manifests_;
    AccessTable access_table_;
    std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
};

}  // namespace brelt::acl
