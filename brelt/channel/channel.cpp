// Provisional channel: no page scripts, every request refused. Replaced by the
// command channel proper.
#include "brelt/channel/channel.h"

#include "brelt/app.h"

namespace brelt::channel {

struct CommandChannel::Impl {
    ChannelSettings settings;
};

CommandChannel::CommandChannel(const AppHandle&, ChannelSettings settings)
    : impl_(std::make_unique<Impl>(Impl{std::move(settings)})) {}

CommandChannel::~CommandChannel() = default;

std::vector<std::string> CommandChannel::page_scripts(const WebviewRef&) const { return {}; }

void CommandChannel::handle_ipc_request(const WebviewRef&, bool, const HttpRequest&, HttpResponder responder) {
    HttpResponse response;
    response.status = 500;
    responder.respond(std::move(response));
}

void CommandChannel::handle_message(const WebviewRef&, std::string_view, std::string_view, ScriptRunner) {}

}  // namespace brelt::channel
