/*
 * Reads one call from a JSON text posted through the message port into a PortMessage.
 * parse_port_message checks the fields in a fixed order: cmd, callback, error, payload, options,
 * then the invoke key. It returns the first failure as text. Lookups go straight to the object's
 * map, so a member present as null counts as present. The payload is moved out together with the
 * wide-integer records found below it.
 */
#include "brelt/channel/port_message.h"

#include <limits>

#include "brelt/channel/json_text.h"

namespace brelt::channel {
namespace {

using nlohmann::json;

std::string kind_name(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "a value";
    }
}

// Example: a number in `cmd` gives "invalid type for field `cmd`: a number, expected a string".
core::Error field_error(std::string_view name, const json& value, std::string_view expected) {
    std::string text = "invalid type for field `";
    text += name;
    text += "`: ";
    text += kind_name(value);
    text += ", expected ";
    text += expected;
    return core::make_error(std::move(text));
}

// The member of an object, or null; reads the object's map directly.
const json* find_member(const json& object, std::string_view name) {
    // object must be an object, since get_ref throws otherwise; callers check this first.
    const auto& members = object.get_ref<const json::object_t&>();
    const auto found = members.find(name);
    return found == members.end() ? nullptr : &found->second;
}

core::Result<const json*> member(const json& object, std::string_view name) {
    const json* found = find_member(object, name);
    if (found == nullptr) return core::make_error("missing field `" + std::string(name) + "`");
    return found;
}

core::Result<std::string> string_member(const json& object, std::string_view name) {
    const json* value = ZP_TRY(member(object, name));
    if (!value->is_string()) return field_error(name, *value, "a string");
    return value->get<std::string>();
}

// Examples: 7 gives 7, while 4294967296 and -1 give "invalid value for field `callback`: …,
// expected an unsigned 32-bit integer". An integer beyond 64 bits is named by the digits that wide
// recorded. Any other value gives the invalid-type error.
core::Result<std::uint32_t> id_member(const json& object, std::string_view name,
                                      const core::json::WideIntegers& wide) {
    const json* value = ZP_TRY(member(object, name));
    // The reader keeps non-negative integers unsigned and negative ones signed.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    }
    // An integer too wide for 64 bits is out of range like any other, named as written.
    const std::string* digits = wide.find(*value);
    if (value->is_number_integer() || digits != nullptr) {
        return core::make_error("invalid value for field `" + std::string(name) +
                                "`: " + (digits != nullptr ? *digits : value->dump()) +
                                ", expected an unsigned 32-bit integer");
    }
    return field_error(name, *value, "an unsigned 32-bit integer");
}

core::Result<void> read_options(const json& message, PortMessage& out) {
    const json* options = find_member(message, "options");
    // Absent or null options leave the defaults: no headers, and not blocked.
    if (options == nullptr || options->is_null()) return core::success();
    if (!options->is_object()) return field_error("options", *options, "an object");

    if (const json* headers = find_member(*options, "headers"); headers != nullptr && !headers->is_null()) {
        if (!headers->is_object()) return field_error("headers", *headers, "a map of strings");
        // Headers are appended in the object's iteration order. A non-string value fails with an
        // error that names that header.
        for (const auto& [name, value] : headers->get_ref<const json::object_t&>()) {
            if (!value.is_string()) return field_error(name, value, "a string");
            out.headers.append(name, value.get<std::string>());
        }
    }
    if (const json* blocked = find_member(*options, "customProtocolIpcBlocked");
        blocked != nullptr && !blocked->is_null()) {
        if (!blocked->is_boolean()) return field_error("customProtocolIpcBlocked", *blocked, "a boolean");
        out.custom_protocol_ipc_blocked = blocked->get<bool>();
    }
    return core::success();
}

}  // namespace

core::Result<PortMessage> parse_port_message(std::string_view text) {
    // One level more than a payload may have, to allow for the message object around it.
    JsonText parsed = ZP_TRY(parse_json(text, kMaxPayloadDepth + 1));
    json& message = parsed.value;
    if (!message.is_object())
        return core::make_error("invalid type: " + kind_name(message) + ", expected an object");
    PortMessage out;
    out.cmd = ZP_TRY(string_member(message, "cmd"));
    out.callback = ZP_TRY(id_member(message, "callback", parsed.wide_integers));
    out.error = ZP_TRY(id_member(message, "error", parsed.wide_integers));
    // The payload is found without member() so it can be moved out rather than copied. A null
    // payload is accepted.
    auto& members = message.get_ref<json::object_t&>();
    const auto payload = members.find("payload");
    if (payload == members.end()) return core::make_error("missing field `payload`");
    out.wide_integers = parsed.wide_integers.below(payload->second);
    out.payload = std::move(payload->second);
    ZP_TRY_VOID(read_options(message, out));
    out.invoke_key = ZP_TRY(string_member(message, "__BRELT_INVOKE_KEY__"));
    return out;
}

}  // namespace brelt::channel
