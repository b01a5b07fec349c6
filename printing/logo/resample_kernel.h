#pragma once
// The Lanczos (radius 3) weights of one axis resized from in_size to out_size
// samples. Sample i covers [i, i + 1) and has its centre at i + 0.5; when
// shrinking, the kernel widens by the reduction factor, so that every source
// sample contributes.

#include <cstddef>
#include <cstdint>
#include <vector>

// The hot loops of the resampler are compiled twice on x86-64 Linux with GCC
// (Clang cannot clone templates), the second time for AVX2 (wider vectors, one-instruction byte
// widening), and the loader picks the one that the processor runs. Both do
// the same operations in the same order (AVX2 brings no fused multiply-add),
// so their results are the same.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define ZP_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZP_VECTOR_CLONES
#endif

namespace printing::logo {

// Weights are laid out in groups of this many taps (zero-padded), so that the
// horizontal pass can always sum whole groups.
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

    // Writes the normalised weights of output `out` into weights[0, taps()),
    // zero from the window's count up to the next multiple of kTapGroup.
    Window weights(std::uint32_t out, float* weights);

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
