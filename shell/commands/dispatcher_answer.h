#pragma once
// Answering a command call with its outcome: a success value becomes the JSON
// of its shape and resolves the call, an error text rejects it unchanged.

#include <optional>
#include <string>

#include "brelt/channel/command_fwd.h"
#include "core/result.h"

namespace shell::commands {

// Nothing: null.
void answer_nothing(brelt::channel::CommandCall& call, const core::Result<void>& result);
// A text: the text as a JSON string.
void answer_text(brelt::channel::CommandCall& call, const core::Result<std::string>& result);
// An optional text: a JSON string, or null when there is none.
void answer_optional_text(brelt::channel::CommandCall& call,
                          const core::Result<std::optional<std::string>>& result);
// A success value already written as JSON (a printer list).
void answer_json(brelt::channel::CommandCall& call, const core::Result<std::string>& json_text);

}  // namespace shell::commands
