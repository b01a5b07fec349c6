#include "printing/logo/resample_kernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace printing::logo {
namespace {

constexpr double kRadius = 3.0;
constexpr double kPi = std::numbers::pi;
// Up to this many weights on an axis, each is computed from the sine itself
// (a few milliseconds at most); beyond, sines advance by rotation.
constexpr std::uint64_t kMostExactWeights = std::uint64_t{1} << 16;
// A rotation restarts from the sine itself this often, so that its rounding
// errors (about one unit in the last place per step) stay far below float
// precision. A multiple of the lanes of evaluate_by_rotation.
constexpr std::size_t kRotationRun = 256;
// Within this many source samples of the centre the taps are made exactly.
constexpr double kExactNearCentre = 1.5;

double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (std::fabs(x) >= kRadius) return 0.0;
    const double px = kPi * x;
    return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

}  // namespace

AxisKernel::AxisKernel(std::uint32_t in_size, std::uint32_t out_size)
    : in_size_(in_size),
      out_size_(out_size),
      scale_(static_cast<double>(in_size) / out_size),
      // Shrinking widens the kernel by the reduction factor.
      filter_scale_(std::max(scale_, 1.0)),
      support_(kRadius * filter_scale_) {
    // A window spans at most 2 * support + 2 samples, and never more than the source.
    const double widest = std::min(std::ceil(support_) * 2 + 2, static_cast<double>(in_size));
    const auto most = static_cast<std::size_t>(widest);
    taps_ = (most + kTapGroup - 1) / kTapGroup * kTapGroup;
    exact_ = std::uint64_t{out_size} * taps_ <= kMostExactWeights;
}

Window AxisKernel::window(std::uint32_t out) const {
    const double centre = (out + 0.5) * scale_;
    const auto last = static_cast<std::int64_t>(in_size_) - 1;
    const std::int64_t left =
        std::clamp(static_cast<std::int64_t>(std::floor(centre - support_)), std::int64_t{0}, last);
    const std::int64_t right = std::clamp(static_cast<std::int64_t>(std::ceil(centre + support_)), left + 1,
                                          static_cast<std::int64_t>(in_size_));
    return {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right - left)};
}

Window AxisKernel::weights(std::uint32_t out, float* weights) {
    // Made on first use: a kernel may be planned with and then refused.
    if (window_.empty()) window_.resize(taps_);
    const Window window = this->window(out);
    const double centre = (out + 0.5) * scale_;
    const double offset = static_cast<double>(window.first) + 0.5 - centre;
    if (exact_) {
        evaluate_exactly(offset, window.count);
    } else {
        evaluate_by_rotation(offset, window.count);
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < window.count; ++k) sum += window_[k];
    if (sum == 0.0) {
        // Cannot happen for Lanczos (the nearest sample has a positive
        // weight), but a zero sum must never divide.
        std::fill_n(window_.begin(), window.count, 0.0);
        window_[0] = 1.0;
        sum = 1.0;
    }
    if (exact_) {
        for (std::size_t k = 0; k < window.count; ++k) weights[k] = static_cast<float>(window_[k] / sum);
    } else {
        // Many weights: a product instead of a quotient each.
        const double inverse = 1.0 / sum;
        for (std::size_t k = 0; k < window.count; ++k) weights[k] = static_cast<float>(window_[k] * inverse);
    }
    const std::size_t padded = (window.count + kTapGroup - 1) / kTapGroup * kTapGroup;
    std::fill(weights + window.count, weights + padded, 0.0f);
    return window;
}

void AxisKernel::evaluate_exactly(double offset, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        window_[k] = lanczos3((offset + static_cast<double>(k)) / filter_scale_);
    }
}

// With a = pi * x / 3, lanczos3(x) = sin(3a) sin(a) / (3 a^2), and sin(3a) =
// sin(a) (3 - 4 sin^2 a): one sine per tap. The sines of successive taps lie a
// constant angle apart, so they follow by rotating (sin, cos) by that angle,
// in kLanes interleaved rotations (independent, so that they pipeline and
// vectorise), each run of kRotationRun taps started from the sine itself.
// Beside the centre, where sin(a) nears 0 and a small absolute error of the
// rotation would be a large relative one, the taps are made exactly.
ZP_VECTOR_CLONES void AxisKernel::evaluate_by_rotation(double offset, std::size_t count) {
    constexpr std::size_t kLanes = 4;
    const double angle_per_sample = kPi / (kRadius * filter_scale_);
    double lane_cos[kLanes];
    double lane_sin[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        lane_cos[j] = std::cos(angle_per_sample * static_cast<double>(j));
        lane_sin[j] = std::sin(angle_per_sample * static_cast<double>(j));
    }
    const double step_cos = std::cos(angle_per_sample * kLanes);
    const double step_sin = std::sin(angle_per_sample * kLanes);
    const double edge = kRadius * filter_scale_;  // |offset + k| from here on is outside the kernel
    double* out = window_.data();
    for (std::size_t run = 0; run < count; run += kRotationRun) {
        const double first_angle = (offset + static_cast<double>(run)) * angle_per_sample;
        const double first_sin = std::sin(first_angle);
        const double first_cos = std::cos(first_angle);
        double sin_a[kLanes];
        double cos_a[kLanes];
        for (std::size_t j = 0; j < kLanes; ++j) {
            sin_a[j] = first_sin * lane_cos[j] + first_cos * lane_sin[j];
            cos_a[j] = first_cos * lane_cos[j] - first_sin * lane_sin[j];
        }
        // Whole groups of kLanes: window_ has room up to taps_, a multiple of it.
        const std::size_t end = std::min(run + kRotationRun, count);
        for (std::size_t k = run; k < end; k += kLanes) {
            for (std::size_t j = 0; j < kLanes; ++j) {
                const double position = offset + static_cast<double>(k + j);
                const double a = position * angle_per_sample;
                const double sin2 = sin_a[j] * sin_a[j];
                const double value = sin2 * (3.0 - 4.0 * sin2) / (kRadius * a * a);
                out[k + j] = std::fabs(position) < edge ? value : 0.0;
                const double next_sin = sin_a[j] * step_cos + cos_a[j] * step_sin;
                cos_a[j] = cos_a[j] * step_cos - sin_a[j] * step_sin;
                sin_a[j] = next_sin;
            }
        }
    }
    // Taps within kExactNearCentre samples of the centre (offset + k = 0).
    const double nearest = std::max(0.0, std::ceil(-offset - kExactNearCentre));
    for (auto k = static_cast<std::size_t>(nearest);
         k < count && offset + static_cast<double>(k) < kExactNearCentre; ++k) {
        out[k] = lanczos3((offset + static_cast<double>(k)) / filter_scale_);
    }
}

}  // namespace printing::logo
