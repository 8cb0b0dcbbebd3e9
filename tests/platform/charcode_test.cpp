/*
 * Tests for the platform's character-code layer, where formats are plain numbers (932, 65001, 1200
 * and 1201 for UTF-16 LE and BE, 32766 and 32767 for UTF-32 LE and BE, and others). Two
 * parameterized tables drive ConvString: one of exact conversions and one of refusals, each fed
 * through the terminated helper because ConvString reads a terminated source. The remaining tests
 * cover walking characters, writing them, bounded copies, case and comparison, and the default
 * formats. The last test expects both defaults to read 0 before _SET_DEFAULT_CHARCODEFORMAT, so it
 * holds only while nothing earlier in the process has set them.
 */
#include "platform/charcode.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Bytes of a string in a format, with its terminator (unit-sized zeros).
std::string terminated(std::string bytes, int format) {
    // The terminator is as wide as one unit of the format: one zero byte for UTF-8, two for
    // UTF-16, four for UTF-32.
    bytes.append(static_cast<std::size_t>(GetCharCodeFormatUnitSize(format)), '\0');
    return bytes;
}

// Returns the converted bytes without their terminator. A negative result gives an empty string,
// while the raw code still reaches *result so callers can check it.
std::string converted(const std::string& source, int from, int to, int* result = nullptr) {
    const std::string input = terminated(source, from);
    // 256 bytes is enough room for every row of the conversion table.
    char out[256];
    const int r = ConvString(input.data(), from, out, sizeof out, to);
    if (result != nullptr) *result = r;
    return r < 0 ? std::string() : std::string(out, static_cast<std::size_t>(r));
}

struct Conversion {
    const char* name;
    int from;
    std::string source;
    int to;
    std::string expected;
};

// Test names and failure messages show the row's name.
void PrintTo(const Conversion& row, std::ostream* out) { *out << row.name; }

// ソ and 表 end in 0x5C ("\"), ヂ in 0x61 ("a"): the bytes must survive.
const std::vector<Conversion> conversions = {
    {"cp932_trail_5c_to_utf8", 932, "\x83\x5C\x95\x5C", 65001, "ソ表"},
    {"utf8_to_cp932_trail_5c", 65001, "ソ表\\", 932, "\x83\x5C\x95\x5C\x5C"},
    {"cp932_trail_61_to_utf8", 932, "\x83\x61", 65001, "ヂ"},
    {"cp932_fullwidth_a", 932, "\x82\x81", 65001, "ａ"},
    {"cp932_backslash_stays_backslash", 932, "a\\b", 1200, std::string("a\0\\\0b\0", 6)},
    {"utf8_to_utf16le", 65001, "Aア", 1200, std::string("A\0\xA2\x30", 4)},
    {"utf8_to_utf16be", 65001, "Aア", 1201, std::string("\0A\x30\xA2", 4)},
    {"utf16le_pair_to_utf8", 1200, std::string("\x3D\xD8\x00\xDE", 4), 65001, "😀"},
    {"utf8_to_utf32be", 65001, "A", 32767, std::string("\0\0\0A", 4)},
    {"utf32le_to_utf8", 32766, std::string("\xA2\x30\0\0", 4), 65001, "ア"},
    {"cp1252_euro", 1252, "\x80\xE9", 65001, "€é"},
    {"iso8859_15_euro", 32764, "\xA4", 65001, "€"},
    {"cp949_hangul", 949, "\xC7\xD1", 65001, "한"},
    {"cp936_han", 936, "\xD6\xD0", 65001, "中"},
    {"big5_trail_5c", 950, "\xB3\x5C", 65001, "許"},
    {"ascii_dot_to_utf16", 32765, "..", 1200, std::string(".\0.\0", 4)},
    {"utf8_replacement_character", 65001, "\xEF\xBF\xBD", 1200, "\xFD\xFF"},
    {"empty", 65001, "", 932, ""},
};

class ConvStringTable : public testing::TestWithParam<Conversion> {};

// The returned count must equal the expected byte length, so the count leaves out the terminator.
TEST_P(ConvStringTable, ConvertsExactly) {
    const Conversion& c = GetParam();
    int result = 0;
    EXPECT_EQ(converted(c.source, c.from, c.to, &result), c.expected);
    EXPECT_EQ(result, static_cast<int>(c.expected.size()));
}

// gtest accepts parameter names made only of letters, digits and underscores, which is why the row
// names use underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ConvStringTable, testing::ValuesIn(conversions),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    int from;
    std::string source;
    int to;
};

// Test names and failure messages show the row's name.
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

