// Random damage: about 1 % of the bytes of each fixture archive changed at
// random places, 1,000 times, each result opened (the five ways in turn) and
// every entry read. Each must end in a clean failure or a clean read: a
// result of 0 or -1, nothing held after the close, the caller's image
// unchanged (but for the in-place way, which may unscramble it), and never a
// sanitizer report.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"
#include "platform/instruments.h"
#include "tests/archive/archive_fixture.h"

namespace arc::test {
namespace {

constexpr int mutations = 1000;

std::vector<ArchiveEntry> fixture_tree() {
    ArchiveEntry stored = file_entry("image/x.png", pattern_bytes(300, 3));
    stored.compress = false;
    return {file_entry("se/se0.wav", pattern_bytes(900, 1)), file_entry("se/loop/a_loop.txt", pattern_bytes(40, 2)),
            stored, file_entry("empty", {}), directory_entry("image/none")};
}

struct Fixture {
    const char* name;
    WriterOptions options;
};

WriterOptions options(int version, bool compress, KeyMode key_mode = KeyMode::no_key_string,
                      AreaOrder order = AreaOrder::tables_first) {
    WriterOptions made;
    made.version = version;
    made.compress = compress;
    made.key_mode = key_mode;
    made.order = order;
    if (key_mode == KeyMode::key_string) made.key_string = "mutation";
    return made;
}

const Fixture fixtures[] = {
    {"v0_stored", options(0, false)},
    {"v1_stored", options(1, false)},
    {"v2_lz", options(2, true)},
    {"v3_lz", options(3, true)},
    {"v4_lz", options(4, true)},
    {"v5_lz", options(5, true)},
    {"v5_stored", options(5, false)},
    {"v6_lz", options(6, true)},
    {"v6_stored_data_first", options(6, false, KeyMode::no_key_string, AreaOrder::data_first)},
    {"v6_lz_key_string", options(6, true, KeyMode::key_string)},
    {"v6_lz_fallback_key", options(6, true, KeyMode::fallback)},
};

// `bytes` with about 1 % of them (at least one) replaced by other values.
std::vector<std::uint8_t> damaged(std::vector<std::uint8_t> bytes, std::mt19937& random) {
    const std::size_t count = std::max<std::size_t>(1, bytes.size() / 100);
    std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
    std::uniform_int_distribution<int> flip(1, 255);
    for (std::size_t n = 0; n < count; ++n) bytes[where(random)] ^= static_cast<std::uint8_t>(flip(random));
    return bytes;
}

class Mutation : public testing::TestWithParam<Fixture> {};

TEST_P(Mutation, DamagedArchivesFailOrReadCleanly) {
    const Fixture& fixture = GetParam();
    const WrittenArchive written = write_archive(fixture_tree(), fixture.options);
    const char* key_string = fixture.options.key_mode == KeyMode::key_string ? "mutation" : nullptr;
    std::mt19937 random(static_cast<unsigned>(written.bytes.size()));
    int opened_count = 0;
    for (int n = 0; n < mutations; ++n) {
        const std::vector<std::uint8_t> bytes = damaged(written.bytes, random);
        const OpenWay way = all_open_ways[n % std::size(all_open_ways)];
        const std::string label =
            std::string(fixture.name) + " mutation " + std::to_string(n) + " " + open_way_name(way);
        const std::size_t blocks = platform::test::live_allocations();
        {
            OpenedArchive opened(bytes, way, key_string);
            ASSERT_TRUE(opened.result() == 0 || opened.result() == -1) << label;
            if (opened.result() == 0) {
                ++opened_count;
                for (const ArchiveEntry& entry : fixture_tree()) {
                    if (!entry.directory) read_entry(*opened.archive(), entry.path, 128);
                }
                read_entry(*opened.archive(), "se/none.wav");
            }
            opened.close();
            if (way != OpenWay::memory_in_place) {
                ASSERT_EQ(opened.image(), bytes) << label;
            }
        }
        ASSERT_EQ(platform::test::live_allocations(), blocks) << label;
    }
    // Damage to the data alone leaves the archive openable: the loop did
    // read entries, not only refuse headers.
    EXPECT_GT(opened_count, 0) << fixture.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mutation, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arc::test
