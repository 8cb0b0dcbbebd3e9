// The rasterizer's fast paths (rows copied or blended whole, a picture's
// visible runs, blended boxes over opaque rows) against the plain rule laid
// pixel by pixel: brighten the source colour, take its opacity from its
// alpha and the blend, and lay it over the destination with pixel::over.
// Every pixel must come out byte for byte the same, for every blend,
// brightness, kind of picture and destination, and placement across the
// target's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/draw/raster.h"
#include "kit/draw/raster_pixel.h"
#include "tests/kit/raster_rule.h"

namespace {

using kit::raster::DrawState;
using kit::raster::Image;
using kit::raster::Transparency;
namespace pixel = kit::raster::pixel;

void reference_fill(Image& target, int x1, int y1, int x2, int y2, uint32_t rgb, const DrawState& state) {
    const uint32_t colour = pixel::brighten(rgb, state);
    for (int y = std::max(y1, 0); y < std::min(y2, target.height); ++y) {
        for (int x = std::max(x1, 0); x < std::min(x2, target.width); ++x) {
            uint32_t& d = target.pixels[static_cast<size_t>(y) * target.width + x];
            d = pixel::over(d, colour, pixel::blend_opacity(state));
        }
    }
}

// A small deterministic generator, so that a failure repeats.
uint32_t next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8 ^ seed << 13;
}

// Pictures of each kind the drill draws: a wholly opaque one (a background),
// one with long transparent stretches, opaque shapes and soft edges (a label
// or cursor layer), one with every alpha value, and one wholly transparent.
enum class Kind { opaque, label_layer, every_alpha, transparent };

Image make_picture(Kind kind, int width, int height, uint32_t seed) {
    Image image = kit::raster::make_image(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = next(seed) & 0x00FFFFFFu;
            uint32_t alpha = 0;
            switch (kind) {
                case Kind::opaque:
                    alpha = 0xFF;
                    break;
                case Kind::label_layer: {
                    // Shapes 3 to 20 pixels wide with 1 or 2 soft pixels at
                    // each side, between gaps of 1 to 30 pixels.
                    const int phase = (x * 7 + y * 3) % 41;
                    alpha = phase < 9 ? 0 : phase < 11 ? 0x40 + phase : phase < 30 ? 0xFF : phase < 31 ? 0x90 : 0;
                    break;
                }
                case Kind::every_alpha:
                    alpha = next(seed) & 0xFF;
                    break;
                case Kind::transparent:
                    alpha = 0;
                    break;
            }
            image.pixels[static_cast<size_t>(y) * width + x] = alpha << 24 | colour;
        }
    }
    return image;
}

// Destinations: the back screen (opaque), and a screen with an alpha
// channel partly drawn on (every alpha, some rows wholly opaque).
Image make_destination(bool opaque, int width, int height, uint32_t seed) {
    Image image = kit::raster::make_image(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t value = next(seed);
            const uint32_t alpha = opaque || y % 3 == 0 ? 0xFF : value & 0xFF;
            image.pixels[static_cast<size_t>(y) * width + x] = alpha << 24 | (value >> 4 & 0x00FFFFFFu);
        }
    }
    return image;
}

struct StateCase {
    const char* name;
    kit::raster::BlendMode blend;
    int param;
    int red, green, blue;
};

const StateCase states[] = {
    {"no blend", kit::raster::BlendMode::none, 0, 255, 255, 255},
    {"no blend, dimmed background", kit::raster::BlendMode::none, 0, 63, 63, 63},
    {"no blend, coloured brightness", kit::raster::BlendMode::none, 0, 10, 200, 255},
    {"no blend, black brightness", kit::raster::BlendMode::none, 0, 0, 0, 0},
    {"alpha 128", kit::raster::BlendMode::alpha, 128, 255, 255, 255},
    {"alpha 1", kit::raster::BlendMode::alpha, 1, 255, 255, 255},
    {"alpha 254, dimmed", kit::raster::BlendMode::alpha, 254, 100, 100, 100},
    {"alpha 200, coloured brightness", kit::raster::BlendMode::alpha, 200, 255, 30, 128},
    {"alpha 255", kit::raster::BlendMode::alpha, 255, 255, 255, 255},
};

struct Placement {
    const char* name;
    int x, y;
};

// A 37x23 picture on a 64x40 target: inside, across each edge and corner,
// larger than what is left, and wholly outside.
const Placement placements[] = {
    {"inside", 5, 7},
    {"at the origin", 0, 0},
    {"across the left edge", -11, 4},
    {"across the top edge", 3, -9},
    {"across the right edge", 50, 2},
    {"across the bottom edge", 10, 30},
    {"across two corners", -30, 35},
    {"far corner", 63, 39},
    {"wholly left", -37, 0},
    {"wholly below", 0, 40},
};

struct KindCase {
    const char* name;
    Kind kind;
};

const KindCase kinds[] = {
    {"opaque picture", Kind::opaque},
    {"label layer", Kind::label_layer},
    {"every alpha", Kind::every_alpha},
    {"transparent picture", Kind::transparent},
};

