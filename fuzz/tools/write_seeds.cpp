// Writes seeds that are made rather than stored:
//
//   write_seeds FOLDER [CONFORMANCE_DATA]
//
// puts small image files, made by the logo tests' own encoders, into
// FOLDER/logo and FOLDER/ico; given the folder of the conformance suites
// (wpt-url/, wpt-urlpattern/), it also writes one seed per test into
// FOLDER/url and FOLDER/url_pattern, in those targets' input forms.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/unit/printing/logo/image_fixtures.h"
#include "tests/unit/printing/logo/jpeg_fixtures.h"

namespace {

namespace fs = std::filesystem;
using logo_test::Bytes;
using logo_test::Pixels;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

// A small picture with an edge and a gradient, so that every seed takes the
// resampler and the threshold through more than one path.
Pixels picture(std::uint32_t width, std::uint32_t height, int channels) {
    // Every channel starts at 255, and each pixel is overwritten below.
    Pixels pixels =
        Pixels::filled(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(channels), 255));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::vector<std::uint8_t> colour(static_cast<std::size_t>(channels));
            for (int c = 0; c < channels; ++c) {
                // The left half gets a fixed value per channel (20, 60, 100, 140) and the right
                // half a horizontal gradient, e.g. x 12 of width 16 gives 12*255/16 = 191.
                colour[static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(x < width / 2 ? 20 + 40 * c : (x * 255) / width);
            }
            // With two or four channels, the last channel instead rises from top to bottom: y 3 of
            // height 6 gives 127.
            if (channels == 2 || channels == 4) colour.back() = static_cast<std::uint8_t>((y * 255) / height);
            pixels.set(x, y, colour);
        }
    }
    return pixels;
}

Seeds ico_seeds() {
    const Pixels colour = picture(16, 16, 4);
    // Every third pixel, starting at the first, is marked transparent: 86 of the 256.
    std::vector<bool> transparent(16 * 16, false);
    for (std::size_t i = 0; i < transparent.size(); i += 3) transparent[i] = true;
    const Bytes bitmap = logo_test::ico_bitmap_entry(colour, transparent);
    // The image is 8 by 4, so its 32 mask entries mark every pixel opaque.
    const Bytes opaque = logo_test::ico_bitmap_entry(picture(8, 4, 3), std::vector<bool>(32, false));
    const Bytes png = logo_test::encode_png(picture(24, 24, 4));
    // The last seed holds both bitmap entries in one file, the 8 by 4 entry first.
    return {
        {"bitmap-32.ico", logo_test::encode_ico({{16, 16, 32, bitmap}})},
        {"bitmap-24.ico", logo_test::encode_ico({{8, 4, 24, opaque}})},
        {"png.ico", logo_test::encode_ico({{24, 24, 32, png}})},
        {"two-entries.ico", logo_test::encode_ico({{8, 4, 24, opaque}, {16, 16, 32, bitmap}})},
    };
}

