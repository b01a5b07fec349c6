#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "printing/logo/resample.h"

namespace printing::logo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using SampleAt = std::function<std::uint8_t(std::uint32_t x, std::uint32_t y, int channel)>;

Image make_image(std::uint32_t width, std::uint32_t height, int channels, const SampleAt& sample) {
    auto image = Image::allocate(width, height, channels);
    EXPECT_TRUE(image.ok());
    std::uint8_t* out = image->pixels.get();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) *out++ = sample(x, y, c);
        }
    }
    return std::move(image).value();
}

Image resized(const Image& source, std::uint32_t width, std::uint32_t height) {
    auto result = resize_lanczos3(source, width, height);
    EXPECT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->width, width);
    EXPECT_EQ(result->height, height);
    EXPECT_EQ(result->channels, source.channels);
    return std::move(result).value();
}

std::uint8_t sample_of(const Image& image, std::uint32_t x, std::uint32_t y, int channel = 0) {
    return image.pixels[(std::size_t{y} * image.width + x) * static_cast<std::size_t>(image.channels) +
                        static_cast<std::size_t>(channel)];
}

Image mirrored(const Image& image) {
    return make_image(
        image.width, image.height, image.channels,
        [&](std::uint32_t x, std::uint32_t y, int c) { return sample_of(image, image.width - 1 - x, y, c); });
}

Image transposed(const Image& image) {
    return make_image(image.height, image.width, image.channels,
                      [&](std::uint32_t x, std::uint32_t y, int c) { return sample_of(image, y, x, c); });
}

void expect_within(const Image& a, const Image& b, int tolerance) {
    ASSERT_EQ(a.size_bytes(), b.size_bytes());
    const auto left = a.bytes();
    const auto right = b.bytes();
    int worst = 0;
    for (std::size_t i = 0; i < left.size(); ++i) worst = std::max(worst, std::abs(left[i] - right[i]));
    EXPECT_LE(worst, tolerance);
}

// A mildly busy test picture: gradients, a disc and a stripe, per channel.
std::uint8_t picture(std::uint32_t x, std::uint32_t y, int channel) {
    const int dx = static_cast<int>(x) - 37;
    const int dy = static_cast<int>(y) - 21;
    if (dx * dx + dy * dy < 200) return static_cast<std::uint8_t>(30 + 70 * channel);
    if (x % 23 < 3) return 250;
    return static_cast<std::uint8_t>((x * 3 + y * 5 + static_cast<std::uint32_t>(channel) * 40) % 256);
}

struct Scale {
    std::uint32_t width, height;
};

// Sizes around the 91 x 57 source: shrinking by large and small factors,
// enlarging, one axis only, and down to one pixel.
const Scale kScales[] = {{9, 6},    {30, 19},   {88, 57}, {91, 40}, {100, 57},
                         {91, 120}, {250, 170}, {1, 1},   {3, 200}};

