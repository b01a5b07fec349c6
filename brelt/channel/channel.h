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
    // A script expression of the web view whose value is the function that
    // posts one text to the host's message port, e.g.
    // "(m) => window.chrome.webview.postMessage(m)"; evaluated once in every
    // frame at document start, before any script of the page.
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

// The web view a call comes from, as the host knows it.
struct CallSource {
    WebviewRef webview;
    // The address of the document its main frame shows; absent until one has
    // committed.
    std::optional<url::Url> main_document;
};

class CommandChannel {
public:
    // app is handed to every CommandCall and must outlive the channel; the
    // invoke key is made here, once, before any web view exists.
    CommandChannel(const AppHandle& app, ChannelSettings settings);
    ~CommandChannel();
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // The scripts every frame of the web view gets at document start, in
    // order, before the application's own initialisation scripts. They serve
    // only the documents that channel_frame_test names; other frames get none
    // of the channel.
    std::vector<std::string> page_scripts(const WebviewRef& webview) const;

    // The document shown in webview is gone (a new one replaced it, or the
    // web view closed): the values it never fetched are dropped.
    void document_gone(const WebviewRef& webview);

    // A request on the "ipc" scheme. webview_exists is false when the sending
    // web view is gone.
    void handle_ipc_request(const CallSource& source, bool webview_exists, const HttpRequest& request,
                            HttpResponder responder);

    // A message from the page's message port. sender_origin is the posting
    // document's serialised origin as the web view vouches for it, empty when
    // the web view cannot tell; run_script evaluates in the posting document.
    void handle_message(const CallSource& source, std::string_view sender_origin, std::string_view text,
                        ScriptRunner run_script);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brelt::channel