// Strict both ways: nothing undecodable is skipped and nothing
// unrepresentable is replaced by a look-alike.
const std::vector<Refusal> refusals = {
    {"stray_utf8_byte", 65001, "a\x80", 932},
    {"overlong_utf8_slash", 65001, "\xC0\xAF", 1200},
    {"utf8_surrogate", 65001, "\xED\xA0\x80", 1200},
    {"utf8_overlong_three_bytes", 65001, "\xE0\x80\xAF", 1200},
    {"utf8_above_10ffff", 65001, "\xF4\x90\x80\x80", 1200},
    {"utf8_cut_at_end", 65001, "a\xEF\xBF", 1200},
    {"lone_high_surrogate", 1200,
     std::string("\x3D\xD8"
                 "a\0",
                 4),
     65001},
    // The path conversions' escapes (platform::utf16_from_utf8) are theirs
    // alone: ConvString neither makes nor takes them.
    {"utf8_byte_a_path_would_escape", 65001, "a\xFF", 1200},
    {"utf16_escape_surrogate", 1200,
     std::string("\xFF\xDC"
                 "a\0",
                 4),
     65001},
    {"cp932_lead_byte_at_end", 932, "a\x83", 65001},
    {"hangul_into_cp932", 65001, "한", 932},
    {"kana_into_cp1252", 65001, "ア", 1252},
    {"euro_into_ascii", 65001, "€", 32765},
    {"unknown_source_format", 850, "a", 65001},
    {"unknown_destination_format", 65001, "a", 850},
};

class ConvStringRefusals : public testing::TestWithParam<Refusal> {};

// The destination is first filled with 'x' so the test can see whether a failing conversion still
// wrote a terminator.
TEST_P(ConvStringRefusals, FailWithAnEmptyDestination) {
    const Refusal& r = GetParam();
    const std::string input = terminated(r.source, r.from);
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ConvString(input.data(), r.from, out, sizeof out, r.to), platform::conv_string_invalid);
    // Only a known destination format is required to get the empty terminated result; for the
    // unknown format 850 the buffer may be left as it was.
    if (platform::is_char_code_format(r.to)) {
        EXPECT_EQ(out[0], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Strict, ConvStringRefusals, testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvString, ACutKeepsWholeCharactersAndSaysSo) {
    // "aア" in UTF-8 is 1 + 3 bytes: 4 bytes of room hold "a" and the
    // terminator only, never the first two bytes of ア.
    char out[4];
    EXPECT_EQ(ConvString("a\xE3\x82\xA2", 65001, out, sizeof out, 65001), platform::conv_string_cut);
    EXPECT_STREQ(out, "a");

    // Exact capacity fits; one byte less is a cut.
    char exact[5];
    // 4 bytes of text plus a 1-byte terminator is exactly 5, so this call returns 4; with 4 bytes
    // of room it is a cut.
    EXPECT_EQ(ConvString("a\xE3\x82\xA2", 65001, exact, sizeof exact, 65001), 4);
    EXPECT_EQ(ConvString("a\xE3\x82\xA2", 65001, exact, 4, 65001), platform::conv_string_cut);

    // A surrogate pair is never split in UTF-16.
    char16_t wide[3];
    // Six bytes hold 'a' (2) and the 4-byte pair but no terminator, so the pair is dropped and
    // only 'a' and the terminator remain.
    EXPECT_EQ(ConvString("a\xF0\x9F\x98\x80", 65001, reinterpret_cast<char*>(wide), sizeof wide, 1200),
              platform::conv_string_cut);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], u'\0');
}

TEST(ConvString, NoRoomForATerminatorWritesNothing) {
    char16_t out[1] = {u'x'};
    // One byte is less than one UTF-16 unit, so not even a terminator fits and out[0] keeps its
    // 'x'.
    EXPECT_EQ(ConvString("a", 65001, reinterpret_cast<char*>(out), 1, 1200), platform::conv_string_cut);
    EXPECT_EQ(out[0], u'x');
}

TEST(CharCode, DoubleByteCharactersAreOneCharacterAndNeverASeparatorOrLetter) {
    const char* text =
        "\x83\x5C"
        "a\x83\x61";  // ソ a ヂ
    int bytes = 0;
    // A CP932 double-byte character reads as its two bytes joined, lead byte high, with a byte
    // count of 2.
    EXPECT_EQ(GetCharCode(text, 932, &bytes), 0x835Cu);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(GetCharCode(text + 2, 932, &bytes), std::uint32_t{'a'});
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(GetStringCharNum(text, 932), 3);
    // The index counts characters: character 2 (ヂ) starts at byte 3, and an index past the end (9)
    // stops at the terminator, text + 5.
    EXPECT_EQ(GetStringCharAddress(text, 932, 2), text + 3);
    EXPECT_EQ(GetStringCharAddress(text, 932, 9), text + 5);
    // The 0x5C trail byte of ソ is not found as '\\', because the search steps over whole
    // characters.
    EXPECT_EQ(CL_strchr(932, text, '\\'), nullptr);
    EXPECT_EQ(CL_strchr(932, text, 'a'), text + 2);

    char upper[] =
        "\x83\x5C"
        "a\x83\x61"
        "b";
    // Only single-byte letters are raised; the 0x61 trail byte of ヂ stays as it is.
    CL_strupr(932, upper);
    EXPECT_STREQ(upper,
                 "\x83\x5C"
                 "A\x83\x61"
                 "B");
}

