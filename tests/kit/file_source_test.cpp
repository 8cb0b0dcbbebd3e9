// The loaders' one read: its size bound, exact and one byte short, what it
// does past the bound, and when it asks for room.
#include "kit/file_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file's contents, the bound it is read under, and the result and bytes expected.
struct BoundCase {
    const char* name;
    std::string file;
    kit::SizeBound bound;
    kit::ReadResult expected;
    std::string bytes;  // what was read
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class ReadFile : public ::testing::TestWithParam<BoundCase> {};

// read_file asks the callback for room of a given size and writes into the pointer it returns;
// here the callback sizes room to match and counts the calls.
TEST_P(ReadFile, TakesWhatItsBoundAllows) {
    const BoundCase& c = GetParam();
    support::TempFolder folder;
    folder.write("file", c.file);
    Bytes room;
    int asked = 0;
    const kit::ReadResult result =
        kit::read_file(folder.z_path("file").c_str(), c.bound, [&room, &asked](std::size_t size) {
            ++asked;
            room.resize(size);
            return room.data();
        });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(std::string(room.begin(), room.end()), c.bytes);
    EXPECT_EQ(asked, c.bytes.empty() ? 0 : 1) << "room is asked for only for bytes to read, once";
}

// A 10-byte file fits a bound of 10 exactly; under a bound of 9, refuse yields too_large before
// any room is asked, while read_head under a bound of 4 takes the first 4 bytes. An empty file
// reads without asking room.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ReadFile,
    ::testing::Values(
        BoundCase{"ExactlyTheBound", "0123456789", {10, kit::PastBound::refuse}, kit::ReadResult::read, "0123456789"},
        BoundCase{"OneByteOverIsRefused", "0123456789", {9, kit::PastBound::refuse}, kit::ReadResult::too_large, ""},
        BoundCase{"OverReadsTheHead", "0123456789", {4, kit::PastBound::read_head}, kit::ReadResult::read, "0123"},
        BoundCase{"UnderTheBoundIsWhole", "0123", {10, kit::PastBound::read_head}, kit::ReadResult::read, "0123"},
        BoundCase{"EmptyAsksNoRoom", "", {10, kit::PastBound::refuse}, kit::ReadResult::read, ""}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

TEST(ReadFileFailures, NoRoomOrNoFileReadNothing) {
    support::TempFolder folder;
    folder.write("file", "0123");
    // Room that cannot be had yields no_memory.
    const auto no_room = [](std::size_t) -> uint8_t* { return nullptr; };
    const kit::SizeBound bound{kit::max_file_bytes, kit::PastBound::refuse};
    EXPECT_EQ(kit::read_file(folder.z_path("file").c_str(), bound, no_room), kit::ReadResult::no_memory);
    // A missing file is reported as missing, with the same callback that would fail.
    EXPECT_EQ(kit::read_file(folder.z_path("none").c_str(), bound, no_room), kit::ReadResult::missing);

    // Filled first to show a failed read leaves it empty.
    Bytes bytes{1, 2, 3};
    EXPECT_EQ(kit::read_whole_file((folder.path() / "none").c_str(), bytes), kit::ReadResult::missing);
    EXPECT_TRUE(bytes.empty()) << "what bytes held is replaced";
}

}  // namespace
