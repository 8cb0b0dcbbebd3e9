// Text: place, colour, advances and the edge, through the kit and the
// rasterizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "headless_fixture.h"
#include "kit/draw/raster.h"

namespace {

using kit_test::HeadlessKit;

struct Bounds {
    // The minimums start high and the maximums at -1, so the first differing pixel sets all four.
    // x2 and y2 are exclusive edges, and x2 stays negative only when no pixel differed.
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    bool empty() const { return x2 < 0; }
};

// The box around every pixel that differs from background.
Bounds bounds_of(const kit::raster::Image& image, uint32_t background) {
    Bounds b;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.pixels[static_cast<size_t>(y) * image.width + x] != background) {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                // The +1 makes the edge exclusive: a single pixel at (5, 7) gives the box 5..6 by
                // 7..8.
                b.x2 = std::max(b.x2, x + 1);
                b.y2 = std::max(b.y2, y + 1);
            }
    return b;
}

TEST(TextRaster, PlainTextHasOnlyTheExactColourInsideItsCell) {
    for (int size : {20, 30, 40, 50, 100}) {
        kit::raster::Image image = kit::raster::make_image(800, 200, 0xFF000000u);
        const int width =
            kit::raster::draw_text(image, 40, 30, 0x00EE00, size, kit::raster::FontType::plain, "12+3=あ", {});
        // The five half-width characters "12+3=" advance size/2 each and the full-width あ advances
        // size; at size 30 that is 5 * 15 + 30 = 105.
        ASSERT_EQ(width, 5 * (size / 2) + size) << size;
        const Bounds b = bounds_of(image, 0xFF000000u);
        ASSERT_FALSE(b.empty());
        EXPECT_GE(b.x1, 40);
        EXPECT_GE(b.y1, 30);
        // The ink may reach one pixel past the advance and two pixels below the cell.
        EXPECT_LE(b.x2, 40 + width + 1);
        EXPECT_LE(b.y2, 30 + size + 2);
        // Ink reaches near the top of the cell: the cell starts at y, not the
        // baseline.
        EXPECT_LT(b.y1, 30 + size / 3) << size;
        // The colour is passed without alpha but lands as 0xFF00EE00. No other value may appear,
        // so plain type draws no blended edge pixels.
        for (uint32_t p : image.pixels) {
            ASSERT_TRUE(p == 0xFF000000u || p == 0xFF00EE00u) << std::hex << p;
        }
    }
}

TEST(TextRaster, AdvancesAreFixedForHalfAndFullWidth) {
    using kit::raster::FontType;
    struct Case {
        FontType type;
        const char* text;
        int expected;
    };
    // At size 20, plain type advances 10 for half-width and 20 for full-width, and edge type adds
    // 2 to each. "秒 1.23" is one full-width character (22) plus five half-width ones (5 * 12).
    const Case cases[] = {
        {FontType::plain, "1", 10}, {FontType::plain, "あ", 20}, {FontType::plain, "ab 1", 40},
        {FontType::edge, "1", 12},  {FontType::edge, "あ", 22},  {FontType::edge, "秒 1.23", 22 + 5 * 12},
        {FontType::plain, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::raster::text_width(20, c.type, c.text), c.expected) << c.text;
    }
}

// The black pixels can only come from the outline, since the text is red on white. The box must
// still start at the origin, so the outline does not spill above or left of it.
TEST(TextRaster, EdgeTextIsOutlinedInBlack) {
    kit::raster::Image image = kit::raster::make_image(100, 60, 0xFFFFFFFFu);
    kit::raster::draw_text(image, 10, 10, 0xFF0000, 40, kit::raster::FontType::edge, "I", {});
    bool saw_black = false;
    bool saw_red = false;
    for (uint32_t p : image.pixels) {
        saw_black |= p == 0xFF000000u;
        saw_red |= p == 0xFFFF0000u;
    }
    EXPECT_TRUE(saw_black);
    EXPECT_TRUE(saw_red);
    const Bounds b = bounds_of(image, 0xFFFFFFFFu);
    EXPECT_GE(b.x1, 10);
    EXPECT_GE(b.y1, 10);
}

TEST(TextRaster, InvalidUtf8StillDrawsAndAdvances) {
    // The two bytes that are not valid UTF-8 still advance 40 at size 20, rather than being
    // skipped as zero-width.
    EXPECT_EQ(kit::raster::text_width(20, kit::raster::FontType::plain, "\xff\xc3"), 40);
}

using TextTest = HeadlessKit;

TEST_F(TextTest, DrawFormatStringFormatsDrawsAndLogs) {
    SetFontSize(30);
    ChangeFontType(KIT_FONTTYPE_ANTIALIASING_EDGE);
    // printf rules apply: %2d pads 5 to " 5" and %7.2f pads 1.5 to "   1.50".
    ASSERT_EQ(DrawFormatString(100, 200, 0xFFFF00, "%2d:%7.2f", 5, 1.5), 0);
    const auto texts = kit::headless::texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, " 5:   1.50");
    EXPECT_EQ(texts[0].x, 100);
    EXPECT_EQ(texts[0].y, 200);
    EXPECT_EQ(texts[0].colour, 0xFFFF00u);
    EXPECT_EQ(texts[0].size, 30);
    // The logged text keeps the size and type set before the call; the target is the back screen.
    EXPECT_EQ(texts[0].type, KIT_FONTTYPE_ANTIALIASING_EDGE);
    EXPECT_EQ(texts[0].target, KIT_SCREEN_BACK);
}

TEST_F(TextTest, PlainTextLandsInItsColourAtItsPlace) {
    SetFontSize(20);
    DrawFormatString(300, 400, 0xEEEEEE, "%s", "8");
    bool found = false;
    for (int y = 400; y < 420; ++y)
        for (int x = 300; x < 310; ++x) found |= pixel(KIT_SCREEN_BACK, x, y) == 0xFFEEEEEEu;
    EXPECT_TRUE(found);
    // The column just left of x stays black, so nothing is drawn before the starting x.
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 299, 410), 0xFF000000u);
}

TEST_F(TextTest, LongTextIsCutAt2047BytesWithoutSplittingACharacter) {
    // 2046 'a's plus the three UTF-8 bytes of あ would be 2049 bytes. Cutting at 2047 would leave
    // half of あ, and that half is dropped, so only the 'a's remain.
    const std::string long_text(2046, 'a');
    DrawFormatString(0, 0, 0xFFFFFF, "%sあ", long_text.c_str());
    const auto texts = kit::headless::texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, long_text);
}

TEST_F(TextTest, PollersTakeOnlyTheNewTexts) {
    DrawFormatString(0, 0, 0xFFFFFF, "one");
    DrawFormatString(0, 0, 0xFFFFFF, "two");
    ASSERT_EQ(kit::headless::text_count(), 2u);
    // texts_since(n) skips the first n records, so at n equal to the count it returns nothing.
    const auto tail = kit::headless::texts_since(1);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].text, "two");
    EXPECT_TRUE(kit::headless::texts_since(2).empty());
}

TEST_F(TextTest, FontStateLastsAndRejectsUnknownValues) {
    // Both refused calls return -1 and change nothing: the next text has the size set afterwards
    // and the type is still normal.
    EXPECT_EQ(ChangeFontType(2), -1);
    EXPECT_EQ(SetFontSize(0), -1);
    SetFontSize(50);
    DrawFormatString(0, 0, 0xFFFFFF, "x");
    EXPECT_EQ(kit::headless::texts().back().size, 50);
    EXPECT_EQ(kit::headless::texts().back().type, KIT_FONTTYPE_NORMAL);
}

}  // namespace
