#include "shell/commands/args.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "core/json/json_describe.h"

namespace shell::commands {
namespace {

constexpr core::json::ArgsRules kRules{&missing_key_text, &bytes_payload_text, false};

// Integers written without fraction or exponent, from 0 to the maximum of T;
// negative or larger ones are of the wrong value, anything else of the wrong type.
template <typename T>
core::Result<T> read_unsigned(const nlohmann::json& value, std::string_view expected,
                              const core::json::WideIntegers& wide) {
    // Integers too wide for 64 bits arrive as doubles; they are out of range like any other.
    if (wide.find(value) != nullptr)
        return core::make_error(core::json::invalid_value_text(value, expected, wide));
    if (!value.is_number_integer()) return core::make_error(core::json::invalid_type_text(value, expected));
    // Parsed text keeps non-negative integers unsigned; values built in code may be signed.
    const bool in_range =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= std::numeric_limits<T>::max()
            : value.get<std::int64_t>() >= 0 &&
                  static_cast<std::uint64_t>(value.get<std::int64_t>()) <= std::numeric_limits<T>::max();
    if (!in_range) return core::make_error(core::json::invalid_value_text(value, expected));
    return static_cast<T>(value.get<std::uint64_t>());
}

}  // namespace

std::string missing_key_text(std::string_view cmd, std::string_view key) {
    return "command " + std::string(cmd) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view cmd, std::string_view key) {
    return "command " + std::string(cmd) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

core::Result<std::string> read_text(const nlohmann::json& value, const core::json::WideIntegers& wide) {
    if (!value.is_string()) return core::make_error(core::json::invalid_type_text(value, "a string", wide));
    return value.get<std::string>();
}

core::Result<std::uint8_t> read_u8(const nlohmann::json& value, const core::json::WideIntegers& wide) {
    return read_unsigned<std::uint8_t>(value, "u8", wide);
}

core::Result<std::uint16_t> read_u16(const nlohmann::json& value, const core::json::WideIntegers& wide) {
    return read_unsigned<std::uint16_t>(value, "u16", wide);
}

core::Result<std::uint32_t> read_u32(const nlohmann::json& value, const core::json::WideIntegers& wide) {
    return read_unsigned<std::uint32_t>(value, "u32", wide);
}

CommandArgs::CommandArgs(std::string_view cmd, const brelt::channel::InvokeBody& body,
                         const core::json::WideIntegers& wide)
    : core::json::JsonArgs(cmd, std::get_if<nlohmann::json>(&body), kRules, wide) {}

CommandArgs::CommandArgs(const brelt::channel::CommandCall& call)
    : CommandArgs(call.cmd, call.body, call.wide_integers) {}

}  // namespace shell::commands
