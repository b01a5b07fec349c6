/*
 * Checks that applying the default browser arguments writes the five fixed switches into the
 * variable only when it is unset, keeps any set value, even an empty one, untouched, and returns a
 * line saying which of the two happened.
 */
#include "shell/browser_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/environment.h"

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedEnv;

constexpr const char* kVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

TEST(BrowserArguments, AbsentVariableGetsExactlyTheFiveDefaultSwitches) {
    // Passing nullptr removes the variable for the duration of this scope.
    ScopedEnv unset(kVariable, nullptr);
    const std::string line = shell::apply_default_browser_arguments();
    const std::optional<std::string> value = platform::environment_variable(kVariable);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value,
              "--disable-gpu --disable-gpu-compositing --disable-software-rasterizer "
              "--disable-features=CalculateNativeWinOcclusion,UseChromeOSDirectVideoDecoder,"
              "RendererCodeIntegrity,HardwareMediaKeyHandling --no-zygote");
    EXPECT_NE(line.find(kVariable), std::string::npos);
    EXPECT_EQ(line.find("already set"), std::string::npos);
}

TEST(BrowserArguments, AnyPresentValueIsKept) {
    // An empty value counts as present and is kept, not replaced by the defaults.
    for (const char* present : {"", "--custom-flag"}) {
        ScopedEnv set(kVariable, present);
        EXPECT_EQ(shell::apply_default_browser_arguments(),
                  "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS already set by env (kept)");
        EXPECT_EQ(platform::environment_variable(kVariable), present);
    }
}

}  // namespace