TEST(LogoResampleTest, FlatImageStaysFlatAtEveryScale) {
    for (const int channels : {1, 3}) {
        const Image flat = make_image(91, 57, channels, [](std::uint32_t, std::uint32_t, int c) {
            return static_cast<std::uint8_t>(77 + 50 * c);
        });
        for (const Scale& scale : kScales) {
            const Image result = resized(flat, scale.width, scale.height);
            for (std::uint32_t y = 0; y < scale.height; ++y) {
                for (std::uint32_t x = 0; x < scale.width; ++x) {
                    for (int c = 0; c < channels; ++c) {
                        ASSERT_EQ(sample_of(result, x, y, c), 77 + 50 * c)
                            << scale.width << "x" << scale.height << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(LogoResampleTest, SameSizeIsAnExactCopy) {
    const Image source = make_image(91, 57, 3, picture);
    const Image result = resized(source, 91, 57);
    EXPECT_EQ(std::memcmp(result.pixels.get(), source.pixels.get(), source.size_bytes()), 0);
}

// Resizing commutes with mirroring (sample positions are centred: an offset
// of half a pixel breaks this) and with transposing (both axes use the same
// filter), in colour and in grey.
TEST(LogoResampleTest, CommutesWithMirroringAndTransposing) {
    struct Symmetry {
        const char* name;
        Image (*apply)(const Image&);
        bool swaps_axes;
    };
    const Symmetry symmetries[] = {{"mirror", mirrored, false}, {"transpose", transposed, true}};
    for (const int channels : {1, 3}) {
        const Image source = make_image(91, 57, channels, picture);
        for (const Symmetry& symmetry : symmetries) {
            for (const Scale& scale : kScales) {
                SCOPED_TRACE(std::string(symmetry.name) + " to " + std::to_string(scale.width) + "x" +
                             std::to_string(scale.height) + " with " + std::to_string(channels) +
                             " channels");
                const Image after = symmetry.apply(resized(source, scale.width, scale.height));
                const Image before = symmetry.swaps_axes
                                         ? resized(symmetry.apply(source), scale.height, scale.width)
                                         : resized(symmetry.apply(source), scale.width, scale.height);
                expect_within(before, after, 1);
            }
        }
    }
}

// Shrinking must widen the kernel: one-pixel black and white stripes reduced
// by an uneven factor average to mid grey; a kernel of fixed width would
// pick a few stripes and come out near black or white, varying along the row.
TEST(LogoResampleTest, ShrinkingAveragesFineDetail) {
    for (const std::uint32_t width : {97u, 50u, 13u}) {
        const Image stripes = make_image(1000, 4, 1, [](std::uint32_t x, std::uint32_t, int) {
            return static_cast<std::uint8_t>(x % 2 == 0 ? 0 : 255);
        });
        const Image result = resized(stripes, width, 4);
        for (std::uint32_t x = 1; x + 1 < width; ++x) {
            EXPECT_NEAR(sample_of(result, x, 2), 127.5, 4) << width << " at " << x;
        }
    }
}

TEST(LogoResampleTest, EnlargingInterpolatesBetweenSamples) {
    // A black and a white half, doubled: the edge stays in the middle, with
    // the small overshoot of the kernel clamped and flat parts kept.
    const Image step = make_image(20, 1, 1, [](std::uint32_t x, std::uint32_t, int) {
        return static_cast<std::uint8_t>(x < 10 ? 0 : 255);
    });
    const Image result = resized(step, 40, 1);
    EXPECT_EQ(sample_of(result, 0, 0), 0);
    EXPECT_EQ(sample_of(result, 39, 0), 255);
    EXPECT_LT(sample_of(result, 18, 0), 40);
    EXPECT_GT(sample_of(result, 21, 0), 215);
    EXPECT_EQ(static_cast<int>(sample_of(result, 19, 0)) + sample_of(result, 20, 0), 255);
}

// Weights of very wide images are made per row instead of once; both ways
// give the same picture. A ramp reduced from 3,000 and from 600,000 columns
// to 384 comes out the same, and follows the ramp.
TEST(LogoResampleTest, VeryWideImagesGiveTheSameResult) {
    const auto ramp = [](std::uint32_t width) {
        return make_image(width, 1, 3, [width](std::uint32_t x, std::uint32_t, int c) {
            const double value = (x + 0.5) * 255.0 / width;
            return static_cast<std::uint8_t>(c == 1 ? 255.0 - value : value);
        });
    };
    const Image narrow = resized(ramp(3000), 384, 1);
    const Image wide = resized(ramp(600000), 384, 1);
    expect_within(narrow, wide, 1);
    for (std::uint32_t x = 4; x < 380; ++x) {
        EXPECT_NEAR(sample_of(wide, x, 0), (x + 0.5) * 255.0 / 384, 1.5) << x;
    }
}

// A strip far wider than the printer, in colour and two rows high: its
// columns are reduced in several runs, each with its own weights, and both
// passes work on every run. A shifted run, a run that misses source samples
// or a channel read from its neighbour would break the ramp.
TEST(LogoResampleTest, StripReducedInRunsFollowsItsRamp) {
    constexpr std::uint32_t kWidth = 1500000;
    const Image strip = make_image(kWidth, 2, 3, [](std::uint32_t x, std::uint32_t y, int c) {
        const double value = (x + 0.5) * 255.0 / kWidth;
        if (c == 0) return static_cast<std::uint8_t>(value);
        if (c == 1) return static_cast<std::uint8_t>(255.0 - value);
        return static_cast<std::uint8_t>(y == 0 ? 40 : 200);
    });
    const Image result = resized(strip, 384, 1);
    for (std::uint32_t x = 4; x < 380; ++x) {
        const double expected = (x + 0.5) * 255.0 / 384;
        EXPECT_NEAR(sample_of(result, x, 0, 0), expected, 1.5) << x;
        EXPECT_NEAR(sample_of(result, x, 0, 1), 255.0 - expected, 1.5) << x;
        EXPECT_NEAR(sample_of(result, x, 0, 2), 120, 1) << x;
    }
}

struct RefusedCase {
    const char* name;
    std::uint32_t width, height;
    int channels;
    std::uint32_t to_width, to_height;
};

// Nothing that a decoder can hand over stops the program: images without
// pixels, and strips whose reduction would take seconds, are errors.
TEST(LogoResampleTest, RefusesWhatItCannotResample) {
    const RefusedCase cases[] = {
        {"no columns", 0, 5, 1, 8, 5},
        {"no rows", 5, 0, 3, 8, 1},
        {"neither", 0, 0, 3, 8, 1},
        {"30 million pixels to one byte", 30000000, 1, 1, 8, 1},
        {"reduced 60,000 times", 480000, 1, 1, 8, 1},
        {"reduced 60,000 times in colour and height", 480000, 2, 3, 8, 1},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Image::allocate(c.width, c.height, c.channels);
        ASSERT_TRUE(source.ok()) << source.error();
        std::memset(source->pixels.get(), 0, source->size_bytes());
        const auto result = resize_lanczos3(*source, c.to_width, c.to_height);
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(result.error().empty());
    }
}

// The most extreme shapes that fit a block: one pixel wide or high, the
// 65,535-row limit and reductions by a factor of up to 43,750.
TEST(LogoResampleTest, ExtremeShapesKeepTheirColour) {
    const Scale shapes[][2] = {{{1, 1}, {8, 1}},       {{1, 65535}, {8, 65535}}, {{3, 65535}, {8, 2}},
                               {{350000, 1}, {8, 1}},  {{1, 7}, {8, 1}},         {{65535, 3}, {8, 1}},
                               {{200000, 2}, {384, 1}}};
    for (const auto& shape : shapes) {
        const Scale from = shape[0];
        const Scale to = shape[1];
        SCOPED_TRACE(std::to_string(from.width) + "x" + std::to_string(from.height) + " to " +
                     std::to_string(to.width) + "x" + std::to_string(to.height));
        const Image flat = make_image(from.width, from.height, 3, [](std::uint32_t, std::uint32_t, int c) {
            return static_cast<std::uint8_t>(20 + 100 * c);
        });
        const Image result = resized(flat, to.width, to.height);
        for (std::size_t i = 0; i < result.size_bytes(); ++i)
            ASSERT_EQ(result.pixels[i], 20 + 100 * (i % 3)) << i;
    }
}

}  // namespace
}  // namespace printing::logo
