/*
 * Describes a found JSON value for the argument-mismatch messages, in the form "invalid type:
 * boolean `true`, expected …". Each description names the kind of value and, for scalars, shows
 * the value itself. The wide-integer table is asked first, so that a number it recorded is shown
 * by its own digits. The type, value and length texts share one "what: found, expected …" layout.
 */
#include "core/json/json_describe.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace core::json {
namespace {

// Gives the kind followed by the value in backticks, as in integer `42`.
std::string quoted_in_backticks(std::string_view kind, const std::string& value) {
    std::string text;
    text.reserve(kind.size() + value.size() + 3);
    text += kind;
    text += " `";
    text += value;
    text += '`';
    return text;
}

std::string float_digits(double value) {
    // NaN and the infinities are named here, because a JSON dump has no number form for them.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back as the same double; a whole value
    // keeps its ".0" so that it never looks like an integer.
    return nlohmann::json(value).dump();
}

std::string mismatch_text(std::string_view what, const nlohmann::json& found, std::string_view expected,
                          const core::json::WideIntegers& wide) {
    std::string text(what);
    text += ": ";
    text += describe_found(found, wide);
    text += ", expected ";
    text += expected;
    return text;
}

}  // namespace

std::string describe_found(const nlohmann::json& value, const core::json::WideIntegers& wide) {
    // A value the wide-integer table knows is shown by its recorded digits rather than by the
    // number the JSON holds.
    if (const std::string* digits = wide.find(value)) return quoted_in_backticks("integer", *digits);
    using Kind = nlohmann::json::value_t;
    switch (value.type()) {
        case Kind::null:
        case Kind::discarded:  // only a filtering parse makes one; it stands for nothing
            return "null";
        case Kind::boolean:
            return quoted_in_backticks("boolean", value.get<bool>() ? "true" : "false");
        case Kind::number_integer:
            // Signed and unsigned integers are read through their own types, so an unsigned value
            // above the signed 64-bit range prints exactly.
            return quoted_in_backticks("integer", std::to_string(value.get<std::int64_t>()));
        case Kind::number_unsigned:
            return quoted_in_backticks("integer", std::to_string(value.get<std::uint64_t>()));
        case Kind::number_float:
            return quoted_in_backticks("floating point", float_digits(value.get<double>()));
        case Kind::string:
            // The reader's escaping; text that is not UTF-8 is shown with
            // replacement characters instead of failing.
            return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case Kind::array:
            // Containers are named by kind only, and their contents are not shown.
            return "sequence";
        case Kind::object:
            return "map";
        case Kind::binary:
            return "byte array";
    }
    // This is reached only by a value type missing from the switch, and it reads as null.
    return "null";
}

std::string invalid_type_text(const nlohmann::json& found, std::string_view expected,
                              const core::json::WideIntegers& wide) {
    return mismatch_text("invalid type", found, expected, wide);
}

std::string invalid_value_text(const nlohmann::json& found, std::string_view expected,
                               const core::json::WideIntegers& wide) {
    return mismatch_text("invalid value", found, expected, wide);
}

// For example, a length of 3 against "2 elements" gives "invalid length 3, expected 2 elements".
std::string invalid_length_text(std::size_t length, std::string_view expected) {
    std::string text = "invalid length ";
    text += std::to_string(length);
    text += ", expected ";
    text += expected;
    return text;
}

}  // namespace core::json
