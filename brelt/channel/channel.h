#pragma once
// The command channel between pages and native code: the page scripts, the
// "ipc" custom-scheme transport, the message-port fallback and the routing of
// calls to the access authority and the application's invoke handler.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/acl/command_authority.h"
#include "brelt/channel/command_fwd.h"
#include "brelt/channel/http.h"
#include "brelt/channel/routing.h"
#include "brelt/channel/scheme_form.h"
#include "brelt/url/url.h"

namespace brelt {
class AppHandle;
}

namespace brelt::channel {

// Runs a script in one web view; may be called from any thread.
using ScriptRunner = std::function<void(std::string script)>;

struct ChannelSettings {
    SchemeForm scheme_form = SchemeForm::Native;
    // A script expression of the web view that posts one text to the host's
    // "ipc" message handler, as a function of one argument, e.g.
    // "(m) => window.webkit.messageHandlers.ipc.postMessage(m)".
    std::string post_message_function;
    // Custom schemes registered on every web view ("ipc", "brelt" and the
    // application's own, e.g. "splash").
    std::vector<std::string> scheme_names;
    // The application's content URL (the configuration's front-end location);
    // pages of its scheme, host and port are the application's own.
    std::optional<url::Url> frontend_url;
    // Resolves framework commands; must outlive the channel.
    const acl::CommandAuthority* authority = nullptr;
    // Called for every call whose name does not begin with "plugin:".
    std::function<bool(CommandCall&)> invoke_handler;
    // The framework's command modules by module name ("window", "event", ...),
    // reached by admitted "plugin:{module}|{command}" calls. A handler gets the
    // command name after "|" and returns false, without answering, for a
    // command it does not know; the channel then answers "Command {command} not
    // found". The channel's own module "__BRELT_CHANNEL__" always comes first.
    ModuleRegistry modules;
};

class CommandChannel {
public:
    // app is handed to every CommandCall and must outlive the channel; the
    // invoke key is made here, once, before any web view exists.
    CommandChannel(const AppHandle& app, ChannelSettings settings);
    ~CommandChannel();
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // The scripts every document of the web view gets at document start, in
    // order, before the application's own initialisation scripts.
    // Each runs only in documents of the application's own pages (see
    // local_origin_test); other frames get none of them.
    std::vector<std::string> page_scripts(const WebviewRef& webview) const;
    // Address patterns that take in every frame the page scripts serve (see
    // local_page_patterns), for web views that can limit scripts by address.
    std::vector<std::string> local_page_patterns() const;

    // The document shown in webview is gone (a new one replaced it, or the
    // web view closed): the values it never fetched are dropped.
    void document_gone(const WebviewRef& webview);

    // A request on the "ipc" scheme. webview_exists is false when the sending
    // web view is gone.
    void handle_ipc_request(const WebviewRef& webview, bool webview_exists, const HttpRequest& request,
                            HttpResponder responder);

    // A message from the page's message port; run_script evaluates in the
    // sending web view.
    void handle_message(const WebviewRef& webview, std::string_view source_url, std::string_view text,
                        ScriptRunner run_script);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brelt::channel
