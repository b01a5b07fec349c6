#include "src/services/logo_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/panic.h"

namespace printing::logo {
namespace {

constexpr double kRadius = 3.0;
// Weights are laid out in groups of this many taps (zero-padded).
constexpr std::size_t kTapGroup = 4;
// Above this the horizontal weights are computed per row instead of once:
// only images thousands of times wider than the printer get there.
constexpr std::size_t kMaxWeightTableBytes = std::size_t{16} << 20;

double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (std::fabs(x) >= kRadius) return 0.0;
    const double px = std::numbers::pi * x;
    return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

// The source samples that one output sample reads.
struct Window {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The Lanczos kernel of one axis resized from in_size to out_size samples.
class AxisKernel {
public:
    AxisKernel(std::uint32_t in_size, std::uint32_t out_size)
        : in_size_(in_size),
          scale_(static_cast<double>(in_size) / out_size),
          // Shrinking widens the kernel by the reduction factor.
          filter_scale_(std::max(scale_, 1.0)),
          support_(kRadius * filter_scale_) {
        const std::size_t most = static_cast<std::size_t>(std::ceil(support_)) * 2 + 2;
        taps_ = (most + kTapGroup - 1) / kTapGroup * kTapGroup;
        window_.resize(taps_);
    }

    // Room for the weights of one output: a multiple of kTapGroup.
    std::size_t taps() const { return taps_; }

    // Writes the normalised weights of output `out`, each `repeat` times (once
    // per interleaved channel), into weights[0, taps * repeat), zero past the
    // window's count.
    Window weights(std::uint32_t out, std::size_t repeat, float* weights) {
        // Sample i covers [i, i + 1) and has its centre at i + 0.5.
        const double centre = (out + 0.5) * scale_;
        const auto last = static_cast<std::int64_t>(in_size_) - 1;
        const std::int64_t left =
            std::clamp(static_cast<std::int64_t>(std::floor(centre - support_)), std::int64_t{0}, last);
        const std::int64_t right = std::clamp(static_cast<std::int64_t>(std::ceil(centre + support_)),
                                              left + 1, static_cast<std::int64_t>(in_size_));
        const auto count = static_cast<std::size_t>(right - left);
        double sum = 0.0;
        for (std::size_t k = 0; k < count; ++k) {
            window_[k] =
                lanczos3((static_cast<double>(left) + static_cast<double>(k) + 0.5 - centre) / filter_scale_);
            sum += window_[k];
        }
        if (sum == 0.0) {
            // Cannot happen for Lanczos (the nearest sample has a positive
            // weight), but a zero sum must never divide.
            std::fill_n(window_.begin(), count, 0.0);
            window_[0] = 1.0;
            sum = 1.0;
        }
        std::fill_n(weights, taps_ * repeat, 0.0f);
        for (std::size_t k = 0; k < count; ++k) {
            std::fill_n(weights + k * repeat, repeat, static_cast<float>(window_[k] / sum));
        }
        return {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(count)};
    }

private:
    std::uint32_t in_size_;
    double scale_;
    double filter_scale_;
    double support_;
    std::size_t taps_ = 0;
    std::vector<double> window_;
};

// The horizontal weights of every output column, interleaved by channel:
// computed once into a table, or per use when the table would be too large.
class ColumnWeights {
public:
    ColumnWeights(std::uint32_t in_width, std::uint32_t out_width, std::size_t channels)
        : kernel_(in_width, out_width), channels_(channels), span_(kernel_.taps() * channels) {
        tabled_ = std::size_t{out_width} * span_ * sizeof(float) <= kMaxWeightTableBytes;
        if (tabled_) {
            table_.resize(std::size_t{out_width} * span_);
            windows_.resize(out_width);
            for (std::uint32_t x = 0; x < out_width; ++x) {
                windows_[x] = kernel_.weights(x, channels_, table_.data() + std::size_t{x} * span_);
            }
        } else {
            table_.resize(span_);
        }
    }

    // Floats per output: taps * channels.
    std::size_t span() const { return span_; }

