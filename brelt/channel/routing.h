#pragma once
// Routing one parsed call: local or remote class, the invoke-key test, the
// access decision for framework commands (and, for the application's commands,
// that the page is local or of the main frame's origin), then the module or
// the application's invoke handler.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brelt/acl/command_authority.h"
#include "brelt/channel/command_fwd.h"
#include "brelt/channel/local_page.h"
#include "brelt/channel/script_reply.h"

namespace brelt::channel {

using ModuleHandler = std::function<bool(std::string_view command, CommandCall& call)>;
using ModuleRegistry = std::map<std::string, ModuleHandler, std::less<>>;

struct Router {
    LocalPageRule local_rule;
    std::string invoke_key;
    // Decides a framework command other than the channel's own fetch, and an
    // application command when check_app_commands is set.
    std::function<bool(const acl::CommandScope&)> admit;
    // The access table's flag: application commands need a grant too.
    bool check_app_commands = false;
    std::function<bool(CommandCall&)> invoke_handler;
    ModuleRegistry modules;
    // Where the callback channel parks values until the page fetches them.
    std::shared_ptr<ChannelDataStore> data_store = std::make_shared<ChannelDataStore>();

    // Answers the call through its responder, or drops it unanswered when its
    // invoke key does not match (one line on standard error, without either
    // key). main_document is the address of the document that the calling web
    // view's main frame shows, when known.
    void route(CommandCall& call, const std::optional<url::Url>& main_document) const;

private:
    bool admitted(const CommandCall& call, acl::OriginKind origin) const;
    bool run_module_command(std::string_view module, const std::string& command, CommandCall& call) const;
};

}  // namespace brelt::channel
