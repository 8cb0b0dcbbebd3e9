/*
 * Checks how Windows-form paths map onto POSIX ones and how paths are found on disk by case
 * folding. posix_path runs once for each row of the table, as a parameterised test named after the
 * row. resolve_path walks real files in a TempFolder and returns the spelling found on disk, or
 * nullopt. map_path combines the two, taking an upper-cased Z: path to the file with its real
 * case.
 */
#include "platform/path_mapper.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

// posix is nullopt where the form names no POSIX path.
struct Mapping {
    const char* name;
    std::u16string path;
    std::optional<std::string> posix;
};

// Test names and failure messages show the row's name.
void PrintTo(const Mapping& row, std::ostream* out) { *out << row.name; }

const std::vector<Mapping> mappings = {
    {"z_root", u"Z:\\", "/"},
    {"z_alone", u"Z:", "/"},
    {"z_lower", u"z:/tmp", "/tmp"},
    {"z_full_path", u"Z:\\HOME\\A\\GAME\\IMAGE.dat", "/HOME/A/GAME/IMAGE.dat"},
    {"relative_backslashes", u"image\\x.png", "image/x.png"},
    {"relative_slashes", u"se/se0.wav", "se/se0.wav"},
    {"posix_absolute", u"/tmp/x", "/tmp/x"},
    {"mixed_pair_is_root", u"\\/x", "//x"},
    {"utf16_name", u"image\\\u8868.png", "image/\xE8\xA1\xA8.png"},
    {"other_drive", u"D:\\WORK\\APP", std::nullopt},
    {"drive_probe", u"D:.dat", std::nullopt},
    {"z_drive_relative", u"Z:.dat", std::nullopt},
    {"z_drive_relative_name", u"Z:x", std::nullopt},
    {"digit_drive", u"1:\\x", std::nullopt},
    {"unc_backslashes", u"\\\\SERVER\\SHARE\\x", std::nullopt},
    {"unc_slashes", u"//server/share", std::nullopt},
    {"unc_server_probe", u"\\\\SERVER.dat", std::nullopt},
    {"empty", u"", std::nullopt},
    {"lone_surrogate", std::u16string(u"a") + char16_t(0xD800), std::nullopt},
    {"escaped_bytes", u"Z:\\tmp\\\xDC8Cv\xDCFF", "/tmp/\x8Cv\xFF"},
    // ソ in CP932 (83 5C) in a name from the disk: its 0x5C is no separator.
    {"escaped_backslash_stays_in_its_name", u"Z:\\tmp\\\xDC83\xDC5C\\x", "/tmp/\x83\x5c/x"},
    {"escapes_that_spell_utf8", u"a\xDCC3\xDCA9", std::nullopt},
};

class PosixPath : public testing::TestWithParam<Mapping> {};

TEST_P(PosixPath, MapsTheWindowsForm) { EXPECT_EQ(platform::posix_path(GetParam().path), GetParam().posix); }

// The lambda makes each row's name the test name, so row names must be valid gtest names (letters,
// digits, underscores).
INSTANTIATE_TEST_SUITE_P(Forms, PosixPath, testing::ValuesIn(mappings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResolvePath, FoldedComponentsFindTheCasedNames) {
    TempFolder folder;
    folder.write("Game/image/x.png", "x");
    const std::string base = folder.path().string();
    // Each component is folded separately, and one unmatched component makes the whole lookup
    // nullopt.
    EXPECT_EQ(platform::resolve_path(base + "/GAME/IMAGE/X.PNG"), base + "/Game/image/x.png");
    EXPECT_EQ(platform::resolve_path(base + "/Game/image/x.png"), base + "/Game/image/x.png");
    EXPECT_EQ(platform::resolve_path(base + "/GAME/IMAGE/Y.PNG"), std::nullopt);
    // "." and ".." are kept as written, not collapsed, while the components around them are still
    // folded.
    EXPECT_EQ(platform::resolve_path(base + "/GAME/./IMAGE/../IMAGE/X.PNG"), base + "/Game/./image/../image/x.png");
}

TEST(ResolvePath, ExactNameWinsThenFirstFoldedInByteOrder) {
    TempFolder folder;
    folder.write("ab", "1");
    folder.write("aB", "2");
    folder.write("AB", "3");
    const std::string base = folder.path().string();
    EXPECT_EQ(platform::resolve_path(base + "/aB"), base + "/aB");
    // Without an exact match the first folded match in byte order wins: 'A' is 0x41 and 'a' is
    // 0x61, so "AB" comes before "aB" and "ab".
    EXPECT_EQ(platform::resolve_path(base + "/Ab"), base + "/AB");  // "AB" < "aB" < "ab"
}

TEST(ResolvePath, OnlyAToZFold) {
    TempFolder folder;
    folder.write("\xC3\xA9t\xC3\xA9", "e");  // été
    const std::string base = folder.path().string();
    // É (C3 89) and é (C3 A9) differ only outside ASCII, so no folding joins them.
    EXPECT_EQ(platform::resolve_path(base + "/\xC3\x89T\xC3\x89"), std::nullopt);  // ÉTÉ
    EXPECT_EQ(platform::resolve_path(base + "/\xC3\xA9T\xC3\xA9"), base + "/\xC3\xA9t\xC3\xA9");
    // 0x5B and 0x7B, 0x40 and 0x60 differ by 0x20 as a letter's cases do, but
    // are no letters.
    folder.write("[", "bracket");
    folder.write("@", "at");
    // '{' is '[' plus 0x20, as a lowercase letter is its uppercase plus 0x20, yet it finds
    // nothing.
    EXPECT_EQ(platform::resolve_path(base + "/{"), std::nullopt);
    EXPECT_EQ(platform::resolve_path(base + "/`"), std::nullopt);
}

TEST(MapPath, TheZFormOfATempFolderReachesItsFiles) {
    TempFolder folder;
    folder.write("Data/File.txt", "x");
    // The relative part is upper-cased, and map_path must return the path with the real case.
    std::u16string upper = folder.z_path("DATA\\FILE.TXT");
    EXPECT_EQ(platform::map_path(upper), (folder.path() / "Data/File.txt").string());
}

}  // namespace
