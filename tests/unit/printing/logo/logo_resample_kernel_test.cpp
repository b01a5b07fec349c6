#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "printing/logo/resample_kernel.h"

namespace printing::logo {
namespace {

// The Lanczos kernel of radius 3 straight from its definition.
double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (std::fabs(x) >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

struct AxisCase {
    std::uint32_t in_size, out_size;
};

// Each output's weights are the kernel, widened by the reduction factor, at
// the centres of the samples of its window, and sum to one; the rest of the
// window's last group of taps is zero. Large axes take their sines by rotation, small ones from
// the sine itself: both must give the definition's weights.
TEST(LogoResampleKernelTest, WeightsFollowTheKernel) {
    const AxisCase cases[] = {{91, 40},     {40, 91},       {3000, 384},     {600000, 384},
                              {1000003, 7}, {70000, 65535}, {16000000, 384}, {5, 8}};
    for (const AxisCase& c : cases) {
        AxisKernel kernel(c.in_size, c.out_size);
        const double scale = static_cast<double>(c.in_size) / c.out_size;
        const double widen = std::max(scale, 1.0);
        std::vector<float> weights(kernel.taps());
        for (const std::uint32_t out : {0u, 1u, c.out_size / 3, c.out_size / 2 + 1, c.out_size - 1}) {
            SCOPED_TRACE(std::to_string(c.in_size) + " to " + std::to_string(c.out_size) + ", output " +
                         std::to_string(out));
            const Window window = kernel.weights(out, weights.data());
            ASSERT_LE(window.count, kernel.taps());
            ASSERT_LE(std::size_t{window.first} + window.count, c.in_size);
            const double centre = (out + 0.5) * scale;
            std::vector<double> expected(window.count);
            double sum = 0.0;
            for (std::uint32_t k = 0; k < window.count; ++k) {
                expected[k] = lanczos3((window.first + k + 0.5 - centre) / widen);
                sum += expected[k];
            }
            double total = 0.0;
            for (std::uint32_t k = 0; k < window.count; ++k) {
                ASSERT_NEAR(weights[k], expected[k] / sum, 1e-6 / std::sqrt(widen) + 1e-9) << "tap " << k;
                total += weights[k];
            }
            EXPECT_NEAR(total, 1.0, 1e-4);
            const std::size_t padded = (window.count + kTapGroup - 1) / kTapGroup * kTapGroup;
            ASSERT_LE(padded, kernel.taps());
            for (std::size_t k = window.count; k < padded; ++k) ASSERT_EQ(weights[k], 0.0f) << k;
        }
    }
}

}  // namespace
}  // namespace printing::logo
