// The settings file: each case writes "設定.ini" (or nothing) into a fresh
// temporary folder, makes it the current directory and loads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "game/parts.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const char* const file_name = "設定.ini";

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
    const support::InTempFolder folder;
    if (c.content) write_settings(*c.content);

    file_load();

    EXPECT_EQ(loaded(), c.settings);
    EXPECT_EQ(fs::exists(file_name), c.content.has_value()) << "nothing is ever written";
}

const std::string long_line = "3" + std::string(1022, ' ') + "9\n";

// Five lines of 1023 bytes each, every number at the end of its line: the
// last byte of the fifth (the 5115th of the file) still counts, so "-1"
// (out of range, the default 1) is not cut to "-" (0).
const std::string five_full_lines = [] {
    std::string text;
    for (const char* value : {"3", "7", "10", "1"}) {
        text += std::string(1022 - std::char_traits<char>::length(value), ' ') + value + "\n";
    }
    return text + std::string(1021, ' ') + "-1" + "\n0\n";
}();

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
                    FileCase{"fifth_line_read_to_its_last_byte", five_full_lines, {3, 7, 10, 1, 1}},
                    // Beyond int: the low byte of the number (2^32 + 7 -> 7); beyond 64
                    // bits the number saturates, whose low bytes 0xFF (-1) and 0x00 fall
                    // back for the counts.
                    FileCase{"beyond_int",
                             "4294967303\n99999999999999999999999\n-99999999999999999999999\n"
                             "99999999999999999999999\n-99999999999999999999999\n",
                             {7, 1, 3, 0, 0}}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(SettingsFile, StartValuesBeforeLoading) { EXPECT_EQ(loaded(), (std::vector<int>{1, 1, 0, 0, 1})); }

// Settings that another user could have written (here, in a folder that
// others may write) would change the drill as their archive would: the
// start values stay, and one line names the file and why.
TEST(SettingsFile, AFileOthersCouldHaveWrittenIsPassedOver) {
    const support::InTempFolder folder;
    write_settings("3\n7\n10\n1\n0\n");
    ASSERT_EQ(chmod(".", 0777), 0);
    const platform::test::ProblemRecorder problems;

    file_load();

    EXPECT_EQ(loaded(), (std::vector<int>{1, 1, 3, 0, 1}));
    const std::string here = fs::current_path().string();
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{"passed over file " + here + "/" + file_name + ": its folder " + here +
                                       " is writable by other users and not sticky"});
}

// A name that is no regular file reads as a missing file, at once: the open
// never waits for a FIFO's writer, and a device is not read.
enum class NotAFile { folder, fifo, device };

struct NotAFileCase {
    const char* name;
    NotAFile kind;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class SettingsNotAFile : public testing::TestWithParam<NotAFileCase> {};

TEST_P(SettingsNotAFile, ReadsAsMissingAtOnce) {
    const support::InTempFolder folder;
    switch (GetParam().kind) {
        case NotAFile::folder:
            fs::create_directory(file_name);
            break;
        case NotAFile::fifo:
            ASSERT_EQ(mkfifo(file_name, 0600), 0);
            break;
        case NotAFile::device:
            // Endless zero bytes: read, they would give 0 for every setting,
            // and zero_ijou 0 is in range.
            fs::create_symlink("/dev/zero", file_name);
            break;
    }

    std::promise<void> loaded_promise;
    std::future<void> done = loaded_promise.get_future();
    std::thread loader([&loaded_promise] {
        file_load();
        loaded_promise.set_value();
    });
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned && GetParam().kind == NotAFile::fifo) {
        // A writer that comes and goes releases an open that waits for one.
        const int writer = open(file_name, O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    loader.join();

    EXPECT_TRUE(returned) << "file_load waited on " << file_name;
    EXPECT_EQ(loaded(), (std::vector<int>{1, 1, 3, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsNotAFile,
                         testing::Values(NotAFileCase{"folder", NotAFile::folder}, NotAFileCase{"fifo", NotAFile::fifo},
                                         NotAFileCase{"device", NotAFile::device}),
                         [](const testing::TestParamInfo<NotAFileCase>& info) { return info.param.name; });

}  // namespace
