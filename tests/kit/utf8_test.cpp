// UTF-8 for the kit's text (lenient) and paths (strict), on the platform's
// one decoder; and a picture whose file name holds U+FFFD.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "kit/draw/png_codec.h"
#include "kit/draw/utf8.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<char32_t> expected;
    };
    const std::vector<Case> cases = {
        {"ascii", "a1", {'a', '1'}},
        {"two to four bytes", "\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80", {0xE9, 0x3042, 0x1F600}},
        {"U+FFFD itself", "\xef\xbf\xbd", {0xFFFD}},
        {"cut sequence", "\xe3\x81", {0xFFFD, 0xFFFD}},
        {"overlong", "\xc0\xaf", {0xFFFD, 0xFFFD}},
        {"surrogate", "\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"stray continuation then ascii", "\x80z", {0xFFFD, 'z'}},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::utf8::decode(c.text), c.expected) << c.name;
}

TEST(Utf8, PathConversionIsStrict) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"ascii and kanji", "se/\xe8\xa8\xad\xe5\xae\x9a.ini", true, u"se/設定.ini"},
        {"four bytes", "\xf0\x9f\x98\x80", true, u"\U0001F600"},
        {"U+FFFD itself", "a\xef\xbf\xbd.png", true, u"a\uFFFD.png"},
        {"empty", "", true, u""},
        {"invalid byte", "bad\xff.png", false, u""},
        {"stray continuation", "a\x80.png", false, u""},
        {"overlong slash", "a\xc0\xaf.png", false, u""},
        {"overlong three bytes", "a\xe0\x80\xaf.png", false, u""},
        {"surrogate", "a\xed\xa0\x80.png", false, u""},
        {"above U+10FFFF", "a\xf4\x90\x80\x80.png", false, u""},
        {"cut inside", "a\xe3\x81.png", false, u""},
        {"cut at the end", "a\xef\xbf", false, u""},
        {"NUL inside", std::string("a\0b", 3), false, u""},
    };
    for (const Case& c : cases) {
        std::u16string out = u"stale";
        EXPECT_EQ(kit::utf8::to_utf16(c.text, out), c.valid) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(Utf8, OnlyASequenceCutAtTheEndIsDropped) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"whole", "ab\xe3\x81\x82", "ab\xe3\x81\x82"},
        {"three of four bytes", "ab\xf0\x9f\x98", "ab"},
        {"lead only", "ab\xe3", "ab"},
        {"cut after a cut", "a\xe3\xe3\x81", "a\xe3"},
        {"stray byte at the end stays", "ab\x80", "ab\x80"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::utf8::without_cut_end(c.text), c.kept) << c.name;
}

using Utf8PathPicture = kit_test::HeadlessKit;

TEST_F(Utf8PathPicture, PictureWhoseNameHoldsReplacementCharacterLoads) {
    const support::TempFolder folder;
    const std::filesystem::path picture = folder.path() / "title\xef\xbf\xbd.png";
    kit::raster::Image written = kit::raster::make_image(2, 1, 0);
    written.pixels = {0xFF112233u, 0xFF445566u};
    ASSERT_EQ(kit::write_png_file(picture, written), 0);

    const int graph = LoadGraph(picture.c_str(), FALSE);
    EXPECT_NE(graph, -1);
    int width = 0;
    int height = 0;
    EXPECT_EQ(kit::headless::graph_pixels(graph, &width, &height),
              std::vector<std::uint32_t>(written.pixels.begin(), written.pixels.end()));
    EXPECT_EQ(width, 2);
}

}  // namespace
