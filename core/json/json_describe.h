#pragma once
// The JSON reader's own words for a value that does not fit, and the three
// frames of its mismatch errors. The ticket-line reader and the command
// argument decoders report their failures with these, so that every page sees
// one wording, for example "invalid type: integer `7`, expected a string".

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/json/wide_integers.h"

namespace core::json {

// The value as the reader names it: "null", "boolean `true`", "integer `7`",
// "floating point `1.5`", "string \"abc\"", "sequence" or "map". An integer
// that wide holds is named by its digits as written, though it is kept as a double.
std::string describe_found(const nlohmann::json& value,
                           const core::json::WideIntegers& wide = core::json::WideIntegers::none());

// "invalid type: {found}, expected {expected}"
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected,
                              const core::json::WideIntegers& wide = core::json::WideIntegers::none());

// "invalid value: {found}, expected {expected}"
std::string invalid_value_text(const nlohmann::json& found, std::string_view expected,
                               const core::json::WideIntegers& wide = core::json::WideIntegers::none());

// "invalid length {length}, expected {expected}"
std::string invalid_length_text(std::size_t length, std::string_view expected);

}  // namespace core::json
