/*
 * Builds a Router from ChannelSettings once and feeds both transports into it. handle_ipc_request
 * turns a POST on the ipc scheme into a CommandCall whose responder answers with an HTTP response.
 * handle_message turns a message-port text into a CommandCall whose responder evaluates a reply
 * script in the posting document. Both pass the source's main-document address to route. The
 * invoke key and frame test are fixed at construction and reused by every page_scripts call.
 * document_gone clears the router's data store for one web view.
 */
#include "brelt/channel/channel.h"

#include "brelt/channel/invoke_key.h"
#include "brelt/channel/ipc_request.h"
#include "brelt/channel/page_scripts.h"
#include "brelt/channel/port_message.h"
#include "brelt/channel/routing.h"
#include "brelt/channel/script_reply.h"
#include "core/panic.h"

namespace brelt::channel {
namespace {

// Each channel response lets any origin read it and exposes the Brelt-Response header to page
// scripts under the usual CORS rules.
HttpResponse channel_response(int status) {
    HttpResponse response;
    response.status = status;
    response.headers.append("Access-Control-Allow-Origin", "*");
    response.headers.append("Access-Control-Expose-Headers", "Brelt-Response");
    return response;
}

HttpResponse text_response(int status, std::string_view text) {
    HttpResponse response = channel_response(status);
    response.headers.append("Content-Type", "text/plain");
    response.body.assign(text.begin(), text.end());
    return response;
}

// The status is 200 even for an Err answer: success or failure travels in Brelt-Response. OkBytes
// moves the byte body out, and every other kind sends its JSON text.
HttpResponse answer_response(InvokeResponse answer) {
    HttpResponse response = channel_response(200);
    const bool ok = answer.kind != InvokeResponse::Kind::Err;
    response.headers.append("Brelt-Response", ok ? "ok" : "error");
    if (answer.kind == InvokeResponse::Kind::OkBytes) {
        response.headers.append("Content-Type", "application/octet-stream");
        response.body = std::move(answer.bytes);
    } else {
        response.headers.append("Content-Type", "application/json");
        response.body.assign(answer.json.begin(), answer.json.end());
    }
    return response;
}

}  // namespace

struct CommandChannel::Impl {
    // Not owned: the address of the AppHandle passed to the constructor, handed to every call.
    const AppHandle* app = nullptr;
    SchemeForm scheme_form = SchemeForm::Native;
    std::string post_message_function;
    std::string frame_test;
    Router router;
};

CommandChannel::CommandChannel(const AppHandle& app, ChannelSettings settings)
    : impl_(std::make_unique<Impl>()) {
    auto key = make_invoke_key();
    // A channel without an invoke key cannot run, so construction ends the process through panic
    // rather than returning.
    if (!key) core::panic("the command channel could not make its invoke key: " + key.error());
    Router& router = impl_->router;
    router.local_rule = LocalPageRule{settings.scheme_form, settings.scheme_names, settings.frontend_url};
    router.invoke_key = std::move(*key);
    // Without an authority, admit and check_app_commands keep the Router's own defaults.
    if (const acl::CommandAuthority* authority = settings.authority) {
        router.admit = [authority](const acl::CommandScope& scope) { return authority->is_allowed(scope); };
        router.check_app_commands = authority->check_app_commands();
    }
    router.invoke_handler = std::move(settings.invoke_handler);
    router.modules = std::move(settings.modules);
    impl_->app = &app;
    impl_->scheme_form = settings.scheme_form;
    impl_->post_message_function = std::move(settings.post_message_function);
    // Runs last because the frame test is derived from local_rule, which must already hold the
    // settings.
    impl_->frame_test = channel_frame_test(router.local_rule);
}

CommandChannel::~CommandChannel() = default;

std::vector<std::string> CommandChannel::page_scripts(const WebviewRef& webview) const {
    const PageScriptSettings scripts{impl_->scheme_form, impl_->post_message_function,
                                     impl_->router.invoke_key, impl_->frame_test};
    return channel::page_scripts(scripts, webview);
}

void CommandChannel::document_gone(const WebviewRef& webview) {
    impl_->router.data_store->forget(webview);
}

void CommandChannel::handle_ipc_request(const CallSource& source, bool webview_exists,
                                        const HttpRequest& request, HttpResponder responder) {
    // The preflight is answered before any other check, so it succeeds even when the web view is
    // gone. After it, a non-POST method gets 405, a gone web view 500, and an unparsable request
    // 500 with the parse error as text.
    if (request.method == "OPTIONS") {
        HttpResponse response = channel_response(200);
        response.headers.append("Access-Control-Allow-Headers", "*");
        responder.respond(std::move(response));
        return;
    }
    if (request.method != "POST") {
        responder.respond(text_response(405, "only POST and OPTIONS are allowed"));
        return;
    }
    if (!webview_exists) {
        responder.respond(text_response(500, "failed to acquire webview reference"));
        return;
    }
    auto parsed = parse_ipc_request(request);
    if (!parsed) {
        responder.respond(text_response(500, parsed.error()));
        return;
    }

    CommandCall call;
    call.cmd = std::move(parsed->cmd);
    call.callback = parsed->callback;
    call.error = parsed->error;
    call.url = std::move(parsed->page_url);
    call.body = std::move(parsed->body);
    call.wide_integers = std::move(parsed->wide_integers);
    // On this transport the call's headers are the HTTP request's own; on the message port they
    // come from the parsed message.
    call.headers = request.headers;
    call.invoke_key = std::move(parsed->invoke_key);
    call.webview = source.webview;
    call.app = impl_->app;
    // Every invoke answer passes through answer_response, so commands never build HTTP responses
    // themselves.
    call.responder = InvokeResponder([responder](InvokeResponse answer) mutable {
        responder.respond(answer_response(std::move(answer)));
    });
    // main_document decides, together with the call's URL, how the router treats the page; it is
    // absent until a document has committed.
    impl_->router.route(call, source.main_document);
}

void CommandChannel::handle_message(const CallSource& source, std::string_view sender_origin,
                                    std::string_view text, ScriptRunner run_script) {
    auto parsed = parse_port_message(text);
    if (!parsed) {
        // A text that does not parse is reported to the page's console and never reaches the
        // router, because it has no callback to answer.
        run_script(console_error_script(parsed.error()));
        return;
    }

    CommandCall call;
    call.cmd = std::move(parsed->cmd);
    call.callback = parsed->callback;
    call.error = parsed->error;
    // An origin that does not parse (an opaque one, "null") cannot be one of
    // the application's own pages: the empty URL classes as remote.
    call.url_known = !sender_origin.empty();
    if (auto page_url = url::Url::parse(sender_origin)) call.url = std::move(*page_url);
    call.body = std::move(parsed->payload);
    call.wide_integers = std::move(parsed->wide_integers);
    call.headers = std::move(parsed->headers);
    call.invoke_key = std::move(parsed->invoke_key);
    call.webview = source.webview;
    call.app = impl_->app;
    // The reply context is built before call goes to route, from values route may change or move.
    const ScriptReplyContext context{call.callback, call.error, parsed->custom_protocol_ipc_blocked,
                                     call.cmd == kFetchCommand, source.webview};
    call.responder =
        InvokeResponder([run_script = std::move(run_script), context, store = impl_->router.data_store](
                            InvokeResponse answer) { run_script(reply_script(answer, context, *store)); });
    impl_->router.route(call, source.main_document);
}

}  // namespace brelt::channel
