// Result and its early returns: a Result holds exactly one of a value and an
// error text; ZP_TRY and ZP_TRY_VOID hand the first error up unchanged and stop
// there, and evaluate their operand once.

#include "core/result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace core {
namespace {

// A pipeline of three steps, each of which fails when its number is in
// failing; the steps that ran are recorded in order.
struct Pipeline {
    std::vector<int> failing;
    std::vector<int> ran;

    bool runs_and_fails(int number) {
        ran.push_back(number);
        return std::find(failing.begin(), failing.end(), number) != failing.end();
    }
    static Error failure(int number) { return make_error("step " + std::to_string(number) + " failed"); }

    Result<int> step(int number, int value) {
        if (runs_and_fails(number)) return failure(number);
        return value;
    }

    Result<void> check(int number) {
        if (runs_and_fails(number)) return failure(number);
        return success();
    }

    Result<int> sum() {
        const int first = ZP_TRY(step(1, 1));
        ZP_TRY_VOID(check(2));
        const int third = ZP_TRY(step(3, 10));
        return first + third;
    }
};

TEST(ZpTry, ReturnsTheFirstErrorAndRunsNothingAfterIt) {
    struct Case {
        std::vector<int> failing;
        const char* error;  // null: the sum succeeds
        std::vector<int> ran;
    };
    const Case cases[] = {
        {{}, nullptr, {1, 2, 3}},          {{1}, "step 1 failed", {1}},
        {{2}, "step 2 failed", {1, 2}},    {{3}, "step 3 failed", {1, 2, 3}},
        {{2, 3}, "step 2 failed", {1, 2}}, {{1, 2, 3}, "step 1 failed", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "no failure");
        Pipeline pipeline{c.failing, {}};
        const Result<int> sum = pipeline.sum();
        EXPECT_EQ(sum.ok(), c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(sum.error(), c.error);
        } else if (sum) {
            EXPECT_EQ(*sum, 11);
        }
        EXPECT_EQ(pipeline.ran, c.ran);
    }
}

Result<std::unique_ptr<int>> boxed(int value) {
    if (value < 0) return make_error("negative");
    return std::make_unique<int>(value);
}

Result<int> unboxed(int value) {
    // The value moves out: a move-only type passes through ZP_TRY.
    const std::unique_ptr<int> box = ZP_TRY(boxed(value));
    return *box + 1;
}

TEST(ZpTry, MovesAMoveOnlyValueOutAndTheErrorTextUnchanged) {
    const Result<int> ok = unboxed(41);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, 42);
    const Result<int> failed = unboxed(-1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "negative");
}

TEST(Result, HoldsAValueOrAnError) {
    Result<std::string> value = std::string("text");
    ASSERT_TRUE(value.ok());
    EXPECT_TRUE(static_cast<bool>(value));
    EXPECT_EQ(value->size(), 4u);
    value->append("!");
    EXPECT_EQ(*value, "text!");
    EXPECT_EQ(std::move(value).value(), "text!");

    // An empty error text is still an error.
    for (const char* text : {"", "refused", "a longer text: with punctuation"}) {
        Result<std::string> error = make_error(text);
        EXPECT_FALSE(error.ok()) << text;
        EXPECT_FALSE(static_cast<bool>(error)) << text;
        EXPECT_EQ(error.error(), text);
        EXPECT_EQ(std::move(error).take_error().text, text);
    }
}

TEST(Result, VoidSucceedsOrHoldsAnError) {
    const Result<void> ok = success();
    EXPECT_TRUE(ok.ok());
    EXPECT_TRUE(static_cast<bool>(ok));
    EXPECT_TRUE(Result<void>().ok());
    for (const char* text : {"", "refused"}) {
        Result<void> error = make_error(text);
        EXPECT_FALSE(error.ok()) << text;
        EXPECT_EQ(error.error(), text);
        EXPECT_EQ(std::move(error).take_error().text, text);
    }
}

TEST(ZpTry, EvaluatesItsOperandOnce) {
    int calls = 0;
    auto counted = [&]() -> Result<int> {
        ++calls;
        return 7;
    };
    auto twice = [&]() -> Result<int> { return ZP_TRY(counted()) * 2; };
    const Result<int> result = twice();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 14);
    EXPECT_EQ(calls, 1);

    int void_calls = 0;
    auto counted_void = [&]() -> Result<void> {
        ++void_calls;
        return make_error("once");
    };
    auto forward = [&]() -> Result<void> {
        ZP_TRY_VOID(counted_void());
        return success();
    };
    const Result<void> forwarded = forward();
    ASSERT_FALSE(forwarded);
    EXPECT_EQ(forwarded.error(), "once");
    EXPECT_EQ(void_calls, 1);
}

}  // namespace
}  // namespace core