Seeds logo_seeds() {
    Seeds seeds = {
        {"grey.png", logo_test::encode_png(picture(12, 6, 1))},
        {"grey-alpha.png", logo_test::encode_png(picture(12, 6, 2))},
        {"rgb.png", logo_test::encode_png(picture(40, 10, 3))},
        {"rgba.png", logo_test::encode_png(picture(9, 9, 4))},
        {"palette.png",
         logo_test::encode_png_palette(4, 1, {0, 1, 2, 1}, {0, 0, 0, 255, 0, 0, 20, 30, 40}, {255, 0, 255})},
        {"grey16.png", logo_test::encode_png_grey16(3, 1, {0x0000, 0x7fff, 0xffff})},
        {"colour.jpg", logo_test::encode_jpeg(picture(16, 16, 3), {.quality = 80})},
        {"grey.jpg", logo_test::grey_jpeg_16x8()},
        {"rgb.bmp", logo_test::encode_bmp(picture(7, 5, 3))},
        {"rgba.bmp", logo_test::encode_bmp(picture(7, 5, 4))},
        {"rgb.webp", logo_test::encode_webp_lossless(picture(10, 4, 3))},
        {"animation.webp", logo_test::encode_webp_animation({picture(6, 6, 4), picture(6, 6, 4)})},
        {"palette.gif", logo_test::encode_gif(4, 2, {0, 1, 2, 3, 3, 2, 1, 0},
                                              {0, 0, 0, 255, 255, 255, 200, 0, 0, 0, 0, 200}, 2)},
        {"wide.png", logo_test::encode_png(picture(400, 3, 3))},
        // Files that their writers cut short of their ends: a JPEG without
        // its end-of-image marker (sequential with restart markers, and
        // progressive), a BMP without its last row's padding.
        {"no-end-marker.jpg",
         logo_test::without_end_marker(logo_test::encode_jpeg(picture(24, 16, 3), {.restart_interval = 2}))},
        {"progressive-no-end-marker.jpg",
         logo_test::without_end_marker(logo_test::encode_jpeg(picture(16, 16, 3), {.progressive = true}))},
        {"short-padding.bmp",
         [] {
             Bytes bmp = logo_test::encode_bmp(picture(5, 3, 3));
             bmp.pop_back();
             return bmp;
         }()},
        {"arithmetic.jpg", logo_test::arithmetic_grey_jpeg_16x8()},
        // More than 2^24 pixels claimed: decoded reduced until the data runs out.
        {"photo-size-claimed.jpg",
         logo_test::with_frame_size(logo_test::encode_jpeg(picture(16, 16, 3), {.quality = 80}), 6000, 4000)},
    };
    // The ICO seeds join the logo set too, each under its name prefixed with logo-, e.g.
    // logo-png.ico.
    for (auto& seed : ico_seeds()) seeds.emplace_back("logo-" + seed.first, std::move(seed.second));
    return seeds;
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::optional<nlohmann::json> read_json(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    // With exceptions off, malformed JSON gives a discarded value; it becomes no data here, as
    // does a file that cannot be opened.
    nlohmann::json data = nlohmann::json::parse(in, nullptr, false);
    if (data.is_discarded()) return std::nullopt;
    return data;
}

// url_fuzz: the input, then its base.
Seeds url_seeds(const nlohmann::json& tests) {
    Seeds seeds;
    for (const nlohmann::json& test : tests) {
        if (!test.is_object() || !test.contains("input")) continue;
        const std::string base =
            test.value("base", nlohmann::json()).is_string() ? test["base"].get<std::string>() : "";
        // Seeds are numbered by how many exist so far, so skipped entries leave no gaps: wpt-0,
        // wpt-1 and so on.
        seeds.emplace_back("wpt-" + std::to_string(seeds.size()),
                           bytes_of(test["input"].get<std::string>() + "\n" + base + "\n"));
    }
    return seeds;
}

// url_pattern_fuzz: options, pattern, base URL, then the test's URL texts.
Seeds url_pattern_seeds(const nlohmann::json& tests) {
    Seeds seeds;
    for (const nlohmann::json& test : tests) {
        // A test with no pattern member gets an empty array and is skipped, as is one whose
        // pattern is empty or not an array.
        const nlohmann::json pattern = test.value("pattern", nlohmann::json::array());
        if (!pattern.is_array() || pattern.empty()) continue;
        std::string text;
        if (pattern[0].is_string()) {
            // The option line s holds neither d nor i, so url_pattern_fuzz reads the pattern as a
            // case-sensitive constructor string.
            text = "s\n" + pattern[0].get<std::string>() + "\n";
        } else if (pattern[0].is_object()) {
            // Compact JSON holds no raw line feed, so the object stays on one line and is read
            // under option d.
            text = "d\n" + pattern[0].dump() + "\n";
        } else {
            continue;
        }
        text += (pattern.size() > 1 && pattern[1].is_string() ? pattern[1].get<std::string>() : "") + "\n";
        for (const nlohmann::json& input : test.value("inputs", nlohmann::json::array())) {
            if (input.is_string()) text += input.get<std::string>() + "\n";
        }
        seeds.emplace_back("wpt-" + std::to_string(seeds.size()), bytes_of(text));
    }
    return seeds;
}

bool write_all(const fs::path& folder, const Seeds& seeds) {
    std::error_code error;
    // A failure to create the folder is not reported here; it shows when the first file cannot be
    // opened.
    fs::create_directories(folder, error);
    for (const auto& [name, bytes] : seeds) {
        // Truncating replaces any seed of the same name from an earlier run.
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The stream is checked after the write, so both a failed open and a failed write end the
        // run.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2; a failed write or missing data exits with 1.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: write_seeds FOLDER [CONFORMANCE_DATA]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    // The image seeds are written before the conformance data is read, so they stay in place even
    // when that data turns out to be missing.
    if (!write_all(folder / "logo", logo_seeds()) || !write_all(folder / "ico", ico_seeds())) return 1;
    if (argc == 3) {
        const fs::path data = argv[2];
        const auto urls = read_json(data / "wpt-url" / "urltestdata.json");
        const auto patterns = read_json(data / "wpt-urlpattern" / "urlpatterntestdata.json");
        if (!urls || !patterns) {
            std::fprintf(stderr, "no conformance data in %s\n", data.c_str());
            return 1;
        }
        if (!write_all(folder / "url", url_seeds(*urls)) ||
            !write_all(folder / "url_pattern", url_pattern_seeds(*patterns))) {
            return 1;
        }
    }
    return 0;
}
