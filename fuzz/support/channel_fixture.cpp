/*
 * Sets up ChannelFixture's command channel with one shared command authority and an invoke handler
 * that answers each call from its own name and body. The constructor gives the channel a pointer
 * to that authority, then reads the invoke key from the page scripts the channel produces, and
 * aborts if that key is empty.
 */
#include "fuzz/support/channel_fixture.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "config/kiosk_origin.h"
#include "config/permissions.h"
#include "fuzz/support/fuzz_check.h"
#include "tests/support/page_invoke_key.h"

namespace fuzz {
namespace {

using nlohmann::json;

// Built once: resolving the table compiles every URL pattern of it, which
// would cost more than most inputs. Nothing changes it afterwards.
const brelt::acl::CommandAuthority& configured_authority() {
    // A function-local static, so the lambda runs on the first call only and every later fixture
    // shares its authority.
    static const brelt::acl::CommandAuthority authority = [] {
        brelt::acl::ManifestTable manifests = config::permission_manifests();
        auto table = config::access_table(config::KIOSK_ORIGIN, manifests);
        require(table.ok(), "the configuration's access table resolves");
        return brelt::acl::CommandAuthority(std::move(manifests), std::move(table).value());
    }();
    return authority;
}

// Writing JSON back recurses once per level; the handler stays shallower than
// the stack, as the client's commands do by never writing a payload back.
constexpr std::size_t kEchoDepth = 256;

// Walks the value with an explicit stack rather than recursion, so a deep payload cannot exhaust
// the stack here. Every node counts, scalars included: with limit 1, [[1]] puts the 1 at depth 2
// and gives true.
bool deeper_than(const json& value, std::size_t limit) {
    std::vector<std::pair<const json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > limit) return true;
        if (node->is_structured()) {
            for (const json& element : *node) pending.emplace_back(&element, depth + 1);
        }
    }
    return false;
}

// Returns false only for names other than hold, echo and fail; hold returns true and sends no
// answer. The depth check comes first, so echo and fail reject a deep payload the same way.
bool answer_from_call(brelt::channel::CommandCall& call) {
    if (call.cmd == "hold") return true;
    if (call.cmd != "echo" && call.cmd != "fail") return false;
    const json* payload = std::get_if<json>(&call.body);
    if (payload != nullptr && deeper_than(*payload, kEchoDepth)) {
        call.reject("too deep to write back");
    } else if (call.cmd == "fail") {
        // A fail call whose body is bytes rejects with the text bytes.
        call.reject(payload != nullptr ? payload->dump() : "bytes");
    } else if (payload != nullptr) {
        call.resolve_json(payload->dump());
    } else {
        // Otherwise the body holds bytes, which are copied out of the call and moved into the
        // response.
        auto bytes = std::get<std::vector<std::uint8_t>>(call.body);
        call.responder.respond(brelt::channel::InvokeResponse::ok_bytes(std::move(bytes)));
    }
    return true;
}

}  // namespace

ChannelFixture::ChannelFixture(brelt::channel::SchemeForm form) {
    brelt::channel::ChannelSettings settings;
    settings.scheme_form = form;
    settings.post_message_function = "(message) => window.webkit.messageHandlers.ipc.postMessage(message)";
    settings.scheme_names = {"ipc", "brelt", "splash"};
    auto frontend = brelt::url::Url::parse(config::KIOSK_ORIGIN);
    require(frontend.ok(), "the kiosk origin parses");
    settings.frontend_url = std::move(frontend).value();
    settings.authority = &configured_authority();
    settings.invoke_handler = answer_from_call;
    channel_ = std::make_unique<brelt::channel::CommandChannel>(app_, std::move(settings));
    key_ = testing_support::invoke_key_in_scripts(channel_->page_scripts({"main", "main"}));
    require(!key_.empty(), "the page scripts carry the invoke key");
}

}  // namespace fuzz
