// The rasterizer's and the sound loader's quick roads against their plain
// arithmetic: draw_image must give exactly the pixels of the per-pixel
// compositing rule for every mix of transparency, brightness and opacity,
// and the 16-bit conversion must interpolate, map channels and count frames
// as its contract says.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kit/draw/raster.h"
#include "kit/draw/raster_pixel.h"
#include "kit/sound/mixer.h"
#include "tests/kit/raster_rule.h"

namespace {

using kit::raster::BlendMode;
using kit::raster::DrawState;
using kit::raster::Image;
using kit::raster::Transparency;
namespace pixel = kit::raster::pixel;

// Pixels whose alpha is mostly 0 or 255 (as pictures and label layers are),
// with some in between.
Image random_image(std::mt19937& random, int width, int height) {
    // make_image fills every pixel with 0, but the loop below overwrites each one, so that fill
    // never reaches the result.
    Image image = kit::raster::make_image(width, height, 0);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    // Six equally likely kinds: 0 and 1 give alpha 0, 2 and 3 give alpha 255, and 4 and 5 draw any
    // byte. About a third of the pixels are fully transparent, a third opaque, and the rest take
    // an arbitrary alpha.
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    for (uint32_t& p : image.pixels) {
        const int k = kind(random);
        // For example, k = 3 gives alpha 255, and k = 5 gives whatever byte(random) draws, such as
        // 128.
        const uint32_t alpha = k <= 1 ? 0 : k <= 3 ? 255 : byte(random);
        // Alpha goes in the top byte above a 24-bit colour; colour never exceeds 0xFFFFFF, so the
        // OR cannot disturb the alpha.
        p = alpha << 24 | colour(random);
    }
    return image;
}

TEST(FastPath, DrawImageMatchesTheCompositingRule) {
    // A fixed seed makes each run draw the same 400 rounds, so the round number in a failure
    // message reproduces that failure.
    std::mt19937 random(20261214);
    // The range reaches past 0..255 on both sides, so the rule and draw_image are also compared on
    // opacities and brightnesses out of range.
    std::uniform_int_distribution<int> factor(-20, 280);
    std::uniform_int_distribution<int> coin(0, 1);
    // Offsets from -12 to 30 push sources of up to 29x17 off every edge of the 37x23 target (30 +
    // 29 > 37), so clipping is compared as well.
    std::uniform_int_distribution<int> place(-12, 30);
    for (int round = 0; round < 400; ++round) {
        // Destinations opaque (the back screen) or not (an offscreen with alpha).
        Image target = random_image(random, 37, 23);
        // In half the rounds every destination alpha is forced to 255.
        if (coin(random)) {
            for (uint32_t& p : target.pixels) p |= 0xFF000000u;
        }
        // Sizes cycle through widths 1..29 and heights 1..17; round 30, for instance, draws a 2x14
        // source.
        const Image source = random_image(random, 1 + round % 29, 1 + round % 17);
        DrawState state;
        state.blend = coin(random) ? BlendMode::alpha : BlendMode::none;
        // A random factor would hit 255 only once in 301 draws, so every fifth round takes 255
        // exactly to cover full opacity often.
        state.blend_param = round % 5 == 0 ? 255 : factor(random);
        const bool bright = coin(random);
        // Without brightness all three channels stay at 255, so that setting is compared in about
        // half the rounds.
        state.bright_red = bright ? factor(random) : 255;
        state.bright_green = bright ? factor(random) : 255;
        state.bright_blue = bright ? factor(random) : 255;
        const Transparency transparency = coin(random) ? Transparency::honour : Transparency::ignore;
        const int x = place(random);
        const int y = place(random);
        // The copy is taken before either draw, so the rule and the fast path start from identical
        // pixels.
        Image expected = target;
        kit_test::draw_by_rule(expected, x, y, source, transparency, state);
        kit::raster::draw_image(target, x, y, source, transparency, state);
        // The first mismatch stops the test, and the message carries every random choice of that
        // round.
        ASSERT_EQ(target.pixels, expected.pixels)
            << "round " << round << " honour " << (transparency == Transparency::honour) << " blend "
            << (state.blend == BlendMode::alpha) << " param " << state.blend_param << " bright " << state.bright_red
            << "," << state.bright_green << "," << state.bright_blue;
    }
}

TEST(FastPath, EveryOpacityAndSourceAlphaOverEveryKindOfDestination) {
    // Exhaustive in the two alphas for a few colours: the corners (0, 255)
    // are where a quick road would most likely differ.
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x7F80FE, 0x123456};
    // The destinations cover opaque, fully transparent and partly transparent pixels.
    const uint32_t destinations[] = {0xFF000000, 0xFFFFFFFF, 0xFF40A0C0, 0x00000000, 0x80FF8000, 0x01020304};
    // Steps of 3 visit 86 opacities, including both 0 and 255, since 255 = 3 × 85.
    for (int opacity = 0; opacity <= 255; opacity += 3) {
        // Row c holds colour c and column a has alpha a, so one draw covers every source alpha for
        // each colour.
        Image source = kit::raster::make_image(256, 4, 0);
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 4; ++c) {
                // Row-major index: colour 2 at alpha 10 lands at 2 × 256 + 10 = 522.
                source.pixels[static_cast<size_t>(c) * 256 + a] = static_cast<uint32_t>(a) << 24 | colours[c];
            }
        }
        DrawState state;
        state.blend = BlendMode::alpha;
        state.blend_param = opacity;
        // Odd opacities also scale green to 100, so brightness combined with opacity is checked;
        // even opacities leave green at 255.
        state.bright_green = opacity % 2 ? 100 : 255;
        for (const uint32_t d : destinations) {
            for (const Transparency t : {Transparency::honour, Transparency::ignore}) {
                // The target matches the source's size and is drawn at (0,0), so each source pixel
                // meets exactly one destination pixel.
                Image target = kit::raster::make_image(256, 4, d);
                Image expected = target;
                kit_test::draw_by_rule(expected, 0, 0, source, t, state);
                kit::raster::draw_image(target, 0, 0, source, t, state);
                ASSERT_EQ(target.pixels, expected.pixels) << "opacity " << opacity << " destination " << d;
            }
        }
    }
}

