/*
 * Reads one ticket line from parsed JSON in either of two shapes: an object with named members or
 * an array of four values in a fixed order. read_ticket_line picks the shape by the JSON type.
 * Both shapes use the same value readers, which take null as absent for the optional fields and
 * build their messages with the core::json error texts, passing the wide integer names along.
 * Reading stops at the first failure, and that failure is the answer.
 */
#include "printing/ticket/ticket_line.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/json_describe.h"

namespace printing::ticket {

using core::json::WideIntegers;

namespace {

constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectBoolean = "a boolean";
// The words naming what was expected, which go into the error texts.
constexpr std::string_view kExpectStruct = "struct TicketLine";
constexpr std::string_view kExpectFourElements = "struct TicketLine with 4 elements";
constexpr std::string_view kExpectFewerElements = "fewer elements in array";
// The number of values the array form must have.
constexpr std::size_t kFieldCount = 4;

// The text is required, so null is a type error here, unlike in the optional readers.
core::Result<std::string> read_text(const nlohmann::json& value, const WideIntegers& wide) {
    if (!value.is_string())
        return core::make_error(core::json::invalid_type_text(value, kExpectString, wide));
    return value.get<std::string>();
}

core::Result<std::optional<std::string>> read_optional_text(const nlohmann::json& value,
                                                            const WideIntegers& wide) {
    // A null value gives an empty optional, the same as a member that is absent.
    if (value.is_null()) return std::optional<std::string>{};
    if (!value.is_string())
        return core::make_error(core::json::invalid_type_text(value, kExpectString, wide));
    return std::optional<std::string>{value.get<std::string>()};
}

core::Result<std::optional<bool>> read_optional_boolean(const nlohmann::json& value,
                                                        const WideIntegers& wide) {
    if (value.is_null()) return std::optional<bool>{};
    // Only JSON booleans count: 0, 1 or "true" are type errors.
    if (!value.is_boolean())
        return core::make_error(core::json::invalid_type_text(value, kExpectBoolean, wide));
    return std::optional<bool>{value.get<bool>()};
}

// Members arrive sorted by name in byte order (the parser's map), each name
// once with the last value the text gave it; the first bad member wins, so
// "bold" is reported before "text".
core::Result<TicketLine> read_object_form(const nlohmann::json& object, const WideIntegers& wide) {
    // Until a member sets them, the optional fields stay empty and the text stays empty.
    TicketLine line;
    bool has_text = false;
    // Members with other names are skipped without an error.
    for (const auto& [name, value] : object.items()) {
        if (name == "text") {
            line.text = ZP_TRY(read_text(value, wide));
            has_text = true;
        } else if (name == "align") {
            line.align = ZP_TRY(read_optional_text(value, wide));
        } else if (name == "bold") {
            line.bold = ZP_TRY(read_optional_boolean(value, wide));
        } else if (name == "double_height") {
            line.double_height = ZP_TRY(read_optional_boolean(value, wide));
        }
    }
    // Only the presence of "text" is checked, so an empty string is accepted.
    if (!has_text) return core::make_error("missing field `text`");
    return line;
}

// Elements are read from the first, so a bad element is reported before a
// length that is too short for the record.
core::Result<TicketLine> read_array_form(const nlohmann::json& array, const WideIntegers& wide) {
    const std::size_t size = array.size();
    // The error gives the actual size with the expected four, for example a length of 2 for a
    // two-element array whose values are valid.
    const auto too_short = [size] {
        return core::make_error(core::json::invalid_length_text(size, kExpectFourElements));
    };
    TicketLine line;
    // Each length check comes only after the element before it has been read, so ["x", 5] is
    // reported as a type error for 5 and not as too short.
    if (size < 1) return too_short();
    line.text = ZP_TRY(read_text(array[0], wide));
    if (size < 2) return too_short();
    line.align = ZP_TRY(read_optional_text(array[1], wide));
    if (size < 3) return too_short();
    line.bold = ZP_TRY(read_optional_boolean(array[2], wide));
    if (size < 4) return too_short();
    line.double_height = ZP_TRY(read_optional_boolean(array[3], wide));
    // Extra elements are checked last, after all four have been read, so a five-element array with
    // valid values reports "fewer elements in array".
    if (size > kFieldCount)
        return core::make_error(core::json::invalid_length_text(size, kExpectFewerElements));
    return line;
}

}  // namespace

core::Result<TicketLine> read_ticket_line(const nlohmann::json& value, const WideIntegers& wide) {
    if (value.is_object()) return read_object_form(value, wide);
    if (value.is_array()) return read_array_form(value, wide);
    // Strings, numbers, booleans and null at the top level are type errors naming the TicketLine
    // record.
    return core::make_error(core::json::invalid_type_text(value, kExpectStruct, wide));
}

}  // namespace printing::ticket
