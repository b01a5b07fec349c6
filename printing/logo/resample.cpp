#include "printing/logo/resample.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/panic.h"
#include "printing/logo/resample_kernel.h"

namespace printing::logo {
namespace {

// The horizontal weights are made for a run of output columns at a time, at
// most this many floats (unless one column alone needs more), so that the
// weights of a very wide image are each made once without a table of its
// whole width.
constexpr std::size_t kMostRunWeights = std::size_t{1} << 22;
// Work is counted in multiply-adds; one weight made by rotation costs about
// as much as this many.
constexpr std::uint64_t kWeightCost = 16;
// A reduction in which one output pixel would read more source columns than
// this (a factor of about 50,000) is refused: its runs would stream tens of
// megabytes of weights and samples through memory per column. A strip of
// 2^24 pixels in one row reduced to the default 384 dots needs 262,146; only
// strips of more than about 19 million pixels in a row (the decoders give
// up to 2^26) need more.
constexpr std::size_t kMostWindow = 300000;
// A resize that needs more work than this is refused: it takes up to about
// half a second on one core of a busy machine. An image of up to the most
// pixels that the decoders give (2^26), of any ordinary shape, reduced to a
// logo of up to about 3,000 dots needs less (an 8192 x 8192 photograph to
// 384 dots about 1.3e9, to 3,150 dots 2.1e9); strips millions of pixels long
// reduced to a few dots need more, and so do such photographs for wider
// logos, unless their decoding reduced them first.
constexpr std::uint64_t kMostWork = std::uint64_t{1} << 31;

std::uint8_t to_sample(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(value + 0.5f);
}

// A run of output columns and the source columns that their windows read.
struct ColumnRun {
    std::uint32_t first_column = 0;
    std::uint32_t columns = 0;
    std::uint32_t first_sample = 0;
    std::uint32_t samples = 0;
};

// Splits the output columns into runs whose weights take at most
// kMostRunWeights floats each (at least one column per run).
std::vector<ColumnRun> plan_column_runs(const AxisKernel& kernel, std::uint32_t out_width, std::size_t taps) {
    const auto per_run = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kMostRunWeights / taps, 1, std::size_t{out_width}));
    std::vector<ColumnRun> runs;
    for (std::uint32_t first = 0; first < out_width;) {
        const std::uint32_t columns = std::min(per_run, out_width - first);
        // Windows only move right, so the first and the last bound the run's.
        const Window left = kernel.window(first);
        const Window right = kernel.window(first + columns - 1);
        runs.push_back({first, columns, left.first, right.first + right.count - left.first});
        first += columns;
    }
    return runs;
}

// Adds the weighted source rows into a block of kCount samples of one
// output row. The count is a constant so that the compiler turns the inner
// loop into vector code; four taps per pass keep the sums in registers.
template <std::size_t kCount>
[[gnu::always_inline]] inline void accumulate_block(const std::uint8_t* first_row, std::size_t row_bytes,
                                                    const float* weights, std::size_t taps,
                                                    float* __restrict out) {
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

// `length` samples of one output row of the vertical pass, as floats: the
// weighted sum of the source rows in the window, block by block.
ZP_VECTOR_CLONES void resample_column_row(const std::uint8_t* first_row, std::size_t row_bytes,
                                          std::size_t length, Window window, const float* weights,
                                          float* row) {
    constexpr std::size_t kBlock = 512;
    const std::size_t taps = window.count;
    std::size_t start = 0;
    for (; start + kBlock <= length; start += kBlock) {
        accumulate_block<kBlock>(first_row + start, row_bytes, weights, taps, row + start);
    }
    for (; start < length; ++start) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < taps; ++k) {
            sum += weights[k] * static_cast<float>(first_row[k * row_bytes + start]);
        }
        row[start] = sum;
    }
}

// One run of output pixels of the horizontal pass: each a dot product of the
// column's weights with its window's samples (channels interleaved), taken
// kTapGroup taps at a time into separate partial sums per channel, up to the
// last group that holds a weight. `in` holds the run's source samples from
// its first one on, and a group's width of padding past them.
template <int kChannels>
ZP_VECTOR_CLONES void resample_row(const float* __restrict in, const ColumnRun& run, const float* weights,
                                   const Window* windows, std::size_t taps, std::uint8_t* __restrict out) {
    for (std::uint32_t x = 0; x < run.columns; ++x) {
        const float* __restrict column_weights = weights + std::size_t{x} * taps;
        const float* __restrict samples = in + std::size_t{windows[x].first - run.first_sample} * kChannels;
        const std::size_t used = (windows[x].count + kTapGroup - 1) / kTapGroup * kTapGroup;
        float partial[kTapGroup * kChannels] = {};
        for (std::size_t k = 0; k < used; k += kTapGroup) {
            for (std::size_t g = 0; g < kTapGroup; ++g) {
                for (std::size_t c = 0; c < kChannels; ++c) {
                    partial[g * kChannels + c] += column_weights[k + g] * samples[(k + g) * kChannels + c];
                }
            }
        }
        for (std::size_t c = 0; c < kChannels; ++c) {
            float sum = 0.0f;
            for (std::size_t g = 0; g < kTapGroup; ++g) sum += partial[g * kChannels + c];
            out[std::size_t{x} * kChannels + c] = to_sample(sum);
        }
    }
}

