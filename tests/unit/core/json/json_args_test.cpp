// The argument decoder: an argument is found by its exact key in the payload's
// top-level object, read by the caller's reader, and every failure reaches the
// caller in the frame "invalid args `{key}` for command `{cmd}`: {error}";
// absent keys, JSON null and raw-bytes payloads follow the caller's rules.

#include "core/json/json_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace core::json {
namespace {

std::string missing(std::string_view cmd, std::string_view key) {
    return std::string(cmd) + " lacks " + std::string(key);
}

std::string bytes(std::string_view cmd, std::string_view key) {
    return std::string(cmd) + " got bytes for " + std::string(key);
}

Result<std::string> read_text(const nlohmann::json& value, const WideIntegers&) {
    if (!value.is_string()) return make_error("not a text");
    return value.get<std::string>();
}

// One call: a payload (JSON text; null for a raw-bytes payload), the rules,
// the key, and the value or framed error that comes back.
struct ArgsCase {
    const char* payload;
    ArgsRules rules;
    const char* key;
    const char* value;  // null: the call fails (or, for optional, gives no value)
    const char* error;  // null: the call succeeds
};

constexpr ArgsRules kStrict{&missing, &bytes, false};
constexpr ArgsRules kLenient{&missing, nullptr, true};

std::string label(const ArgsCase& c) {
    return std::string(c.payload ? c.payload : "(bytes)") + " [" + c.key + "]" +
           (c.rules.null_is_absent ? " null absent" : "") + (c.rules.bytes_payload ? " bytes rule" : "");
}

std::optional<nlohmann::json> parsed(const char* payload) {
    if (payload == nullptr) return std::nullopt;
    return nlohmann::json::parse(payload);
}

TEST(JsonArgs, RequiredFindsReadsOrFramesTheFailure) {
    const ArgsCase cases[] = {
        {R"({"name":"Ana"})", kStrict, "name", "Ana", nullptr},
        {R"({"name":"Ana","other":1})", kStrict, "name", "Ana", nullptr},
        // Keys match exactly and at the top level only.
        {R"({"name":"Ana"})", kStrict, "Name", nullptr,
         "invalid args `Name` for command `greet`: greet lacks Name"},
        {R"({"name ":"Ana"})", kStrict, "name", nullptr,
         "invalid args `name` for command `greet`: greet lacks name"},
        {R"({"outer":{"name":"Ana"}})", kStrict, "name", nullptr,
         "invalid args `name` for command `greet`: greet lacks name"},
        // The reader's own error, framed.
        {R"({"name":7})", kStrict, "name", nullptr, "invalid args `name` for command `greet`: not a text"},
        {R"({"name":["Ana"]})", kStrict, "name", nullptr,
         "invalid args `name` for command `greet`: not a text"},
        // Null goes to the reader, or counts as absent where the rules say so.
        {R"({"name":null})", kStrict, "name", nullptr, "invalid args `name` for command `greet`: not a text"},
        {R"({"name":null})", kLenient, "name", nullptr,
         "invalid args `name` for command `greet`: greet lacks name"},
        // A payload that is not an object has no keys.
        {R"(["Ana"])", kStrict, "name", nullptr, "invalid args `name` for command `greet`: greet lacks name"},
        {R"("Ana")", kStrict, "name", nullptr, "invalid args `name` for command `greet`: greet lacks name"},
        {"null", kStrict, "name", nullptr, "invalid args `name` for command `greet`: greet lacks name"},
        // A raw-bytes payload: the rule's text, else no keys.
        {nullptr, kStrict, "name", nullptr,
         "invalid args `name` for command `greet`: greet got bytes for name"},
        {nullptr, kLenient, "name", nullptr, "invalid args `name` for command `greet`: greet lacks name"},
    };
    for (const ArgsCase& c : cases) {
        SCOPED_TRACE(label(c));
        const std::optional<nlohmann::json> payload = parsed(c.payload);
        const JsonArgs args("greet", payload ? &*payload : nullptr, c.rules);
        const Result<std::string> read = args.required(c.key, read_text);
        ASSERT_EQ(read.ok(), c.error == nullptr) << (read ? *read : read.error());
        EXPECT_EQ(read ? *read : read.error(), c.error ? c.error : c.value);
    }
}

TEST(JsonArgs, OptionalTakesAbsentAndNullAsNoValue) {
    const ArgsCase cases[] = {
        {R"({"name":"Ana"})", kStrict, "name", "Ana", nullptr},
        {R"({})", kStrict, "name", nullptr, nullptr},
        {R"({"name":null})", kStrict, "name", nullptr, nullptr},
        {R"({"name":null})", kLenient, "name", nullptr, nullptr},
        {R"([1])", kStrict, "name", nullptr, nullptr},
        {R"({"name":false})", kStrict, "name", nullptr,
         "invalid args `name` for command `greet`: not a text"},
        {nullptr, kStrict, "name", nullptr,
         "invalid args `name` for command `greet`: greet got bytes for name"},
        {nullptr, kLenient, "name", nullptr, nullptr},
    };
    for (const ArgsCase& c : cases) {
        SCOPED_TRACE(label(c));
        const std::optional<nlohmann::json> payload = parsed(c.payload);
        const JsonArgs args("greet", payload ? &*payload : nullptr, c.rules);
        const Result<std::optional<std::string>> read = args.optional(c.key, read_text);
        ASSERT_EQ(read.ok(), c.error == nullptr) << (read ? read->value_or("(none)") : read.error());
        if (!read) {
            EXPECT_EQ(read.error(), c.error);
        } else {
            EXPECT_EQ(*read, c.value ? std::optional<std::string>(c.value) : std::nullopt);
        }
    }
}

TEST(JsonArgs, TheReaderSeesTheWideIntegersOfThePayload) {
    const nlohmann::json payload = nlohmann::json::parse(R"({"count":18446744073709551616,"small":3})");
    WideIntegers wide;
    wide.add(payload.at("count"), "18446744073709551616");
    auto read_digits = [](const nlohmann::json& value, const WideIntegers& known) -> Result<std::string> {
        const std::string* digits = known.find(value);
        if (digits == nullptr) return make_error("no wide integer");
        return *digits;
    };
    const JsonArgs args("count", &payload, kStrict, wide);
    const Result<std::string> count = args.required("count", read_digits);
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, "18446744073709551616");
    const Result<std::string> small = args.required("small", read_digits);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), "invalid args `small` for command `count`: no wide integer");
    // Without the table the same value is no wide integer.
    EXPECT_FALSE(JsonArgs("count", &payload, kStrict).required("count", read_digits));
}

TEST(JsonArgs, FramesTheCallersOwnChecksInTheSameWords) {
    const nlohmann::json payload = nlohmann::json::object();
    const JsonArgs args("print_ticket", &payload, kStrict);
    EXPECT_EQ(args.command(), "print_ticket");
    EXPECT_EQ(args.framed("port", "out of range").text,
              "invalid args `port` for command `print_ticket`: out of range");
    EXPECT_EQ(invalid_args_text("c", "", ""), "invalid args `` for command `c`: ");
}

}  // namespace
}  // namespace core::json
