// Full-path conversion: the worked examples and edge cases against a chosen
// current directory, the same shapes under a real folder, and refusal where
// a cut would name another file.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "archive/full_path.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

// Seeds out[0] with '#' so that a conversion that wrote nothing would read back as "#", not as the
// empty string the refusal cases expect. The call must return 0 in every case here, including
// those it refuses.
std::u16string full_path(const char16_t* source) {
    char16_t out[arc::full_path_bytes / 2];
    out[0] = u'#';
    EXPECT_EQ(ARC_DIR_ConvertFullPath(source, out, sizeof out), 0);
    return out;
}

// One worked example per row. The conversion reads base as the current directory and turns source
// into expected.
struct Case {
    const char* name;
    const char16_t* base;
    const char16_t* source;  // null: the null source
    const char16_t* expected;
};

// Read across the rows: only a-z are upper-cased, and empty and "." parts drop out. ".." stops at
// the drive, so D:\Work with a/../.. gives D:. A drive root keeps its backslash only when it comes
// from the base ("root_base_empty" gives D:\, "slash_alone" gives D:). A UNC path that climbs out
// of its server and share gives the empty string.
const Case cases[] = {
    {"relative", u"D:\\Work\\App", u"image/x.png", u"D:\\WORK\\APP\\IMAGE\\X.PNG"},
    {"parent", u"D:\\Work\\App", u"..\\se\\bgm.wav", u"D:\\WORK\\SE\\BGM.WAV"},
    {"root_of_drive", u"D:\\Work\\App", u"/data/b.png", u"D:\\DATA\\B.PNG"},
    {"other_drive", u"D:\\Work\\App", u"e:pics\\p.png", u"E:\\PICS\\P.PNG"},
    {"unc", u"D:\\Work\\App", u"//server/share/x", u"\\\\SERVER\\SHARE\\X"},
    {"empty_and_dot_components", u"D:\\Work\\App", u"a//b/./d/", u"D:\\WORK\\APP\\A\\B\\D"},
    {"trailing_dot", u"D:\\Work\\App", u"image/.", u"D:\\WORK\\APP\\IMAGE"},
    {"trailing_dot_dot", u"D:\\Work\\App", u"image/..", u"D:\\WORK\\APP"},
    {"empty", u"D:\\Work\\App", u"", u"D:\\WORK\\APP"},
    {"null", u"D:\\Work\\App", nullptr, u"D:\\WORK\\APP"},
    {"slash_alone", u"D:\\Work\\App", u"/", u"D:"},
    {"backslash_alone", u"D:\\Work\\App", u"\\", u"D:"},
    {"slash_dot_dot", u"D:\\Work\\App", u"/..", u"D:"},
    {"two_backslashes", u"D:\\Work\\App", u"\\\\", u"\\"},
    {"mixed_pair_is_root", u"D:\\Work\\App", u"\\/x", u"D:\\X"},
    {"drive_alone", u"D:\\Work\\App", u"e:", u"E:"},
    {"drive_root", u"D:\\Work\\App", u"e:\\", u"E:"},
    {"drive_slash", u"D:\\Work\\App", u"e:/f", u"E:\\F"},
    {"any_character_drive", u"D:\\Work\\App", u"1:x", u"1:\\X"},
    {"only_a_to_z_fold", u"D:\\Work\\App", u"\u00e9\uff41b", u"D:\\WORK\\APP\\\u00e9\uff41B"},
    {"three_dots", u"D:\\Work\\App", u"a/.../b", u"D:\\WORK\\APP\\A\\...\\B"},
    {"surrogate_pair_kept", u"D:\\Work\\App", u"\U0001F600x", u"D:\\WORK\\APP\\\U0001F600X"},
    {"never_above_drive", u"D:\\Work", u"a/../..", u"D:"},
    {"never_above_drive_again", u"D:\\Work", u"a/../../..", u"D:"},
    {"root_base_empty", u"D:\\", u"", u"D:\\"},
    {"root_base_null", u"D:\\", nullptr, u"D:\\"},
    {"root_base_dot", u"D:\\", u".", u"D:\\"},
    {"root_base_name", u"D:\\", u"x", u"D:\\X"},
    {"root_base_parent", u"D:\\", u"..", u"D:"},
    {"unc_climbs_out", u"D:\\Work", u"//s/h/../../..", u""},
    {"lower_case_base", u"d:\\work", u"x", u"D:\\WORK\\X"},
};

