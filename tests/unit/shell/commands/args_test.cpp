// Argument decoding: lookup by exact key, the argument kinds and the texts of
// their failures.

#include <gtest/gtest.h>

#include <functional>

#include "brelt/channel/json_text.h"
#include "shell/commands/args.h"

namespace {

using nlohmann::json;
using shell::commands::CommandArgs;

// The command name that every error frame in these rows carries.
constexpr std::string_view kCmd = "test_printer";

// The {error} part of a failure, or "ok: {value}" for a success.
template <typename T>
std::string outcome(const core::Result<T>& result, std::string_view key) {
    // Each failure must begin with the frame naming key and command. The frame is checked and cut
    // off, so rows list only the decoder's own text.
    if (!result) {
        const std::string frame =
            "invalid args `" + std::string(key) + "` for command `" + std::string(kCmd) + "`: ";
        EXPECT_TRUE(result.error().starts_with(frame)) << result.error();
        return result.error().substr(frame.size());
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return "ok: " + *result;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return "ok: " + std::to_string(*result);
    } else {
        // Any T that is neither a string nor arithmetic is read as an optional result, where
        // "none" covers both an absent key and a null value.
        if (!result->has_value()) return "ok: none";
        if constexpr (std::is_same_v<typename T::value_type, std::string>) {
            return "ok: " + **result;
        } else {
            return "ok: " + std::to_string(**result);
        }
    }
}

using Decode = std::function<std::string(const CommandArgs&)>;

// Every factory reads key "v", so one payload table covers all kinds.
Decode text() {
    return [](const CommandArgs& a) { return outcome(a.text("v"), "v"); };
}
Decode u16() {
    return [](const CommandArgs& a) { return outcome(a.u16("v"), "v"); };
}
Decode optional_u16() {
    return [](const CommandArgs& a) { return outcome(a.optional_u16("v"), "v"); };
}
Decode optional_u32() {
    return [](const CommandArgs& a) { return outcome(a.optional_u32("v"), "v"); };
}
Decode optional_text() {
    return [](const CommandArgs& a) { return outcome(a.optional_text("v"), "v"); };
}

struct KindCase {
    const char* name;
    Decode decode;
    const char* payload;  // JSON text of the whole payload
    // Either "ok: value" or the decoder's text after the frame.
    const char* expected;
};

TEST(CommandArgs, KindsAcceptAndRefuse) {
    // The rows pin exact texts. Type errors name the JSON kind, and range errors quote the
    // integer. A fraction or exponent makes a float even when the value is whole, so 1e2 is
    // refused as `100.0`. Integers beyond 64 bits, such as 18446744073709551616 (2^64), are still
    // quoted digit for digit. Lookup is exact in case and spaces, and the last repeated key wins.
    const KindCase cases[] = {
        {"text", text(), R"({"v":"abc"})", "ok: abc"},
        {"text unchanged", text(), R"({"v":" a\u00e9 "})", "ok:  a\xC3\xA9 "},
        {"text absent", text(), R"({})", "command test_printer missing required key v"},
        {"text null", text(), R"({"v":null})", "invalid type: null, expected a string"},
        {"text number", text(), R"({"v":5})", "invalid type: integer `5`, expected a string"},
        {"text object", text(), R"({"v":{}})", "invalid type: map, expected a string"},
        {"u16 zero", u16(), R"({"v":0})", "ok: 0"},
        {"u16 max", u16(), R"({"v":65535})", "ok: 65535"},
        {"u16 above", u16(), R"({"v":65536})", "invalid value: integer `65536`, expected u16"},
        {"u16 negative", u16(), R"({"v":-1})", "invalid value: integer `-1`, expected u16"},
        {"u16 whole fraction", u16(), R"({"v":9100.0})",
         "invalid type: floating point `9100.0`, expected u16"},
        {"u16 exponent", u16(), R"({"v":1e2})", "invalid type: floating point `100.0`, expected u16"},
        {"u16 string", u16(), R"({"v":"9100"})", "invalid type: string \"9100\", expected u16"},
        {"u16 boolean", u16(), R"({"v":true})", "invalid type: boolean `true`, expected u16"},
        {"u16 null", u16(), R"({"v":null})", "invalid type: null, expected u16"},
        {"u16 absent", u16(), R"({"w":1})", "command test_printer missing required key v"},
        {"optional u16 absent", optional_u16(), R"({})", "ok: none"},
        {"optional u16 null", optional_u16(), R"({"v":null})", "ok: none"},
        {"optional u16 value", optional_u16(), R"({"v":1208})", "ok: 1208"},
        {"optional u16 above", optional_u16(), R"({"v":70000})",
         "invalid value: integer `70000`, expected u16"},
        {"optional u16 array", optional_u16(), R"({"v":[1]})", "invalid type: sequence, expected u16"},
        {"optional u32 max", optional_u32(), R"({"v":4294967295})", "ok: 4294967295"},
        {"optional u32 above", optional_u32(), R"({"v":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {"optional u32 beyond 64 bits", optional_u32(), R"({"v":18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected u32"},
        {"u16 beyond 64 bits", u16(), R"({"v":18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected u16"},
        {"u16 below 64 bits", u16(), R"({"v":-9223372036854775809})",
         "invalid value: integer `-9223372036854775809`, expected u16"},
        {"u16 wide float", u16(), R"({"v":18446744073709551616.0})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u16"},
        {"text beyond 64 bits", text(), R"({"v":100000000000000000000000})",
         "invalid type: integer `100000000000000000000000`, expected a string"},
        {"optional text absent", optional_text(), R"({})", "ok: none"},
        {"optional text null", optional_text(), R"({"v":null})", "ok: none"},
        {"optional text value", optional_text(), R"({"v":""})", "ok: "},
        {"optional text number", optional_text(), R"({"v":1})",
         "invalid type: integer `1`, expected a string"},
        {"key is exact", text(), R"({"V":"x"," v":"y"})", "command test_printer missing required key v"},
        {"last of repeated keys", text(), R"({"v":"first","v":"second"})", "ok: second"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read as the channel reads a page's payload.
        auto payload = brelt::channel::parse_json(c.payload, brelt::channel::kMaxPayloadDepth);
        ASSERT_TRUE(payload.ok()) << payload.error();
        // Only the value is moved out. The wide_integers of the same parse stay in payload and go
        // to CommandArgs alongside the body.
        const brelt::channel::InvokeBody body(std::move(payload->value));
        EXPECT_EQ(c.decode(CommandArgs(kCmd, body, payload->wide_integers)), c.expected);
    }
}

// A payload that is not an object has no keys: required reads fail as missing, and optional reads
// give none.
TEST(CommandArgs, PayloadThatIsNoObjectHasNoKeys) {
    for (const char* payload : {"null", "5", "\"v\"", "[\"v\"]", "true"}) {
        SCOPED_TRACE(payload);
        const brelt::channel::InvokeBody body(json::parse(payload));
        const CommandArgs args(kCmd, body);
        EXPECT_EQ(text()(args), "command test_printer missing required key v");
        EXPECT_EQ(optional_text()(args), "ok: none");
        EXPECT_EQ(optional_u32()(args), "ok: none");
    }
}

TEST(CommandArgs, BytesPayloadFailsEveryKind) {
    // A bytes body cannot be looked up, even when its bytes spell {}. Every kind, the optional
    // ones included, fails with the same text instead of reading as none.
    const brelt::channel::InvokeBody body(std::vector<std::uint8_t>{'{', '}'});
    const CommandArgs args(kCmd, body);
    const std::string expected =
        "command test_printer expected a value for key v but the IPC call used a bytes payload";
    for (const Decode& decode : {text(), u16(), optional_u16(), optional_u32(), optional_text()}) {
        EXPECT_EQ(decode(args), expected);
    }
}

TEST(CommandArgs, FrameNamesKeyAndCommand) {
    const brelt::channel::InvokeBody body(json{{"port", 70000}});
    // Checks the whole frame in one text, with a real key and command name.
    const auto port = CommandArgs("test_printer", body).u16("port");
    ASSERT_FALSE(port.ok());
    EXPECT_EQ(port.error(),
              "invalid args `port` for command `test_printer`: invalid value: integer `70000`, expected u16");
}

TEST(CommandArgs, OtherKindsUseTheSameLookup) {
    // A list kind of the printing decoders, built from the generic readers.
    const auto read_list = [](const json& value,
                              const core::json::WideIntegers&) -> core::Result<std::size_t> {
        // Any reader with this signature plugs into required and optional, so list kinds share the
        // key lookup and the frame.
        if (!value.is_array()) return core::make_error("not a list");
        return value.size();
    };
    const brelt::channel::InvokeBody body(json{{"data", {1, 2, 3}}, {"none", nullptr}});
    const CommandArgs args("print_raw", body);
    // For required, a null is handed to the reader, which fails with its own text. A missing key
    // is reported inside the same frame.
    EXPECT_EQ(*args.required("data", read_list), 3u);
    EXPECT_EQ(args.required("none", read_list).error(),
              "invalid args `none` for command `print_raw`: not a list");
    EXPECT_EQ(args.required("lines", read_list).error(),
              "invalid args `lines` for command `print_raw`: command print_raw missing required key lines");
    // For optional, a null value reads as none without surfacing the reader's error.
    EXPECT_FALSE(args.optional("none", read_list)->has_value());
}

}  // namespace