// Samples as the little-endian bytes convert_s16 reads.
std::vector<uint8_t> bytes_of(const std::vector<int16_t>& samples) {
    // Each sample becomes two bytes, low byte first; the cast through uint16_t keeps the
    // two's-complement bits, so -2 gives 0xFE, 0xFF.
    std::vector<uint8_t> bytes;
    for (const int16_t v : samples) {
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v)));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return bytes;
}

struct ConvertCase {
    const char* name;
    std::vector<int16_t> in;
    int in_channels, in_rate, out_channels, out_rate;
    std::vector<int16_t> expected;
};

// Worked example for the first case: 3 mono frames at 22050 become 6 at 44100. Each output frame
// takes the source frame it falls on or the midpoint (50, then -50 reads as 0), the last frame is
// held, and each value is written to both channels.
TEST(FastPath, ConvertInterpolatesMapsChannelsAndCountsFrames) {
    const ConvertCase cases[] = {
        {"mono doubled to stereo, last frame held",
         {0, 100, -100},
         1,
         22050,
         2,
         44100,
         {0, 0, 50, 50, 100, 100, 0, 0, -100, -100, -100, -100}},
        {"same format copied", {1, 2, 3, 4}, 2, 44100, 2, 44100, {1, 2, 3, 4}},
        {"stereo averaged to mono", {10, 20, -7, -8}, 2, 8000, 1, 8000, {15, -8}},
        {"halved rate keeps every other frame", {5, 6, 7, 8, 9}, 1, 44100, 1, 22050, {5, 7}},
        {"a third up: weights 0, 1/3, 2/3", {0, 300}, 1, 1, 1, 3, {0, 100, 200, 300, 300, 300}},
        {"extremes do not overflow", {-32768, 32767}, 1, 1, 1, 2, {-32768, 0, 32767, 32767}},
        {"empty stays empty", {}, 1, 22050, 2, 44100, {}},
    };
    for (const ConvertCase& c : cases) {
        kit::mixer::SoundData data;
        // The loop points are set before the call and checked after it, to show that conversion
        // leaves them as they were.
        data.loop_start = 3;
        data.loop_end = 9;
        // Frames are samples per channel: {10, 20, -7, -8} in stereo is 2 frames.
        const int64_t frames = static_cast<int64_t>(c.in.size()) / c.in_channels;
        const std::vector<uint8_t> in = bytes_of(c.in);
        ASSERT_TRUE(
            kit::mixer::convert_s16(in.data(), frames, c.in_channels, c.in_rate, c.out_channels, c.out_rate, data))
            << c.name;
        EXPECT_EQ(data.samples, c.expected) << c.name;
        EXPECT_EQ(data.channels, c.out_channels) << c.name;
        // Integer division fixes the count: 5 frames halved give 5 × 22050 / 44100 = 2, matching
        // {5, 7}.
        EXPECT_EQ(data.frames, frames * c.out_rate / c.in_rate) << c.name;
        EXPECT_EQ(data.loop_start, 3) << c.name;
        EXPECT_EQ(data.loop_end, 9) << c.name;
    }
}

TEST(FastPath, ConvertRefusesWhatItDoesNotTake) {
    // Twelve zero bytes cover the largest case, 2 frames × 3 channels × 2 bytes.
    const uint8_t in[12] = {};
    struct Bad {
        const char* name;
        int64_t frames;
        int in_channels, in_rate, out_channels, out_rate;
    };
    // Each case spoils exactly one argument, so each refusal is checked on its own.
    const Bad cases[] = {
        {"three source channels", 2, 3, 8000, 2, 8000}, {"no output channels", 2, 1, 8000, 0, 8000},
        {"zero source rate", 2, 1, 0, 2, 8000},         {"negative output rate", 2, 1, 8000, 2, -1},
        {"negative frames", -1, 1, 8000, 2, 8000},
    };
    for (const Bad& c : cases) {
        kit::mixer::SoundData data;
        // The data is preset so the test can see that a refused call leaves both samples and
        // frames untouched.
        data.samples = {42};
        data.frames = 1;
        EXPECT_FALSE(kit::mixer::convert_s16(in, c.frames, c.in_channels, c.in_rate, c.out_channels, c.out_rate, data))
            << c.name;
        EXPECT_EQ(data.samples, std::vector<int16_t>{42}) << c.name;
        EXPECT_EQ(data.frames, 1) << c.name;
    }
}

}  // namespace
