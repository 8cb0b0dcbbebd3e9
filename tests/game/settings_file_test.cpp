// The settings file: each case writes "設定.ini" (or nothing) into a fresh
// temporary folder, makes it the current directory and loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/parts.h"

namespace {

namespace fs = std::filesystem;

const char* const file_name = "設定.ini";

// A fresh folder as the current directory for the test's lifetime.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "kelmora-settings-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    ~TemporaryFolder() {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    fs::path folder_;
    fs::path previous_;
};

void write_settings(const std::string& content) {
    std::ofstream out(file_name, std::ios::binary);
    out << content;
}

std::vector<int> loaded() { return {kara, made, kaisu, hiku_flag, zero_ijou}; }

struct FileCase {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file at all
    std::vector<int> settings;           // kara, made, kaisu, hiku_flag, zero_ijou
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class SettingsFile : public testing::TestWithParam<FileCase> {};

TEST_P(SettingsFile, Loads) {
    const FileCase& c = GetParam();
    TemporaryFolder folder;
    if (c.content) write_settings(*c.content);

    file_load();

    EXPECT_EQ(loaded(), c.settings);
    EXPECT_EQ(fs::exists(file_name), c.content.has_value()) << "nothing is ever written";
}

const std::string long_line = "3" + std::string(1022, ' ') + "9\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFile,
    testing::Values(FileCase{"no_file", std::nullopt, {1, 1, 3, 0, 1}},
                    FileCase{"all_in_range", "3\n7\n10\n1\n0\n", {3, 7, 10, 1, 0}},
                    FileCase{"all_out_of_range", "26\n0\n16\n2\n-1\n", {1, 1, 3, 0, 1}},
                    FileCase{"upper_bounds", "25\n1\n15\n1\n1\n", {25, 1, 15, 1, 1}},
                    // The low byte is range-checked: 257 -> 1, 281 -> 25, 300 -> 44,
                    // -255 -> 1, 128 -> -128.
                    FileCase{"truncated_before_checked", "257\n281\n300\n-255\n128\n", {1, 25, 3, 1, 1}},
                    // Letters read as 0: out of range for the counts, valid for flags.
                    FileCase{"letters_only", "abc\nxyz\nfoo\nbar\nbaz\n", {1, 1, 3, 0, 0}},
                    FileCase{"number_then_word", " 12 word\n3\n4\n1\n1\n", {12, 3, 4, 1, 1}},
                    FileCase{"utf8_signature_spoils_line_one",
                             "\xEF\xBB\xBF"
                             "7\n2\n5\n1\n0\n",
                             {1, 2, 5, 1, 0}},
                    FileCase{"crlf_endings", "3\r\n7\r\n10\r\n1\r\n0\r\n", {3, 7, 10, 1, 0}},
                    FileCase{"no_final_newline", "3\n7\n10\n1\n0", {3, 7, 10, 1, 0}},
                    // A missing line repeats the line before it.
                    FileCase{"single_line", "5\n", {5, 5, 5, 0, 1}}, FileCase{"two_lines", "4\n6\n", {4, 6, 6, 0, 1}},
                    // No line at all is a missing file.
                    FileCase{"empty_file", "", {1, 1, 3, 0, 1}},
                    // A line longer than 1023 characters is read in two pieces.
                    FileCase{"long_line_splits", long_line + "10\n1\n0\n", {3, 9, 10, 1, 0}},
                    // Beyond int: the low byte of the number (2^32 + 7 -> 7); beyond 64
                    // bits the number saturates, whose low bytes 0xFF (-1) and 0x00 fall
                    // back for the counts.
                    FileCase{"beyond_int",
                             "4294967303\n99999999999999999999999\n-99999999999999999999999\n"
                             "99999999999999999999999\n-99999999999999999999999\n",
                             {7, 1, 3, 0, 0}}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(SettingsFile, StartValuesBeforeLoading) { EXPECT_EQ(loaded(), (std::vector<int>{1, 1, 0, 0, 1})); }

// A folder by the file's name opens on this platform but yields no line.
TEST(SettingsFile, FolderByTheNameReadsAsMissing) {
    TemporaryFolder folder;
    fs::create_directory(file_name);
    file_load();
    EXPECT_EQ(loaded(), (std::vector<int>{1, 1, 3, 0, 1}));
}

}  // namespace
