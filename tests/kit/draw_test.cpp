// The rasterizer's rules as the drill sees them through the kit's drawing
// operations on the headless backend.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "kit/draw/raster.h"

namespace {

using kit_test::argb_near;
using kit_test::HeadlessKit;

// Opaque black, what a cleared back screen holds.
constexpr uint32_t black = 0xFF000000u;

using DrawTest = HeadlessKit;

// A box and one pixel to probe, with whether the box must cover it.
struct BoxCase {
    const char* name;
    int x1, y1, x2, y2;
    int probe_x, probe_y;
    bool filled;
};

// DrawBox covers x1 <= x < x2 and y1 <= y < y2, clipped to the 800 by 600 back screen, and covers
// nothing when x2 is not past x1.
TEST_F(DrawTest, BoxFillsHalfOpenArea) {
    const BoxCase cases[] = {
        {"top-left corner", 10, 20, 30, 40, 10, 20, true},
        {"last column and row", 10, 20, 30, 40, 29, 39, true},
        {"right edge excluded", 10, 20, 30, 40, 30, 25, false},
        {"bottom edge excluded", 10, 20, 30, 40, 15, 40, false},
        {"left of it", 10, 20, 30, 40, 9, 25, false},
        {"clipped at the screen's corner", -5, -5, 3, 3, 0, 0, true},
        {"clipped at the far corner", 790, 590, 900, 900, 799, 599, true},
        {"empty when x1 == x2", 50, 50, 50, 60, 50, 55, false},
        {"empty when reversed", 60, 60, 50, 70, 55, 65, false},
    };
    for (const BoxCase& c : cases) {
        // Cleared per case so one case's box cannot light another's probe.
        ClearDrawScreen(nullptr);
        ASSERT_EQ(DrawBox(c.x1, c.y1, c.x2, c.y2, 0x123456, TRUE), 0);
        EXPECT_EQ(pixel(KIT_SCREEN_BACK, c.probe_x, c.probe_y), c.filled ? 0xFF123456u : black) << c.name;
    }
}

struct BlendCase {
    const char* name;
    int mode, param;
    int bright;
    uint32_t expected;  // a 0x204080 box over white
};

// Half over white follows about src·param/255 + dst·(255 − param)/255 per channel: red
// 0x20·128/255 + 0xFF·127/255 ≈ 16 + 127 = 143 = 0x8F. Brightness scales the source first,
// 0x20·128/255 ≈ 0x10, which the last case then blends to 8 + 127 = 0x87. The param is clamped to
// 0..255 and brightness to at most 255.
TEST_F(DrawTest, BlendAndBrightnessArithmetic) {
    const BlendCase cases[] = {
        {"opaque", KIT_BLENDMODE_NOBLEND, 0, 255, 0xFF204080},
        {"half over white", KIT_BLENDMODE_ALPHA, 128, 255, 0xFF8F9FBF},
        {"zero opacity leaves white", KIT_BLENDMODE_ALPHA, 0, 255, 0xFFFFFFFF},
        {"param clamped above", KIT_BLENDMODE_ALPHA, 999, 255, 0xFF204080},
        {"param clamped below", KIT_BLENDMODE_ALPHA, -7, 255, 0xFFFFFFFF},
        {"brightness 128", KIT_BLENDMODE_NOBLEND, 0, 128, 0xFF102040},
        {"brightness clamped", KIT_BLENDMODE_NOBLEND, 0, 300, 0xFF204080},
        {"brightness and blend", KIT_BLENDMODE_ALPHA, 128, 128, 0xFF878F9F},
    };
    for (const BlendCase& c : cases) {
        // Blend mode and brightness persist between calls, so each case first lays an opaque white
        // base under plain settings.
        SetDrawBlendMode(KIT_BLENDMODE_NOBLEND, 0);
        SetDrawBright(255, 255, 255);
        DrawBox(0, 0, 10, 10, 0xFFFFFF, TRUE);
        SetDrawBlendMode(c.mode, c.param);
        SetDrawBright(c.bright, c.bright, c.bright);
        DrawBox(0, 0, 10, 10, 0x204080, TRUE);
        // A tolerance of 1 absorbs the rounding of the division.
        EXPECT_TRUE(argb_near(pixel(KIT_SCREEN_BACK, 5, 5), c.expected, 1)) << c.name;
    }
}

TEST_F(DrawTest, FreshScreenIsTransparentAndDrawsAsBlackWhenOpaque) {
    // A fresh screen with transparency holds only zero pixels, fully transparent.
    const int screen = MakeScreen(800, 600, TRUE);
    ASSERT_NE(screen, -1);
    EXPECT_EQ(pixel(screen, 0, 0), 0u);
    EXPECT_EQ(pixel(screen, 799, 599), 0u);
    ASSERT_EQ(SetDrawScreen(screen), 0);
    DrawBox(100, 100, 110, 110, 0xFF0000, TRUE);
    SetDrawScreen(KIT_SCREEN_BACK);
    DrawBox(0, 0, 800, 600, 0x00FF00, TRUE);
    // Transparency honoured: the green shows around the box.
    DrawGraph(0, 0, screen, TRUE);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 50, 50), 0xFF00FF00u);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 105, 105), 0xFFFF0000u);
    // Opaque: every pixel drawn, the untouched ones black.
    DrawGraph(0, 0, screen, FALSE);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 50, 50), black);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 105, 105), 0xFFFF0000u);
}

