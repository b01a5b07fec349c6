#pragma once
// Reading the arguments of a command from its JSON payload: the one decoder of
// the application's commands and of the framework's own modules.
//
// An argument is looked up by its exact key in the payload's top-level object
// and converted by a reader; every failure is reported in one frame,
// "invalid args `{key}` for command `{cmd}`: {error}". What an absent key, a
// JSON null and a raw-bytes payload mean, and the texts of the first and the
// last, are the caller's rules.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "core/json/wide_integers.h"
#include "core/result.h"

namespace core::json {

// "invalid args `{key}` for command `{cmd}`: {error}"
std::string invalid_args_text(std::string_view cmd, std::string_view key, std::string_view error);

struct ArgsRules {
    // The {error} of a required argument whose key is absent.
    std::string (*missing_key)(std::string_view cmd, std::string_view key) = nullptr;
    // The {error} of every argument of a raw-bytes payload; without it such a
    // payload simply has no keys.
    std::string (*bytes_payload)(std::string_view cmd, std::string_view key) = nullptr;
    // Whether a required argument that is JSON null counts as absent; otherwise
    // the reader gets the null. An optional argument that is null is always absent.
    bool null_is_absent = false;
};

namespace detail {
template <typename R>
struct ResultValue;
template <typename T>
struct ResultValue<Result<T>> {
    using type = T;
};
template <typename Read>
using ReadValue =
    typename ResultValue<std::invoke_result_t<Read, const nlohmann::json&, const WideIntegers&>>::type;
}  // namespace detail

// The arguments of one call. Refers to the command name, the payload, the rules
// and the payload's wide integers, which must outlive it.
class JsonArgs {
public:
    // payload is the call's JSON value, or null for a raw-bytes payload; a
    // value that is not an object has no keys.
    JsonArgs(std::string_view cmd, const nlohmann::json* payload, const ArgsRules& rules,
             const WideIntegers& wide = WideIntegers::none())
        : cmd_(cmd), payload_(payload), rules_(rules), wide_(wide) {}

    // read(value, wide integers) converts the value or gives the {error} text.
    template <typename Read>
    Result<detail::ReadValue<Read>> required(std::string_view key, Read read) const {
        const Lookup found = lookup(key, rules_.null_is_absent);
        if (found.error) return framed(key, *found.error);
        if (found.value == nullptr) return framed(key, rules_.missing_key(cmd_, key));
        auto value = read(*found.value, wide_);
        if (!value) return framed(key, value.error());
        return std::move(value).value();
    }

    // Absent and null give no value; anything else is read as by required.
    template <typename Read>
    Result<std::optional<detail::ReadValue<Read>>> optional(std::string_view key, Read read) const {
        using Value = detail::ReadValue<Read>;
        const Lookup found = lookup(key, true);
        if (found.error) return framed(key, *found.error);
        if (found.value == nullptr) return std::optional<Value>();
        auto value = read(*found.value, wide_);
        if (!value) return framed(key, value.error());
        return std::optional<Value>(std::move(value).value());
    }

    // The frame around a check of the caller's own, after a reader succeeded.
    Error framed(std::string_view key, std::string_view error) const {
        return make_error(invalid_args_text(cmd_, key, error));
    }

    std::string_view command() const { return cmd_; }

private:
    struct Lookup {
        std::optional<std::string> error;       // the payload refuses every key
        const nlohmann::json* value = nullptr;  // null when the key counts as absent
    };
    Lookup lookup(std::string_view key, bool null_is_absent) const;

    std::string_view cmd_;
    const nlohmann::json* payload_;
    ArgsRules rules_;
    const WideIntegers& wide_;
};

}  // namespace core::json