TEST(CharCode, Utf8ReaderSaysWhatItFoundAndStaysInsideTheText) {
    struct Case {
        const char* name;
        std::string_view text;
        char32_t code;
        int bytes;
        platform::Utf8Form form;
    };
    using enum platform::Utf8Form;
    const char* const whole_text = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ascii", "a", 'a', 1, whole},
        {"nul", std::string_view("\0", 1), 0, 1, whole},
        {"replacement character", "\xEF\xBF\xBD", 0xFFFD, 3, whole},
        {"four bytes", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, whole},
        {"stray continuation", "\x80", 0x80, 1, malformed},
        {"overlong two bytes", "\xC0\xAF", 0xC0, 1, malformed},
        {"overlong three bytes", "\xE0\x80\xAF", 0xE0, 1, malformed},
        {"surrogate", "\xED\xA0\x80", 0xED, 1, malformed},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0xF4, 1, malformed},
        {"lead then ascii",
         "\xE3"
         "a",
         0xE3, 1, malformed},
        {"cut by the end of the text", std::string_view(whole_text, 2), 0xEF, 1, cut},
    };
    for (const Case& c : cases) {
        // read_utf8 works on a string_view with no terminator. A malformed sequence yields its
        // first byte as the code with a length of 1. A sequence that runs past the view's end
        // reads as cut rather than malformed.
        const platform::Utf8Character read = platform::read_utf8(c.text);
        EXPECT_EQ(read.code, c.code) << c.name;
        EXPECT_EQ(read.bytes, c.bytes) << c.name;
        EXPECT_EQ(read.form, c.form) << c.name;
    }
    // The walk over a terminated string reads U+FFFD as one character.
    int bytes = 0;
    // GetCharCode reads a terminated string, and the three bytes of U+FFFD come back as one
    // character.
    EXPECT_EQ(GetCharCode(whole_text, KIT_CHARCODEFORMAT_UTF8, &bytes), 0xFFFDu);
    EXPECT_EQ(bytes, 3);
}

TEST(CharCode, ALeadByteBeforeTheTerminatorIsOneByte) {
    int bytes = 0;
    // A CP932 lead byte followed by the terminator is read alone, so "a\x83" counts as 2
    // characters; the two UTF-8 lead bytes "\xE3\x82" likewise count as 2.
    EXPECT_EQ(GetCharCode("\x83", 932, &bytes), 0x83u);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(GetStringCharNum("a\x83", 932), 2);
    EXPECT_EQ(GetStringCharNum("\xE3\x82", 65001), 2);
}

TEST(CharCode, Utf16SurrogatePairIsOneCharacter) {
    const char16_t text[] = u"a😀b";
    int bytes = 0;
    // text + 1 is the first unit of the surrogate pair: one character of 4 bytes. Addresses step
    // in char16_t units, so character 2 ('b') sits at text + 3.
    EXPECT_EQ(GetCharCode(text + 1, 1200, &bytes), 0x1F600u);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(GetStringCharNum(text, 1200), 3);
    EXPECT_EQ(GetStringCharAddress(text, 1200, 2), text + 3);
    // The terminator reads as code 0 and still takes one 2-byte unit.
    EXPECT_EQ(GetCharCode(text + 4, 1200, &bytes), 0u);
    EXPECT_EQ(bytes, 2);
}

