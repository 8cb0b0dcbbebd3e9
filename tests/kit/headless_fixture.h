// A headless kit for one test: started in SetUp with the options the test
// gives, ended in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kit/api/headless.h"
#include "kit/api/kit.h"

namespace kit_test {

class HeadlessKit : public ::testing::Test {
protected:
    virtual kit::headless::Options options() { return {}; }

    void SetUp() override {
        kit::headless::use(options());
        ASSERT_EQ(Kit_Init(), 0);
    }

    void TearDown() override { Kit_End(); }

    // The pixel (x, y) of a graph or of the back screen as drawn so far.
    static uint32_t pixel(int handle, int x, int y) {
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> pixels = kit::headless::graph_pixels(handle, &width, &height);
        EXPECT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << x << "," << y;
        if (!(x >= 0 && y >= 0 && x < width && y < height)) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * width + x];
    }
};

// Each channel of a and b within tolerance of the other.
inline ::testing::AssertionResult argb_near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (ca - cb > tolerance || cb - ca > tolerance) {
            return ::testing::AssertionFailure() << std::hex << "0x" << a << " vs 0x" << b;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kit_test