// 0x80 red over opaque blue blends to 0x80 red and 0x7F blue: 255·128/255 = 128 and 255·127/255 =
// 127.
TEST_F(DrawTest, GraphWithPartialAlphaBlendsOverTheScreen) {
    kit::raster::Image half = kit::raster::make_image(4, 4, 0x80FF0000u);
    kit::raster::Image target = kit::raster::make_image(4, 4, 0xFF0000FFu);
    kit::raster::draw_image(target, 0, 0, half, kit::raster::Transparency::honour, {});
    EXPECT_TRUE(argb_near(target.pixels[0], 0xFF80007F, 1));
    // Ignoring transparency, the copy writes the source colour made opaque; pixel (3, 3) lies
    // inside the copy at (2, 2), while pixel (1, 1) outside it keeps the earlier blend.
    kit::raster::draw_image(target, 2, 2, half, kit::raster::Transparency::ignore, {});
    EXPECT_EQ(target.pixels[3 * 4 + 3], 0xFFFF0000u);
    EXPECT_TRUE(argb_near(target.pixels[1 * 4 + 1], 0xFF80007F, 1));  // outside the copy
}

// The 20 by 20 card placed at (-10, -10) covers back pixels 0 to 9, and at (790, 590) covers 790
// to 799 and 590 to 599; the probes sit on either side of each clipped edge.
TEST_F(DrawTest, GraphIsClippedAtEveryEdge) {
    const int screen = MakeScreen(20, 20, FALSE);
    SetDrawScreen(screen);
    DrawBox(0, 0, 20, 20, 0xABCDEF, TRUE);
    SetDrawScreen(KIT_SCREEN_BACK);
    DrawGraph(-10, -10, screen, FALSE);
    DrawGraph(790, 590, screen, FALSE);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 9, 9), 0xFFABCDEFu);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 10, 10), black);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 799, 599), 0xFFABCDEFu);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 789, 599), black);
}

// Handles -1 and 0, an unmade number, a deleted screen and a zero-width screen all fail with -1
// and draw nothing.
TEST_F(DrawTest, HandlesThatNameNothingAreIgnored) {
    EXPECT_EQ(DrawGraph(0, 0, -1, TRUE), -1);
    EXPECT_EQ(DrawGraph(0, 0, 0, TRUE), -1);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 0, 0), black);
    EXPECT_EQ(DeleteGraph(0), -1);
    EXPECT_EQ(DeleteGraph(-1), -1);
    EXPECT_EQ(DeleteGraph(123456), -1);
    EXPECT_EQ(SetDrawScreen(-1), -1);
    const int screen = MakeScreen(800, 600, TRUE);
    EXPECT_EQ(DeleteGraph(screen), 0);
    // A second delete of the same screen fails, and the deleted screen can no longer be the
    // target.
    EXPECT_EQ(DeleteGraph(screen), -1);
    EXPECT_EQ(SetDrawScreen(screen), -1);
    EXPECT_EQ(MakeScreen(0, 600, TRUE), -1);
}

// Once the target screen is deleted, drawing goes to the back screen instead of failing.
TEST_F(DrawTest, DeletingTheDrawTargetFallsBackToTheBackScreen) {
    const int screen = MakeScreen(10, 10, TRUE);
    SetDrawScreen(screen);
    DeleteGraph(screen);
    EXPECT_EQ(DrawBox(0, 0, 1, 1, 0xFFFFFF, TRUE), 0);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 0, 0), 0xFFFFFFFFu);
}

