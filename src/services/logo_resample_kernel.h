#pragma once
// The Lanczos (radius 3) weights of one axis resized from in_size to out_size
// samples. Sample i covers [i, i + 1) and has its centre at i + 0.5; when
// shrinking, the kernel widens by the reduction factor, so that every source
// sample contributes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace printing::logo {

// Weights are laid out in groups of this many taps (zero-padded), so that the
// passes can always sum whole groups.
inline constexpr std::size_t kTapGroup = 4;

// The source samples that one output sample reads.
struct Window {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

class AxisKernel {
public:
    AxisKernel(std::uint32_t in_size, std::uint32_t out_size);

    // Room for the weights of one output: at least every window's count, at
    // most the source size rounded up to a multiple of kTapGroup.
    std::size_t taps() const { return taps_; }

    // The samples that output `out` reads.
    Window window(std::uint32_t out) const;

    // Writes the normalised weights of output `out`, each `repeat` times (once
    // per interleaved channel), into weights[0, taps * repeat), zero past the
    // window's count.
    Window weights(std::uint32_t out, std::size_t repeat, float* weights);

private:
    void evaluate_exactly(double offset, std::size_t count);
    void evaluate_by_rotation(double offset, std::size_t count);

    std::uint32_t in_size_;
    std::uint32_t out_size_;
    double scale_;
    double filter_scale_;
    double support_;
    std::size_t taps_ = 0;
    // Few weights in all: each from the sine itself; many: by rotation.
    bool exact_ = true;
    std::vector<double> window_;
};

}  // namespace printing::logo
