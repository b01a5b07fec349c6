// Which browser start-up switches turn drawing on the GPU off.

#include <gtest/gtest.h>

#include "brelt/browser_arguments.h"

namespace {

TEST(BrowserArguments, GpuIsOffOnlyForItsOwnTwoSwitches) {
    const std::pair<const char*, bool> cases[] = {
        {"--disable-gpu --disable-gpu-compositing --disable-software-rasterizer --no-zygote", true},
        {"--disable-gpu", true},
        {"--no-zygote\t--disable-gpu-compositing\n", true},
        {"  --disable-gpu  ", true},
        {"", false},
        {"--no-zygote --disable-features=Foo", false},
        // Other switches that merely begin or end the same way.
        {"--disable-gpu-rasterization --disable-gpu-sandbox", false},
        {"x--disable-gpu --disable-gpu=1", false},
        {"--DISABLE-GPU", false},
    };
    for (const auto& [arguments, disabled] : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(brelt::browser_arguments_disable_gpu(arguments), disabled);
    }
}

}  // namespace