DrawState state_of(const StateCase& c) {
    DrawState state;
    state.blend = c.blend;
    state.blend_param = c.param;
    state.bright_red = c.red;
    state.bright_green = c.green;
    state.bright_blue = c.blue;
    return state;
}

// The first pixel where two images differ, or "" when they are the same.
std::string first_difference(const Image& got, const Image& want) {
    for (size_t i = 0; i < want.pixels.size(); ++i) {
        if (got.pixels[i] != want.pixels[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "at (%zu, %zu): 0x%08x, the plain rule 0x%08x",
                          i % static_cast<size_t>(want.width), i / static_cast<size_t>(want.width), got.pixels[i],
                          want.pixels[i]);
            return text;
        }
    }
    return "";
}

TEST(RasterPaths, PicturesDrawAsThePlainRuleInEveryCase) {
    uint32_t seed = 7;
    for (const KindCase& kind : kinds) {
        const Image source = make_picture(kind.kind, 37, 23, ++seed);
        const kit::raster::Runs runs = kit::raster::find_runs(source);
        for (const bool opaque_destination : {true, false}) {
            const Image destination = make_destination(opaque_destination, 64, 40, ++seed);
            for (const StateCase& state_case : states) {
                const DrawState state = state_of(state_case);
                for (const Placement& at : placements) {
                    const std::string where = std::string(kind.name) + ", " +
                                              (opaque_destination ? "opaque" : "partly transparent") +
                                              " destination, " + state_case.name + ", " + at.name;
                    for (const Transparency transparency : {Transparency::ignore, Transparency::honour}) {
                        Image want = destination;
                        kit_test::draw_by_rule(want, at.x, at.y, source, transparency, state);
                        Image got = destination;
                        kit::raster::draw_image(got, at.x, at.y, source, transparency, state);
                        EXPECT_EQ(first_difference(got, want), "")
                            << where << (transparency == Transparency::honour ? ", honoured" : ", ignored");
                    }
                    Image want = destination;
                    kit_test::draw_by_rule(want, at.x, at.y, source, Transparency::honour, state);
                    Image got = destination;
                    kit::raster::draw_image(got, at.x, at.y, source, runs, state);
                    EXPECT_EQ(first_difference(got, want), "") << where << ", through its runs";
                }
            }
        }
    }
}

TEST(RasterPaths, BoxesFillAsThePlainRuleInEveryCase) {
    uint32_t seed = 11;
    for (const bool opaque_destination : {true, false}) {
        const Image destination = make_destination(opaque_destination, 64, 40, ++seed);
        for (const StateCase& state_case : states) {
            for (const Placement& at : placements) {
                Image want = destination;
                reference_fill(want, at.x, at.y, at.x + 37, at.y + 23, 0x3a7fd2, state_of(state_case));
                Image got = destination;
                kit::raster::fill_box(got, at.x, at.y, at.x + 37, at.y + 23, 0x3a7fd2, state_of(state_case));
                EXPECT_EQ(first_difference(got, want), "") << (opaque_destination ? "opaque" : "partly transparent")
                                                           << " destination, " << state_case.name << ", " << at.name;
            }
        }
    }
}

struct RunsCase {
    const char* name;
    std::vector<uint32_t> alphas;  // one row
    std::vector<kit::raster::Run> runs;
};

TEST(RasterPaths, RunsSplitARowByKindAndLeaveOutTransparentPixels) {
    const RunsCase cases[] = {
        {"empty row", {}, {}},
        {"wholly transparent", {0, 0, 0}, {}},
        {"wholly opaque", {255, 255, 255}, {{0, 3, true}}},
        {"opaque between gaps", {0, 255, 255, 0}, {{1, 3, true}}},
        {"soft edges", {0, 40, 255, 255, 200, 0}, {{1, 2, false}, {2, 4, true}, {4, 5, false}}},
        {"partly transparent stretch", {1, 128, 254}, {{0, 3, false}}},
        {"ends at the last pixel", {0, 0, 9}, {{2, 3, false}}},
    };
    for (const RunsCase& c : cases) {
        Image row = kit::raster::make_image(static_cast<int>(c.alphas.size()), 1, 0);
        for (size_t i = 0; i < c.alphas.size(); ++i) row.pixels[i] = c.alphas[i] << 24 | 0x123456u;
        const kit::raster::Runs found = kit::raster::find_runs(row);
        ASSERT_EQ(found.row_start.size(), 2u) << c.name;
        ASSERT_EQ(found.runs.size(), c.runs.size()) << c.name;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(found.runs[i].begin, c.runs[i].begin) << c.name << ", run " << i;
            EXPECT_EQ(found.runs[i].end, c.runs[i].end) << c.name << ", run " << i;
            EXPECT_EQ(found.runs[i].opaque, c.runs[i].opaque) << c.name << ", run " << i;
        }
    }
}

}  // namespace
