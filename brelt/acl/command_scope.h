#pragma once
// One call of a framework command as the command authority sees it.

#include <string_view>

namespace brelt::url {
class Url;
}

namespace brelt::acl {

// Whether the calling page is one of the application's own (Local) or any
// other (Remote); the channel decides.
enum class OriginKind { Local, Remote };

struct CallOrigin {
    OriginKind kind = OriginKind::Remote;
    const url::Url* url = nullptr;  // the call's page URL (used for Remote grants)
};

// One framework command call to be resolved.
struct CommandScope {
    std::string_view key;  // "plugin:{module}|{command}", exactly as sent
    std::string_view window_label;
    std::string_view webview_label;
    CallOrigin origin;
};

}  // namespace brelt::acl