TEST(CharCode, PutWritesWhatFitsElseNothing) {
    char out[4] = {'x', 'x', 'x', 'x'};
    // PutCharCode returns the bytes it wrote and writes nothing when the character does not fit,
    // so out[0] keeps 'x'.
    EXPECT_EQ(PutCharCode(0x835C, 932, out, 1), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(PutCharCode(0x835C, 932, out, 2), 2);
    EXPECT_EQ(std::string(out, 2), "\x83\x5C");
    EXPECT_EQ(PutCharCode('A', 932, out, 4), 1);
    // A null buffer with size 0 still returns the 4 bytes the character needs, so the call can be
    // used to measure.
    EXPECT_EQ(PutCharCode(0x1F600, 65001, static_cast<char*>(nullptr), 0), 4);
    // A character the format cannot represent, such as the euro sign in ASCII, gives 0.
    EXPECT_EQ(PutCharCode(0x20AC, 32765, out, 4), 0);

    char16_t wide[3] = {};
    // The size is in bytes: 6 bytes of room take the pair D83D DE00 and return 4.
    EXPECT_EQ(PutCharCode(0x1F600, 1200, wide, 6), 4);
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(wide[1], 0xDE00);
    EXPECT_EQ(PutCharCode(0, 1200, wide, 2), 2);
    EXPECT_EQ(wide[0], 0);

    char be[2];
    // Format 1201 stores the unit high byte first.
    EXPECT_EQ(PutCharCode('A', 1201, be, 2), 2);
    EXPECT_EQ(std::string(be, 2), std::string("\0A", 2));
}

TEST(CharCode, CopiesAreBoundedAndTerminated) {
    char out[4];
    EXPECT_EQ(CL_strcpy_s(932, out, sizeof out, "ab"), 0);
    EXPECT_STREQ(out, "ab");
    // "a" + ソ + "b" needs 5 bytes: the cut keeps whole characters.
    EXPECT_EQ(CL_strcpy_s(932, out, 3,
                          "a\x83\x5C"
                          "b"),
              -1);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(CL_strncpy_s(932, out, sizeof out, "abcdef", 2), 0);
    EXPECT_STREQ(out, "ab");
    // The count here is in bytes, not characters: 1 byte cannot hold the 2-byte ソ, so nothing is
    // copied and the result is empty, yet the call returns 0.
    EXPECT_EQ(CL_strncpy_s(932, out, sizeof out,
                           "\x83\x5C"
                           "b",
                           1),
              0);
    EXPECT_STREQ(out, "");

    char16_t wide[3];
    // The size is in bytes (3 units = 6 bytes). A failing copy still leaves the longest whole
    // prefix, so "abc" leaves "ab" and "a😀" leaves "a" without half a pair.
    EXPECT_EQ(_WCSCPY_S(wide, sizeof wide, u"ab"), 0);
    EXPECT_EQ(_WCSCMP(wide, u"ab"), 0);
    EXPECT_EQ(_WCSCPY_S(wide, sizeof wide, u"abc"), -1);
    EXPECT_EQ(_WCSCMP(wide, u"ab"), 0);
    EXPECT_EQ(_WCSCPY_S(wide, sizeof wide, u"a😀"), -1);
    EXPECT_EQ(_WCSCMP(wide, u"a"), 0);
}

TEST(CharCode, CaseAndComparison) {
    char16_t text[] = u"ab\u00e9z\uff41";
    // Only ASCII letters are raised; é and the fullwidth ａ keep their values.
    _WCSUPR(text);
    EXPECT_EQ(_WCSCMP(text, u"AB\u00e9Z\uff41"), 0);
    // Comparison is by unit value, so 'A' (0x41) sorts before 'a', and a longer string with the
    // same prefix is greater.
    EXPECT_LT(_WCSCMP(u"A", u"a"), 0);
    EXPECT_GT(_WCSCMP(u"ab", u"a"), 0);

    // The first string is read in the given format and compared against a plain ASCII string; a
    // difference in length gives nonzero in either order.
    EXPECT_EQ(CL_strcmp_str2_ascii(932, ".", "."), 0);
    EXPECT_NE(CL_strcmp_str2_ascii(932, "..", "."), 0);
    EXPECT_NE(CL_strcmp_str2_ascii(932, ".", ".."), 0);
    EXPECT_EQ(CL_strcmp_str2_ascii(1200, reinterpret_cast<const char*>(u".."), ".."), 0);
    // CL_strlen counts units of the format, so the UTF-16 "abc" is 3, not 6 bytes.
    EXPECT_EQ(CL_strlen(1200, reinterpret_cast<const char*>(u"abc")), 3);
    EXPECT_EQ(CL_strlen(KIT_CHARCODEFORMAT_ASCII, "key"), 3);
}

TEST(CharCode, DefaultFormatsAreSetOnce) {
    EXPECT_EQ(platform::char_code_format(), 0);
    EXPECT_EQ(platform::wchar_code_format(), 0);
    _SET_DEFAULT_CHARCODEFORMAT();
    EXPECT_EQ(platform::char_code_format(), KIT_CHARCODEFORMAT_UTF8);
    EXPECT_EQ(platform::wchar_code_format(), KIT_CHARCODEFORMAT_UTF16LE);
    EXPECT_EQ(GetCharCodeFormatUnitSize(KIT_CHARCODEFORMAT_UTF32BE), 4);
}

}  // namespace
