// The sdl window's arithmetic and its judgement of a GL renderer, without a
// display: where the 800x600 frame goes in a window of any size, and which
// GL_RENDERER strings name a software rasterizer.
#include <gtest/gtest.h>

#include "kit/backend/sdl_window.h"

namespace {

using kit::backend::frame_rect;
using kit::backend::is_software_rasterizer;

// One output size and the rectangle the frame must occupy in it.
struct FrameCase {
    const char* name;
    int width, height;
    SDL_Rect want;
};

TEST(SdlWindow, FrameKeepsItsAspectCentredInAnyOutput) {
    // For example, at 1920x1080 the scale is 1080 / 600 = 1.8, giving width 1440 and x = (1920 -
    // 1440) / 2 = 240. At 1366x768 the width is 1024 and x = 171. A zero or negative side gives an
    // all-zero rectangle.
    const FrameCase cases[] = {
        {"the frame's own size", 800, 600, {0, 0, 800, 600}},
        {"full HD: bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
        {"4:3 larger: no bars", 1024, 768, {0, 0, 1024, 768}},
        {"5:4: bars above and below", 1280, 1024, {0, 32, 1280, 960}},
        {"portrait", 1080, 1920, {0, 555, 1080, 810}},
        {"ultra-wide", 3440, 1440, {760, 0, 1920, 1440}},
        {"smaller than the frame", 400, 300, {0, 0, 400, 300}},
        {"odd sizes round to the nearest pixel", 1366, 768, {171, 0, 1024, 768}},
        {"one pixel", 1, 1, {0, 0, 1, 1}},
        {"empty", 0, 768, {0, 0, 0, 0}},
        {"negative", -5, 10, {0, 0, 0, 0}},
    };
    for (const FrameCase& c : cases) {
        const SDL_Rect got = frame_rect(c.width, c.height);
        EXPECT_EQ(got.x, c.want.x) << c.name;
        EXPECT_EQ(got.y, c.want.y) << c.name;
        EXPECT_EQ(got.w, c.want.w) << c.name;
        EXPECT_EQ(got.h, c.want.h) << c.name;
    }
}

TEST(SdlWindow, SoftwareRasterizersAreKnownByName) {
    // The upper-case name requires the match to ignore case.
    for (const char* software : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa X11 swrast", "LLVMPIPE"}) {
        EXPECT_TRUE(is_software_rasterizer(software)) << software;
    }
    // The first string contains LLVM without being software, so that word alone must not count;
    // the empty string and null must both give false.
    const char* const gpus[] = {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)",
                                "Mesa Intel(R) UHD Graphics 620", "NVIDIA GeForce GTX 1060/PCIe/SSE2", "", nullptr};
    for (const char* gpu : gpus) {
        EXPECT_FALSE(is_software_rasterizer(gpu)) << (gpu ? gpu : "null");
    }
}

}  // namespace
