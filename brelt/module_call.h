#pragma once
// Small helpers that the framework's command modules share: reading the
// payload of a call and answering it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brelt/app.h"
#include "brelt/channel/command.h"
#include "core/json/json_args.h"
#include "core/result.h"

namespace brelt {

// The application the call reached; the channel always sets it.
const AppHandle& app_of(const channel::CommandCall& call);

// The call's payload when it is a JSON object; null for raw bytes and for any
// other JSON value (the page-side API always sends an object).
const nlohmann::json* payload_object(const channel::CommandCall& call);

// The payload's member key; null when there is no payload, no such member or
// the member is JSON null (the page-side API writes absent options as null).
const nlohmann::json* payload_member(const nlohmann::json* payload, std::string_view key);

// Answers the call with a JSON value. Text that is not UTF-8 (a window title,
// say) is written with U+FFFD, so that every value can be answered.
void resolve(channel::CommandCall& call, const nlohmann::json& value);

// The arguments of a module command: a key that is absent or null is
// "missing required key {key}", and a payload that is not a JSON object has no
// keys. The decoder is the one of the application's commands.
core::json::JsonArgs module_args(const channel::CommandCall& call, std::string_view command);

// Conversions of one member to an argument kind, in the modules' own words:
// "expected a string", "expected an unsigned 32-bit integer".
core::Result<std::string> read_text(const nlohmann::json& value, const core::json::WideIntegers& wide);
core::Result<std::uint32_t> read_u32(const nlohmann::json& value, const core::json::WideIntegers& wide);

}  // namespace brelt
