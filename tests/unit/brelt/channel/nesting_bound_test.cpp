// The bound on nesting over both transports: a payload at the bound is
// served, one level deeper (or a million) is refused with the reader's text
// before anything is dispatched.

#include <gtest/gtest.h>

#include "brelt/channel/json_text.h"
#include "channel_harness.h"

namespace channel_test {
namespace {

using nlohmann::json;

constexpr std::size_t kBound = brelt::channel::kMaxPayloadDepth;

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A port message around a payload given as JSON text.
std::string message_with_payload(const ChannelHarness& harness, std::string_view payload_text) {
    std::string text = harness.message("echo", nullptr);
    const std::string null_payload = "\"payload\":null";
    const std::size_t at = text.find(null_payload);
    EXPECT_NE(at, std::string::npos) << text;
    return text.replace(at, null_payload.size(), "\"payload\":" + std::string(payload_text));
}

std::string too_deep(std::size_t column, std::size_t limit = kBound) {
    return "parse error at line 1, column " + std::to_string(column) +
           ": arrays and objects nested more than " + std::to_string(limit) + " deep";
}

class NestingBound : public ::testing::Test {
protected:
    ChannelHarness harness;
};

TEST_F(NestingBound, IpcBodiesAtTheBoundAreServed) {
    const auto response = harness.send(harness.valid_post("echo", nested_arrays(kBound)));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(text_of(response->body), nested_arrays(kBound));
}

TEST_F(NestingBound, DeeperIpcBodiesAreRefusedWithTheReadersText) {
    for (const std::size_t depth : {kBound + 1, std::size_t{1'000'000}}) {
        SCOPED_TRACE(depth);
        const auto response = harness.send(harness.valid_post("echo", nested_arrays(depth)));
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 500);
        EXPECT_EQ(text_of(response->body), too_deep(kBound + 1));
    }
    EXPECT_TRUE(harness.calls().empty());
}

TEST_F(NestingBound, PortPayloadsMayNestAsDeepAsIpcBodies) {
    const auto scripts = harness.post_message(message_with_payload(harness, nested_arrays(kBound)));
    ASSERT_EQ(harness.calls().size(), 1u);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(nested_arrays(kBound)), std::string::npos) << scripts[0].substr(0, 200);
}

TEST_F(NestingBound, DeeperPortPayloadsAreReportedInTheConsole) {
    for (const std::size_t depth : {kBound + 1, std::size_t{1'000'000}}) {
        SCOPED_TRACE(depth);
        const std::string text = message_with_payload(harness, nested_arrays(depth));
        // The message's own object is one more level, around the payload.
        const std::size_t payload_start = text.find("\"payload\":") + 10;
        const std::string error = too_deep(payload_start + kBound + 1, kBound + 1);
        EXPECT_EQ(harness.post_message(text),
                  std::vector<std::string>{"console.error(" + json(error).dump() + ")"});
    }
    EXPECT_TRUE(harness.calls().empty());
}

TEST_F(NestingBound, PortIdsTooWideFor64BitsAreOutOfRangeAsWritten) {
    std::string text = harness.message("echo", json::object());
    const std::string callback = "\"callback\":" + std::to_string(ChannelHarness::kCallback);
    text.replace(text.find(callback), callback.size(), "\"callback\":18446744073709551616");
    const auto scripts = harness.post_message(text);
    EXPECT_EQ(scripts,
              std::vector<std::string>{
                  "console.error(\"invalid value for field `callback`: 18446744073709551616, expected "
                  "an unsigned 32-bit integer\")"});
}

}  // namespace
}  // namespace channel_test
