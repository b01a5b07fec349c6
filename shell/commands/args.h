#pragma once
// Reading the arguments of the application's commands from a call's payload.
//
// The decoder is core::json::JsonArgs with this application's rules: an absent
// required key is "command {cmd} missing required key {key}", a raw-bytes
// payload fails every argument, a null goes to the reader. Decoders read their
// arguments one after another and stop at the first failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "brelt/channel/command_fwd.h"
#include "core/json/json_args.h"
#include "core/json/wide_integers.h"
#include "core/result.h"

namespace shell::commands {

// "invalid args `{key}` for command `{cmd}`: {error}"
using core::json::invalid_args_text;
// "command {cmd} missing required key {key}"
std::string missing_key_text(std::string_view cmd, std::string_view key);
// "command {cmd} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_text(std::string_view cmd, std::string_view key);

// Conversions of one JSON value to an argument kind; the error is the JSON
// reader's description of the mismatch, which names the integers of wide (too
// wide for 64 bits) as written.
core::Result<std::string> read_text(const nlohmann::json& value, const core::json::WideIntegers& wide);

// Integers written without fraction or exponent, from 0 to the kind's maximum;
// negative or larger ones are of the wrong value, anything else of the wrong type.
core::Result<std::uint8_t> read_u8(const nlohmann::json& value, const core::json::WideIntegers& wide);
core::Result<std::uint16_t> read_u16(const nlohmann::json& value, const core::json::WideIntegers& wide);
core::Result<std::uint32_t> read_u32(const nlohmann::json& value, const core::json::WideIntegers& wide);

// The arguments of one call. Refers to the command name, the payload and the
// payload's wide integers, which must outlive it. required() and optional()
// read any other kind with a reader of the form above.
class CommandArgs : public core::json::JsonArgs {
public:
    CommandArgs(std::string_view cmd, const brelt::channel::InvokeBody& body,
                const core::json::WideIntegers& wide = core::json::WideIntegers::none());
    explicit CommandArgs(const brelt::channel::CommandCall& call);

    core::Result<std::string> text(std::string_view key) const { return required(key, read_text); }
    core::Result<std::uint16_t> u16(std::string_view key) const { return required(key, read_u16); }
    core::Result<std::optional<std::uint16_t>> optional_u16(std::string_view key) const {
        return optional(key, read_u16);
    }
    core::Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const {
        return optional(key, read_u32);
    }
    core::Result<std::optional<std::string>> optional_text(std::string_view key) const {
        return optional(key, read_text);
    }
};

}  // namespace shell::commands
