#pragma once
// Reading the arguments of the application's commands from a call's payload.
//
// Every argument is looked up by its exact key in the payload's top-level JSON
// object and converted to its kind; a failure is reported in one frame,
// "invalid args `{key}` for command `{cmd}`: {error}". Decoders read their
// arguments one after another and stop at the first failure.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "core/json/json_describe.h"
#include "core/json/wide_integers.h"
#include "core/result.h"

namespace shell {

// "invalid args `{key}` for command `{cmd}`: {error}"
std::string invalid_args_text(std::string_view cmd, std::string_view key, std::string_view error);
// "command {cmd} missing required key {key}"
std::string missing_key_text(std::string_view cmd, std::string_view key);
// "command {cmd} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_text(std::string_view cmd, std::string_view key);

// Conversions of one JSON value to an argument kind; the error is the JSON
// reader's description of the mismatch, which names the integers of wide (too
// wide for 64 bits) as written.
core::Result<std::string> read_text(const nlohmann::json& value, const core::WideIntegers& wide);

// Integers written without fraction or exponent, from 0 to the maximum of T;
// negative or larger ones are of the wrong value, anything else of the wrong type.
template <typename T>
core::Result<T> read_unsigned(const nlohmann::json& value, std::string_view expected,
                              const core::WideIntegers& wide) {
    // Integers too wide for 64 bits arrive as doubles; they are out of range like any other.
    if (wide.find(value) != nullptr)
        return core::make_error(printing::invalid_value_text(value, expected, wide));
    if (!value.is_number_integer()) return core::make_error(printing::invalid_type_text(value, expected));
    // Parsed text keeps non-negative integers unsigned; values built in code may be signed.
    const bool in_range =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= std::numeric_limits<T>::max()
            : value.get<std::int64_t>() >= 0 &&
                  static_cast<std::uint64_t>(value.get<std::int64_t>()) <= std::numeric_limits<T>::max();
    if (!in_range) return core::make_error(printing::invalid_value_text(value, expected));
    return static_cast<T>(value.get<std::uint64_t>());
}

core::Result<std::uint8_t> read_u8(const nlohmann::json& value, const core::WideIntegers& wide);
core::Result<std::uint16_t> read_u16(const nlohmann::json& value, const core::WideIntegers& wide);
core::Result<std::uint32_t> read_u32(const nlohmann::json& value, const core::WideIntegers& wide);

namespace args_detail {
template <typename R>
struct ResultValue;
template <typename T>
struct ResultValue<core::Result<T>> {
    using type = T;
};
template <typename Read>
using ReadValue =
    typename ResultValue<std::invoke_result_t<Read, const nlohmann::json&, const core::WideIntegers&>>::type;
}  // namespace args_detail

// The arguments of one call. Refers to the command name, the payload and the
// payload's wide integers, which must outlive it.
class CommandArgs {
public:
    CommandArgs(std::string_view cmd, const brelt::InvokeBody& body,
                const core::WideIntegers& wide = core::WideIntegers::none())
        : cmd_(cmd), body_(body), wide_(wide) {}
    explicit CommandArgs(const brelt::CommandCall& call)
        : CommandArgs(call.cmd, call.body, call.wide_integers) {}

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

    // Any other kind: read(value, wide integers) converts the value (null
    // included) or gives the reader's text; an absent key is the missing-key error.
    template <typename Read>
    core::Result<args_detail::ReadValue<Read>> required(std::string_view key, Read read) const {
        const Lookup found = lookup(key);
        if (found.bytes_payload) return framed(key, bytes_payload_text(cmd_, key));
        if (found.value == nullptr) return framed(key, missing_key_text(cmd_, key));
        auto value = read(*found.value, wide_);
        if (!value) return framed(key, value.error());
        return std::move(value).value();
    }

    // Absent and null give no value; anything else is read as by required.
    template <typename Read>
    core::Result<std::optional<args_detail::ReadValue<Read>>> optional(std::string_view key,
                                                                       Read read) const {
        const Lookup found = lookup(key);
        if (found.bytes_payload) return framed(key, bytes_payload_text(cmd_, key));
        if (found.value == nullptr || found.value->is_null()) {
            return std::optional<args_detail::ReadValue<Read>>();
        }
        auto value = read(*found.value, wide_);
        if (!value) return framed(key, value.error());
        return std::optional<args_detail::ReadValue<Read>>(std::move(value).value());
    }

    std::string_view command() const { return cmd_; }

private:
    struct Lookup {
        bool bytes_payload = false;
        const nlohmann::json* value = nullptr;  // null when the key is absent
    };
    Lookup lookup(std::string_view key) const;
    core::Error framed(std::string_view key, std::string_view error) const {
        return core::make_error(invalid_args_text(cmd_, key, error));
    }

    std::string_view cmd_;
    const brelt::InvokeBody& body_;
    const core::WideIntegers& wide_;
};

}  // namespace shell
