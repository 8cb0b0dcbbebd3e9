// UTF-8 decoding for text (lenient) and for paths (strict).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/draw/utf8.h"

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
        {"cut sequence", "\xe3\x81", {0xFFFD, 0xFFFD}},
        {"overlong", "\xc0\xaf", {0xFFFD, 0xFFFD}},
        {"surrogate", "\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"stray continuation then ascii", "\x80z", {0xFFFD, 'z'}},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::utf8::decode(c.text), c.expected) << c.name;
}

TEST(Utf8, PathConversionIsStrict) {
    std::u16string out;
    ASSERT_TRUE(kit::utf8::to_utf16("se/\xe8\xa8\xad\xe5\xae\x9a.ini", out));
    EXPECT_EQ(out, u"se/設定.ini");
    ASSERT_TRUE(kit::utf8::to_utf16("\xf0\x9f\x98\x80", out));
    EXPECT_EQ(out, u"\U0001F600");
    EXPECT_FALSE(kit::utf8::to_utf16("bad\xff.png", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(kit::utf8::to_utf16(std::string("a\0b", 3), out));
}

}  // namespace