// Everything one resize needs: the two kernels, the column runs and the
// buffers, made once; then the output row by row, run by run.
class Resize {
public:
    Resize(const Image& source, Image& result)
        : source_(source),
          result_(result),
          channels_(static_cast<std::size_t>(source.channels)),
          resize_rows_(result.height != source.height),
          resize_columns_(result.width != source.width),
          rows_(source.height, result.height),
          columns_(source.width, result.width) {
        if (resize_columns_) {
            runs_ = plan_column_runs(columns_, result.width, columns_.taps());
        } else {
            runs_.push_back({0, result.width, 0, source.width});
        }
    }

    // Whether the resize is bounded in memory per column and in work.
    bool bounded() const { return columns_.taps() <= kMostWindow && work() <= kMostWork; }

    // Multiply-adds of both passes and the cost of making the weights, from
    // the most taps per window: an upper bound.
    std::uint64_t work() const {
        const std::uint64_t out_rows = result_.height;
        const std::uint64_t row_taps = resize_rows_ ? rows_.taps() : 1;
        std::uint64_t total = 0;
        for (const ColumnRun& run : runs_) {
            total += out_rows * row_taps * run.samples * channels_;
            if (resize_rows_) total += out_rows * row_taps * kWeightCost;
        }
        if (resize_columns_) {
            total += out_rows * result_.width * columns_.taps() * channels_;
            total += std::uint64_t{result_.width} * columns_.taps() * kWeightCost;
        }
        return total;
    }

    void run() {
        std::size_t most_samples = 0;
        for (const ColumnRun& run : runs_) most_samples = std::max<std::size_t>(most_samples, run.samples);
        // The horizontal pass reads whole groups of taps, with zero weights
        // past a window's end: pad the row by one group.
        row_.assign((most_samples + kTapGroup) * channels_, 0.0f);
        row_weights_.resize(rows_.taps());
        for (const ColumnRun& run : runs_) run_columns(run);
    }

private:
    void run_columns(const ColumnRun& run) {
        if (resize_columns_) {
            const std::size_t taps = columns_.taps();
            weights_.resize(std::size_t{run.columns} * taps);
            windows_.resize(run.columns);
            for (std::uint32_t x = 0; x < run.columns; ++x) {
                windows_[x] = columns_.weights(run.first_column + x, weights_.data() + std::size_t{x} * taps);
            }
        }
        const std::size_t length = std::size_t{run.samples} * channels_;
        const std::size_t row_bytes = source_.row_bytes();
        const std::uint8_t* start = source_.pixels.get() + std::size_t{run.first_sample} * channels_;
        for (std::uint32_t y = 0; y < result_.height; ++y) {
            if (resize_rows_) {
                const Window window = rows_.weights(y, row_weights_.data());
                resample_column_row(start + std::size_t{window.first} * row_bytes, row_bytes, length, window,
                                    row_weights_.data(), row_.data());
            } else {
                const std::uint8_t* in = start + std::size_t{y} * row_bytes;
                for (std::size_t i = 0; i < length; ++i) row_[i] = in[i];
            }
            std::uint8_t* out = result_.pixels.get() + std::size_t{y} * result_.row_bytes() +
                                std::size_t{run.first_column} * channels_;
            if (!resize_columns_) {
                for (std::size_t i = 0; i < length; ++i) out[i] = to_sample(row_[i]);
            } else if (channels_ == 1) {
                resample_row<1>(row_.data(), run, weights_.data(), windows_.data(), columns_.taps(), out);
            } else {
                resample_row<3>(row_.data(), run, weights_.data(), windows_.data(), columns_.taps(), out);
            }
        }
    }

    const Image& source_;
    Image& result_;
    std::size_t channels_;
    bool resize_rows_;
    bool resize_columns_;
    AxisKernel rows_;
    AxisKernel columns_;
    std::vector<ColumnRun> runs_;
    std::vector<float> row_;
    std::vector<float> row_weights_;
    std::vector<float> weights_;
    std::vector<Window> windows_;
};

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

core::Result<Image> resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height) {
    // The caller flattens alpha away and asks for a size with pixels.
    if (source.channels != 1 && source.channels != 3) {
        core::panic("resize_lanczos3: the image must be opaque");
    }
    if (width == 0 || height == 0) core::panic("resize_lanczos3: no pixels asked for");
    // A decoder may hand over an image without pixels.
    if (source.width == 0 || source.height == 0) {
        return core::make_error("cannot resample an image of " + size_text(source.width, source.height) +
                                " pixels: it has none");
    }
    if (width == source.width && height == source.height) {
        Image copy = ZP_TRY(Image::allocate(width, height, source.channels));
        std::memcpy(copy.pixels.get(), source.pixels.get(), source.size_bytes());
        return copy;
    }
    Image result = ZP_TRY(Image::allocate(width, height, source.channels));
    Resize resize(source, result);
    if (!resize.bounded()) {
        return core::make_error("the image of " + size_text(source.width, source.height) +
                                " pixels would take too long to scale to " + size_text(width, height) +
                                " dots");
    }
    resize.run();
    return result;
}

}  // namespace printing::logo