// A clear gives the back screen opaque black but a screen made with transparency zero pixels.
TEST_F(DrawTest, ClearMakesTheBackScreenBlackAndAScreenTransparent) {
    DrawBox(0, 0, 800, 600, 0xFFFFFF, TRUE);
    ASSERT_EQ(ClearDrawScreen(nullptr), 0);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 400, 300), black);
    const int screen = MakeScreen(8, 8, TRUE);
    SetDrawScreen(screen);
    DrawBox(0, 0, 8, 8, 0xFFFFFF, TRUE);
    ClearDrawScreen(nullptr);
    EXPECT_EQ(pixel(screen, 4, 4), 0u);
}

// Pixel 1 takes the old blue of pixel 0, and pixel 2 the old black of pixel 1, not the blue just
// written beside it: the draw reads the screen as it was before the draw began.
TEST_F(DrawTest, ScreenDrawnOntoItselfReadsItsOldPixels) {
    const int screen = MakeScreen(4, 1, FALSE);
    SetDrawScreen(screen);
    DrawBox(0, 0, 1, 1, 0x0000FF, TRUE);
    DrawGraph(1, 0, screen, FALSE);
    EXPECT_EQ(pixel(screen, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(screen, 2, 0), black);
}

// A screen drawn with its transparency honoured is drawn from its visible
// runs, which must follow every later drawing on it: after each step the
// copy shows the screen's opaque pixels, and blue where it is transparent.
TEST_F(DrawTest, ScreenDrawnOnAfterItWasCopiedCopiesItsNewPixels) {
    constexpr uint32_t blue = 0xFF0000FFu;
    const int screen = MakeScreen(20, 16, TRUE);
    // Opaque and never drawn on, so it stamps black over the columns it covers.
    const int black_card = MakeScreen(6, 16, FALSE);
    struct Step {
        const char* name;
        std::function<void()> draw;
    };
    const Step steps[] = {
        {"a box", [] { DrawBox(8, 0, 12, 16, 0x00FF00, TRUE); }},
        {"a picture", [&] { DrawGraph(-1, 0, black_card, FALSE); }},
        {"text", [] { DrawFormatString(2, 0, 0xFFFFFF, "%s", "WW"); }},
        {"a clear", [] { ClearDrawScreen(nullptr); }},
    };
    std::vector<uint32_t> before = kit::headless::graph_pixels(screen, nullptr, nullptr);
    for (const Step& step : steps) {
        SetDrawScreen(KIT_SCREEN_BACK);
        DrawBox(0, 0, 20, 16, 0x0000FF, TRUE);
        DrawGraph(0, 0, screen, TRUE);  // finds the runs of the screen as it is
        SetDrawScreen(screen);
        step.draw();
        const std::vector<uint32_t> now = kit::headless::graph_pixels(screen, nullptr, nullptr);
        // Each step must change the screen, or the check below would pass on stale runs as well.
        EXPECT_NE(now, before) << step.name << " changed nothing";
        before = now;
        SetDrawScreen(KIT_SCREEN_BACK);
        DrawBox(0, 0, 20, 16, 0x0000FF, TRUE);
        DrawGraph(0, 0, screen, TRUE);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 20; ++x) {
                const uint32_t own = now[static_cast<size_t>(y) * 20 + x];
                const uint32_t alpha = own >> 24;
                // Partly transparent pixels would blend with the blue, so only fully clear and
                // fully opaque ones are checked.
                if (alpha != 0 && alpha != 0xFF) continue;
                EXPECT_EQ(pixel(KIT_SCREEN_BACK, x, y), alpha == 0 ? blue : own) << step.name << " " << x << "," << y;
            }
        }
    }
}

// No fixture here, so Kit_Init has not run and each call fails with -1.
TEST(DrawWithoutKit, OperationsFailBeforeKitInit) {
    EXPECT_EQ(DrawBox(0, 0, 1, 1, 0, TRUE), -1);
    EXPECT_EQ(MakeScreen(800, 600, TRUE), -1);
    EXPECT_EQ(ScreenFlip(), -1);
    EXPECT_EQ(ProcessMessage(), -1);
}

}  // namespace
