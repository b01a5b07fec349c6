/*
 * Checks that a variable set through platform reads back unchanged, an empty value included, and
 * that a name the system refuses gives error text carrying the OS error code.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kName = "ZP_ENVIRONMENT_TEST_VARIABLE";

TEST(Environment, AVariableReadsBackAsSetAndAnEmptyValueCountsAsSet) {
    // Assumes the variable is unset when the test starts.
    EXPECT_EQ(platform::environment_variable(kName), std::nullopt);

    for (std::string_view value : {"one", "", "two words"}) {
        ASSERT_TRUE(platform::set_environment_variable(kName, value).ok());
        EXPECT_EQ(platform::environment_variable(kName), std::optional<std::string>(value));
    }
}

TEST(Environment, ANameTheSystemRefusesGivesItsErrorText) {
    const auto set = platform::set_environment_variable("A=B", "value");
    ASSERT_FALSE(set.ok());
    EXPECT_NE(set.error().find("(os error"), std::string::npos) << set.error();
}

}  // namespace
