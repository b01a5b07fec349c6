/*
 * Helpers shared by the command modules: they read a call's payload, decode its members into typed
 * arguments and answer with serialized JSON. payload_object and payload_member return pointers
 * into the call's body, which stay valid only as long as the call does. module_args builds its
 * decoder over that same object.
 */
#include "brelt/module_call.h"

#include <limits>

#include "core/panic.h"

namespace brelt {

const AppHandle& app_of(const channel::CommandCall& call) {
    if (call.app == nullptr) core::panic("a module command was called without its application");
    return *call.app;
}

const nlohmann::json* payload_object(const channel::CommandCall& call) {
    const auto* payload = std::get_if<nlohmann::json>(&call.body);
    // Arrays, strings, numbers and raw bytes all count as having no payload.
    if (payload == nullptr || !payload->is_object()) return nullptr;
    return payload;
}

const nlohmann::json* payload_member(const nlohmann::json* payload, std::string_view key) {
    if (payload == nullptr) return nullptr;
    const auto found = payload->find(key);
    // A member that is JSON null is treated the same as one that is absent.
    if (found == payload->end() || found->is_null()) return nullptr;
    return &*found;
}

void resolve(channel::CommandCall& call, const nlohmann::json& value) {
    // ensure_ascii is off, so UTF-8 text goes out as it is; invalid bytes become U+FFFD instead of
    // throwing.
    call.resolve_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

core::json::JsonArgs module_args(const channel::CommandCall& call, std::string_view command) {
    static constexpr core::json::ArgsRules kRules{
        [](std::string_view, std::string_view key) { return "missing required key " + std::string(key); },
        nullptr, true};
    return core::json::JsonArgs(command, payload_object(call), kRules);
}

core::Result<std::string> read_text(const nlohmann::json& value, const core::json::WideIntegers&) {
    // Numbers and other values are not converted to text; they are rejected.
    if (!value.is_string()) return core::make_error("expected a string");
    return value.get<std::string>();
}

core::Result<std::uint32_t> read_u32(const nlohmann::json& value, const core::json::WideIntegers&) {
    // A parsed number is unsigned when it has no sign; a built one may be signed.
    const bool in_range = value.is_number_unsigned()
                              ? value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                              : value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                                    value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!in_range) return core::make_error("expected an unsigned 32-bit integer");
    // Reading as uint64 is exact on both branches, because the check has already shown the value
    // is between 0 and the 32-bit maximum.
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

}  // namespace brelt