// Lets gtest print a failing row by its name instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FullPath : public testing::TestWithParam<Case> {};

// The reported directory object makes the row's base the current directory that the conversion
// reads, for as long as the test lasts.
TEST_P(FullPath, MatchesTheWorkedForm) {
    const platform::test::ReportedCurrentDirectory reported(GetParam().base);
    EXPECT_EQ(full_path(GetParam().source), std::u16string(GetParam().expected));
}

// Each row's name becomes its test name, so the names must stay unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, FullPath, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FullPathLimits, ResultOfExactlyTheRoomFitsAndOneMoreIsRefused) {
    const platform::test::ReportedCurrentDirectory reported(u"D:\\");
    // "D:\" + name: 3 + n units; the room is 1535 units.
    std::u16string fits(1535 - 3, u'A');
    EXPECT_EQ(full_path(fits.c_str()), u"D:\\" + fits);
    std::u16string too_long(1535 - 3 + 1, u'A');
    EXPECT_EQ(full_path(too_long.c_str()), u"");
}

// The end result would be just D:\, but on the way the 2000-unit component makes D:\bbb... longer
// than the room, and that alone makes the result empty.
TEST(FullPathLimits, LongSourceThatShrinksBackStillRefusedWhenItOverflowsOnTheWay) {
    const platform::test::ReportedCurrentDirectory reported(u"D:\\");
    std::u16string component(2000, u'b');
    EXPECT_EQ(full_path((component + u"/..").c_str()), u"");
}

// D:\WORK\APP\IMAGE\X.PNG needs 23 units plus a terminator, but 8 units (sizeof out is 16 bytes)
// were offered. The '#' must be overwritten with an empty string rather than a cut prefix.
TEST(FullPathLimits, SmallDestinationIsRefusedNotCut) {
    const platform::test::ReportedCurrentDirectory reported(u"D:\\Work\\App");
    char16_t out[8] = {u'#'};
    ARC_DIR_ConvertFullPath(u"image/x.png", out, sizeof out);
    EXPECT_EQ(std::u16string(out), u"");
}

// The base is 3 + 1100 = 1103 units. Even e:x, which names another drive and so does not need the
// base's path, still comes back empty.
TEST(FullPathLimits, UnreadableCurrentDirectoryGivesEmptyPath) {
    std::u16string long_base = u"D:\\" + std::u16string(1100, u'X');
    const platform::test::ReportedCurrentDirectory reported(long_base.c_str());
    EXPECT_EQ(full_path(u"x"), u"");
    EXPECT_EQ(full_path(u"e:x"), u"");
}

// The same shapes under a real folder, read as Z:\... on this platform.
TEST(FullPathRealFolder, RelativeShapesResolveAgainstTheProcessDirectory) {
    const support::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    temp.make_folder("image");
    std::filesystem::current_path(folder);
    std::u16string base = u"Z:";
    // Builds the expected base the same way the fixture's z_form does: a Z: prefix, each '/' made
    // '\', and a-z upper-cased byte by byte.
    for (char c : folder.string()) base += c == '/' ? u'\\' : static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(full_path(u"image/x.png"), base + u"\\IMAGE\\X.PNG");
    EXPECT_EQ(full_path(u".\\IMAGE\\X.PNG"), base + u"\\IMAGE\\X.PNG");
    EXPECT_EQ(full_path(u"image/sub/../x.png"), base + u"\\IMAGE\\X.PNG");
    // A rooted source goes to the root of the Z: drive, not to the POSIX folder: "/x" gives Z:\X.
    EXPECT_EQ(full_path(u"/x"), u"Z:\\X");
    EXPECT_EQ(full_path(nullptr), base);
    std::filesystem::current_path("/");
    EXPECT_EQ(full_path(u""), u"Z:\\");
    EXPECT_EQ(full_path(u".."), u"Z:");
}

}  // namespace