    const float* of(std::uint32_t x, Window& window) {
        if (tabled_) {
            window = windows_[x];
            return table_.data() + std::size_t{x} * span_;
        }
        window = kernel_.weights(x, channels_, table_.data());
        return table_.data();
    }

private:
    AxisKernel kernel_;
    std::size_t channels_;
    std::size_t span_;
    bool tabled_ = false;
    std::vector<float> table_;
    std::vector<Window> windows_;
};

std::uint8_t to_sample(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(value + 0.5f);
}

// Adds the weighted source rows into a block of kCount samples of one
// output row. The count is a constant so that the compiler turns the inner
// loop into vector code; four taps per pass keep the sums in registers.
template <std::size_t kCount>
void accumulate_block(const std::uint8_t* first_row, std::size_t row_bytes, const float* weights,
                      std::size_t taps, float* __restrict out) {
    float sums[kCount] = {};
    std::size_t k = 0;
    for (; k + 4 <= taps; k += 4) {
        const std::uint8_t* __restrict in0 = first_row + k * row_bytes;
        const std::uint8_t* __restrict in1 = in0 + row_bytes;
        const std::uint8_t* __restrict in2 = in1 + row_bytes;
        const std::uint8_t* __restrict in3 = in2 + row_bytes;
        const float w0 = weights[k];
        const float w1 = weights[k + 1];
        const float w2 = weights[k + 2];
        const float w3 = weights[k + 3];
        for (std::size_t i = 0; i < kCount; ++i) {
            sums[i] += w0 * static_cast<float>(in0[i]) + w1 * static_cast<float>(in1[i]) +
                       w2 * static_cast<float>(in2[i]) + w3 * static_cast<float>(in3[i]);
        }
    }
    for (; k < taps; ++k) {
        const std::uint8_t* __restrict in = first_row + k * row_bytes;
        const float w = weights[k];
        for (std::size_t i = 0; i < kCount; ++i) sums[i] += w * static_cast<float>(in[i]);
    }
    for (std::size_t i = 0; i < kCount; ++i) out[i] = sums[i];
}

// One output row of the vertical pass, as floats: the weighted sum of the
// source rows in the window, block by block along the row.
void resample_column_row(const Image& source, Window window, const float* weights, float* row) {
    constexpr std::size_t kBlock = 512;
    const std::size_t row_bytes = source.row_bytes();
    const std::uint8_t* first_row = source.pixels.get() + std::size_t{window.first} * row_bytes;
    const std::size_t taps = window.count;
    std::size_t start = 0;
    for (; start + kBlock <= row_bytes; start += kBlock) {
        accumulate_block<kBlock>(first_row + start, row_bytes, weights, taps, row + start);
    }
    for (; start < row_bytes; ++start) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < taps; ++k) {
            sum += weights[k] * static_cast<float>(first_row[k * row_bytes + start]);
        }
        row[start] = sum;
    }
}

// One output row of the horizontal pass. Weights and samples are both
// interleaved by channel, so each output pixel is a dot product of two runs
// of floats, taken kTapGroup taps at a time into separate partial sums.
template <int kChannels>
void resample_row(const float* __restrict in, ColumnWeights& columns, std::uint32_t out_width,
                  std::uint8_t* __restrict out) {
    constexpr std::size_t kGroup = kTapGroup * kChannels;
    const std::size_t span = columns.span();
    for (std::uint32_t x = 0; x < out_width; ++x) {
        Window window;
        const float* __restrict weights = columns.of(x, window);
        const float* __restrict samples = in + std::size_t{window.first} * kChannels;
        float partial[kGroup] = {};
        for (std::size_t j = 0; j < span; j += kGroup) {
            for (std::size_t t = 0; t < kGroup; ++t) partial[t] += weights[j + t] * samples[j + t];
        }
        for (std::size_t c = 0; c < kChannels; ++c) {
            float sum = 0.0f;
            for (std::size_t g = 0; g < kTapGroup; ++g) sum += partial[g * kChannels + c];
            out[std::size_t{x} * kChannels + c] = to_sample(sum);
        }
    }
}

}  // namespace

core::Result<Image> resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height) {
    if (source.channels != 1 && source.channels != 3) {
        core::panic("resize_lanczos3: the image must be opaque");
    }
    if (source.width == 0 || source.height == 0 || width == 0 || height == 0) {
        core::panic("resize_lanczos3: empty image");
    }
    Image result = ZP_TRY(Image::allocate(width, height, source.channels));
    if (width == source.width && height == source.height) {
        std::memcpy(result.pixels.get(), source.pixels.get(), source.size_bytes());
        return result;
    }

    const auto channels = static_cast<std::size_t>(source.channels);
    const bool resize_rows = height != source.height;
    const bool resize_columns = width != source.width;
    // Vertical weights are made per output row: cheap beside the row's work.
    AxisKernel rows_kernel(source.height, height);
    std::vector<float> row_weights(rows_kernel.taps());
    ColumnWeights columns(source.width, resize_columns ? width : 1, channels);
    // The horizontal pass reads whole groups of taps past an output's first
    // sample, with zero weights past the row's end: pad the row for them.
    std::vector<float> row(source.row_bytes() + columns.span(), 0.0f);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (resize_rows) {
            const Window window = rows_kernel.weights(y, 1, row_weights.data());
            resample_column_row(source, window, row_weights.data(), row.data());
        } else {
            const std::uint8_t* in = source.pixels.get() + std::size_t{y} * source.row_bytes();
            for (std::size_t i = 0; i < source.row_bytes(); ++i) row[i] = in[i];
        }
        std::uint8_t* out = result.pixels.get() + std::size_t{y} * result.row_bytes();
        if (!resize_columns) {
            for (std::size_t i = 0; i < result.row_bytes(); ++i) out[i] = to_sample(row[i]);
        } else if (source.channels == 1) {
            resample_row<1>(row.data(), columns, width, out);
        } else {
            resample_row<3>(row.data(), columns, width, out);
        }
    }
    return result;
}

}  // namespace printing::logo
