#include "brelt/channel/routing.h"

#include <cstdio>

#include "brelt/channel/command.h"
#include "brelt/channel/invoke_key.h"

namespace brelt::channel {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void report_key_mismatch() {
    // Neither key is written: the line must not help anyone learn the real one.
    std::fputs("[brelt] IPC call dropped: its invoke key does not match this process's key\n", stderr);
}

}  // namespace

void Router::route(CommandCall& call, const std::optional<url::Url>& main_document) const {
    const acl::OriginKind origin = classify_page_url(call.url, local_rule);
    if (!invoke_keys_equal(call.invoke_key, invoke_key)) {
        report_key_mismatch();
        return;
    }

    const bool framework_command = call.cmd.starts_with(kPluginPrefix);
    const bool needs_grant = framework_command ? call.cmd != kFetchCommand : check_app_commands;
    if (needs_grant && !admitted(call, origin)) {
        call.reject(acl::CommandAuthority::not_allowed_message(call.cmd));
        return;
    }
    if (!framework_command) {
        // The application's commands serve its own pages and the documents of
        // the main frame's origin: those that the channel's scripts serve. A
        // call whose sender the transport cannot name passed on its key, which
        // only those documents are given.
        const bool served =
            origin == acl::OriginKind::Local || (main_document && same_origin(call.url, *main_document));
        if (call.url_known && !served) {
            call.reject(acl::CommandAuthority::not_allowed_message(call.cmd));
            return;
        }
        if (!invoke_handler || !invoke_handler(call)) call.reject("Command " + call.cmd + " not found");
        return;
    }

    const std::string_view rest = std::string_view(call.cmd).substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    const std::string module(rest.substr(0, bar));
    const std::string command(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
    if (!run_module_command(module, command, call)) call.reject("Command " + command + " not found");
}

bool Router::admitted(const CommandCall& call, acl::OriginKind origin) const {
    const acl::CommandScope scope{call.cmd, call.webview.window_label, call.webview.webview_label,
                                  acl::CallOrigin{origin, &call.url}};
    return admit && admit(scope);
}

bool Router::run_module_command(std::string_view module, const std::string& command,
                                CommandCall& call) const {
    if (module == kChannelModule) {
        if (command != "fetch") return false;
        call.responder.respond(fetch_channel_data(*data_store, call.headers));
        return true;
    }
    const auto handler = modules.find(module);
    return handler != modules.end() && handler->second && handler->second(command, call);
}

}  // namespace brelt::channel
