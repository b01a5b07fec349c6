/*
 * Turns each kind of command outcome into exactly one resolve or reject on the call. A text is
 * passed through nlohmann's writer so that it becomes a quoted, escaped JSON string. Text already
 * in JSON form is passed on as it stands.
 */
#include "shell/commands/dispatcher_answer.h"

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"

namespace shell::commands {
namespace {

// A text as a JSON string; a text the writer refuses (not UTF-8) rejects the
// call with the writer's error instead.
void resolve_with_string(brelt::channel::CommandCall& call, const std::string& text) {
    std::string json;
    try {
        // nlohmann's dump throws on a string that is not valid UTF-8; that throw is the only
        // failure here.
        json = nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception& failure) {
        call.reject(failure.what());
        return;
    }
    call.resolve_json(std::move(json));
}

}  // namespace

void answer_nothing(brelt::channel::CommandCall& call, const core::Result<void>& result) {
    if (!result) return call.reject(result.error());
    call.resolve_json("null");
}

void answer_text(brelt::channel::CommandCall& call, const core::Result<std::string>& result) {
    if (!result) return call.reject(result.error());
    resolve_with_string(call, *result);
}

void answer_optional_text(brelt::channel::CommandCall& call,
                          const core::Result<std::optional<std::string>>& result) {
    if (!result) return call.reject(result.error());
    // An empty optional and an absent value both answer null, just as answer_nothing does.
    if (!result->has_value()) return call.resolve_json("null");
    resolve_with_string(call, **result);
}

void answer_json(brelt::channel::CommandCall& call, const core::Result<std::string>& json_text) {
    if (!json_text) return call.reject(json_text.error());
    // The text is sent as it stands, with no second check that it is valid JSON.
    call.resolve_json(*json_text);
}

}  // namespace shell::commands
