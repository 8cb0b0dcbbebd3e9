// The one UTF-16 path conversion: any byte path round-trips (bytes that are
// not UTF-8 as the lone surrogates U+DC80-U+DCFF), and nothing else is
// substituted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/conv_string.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(PathConversion, BytesToUtf16AndBackGiveTheSameBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::u16string> wide;
    };
    const std::vector<Case> cases = {
        {"ascii and kanji", "se/\xe8\xa8\xad\xe5\xae\x9a.ini", u"se/設定.ini"},
        {"four bytes", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"U+FFFD itself", "a\xef\xbf\xbd.png", u"a\uFFFD.png"},
        {"empty", "", u""},
        // 計算ドリル in CP932, as unzip leaves a folder name.
        {"shift_jis folder", "/tmp/\x8c\x76\x8e\x5a\x83\x68\x83\x8a\x83\x8b/image",
         u"/tmp/\xDC8Cv\xDC8EZ\xDC83h\xDC83\xDC8A\xDC83\xDC8B/image"},
        {"invalid byte", "bad\xff.png", u"bad\xDCFF.png"},
        {"stray continuation", "a\x80.png", u"a\xDC80.png"},
        {"valid beside invalid", "\xc3\xa9\xff", u"é\xDCFF"},
        {"overlong slash", "a\xc0\xaf.png", u"a\xDCC0\xDCAF.png"},
        {"overlong three bytes", "a\xe0\x80\xaf.png", u"a\xDCE0\xDC80\xDCAF.png"},
        {"encoded surrogate", "a\xed\xa0\x80.png", u"a\xDCED\xDCA0\xDC80.png"},
        {"encoded escape surrogate", "\xed\xb2\x80", u"\xDCED\xDCB2\xDC80"},
        {"above U+10FFFF", "a\xf4\x90\x80\x80.png", u"a\xDCF4\xDC90\xDC80\xDC80.png"},
        {"cut inside", "a\xe3\x81.png", u"a\xDCE3\xDC81.png"},
        {"cut at the end", "a\xef\xbf", u"a\xDCEF\xDCBF"},
        // A path would end at the NUL and name another file.
        {"NUL inside", std::string("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::utf16_from_utf8(c.bytes), c.wide) << c.name;
        if (c.wide) {
            EXPECT_EQ(platform::utf8_from_utf16(*c.wide), c.bytes) << c.name;
        }
    }
}

TEST(PathConversion, EveryEscapedByteMapsBothWays) {
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string raw(1, static_cast<char>(byte));
        const std::u16string escaped(1, static_cast<char16_t>(0xDC00 + byte));
        EXPECT_EQ(platform::utf16_from_utf8(raw), escaped) << byte;
        EXPECT_EQ(platform::utf8_from_utf16(escaped), raw) << byte;
    }
}

// A name from the disk keeps its 0x5C bytes apart from the "\" that
// separates the archive layer's paths: ソロバン, 表計算 and 予定 in CP932 hold
// 0x5C as a second byte, and a UTF-8 name may hold "\" itself. Each reads
// back as its bytes; a caller's "\" reads as the byte too.
TEST(PathConversion, ByteBackslashOfANameFromTheDiskIsEscapedAndReadsBack) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string wide;
    };
    const std::vector<Case> cases = {
        {"soroban", "\x83\x5c\x83\x8d\x83\x6f\x83\x93", u"\xDC83\xDC5C\xDC83\xDC8D\xDC83o\xDC83\xDC93"},
        {"hyoukeisan", "/\x95\x5c\x8c\x76\x8e\x5a/", u"/\xDC95\xDC5C\xDC8Cv\xDC8EZ/"},
        {"yotei", "\x97\x5c\x92\xe8", u"\xDC97\xDC5C\xDC92\xDCE8"},
        {"backslash in a UTF-8 name", "a\\z\xe8\xa1\xa8", u"a\xDC5Cz表"},
        {"no backslash", "se/\xe8\xa8\xad.ini", u"se/設.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::utf16_from_disk(c.bytes), c.wide) << c.name;
        EXPECT_EQ(platform::utf8_from_utf16(c.wide), c.bytes) << c.name;
    }
    // A caller's own path keeps "\" as the character, which reads as the same
    // byte.
    EXPECT_EQ(platform::utf16_from_utf8("a\\b"), u"a\\b");
    EXPECT_EQ(platform::utf8_from_utf16(u"a\\b"), "a\\b");
    EXPECT_EQ(platform::utf16_from_disk(std::string("a\0b", 3)), std::nullopt);
}

TEST(PathConversion, Utf16ThatNamesNoBytesFails) {
    struct Case {
        const char* name;
        std::u16string wide;
        std::optional<std::string> bytes;
    };
    const std::vector<Case> cases = {
        {"pair", u"\xD83D\xDE00", "\xf0\x9f\x98\x80"},
        {"escapes of a cut sequence",
         u"\xDCE3\xDC81"
         u"a",
         "\xe3\x81"
         "a"},
        {"escape before a real character", u"\xDCE3\x0081", "\xe3\xc2\x81"},
        {"high surrogate alone",
         u"a\xD800"
         u"b",
         std::nullopt},
        {"high surrogate at the end", u"a\xD83D", std::nullopt},
        {"low surrogate below the escapes", u"a\xDC7F", std::nullopt},
        {"low surrogate beside the escaped backslash", u"a\xDC5B", std::nullopt},
        {"low surrogate above the escapes", u"a\xDD00", std::nullopt},
        {"last low surrogate", u"\xDFFF", std::nullopt},
        // The escapes spell "é": that file's one UTF-16 form is U+00E9.
        {"escapes that spell UTF-8", u"\xDCC3\xDCA9", std::nullopt},
        {"NUL inside", std::u16string(u"a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::utf8_from_utf16(c.wide), c.bytes) << c.name;
}

}  // namespace
